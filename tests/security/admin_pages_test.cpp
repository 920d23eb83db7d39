/*
 * Drives the administration screens in a real main window: the settings hub and its store,
 * currency and notification pages, then users, roles, the audit journal, enterprises and the data
 * reset. The fixture signs in a first administrator; tests then push a page or open it from the
 * hub, fill fields, click by object name, and check messages, rows and the current route. Session
 * and database are shared through servicesCourants(), so publishing other rights also changes
 * pages already open. Pages load through tasks, which must finish before their results are read,
 * and dialogs are separate top-level windows found by name.
 */
#include "app/ouvertures_pages.h"
#include "app/zelvan_stock_pro.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/ui/boutique_settings_page.h"
#include "core/ui/devise_settings_page.h"
#include "core/ui/enterprise_context_selector.h"
#include "core/ui/entreprise_form_page.h"
#include "core/ui/entreprises_page.h"
#include "core/ui/etablissement_form_page.h"
#include "core/ui/notifications_settings_page.h"
#include "core/ui/reauthentification_reinitialisation_dialog.h"
#include "core/ui/settings_page.h"
#include "dashboard/ui/dashboard_page.h"
#include "maintenance/services_maintenance.h"
#include "security/authentification_service.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "security/ui/auth_gate.h"
#include "security/ui/journal_audit_page.h"
#include "security/ui/permission_builder.h"
#include "security/ui/permission_guard.h"
#include "security/ui/reinitialisation_mot_de_passe_dialog.h"
#include "security/ui/role_permissions_detail_page.h"
#include "security/ui/roles_permissions_page.h"
#include "security/ui/utilisateur_form_page.h"
#include "security/ui/utilisateurs_page.h"
#include "security/utilisateur_service.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/detail_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/bouton_elide.h"
#include "ui/forms/libelle_elide.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/filter_dropdown.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"
#include "ui/theme/styled_label.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::attendre;

namespace {

using zelvan::test::cliquer;
using zelvan::test::trouver;
using zelvan::test::verifierNomsAccessibles;

// Creates the administrator in SetUp and is typed again by the tests that sign in or
// reauthenticate, so one constant keeps both sides equal.
const QString kMotDePasse = QStringLiteral("Admin2026x");

// Like db() below, resolves the current services on each call, so both may be used only while the
// fixture's services member is alive.
AuthentificationService& auth() {
    return zelvan::test::servicesCourants().securite().authentification();
}
DatabaseConnection& db() {
    return *zelvan::test::servicesCourants().database().database();
}

// Serves for counts and for reading a single id alike. A query without a result gives 0, so for an
// id 0 means that no such row was found, and a caller that needs the row must check for it.
qint64 compter(const QString& sql, const QVariantList& arguments = {}) {
    return db().scalar(sql, arguments).value_or(QVariant(0)).toLongLong();
}

// The bar may be absent, which gives an empty text: a check against an expected message then fails
// with a readable difference instead of crashing on a null pointer.
QString messageBar(QWidget* page) {
    MessageBar* bar = MessageBar::of(page, false);
    return bar ? bar->message() : QString();
}

// The modal dialog of that objectName opened last (dialogs are top-level children).
template <typename T = QDialog> T* dialogue(const QString& nom) {
    // Asking for visible dialogs only skips one that was closed but not yet deleted and still
    // bears the name. Both the type and the name must match, so a wrong T gives null even when the
    // dialog is open.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<T*>(w); d && d->objectName() == nom && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

// Saves a picture of the whole window that holds the page. It does nothing unless ZELVAN_CAPTURES
// names a folder, so no test may depend on it or on the delay it brings.
void capture(QWidget* page, const QString& nom) {
    const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
    if (dossier.isEmpty()) {
        return;
    }
    QDir().mkpath(dossier);
    // Lets the event loop run for 150 ms so that pending layout and painting are done before the
    // window is grabbed.
    zelvan::test::laisserTourner(150);
    page->window()->grab().save(dossier + QLatin1Char('/') + nom + QStringLiteral(".png"));
}

// A fresh shared database with its first administrator signed in, in a main window whose
// first route is the authentication gate (so a sign-out or a reset lands where it would).
class AdminPagesTest : public ::testing::Test {
protected:
    // First member: built before, and gone after, every page of the test.
    zelvan::test::ServicesDeTest services;
    // The order matters. Any session is ended first, the language is stored before the window
    // builds its texts, and the administrator exists before the gate starts, so that the gate
    // finds a signed-in user instead of asking for the first set-up.
    void SetUp() override {
        auth().deconnecter();
        MessageBar::setDisplayDurationMs(60000);
        zelvan::test::servicesCourants().core().reglages().enregistrerLangue(QStringLiteral("fr"));
        auth().creerPremierAdministrateur(kMotDePasse, 1, 1, kMotDePasse, QStringLiteral("Awa Mbarga"),
                                          QStringLiteral("admin"));
        // The window receives a function that makes its first route, so the gate is the bottom of
        // the navigator. Signing out and resetting both come back to it, which the tests see as a
        // depth of 1.
        root = std::make_unique<ZelvanStockPro>(zelvan::test::servicesCourants().core().reglages(), [] {
            return new AuthGate(zelvan::test::pagesCourantes(), zelvan::creerAccueil);
        });
        root->resize(1000, 800);
        root->show();
        gate = qobject_cast<AuthGate*>(root->navigator()->current());
        // The gate reaches its state through the event loop, so this waits. If it never gets there
        // the test stops here, before a page is pushed on a gate that is not ready.
        ASSERT_TRUE(attendre([&] { return gate->etat() == AuthGate::EtatDemarrage::authentifie; }));
    }
    // Dialogs are top-level windows, so a test that stopped halfway may leave one open; they are
    // rejected while the pages they belong to still exist. The window goes next and the sign-out
    // comes last, so that no page is left to react to it.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                d->reject();
            }
        }
        root.reset();
        auth().deconnecter();
    }

    // Pushes the page, then lets its events and tasks run, so that the caller gets it with its
    // first load done. The page belongs to the navigator's stack from then on; the returned
    // pointer is only for looking at it.
    template <typename P> P* ouvrir(P* page) {
        root->navigator()->push(page);
        QCoreApplication::processEvents();
        zelvan::test::finirTaches();
        return page;
    }

    // Publishes a sign-in of the default pair holding exactly `codes`.
    static void publierDroits(const QStringList& codes) {
        // Replaces the administrator's session while pages stay open, which is how the tests show
        // that guards react in place. The events processed next let the open pages take the change
        // in before the caller checks them.
        zelvan::test::servicesCourants().securite().session().setValue(test::sessionDeTest(1, {1}, codes));
        QCoreApplication::processEvents();
    }

    // Role codes are looked up within enterprise 1, and an unknown code gives 0 through compter().
    qint64 roleId(const QString& code) {
        return compter(QStringLiteral("SELECT id FROM roles WHERE code = ? AND entrepriseId = 1"), {code});
    }

    std::unique_ptr<ZelvanStockPro> root;
    // Not owned: it points to the first route inside root and must not be used once root is reset.
    AuthGate* gate = nullptr;
};

// An entry whose guard dropped its content has no card at all, so a null card counts as not
// visible. Visibility is taken relative to the page, so the answer does not depend on the page
// itself being on screen.
bool entreeVisible(SettingsPage* page, const QString& nom) {
    ListTileCard* carte = page->entree(nom);
    return carte && carte->isVisibleTo(page);
}

} // namespace

TEST_F(AdminPagesTest, HubShowsEachEntryUnderItsPermissionAndNoneOfLaterSubsystems) {
    auto* page = ouvrir(new SettingsPage(zelvan::test::pagesCourantes()));
    QStringList toujours = {
        QStringLiteral("settings-entry-enterprises"),   QStringLiteral("settings-entry-store"),
        QStringLiteral("settings-entry-barcodes"),      QStringLiteral("settings-entry-currency"),
        QStringLiteral("settings-entry-notifications"), QStringLiteral("settings-entry-appearance"),
        QStringLiteral("settings-entry-language"),      QStringLiteral("settings-entry-sign-out"),
        QStringLiteral("settings-entry-documents"),     QStringLiteral("settings-entry-receipt")};
    toujours << QStringLiteral("settings-entry-electronic-payments");
    toujours << QStringLiteral("settings-entry-about");
    toujours << QStringLiteral("settings-entry-synchronisation");
    const QStringList gardees = {
        QStringLiteral("settings-entry-users"), QStringLiteral("settings-entry-audit"),
        QStringLiteral("settings-entry-roles"), QStringLiteral("settings-entry-reset"),
        QStringLiteral("settings-entry-printers"),
        // The local-network pages, for whoever may change the settings.
        QStringLiteral("settings-entry-lan-server"), QStringLiteral("settings-entry-lan-join")};
    // The administrator holds the rights for both lists, so every entry must be there at first.
    for (const QString& nom : toujours + gardees) {
        EXPECT_TRUE(entreeVisible(page, nom)) << nom.toStdString();
    }
    // Compares the number of cards as well: 13 unguarded and 7 guarded entries make 20. An entry
    // added to the hub without being listed here fails this check, which forces a choice between
    // the two lists.
    EXPECT_EQ(page->findChildren<ListTileCard*>().size(), toujours.size() + gardees.size());
    EXPECT_EQ(page->entree(QStringLiteral("settings-entry-users"))->titre(), QStringLiteral("Utilisateurs"));
    verifierNomsAccessibles(page);
    capture(page, QStringLiteral("settings_hub"));

    // The settings code alone: the guarded entries take no room.
    publierDroits({QStringLiteral("parametres.voir")});
    for (const QString& nom : toujours) {
        EXPECT_TRUE(entreeVisible(page, nom)) << nom.toStdString();
    }
    for (const QString& nom : gardees) {
        EXPECT_FALSE(entreeVisible(page, nom)) << nom.toStdString();
        // The guard itself stays, under the entry's name plus "-guard", while its content is null:
        // the card is gone rather than hidden, so it takes no room and cannot be triggered.
        auto* garde = trouver<PermissionBuilder>(page, nom + QStringLiteral("-guard"));
        ASSERT_NE(garde, nullptr);
        EXPECT_EQ(garde->contenu(), nullptr);
    }

    // Without the settings code, the refusal page.
    publierDroits({QStringLiteral("utilisateurs.voir")});
    // The same open page turns to its refusal, with no new navigation. utilisateurs.voir would
    // allow one of the entries, but without parametres.voir the hub as a whole stays closed.
    auto* garde = page->findChild<PermissionGuard*>();
    ASSERT_NE(garde, nullptr);
    EXPECT_FALSE(garde->accesAccorde());

    // The language switches the texts in place.
    publierDroits({QStringLiteral("parametres.voir")});
    zelvan::test::servicesCourants().core().reglages().enregistrerLangue(QStringLiteral("en"));
    QCoreApplication::processEvents();
    // Asks the hub that was already open, so a title in English shows that its texts were
    // rewritten and not only those of pages built later.
    EXPECT_EQ(page->entree(QStringLiteral("settings-entry-store"))->titre(),
              QStringLiteral("Store information"));
}

TEST_F(AdminPagesTest, HubOpensItsPagesAndSignsOutToTheLogin) {
    // From the dashboard's own action.
    cliquer(root.get(), QStringLiteral("nav-settings"));
    auto* page = qobject_cast<SettingsPage*>(root->navigator()->current());
    ASSERT_NE(page, nullptr);
    // Emits the card's own signal in place of a click, so the test does not depend on where the
    // card lies in the scrolled page.
    emit page->entree(QStringLiteral("settings-entry-currency"))->active();
    EXPECT_NE(qobject_cast<DeviseSettingsPage*>(root->navigator()->current()), nullptr);
    zelvan::test::finirTaches();
    root->navigator()->pop();

    page->confirmerDeconnexion();
    // The question is already open when the call returns, so it does not block; the sign-out
    // happens only after the confirm button is pressed.
    auto* question = dialogue<ConfirmationDialog>(QStringLiteral("confirmation-dialog"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->boutonConfirmer(), Qt::LeftButton);
    zelvan::test::finirTaches();
    EXPECT_FALSE(zelvan::test::servicesCourants().securite().session().estConnecte());
    // A depth of 1 shows that the hub was taken off the stack. Had it stayed above the gate, its
    // page would still cover the login.
    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_TRUE(attendre([&] { return gate->etat() == AuthGate::EtatDemarrage::connexion; }));
}

TEST_F(AdminPagesTest, StorePageSavesTheTrimmedIdentityAndRefusesABadEmail) {
    auto* page =
        ouvrir(new BoutiqueSettingsPage(zelvan::test::servicesCourants().core().reglages(),
                                        zelvan::test::servicesCourants().securite().contexteSecurite()));
    // ouvrir() has let the load finish. Typing into the fields before that would risk the loaded
    // values overwriting the typed ones.
    ASSERT_FALSE(page->chargement());
    EXPECT_FALSE(page->champ(QStringLiteral("nomEtablissement"))->text().isEmpty());
    capture(page, QStringLiteral("boutique_settings"));

    struct Cas {
        QString email;
        bool accepte;
    };
    // A domain without a dot and a space inside the address are refused. A blank address is
    // accepted because the field is optional, and outer spaces are trimmed before the check. The
    // accepted address with spaces comes last, as its trimmed form is what the stored values are
    // compared with.
    const Cas cas[] = {{QStringLiteral("awa@boutique"), false},
                       {QStringLiteral("awa @b.cm"), false},
                       {QStringLiteral("   "), true},
                       {QStringLiteral(" awa@boutique.cm "), true}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.email.toStdString());
        // The other fields are filled anew in each round, so that only the address decides whether
        // the save goes through.
        page->champ(QStringLiteral("raisonSociale"))->setText(QStringLiteral("  Awa SARL "));
        page->champ(QStringLiteral("nomCommercial"))->setText(QStringLiteral("Boutique Awa"));
        page->champ(QStringLiteral("email"))->setText(c.email);
        cliquer(page, QStringLiteral("boutique-save"));
        zelvan::test::finirTaches();
        if (c.accepte) {
            // The rounds share one page, and the two accepted cases follow refused ones: the error
            // left by an earlier round must be cleared by a successful save.
            EXPECT_EQ(page->champ(QStringLiteral("email"))->erreur(), QString());
            EXPECT_EQ(messageBar(page), QStringLiteral("Informations de la boutique enregistrées."));
        } else {
            EXPECT_EQ(page->champ(QStringLiteral("email"))->erreur(),
                      QStringLiteral("Adresse e-mail invalide."));
        }
    }
    // Read back through the settings service rather than from the fields, which shows both that
    // the save reached the store and that the outer spaces of the company name are gone.
    EXPECT_EQ(zelvan::test::servicesCourants().core().reglages().chargerBoutique().nomCommercial,
              QStringLiteral("Boutique Awa"));
    EXPECT_EQ(zelvan::test::servicesCourants().core().reglages().chargerBoutique().raisonSociale,
              QStringLiteral("Awa SARL"));
    EXPECT_EQ(zelvan::test::servicesCourants().core().reglages().chargerBoutique().email,
              QStringLiteral("awa@boutique.cm"));

    // A blank required field stops the save with its message.
    page->champ(QStringLiteral("nomEtablissement"))->setText(QStringLiteral("  "));
    // The field holds only spaces, so the required check must look at the trimmed text.
    cliquer(page, QStringLiteral("boutique-save"));
    zelvan::test::finirTaches();
    EXPECT_EQ(page->champ(QStringLiteral("nomEtablissement"))->erreur(),
              QStringLiteral("Nom de l’établissement obligatoire."));

    // Without the right to change settings the failure's text follows the prefix.
    page->champ(QStringLiteral("nomEtablissement"))->setText(QStringLiteral("Principal"));
    // The name was made valid again just above, otherwise the field check would stop the save
    // before the service could refuse it. The right is withdrawn while the page is open, so it is
    // judged at the moment of saving.
    publierDroits({QStringLiteral("parametres.voir")});
    cliquer(page, QStringLiteral("boutique-save"));
    zelvan::test::finirTaches();
    EXPECT_EQ(messageBar(page),
              QStringLiteral(
                  "Enregistrement impossible : Vous n’avez pas l’autorisation d’effectuer cette action."));
}

TEST_F(AdminPagesTest, CurrencyPageSavesEachChoiceAndNotificationsJudgeTheThreshold) {
    auto* devise = ouvrir(new DeviseSettingsPage(zelvan::test::servicesCourants().core().reglages()));
    EXPECT_EQ(devise->selection(), QStringLiteral("FCFA"));
    EXPECT_EQ(devise->liste()->comboBox()->currentText(), QStringLiteral("Franc CFA (FCFA)"));
    // The chosen currency is the one already selected. Choosing it still saves and confirms, so
    // the page does not skip an unchanged value.
    devise->changer(QStringLiteral("FCFA"));
    zelvan::test::finirTaches();
    EXPECT_EQ(zelvan::test::servicesCourants().core().reglages().lire(QStringLiteral("devise.code")),
              QStringLiteral("FCFA"));
    EXPECT_EQ(messageBar(devise), QStringLiteral("Devise enregistrée."));
    capture(devise, QStringLiteral("devise_settings"));
    root->navigator()->pop();

    auto* page = ouvrir(new NotificationsSettingsPage(zelvan::test::servicesCourants().core().reglages()));
    // 5 is the default threshold, and the value the refused cases below must leave in place.
    EXPECT_EQ(page->seuil()->text(), QStringLiteral("5"));
    struct Cas {
        QString texte;
        std::optional<int> enregistre;
    };
    // Outer spaces are allowed and 0 is a valid threshold, whereas a negative number, a fraction
    // and an empty field are refused. An empty enregistre marks the refused texts.
    const Cas cas[] = {{QStringLiteral(" 7 "), 7},
                       {QStringLiteral("0"), 0},
                       {QStringLiteral("-3"), std::nullopt},
                       {QStringLiteral("2.5"), std::nullopt},
                       {QString(), std::nullopt}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        // Puts the stored settings back to their defaults before each round. Without this, a
        // refused text would be compared with the number saved by the round before, such as 0
        // after the second case, and not with 5.
        zelvan::test::servicesCourants().core().reglages().enregistrerNotifications(NotificationSettings{});
        page->seuil()->setText(c.texte);
        cliquer(page, QStringLiteral("notifications-save"));
        zelvan::test::finirTaches();
        EXPECT_EQ(zelvan::test::servicesCourants().core().reglages().chargerNotifications().seuilStockFaible,
                  c.enregistre.value_or(5));
        EXPECT_EQ(messageBar(page), c.enregistre ? QStringLiteral("Notifications enregistrées.")
                                                 : QStringLiteral("Seuil de stock invalide."));
    }
    // The threshold follows the low-stock switch.
    QTest::mouseClick(page->stockFaible()->interrupteur(), Qt::LeftButton);
    // The switch is on by default, so this single click turns it off, and a threshold without its
    // alert can no longer be edited.
    EXPECT_FALSE(page->seuil()->isEnabled());
    capture(page, QStringLiteral("notifications_settings"));
}

TEST_F(AdminPagesTest, AdministratorCreatesACashierAndTheFormRefusesBadInput) {
    auto* liste =
        ouvrir(new UtilisateursPage(zelvan::test::servicesCourants().securite().utilisateurs(),
                                    zelvan::test::servicesCourants().securite().roles(),
                                    zelvan::test::servicesCourants().securite().contexteSecurite()));
    ASSERT_FALSE(liste->chargement());
    // The administrator made by SetUp is the only account so far, which also pins the singular
    // form of the count.
    EXPECT_EQ(liste->compte()->text(), QStringLiteral("1 utilisateur"));
    ASSERT_NE(liste->findChild<ZelvanModuleScaffold*>()->floatingActionButton(), nullptr);
    QTest::mouseClick(liste->findChild<ZelvanModuleScaffold*>()->floatingActionButton(), Qt::LeftButton);
    auto* form = qobject_cast<UtilisateurFormPage*>(root->navigator()->current());
    zelvan::test::finirTaches();
    ASSERT_NE(form, nullptr);
    ASSERT_FALSE(form->chargement());
    // The super administrator is never offered.
    for (int i = 0; i < form->role()->comboBox()->count(); ++i) {
        // Offering that role would let an administrator create an account above their own, so the
        // whole list of choices is searched and not just the one selected.
        EXPECT_NE(form->role()->comboBox()->itemText(i), QStringLiteral("Super administrateur"));
    }

    // Field checks.
    form->motDePasse()->setText(QStringLiteral("court"));
    // "court" has 5 characters, fewer than the 8 required, and the confirmation differs from it.
    // With the two names left empty, all four errors must show after one press on save.
    form->confirmation()->setText(QStringLiteral("autre"));
    cliquer(form, QStringLiteral("user-form-save"));
    zelvan::test::finirTaches();
    EXPECT_EQ(form->nomComplet()->erreur(), QStringLiteral("Champ obligatoire."));
    EXPECT_EQ(form->nomUtilisateur()->erreur(), QStringLiteral("Champ obligatoire."));
    EXPECT_EQ(form->motDePasse()->erreur(), QStringLiteral("Au moins 8 caractères."));
    EXPECT_EQ(form->confirmation()->erreur(), QStringLiteral("Les mots de passe sont différents."));
    // The form is still the current route: a refused save must not close it, or the typed values
    // would be lost.
    EXPECT_EQ(root->navigator()->current(), form);

    // A user name already taken comes back with the service's message; the form stays.
    form->nomComplet()->setText(QStringLiteral("Doublon"));
    // The existing account is named admin, so this also shows that user names are compared without
    // regard to case. The passwords are valid this time, so the request gets past the field checks
    // and reaches the service.
    form->nomUtilisateur()->setText(QStringLiteral("ADMIN"));
    form->motDePasse()->setText(QStringLiteral("Caisse2026"));
    form->confirmation()->setText(QStringLiteral("Caisse2026"));
    cliquer(form, QStringLiteral("user-form-save"));
    zelvan::test::finirTaches();
    EXPECT_EQ(messageBar(form), UtilisateurService::messageNomUtilise);
    EXPECT_EQ(root->navigator()->current(), form);

    // The cashier.
    form->nomComplet()->setText(QStringLiteral("  Bella Caisse "));
    form->nomUtilisateur()->setText(QStringLiteral("bella"));
    form->role()->setValeur(roleId(QStringLiteral("caissier")));
    // Sends the signal of a user's choice by hand, so that the form handles the role as it would
    // after a pick from the list.
    emit form->role()->valeurChoisie(form->role()->valeur());
    capture(form, QStringLiteral("utilisateur_form"));
    cliquer(form, QStringLiteral("user-form-save"));
    zelvan::test::finirTaches();
    // A successful save closes the form and returns to the list, which must have read the accounts
    // again to count 2.
    ASSERT_EQ(root->navigator()->current(), liste);
    EXPECT_EQ(liste->compte()->text(), QStringLiteral("2 utilisateurs"));
    // One query checks the trimmed full name, the chosen role and the establishment together; a
    // difference in any of them brings the count to 0.
    EXPECT_EQ(compter(QStringLiteral(
                          "SELECT COUNT(*) FROM utilisateurs WHERE nomUtilisateur = 'bella' AND nomComplet = "
                          "'Bella Caisse' AND roleId = ? AND etablissementId = 1"),
                      {roleId(QStringLiteral("caissier"))}),
              1);
    // The account also needs its row in the table of allowed establishments. Exactly one is
    // expected: the form must neither skip it nor write it twice.
    EXPECT_EQ(compter(QStringLiteral(
                  "SELECT COUNT(*) FROM utilisateur_etablissements ue JOIN utilisateurs u ON u.id = "
                  "ue.utilisateurId WHERE u.nomUtilisateur = 'bella'")),
              1);

    // Search without regard to case, and the two filters together.
    liste->recherche()->setText(QStringLiteral("  BEL "));
    // The typed text has spaces around it and is in capitals, so it is trimmed as well before it
    // is compared with bella.
    EXPECT_EQ(liste->filtres().size(), 1);
    liste->recherche()->setText(QString());
    // Both filters apply at once: the role leaves bella alone, and adding the active status keeps
    // her. Turning the status to inactive leaves nobody, which gives the empty state with its own
    // text.
    liste->filtreRole()->choisir(roleId(QStringLiteral("caissier")));
    liste->filtreStatut()->choisir(true);
    ASSERT_EQ(liste->filtres().size(), 1);
    EXPECT_EQ(liste->filtres().first().nomUtilisateur, QStringLiteral("bella"));
    liste->filtreStatut()->choisir(false);
    EXPECT_EQ(liste->compte()->text(), QStringLiteral("Aucun utilisateur"));
    EXPECT_EQ(liste->liste()->etat(), CardListView::Etat::Vide);
    EXPECT_EQ(liste->liste()->labelVide()->text(), QStringLiteral("Aucun utilisateur trouvé."));
    // An invalid QVariant stands for no filter. It is not the same as false, which asks for the
    // inactive accounts.
    liste->filtreStatut()->choisir(QVariant());
    liste->filtreRole()->choisir(QVariant());
    verifierNomsAccessibles(liste);
    capture(liste, QStringLiteral("utilisateurs"));
}

TEST_F(AdminPagesTest, UsersPageMenusFollowTheRightsAndTheServiceRefusals) {
    auto* liste =
        ouvrir(new UtilisateursPage(zelvan::test::servicesCourants().securite().utilisateurs(),
                                    zelvan::test::servicesCourants().securite().roles(),
                                    zelvan::test::servicesCourants().securite().contexteSecurite()));
    const qint64 adminId =
        compter(QStringLiteral("SELECT id FROM utilisateurs WHERE nomUtilisateur = 'admin'"));
    ListTileCard* carte = liste->carte(adminId);
    ASSERT_NE(carte, nullptr);
    auto* menu = carte->findChild<ActionMenuButton*>();
    ASSERT_NE(menu, nullptr);
    QStringList valeurs;
    for (const auto& e : menu->entreesActuelles()) {
        valeurs << e.valeur;
    }
    // Compared as a whole list, so that both the order of the entries and an unexpected extra one
    // are caught.
    EXPECT_EQ(valeurs, (QStringList{QStringLiteral("modifier"), QStringLiteral("statut"),
                                    QStringLiteral("mot_de_passe")}));

    // Deactivating oneself is refused by the service; the card stays active.
    liste->changerStatut(liste->filtres().first());
    auto* question = dialogue<ConfirmationDialog>(QStringLiteral("user-status-dialog"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->boutonConfirmer(), Qt::LeftButton);
    zelvan::test::finirTaches();
    EXPECT_EQ(messageBar(liste), QStringLiteral("Vous ne pouvez pas désactiver votre propre compte."));
    // Looks at the list's own data after the refusal: the page must not show the account as
    // inactive before the service has accepted the change.
    EXPECT_TRUE(liste->filtres().first().actif);

    // A reset whose two texts differ stays in the dialog.
    liste->reinitialiser(liste->filtres().first());
    auto* reset = dialogue<ReinitialisationMotDePasseDialog>(QStringLiteral("password-reset-dialog"));
    ASSERT_NE(reset, nullptr);
    reset->motDePasse()->setText(QStringLiteral("Nouveau2026"));
    // Each text would be acceptable as a password, so the difference between the two is the only
    // reason to refuse. The dialog stays open with the error beside its field.
    reset->confirmation()->setText(QStringLiteral("Nouveau2027"));
    QTest::mouseClick(reset->boutonReinitialiser(), Qt::LeftButton);
    zelvan::test::finirTaches();
    EXPECT_TRUE(reset->isVisible());
    EXPECT_EQ(reset->confirmation()->erreur(), QStringLiteral("Les mots de passe sont différents."));
    reset->reject();

    // Viewing only: no add button, no menu entry.
    publierDroits({QStringLiteral("utilisateurs.voir")});
    // The page was opened with full rights and not reloaded by the test. The card is asked for
    // again and its menu gives the entries for the present rights, so both follow the new session.
    EXPECT_FALSE(liste->findChild<ZelvanModuleScaffold*>()->floatingActionButton()->isVisible());
    EXPECT_TRUE(liste->carte(adminId)->findChild<ActionMenuButton*>()->entreesActuelles().isEmpty());
}

TEST_F(AdminPagesTest, RolesListCountsAndSystemRolesAreReadOnly) {
    auto* page =
        ouvrir(new RolesPermissionsPage(zelvan::test::servicesCourants().securite().roles(),
                                        zelvan::test::servicesCourants().securite().permissions(),
                                        zelvan::test::servicesCourants().securite().contexteSecurite()));
    ASSERT_FALSE(page->chargement());
    // The administrator sees the seven roles that the database starts with; a role added to them
    // changes this number.
    EXPECT_EQ(page->liste()->elements().size(), 7);
    ListTileCard* admin = page->carte(QStringLiteral("administrateur"));
    ASSERT_NE(admin, nullptr);
    // Only the start and the end of the subtitle are compared, so what stands between them may
    // change without touching this test.
    EXPECT_TRUE(admin->sousTitre().startsWith(QStringLiteral("administrateur • 1 utilisateur • ")));
    EXPECT_TRUE(admin->sousTitre().endsWith(QStringLiteral("\nRôle système protégé")));
    capture(page, QStringLiteral("roles"));

    // A search that matches the code only.
    page->recherche()->setText(QStringLiteral("LECTURE_"));
    // No role needs this text in its displayed name: the search also covers the code, whatever the
    // case of its letters.
    EXPECT_EQ(page->liste()->elements().size(), 1);
    page->recherche()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun rôle trouvé."));
    page->recherche()->setText(QString());

    emit page->carte(QStringLiteral("caissier"))->active();
    auto* detail = qobject_cast<RolePermissionsDetailPage*>(root->navigator()->current());
    zelvan::test::finirTaches();
    ASSERT_NE(detail, nullptr);
    // The administrator may manage roles, yet a system role stays read-only: the protection comes
    // from the role and not from the session.
    EXPECT_FALSE(detail->modifiable());
    SwitchRow* vente = detail->interrupteur(QStringLiteral("ventes.creer"));
    ASSERT_NE(vente, nullptr);
    // The switches still show which rights the role holds, one on and one off; being read-only
    // only disables them.
    EXPECT_TRUE(vente->isChecked());
    EXPECT_FALSE(vente->interrupteur()->isEnabled());
    SwitchRow* utilisateurs = detail->interrupteur(QStringLiteral("utilisateurs.creer"));
    ASSERT_NE(utilisateurs, nullptr);
    EXPECT_FALSE(utilisateurs->isChecked());
    EXPECT_NE(detail->findChild<QLabel*>(QStringLiteral("role-protected")), nullptr);
    // A module without a display name shows its raw code instead of an empty heading, while a
    // known one gets its French name.
    EXPECT_EQ(RolePermissionsDetailPage::nomModule(QStringLiteral("codes_produits")),
              QStringLiteral("codes_produits"));
    EXPECT_EQ(RolePermissionsDetailPage::nomModule(QStringLiteral("inventaires")),
              QStringLiteral("Inventaires physiques"));
    // Even a forced change is refused by the service and changes nothing.
    const qint64 avant = compter(QStringLiteral("SELECT COUNT(*) FROM role_permissions"));
    // Calls the change directly, past the disabled switch, so that the refusal has to come from
    // the service. The number of rows before and after shows that nothing was added.
    detail->changer(QStringLiteral("utilisateurs.creer"), true);
    zelvan::test::finirTaches();
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM role_permissions")), avant);
    capture(detail, QStringLiteral("role_detail"));
    root->navigator()->pop();
    EXPECT_FALSE(page->chargement());
}

TEST_F(AdminPagesTest, AuditJournalReadsPagesFiltersAndShowsTheDetail) {
    // Entries written through the journal, then many more straight into the table.
    zelvan::test::servicesCourants().securite().journal().enregistrerSilencieusement(
        QStringLiteral("modification"), QStringLiteral("Modification du nom"), QStringLiteral("parametres"),
        DetailsEntreeAudit{QStringLiteral("parametre"), 4,
                           QVariantMap{{QStringLiteral("nom"), QStringLiteral("A")}},
                           QVariantMap{{QStringLiteral("nom"), QStringLiteral("B")}}});
    // 40 days back is outside the current month on any date, since no month has more than 31 days.
    // The period checks below thus hold whenever the test is run.
    const QDateTime ancien = QDateTime::currentDateTime().addDays(-40);
    // 120 entries, one second apart, need more than one page. Their user name is empty, which the
    // detail must later show as the system.
    for (int i = 0; i < 120; ++i) {
        db().rawInsert(
            QStringLiteral(
                "INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurNom, action, "
                "module, description, dateHeure) VALUES (1, 1, '', 'export_pdf', 'rapports', ?, ?)"),
            {QStringLiteral("Export %1").arg(i), DateIso::local(ancien.addSecs(i))});
    }
    auto* page = ouvrir(new JournalAuditPage(zelvan::test::servicesCourants().securite().journal(),
                                             zelvan::test::servicesCourants().securite().contexteSecurite(),
                                             zelvan::test::servicesCourants().horloge()));
    ASSERT_FALSE(page->chargement());
    EXPECT_EQ(page->entrees().size(), JournalAuditPage::taillePage);
    EXPECT_TRUE(page->pageSuivanteDisponible());
    // Three further reads must reach the end. Each is asked for twice in a row, so a second
    // request that was not ignored could read the same page again and push the number of entries
    // past the table's own count.
    for (int i = 0; i < 3; ++i) {
        page->chargerSuite();
        // Asked again while the next page is being read: nothing more is asked.
        page->chargerSuite();
        zelvan::test::finirTaches();
    }
    EXPECT_FALSE(page->pageSuivanteDisponible());
    // The fixture's own set-up writes to the journal too, so the total is taken from the table
    // instead of being assumed.
    const qint64 total = compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit"));
    EXPECT_EQ(page->entrees().size(), total);
    EXPECT_EQ(page->liste()->elements().size(), total);
    capture(page, QStringLiteral("journal_audit"));

    // This month: only the recent entries.
    QTest::mouseClick(page->periodes()->chip(QStringLiteral("mois")), Qt::LeftButton);
    zelvan::test::finirTaches();
    for (const auto& e : page->entrees()) {
        EXPECT_NE(e.action, QStringLiteral("export_pdf"));
    }
    QTest::mouseClick(page->periodes()->chip(QStringLiteral("tout")), Qt::LeftButton);
    zelvan::test::finirTaches();

    // A module filter; the choices then come from the entries shown.
    page->filtreModule()->choisir(QStringLiteral("parametres"));
    zelvan::test::finirTaches();
    ASSERT_EQ(page->entrees().size(), 1);
    // The selector offers "Tous" and the one module found in the entries shown, which makes 2.
    EXPECT_EQ(page->filtreModule()->comboBox()->count(), 2);
    // An action filter that leaves nothing: the selector shows "Tous" while the filter holds.
    page->filtreAction()->choisir(QStringLiteral("modification"));
    zelvan::test::finirTaches();
    page->filtreUtilisateur()->choisir(QStringLiteral("Awa Mbarga"));
    zelvan::test::finirTaches();
    // The module, action and user filters now hold together, and the entry written through the
    // journal satisfies all three.
    ASSERT_EQ(page->entrees().size(), 1);
    const EntreeJournalAudit entree = page->entrees().first();
    DetailDialog* detail = page->ouvrirDetail(entree);
    // The data type, identifier and value lines are part of this detail because the entry was
    // written with them. The order is checked as well.
    EXPECT_EQ(detail->libelles(),
              (QStringList{QStringLiteral("Date et heure"), QStringLiteral("Utilisateur"),
                           QStringLiteral("Action"), QStringLiteral("Module"), QStringLiteral("Description"),
                           QStringLiteral("Type de donnée"), QStringLiteral("Identifiant"),
                           QStringLiteral("Anciennes valeurs"), QStringLiteral("Nouvelles valeurs")}));
    EXPECT_EQ(detail->valeur(QStringLiteral("Utilisateur")), QStringLiteral("Awa Mbarga"));
    // The stored map is written out as indented JSON, one key per line with two spaces before it.
    EXPECT_EQ(detail->valeur(QStringLiteral("Nouvelles valeurs")), QStringLiteral("{\n  \"nom\": \"B\"\n}"));
    capture(detail, QStringLiteral("journal_audit_detail"));
    detail->accept();

    // Each filter is removed and its read finished before the next, so the periods below start
    // from the unfiltered journal.
    page->filtreModule()->choisir(QVariant());
    zelvan::test::finirTaches();
    page->filtreAction()->choisir(QVariant());
    zelvan::test::finirTaches();
    page->filtreUtilisateur()->choisir(QVariant());
    zelvan::test::finirTaches();
    // Two periods in a row, each a new read: the last one asked is what shows (the old
    // exports are outside this month).
    QTest::mouseClick(page->periodes()->chip(QStringLiteral("mois")), Qt::LeftButton);
    QTest::mouseClick(page->periodes()->chip(QStringLiteral("tout")), Qt::LeftButton);
    zelvan::test::finirTaches();
    // A full page is possible only with the old exports, so it shows that the answer for this
    // month did not replace the later one.
    EXPECT_EQ(page->entrees().size(), JournalAuditPage::taillePage);
    page->filtreAction()->choisir(QStringLiteral("export_pdf"));
    zelvan::test::finirTaches();
    ASSERT_FALSE(page->entrees().isEmpty());
    // An entry without a user shows "Système", and no value lines.
    DetailDialog* systeme = page->ouvrirDetail(page->entrees().first());
    EXPECT_EQ(systeme->valeur(QStringLiteral("Utilisateur")), QStringLiteral("Système"));
    // The raw rows have no old or new values, so the dialog leaves these lines out instead of
    // showing them empty.
    EXPECT_FALSE(systeme->libelles().contains(QStringLiteral("Anciennes valeurs")));
    systeme->accept();

    // The old exports are not of this month: nothing is left, the selector shows "Tous"
    // while its filter holds, and choosing "Tous" removes it.
    QTest::mouseClick(page->periodes()->chip(QStringLiteral("mois")), Qt::LeftButton);
    zelvan::test::finirTaches();
    EXPECT_TRUE(page->entrees().isEmpty());
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucune action auditée pour ces filtres."));
    // export_pdf is no longer among the choices, as these come from the entries shown, so the
    // selector has no value to display for the active filter.
    EXPECT_FALSE(page->filtreAction()->valeurAffichee().isValid());
    page->filtreAction()->choisir(QVariant());
    zelvan::test::finirTaches();
    // Entries of this month come back once the filter is removed, which shows that the filter, and
    // not the period alone, had emptied the list.
    EXPECT_FALSE(page->entrees().isEmpty());
}

TEST_F(AdminPagesTest, AuditPeriodStarts) {
    // A fixed moment is passed in, so the result does not depend on the day of the run.
    const QDateTime maintenant(QDate(2026, 5, 17), QTime(10, 0));
    // No start at all means no lower bound, so the whole journal is read.
    EXPECT_FALSE(JournalAuditPage::debut(JournalAuditPage::Periode::Tout, maintenant).has_value());
    EXPECT_EQ(JournalAuditPage::debut(JournalAuditPage::Periode::Aujourdhui, maintenant),
              QDateTime(QDate(2026, 5, 17), QTime(0, 0)));
    // The week is the last seven days and not the calendar week: 17 May at 10:00 minus 7 days is
    // 10 May, still at 10:00. Today and the month start at midnight instead.
    EXPECT_EQ(JournalAuditPage::debut(JournalAuditPage::Periode::Semaine, maintenant),
              QDateTime(QDate(2026, 5, 10), QTime(10, 0)));
    EXPECT_EQ(JournalAuditPage::debut(JournalAuditPage::Periode::Mois, maintenant),
              QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
}

TEST_F(AdminPagesTest, EnterprisesPageAddsAndSelectsAnEstablishmentAndTheSelectorSwitches) {
    auto* page = ouvrir(new EntreprisesPage(zelvan::test::servicesCourants().core().contexte(),
                                            zelvan::test::servicesCourants().core().entreprises(),
                                            zelvan::test::servicesCourants().core().etablissements()));
    ASSERT_FALSE(page->chargement());
    ASSERT_EQ(page->liste()->elements().size(), 1);
    EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("etablissement-active-chip")), nullptr);
    // The only establishment is the active one, which bears the chip and has no button to select
    // it.
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("etablissement-select")), nullptr);

    cliquer(page, QStringLiteral("entreprise-add-establishment"));
    auto* form = qobject_cast<EtablissementFormPage*>(root->navigator()->current());
    zelvan::test::finirTaches();
    ASSERT_NE(form, nullptr);
    // Saved with nothing filled in: the form stays and marks the code as required.
    cliquer(form, QStringLiteral("etablissement-save"));
    zelvan::test::finirTaches();
    EXPECT_EQ(form->champ(QStringLiteral("code"))->erreur(), QStringLiteral("Champ obligatoire."));
    form->champ(QStringLiteral("code"))->setText(QStringLiteral("annexe"));
    form->champ(QStringLiteral("nom"))->setText(QStringLiteral("Annexe"));
    cliquer(form, QStringLiteral("etablissement-save"));
    zelvan::test::finirTaches();
    ASSERT_EQ(root->navigator()->current(), page);
    // The code was typed in lower case and is searched in capitals, so it is converted on saving.
    // compter() gives 0 when no row matches, which the next line turns into a failure.
    const qint64 annexe = compter(QStringLiteral("SELECT id FROM etablissements WHERE code = 'ANNEXE'"));
    ASSERT_GT(annexe, 0);

    // The administrator was given the principal establishment only: selecting the new one
    // is refused and the pair stays.
    auto* choisir = page->findChild<QPushButton*>(QStringLiteral("etablissement-select"));
    ASSERT_NE(choisir, nullptr);
    // The active establishment has no such button, so the one found belongs to the new
    // establishment.
    QTest::mouseClick(choisir, Qt::LeftButton);
    zelvan::test::finirTaches();
    EXPECT_EQ(messageBar(page), QStringLiteral("Établissement non autorisé pour cet utilisateur."));
    // The context must still name establishment 1: a refused selection may not leave the
    // application halfway between two establishments.
    EXPECT_EQ(zelvan::test::servicesCourants().core().contexte().contexte().value()->etablissementId(), 1);
    capture(page, QStringLiteral("entreprises"));

    // Once allowed (a new sign-in), the selector switches to it; choosing the active one
    // returns false.
    db().execute(QStringLiteral("INSERT INTO utilisateur_etablissements (utilisateurId, etablissementId) "
                                "SELECT id, ? FROM utilisateurs WHERE nomUtilisateur = 'admin'"),
                 {annexe});
    // The allowed establishments are part of the session, so the row inserted above counts only
    // after a new sign-in.
    auth().deconnecter();
    auth().connecter(1, kMotDePasse, QStringLiteral("admin"));
    // The optional keeps three outcomes apart: empty while the sheet has not answered, true after
    // a switch, false after a close without one. It is emptied before each opening so that an old
    // answer cannot pass for a new one.
    std::optional<bool> change;
    EnterpriseContextSelector::afficherSelecteurEtablissement(
        page, zelvan::test::servicesCourants().core().contexte(),
        zelvan::test::servicesCourants().core().entreprises(),
        zelvan::test::servicesCourants().core().etablissements(), [&](bool c) { change = c; });
    zelvan::test::finirTaches();
    // The sheet is a child of the page, so it is searched there and not among the top-level
    // windows as the dialogs are.
    auto* feuille = page->findChild<EnterpriseContextSelector*>();
    ASSERT_NE(feuille, nullptr);
    capture(feuille, QStringLiteral("selecteur_etablissement"));
    auto* ligne = feuille->findChild<ListTileCard*>(QStringLiteral("selector-establishment-%1").arg(annexe));
    ASSERT_NE(ligne, nullptr);
    emit ligne->active();
    zelvan::test::finirTaches();
    ASSERT_TRUE(change.has_value());
    EXPECT_TRUE(*change);
    // The context itself has moved to the new establishment, beyond what the callback reports.
    EXPECT_EQ(zelvan::test::servicesCourants().core().contexte().contexte().value()->etablissementId(),
              annexe);

    change.reset();
    // The first sheet deletes itself once closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EnterpriseContextSelector::afficherSelecteurEtablissement(
        page, zelvan::test::servicesCourants().core().contexte(),
        zelvan::test::servicesCourants().core().entreprises(),
        zelvan::test::servicesCourants().core().etablissements(), [&](bool c) { change = c; });
    zelvan::test::finirTaches();
    feuille = page->findChild<EnterpriseContextSelector*>();
    ASSERT_NE(feuille, nullptr);
    emit feuille->findChild<ListTileCard*>(QStringLiteral("selector-establishment-%1").arg(annexe))->active();
    // No task is awaited here: choosing the active establishment needs no switch, so the answer
    // comes at once.
    ASSERT_TRUE(change.has_value());
    EXPECT_FALSE(*change);

    // Its close button, Escape, a click outside it and its page going away each close it
    // without a change.
    enum class Fermeture { Bouton, Echap, ClicDehors, PageCachee };
    // Each way of closing gets a sheet of its own, opened the same way, and must answer false
    // exactly as a deliberate refusal to switch does.
    for (const Fermeture f :
         {Fermeture::Bouton, Fermeture::Echap, Fermeture::ClicDehors, Fermeture::PageCachee}) {
        SCOPED_TRACE(static_cast<int>(f));
        change.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EnterpriseContextSelector::afficherSelecteurEtablissement(
            page, zelvan::test::servicesCourants().core().contexte(),
            zelvan::test::servicesCourants().core().entreprises(),
            zelvan::test::servicesCourants().core().etablissements(), [&](bool c) { change = c; });
        zelvan::test::finirTaches();
        feuille = page->findChild<EnterpriseContextSelector*>();
        ASSERT_NE(feuille, nullptr);
        ASSERT_TRUE(feuille->isVisible());
        // A click outside may delete the sheet at once (it deletes itself once closed).
        const QPointer<EnterpriseContextSelector> garde(feuille);
        switch (f) {
        case Fermeture::Bouton:
            QTest::mouseClick(feuille->findChild<ZelvanButton*>(QStringLiteral("selector-close")),
                              Qt::LeftButton);
            break;
        case Fermeture::Echap:
            QTest::keyClick(feuille, Qt::Key_Escape);
            break;
        case Fermeture::ClicDehors: {
            // Through the window system, as a real click: on the page's window, off the sheet.
            QWindow* fenetre = page->window()->windowHandle();
            ASSERT_NE(fenetre, nullptr);
            // The point (2, 2) lies in the window's top left corner, away from the sheet.
            QTest::mouseClick(fenetre, Qt::LeftButton, {}, QPoint(2, 2));
            break;
        }
        case Fermeture::PageCachee:
            page->hide();
            break;
        }
        // Read straight after the closing action, so the callback has to run as part of it and not
        // later from the event loop.
        ASSERT_TRUE(change.has_value());
        EXPECT_FALSE(*change);
        EXPECT_TRUE(garde.isNull() || !garde->isVisible());
        // The last case hides the page, and it is shown again here; for the others the page is
        // already visible and the call changes nothing.
        page->show();
    }
}

TEST_F(AdminPagesTest, EnterpriseFormNeedsOneNameAndSavesANewEnterprise) {
    auto* page = ouvrir(new EntreprisesPage(zelvan::test::servicesCourants().core().contexte(),
                                            zelvan::test::servicesCourants().core().entreprises(),
                                            zelvan::test::servicesCourants().core().etablissements()));
    QTest::mouseClick(page->findChild<ZelvanModuleScaffold*>()->floatingActionButton(), Qt::LeftButton);
    auto* form = qobject_cast<EntrepriseFormPage*>(root->navigator()->current());
    zelvan::test::finirTaches();
    ASSERT_NE(form, nullptr);
    // A new enterprise starts with its country filled in.
    EXPECT_EQ(form->champ(QStringLiteral("pays"))->text(), QStringLiteral("Cameroun"));
    cliquer(form, QStringLiteral("entreprise-save"));
    zelvan::test::finirTaches();
    // With neither name given, both fields are marked, because the form cannot tell which of them
    // the user means to fill.
    EXPECT_EQ(form->champ(QStringLiteral("raisonSociale"))->erreur(), QStringLiteral("Champ obligatoire."));
    EXPECT_EQ(form->champ(QStringLiteral("nomCommercial"))->erreur(), QStringLiteral("Champ obligatoire."));
    // The commercial name stays empty: one of the two names is enough for the save to go through.
    form->champ(QStringLiteral("raisonSociale"))->setText(QStringLiteral("Deuxième SARL"));
    capture(form, QStringLiteral("entreprise_form"));
    cliquer(form, QStringLiteral("entreprise-save"));
    zelvan::test::finirTaches();
    ASSERT_EQ(root->navigator()->current(), page);
    // The list reads its data again when the form closes, so the new enterprise stands beside the
    // first.
    EXPECT_EQ(page->liste()->elements().size(), 2);
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM entreprises WHERE raisonSociale = 'Deuxième SARL'")), 1);
}

// On the principal device the confirmation says that its server keeps what was synchronised.
TEST_F(AdminPagesTest, TheResetConfirmationOfThePrincipalDeviceSaysItsServerKeepsTheSynchronisedData) {
    const QString phrase = QStringLiteral("Les données déjà synchronisées restent dans la base du serveur de "
                                          "cet appareil principal et seront proposées de nouveau aux "
                                          "appareils associés.");
    ServicesMaintenance& maintenance = zelvan::test::servicesCourants().maintenance();
    auto* hub = ouvrir(new SettingsPage(zelvan::test::pagesCourantes()));
    // Both answers are tested, so a sentence that showed on every device would fail as surely as
    // one that never showed.
    for (const bool principal : {false, true}) {
        // Set before the question is opened, since its text depends on the role the device has at
        // that moment.
        maintenance.setAppareilPrincipal(principal);
        emit hub->entree(QStringLiteral("settings-entry-reset"))->active();
        auto* question = dialogue<ConfirmationDialog>(QStringLiteral("reset-confirmation-dialog"));
        ASSERT_NE(question, nullptr);
        bool dite = false;
        for (const QLabel* libelle : question->findChildren<QLabel*>()) {
            dite = dite || libelle->text().contains(phrase);
        }
        EXPECT_EQ(dite, principal);
        // Cancelling keeps the data and closes the dialog, so the next round does not find the old
        // question under the same name.
        QTest::mouseClick(question->boutonAnnuler(), Qt::LeftButton);
    }
    maintenance.setAppareilPrincipal(false);
}

TEST_F(AdminPagesTest, ResetAfterReauthenticationLeadsToTheFirstAdministratorSetUp) {
    // A marker value: it must outlive the cancelled and the refused attempts and be gone after the
    // real reset.
    zelvan::test::servicesCourants().core().reglages().enregistrer(QStringLiteral("boutique.nom"),
                                                                   QStringLiteral("Boutique Awa"));
    auto* hub = ouvrir(new SettingsPage(zelvan::test::pagesCourantes()));
    QPointer<SettingsPage> garde(hub);

    // Cancelling the first question deletes nothing.
    emit hub->entree(QStringLiteral("settings-entry-reset"))->active();
    auto* question = dialogue<ConfirmationDialog>(QStringLiteral("reset-confirmation-dialog"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->boutonAnnuler(), Qt::LeftButton);
    // Without a confirmation the password is not even asked for.
    EXPECT_EQ(dialogue<>(QStringLiteral("reauthentication-dialog")), nullptr);

    emit hub->entree(QStringLiteral("settings-entry-reset"))->active();
    question = dialogue<ConfirmationDialog>(QStringLiteral("reset-confirmation-dialog"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->boutonConfirmer(), Qt::LeftButton);
    zelvan::test::finirTaches();
    auto* motDePasse =
        dialogue<ReauthentificationReinitialisationDialog>(QStringLiteral("reauthentication-dialog"));
    ASSERT_NE(motDePasse, nullptr);

    // Empty, then wrong (with a trailing space: checked as typed), which counts toward the lock-out.
    QTest::mouseClick(motDePasse->boutonReinitialiser(), Qt::LeftButton);
    // Checked without waiting: an empty password is refused in the dialog itself.
    EXPECT_EQ(motDePasse->champ()->erreur(), QStringLiteral("Le mot de passe est obligatoire."));
    // Taken after the empty attempt and just before the wrong one, so the difference of 1 below
    // belongs to the wrong password alone.
    const int echecs = auth().echecsConsecutifs(1, QStringLiteral("admin"));
    motDePasse->champ()->setText(kMotDePasse + QLatin1Char(' '));
    QTest::mouseClick(motDePasse->boutonReinitialiser(), Qt::LeftButton);
    // The password is checked outside the click, so the test waits until the dialog is no longer
    // verifying before it reads the error.
    ASSERT_TRUE(attendre([&] { return !motDePasse->verification(); }));
    EXPECT_EQ(motDePasse->champ()->erreur(), QStringLiteral("Mot de passe incorrect."));
    EXPECT_EQ(auth().echecsConsecutifs(1, QStringLiteral("admin")), echecs + 1);
    // The marker is still there, so a wrong password deletes nothing.
    EXPECT_EQ(zelvan::test::servicesCourants().core().reglages().lire(QStringLiteral("boutique.nom")),
              QStringLiteral("Boutique Awa"));
    capture(motDePasse, QStringLiteral("reauthentification"));

    motDePasse->champ()->setText(kMotDePasse);
    QTest::mouseClick(motDePasse->boutonReinitialiser(), Qt::LeftButton);
    // Once the accounts are deleted there is nobody left to sign in, so the gate goes to the first
    // set-up and not to the login.
    ASSERT_TRUE(attendre([&] { return gate->etat() == AuthGate::EtatDemarrage::initialisation; }));
    zelvan::test::finirTaches();
    EXPECT_FALSE(zelvan::test::servicesCourants().securite().session().estConnecte());
    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM utilisateurs")), 0);
    EXPECT_FALSE(
        zelvan::test::servicesCourants().core().reglages().lire(QStringLiteral("boutique.nom")).has_value());
    // The language is a setting of the device and outlives the reset, whereas the shop name does
    // not.
    EXPECT_EQ(zelvan::test::servicesCourants().core().reglages().lire(QStringLiteral("apparence.langue")),
              QStringLiteral("fr"));
    // The message is read from the main window because the hub that started the reset is no longer
    // on the stack.
    EXPECT_EQ(messageBar(root.get()), QStringLiteral("Les données commerciales ont été réinitialisées."));
    capture(root.get(), QStringLiteral("apres_reinitialisation"));
}

// The administrator's day as a new user would go through it, from the dashboard only.
TEST_F(AdminPagesTest, FromTheDashboardCashierShopCurrencyJournalAndReset) {
    // Kept for the whole test: the same navigator serves before and after the reset, and popping
    // returns to the hub between two steps.
    Navigator* nav = root->navigator();
    cliquer(root.get(), QStringLiteral("nav-settings"));
    auto* hub = qobject_cast<SettingsPage*>(nav->current());
    ASSERT_NE(hub, nullptr);

    emit hub->entree(QStringLiteral("settings-entry-users"))->active();
    auto* utilisateurs = qobject_cast<UtilisateursPage*>(nav->current());
    zelvan::test::finirTaches();
    ASSERT_NE(utilisateurs, nullptr);
    QTest::mouseClick(utilisateurs->findChild<ZelvanModuleScaffold*>()->floatingActionButton(),
                      Qt::LeftButton);
    auto* form = qobject_cast<UtilisateurFormPage*>(nav->current());
    zelvan::test::finirTaches();
    ASSERT_NE(form, nullptr);
    form->nomComplet()->setText(QStringLiteral("Bella Caisse"));
    form->nomUtilisateur()->setText(QStringLiteral("bella"));
    // The role is found by its visible text, as a user would find it. findText() gives -1 when
    // there is none, hence the check before the index is used.
    const int index = form->role()->comboBox()->findText(QStringLiteral("Caissier"));
    ASSERT_GE(index, 0);
    form->role()->comboBox()->setCurrentIndex(index);
    form->motDePasse()->setText(QStringLiteral("Caisse2026"));
    form->confirmation()->setText(QStringLiteral("Caisse2026"));
    cliquer(form, QStringLiteral("user-form-save"));
    zelvan::test::finirTaches();
    ASSERT_EQ(nav->current(), utilisateurs);
    // The first account and the new cashier, already read again when the form closed.
    EXPECT_EQ(utilisateurs->filtres().size(), 2);
    nav->pop();

    emit hub->entree(QStringLiteral("settings-entry-store"))->active();
    auto* boutique = qobject_cast<BoutiqueSettingsPage*>(nav->current());
    zelvan::test::finirTaches();
    ASSERT_NE(boutique, nullptr);
    boutique->champ(QStringLiteral("nomCommercial"))->setText(QStringLiteral("Boutique Bella"));
    cliquer(boutique, QStringLiteral("boutique-save"));
    zelvan::test::finirTaches();
    EXPECT_EQ(messageBar(boutique), QStringLiteral("Informations de la boutique enregistrées."));
    nav->pop();

    emit hub->entree(QStringLiteral("settings-entry-currency"))->active();
    auto* devise = qobject_cast<DeviseSettingsPage*>(nav->current());
    zelvan::test::finirTaches();
    ASSERT_NE(devise, nullptr);
    // A combo box sends activated() only for a choice made by the user, so the test emits it.
    // Setting the index from code would not set off the save.
    emit devise->liste()->comboBox()->activated(0);
    zelvan::test::finirTaches();
    EXPECT_EQ(zelvan::test::servicesCourants().core().reglages().lire(QStringLiteral("devise.code")),
              QStringLiteral("FCFA"));
    nav->pop();

    emit hub->entree(QStringLiteral("settings-entry-audit"))->active();
    auto* journal = qobject_cast<JournalAuditPage*>(nav->current());
    ASSERT_NE(journal, nullptr);
    zelvan::test::finirTaches();
    // Action and module are joined into one text so that a match needs both on the same entry. The
    // whole list is printed on failure, as the journal also holds entries from the set-up.
    QStringList vus;
    for (const auto& e : journal->entrees()) {
        vus << e.action + QLatin1Char('/') + e.module;
    }
    EXPECT_TRUE(vus.contains(QStringLiteral("creation/utilisateurs")))
        << vus.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(vus.contains(QStringLiteral("modification/entreprises")))
        << vus.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(vus.contains(QStringLiteral("modification/parametres")))
        << vus.join(QLatin1Char(' ')).toStdString();
    nav->pop();
    EXPECT_EQ(zelvan::test::servicesCourants().core().reglages().chargerBoutique().nomCommercial,
              QStringLiteral("Boutique Bella"));

    emit hub->entree(QStringLiteral("settings-entry-reset"))->active();
    QTest::mouseClick(
        dialogue<ConfirmationDialog>(QStringLiteral("reset-confirmation-dialog"))->boutonConfirmer(),
        Qt::LeftButton);
    auto* motDePasse =
        dialogue<ReauthentificationReinitialisationDialog>(QStringLiteral("reauthentication-dialog"));
    ASSERT_NE(motDePasse, nullptr);
    motDePasse->champ()->setText(kMotDePasse);
    // Return in the password field must do the same as the reset button, which the previous test
    // used.
    QTest::keyClick(motDePasse->champ()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(attendre([&] { return gate->etat() == AuthGate::EtatDemarrage::initialisation; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM utilisateurs")), 0);
    // The journal is emptied along with the accounts, so the steps made earlier in this test leave
    // no trace either.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit")), 0);
}

namespace {

// Every label under `racine` that holds `balise` shows it as plain text; answers how many
// there were, so that a page that dropped the name does not pass unseen.
int labelsEnTexteBrut(QWidget* racine, const QString& balise) {
    // The count belongs to the caller, who compares it with the number of places expected to show
    // the name. A label that breaks the rule is reported here but still counted.
    int trouves = 0;
    for (auto* label : racine->findChildren<QLabel*>()) {
        // A label that cuts a long text with an ellipsis is counted by the whole of it.
        const auto* elide = qobject_cast<LibelleElide*>(label);
        if ((elide ? elide->texteComplet() : label->text()).contains(balise)) {
            ++trouves;
            // A QLabel left on its default format guesses, and text that looks like HTML is drawn
            // as such. Only an explicit plain-text format shows the tags as characters.
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << racine->objectName().toStdString() << " / " << label->objectName().toStdString();
        }
    }
    return trouves;
}

} // namespace

// Whoever may edit a name must not restyle, hide or illustrate the screens that show it: a
// full name and an establishment name holding markup go through each page that shows names.
TEST_F(AdminPagesTest, NamesHoldingMarkupAreShownAsTheyStand) {
    // The tags are ones that Qt's rich text understands, so a label that guessed would show a bold
    // x and try to load the image instead of the name as written.
    const QString nom = QStringLiteral("<b>x</b><img src=\"/tmp/zelvan-image.png\"> Awa");
    // Written straight into the table, so the test does not depend on what the forms accept.
    db().rawUpdate(QStringLiteral("UPDATE utilisateurs SET nomComplet = ? WHERE nomUtilisateur = 'admin'"),
                   {nom});
    // A later modification date, as any edit of the establishment gives it.
    db().rawUpdate(QStringLiteral("UPDATE etablissements SET nom = ?, dateModification = ? WHERE id = 1"),
                   {nom, DateIso::local(QDateTime::currentDateTime().addSecs(60))});
    // The session carries the user's name, so it is reloaded; otherwise the pages and the audit
    // entry below would still use the old one.
    ASSERT_TRUE(auth().rechargerAutorisations());
    // The active establishment is read again, as after a restart.
    zelvan::test::servicesCourants().core().contexte().charger();
    // An audit entry stamped with the marked-up name.
    zelvan::test::servicesCourants().securite().journal().enregistrerSilencieusement(
        QStringLiteral("modification"), QStringLiteral("Modification de ") + nom,
        QStringLiteral("parametres"), {});

    auto* tableau = ouvrir(new DashboardPage(zelvan::test::pagesCourantes(),
                                             zelvan::ouverturesAccueil(zelvan::test::pagesCourantes())));
    // The drawer's header names the establishment in a plain-text label; the establishment
    // switch is a button, whose text is never read as markup.
    EXPECT_GE(labelsEnTexteBrut(tableau, nom), 1);
    bool boutonEtablissement = false;
    for (auto* bouton : tableau->findChildren<QAbstractButton*>()) {
        const auto* elide = qobject_cast<BoutonElide*>(bouton);
        // A button that shortens its text is judged by the full text, since the visible part may
        // have lost the end of the name.
        boutonEtablissement =
            boutonEtablissement || (elide ? elide->texteComplet() : bouton->text()).contains(nom);
    }
    EXPECT_TRUE(boutonEtablissement);
    // Their tooltips hold the whole name, shown as it stands.
    int bulles = 0;
    for (auto* w : tableau->findChildren<QWidget*>()) {
        if (qobject_cast<LibelleElide*>(w) || qobject_cast<BoutonElide*>(w)) {
            // Other shortened labels and buttons of the dashboard show other texts and are passed
            // over.
            if (w->accessibleName() != nom) {
                continue;
            }
            // Tooltips are drawn as rich text when they look like it, so the name has to be
            // escaped there. Reading the tooltip as HTML and taking its plain text gives the name
            // back only if it was: "&lt;b&gt;x" returns as "<b>x", while a bare tag would vanish.
            QTextDocument bulle;
            bulle.setHtml(w->toolTip());
            EXPECT_EQ(bulle.toPlainText(), nom) << w->objectName().toStdString();
            ++bulles;
        }
    }
    EXPECT_EQ(bulles, 2) << "the title and the drawer's header";

    auto* liste =
        ouvrir(new UtilisateursPage(zelvan::test::servicesCourants().securite().utilisateurs(),
                                    zelvan::test::servicesCourants().securite().roles(),
                                    zelvan::test::servicesCourants().securite().contexteSecurite()));
    ASSERT_FALSE(liste->filtres().isEmpty());
    const Utilisateur admin = liste->filtres().first();
    ASSERT_EQ(admin.nomComplet, nom);
    ASSERT_NE(liste->carte(admin.id.value_or(0)), nullptr);
    EXPECT_EQ(liste->carte(admin.id.value_or(0))->titre(), nom);
    // Exactly one, the title of the single account's card. Together with the check inside the
    // helper, this shows that the name is present and not read as markup.
    EXPECT_EQ(labelsEnTexteBrut(liste, nom), 1);

    // The two dialogs name the account in a sentence, so the name is searched within a longer
    // text. Each is rejected before the next page opens, and nothing is changed.
    liste->changerStatut(admin);
    auto* question = dialogue<ConfirmationDialog>(QStringLiteral("user-status-dialog"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(labelsEnTexteBrut(question, nom), 1);
    question->reject();

    liste->reinitialiser(admin);
    auto* reset = dialogue<ReinitialisationMotDePasseDialog>(QStringLiteral("password-reset-dialog"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(labelsEnTexteBrut(reset, nom), 1);
    reset->reject();

    // The message is made here with the name in it, since the bar has to show as plain text
    // whatever a page passes to it.
    MessageBar::show(liste, QStringLiteral("Compte de ") + nom + QStringLiteral(" enregistré."));
    EXPECT_EQ(labelsEnTexteBrut(MessageBar::of(liste), nom), 1);

    auto* journal =
        ouvrir(new JournalAuditPage(zelvan::test::servicesCourants().securite().journal(),
                                    zelvan::test::servicesCourants().securite().contexteSecurite(),
                                    zelvan::test::servicesCourants().horloge()));
    ASSERT_FALSE(journal->entrees().isEmpty());
    EXPECT_GE(labelsEnTexteBrut(journal, nom), 1);
    // The first entry is the one written above with the name both as its user and in its
    // description, hence at least 2 labels in the detail.
    DetailDialog* detail = journal->ouvrirDetail(journal->entrees().first());
    EXPECT_EQ(detail->valeur(QStringLiteral("Utilisateur")), nom);
    EXPECT_GE(labelsEnTexteBrut(detail, nom), 2); // the user and the description
    detail->accept();

    auto* entreprises = ouvrir(new EntreprisesPage(zelvan::test::servicesCourants().core().contexte(),
                                                   zelvan::test::servicesCourants().core().entreprises(),
                                                   zelvan::test::servicesCourants().core().etablissements()));
    ASSERT_FALSE(entreprises->chargement());
    EXPECT_EQ(labelsEnTexteBrut(entreprises, nom), 1);
    EnterpriseContextSelector::afficherSelecteurEtablissement(
        entreprises, zelvan::test::servicesCourants().core().contexte(),
        zelvan::test::servicesCourants().core().entreprises(),
        zelvan::test::servicesCourants().core().etablissements(), [](bool) {});
    // The sheet reads its establishments through tasks, so the name is there to be found only
    // after they have finished.
    zelvan::test::finirTaches();
    auto* feuille = entreprises->findChild<EnterpriseContextSelector*>();
    ASSERT_NE(feuille, nullptr);
    EXPECT_GE(labelsEnTexteBrut(feuille, nom), 1);
    feuille->close();
}
