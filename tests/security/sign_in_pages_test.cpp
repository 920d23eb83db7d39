/*
 * Drives the start-up gate and the sign-in, forced password change and first-administrator pages
 * over a test database, from a click to the resulting state or message. Tests of the gate open the
 * application window, wait for a state whose screen has finished its first reads, then type into
 * fields found by object name and click; a spy records the states passed through. Other tests
 * build a page alone and pass callbacks that count what it hands on. The helpers reach the
 * authentication service and the database through the current test services, so the fixture must
 * hold these before a helper is called. Page work ends later than the click that starts it, hence
 * the waits before results are read.
 */
#include "app/ouvertures_pages.h"
#include "app/zelvan_stock_pro.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/date_iso.h"
#include "core/langue_active.h"
#include "dashboard/ui/confirmation_deconnexion_drawer.h"
#include "dashboard/ui/dashboard_page.h"
#include "security/authentification_exception.h"
#include "security/authentification_service.h"
#include "security/ui/auth_gate.h"
#include "security/ui/changer_mot_de_passe_obligatoire_page.h"
#include "security/ui/initialisation_administrateur_page.h"
#include "security/ui/login_page.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <future>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::attendre;
using zelvan::test::laisserTourner;

namespace {

using zelvan::test::cliquer;
using zelvan::test::trouver;
using zelvan::test::verifierNomsAccessibles;

// Ten characters, so it meets the minimum of eight that the service states in its refusals.
const QString kMotDePasse = QStringLiteral("Caisse2026");

// The services are looked up on each call and not cached, since a reference kept from one test
// must not be used in the next.
AuthentificationService& auth() {
    return zelvan::test::servicesCourants().securite().authentification();
}
DatabaseConnection& db() {
    return *zelvan::test::servicesCourants().database().database();
}

// A query that yields no value counts as 0, the same answer as a real count of zero.
int compter(const QString& sql, const QVariantList& arguments = {}) {
    return db().scalar(sql, arguments).value_or(QVariant(0)).toInt();
}

// The name also ends the uuid, so two enterprises of one test need different names. The row is
// active but has no establishment and no account until the test adds them.
qint64 creerEntreprise(const QString& nom) {
    const QString maintenant = DateIso::maintenantLocal();
    return db().rawInsert(
        QStringLiteral("INSERT INTO entreprises (uuid, raisonSociale, nomCommercial, actif, "
                       "dateCreation, dateModification) VALUES (?, ?, ?, 1, ?, ?)"),
        {QStringLiteral("uuid-") + nom, nom, nom, maintenant, maintenant});
}

// The code doubles as name and uuid suffix, so it has to differ between calls. The row is written
// as the principal establishment, which suits one call per enterprise.
qint64 creerEtablissement(qint64 entrepriseId, const QString& code, bool actif = true) {
    const QString maintenant = DateIso::maintenantLocal();
    return db().rawInsert(
        QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, "
                       "dateCreation, dateModification) VALUES (?, ?, ?, ?, 1, ?, ?, ?)"),
        {QStringLiteral("uuid-etab-") + code, entrepriseId, code, code, actif ? 1 : 0, maintenant,
         maintenant});
}

// The lowest id is taken, so enterprises that a test adds afterwards do not change the answer.
qint64 entrepriseParDefaut() {
    return db().scalar(QStringLiteral("SELECT id FROM entreprises ORDER BY id LIMIT 1")).value().toLongLong();
}

// The search covers all enterprises, yet creerAdministrateur() pairs the result with
// entrepriseParDefaut(): the first establishment must belong to the first enterprise.
qint64 etablissementParDefaut() {
    return db()
        .scalar(QStringLiteral("SELECT id FROM etablissements ORDER BY id LIMIT 1"))
        .value()
        .toLongLong();
}

// The first administrator of the default enterprise, signed out again unless asked.
void creerAdministrateur(bool resterConnecte = false) {
    auth().creerPremierAdministrateur(kMotDePasse, entrepriseParDefaut(), etablissementParDefaut(),
                                      kMotDePasse, QStringLiteral("Awa Mbarga"), QStringLiteral("admin"));
    // Creating the account also signs it in. Without this sign-out the next gate would restore
    // that session and skip the login page.
    if (!resterConnecte) {
        auth().deconnecter();
    }
}

// The assertion ends only this helper, not the test that called it: after a missing field the test
// is marked failed but still runs its next lines.
void saisir(QWidget* racine, const QString& champ, const QString& texte) {
    auto* field = trouver<TextField>(racine, champ);
    ASSERT_NE(field, nullptr) << champ.toStdString();
    field->setText(texte);
}

// A text field is looked for first, then a list. A field that is not found gives "(absent)" and
// not empty text, so that a check for "no error" cannot pass because the field is missing.
QString erreurDe(QWidget* racine, const QString& champ) {
    if (auto* field = trouver<TextField>(racine, champ)) {
        return field->erreur();
    }
    if (auto* select = trouver<SelectField>(racine, champ)) {
        return select->erreur();
    }
    return QStringLiteral("(absent)");
}

// Qt reports a widget as visible only when its parents are shown too, so the page must be shown
// before this is asked. False covers both a hidden widget and one that does not exist.
bool visible(QWidget* racine, const QString& nom) {
    auto* w = trouver<QWidget>(racine, nom);
    return w && w->isVisible();
}

// Holds the window, the gate inside it and the spy on its states. A test that restarts the program
// resets `root` before it calls ouvrirGate() again: the assignment there builds the new window
// before it drops the old one, and two gates would otherwise exist for a moment.
class SignInPagesTest : public ::testing::Test {
protected:
    // First member: built before, and gone after, every page of the test.
    zelvan::test::ServicesDeTest services;
    void SetUp() override {
        auth().deconnecter();
        // One minute on screen, so a message bar does not expire by itself while a test is still
        // waiting or checking.
        MessageBar::setDisplayDurationMs(60000);
    }
    void TearDown() override {
        // The window goes before the sign-out, so no gate is left to react to it by building a
        // login page during the clean-up.
        root.reset();
        auth().deconnecter();
    }

    // The window calls the factory for its first page, and that page is then read back from the
    // navigator as the gate.
    AuthGate* ouvrirGate() {
        root = std::make_unique<ZelvanStockPro>(zelvan::test::servicesCourants().core().reglages(), [] {
            return new AuthGate(zelvan::test::pagesCourantes(), zelvan::creerAccueil);
        });
        root->resize(1024, 768);
        root->show();
        gate = qobject_cast<AuthGate*>(root->navigator()->current());
        // The spy is attached once the gate exists and is shown, so the loading state it starts in
        // is not recorded; the list begins with the change that follows.
        spy = std::make_unique<QSignalSpy>(gate, &AuthGate::etatChange);
        return gate;
    }
    // The state reached and its screen done with its first reads.
    bool attendreEtat(AuthGate::EtatDemarrage etat) {
        // The state alone is not enough: the screen may still be reading its enterprises, and a
        // click at that moment would meet a form that is not filled in.
        const bool atteint =
            attendre([&] { return gate->etat() == etat && gate->ecran() && pret(gate->ecran()); });
        // The screen a result put up is laid out at the next turn of the event loop.
        QCoreApplication::processEvents();
        return atteint;
    }
    // The login and set-up pages read lists when they open, so they count as ready only once that
    // is over. Other screens pass at once, which is why tests wait for the dashboard's reload of
    // rights themselves.
    static bool pret(QWidget* ecran) {
        if (auto* login = qobject_cast<LoginPage*>(ecran)) {
            return !login->chargementEntreprises();
        }
        if (auto* initialisation = qobject_cast<InitialisationAdministrateurPage*>(ecran)) {
            return !initialisation->chargement();
        }
        return true;
    }
    // Order and repetitions are kept, so a test can compare a whole path or count how often a
    // state was entered.
    QList<AuthGate::EtatDemarrage> etatsVus() const {
        QList<AuthGate::EtatDemarrage> etats;
        for (const auto& args : *spy) {
            etats << args.at(0).value<AuthGate::EtatDemarrage>();
        }
        return etats;
    }
    QWidget* ecran() const { return gate->ecran(); }

    std::unique_ptr<ZelvanStockPro> root;
    // Belongs to the window: once `root` is reset the pointer is stale until ouvrirGate() sets it
    // again.
    AuthGate* gate = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

using Etat = AuthGate::EtatDemarrage;

} // namespace

// Follows a first start with no account at all: the gate offers the set-up page, and creating the
// administrator signs it in without passing through the login page.
TEST_F(SignInPagesTest, NewDatabaseCreatesTheFirstAdministratorAndOpensTheDashboard) {
    ouvrirGate();
    ASSERT_TRUE(attendreEtat(Etat::initialisation));
    EXPECT_FALSE(gate->entrepriseAInitialiser().has_value());
    auto* page = qobject_cast<InitialisationAdministrateurPage*>(ecran());
    ASSERT_NE(page, nullptr);
    // One enterprise and its one establishment: fixed lines, no lists.
    EXPECT_TRUE(visible(page, QStringLiteral("first-admin-enterprise-fixed")));
    EXPECT_TRUE(visible(page, QStringLiteral("first-admin-establishment-fixed")));
    EXPECT_FALSE(visible(page, QStringLiteral("first-admin-enterprise")));
    EXPECT_FALSE(visible(page, QStringLiteral("first-admin-establishment")));
    EXPECT_FALSE(visible(page, QStringLiteral("first-admin-missing-structure")));
    EXPECT_EQ(page->findChild<ZelvanModuleScaffold*>()->title(), QStringLiteral("Premier administrateur"));
    // The set-up is the first screen, with nothing to go back to.
    EXPECT_FALSE(page->findChild<ZelvanModuleScaffold*>()->backButton()->isVisible());
    verifierNomsAccessibles(page);

    saisir(page, QStringLiteral("first-admin-full-name"), QStringLiteral("Awa Mbarga"));
    // Typed with spaces around it and a capital; the session below holds "Admin", so the name is
    // trimmed but its case is kept.
    saisir(page, QStringLiteral("first-admin-username"), QStringLiteral("  Admin "));
    saisir(page, QStringLiteral("first-admin-password"), kMotDePasse);
    saisir(page, QStringLiteral("first-admin-confirm"), kMotDePasse);
    cliquer(page, QStringLiteral("first-admin-create"));
    ASSERT_TRUE(attendreEtat(Etat::authentifie));
    auto* tableau = qobject_cast<DashboardPage*>(ecran());
    ASSERT_NE(tableau, nullptr);
    // The rights are read again in the background after the dashboard appears. Waiting for the end
    // keeps that work from running on into the checks below.
    EXPECT_TRUE(attendre([&] { return tableau->droitsRecharges(); }));
    ASSERT_TRUE(auth().session().value().has_value());
    EXPECT_EQ(auth().session().value()->utilisateur.nomUtilisateur, QStringLiteral("Admin"));
    // The callback and the notifier both applied the sign-in: the dashboard was built once.
    laisserTourner(100);
    // A second build would make this count 2; the pause above gives a late notification time to
    // arrive.
    EXPECT_EQ(etatsVus().count(Etat::authentifie), 1);
    // The gate swaps its screen inside itself. Had it pushed the dashboard onto the navigator, the
    // depth would be 2 and the set-up page would still lie underneath.
    EXPECT_EQ(root->navigator()->depth(), 1);
}

// Starts the program three times over one database. What carries over from one start to the next
// is the account and its stored sign-in, so the order of the blocks matters.
TEST_F(SignInPagesTest, GateFollowsTheStoredSignIn) {
    creerAdministrateur();
    {
        SCOPED_TRACE("nothing stored");
        ouvrirGate();
        ASSERT_TRUE(attendreEtat(Etat::connexion));
        EXPECT_NE(qobject_cast<LoginPage*>(ecran()), nullptr);
    }
    {
        SCOPED_TRACE("a stored sign-in is restored at the next start");
        root.reset();
        // The sign-in happens while no window is open, so the new gate has to find it by itself
        // and not through a login page.
        auth().connecter(entrepriseParDefaut(), kMotDePasse, QStringLiteral("admin"));
        ouvrirGate();
        // The gate opens on the loading screen and resolves once the event loop runs.
        EXPECT_EQ(gate->etat(), Etat::chargement);
        EXPECT_EQ(gate->ecran()->objectName(), QStringLiteral("auth-loading"));
        ASSERT_TRUE(attendreEtat(Etat::authentifie));
        // The dashboard reloads the rights on a worker: a reload still running at the restart
        // below would publish the row it read before the change of the flag.
        auto* tableau = qobject_cast<DashboardPage*>(ecran());
        ASSERT_NE(tableau, nullptr);
        ASSERT_TRUE(attendre([&] { return tableau->droitsRecharges(); }));
    }
    {
        SCOPED_TRACE("an account that must change its password never reaches the dashboard");
        // The window is dropped without signing out: the sign-in of the block above is still
        // stored and is what this start restores.
        root.reset();
        db().execute(QStringLiteral("UPDATE utilisateurs SET doitChangerMotDePasse = 1"));
        ouvrirGate();
        ASSERT_TRUE(attendreEtat(Etat::changementMotDePasse));
        // The whole path is checked, since the final state alone would not show a dashboard that
        // appeared briefly before the password page.
        EXPECT_FALSE(etatsVus().contains(Etat::authentifie));
    }
}

// Removes the account tables so that the gate cannot work out who is signed in. It must end in a
// state that explains the failure and offers a retry, and a retry that fails again must lead back
// there.
TEST_F(SignInPagesTest, StartUpFailureShowsTheErrorAndRetryResolvesAgain) {
    db().execute(QStringLiteral("DROP TABLE utilisateur_etablissements"));
    db().execute(QStringLiteral("DROP TABLE utilisateurs"));
    ouvrirGate();
    ASSERT_TRUE(attendreEtat(Etat::erreur));
    ASSERT_TRUE(gate->messageErreur().has_value());
    EXPECT_TRUE(
        gate->messageErreur()->startsWith(QStringLiteral("Impossible d’initialiser l’application : ")));
    // Longer than the fixed opening words, so the cause of the failure has to follow them.
    EXPECT_GT(gate->messageErreur()->size(),
              QStringLiteral("Impossible d’initialiser l’application : ").size());
    EXPECT_EQ(trouver<QLabel>(ecran(), QStringLiteral("auth-error-message"))->text(), *gate->messageErreur());
    EXPECT_EQ(trouver<QAbstractButton>(ecran(), QStringLiteral("auth-retry"))->text(),
              QStringLiteral("Réessayer"));

    // The screen stays open while the language changes: its existing button must be relabelled in
    // place.
    LangueActive::notifier().setValue(QStringLiteral("en"));
    EXPECT_EQ(trouver<QAbstractButton>(ecran(), QStringLiteral("auth-retry"))->text(),
              QStringLiteral("Retry"));
    // Cleared so that the list compared below holds only the states caused by the retry.
    spy->clear();
    cliquer(ecran(), QStringLiteral("auth-retry"));
    // Counts signals instead of waiting for the error state: the gate is already in that state, so
    // such a wait could succeed before the retry had done anything.
    ASSERT_TRUE(attendre([&] { return etatsVus().size() >= 2; })) << etatsVus().size();
    EXPECT_EQ(etatsVus(), (QList<Etat>{Etat::chargement, Etat::erreur}));
    EXPECT_TRUE(gate->messageErreur()->startsWith(QStringLiteral("Unable to initialize the application: ")));
}

// Goes from the login page to the dashboard and back, with one cancelled sign-out on the way.
// Cancelling must leave both the session and the gate untouched.
TEST_F(SignInPagesTest, SignInFromTheLoginPageAndSignOutFromTheDashboard) {
    creerAdministrateur();
    ouvrirGate();
    ASSERT_TRUE(attendreEtat(Etat::connexion));
    QWidget* login = ecran();
    // The only enterprise is shown fixed and chosen.
    EXPECT_TRUE(visible(login, QStringLiteral("login-enterprise-fixed")));
    EXPECT_FALSE(visible(login, QStringLiteral("login-enterprise")));
    EXPECT_EQ(qobject_cast<LoginPage*>(login)->entrepriseSelectionnee(), entrepriseParDefaut());
    verifierNomsAccessibles(login);

    // The account was created as "admin": the typed name is compared without its outer spaces and
    // without regard to case.
    saisir(login, QStringLiteral("login-username"), QStringLiteral(" ADMIN "));
    saisir(login, QStringLiteral("login-password"), kMotDePasse);
    cliquer(login, QStringLiteral("login-submit"));
    // Read straight after the click, before the event loop can deliver a result, so the attempt
    // must still be marked as running.
    EXPECT_TRUE(qobject_cast<LoginPage*>(login)->connexionEnCours());
    ASSERT_TRUE(attendreEtat(Etat::authentifie));

    // The dashboard asks before it signs out, and never navigates by itself.
    auto* tableau = qobject_cast<DashboardPage*>(ecran());
    ASSERT_NE(tableau, nullptr);
    auto* action = trouver<QPushButton>(tableau, QStringLiteral("dashboard-sign-out"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->accessibleName(), QStringLiteral("Déconnexion"));
    tableau->demanderDeconnexion();
    auto* dialogue = tableau->findChild<ConfirmationDeconnexionDrawer*>();
    ASSERT_NE(dialogue, nullptr);
    cliquer(dialogue, QStringLiteral("logout-cancel"));
    EXPECT_TRUE(auth().session().value().has_value());
    // The pause gives the gate a chance to react; only after it does an unchanged state show that
    // cancelling had no effect.
    laisserTourner(50);
    EXPECT_EQ(gate->etat(), Etat::authentifie);

    spy->clear();
    tableau->demanderDeconnexion();
    laisserTourner(50);
    // The drawer is looked up again because the earlier pointer belongs to the request that was
    // cancelled.
    dialogue = tableau->findChild<ConfirmationDeconnexionDrawer*>();
    ASSERT_NE(dialogue, nullptr);
    cliquer(dialogue, QStringLiteral("logout-confirm"));
    ASSERT_TRUE(attendreEtat(Etat::connexion));
    // Signing out goes through the loading state again: the gate works out its next screen afresh
    // instead of jumping to the login page.
    EXPECT_EQ(etatsVus(), (QList<Etat>{Etat::chargement, Etat::connexion}));
    EXPECT_FALSE(auth().session().value().has_value());
    // The session in memory and the stored one are separate. If only the first were cleared, the
    // next start would sign the user in again.
    EXPECT_FALSE(auth().restaurerSession().has_value());
}

// One sign-in at a time across pages: while one runs, another page's attempt is refused with
// the sentence of the sign-in flight, and the first one still completes.
TEST_F(SignInPagesTest, ASecondSignInWhileOneRunsIsRefused) {
    creerAdministrateur();
    // Both pages add to the same counter, so 1 at the end means that one sign-in in total was
    // handed on, whichever page it came from.
    int connexions = 0;
    // The pages are built without a gate, so a successful sign-in replaces nothing and both can
    // still be questioned afterwards.
    LoginPage premiere(auth(), zelvan::test::servicesCourants().core().entreprises(),
                       [&](const AuthResult&) { ++connexions; }, {});
    LoginPage seconde(auth(), zelvan::test::servicesCourants().core().entreprises(),
                      [&](const AuthResult&) { ++connexions; }, {});
    for (LoginPage* page : {&premiere, &seconde}) {
        page->resize(900, 900);
        page->show();
        ASSERT_TRUE(attendre([&] { return !page->chargementEntreprises(); }));
        saisir(page, QStringLiteral("login-username"), QStringLiteral("admin"));
        saisir(page, QStringLiteral("login-password"), kMotDePasse);
    }
    {
        // The worker held busy: the first sign-in waits in its queue.
        struct Retenue {
            std::promise<void> fin;
            // Releasing in the destructor frees the worker however the block is left; otherwise it
            // would wait for good and the queued sign-in would never run.
            ~Retenue() { fin.set_value(); }
        } retenue;
        // share() turns the move-only future into one that can be copied along with the task. It
        // is posted before the first click, so it stands ahead of the sign-in in the queue.
        zelvan::test::servicesCourants().workerMetier().poster(
            [attente = retenue.fin.get_future().share()] { attente.wait(); });
        cliquer(&premiere, QStringLiteral("login-submit"));
        EXPECT_TRUE(premiere.connexionEnCours());
        cliquer(&seconde, QStringLiteral("login-submit"));
        // The refusal comes at once, while the worker is still held: the second attempt is turned
        // away before it is queued.
        EXPECT_FALSE(seconde.connexionEnCours());
        EXPECT_EQ(seconde.messageErreur(), QStringLiteral("Une connexion est déjà en cours."));
    }
    // The block has ended and the worker is free, so the waiting sign-in can now complete.
    ASSERT_TRUE(attendre([&] { return !premiere.connexionEnCours(); }));
    EXPECT_EQ(premiere.messageErreur(), std::nullopt);
    EXPECT_EQ(connexions, 1);
}

// Takes one login page through its three kinds of refusal: empty fields stopped by the page, wrong
// credentials refused by the service, and the lock-out after repeated failures.
TEST_F(SignInPagesTest, LoginMessagesAndTheLockOut) {
    creerAdministrateur();
    ouvrirGate();
    ASSERT_TRUE(attendreEtat(Etat::connexion));
    auto* login = qobject_cast<LoginPage*>(ecran());

    cliquer(login, QStringLiteral("login-submit"));
    EXPECT_EQ(erreurDe(login, QStringLiteral("login-username")),
              QStringLiteral("Saisissez votre nom d’utilisateur."));
    EXPECT_EQ(erreurDe(login, QStringLiteral("login-password")),
              QStringLiteral("Saisissez votre mot de passe."));
    EXPECT_FALSE(login->connexionEnCours());
    // An empty form does not reach the service, so it must not bring the account closer to a
    // lock-out.
    EXPECT_EQ(auth().echecsConsecutifs(entrepriseParDefaut(), QStringLiteral("admin")), 0);

    // A password of spaces passes the field rule and is refused by the service.
    saisir(login, QStringLiteral("login-username"), QStringLiteral("admin"));
    saisir(login, QStringLiteral("login-password"), QStringLiteral("   "));
    // Three refusals with the same sentence take the failure count from 0 to 3; the attempt after
    // them is the first to be answered with the lock-out.
    for (int essai = 1; essai <= 3; ++essai) {
        SCOPED_TRACE(essai);
        cliquer(login, QStringLiteral("login-submit"));
        ASSERT_TRUE(attendre([&] { return !login->connexionEnCours(); }));
        EXPECT_EQ(login->messageErreur(), QStringLiteral("Nom d’utilisateur ou mot de passe incorrect."));
        // The refusal goes to the page's own message, not under the password field, which would
        // hint at which of the two entries was wrong.
        EXPECT_EQ(erreurDe(login, QStringLiteral("login-password")), QString());
    }
    EXPECT_EQ(auth().echecsConsecutifs(entrepriseParDefaut(), QStringLiteral("admin")), 3);
    // Nothing is typed again: the same three spaces are sent a fourth time, so the new answer
    // comes from the count and not from the input.
    cliquer(login, QStringLiteral("login-submit"));
    ASSERT_TRUE(attendre([&] { return !login->connexionEnCours(); }));
    EXPECT_EQ(login->messageErreur(), QStringLiteral("Trop de tentatives. Réessayez plus tard."));
    EXPECT_EQ(trouver<QLabel>(login, QStringLiteral("login-error"))->text(),
              QStringLiteral("Trop de tentatives. Réessayez plus tard."));
    // What was typed stays; the message follows the language.
    EXPECT_EQ(trouver<TextField>(login, QStringLiteral("login-username"))->text(), QStringLiteral("admin"));
    // The message is already on screen when the language changes, so the page has to translate it
    // again without a new attempt.
    LangueActive::notifier().setValue(QStringLiteral("en"));
    EXPECT_EQ(trouver<QLabel>(login, QStringLiteral("login-error"))->text(),
              QStringLiteral("Too many attempts. Please try again later."));
    EXPECT_EQ(trouver<QAbstractButton>(login, QStringLiteral("login-submit"))->text(),
              QStringLiteral("Sign in"));
}

// Checks the translation from a raised exception to the text of the login page directly, with no
// page and no gate.
TEST_F(SignInPagesTest, ServiceFailuresBecomeShortMessagesInBothLanguages) {
    using Code = AuthentificationException::Code;
    // What the service raises, as sentence and code, followed by what the page must show in each
    // language.
    struct Cas {
        QString service;
        Code code;
        QString francais;
        QString anglais;
    };
    const QString generique = QStringLiteral("Connexion impossible. Vérifiez vos informations et réessayez.");
    const QString generiqueEn = QStringLiteral("Unable to sign in. Check your information and try again.");
    // Four codes keep their French sentence word for word. The lock-out drops its delay, "dans 4
    // seconde(s)" becoming "plus tard", and the code `autre` falls back to the generic pair
    // whatever its text says.
    const Cas cas[] = {
        {QStringLiteral("Une connexion est déjà en cours."), Code::connexionEnCours,
         QStringLiteral("Une connexion est déjà en cours."),
         QStringLiteral("A sign-in attempt is already in progress.")},
        {QStringLiteral("Ce compte est inactif. Contactez un administrateur."), Code::compteInactif,
         QStringLiteral("Ce compte est inactif. Contactez un administrateur."),
         QStringLiteral("This account is inactive. Contact an administrator.")},
        {QStringLiteral("Nom d’utilisateur ou mot de passe incorrect."), Code::identifiantsIncorrects,
         QStringLiteral("Nom d’utilisateur ou mot de passe incorrect."),
         QStringLiteral("Incorrect username or password.")},
        {QStringLiteral("L’entreprise associée au compte est indisponible."), Code::entrepriseIndisponible,
         QStringLiteral("L’entreprise associée au compte est indisponible."),
         QStringLiteral("The company associated with this account is unavailable.")},
        {QStringLiteral("Trop de tentatives. Réessayez dans 4 seconde(s)."), Code::tropDeTentatives,
         QStringLiteral("Trop de tentatives. Réessayez plus tard."),
         QStringLiteral("Too many attempts. Please try again later.")},
        {QStringLiteral("Le rôle de ce compte est inactif."), Code::autre, generique, generiqueEn},
        // The code decides, not the wording: a known sentence without its code is not recognised.
        {QStringLiteral("Nom d’utilisateur ou mot de passe incorrect."), Code::autre, generique, generiqueEn},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.service.toStdString());
        // The function takes an exception pointer, so the case need not be thrown and caught here.
        // It returns the French text first and the English one second.
        const auto texte = LoginPage::messageErreurConnexion(
            std::make_exception_ptr(AuthentificationException(c.service, c.code)));
        EXPECT_EQ(texte.first, c.francais);
        EXPECT_EQ(texte.second, c.anglais);
    }
    // Not a sign-in refusal (a database or state failure): the generic message.
    const auto autre = LoginPage::messageErreurConnexion(
        std::make_exception_ptr(StateError(QStringLiteral("Nom d’utilisateur ou mot de passe incorrect."))));
    // The text is exactly that of a known refusal, so only the type of the exception can have led
    // to the generic pair.
    EXPECT_EQ(autre.first, generique);
    EXPECT_EQ(autre.second, generiqueEn);
}

// Shows the field with no, one and two active enterprises. The blocks share a database and build
// on each other: the second needs a database without an administrator, so the account is created
// only in the third.
TEST_F(SignInPagesTest, LoginPageEnterpriseField) {
    {
        SCOPED_TRACE("no active enterprise: no field, and signing in asks for one");
        db().execute(QStringLiteral("UPDATE entreprises SET actif = 0"));
        // Both callbacks add to this counter, so 0 means that the page neither reported a sign-in
        // nor asked for the set-up.
        int transmis = 0;
        LoginPage page(
            auth(), zelvan::test::servicesCourants().core().entreprises(),
            [&](const AuthResult&) { ++transmis; }, [&](qint64) { ++transmis; });
        page.resize(900, 900);
        page.show();
        ASSERT_TRUE(attendre([&] { return !page.chargementEntreprises(); }));
        EXPECT_FALSE(visible(&page, QStringLiteral("login-enterprise")));
        EXPECT_FALSE(visible(&page, QStringLiteral("login-enterprise-fixed")));
        saisir(&page, QStringLiteral("login-username"), QStringLiteral("admin"));
        saisir(&page, QStringLiteral("login-password"), kMotDePasse);
        cliquer(&page, QStringLiteral("login-submit"));
        EXPECT_EQ(page.messageErreur(), QStringLiteral("Sélectionnez une entreprise."));
        EXPECT_FALSE(page.connexionEnCours());
        EXPECT_EQ(transmis, 0);
        // Undoes the change for the blocks below, which run on the same rows.
        db().execute(QStringLiteral("UPDATE entreprises SET actif = 1"));
    }
    {
        SCOPED_TRACE("the only enterprise without administrator is handed to the set-up at once");
        QList<qint64> initialisations;
        // The page is not shown: reading the enterprises and handing one on do not depend on its
        // being visible.
        LoginPage page(auth(), zelvan::test::servicesCourants().core().entreprises(), {},
                       [&](qint64 id) { initialisations << id; });
        ASSERT_TRUE(attendre([&] { return !initialisations.isEmpty(); }));
        // Leaves time for a second call, which would make the list hold the id twice and fail the
        // comparison.
        laisserTourner(50);
        EXPECT_EQ(initialisations, QList<qint64>{entrepriseParDefaut()});
    }
    {
        SCOPED_TRACE("two enterprises: a list that starts empty and must be chosen");
        // Gives the default enterprise its administrator, so the page has a reason to offer a
        // sign-in and not only a set-up.
        creerAdministrateur();
        const qint64 autre = creerEntreprise(QStringLiteral("Boutique Akwa"));
        creerEtablissement(autre, QStringLiteral("AKWA"));
        LoginPage page(auth(), zelvan::test::servicesCourants().core().entreprises(), {}, {});
        page.resize(900, 900);
        page.show();
        ASSERT_TRUE(attendre([&] { return !page.chargementEntreprises(); }));
        auto* liste = trouver<SelectField>(&page, QStringLiteral("login-enterprise"));
        ASSERT_NE(liste, nullptr);
        EXPECT_TRUE(liste->isVisible());
        EXPECT_EQ(liste->nombreOptions(), 2);
        // An invalid value stands for "nothing chosen": with two options the page must not pick
        // the first on the user's behalf.
        EXPECT_FALSE(liste->valeur().isValid());
        EXPECT_EQ(liste->comboBox()->accessibleName(), QStringLiteral("Entreprise"));
        saisir(&page, QStringLiteral("login-username"), QStringLiteral("admin"));
        saisir(&page, QStringLiteral("login-password"), kMotDePasse);
        cliquer(&page, QStringLiteral("login-submit"));
        // With a list on screen the sentence appears under it; in the first block, which has no
        // field, the same sentence is the page's message.
        EXPECT_EQ(liste->erreur(), QStringLiteral("Sélectionnez une entreprise."));
        EXPECT_FALSE(page.connexionEnCours());
    }
}

// Signs in with an account whose flag is set, tries the refusals of the password page one after
// another, then changes the password and starts again to see that the flag is gone.
TEST_F(SignInPagesTest, ForcedPasswordChangeHasNoWayBackAndLeadsToTheDashboard) {
    creerAdministrateur();
    // Set directly in the table, after creation and before the gate opens, so the login page is
    // still the first screen.
    db().execute(QStringLiteral("UPDATE utilisateurs SET doitChangerMotDePasse = 1"));
    ouvrirGate();
    ASSERT_TRUE(attendreEtat(Etat::connexion));
    saisir(ecran(), QStringLiteral("login-username"), QStringLiteral("admin"));
    saisir(ecran(), QStringLiteral("login-password"), kMotDePasse);
    cliquer(ecran(), QStringLiteral("login-submit"));
    ASSERT_TRUE(attendreEtat(Etat::changementMotDePasse));
    auto* page = qobject_cast<ChangerMotDePasseObligatoirePage*>(ecran());
    ASSERT_NE(page, nullptr);
    auto* cadre = page->findChild<ZelvanModuleScaffold*>();
    EXPECT_EQ(cadre->title(), QStringLiteral("Changer le mot de passe"));
    EXPECT_FALSE(cadre->backButton()->isVisible());
    // Three exits are ruled out: the back button above, a pop of the navigator here and the
    // dashboard's sign-out button below.
    EXPECT_FALSE(root->navigator()->canPop());
    EXPECT_EQ(trouver<QWidget>(page, QStringLiteral("dashboard-sign-out")), nullptr);
    verifierNomsAccessibles(page);

    const QStringList champs = {QStringLiteral("forced-password-current"),
                                QStringLiteral("forced-password-new"),
                                QStringLiteral("forced-password-confirm")};
    // Submitted empty: all three fields must be marked at once, not only the first.
    cliquer(page, QStringLiteral("forced-password-submit"));
    for (const QString& champ : champs) {
        EXPECT_EQ(erreurDe(page, champ), QStringLiteral("Champ obligatoire.")) << champ.toStdString();
    }
    EXPECT_FALSE(page->enregistrementEnCours());

    // The service's French messages are shown as raised, even in English.
    LangueActive::notifier().setValue(QStringLiteral("en"));
    // The field errors belong to the page and follow the language, unlike the service's sentences
    // in the cases below.
    EXPECT_EQ(erreurDe(page, champs[0]), QStringLiteral("Required field."));
    struct Cas {
        QString actuel, nouveau, confirmation, message;
    };
    // Each row breaks a single rule: a wrong current password, a new one equal to the old, a
    // confirmation that differs in its last digit, and "Court26" with 7 characters where 8 are
    // needed.
    const Cas cas[] = {
        {QStringLiteral("Mauvais2026"), QStringLiteral("Nouveau2026"), QStringLiteral("Nouveau2026"),
         QStringLiteral("Le mot de passe actuel est incorrect.")},
        {kMotDePasse, kMotDePasse, kMotDePasse,
         QStringLiteral("Le nouveau mot de passe doit être différent de l’ancien.")},
        {kMotDePasse, QStringLiteral("Nouveau2026"), QStringLiteral("Nouveau2027"),
         QStringLiteral("La confirmation du mot de passe est différente.")},
        {kMotDePasse, QStringLiteral("Court26"), QStringLiteral("Court26"),
         QStringLiteral("Le mot de passe doit contenir au moins 8 caractères.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.message.toStdString());
        // Signing out and in again gives the case a fresh start, so that a message left by the one
        // before cannot satisfy the wait for this one. The old password still works because no
        // refused change was saved.
        auth().deconnecter();
        auth().connecter(entrepriseParDefaut(), kMotDePasse, QStringLiteral("admin"));
        ASSERT_TRUE(attendreEtat(Etat::changementMotDePasse));
        // Read from the gate again, since the page of the previous case may have been replaced.
        page = qobject_cast<ChangerMotDePasseObligatoirePage*>(ecran());
        saisir(page, champs[0], c.actuel);
        saisir(page, champs[1], c.nouveau);
        saisir(page, champs[2], c.confirmation);
        cliquer(page, QStringLiteral("forced-password-submit"));
        ASSERT_TRUE(attendre([&] { return page->messageErreur().has_value(); }));
        EXPECT_EQ(page->messageErreur(), c.message);
        // A refusal leaves the typed text in place, so the user can correct one field without
        // filling in all of them.
        EXPECT_EQ(trouver<TextField>(page, champs[1])->text(), c.nouveau);
        EXPECT_EQ(gate->etat(), Etat::changementMotDePasse);
    }

    // Reuses the page of the last case; all three fields are overwritten because they still hold
    // its values.
    saisir(page, champs[0], kMotDePasse);
    saisir(page, champs[1], QStringLiteral("Nouveau2026"));
    saisir(page, champs[2], QStringLiteral("Nouveau2026"));
    cliquer(page, QStringLiteral("forced-password-submit"));
    ASSERT_TRUE(attendreEtat(Etat::authentifie));
    // The next start restores the sign-in straight to the dashboard.
    root.reset();
    // Ends on the dashboard only if the change also cleared the flag in the database; a flag still
    // set would bring the password page back.
    ouvrirGate();
    ASSERT_TRUE(attendreEtat(Etat::authentifie));
}

// Covers the set-up page when it cannot simply take the only enterprise and establishment: first a
// free choice between two, then an imposed enterprise that cannot be used yet.
TEST_F(SignInPagesTest, FirstAdministratorSetUpChoicesAndFailures) {
    {
        SCOPED_TRACE("two enterprises, none imposed: the list starts empty and is required");
        const qint64 autre = creerEntreprise(QStringLiteral("Boutique Akwa"));
        creerEtablissement(autre, QStringLiteral("AKWA"));
        // The id 9999 belongs to no enterprise here. The page must treat it as no imposed
        // enterprise, and show the list, rather than fail.
        InitialisationAdministrateurPage page(auth(), zelvan::test::servicesCourants().core().entreprises(),
                                              zelvan::test::servicesCourants().core().etablissements(), {},
                                              std::optional<qint64>(9999));
        page.resize(900, 1000);
        page.show();
        ASSERT_TRUE(attendre([&] { return !page.chargement(); }));
        EXPECT_FALSE(page.entrepriseImposee().has_value());
        auto* liste = trouver<SelectField>(&page, QStringLiteral("first-admin-enterprise"));
        EXPECT_TRUE(liste->isVisible());
        EXPECT_FALSE(liste->valeur().isValid());
        // The establishments depend on the enterprise, so neither the list nor the fixed line
        // appears before one is chosen.
        EXPECT_FALSE(visible(&page, QStringLiteral("first-admin-establishment")));
        EXPECT_FALSE(visible(&page, QStringLiteral("first-admin-establishment-fixed")));
        cliquer(&page, QStringLiteral("first-admin-create"));
        EXPECT_EQ(liste->erreur(), QStringLiteral("Entreprise obligatoire."));
        EXPECT_EQ(erreurDe(&page, QStringLiteral("first-admin-full-name")),
                  QStringLiteral("Le nom complet est obligatoire."));
        EXPECT_FALSE(page.creationEnCours());

        // Choosing it reads its establishments; its only one is chosen.
        liste->comboBox()->setCurrentIndex(liste->comboBox()->findData(autre));
        ASSERT_TRUE(attendre([&] { return !page.chargement(); }));
        EXPECT_EQ(page.entrepriseChoisie(), autre);
        EXPECT_TRUE(visible(&page, QStringLiteral("first-admin-establishment-fixed")));
        EXPECT_TRUE(page.etablissementChoisi().has_value());
    }
    {
        SCOPED_TRACE("an imposed enterprise whose only establishment is inactive");
        const qint64 vide = creerEntreprise(QStringLiteral("Sans magasin"));
        // Inactive, so the enterprise exists and can be imposed but offers nothing to attach an
        // administrator to.
        creerEtablissement(vide, QStringLiteral("FERME"), false);
        InitialisationAdministrateurPage page(auth(), zelvan::test::servicesCourants().core().entreprises(),
                                              zelvan::test::servicesCourants().core().etablissements(), {},
                                              vide);
        page.resize(900, 1000);
        page.show();
        ASSERT_TRUE(attendre([&] { return !page.chargement(); }));
        ASSERT_TRUE(page.entrepriseImposee().has_value());
        EXPECT_TRUE(page.structureManquante());
        EXPECT_TRUE(visible(&page, QStringLiteral("first-admin-missing-structure")));
        EXPECT_TRUE(visible(&page, QStringLiteral("first-admin-reload")));
        // The button is disabled rather than answering with an error: no entry in the form could
        // make the creation succeed.
        EXPECT_FALSE(trouver<QAbstractButton>(&page, QStringLiteral("first-admin-create"))->isEnabled());
        EXPECT_TRUE(visible(&page, QStringLiteral("first-admin-enterprise-fixed")));

        // The row is corrected behind the page's back, so the page learns of it only through the
        // reload button clicked next.
        db().execute(QStringLiteral("UPDATE etablissements SET actif = 1 WHERE entrepriseId = ?"), {vide});
        cliquer(&page, QStringLiteral("first-admin-reload"));
        ASSERT_TRUE(attendre([&] { return !page.chargement(); }));
        EXPECT_FALSE(page.structureManquante());
        EXPECT_TRUE(trouver<QAbstractButton>(&page, QStringLiteral("first-admin-create"))->isEnabled());

        // The service's rules come back as the error line and the fields keep their content.
        saisir(&page, QStringLiteral("first-admin-full-name"), QStringLiteral("Paul Essomba"));
        saisir(&page, QStringLiteral("first-admin-username"), QStringLiteral("paul"));
        // The same 7 characters go in both fields, so the length is the rule that fails and not
        // the confirmation.
        saisir(&page, QStringLiteral("first-admin-password"), QStringLiteral("Court26"));
        saisir(&page, QStringLiteral("first-admin-confirm"), QStringLiteral("Court26"));
        cliquer(&page, QStringLiteral("first-admin-create"));
        ASSERT_TRUE(attendre([&] { return !page.creationEnCours(); }));
        EXPECT_EQ(page.messageErreur(),
                  QStringLiteral("Le mot de passe doit contenir au moins 8 caractères."));
        EXPECT_EQ(trouver<TextField>(&page, QStringLiteral("first-admin-password"))->text(),
                  QStringLiteral("Court26"));
        // Only the password is replaced. The confirmation still holds "Court26" from the first
        // attempt, so it no longer matches and the second rule is reached.
        saisir(&page, QStringLiteral("first-admin-password"), kMotDePasse);
        cliquer(&page, QStringLiteral("first-admin-create"));
        ASSERT_TRUE(attendre([&] { return !page.creationEnCours(); }));
        EXPECT_EQ(page.messageErreur(), QStringLiteral("La confirmation du mot de passe est différente."));
        // Neither refusal may leave an account behind: a row here would mean that the enterprise
        // was no longer waiting for its first administrator.
        EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM utilisateurs")), 0);
    }
}
