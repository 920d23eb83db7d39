/*
 * Drives the product code settings page through its own widgets and compares what it shows with
 * what the settings store holds. A typical test plants rows with stocker(), opens the page with
 * ouvrir(), edits widgets found by object name, saves, then reads the result back with lire().
 * Loading and saving finish later on the event loop, so values are checked only after
 * attendreChargement() or attendreFinEnregistrement(). Rows and rights meant for the first load
 * have to be in place before ouvrir().
 */
#include "catalogue/ui/codes_produits_settings_page.h"
#include "core/app_settings_service.h"
#include "core/language_notifier.h"
#include "security/ui/permission_guard.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// With kVoir alone the page is shown but disabled; kModifier adds editing and saving. With
// neither, the guard hides the content.
const QString kVoir = QStringLiteral("parametres.voir");
const QString kModifier = QStringLiteral("parametres.modifier");

// GoogleTest builds a new fixture, and with it a new ServicesDeTest, for each test.
class ReglagesCodesPage : public ::testing::Test {
protected:
    void SetUp() override {
        // One minute outlasts the waits in these tests, so barre() can still read a message after
        // a save has finished.
        MessageBar::setDisplayDurationMs(60000);
        // Expected messages are compared as French text, so the language is set before a page is
        // built.
        services->core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        publierDroits({kVoir, kModifier});
    }

    // The caller owns the page, and as a local it is destroyed before the fixture's services,
    // which it was built from. A load that fails still returns a page, in state erreur, so tests
    // that need the form check for pret.
    std::unique_ptr<CodesProduitsSettingsPage> ouvrir() {
        auto page = std::make_unique<CodesProduitsSettingsPage>(services->catalogue().parametresScanner(),
                                                                services->catalogue().feedbackScan(),
                                                                services->securite().contexteSecurite());
        page->resize(1024, 768);
        // isVisible() is false for a child whose window was never shown, so the visibility checks
        // depend on this call.
        page->show();
        attendreChargement(*page);
        return page;
    }

    // Writes straight to the table, past the page's own checks, which is how a prefix such as "Z"
    // gets stored. A second call for the same key replaces the row.
    void stocker(const QString& cle, const QString& valeur) {
        services.db().execute(
            QStringLiteral(
                "INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
            {cle, valeur, QStringLiteral("2026-01-01T08:00:00.000")});
    }
    // Gives an empty optional for a key with no row, which lets a test tell "never saved" from
    // "saved with the default value".
    std::optional<QString> lire(const QString& cle) { return services->core().reglages().lire(cle); }

    // Searches the whole widget tree by name and type together: a widget with the right name but
    // another class counts as not found.
    template <typename T = QWidget> static T* enfant(QWidget* page, const char* nom) {
        T* w = page->findChild<T*>(QString::fromLatin1(nom));
        EXPECT_NE(w, nullptr) << nom;
        return w;
    }
    // Passing false allows for a page with no message bar, which then reads as an empty message.
    static QString barre(QWidget* page) {
        MessageBar* b = MessageBar::of(page, false);
        return b ? b->message() : QString();
    }
    // Ends on pret as well as erreur. ASSERT_TRUE needs a void function and leaves only this
    // helper, not the calling test.
    static void attendreChargement(CodesProduitsSettingsPage& page) {
        ASSERT_TRUE(attendre([&page] { return page.etat() != CodesProduitsSettingsPage::Etat::chargement; }));
    }
    // Returns at once when no save is running, so it also suits a save refused before it started.
    static void attendreFinEnregistrement(CodesProduitsSettingsPage& page) {
        ASSERT_TRUE(attendre([&page] { return !page.enregistrementEnCours(); }));
    }

    ServicesDeTest services;
};

} // namespace

// " ab c" is saved as "ABC-", a switch turned off is stored, and the field shows the
// normalised prefix; the preview follows every keystroke.
TEST_F(ReglagesCodesPage, SaveStoresTheEditedSettingsAndShowsTheNormalisedPrefix) {
    auto page = ouvrir();
    ASSERT_EQ(page->etat(), CodesProduitsSettingsPage::Etat::pret);
    auto* prefixe = enfant<TextField>(page.get(), "codes-settings-prefix");
    // No prefix row was stored, so this is the default.
    EXPECT_EQ(prefixe->text(), QStringLiteral("ZSP-"));
    prefixe->lineEdit()->clear();
    // Sends real key events, one per character, so the preview is updated by typing and not by
    // setText().
    QTest::keyClicks(prefixe->lineEdit(), QStringLiteral(" ab c"));
    bool apercuVu = false;
    for (auto* l : prefixe->findChildren<QLabel*>()) {
        // While typing, the inner space is still there: " ab c" previews as "AB C" followed by
        // 00000001. Only saving removes that space and adds the final dash, giving "ABC-".
        apercuVu = apercuVu || l->text() == QStringLiteral("Aperçu : AB C00000001");
    }
    EXPECT_TRUE(apercuVu) << "the preview shows the typed prefix in capitals";
    enfant<SwitchRow>(page.get(), "codes-settings-beep-success")->interrupteur()->click();
    // Compares against "false" only, so both a missing row and a stored "true" pass.
    EXPECT_NE(lire(QStringLiteral("codesProduits.bipSucces")),
              std::optional<QString>(QStringLiteral("false")))
        << "a switch stores nothing before Save";

    QTest::mouseClick(enfant<ZelvanButton>(page.get(), "codes-settings-save"), Qt::LeftButton);
    attendreFinEnregistrement(*page);
    EXPECT_EQ(lire(QStringLiteral("codesProduits.prefixe")), QStringLiteral("ABC-"));
    EXPECT_EQ(lire(QStringLiteral("codesProduits.bipSucces")), QStringLiteral("false"));
    // The field is rewritten after the save, so the user sees the stored form and not what was
    // typed.
    EXPECT_EQ(prefixe->text(), QStringLiteral("ABC-"));
    EXPECT_EQ(barre(page.get()), QStringLiteral("Paramètres enregistrés."));
    EXPECT_TRUE(enfant(page.get(), "codes-settings-save")->isEnabled());
}

// The second press of a quick pair finds the first save running and does nothing: what
// it would have written never reaches the store.
TEST_F(ReglagesCodesPage, TwoQuickSavesSaveOnce) {
    auto page = ouvrir();
    auto* prefixe = enfant<TextField>(page.get(), "codes-settings-prefix");
    prefixe->setText(QStringLiteral("abc"));
    page->enregistrer();
    // enregistrer() returns while the save is still running; no events are processed before the
    // second call.
    EXPECT_TRUE(page->enregistrementEnCours());
    EXPECT_FALSE(enfant(page.get(), "codes-settings-save")->isEnabled());
    // "xy" would be a valid prefix, so only the running save can keep it out of the store.
    prefixe->setText(QStringLiteral("xy"));
    page->enregistrer();
    attendreFinEnregistrement(*page);
    // Leaves time for a wrongly queued second save to land before the store is read.
    laisserTourner(50);
    EXPECT_EQ(lire(QStringLiteral("codesProduits.prefixe")), QStringLiteral("ABC-"));
    EXPECT_EQ(prefixe->text(), QStringLiteral("ABC-"));
}

// Each case spoils one field and keeps the other two valid, so the message can come only from that
// field. For example, 200 ms is below the lower limit of 300.
TEST_F(ReglagesCodesPage, RefusedValuesSaveNothingAndSayWhy) {
    struct Cas {
        QString delai;
        QString quantite;
        QString prefixe;
        QString message;
    };
    const QString entiers = QStringLiteral("Le délai et la quantité doivent être des nombres entiers.");
    const QList<Cas> cas = {
        {QString(), QStringLiteral("1"), QStringLiteral("ZSP-"), entiers},
        {QStringLiteral("1200.5"), QStringLiteral("1"), QStringLiteral("ZSP-"), entiers},
        {QStringLiteral("1200"), QStringLiteral("deux"), QStringLiteral("ZSP-"), entiers},
        {QStringLiteral("200"), QStringLiteral("1"), QStringLiteral("ZSP-"),
         QStringLiteral("Le délai anti-rebond doit être compris entre 300 et 5000 ms.")},
        {QStringLiteral("1200"), QStringLiteral("1"), QStringLiteral("Z"),
         QStringLiteral("Le préfixe doit contenir 2 à 12 caractères avec le tiret final.")},
    };
    // One page serves all the cases, which is why each round sets all three fields again.
    auto page = ouvrir();
    for (const Cas& c : cas) {
        SCOPED_TRACE((c.delai + QLatin1Char('|') + c.quantite + QLatin1Char('|') + c.prefixe).toStdString());
        // The first three cases expect the same text, so a message left from the previous round
        // could hide a missing one.
        MessageBar::of(page.get())->dismiss();
        enfant<TextField>(page.get(), "codes-settings-debounce")->setText(c.delai);
        enfant<TextField>(page.get(), "codes-settings-label-quantity")->setText(c.quantite);
        enfant<TextField>(page.get(), "codes-settings-prefix")->setText(c.prefixe);
        page->enregistrer();
        attendreFinEnregistrement(*page);
        EXPECT_EQ(barre(page.get()), c.message);
        // Both keys must stay absent even when another field is at fault: one refused value blocks
        // the whole save, not just its own row.
        EXPECT_FALSE(lire(QStringLiteral("codesProduits.delaiAntiRebond")).has_value());
        EXPECT_FALSE(lire(QStringLiteral("codesProduits.prefixe")).has_value());
    }
}

// Everything is shown but only the two tests work without "parametres.modifier".
TEST_F(ReglagesCodesPage, AReadOnlyUserSeesEveryValueAndCanOnlyTryTheFeedback) {
    stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("MAG-"));
    publierDroits({kVoir});
    auto page = ouvrir();
    ASSERT_EQ(page->etat(), CodesProduitsSettingsPage::Etat::pret);
    EXPECT_EQ(enfant<TextField>(page.get(), "codes-settings-prefix")->text(), QStringLiteral("MAG-"));
    for (const char* nom :
         {"codes-settings-beep-success", "codes-settings-beep-error", "codes-settings-vibration-success",
          "codes-settings-vibration-error", "codes-settings-visual-feedback", "codes-settings-continuous",
          "codes-settings-default-scanner", "codes-settings-debounce", "codes-settings-prefix",
          "codes-settings-prefix-reset", "codes-settings-label-quantity", "codes-settings-label-size",
          "codes-settings-print-medium", "codes-settings-save", "codes-settings-restore"}) {
        // isEnabled() is also false when a parent is disabled, so the page may disable controls
        // singly or as a group.
        EXPECT_FALSE(enfant(page.get(), nom)->isEnabled()) << nom;
    }
    auto* bip = enfant<SwitchRow>(page.get(), "codes-settings-beep-success");
    QTest::mouseClick(bip, Qt::LeftButton);
    EXPECT_TRUE(bip->isChecked());
    // The page's edited settings are checked as well as the switch, since the two could drift
    // apart.
    EXPECT_TRUE(page->parametres().bipSuccesActif);

    // Clears the recorder so that the counts below belong to the next press alone.
    services.retourSensoriel().effacer();
    QTest::mouseClick(enfant<ZelvanButton>(page.get(), "codes-settings-test-success"), Qt::LeftButton);
    EXPECT_EQ(services.retourSensoriel().nombreClics(), 1);
    EXPECT_EQ(services.retourSensoriel().impulsions(), QList<ImpulsionHaptique>{ImpulsionHaptique::legere});
    services.retourSensoriel().effacer();
    QTest::mouseClick(enfant<ZelvanButton>(page.get(), "codes-settings-test-error"), Qt::LeftButton);
    // Success feedback is read right after the click, but the error feedback is waited for. Once
    // its strong pulse is recorded, both of its clicks must have been counted.
    ASSERT_TRUE(attendre([&] { return services.retourSensoriel().impulsions().size() == 1; }));
    EXPECT_EQ(services.retourSensoriel().nombreClics(), 2);
    EXPECT_EQ(services.retourSensoriel().impulsions(), QList<ImpulsionHaptique>{ImpulsionHaptique::forte});

    // Calls the method directly because a disabled button proves nothing about it. The running
    // flag is the telling check: saving the unchanged "MAG-" would leave the store looking the
    // same.
    page->enregistrer();
    EXPECT_FALSE(page->enregistrementEnCours());
    EXPECT_EQ(lire(QStringLiteral("codesProduits.prefixe")), QStringLiteral("MAG-"));
}

// The test buttons play what is being edited, stored or not.
TEST_F(ReglagesCodesPage, TheTestButtonsFollowTheEditedSwitches) {
    auto page = ouvrir();
    enfant<SwitchRow>(page.get(), "codes-settings-beep-success")->interrupteur()->click();
    services.retourSensoriel().effacer();
    page->tester(true);
    // Sound and vibration are independent: with the beep switched off there are 0 clicks, yet the
    // light pulse still plays.
    EXPECT_EQ(services.retourSensoriel().nombreClics(), 0);
    EXPECT_EQ(services.retourSensoriel().impulsions(), QList<ImpulsionHaptique>{ImpulsionHaptique::legere});
}

// Defaults shown after a failed load would be written over the stored settings: the page
// shows the failure with "Réessayer" and keeps Save off until a load succeeds.
TEST_F(ReglagesCodesPage, AFailedLoadShowsAnErrorWithRetryAndNeverSavesDefaults) {
    // The prefix "Z" is refused on load while 2500 is acceptable: one bad row is enough to fail
    // the whole load.
    stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("Z"));
    stocker(QStringLiteral("codesProduits.delaiAntiRebond"), QStringLiteral("2500"));
    auto page = ouvrir();
    EXPECT_EQ(page->etat(), CodesProduitsSettingsPage::Etat::erreur);
    auto* erreur = enfant(page.get(), "codes-settings-error");
    EXPECT_TRUE(erreur->isVisible());
    EXPECT_EQ(enfant<QLabel>(page.get(), "codes-settings-error-message")->text(),
              QStringLiteral("Impossible de charger les paramètres."));
    EXPECT_FALSE(enfant(page.get(), "codes-settings-form")->isVisible());
    // Both calls bypass the hidden form, so the methods themselves must refuse in state erreur: no
    // save starts and no confirmation dialog is created.
    page->enregistrer();
    page->reinitialiser();
    EXPECT_FALSE(page->enregistrementEnCours());
    EXPECT_EQ(page->findChild<ConfirmationDialog*>(), nullptr);
    EXPECT_EQ(lire(QStringLiteral("codesProduits.delaiAntiRebond")), QStringLiteral("2500"));

    // Repairs the row behind the page's back; the page picks it up only through the retry.
    stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("MAG-"));
    auto* reessayer = enfant<ZelvanButton>(page.get(), "codes-settings-retry");
    EXPECT_EQ(reessayer->text(), QStringLiteral("Réessayer"));
    QTest::mouseClick(reessayer, Qt::LeftButton);
    // This wait relies on the click having already moved the page from erreur to chargement, as
    // erreur would satisfy it at once.
    attendreChargement(*page);
    EXPECT_EQ(page->etat(), CodesProduitsSettingsPage::Etat::pret);
    EXPECT_TRUE(enfant(page.get(), "codes-settings-form")->isVisible());
    EXPECT_EQ(enfant<TextField>(page.get(), "codes-settings-debounce")->text(), QStringLiteral("2500"));
    EXPECT_TRUE(enfant(page.get(), "codes-settings-save")->isEnabled());
}

TEST_F(ReglagesCodesPage, RestoringDefaultsAsksFirstAndCancellingChangesNothing) {
    stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("MAG-"));
    auto page = ouvrir();
    // Looks for a visible dialog because a cancelled one may still be a child of the page when the
    // second one opens.
    const auto dialogueOuvert = [&page]() -> ConfirmationDialog* {
        for (auto* d :
             page->findChildren<ConfirmationDialog*>(QStringLiteral("codes-settings-restore-dialog"))) {
            if (d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    };
    QTest::mouseClick(enfant<ZelvanButton>(page.get(), "codes-settings-restore"), Qt::LeftButton);
    ASSERT_NE(dialogueOuvert(), nullptr);
    QTest::mouseClick(dialogueOuvert()->boutonAnnuler(), Qt::LeftButton);
    // Gives a write wrongly started by the cancel time to show up.
    laisserTourner(30);
    EXPECT_EQ(lire(QStringLiteral("codesProduits.prefixe")), QStringLiteral("MAG-"));

    QTest::mouseClick(enfant<ZelvanButton>(page.get(), "codes-settings-restore"), Qt::LeftButton);
    ASSERT_NE(dialogueOuvert(), nullptr);
    EXPECT_EQ(dialogueOuvert()->boutonConfirmer()->text(), QStringLiteral("Réinitialiser"));
    QTest::mouseClick(dialogueOuvert()->boutonConfirmer(), Qt::LeftButton);
    // Restoring writes the default as a row, so the store itself signals that it happened. The two
    // waits after it let the save and any reload settle before the field is read.
    ASSERT_TRUE(
        attendre([&] { return lire(QStringLiteral("codesProduits.prefixe")) == QStringLiteral("ZSP-"); }));
    attendreFinEnregistrement(*page);
    attendreChargement(*page);
    EXPECT_EQ(enfant<TextField>(page.get(), "codes-settings-prefix")->text(), QStringLiteral("ZSP-"));
}

TEST_F(ReglagesCodesPage, WithoutTheViewRightTheGuardRefusesAndEveryControlIsNamed) {
    auto page = ouvrir();
    // Runs while both rights are held, so the form's controls are present to be checked.
    verifierNomsAccessibles(page.get());
    auto* garde = page->findChild<PermissionGuard*>();
    ASSERT_NE(garde, nullptr);
    EXPECT_TRUE(garde->accesAccorde());
    // Withdraws the rights while the page is open: the guard has to react without a new load.
    publierDroits({});
    EXPECT_FALSE(garde->accesAccorde());
    EXPECT_FALSE(enfant(page.get(), "codes-settings-save")->isVisible());
}

// Runs only when ZELVAN_CAPTURES is set; its value is the folder for the dialog image. Each block
// destroys its page before the next one changes the rights or the store.
TEST_F(ReglagesCodesPage, ScreenCaptures) {
    if (qEnvironmentVariableIsEmpty("ZELVAN_CAPTURES")) {
        GTEST_SKIP() << "ZELVAN_CAPTURES not set";
    }
    {
        auto page = ouvrir();
        capturer(page.get(), QStringLiteral("codes-settings"));
        // Opens the confirmation without blocking, so the test can go on to find and capture the
        // dialog.
        page->reinitialiser();
        auto* dialogue =
            page->findChild<ConfirmationDialog*>(QStringLiteral("codes-settings-restore-dialog"));
        ASSERT_NE(dialogue, nullptr);
        laisserTourner(100);
        dialogue->grab().save(qEnvironmentVariable("ZELVAN_CAPTURES") +
                              QStringLiteral("/codes-settings-restore-dialog.png"));
        // Closes the dialog as a refusal, so no defaults are written.
        dialogue->reject();
    }
    {
        publierDroits({kVoir});
        auto page = ouvrir();
        capturer(page.get(), QStringLiteral("codes-settings-read-only"));
    }
    {
        // Uses the refused prefix again to bring up the load error.
        stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("Z"));
        auto page = ouvrir();
        capturer(page.get(), QStringLiteral("codes-settings-load-failed"));
    }
}
