/*
 * Checks the widgets that tell a user what a scan did: the message bar, the dialog for an unknown
 * code, the card of one scan and the panel of a continuous scan. Each test drives a widget on a
 * visible page and reads back its texts, colours and visible buttons. Settings and language come
 * from the shared test services, so a test can store a setting or switch language and watch the
 * widgets follow. The last test only saves pictures, and only on request.
 */
#include "catalogue/scan_produit_feedback_service.h"
#include "catalogue/ui/code_produit_inconnu_dialog.h"
#include "catalogue/ui/scan_continu_panel.h"
#include "catalogue/ui/scan_produit_feedback.h"
#include "catalogue/ui/scan_produit_snack_bar.h"
#include "core/app_settings_service.h"
#include "core/language_notifier.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/status_chip.h"

#include <QLabel>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// The services are declared before the page, so the page and the widgets it owns are destroyed
// first, while the services still exist.
class RetoursDeScan : public ::testing::Test {
protected:
    void SetUp() override {
        // A long display time keeps a bar from closing by itself before a test has read it.
        MessageBar::setDisplayDurationMs(60000);
        // The expected texts below are in French, so the language is set before any widget is
        // built.
        langue(QStringLiteral("fr"));
        page.resize(1024, 768);
        // The page has to be on screen: a child reports isVisible only when its parents are shown,
        // and the bar is not shown on a hidden page.
        page.show();
        QCoreApplication::processEvents();
    }
    void langue(const QString& code) {
        services->core().reglages().languageNotifier().setValue(code);
        QCoreApplication::processEvents();
    }
    void stocker(const QString& cle, const QString& valeur) {
        // Writing straight to the table avoids any check made when a setting is saved, so a test
        // can store a value that breaks the rules. A second write of the same key replaces the
        // first.
        services.db().execute(
            QStringLiteral(
                "INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
            {cle, valeur, QStringLiteral("2026-01-01T08:00:00.000")});
    }
    // With false the call only looks a bar up. It can therefore return null, which the hidden page
    // test relies on.
    MessageBar* barre() { return MessageBar::of(&page, false); }
    // An absent bar and a hidden one both give an empty text, so comparing with QString() means
    // that nothing is shown.
    QString messageBarre() {
        MessageBar* b = barre();
        return b && b->isVisible() ? b->message() : QString();
    }

    ServicesDeTest services;
    QWidget page;
};

} // namespace

// The bar's colour follows the kind of the status: green, blue, orange, red.
TEST_F(RetoursDeScan, TheBarTakesTheColourOfTheStatusKind) {
    const QList<std::pair<StatutScanProduit, MessageBar::Kind>> cas = {
        {StatutScanProduit::trouve, MessageBar::Kind::Success},
        {StatutScanProduit::inconnu, MessageBar::Kind::Warning},
        {StatutScanProduit::refuse, MessageBar::Kind::Error},
        {StatutScanProduit::erreur, MessageBar::Kind::Error},
        {StatutScanProduit::pret, MessageBar::Kind::Information},
        {StatutScanProduit::recherche, MessageBar::Kind::Information},
        {StatutScanProduit::enPause, MessageBar::Kind::Information},
    };
    for (const auto& [statut, kind] : cas) {
        SCOPED_TRACE(static_cast<int>(statut));
        // The status number makes each message different, so a bar left over from the previous
        // case cannot pass for the new one. The tags must come back as plain characters.
        const QString message = QStringLiteral("Code <b>%1</b>").arg(static_cast<int>(statut));
        ScanProduitSnackBar::afficherSnackBar(&page, services->catalogue().feedbackScan(), message, statut);
        ASSERT_NE(barre(), nullptr);
        EXPECT_EQ(barre()->kind(), kind);
        EXPECT_EQ(messageBarre(), message);
    }
}

TEST_F(RetoursDeScan, TheBarFollowsTheVisualSwitchAndShowsWhenTheSettingsCannotBeRead) {
    stocker(QStringLiteral("codesProduits.feedbackVisuel"), QStringLiteral("false"));
    ScanProduitSnackBar::afficherSnackBar(&page, services->catalogue().feedbackScan(),
                                          QStringLiteral("Trouvé"), StatutScanProduit::trouve);
    EXPECT_EQ(messageBarre(), QString()) << "coloured feedback switched off";

    // A prefix breaking the rule makes the settings unreadable: the bar still shows.
    stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("Z"));
    // The visual switch stored above is still false, so the bar shows here only because the
    // settings as a whole can no longer be read.
    ScanProduitSnackBar::afficherSnackBar(&page, services->catalogue().feedbackScan(),
                                          QStringLiteral("Trouvé"), StatutScanProduit::trouve);
    EXPECT_EQ(messageBarre(), QStringLiteral("Trouvé"));

    // This page is never shown, which is the whole condition under test.
    QWidget cachee;
    ScanProduitSnackBar::afficherSnackBar(&cachee, services->catalogue().feedbackScan(),
                                          QStringLiteral("Perdu"), StatutScanProduit::erreur);
    EXPECT_EQ(MessageBar::of(&cachee, false), nullptr) << "a page off screen shows nothing";
}

// A repeat the session dropped is never silent: one information click and pulse, and a
// blue bar saying so.
TEST_F(RetoursDeScan, ADroppedRepeatClicksAndSaysSoOnABlueBar) {
    // Clears what was recorded before, so the counts below belong to this call alone.
    services.retourSensoriel().effacer();
    ScanProduitSnackBar::signalerDoublonIgnore(&page, services->catalogue().feedbackScan());
    EXPECT_EQ(messageBarre(), QStringLiteral("Double détection ignorée."));
    EXPECT_EQ(barre()->kind(), MessageBar::Kind::Information);
    EXPECT_EQ(services.retourSensoriel().nombreClics(), 1);
    EXPECT_EQ(services.retourSensoriel().impulsions(),
              QList<ImpulsionHaptique>{ImpulsionHaptique::selection});
}

// Three buttons, a fourth for a user who may create products, each closing with its
// action; Escape answers nothing.
TEST_F(RetoursDeScan, TheUnknownCodeDialogAnswersTheButtonUsed) {
    // An empty expected value means that the dialog closed without a choice, which differs from
    // choosing annuler.
    struct Cas {
        bool peutCreer;
        const char* bouton; // null: Escape
        std::optional<ActionCodeProduitInconnu> attendu;
    };
    using A = ActionCodeProduitInconnu;
    const QList<Cas> cas = {
        {false, "unknown-code-cancel", A::annuler},
        {false, "unknown-code-retry", A::ressayer},
        {false, "unknown-code-search", A::rechercherProduit},
        {true, "unknown-code-create", A::creerProduit},
        {true, nullptr, std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.bouton ? c.bouton : "Escape");
        int reponses = 0;
        // Starts with a real action so that the Escape case passes only if the callback truly
        // delivered an empty value.
        std::optional<A> recu = A::annuler;
        auto* dialogue = CodeProduitInconnuDialog::afficher(&page, c.peutCreer, QStringLiteral("<i>123</i>"),
                                                            [&](std::optional<A> choix) {
                                                                ++reponses;
                                                                recu = choix;
                                                            });
        ASSERT_TRUE(attendre([dialogue] { return dialogue->isVisible(); }));
        QList<ZelvanButton*> boutons = dialogue->findChildren<ZelvanButton*>();
        // findChildren follows the object tree, not the screen, so the buttons are sorted by their
        // left edge. Positions are mapped to the dialog because the buttons may sit in different
        // parents, whose own coordinates cannot be compared.
        std::sort(boutons.begin(), boutons.end(), [dialogue](QWidget* a, QWidget* b) {
            return a->mapTo(dialogue, QPoint()).x() < b->mapTo(dialogue, QPoint()).x();
        });
        QStringList ordre;
        // Holds the right edge of the button before, in dialog coordinates. Each button must start
        // at or after it, and the last edge must still fit within the dialog's width.
        int finPrecedent = 0;
        for (auto* b : boutons) {
            ordre << b->text();
            // Every label whole, no button over the next, even on a small screen.
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            EXPECT_GE(b->mapTo(dialogue, QPoint()).x(), finPrecedent) << b->text().toStdString();
            finPrecedent = b->mapTo(dialogue, QPoint(b->width(), 0)).x();
        }
        EXPECT_LE(finPrecedent, dialogue->width());
        // The order is part of the check: the create button comes last, and only for a user who
        // may create products.
        QStringList attendus = {QStringLiteral("Annuler"), QStringLiteral("Réessayer"),
                                QStringLiteral("Rechercher")};
        if (c.peutCreer) {
            attendus << QStringLiteral("Créer un produit");
        }
        EXPECT_EQ(ordre, attendus);
        EXPECT_EQ(dialogue->labelMessage()->text(),
                  QStringLiteral(
                      "Le code \"<i>123</i>\" ne correspond à aucun produit.\n\nQue souhaitez-vous faire ?"));
        // Plain text matters because the code comes from a scan: with rich text, the tags in
        // "<i>123</i>" would be interpreted and vanish from the message.
        EXPECT_EQ(dialogue->labelMessage()->textFormat(), Qt::PlainText);
        if (c.bouton) {
            // Buttons are found by object name, so the click does not depend on the language or on
            // the position checked above.
            QTest::mouseClick(dialogue->findChild<ZelvanButton*>(QString::fromLatin1(c.bouton)),
                              Qt::LeftButton);
        } else {
            QTest::keyClick(dialogue, Qt::Key_Escape);
        }
        ASSERT_TRUE(attendre([&] { return reponses > 0; }));
        // Lets the event loop run a little longer so that a second answer, if one came, would be
        // counted by the next line.
        laisserTourner(20);
        EXPECT_EQ(reponses, 1);
        EXPECT_EQ(recu, c.attendu);
    }
}

TEST_F(RetoursDeScan, TheUnknownCodeDialogSpeaksEnglish) {
    langue(QStringLiteral("en"));
    // Built directly and never shown, since only the texts are read. The language is switched
    // first so that they are English from the start.
    CodeProduitInconnuDialog dialogue(false, QStringLiteral("ABC"));
    EXPECT_EQ(dialogue.labelTitre()->text(), QStringLiteral("Unknown code"));
    EXPECT_EQ(dialogue.labelMessage()->text(),
              QStringLiteral("Code \"ABC\" does not match any product.\n\nWhat would you like to do?"));
    EXPECT_EQ(dialogue.findChild<ZelvanButton*>(QStringLiteral("unknown-code-search"))->text(),
              QStringLiteral("Search"));
}

// The card of one scan: the status label and colour, the product's name or the message,
// the code, the source and the quantity after the scan.
TEST_F(RetoursDeScan, TheScanCardShowsItsEntry) {
    struct Cas {
        StatutScanProduit statut;
        bool annule;
        QString libelle;
        QRgb couleur;
    };
    // Cancelling changes the label but not the colour: the two trouve rows share one green,
    // because couleurStatut is given the status alone.
    const QList<Cas> cas = {
        {StatutScanProduit::trouve, false, QStringLiteral("Trouvé"), 0xFF15803D},
        {StatutScanProduit::trouve, true, QStringLiteral("Annulé"), 0xFF15803D},
        {StatutScanProduit::inconnu, false, QStringLiteral("Inconnu"), 0xFFE65100},
        {StatutScanProduit::refuse, false, QStringLiteral("Refusé"), 0xFFE81324},
        {StatutScanProduit::pret, false, QStringLiteral("Prêt"), 0xFF1565C0},
        {StatutScanProduit::enPause, false, QStringLiteral("En pause"), 0xFF607D8B},
    };
    EntreeHistoriqueScan entree;
    entree.code = QStringLiteral("<b>4006381333931</b>");
    entree.source = SourceScanProduit::hid;
    entree.message = QStringLiteral("Code inconnu");
    // One card is reused for all the cases, so setEntree must refresh it completely instead of
    // relying on a new widget.
    ScanProduitFeedback carte(entree);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.libelle.toStdString());
        entree.statut = c.statut;
        entree.annule = c.annule;
        carte.setEntree(entree);
        EXPECT_EQ(carte.labelStatut()->text(), c.libelle);
        EXPECT_EQ(ScanProduitFeedback::couleurStatut(c.statut).rgba(), c.couleur);
    }
    // The entry has no product yet, so the title falls back to its message.
    EXPECT_EQ(carte.titre(), QStringLiteral("Code inconnu"));
    EXPECT_EQ(carte.sousTitre(), QStringLiteral("Code : <b>4006381333931</b>\nSource : Lecteur"));
    EXPECT_EQ(carte.labelSousTitre()->textFormat(), Qt::PlainText);

    Produit riz;
    riz.nom = QStringLiteral("Riz <parfumé>");
    // The message is still set at this point, so the next title check shows that a product's name
    // takes precedence over it.
    entree.produit = riz;
    entree.quantiteApres = 3;
    entree.source = SourceScanProduit::camera;
    carte.setEntree(entree);
    EXPECT_EQ(carte.titre(), QStringLiteral("Riz <parfumé>"));
    EXPECT_EQ(carte.labelTitre()->textFormat(), Qt::PlainText);
    EXPECT_EQ(carte.sousTitre(),
              QStringLiteral("Code : <b>4006381333931</b>\nSource : Caméra\nQuantité : 3.0"));
    // A quantity is shown with one decimal even when whole: 3 gave "3.0" above, and 2.5 gives
    // "2.5".
    entree.quantiteApres = 2.5;
    carte.setEntree(entree);
    EXPECT_TRUE(carte.sousTitre().endsWith(QStringLiteral("Quantité : 2.5")));

    langue(QStringLiteral("en"));
    // The entry is not set again after the switch, so the card has to rebuild its texts on its
    // own. French puts a space before the colon and English does not.
    EXPECT_EQ(carte.sousTitre(), QStringLiteral("Code: <b>4006381333931</b>\nSource: Camera\nQuantity: 2.5"));
}

// The continuous panel as one table of states: its state chip, which buttons show, the
// busy ring and the ignored-repeat chip only above zero.
TEST_F(RetoursDeScan, TheContinuousPanelShowsItsState) {
    struct Cas {
        const char* nom;
        EtatScanContinu etat;
        QString chip;
        // The first three tell which buttons are expected to show; the last two stand for the busy
        // ring and the chip of ignored repeats.
        bool pause, reprendre, terminer, occupe, doublons;
    };
    EtatScanContinu arrete;
    EtatScanContinu actif;
    actif.actif = true;
    // The three counts differ from one another, so a chip showing the wrong counter would be
    // noticed.
    actif.nombreScans = 4;
    actif.nombreInconnus = 1;
    actif.nombreProduits = 3;
    // Pausing is a flag on top of an active scan, not the end of it: actif stays true, which is
    // why the finish button remains in the paused case.
    EtatScanContinu enPause = actif;
    enPause.enPause = true;
    EtatScanContinu occupe = actif;
    occupe.occupe = true;
    occupe.nombreDoublons = 2;
    const QList<Cas> cas = {
        {"stopped", arrete, QStringLiteral("Arrêté"), false, false, false, false, false},
        {"active", actif, QStringLiteral("Actif"), true, false, true, false, false},
        {"paused", enPause, QStringLiteral("En pause"), false, true, true, false, false},
        {"busy", occupe, QStringLiteral("Actif"), true, false, true, true, true},
    };
    int pauses = 0;
    // The resume and cancel actions are left out on purpose for the checks on disabled buttons
    // below.
    ActionsScanContinu actions;
    actions.pause = [&pauses] { ++pauses; };
    actions.terminer = [] {};
    // The page is the parent and is already shown, which the isVisible checks need.
    ScanContinuPanel panneau(EtatScanContinu{}, actions, &page);
    panneau.show();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        panneau.setEtat(c.etat);
        EXPECT_EQ(panneau.chipEtat()->text(), c.chip);
        EXPECT_EQ(panneau.boutonPause()->isVisible(), c.pause);
        EXPECT_EQ(panneau.boutonReprendre()->isVisible(), c.reprendre);
        EXPECT_EQ(panneau.boutonTerminer()->isVisible(), c.terminer);
        EXPECT_EQ(panneau.progression()->isVisible(), c.occupe);
        EXPECT_EQ(panneau.chipDoublons()->isVisible(), c.doublons);
    }
    // The panel still holds the last state of the loop, the busy one, whose counters are 4, 1, 3
    // and 2.
    EXPECT_EQ(panneau.chipScans()->text(), QStringLiteral("Scans : 4"));
    EXPECT_EQ(panneau.chipInconnus()->text(), QStringLiteral("Inconnus : 1"));
    EXPECT_EQ(panneau.chipProduits()->text(), QStringLiteral("Produits : 3"));
    EXPECT_EQ(panneau.chipDoublons()->text(), QStringLiteral("Doublons ignorés : 2"));
    // No last scan has been given so far, so the placeholder label stands where the card would be.
    EXPECT_TRUE(panneau.labelAucunScan()->isVisible());
    EXPECT_FALSE(panneau.carteDernierScan()->isVisible());

    // An absent action leaves its button off; a present one runs on click.
    EXPECT_TRUE(panneau.boutonPause()->isEnabled());
    // Being enabled is separate from being visible: the resume button is hidden in this state, yet
    // it must also be disabled because it has no action.
    EXPECT_FALSE(panneau.boutonReprendre()->isEnabled());
    EXPECT_FALSE(panneau.boutonAnnuler()->isEnabled());
    QTest::mouseClick(panneau.boutonPause(), Qt::LeftButton);
    EXPECT_EQ(pauses, 1);

    // Starts from the plain active state and adds only a last scan, so the swap from placeholder
    // to card can come from nothing else.
    EtatScanContinu avecScan = actif;
    EntreeHistoriqueScan entree;
    entree.code = QStringLiteral("ABC");
    entree.statut = StatutScanProduit::trouve;
    entree.message = QStringLiteral("Produit ajouté");
    avecScan.dernierScan = entree;
    panneau.setEtat(avecScan);
    EXPECT_FALSE(panneau.labelAucunScan()->isVisible());
    EXPECT_TRUE(panneau.carteDernierScan()->isVisible());
    EXPECT_EQ(panneau.carteDernierScan()->labelStatut()->text(), QStringLiteral("Trouvé"));

    langue(QStringLiteral("en"));
    // As with the card, the state is not set again: the panel must translate itself when the
    // language changes.
    EXPECT_EQ(panneau.chipEtat()->text(), QStringLiteral("Active"));
    EXPECT_EQ(panneau.boutonTerminer()->text(), QStringLiteral("Finish scanning"));
    verifierNomsAccessibles(&panneau);
}

// Makes no check of its own. It saves one picture of the dialog with three buttons and one with
// four, in the folder named by the variable, and is skipped when that variable is empty.
TEST_F(RetoursDeScan, ScreenCaptures) {
    const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
    if (dossier.isEmpty()) {
        GTEST_SKIP() << "ZELVAN_CAPTURES not set";
    }
    for (const bool peutCreer : {false, true}) {
        auto* dialogue =
            CodeProduitInconnuDialog::afficher(&page, peutCreer, QStringLiteral("4006381333931"), {});
        // Gives the dialog time to be laid out and painted before it is grabbed.
        laisserTourner(100);
        dialogue->grab().save(dossier + QStringLiteral("/unknown-code-dialog-%1.png").arg(peutCreer ? 4 : 3));
        dialogue->reject();
        // Lets the closing finish before the next dialog opens on the same page.
        laisserTourner(20);
    }
}
