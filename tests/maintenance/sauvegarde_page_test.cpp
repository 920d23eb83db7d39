#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "maintenance/sauvegarde_service.h"
#include "maintenance/services_maintenance.h"
#include "maintenance/ui/sauvegarde_page.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/horloge_fixe.h"
#include "support/pages_de_test.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/list_tile_card.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class SauvegardePageTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    SauvegardePageTest() : racine(services.racine()) {
        // One minute, so that a message is still on display when barre() reads it after the
        // pending tasks.
        MessageBar::setDisplayDurationMs(60000);
        // The tests compare whole French sentences, so the language must not depend on the
        // machine.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        test::publierDroits({QStringLiteral("sauvegardes.creer"), QStringLiteral("sauvegardes.restaurer"),
                             QStringLiteral("parametres.modifier")});
    }
    // The window is closed before the session is emptied, so no open page is left to react to the
    // change.
    ~SauvegardePageTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    SauvegardeService& service() { return racine.maintenance().sauvegardes(); }
    // Returns once the pending tasks have run: the page is built, the opening's copy is made and
    // the list is loaded. A test about the moments before that must call ouvrir itself.
    SauvegardePage* ouvrirPage() {
        auto* page =
            ouvrir(new SauvegardePage(service(), racine.core().reglages(), services.selecteurFichier()));
        test::finirTaches();
        return page;
    }
    // The titles come in the order of the widget tree, so tests that expect several cards sort
    // them first.
    QStringList titresCartes(SauvegardePage* page) {
        QStringList titres;
        for (auto* carte : page->findChildren<ListTileCard*>(QStringLiteral("backup-card"))) {
            titres << carte->titre();
        }
        return titres;
    }
    // Gives nullptr when no dialog of that name exists, which tests use both to require a dialog
    // and to rule one out.
    ConfirmationDialog* dialogue(SauvegardePage* page, const QString& nom) {
        return page->findChild<ConfirmationDialog*>(nom);
    }
    // Joins title and subtitle as "title | subtitle". The subtitle has two lines, and tests take
    // section 1 after the line break to read the count, such as "2 sauvegardes locales". The card
    // must already be built.
    QString etat(SauvegardePage* page) {
        auto* carte = page->findChild<ListTileCard*>(QStringLiteral("backup-state-card"));
        return carte->titre() + QStringLiteral(" | ") + carte->sousTitre();
    }

    // Static because it is called from a member initialiser, before the fixture is complete.
    static test::ServicesDeTest::Options avecHorloge(std::shared_ptr<Horloge> h) {
        test::ServicesDeTest::Options o;
        o.horloge = std::move(h);
        return o;
    }
    // Looks through labels at any depth and accepts the phrase inside a longer text.
    static bool ditLaPhrase(QWidget* dialogue, const QString& phrase) {
        for (const QLabel* libelle : dialogue->findChildren<QLabel*>()) {
            if (libelle->text().contains(phrase)) {
                return true;
            }
        }
        return false;
    }

    // The program's clock, started at the machine's moment and moved by the tests.
    std::shared_ptr<test::HorlogeFixe> horloge =
        std::make_shared<test::HorlogeFixe>(QDateTime::currentDateTime());
    // Members are built in the order they are declared: the clock must come before the services
    // that take it, and the services before the reference the constructor binds to them.
    test::ServicesDeTest services{avecHorloge(horloge)};
    ApplicationServices& racine;
};

TEST_F(SauvegardePageTest, SansCopieAutomatiqueEtSansSauvegardeLaPageLeDit) {
    // Has to come before the page opens, or the opening would make a copy and the list would not
    // be empty.
    racine.core().reglages().enregistrerParametresSauvegarde(false, 7);
    SauvegardePage* page = ouvrirPage();
    EXPECT_FALSE(page->chargement());
    EXPECT_TRUE(page->sauvegardes().isEmpty());
    EXPECT_EQ(etat(page), QStringLiteral("Aucune sauvegarde | Créez votre première copie de sécurité.\n"
                                         "Aucune sauvegarde locale"));
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("backup-empty-card"))->isVisible());
    EXPECT_FALSE(page->findChild<SwitchRow*>(QStringLiteral("backup-automatic"))->isChecked());
    test::verifierNomsAccessibles(page);
    test::capturer(fenetre.get(), QStringLiteral("sauvegardes-vide"));
}

TEST_F(SauvegardePageTest, LOuvertureFaitLaCopieDuJourEtUneCreationProposeLePartage) {
    SauvegardePage* page = ouvrirPage();
    ASSERT_EQ(page->sauvegardes().size(), 1);
    EXPECT_EQ(titresCartes(page), QStringList{QStringLiteral("Automatique")});
    EXPECT_TRUE(etat(page).startsWith(QStringLiteral("Sauvegarde récente | ")));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("backup-empty-card"))->isVisible());

    // No finirTaches between this click and the checks below: it would finish the copy and end the
    // busy state they look at.
    test::cliquer(page, QStringLiteral("backup-create"));
    // Busy until the copy is back: both actions, the switch, the drop-down and the menus wait.
    EXPECT_TRUE(page->occupe());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("backup-create"))->isEnabled());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("backup-restore-file"))->isEnabled());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("backup-retention"))->isEnabled());
    for (auto* menu : page->findChildren<ActionMenuButton*>()) {
        EXPECT_FALSE(menu->isEnabled());
    }
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("backup-busy"))->isVisible());
    test::capturerEnAttente(fenetre.get(), QStringLiteral("sauvegardes-occupee"));
    test::finirTaches();

    EXPECT_FALSE(page->occupe());
    EXPECT_EQ(barre(), QStringLiteral("Sauvegarde créée avec succès."));
    ConfirmationDialog* partage = dialogue(page, QStringLiteral("backup-created-dialog"));
    ASSERT_NE(partage, nullptr);
    partage->boutonConfirmer()->click();
    test::finirTaches();
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    // A list of exactly one true: a single sharing took place, and it was recorded as being on the
    // application's thread.
    EXPECT_EQ(services.partageDocuments().surLeThreadDeLApplication, QList<bool>{true});
    EXPECT_TRUE(services.partageDocuments().documents[0].texte.startsWith(
        QStringLiteral("Sauvegarde ZelVan Rozududu – ")));
    // The opening's automatic copy and the one just created.
    EXPECT_EQ(page->sauvegardes().size(), 2);
    EXPECT_EQ(etat(page).section(QLatin1Char('\n'), 1), QStringLiteral("2 sauvegardes locales"));
}

TEST_F(SauvegardePageTest, UnFichierChoisiQuiNEstPasUneSauvegardeEstRefuseSansDialogue) {
    SauvegardePage* page = ouvrirPage();
    // Cancelled: nothing happens.
    services.selecteurFichier().reponse = std::nullopt;
    test::cliquer(page, QStringLiteral("backup-restore-file"));
    test::finirTaches();
    EXPECT_EQ(barre(), QString());
    EXPECT_EQ(services.selecteurFichier().extensions, QStringList{QStringLiteral("db")});

    // The name ends in .db like a real backup, so the refusal has to come from the content and not
    // from the extension.
    const QString texte = QDir(QFileInfo(racine.database().cheminBase()).absolutePath()).filePath("notes.db");
    {
        // The inner block closes the file, which writes its content to disk before the page reads
        // it.
        QFile fichier(texte);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write("des notes, pas une base\n");
    }
    services.selecteurFichier().reponse = texte;
    test::cliquer(page, QStringLiteral("backup-restore-file"));
    test::finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("Ce fichier n’est pas une sauvegarde SQLite valide."));
    EXPECT_EQ(dialogue(page, QStringLiteral("backup-restore-dialog")), nullptr);
    test::capturer(fenetre.get(), QStringLiteral("sauvegardes-refusee"));

    services.selecteurFichier().echouer = true;
    test::cliquer(page, QStringLiteral("backup-restore-file"));
    // Read without running the pending tasks, so a chooser that fails must be reported during the
    // click itself.
    EXPECT_EQ(barre(), QStringLiteral("Impossible d’accéder au fichier."));
}

TEST_F(SauvegardePageTest, UneRestaurationDepuisLaListeRemetLesDonneesEtLeDit) {
    // The same reference serves again after the restoration, so restoring must leave this
    // connection object in place and usable.
    auto& db = *racine.database().database();
    // Written before the page opens, so the opening's copy holds 1. The 2 written afterwards
    // exists only in the live database, and reading 1 at the end proves that the copy came back.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO compteurs_references VALUES ('PAGE', 1)"));
    SauvegardePage* page = ouvrirPage();
    db.execute(QStringLiteral("INSERT OR REPLACE INTO compteurs_references VALUES ('PAGE', 2)"));
    ASSERT_EQ(page->sauvegardes().size(), 1);

    // Goes straight to the page's method with the file's path. The first finirTaches brings up the
    // confirmation, and the second, after the click, carries out the restoration.
    page->confirmerEtRestaurer(page->sauvegardes().first().chemin);
    test::finirTaches();
    ConfirmationDialog* confirmation = dialogue(page, QStringLiteral("backup-restore-dialog"));
    ASSERT_NE(confirmation, nullptr);
    test::capturer(fenetre.get(), QStringLiteral("sauvegardes-restaurer"), confirmation);
    confirmation->boutonConfirmer()->click();
    test::finirTaches();

    ConfirmationDialog* termine = dialogue(page, QStringLiteral("backup-restored-dialog"));
    ASSERT_NE(termine, nullptr);
    test::capturer(fenetre.get(), QStringLiteral("sauvegardes-restauree"), termine);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT dernierNumero FROM compteurs_references WHERE serie = 'PAGE'"))
                  ->toLongLong(),
              1);
    // Restoring adds a safety copy to the list, so two cards are expected where there was one.
    QStringList titres = titresCartes(page);
    titres.sort();
    EXPECT_EQ(titres,
              QStringList({QStringLiteral("Automatique"), QStringLiteral("Sécurité avant restauration")}));
    test::capturer(fenetre.get(), QStringLiteral("sauvegardes-liste"));
}

// The page opens on its spinner alone and builds the rest over the next turns; a creation
// asked before any of them has run still waits for the opening's copy and lands in the list.
TEST_F(SauvegardePageTest, UneCreationDemandeeAvantQueLaPageSoitConstruiteAboutit) {
    // Opened without ouvrirPage, whose finirTaches would finish the construction this test wants
    // to get ahead of.
    auto* page = ouvrir(new SauvegardePage(service(), racine.core().reglages(), services.selecteurFichier()));
    auto* roue = page->findChild<CircularProgress*>();
    ASSERT_NE(roue, nullptr);
    EXPECT_TRUE(roue->isVisible());
    auto* creation = page->findChild<QWidget*>(QStringLiteral("backup-create"));
    // The button may not exist yet or may be hidden; either is accepted as long as the user cannot
    // see it.
    EXPECT_TRUE(creation == nullptr || !creation->isVisible());

    // Called directly, as there is no visible button to click yet.
    page->creer();
    EXPECT_TRUE(page->occupe());
    test::finirTaches();
    EXPECT_FALSE(page->occupe());
    EXPECT_FALSE(roue->isVisible());
    QStringList titres = titresCartes(page);
    titres.sort();
    // One card of each kind: the early request was neither lost nor merged with the opening's
    // copy.
    EXPECT_EQ(titres, QStringList({QStringLiteral("Automatique"), QStringLiteral("Manuelle")}));
    creation = page->findChild<QWidget*>(QStringLiteral("backup-create"));
    ASSERT_NE(creation, nullptr);
    EXPECT_TRUE(creation->isVisible());
    EXPECT_TRUE(creation->isEnabled());
    EXPECT_EQ(etat(page).section(QLatin1Char('\n'), 1), QStringLiteral("2 sauvegardes locales"));
}

// The newest backup is old from 48 hours on the program's clock.
TEST_F(SauvegardePageTest, LaSauvegardeLaPlusRecenteDevientAncienneApres48HeuresSurLHorlogeDuProgramme) {
    // With automatic copies on, loading the page could add a fresh backup and the newest one would
    // not grow old.
    racine.core().reglages().enregistrerParametresSauvegarde(false, 7);
    service().creerSauvegardeManuelle();
    SauvegardePage* page = ouvrirPage();
    EXPECT_TRUE(etat(page).startsWith(QStringLiteral("Sauvegarde récente | "))) << qPrintable(etat(page));
    // The clock moves in microseconds. This step is 172,740 seconds, or 47 h 59 min, and the
    // backup is still recent; the next one adds 60 seconds and reaches 48 h exactly, which already
    // counts as old. The LL suffix keeps the product out of 32-bit arithmetic, which it would
    // overflow.
    horloge->avancer((48LL * 3600 - 60) * 1'000'000);
    // The state is checked after a new load, since moving the clock does not by itself reload the
    // page.
    page->charger();
    test::finirTaches();
    EXPECT_TRUE(etat(page).startsWith(QStringLiteral("Sauvegarde récente | "))) << qPrintable(etat(page));
    horloge->avancer(60LL * 1'000'000);
    page->charger();
    test::finirTaches();
    EXPECT_TRUE(etat(page).startsWith(QStringLiteral("Sauvegarde ancienne | "))) << qPrintable(etat(page));
}

// On a device that synchronises, the confirmation says what comes back at the next run.
TEST_F(SauvegardePageTest, LaConfirmationDeRestaurationDitCeQueLaSynchronisationRamene) {
    const QString phrase = QStringLiteral(
        "Les changements synchronisés depuis cette sauvegarde reviendront à la prochaine synchronisation.");
    SauvegardePage* page = ouvrirPage();
    ASSERT_EQ(page->sauvegardes().size(), 1);
    for (const bool synchronise : {false, true}) {
        // The reader is replaced on each pass and captures the flag by value, so it does not
        // depend on the loop variable.
        service().setLecteurSynchronisation([synchronise] { return synchronise; });
        page->confirmerEtRestaurer(page->sauvegardes().first().chemin);
        test::finirTaches();
        ConfirmationDialog* confirmation = dialogue(page, QStringLiteral("backup-restore-dialog"));
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(ditLaPhrase(confirmation, phrase), synchronise);
        if (synchronise) {
            test::capturer(fenetre.get(), QStringLiteral("sauvegardes-restaurer-synchronise"), confirmation);
        }
        // Cancelling leaves the backup in place for the second pass. The dialog is then deleted
        // because the lookup goes by name and could otherwise find the old one again.
        confirmation->boutonAnnuler()->click();
        delete confirmation;
    }
    service().setLecteurSynchronisation({});
}

TEST_F(SauvegardePageTest, SupprimerDemandeConfirmationPuisRetireLaCarte) {
    SauvegardePage* page = ouvrirPage();
    ASSERT_EQ(page->sauvegardes().size(), 1);
    // The path is copied now, because the entry it comes from leaves the list with the deletion.
    const QString fichier = page->sauvegardes().first().chemin;
    auto* menu = page->findChild<ActionMenuButton*>(QStringLiteral("backup-card-menu"));
    ASSERT_NE(menu, nullptr);
    // The tooltip stands in when no accessible name is set; either one must read "Actions".
    EXPECT_EQ(menu->accessibleName().isEmpty() ? menu->toolTip() : menu->accessibleName(),
              QStringLiteral("Actions"));
    QStringList entrees;
    for (const auto& entree : menu->entreesActuelles()) {
        entrees << entree.texte;
    }
    EXPECT_EQ(entrees, QStringList({QStringLiteral("Restaurer"), QStringLiteral("Partager"),
                                    QStringLiteral("Supprimer")}));
    // Emits the menu's signal with the entry's identifier, so no pop-up has to be opened. The
    // dialog is looked up without running pending tasks, so it must be created while the signal is
    // handled.
    emit menu->entreeChoisie(QStringLiteral("supprimer"));
    ConfirmationDialog* confirmation = dialogue(page, QStringLiteral("backup-delete-dialog"));
    ASSERT_NE(confirmation, nullptr);
    // The question alone: no empty line of text between it and the buttons.
    QStringList textes;
    for (const QLabel* libelle : confirmation->findChildren<QLabel*>()) {
        // isVisibleTo tells whether the label would show along with the dialog, whatever the
        // dialog's own state, so hidden labels are left out and a visible empty one would fail the
        // comparison.
        if (libelle->isVisibleTo(confirmation)) {
            textes << libelle->text();
        }
    }
    EXPECT_EQ(textes, QStringList{QStringLiteral("Supprimer cette sauvegarde ?")});
    confirmation->boutonConfirmer()->click();
    test::finirTaches();
    // The file and the list are checked separately, as a card could disappear while its file
    // stayed on disk.
    EXPECT_FALSE(QFileInfo::exists(fichier));
    EXPECT_TRUE(page->sauvegardes().isEmpty());
    EXPECT_EQ(barre(), QStringLiteral("Sauvegarde supprimée."));
}

} // namespace
