/*
 * Exercises the path a launch takes from the splash animation, through the language question and
 * the legal consent, to the authentication gate, with a question skipped when the settings table
 * already answers it. Tests of the whole path build a ZelvanStockPro over a SplashPage and wait
 * for the current route to change. Tests of a single page push it through Pile and look at the
 * results it hands back. Stored answers are read and prepared through the services of the running
 * test, and a trigger can make their inserts fail. The last tests check the legal texts and the
 * logo animation.
 */
#include "app/language_onboarding_page.h"
#include "app/legal_consent_page.h"
#include "app/splash_page.h"
#include "app/zelvan_stock_pro.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/ui/legal_document_page.h"
#include "security/authentification_service.h"
#include "security/ui/auth_gate.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::attendre;

namespace {

using zelvan::test::cliquer;

// Looked up on each call rather than kept in a static, because every test of the fixture builds
// its own ServicesDeTest.
AppSettingsService& settings() {
    return zelvan::test::servicesCourants().core().reglages();
}

// An empty optional means that nothing is stored under the key, which is how the tests tell that a
// page saved nothing.
std::optional<QString> parametre(const QString& cle) {
    return settings().lire(cle);
}

// Plain SQL next to the settings service, so a test can put the version, language and date it
// wants straight into the table.
void executer(const QString& sql, const QVariantList& arguments = {}) {
    zelvan::test::servicesCourants().database().database()->execute(sql, arguments);
}

// Every later insert into the settings table fails, as on a full or read-only disk.
void refuserEcrituresParametres() {
    // The trigger belongs to the database schema and is not TEMP, so it holds whichever connection
    // writes. It also fires for INSERT OR REPLACE, while reads go on working. Its name matters:
    // the language test drops it by that name to bring the storage back.
    executer(QStringLiteral("CREATE TRIGGER refus_parametres BEFORE INSERT ON parametres "
                            "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
}

// Null when the current page is of another type, so the call serves both as a condition to poll
// and as access to the typed page.
template <typename T> T* courant(ZelvanStockPro& root) {
    return qobject_cast<T*>(root.navigator()->current());
}

// Labels are searched before buttons, and an unknown name gives an empty string, so a renamed
// widget shows up as a failed comparison and not as a null pointer.
QString texte(QWidget* racine, const QString& nom) {
    if (auto* label = racine->findChild<QLabel*>(nom)) {
        return label->text();
    }
    if (auto* bouton = racine->findChild<QAbstractButton*>(nom)) {
        return bouton->text();
    }
    return {};
}

class FirstRunTest : public ::testing::Test {
protected:
    // First member: built before, and gone after, every page of the test.
    zelvan::test::ServicesDeTest services;
    void SetUp() override {
        zelvan::test::servicesCourants().securite().authentification().deconnecter();
        // One minute, so that a message raised by a failed save is still in the bar when the test
        // reads it.
        MessageBar::setDisplayDurationMs(60000);
    }
    void TearDown() override { zelvan::test::servicesCourants().securite().authentification().deconnecter(); }

    // A root window over a page of its own, with `page` pushed above it; counts the
    // results handed back.
    struct Pile {
        // The bottom page is an empty QWidget, so the depth is 2 while the tested page is open and
        // 1 once it has closed. The callback given to push captures `this`, so a Pile has to stay
        // where it was built for as long as its page is open.
        ZelvanStockPro root{zelvan::test::servicesCourants().core().reglages(), [] { return new QWidget; }};
        QList<QVariant> resultats;
        void ouvrir(QWidget* page) {
            root.show();
            root.navigator()->push(page, [this](const QVariant& r) { resultats << r; });
        }
    };
};

} // namespace

TEST_F(FirstRunTest, FreshInstallationAsksLanguageThenConsentThenOpensTheGate) {
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(),
                        [] { return new SplashPage(zelvan::test::pagesCourantes()); });
    root.show();
    ASSERT_NE(courant<SplashPage>(root), nullptr);
    ASSERT_TRUE(attendre([&] { return courant<LanguageOnboardingPage>(root) != nullptr; }));
    // The splash stays below the language page: the questions are pushed over it, and it leaves
    // the stack only when the gate takes over.
    EXPECT_EQ(root.navigator()->depth(), 2);

    // Choosing English turns the consent page, shown next, into English.
    cliquer(root.navigator()->current(), QStringLiteral("language-option-en"));
    ASSERT_TRUE(attendre([&] { return courant<LegalConsentPage>(root) != nullptr; }));
    EXPECT_EQ(parametre(QStringLiteral("apparence.langue")), QStringLiteral("en"));
    // The row alone is not enough: open pages follow the notifier, so it has to carry the new code
    // as well.
    EXPECT_EQ(settings().languageNotifier().value(), QStringLiteral("en"));
    auto* consentement = courant<LegalConsentPage>(root);
    EXPECT_EQ(texte(consentement, QStringLiteral("legal-consent-title")), QStringLiteral("Legal terms"));
    EXPECT_EQ(texte(consentement, QStringLiteral("legal-continue")), QStringLiteral("Continue"));

    consentement->findChild<QCheckBox*>(QStringLiteral("legal-accept"))->setChecked(true);
    cliquer(consentement, QStringLiteral("legal-continue"));

    // The splash is gone, the gate is the only route and it asks for the first administrator.
    ASSERT_TRUE(attendre([&] { return courant<AuthGate>(root) != nullptr; }));
    EXPECT_EQ(root.navigator()->depth(), 1);
    auto* gate = courant<AuthGate>(root);
    // The gate settles its state after it is shown, hence a second wait and not an immediate
    // check.
    ASSERT_TRUE(attendre([&] { return gate->etat() == AuthGate::EtatDemarrage::initialisation; }));
    EXPECT_FALSE(gate->entrepriseAInitialiser().has_value());

    EXPECT_EQ(parametre(QStringLiteral("legal.eula.version")), QStringLiteral("1.0"));
    EXPECT_EQ(parametre(QStringLiteral("legal.privacy.version")), QStringLiteral("1.0"));
    // A missing row becomes an empty string, which fails the check for the UTC suffix below
    // without touching an empty optional.
    const QString moment = parametre(QStringLiteral("legal.accepted_at")).value_or(QString());
    EXPECT_TRUE(moment.endsWith(QLatin1Char('Z'))) << moment.toStdString();
    // DISTINCT folds the legal rows by their date, so a single row means that they all carry the
    // same moment, the one also stored as the acceptance date. A save that read the clock again
    // for each key could give two rows here.
    const auto dates = zelvan::test::servicesCourants().database().database()->rawQuery(
        QStringLiteral("SELECT DISTINCT dateModification FROM parametres WHERE cle LIKE 'legal.%'"));
    ASSERT_EQ(dates.size(), 1);
    EXPECT_EQ(dates.first().value(QStringLiteral("dateModification")).toString(), moment);
}

TEST_F(FirstRunTest, SettledInstallationGoesStraightFromTheAnimationToTheGate) {
    // Both answers are stored before the root window exists, so the splash has nothing left to
    // ask.
    settings().enregistrerLangue(QStringLiteral("fr"));
    settings().enregistrerConsentementJuridique();
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(),
                        [] { return new SplashPage(zelvan::test::pagesCourantes()); });
    // Connected after the root is built and before it is shown, so the list holds each page that
    // becomes current after the splash, even one that stays for a moment only.
    QStringList vues;
    QObject::connect(root.navigator(), &Navigator::changed, [&] {
        if (QWidget* w = root.navigator()->current()) {
            vues << QString::fromLatin1(w->metaObject()->className());
        }
    });
    // Started before show(), so the measured time cannot be shorter than an animation that begins
    // with the window.
    QElapsedTimer chrono;
    chrono.start();
    root.show();
    ASSERT_TRUE(attendre([&] { return courant<AuthGate>(root) != nullptr; }));
    // The whole animation plays before the hand-over.
    EXPECT_GE(chrono.elapsed(), SplashPage::dureeAnimationMs);
    // The final depth would be 1 even if a question had come and gone; the list proves that none
    // did.
    EXPECT_EQ(vues, QStringList{QStringLiteral("zelvan::AuthGate")});
    EXPECT_EQ(root.navigator()->depth(), 1);
}

TEST_F(FirstRunTest, OutOfDateOrMissingAcceptanceAsksForConsentOnly) {
    // An empty optional leaves the key unwritten; it does not delete a row that an earlier case
    // stored.
    struct Cas {
        const char* nom;
        std::optional<QString> eula;
        std::optional<QString> privacy;
    };
    const Cas cas[] = {
        {"privacy absent", QStringLiteral("1.0"), std::nullopt},
        {"privacy of another version", QStringLiteral("1.0"), QStringLiteral("0.9")},
        {"eula of another version", QStringLiteral("2.0"), QStringLiteral("1.0")},
    };
    // The cases share one database, so their order matters. The first needs the privacy row to be
    // absent, which holds only until the second writes "0.9"; the third then overwrites both keys
    // with "2.0" and "1.0". A new case with a missing key has to come before any case that writes
    // that key.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        settings().enregistrerLangue(QStringLiteral("fr"));
        // OR REPLACE is needed because the EULA key is written again in every round of the loop.
        const QString sql = QStringLiteral(
            "INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)");
        if (c.eula) {
            executer(sql,
                     {QStringLiteral("legal.eula.version"), *c.eula, QStringLiteral("2026-01-01T00:00:00Z")});
        }
        if (c.privacy) {
            executer(sql, {QStringLiteral("legal.privacy.version"), *c.privacy,
                           QStringLiteral("2026-01-01T00:00:00Z")});
        }
        // The service is asked first, so a failure shows whether the rule itself is wrong or the
        // route the splash takes from it.
        EXPECT_FALSE(settings().choixLanguePremierLancementRequis());
        EXPECT_FALSE(settings().consentementJuridiqueActuelAccepte());
        ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(),
                            [] { return new SplashPage(zelvan::test::pagesCourantes()); });
        root.show();
        EXPECT_TRUE(attendre([&] { return courant<LegalConsentPage>(root) != nullptr; }));
        // The two pages are the splash and the consent page; a language page left in between would
        // make three.
        EXPECT_EQ(root.navigator()->pages().size(), 2);
    }
}

TEST_F(FirstRunTest, AnyStoredLanguageSkipsTheLanguageQuestion) {
    // An unsupported code counts as a choice made: French is used, nothing is asked.
    executer(
        QStringLiteral("INSERT INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
        {QStringLiteral("apparence.langue"), QStringLiteral("de"), QStringLiteral("2026-01-01T00:00:00")});
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(),
                        [] { return new SplashPage(zelvan::test::pagesCourantes()); });
    QStringList vues;
    QObject::connect(root.navigator(), &Navigator::changed, [&] {
        vues << QString::fromLatin1(root.navigator()->current()->metaObject()->className());
    });
    root.show();
    ASSERT_TRUE(attendre([&] { return courant<LegalConsentPage>(root) != nullptr; }));
    // The list begins after the splash, so a single entry means that the language page was never
    // current.
    EXPECT_EQ(vues, QStringList{QStringLiteral("zelvan::LegalConsentPage")});
}

TEST_F(FirstRunTest, ContinueIsEnabledOnlyWhileTheBoxIsTicked) {
    Pile pile;
    auto* page = new LegalConsentPage(zelvan::test::servicesCourants().core().reglages());
    pile.ouvrir(page);
    auto* boite = page->findChild<QCheckBox*>(QStringLiteral("legal-accept"));
    auto* continuer = page->findChild<QAbstractButton*>(QStringLiteral("legal-continue"));
    ASSERT_NE(boite, nullptr);
    ASSERT_NE(continuer, nullptr);
    EXPECT_FALSE(boite->isChecked());
    EXPECT_FALSE(continuer->isEnabled());
    boite->setChecked(true);
    EXPECT_TRUE(continuer->isEnabled());
    boite->setChecked(false);
    EXPECT_FALSE(continuer->isEnabled());
    // A press while unticked records nothing.
    page->metaObject()->invokeMethod(continuer, "click");
    // QAbstractButton::click() does nothing on a disabled button, so neither a row nor a result
    // may appear.
    EXPECT_FALSE(parametre(QStringLiteral("legal.eula.version")).has_value());
    EXPECT_TRUE(pile.resultats.isEmpty());
    // The statement beside the box ticks it too, and is the box's accessible name.
    EXPECT_TRUE(boite->accessibleName().startsWith(QStringLiteral("J’ai lu et j’accepte")));
}

TEST_F(FirstRunTest, ReadingADocumentLeavesTheBoxAsItWas) {
    Pile pile;
    auto* page = new LegalConsentPage(zelvan::test::servicesCourants().core().reglages());
    pile.ouvrir(page);
    auto* boite = page->findChild<QCheckBox*>(QStringLiteral("legal-accept"));
    boite->setChecked(true);
    cliquer(page, QStringLiteral("legal-read-privacy"));
    auto* document = qobject_cast<LegalDocumentPage*>(pile.root.navigator()->current());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->type(), LegalDocumentType::privacy);
    cliquer(document, QStringLiteral("legal-document-close"));
    // The same object is compared, not just the type: the consent page waits under the document
    // and is not rebuilt, which is why its tick survives.
    EXPECT_EQ(pile.root.navigator()->current(), page);
    EXPECT_TRUE(boite->isChecked());
    // Reading a document is not an answer: nothing is handed back and nothing is stored.
    EXPECT_TRUE(pile.resultats.isEmpty());
    EXPECT_FALSE(parametre(QStringLiteral("legal.eula.version")).has_value());
}

TEST_F(FirstRunTest, DoubleTapOnALanguageSavesOnceAndClosesOnce) {
    Pile pile;
    auto* page = new LanguageOnboardingPage(settings());
    pile.ouvrir(page);
    // Set up before the first press, so that it counts every change the presses cause.
    QSignalSpy changements(&settings().languageNotifier(), &LanguageNotifier::changed);
    auto* anglais = page->findChild<QAbstractButton*>(QStringLiteral("language-option-en"));
    auto* francais = page->findChild<QAbstractButton*>(QStringLiteral("language-option-fr"));
    ASSERT_NE(anglais, nullptr);
    QTest::mouseClick(anglais, Qt::LeftButton);
    QTest::mouseClick(anglais, Qt::LeftButton);
    // The third press goes to the other language. A page that blocked only the button already
    // pressed would let it through and could store "fr" over "en".
    QTest::mouseClick(francais, Qt::LeftButton);
    zelvan::test::finirTaches();
    EXPECT_EQ(pile.resultats, QList<QVariant>{QVariant(true)});
    EXPECT_EQ(changements.count(), 1);
    EXPECT_EQ(parametre(QStringLiteral("apparence.langue")), QStringLiteral("en"));
    // The page below was not closed by a second result.
    EXPECT_EQ(pile.root.navigator()->depth(), 1);
}

TEST_F(FirstRunTest, DoubleTapOnContinueSavesOnceAndClosesOnce) {
    Pile pile;
    auto* page = new LegalConsentPage(zelvan::test::servicesCourants().core().reglages());
    pile.ouvrir(page);
    page->findChild<QCheckBox*>(QStringLiteral("legal-accept"))->setChecked(true);
    auto* continuer = page->findChild<QAbstractButton*>(QStringLiteral("legal-continue"));
    // Both presses come before finirTaches, so the second reaches a page that has already accepted
    // the first.
    QTest::mouseClick(continuer, Qt::LeftButton);
    QTest::mouseClick(continuer, Qt::LeftButton);
    zelvan::test::finirTaches();
    EXPECT_EQ(pile.resultats, QList<QVariant>{QVariant(true)});
    EXPECT_EQ(pile.root.navigator()->depth(), 1);
    EXPECT_EQ(parametre(QStringLiteral("legal.privacy.version")), QStringLiteral("1.0"));
}

TEST_F(FirstRunTest, FailedLanguageSaveGivesTheChoiceBackWithAMessage) {
    refuserEcrituresParametres();
    Pile pile;
    auto* page = new LanguageOnboardingPage(settings());
    pile.ouvrir(page);
    cliquer(page, QStringLiteral("language-option-en"));
    zelvan::test::finirTaches();
    // After a failure the page must be usable again: the flag is down, both languages can be
    // pressed and the progress indicator is hidden. If one of these stayed behind, the user would
    // be stuck on the first question.
    EXPECT_FALSE(page->enregistrementEnCours());
    EXPECT_TRUE(page->findChild<QAbstractButton*>(QStringLiteral("language-option-en"))->isEnabled());
    EXPECT_TRUE(page->findChild<QAbstractButton*>(QStringLiteral("language-option-fr"))->isEnabled());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("language-progress"))->isHidden());
    auto* erreur = page->findChild<QLabel*>(QStringLiteral("language-error"));
    ASSERT_NE(erreur, nullptr);
    // isVisible() is true only when every parent is shown too, which holds because Pile shows the
    // root window before it pushes the page.
    EXPECT_TRUE(erreur->isVisible());
    // The English wording is expected although the active language is still French, as checked
    // below.
    EXPECT_TRUE(erreur->text().contains(QStringLiteral("Unable to save the language")));
    EXPECT_EQ(pile.root.navigator()->current(), page);
    EXPECT_TRUE(pile.resultats.isEmpty());
    // The notifier must not run ahead of the table: a refused write leaves the program in the
    // language it had.
    EXPECT_EQ(settings().languageNotifier().value(), QStringLiteral("fr"));

    // Once the storage works again the same page saves the choice.
    executer(QStringLiteral("DROP TRIGGER refus_parametres"));
    cliquer(page, QStringLiteral("language-option-en"));
    zelvan::test::finirTaches();
    EXPECT_EQ(pile.resultats, QList<QVariant>{QVariant(true)});
}

TEST_F(FirstRunTest, FailedConsentSaveReportsTheStorageErrorAndStoresNothing) {
    refuserEcrituresParametres();
    Pile pile;
    auto* page = new LegalConsentPage(zelvan::test::servicesCourants().core().reglages());
    pile.ouvrir(page);
    auto* boite = page->findChild<QCheckBox*>(QStringLiteral("legal-accept"));
    boite->setChecked(true);
    cliquer(page, QStringLiteral("legal-continue"));
    zelvan::test::finirTaches();

    // The tick is kept and the buttons come back, so the user can try again without accepting a
    // second time.
    EXPECT_FALSE(page->enregistrementEnCours());
    EXPECT_TRUE(boite->isChecked());
    EXPECT_TRUE(boite->isEnabled());
    EXPECT_TRUE(page->findChild<QAbstractButton*>(QStringLiteral("legal-continue"))->isEnabled());
    EXPECT_TRUE(page->findChild<QAbstractButton*>(QStringLiteral("legal-read-eula"))->isEnabled());
    MessageBar* barre = MessageBar::of(page, false);
    ASSERT_NE(barre, nullptr);
    EXPECT_TRUE(barre->message().startsWith(QStringLiteral("Impossible d’enregistrer votre acceptation")))
        << barre->message().toStdString();
    // The box is ticked, so the bar must blame the storage and not tell the user that acceptance
    // is missing.
    EXPECT_FALSE(barre->message().contains(QStringLiteral("Vous devez accepter")));
    EXPECT_TRUE(pile.resultats.isEmpty());
    // The acceptance is stored whole or not at all; a version left without its date would be a
    // half-recorded consent.
    EXPECT_FALSE(parametre(QStringLiteral("legal.eula.version")).has_value());
    EXPECT_FALSE(parametre(QStringLiteral("legal.accepted_at")).has_value());
}

TEST_F(FirstRunTest, SwitchingToEnglishRedrawsTheOpenPagesInPlace) {
    Pile pile;
    auto* consentement = new LegalConsentPage(zelvan::test::servicesCourants().core().reglages());
    pile.ouvrir(consentement);
    auto* document = new LegalDocumentPage(LegalDocumentType::eula);
    pile.root.navigator()->push(document);
    EXPECT_EQ(texte(consentement, QStringLiteral("legal-read-eula")), QStringLiteral("Lire le CLUF"));
    EXPECT_EQ(texte(document, QStringLiteral("legal-document-title")),
              QStringLiteral("Contrat de Licence Utilisateur Final (CLUF)"));

    // No event loop runs between this save and the checks, so both pages must have changed their
    // texts by the time it returns. The consent page lies under the document at that moment and
    // has to follow all the same.
    settings().enregistrerLangue(QStringLiteral("en"));
    // The empty page, the consent page and the document: the switch changes texts and neither
    // closes nor rebuilds a route.
    EXPECT_EQ(pile.root.navigator()->depth(), 3);
    EXPECT_EQ(texte(consentement, QStringLiteral("legal-consent-title")), QStringLiteral("Legal terms"));
    EXPECT_EQ(texte(consentement, QStringLiteral("legal-read-eula")), QStringLiteral("Read the EULA"));
    EXPECT_EQ(texte(consentement, QStringLiteral("legal-read-terms-of-use")),
              QStringLiteral("Read the Terms of Use"));
    EXPECT_EQ(texte(document, QStringLiteral("legal-document-title")),
              QStringLiteral("End User License Agreement (EULA)"));
    EXPECT_EQ(texte(document, QStringLiteral("legal-document-version")),
              QStringLiteral("Version 1.0 — 17 September 2026"));
    EXPECT_TRUE(document->findChild<QTextBrowser*>()->toPlainText().startsWith(
        QStringLiteral("END USER LICENSE AGREEMENT (EULA)\nZELVAN ROZUDUDU\n")));
    EXPECT_EQ(texte(document, QStringLiteral("legal-document-close")), QStringLiteral("Close"));
}

TEST_F(FirstRunTest, EveryDocumentInBothLanguagesFollowsTheLayout) {
    const LegalDocumentType types[] = {LegalDocumentType::eula, LegalDocumentType::privacy,
                                       LegalDocumentType::termsOfSale, LegalDocumentType::termsOfUse};
    for (const LegalDocumentType type : types) {
        QList<int> sections;
        for (const bool francais : {true, false}) {
            const QString texteDocument = LegalDocumentPage::contenu(type, francais);
            SCOPED_TRACE(LegalDocumentPage::titre(type, francais).toStdString());
            const QStringList lignes = texteDocument.split(QLatin1Char('\n'));
            // Guards the fixed indexes 0 to 5 read below, which would be out of range in a shorter
            // text.
            ASSERT_GT(lignes.size(), 6);
            // A title already in capitals is unchanged by toUpper(), accented letters included.
            EXPECT_EQ(lignes[0], lignes[0].toUpper());
            EXPECT_EQ(lignes[1], QStringLiteral("ZELVAN ROZUDUDU"));
            EXPECT_EQ(lignes[2], QString());
            EXPECT_EQ(lignes[3], QStringLiteral("Version 1.0 — ") + LegalDocumentPage::date(francais));
            EXPECT_EQ(lignes[4], QString());
            EXPECT_TRUE(lignes[5].startsWith(QStringLiteral("1. ")));
            int n = 0;
            QString derniere;
            for (const QString& ligne : lignes) {
                // Only the number that follows the last one found is accepted. With headings 1, 2
                // and 4, n stops at 2 and `derniere` keeps the second heading, so the CONTACT
                // check below fails. A gap or a swap in the numbering is therefore caught without
                // a list of headings.
                if (ligne.startsWith(QString::number(n + 1) + QStringLiteral(". "))) {
                    ++n;
                    derniere = ligne;
                }
                // Lines that open with a dash are list items and must end with a semicolon or a
                // full stop.
                if (ligne.startsWith(QStringLiteral("— "))) {
                    EXPECT_TRUE(ligne.endsWith(QLatin1Char(';')) || ligne.endsWith(QLatin1Char('.')))
                        << ligne.toStdString();
                }
            }
            EXPECT_EQ(derniere, QString::number(n) + QStringLiteral(". CONTACT"));
            EXPECT_TRUE(texteDocument.contains(QStringLiteral("https://")));
            sections << n;
        }
        // Index 0 is the French count and index 1 the English one, in the order of the inner loop;
        // a section present in one language only makes them differ.
        EXPECT_EQ(sections[0], sections[1]);
    }
}

TEST_F(FirstRunTest, SplashLogoAnimationRunsFromItsStartValuesToRest) {
    // This page is never shown, so its animation has not begun and the getters give the start
    // values.
    SplashPage page(zelvan::test::pagesCourantes());
    EXPECT_DOUBLE_EQ(page.opaciteLogo(), 0.85);
    EXPECT_DOUBLE_EQ(page.echelleLogo(), 0.96);
    EXPECT_DOUBLE_EQ(page.decalageLogo(), 0.01);
    EXPECT_EQ(SplashPage::coteLogo(QSize(1920, 1080)), 192);
    // 105 is 0.7 × 150, the shorter side, whereas the large window above gives 192, far less than
    // the same share of its height.
    EXPECT_EQ(SplashPage::coteLogo(QSize(200, 150)), 105);
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(),
                        [] { return new SplashPage(zelvan::test::pagesCourantes()); });
    root.show();
    // The pointer stays valid after the wait, because the language page is pushed over the splash
    // and does not replace it.
    auto* splash = courant<SplashPage>(root);
    ASSERT_TRUE(attendre([&] { return courant<LanguageOnboardingPage>(root) != nullptr; }));
    EXPECT_DOUBLE_EQ(splash->opaciteLogo(), 1.0);
    EXPECT_DOUBLE_EQ(splash->echelleLogo(), 1.0);
    EXPECT_DOUBLE_EQ(splash->decalageLogo(), 0.0);
    // A question is still open, so the splash has not yet handed over to the gate.
    EXPECT_FALSE(splash->transmis());
}
