/*
 * Drives the sign-in service through its whole life: first administrator, sign-in, restoration
 * after a restart, password change, reload of rights, and sign-out. Most tests create accounts in
 * the database, act through auth, then compare three places that must agree: the published
 * session, the auth.session. rows in parametres, and journal_audit. Time comes from a clock the
 * tests move with avancer, so lock-out delays are exact to the millisecond. Two substitute hashers
 * hold or count password checks, and a table of step lists replays lock-out scenarios name by
 * name.
 */
#include "core/enterprise_context_service.h"
#include "security/auth_session_service.h"
#include "security/authentification_exception.h"
#include "security/role_service.h"
#include "security_fixture.h"

#include <QSignalSpy>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace zelvan;
using zelvan::test::messageDe;
using zelvan::test::SecuriteTest;

namespace {

const QString mdpAdmin = QStringLiteral("Admin2024");
const QString mdpCaisse = QStringLiteral("Caisse2024");

// The sentence shown during a lock-out. Callers pass the number the user should read, which is the
// whole seconds left plus one, not the length of the lock.
QString verrou(int secondes) {
    return QStringLiteral("Trop de tentatives. Réessayez dans %1 seconde(s).").arg(secondes);
}

// The code of the sign-in refusal an action raised; none when it raised none.
template <typename Action> std::optional<AuthentificationException::Code> codeDe(Action&& action) {
    // Only the sign-in exception is turned into a code. An exception of another type passes
    // through and fails the test, so it cannot be mistaken for "no refusal".
    try {
        action();
    } catch (const AuthentificationException& e) {
        return e.code();
    }
    return std::nullopt;
}

} // namespace

class Authentification : public SecuriteTest {
protected:
    // Gives 3 for a complete stored session and 0 after sign-out; the tests below expect nothing
    // in between.
    int sessionsStockees() {
        return compter(QStringLiteral("SELECT COUNT(*) FROM parametres WHERE cle LIKE 'auth.session.%'"));
    }
    // The module filter matters because the tests count exact numbers of entries, and another
    // module may use the same action word.
    int audit(const QString& action) {
        return compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = ? AND module = "
                                      "'authentification'"),
                       {action});
    }
};

TEST_F(Authentification, LockOutGrowsThenCapsAtThirtySeconds) {
    // No account named "inconnu" is created in this test, so the lock-out is shown to work for a
    // name that matches nobody.
    const auto essai = [&] {
        return messageDe([&] { auth->connecter(1, QStringLiteral("x"), QStringLiteral("inconnu")); });
    };
    const QString inconnu = QStringLiteral("inconnu");
    EXPECT_EQ(essai(), AuthentificationService::messageIdentifiantsIncorrects);
    EXPECT_EQ(essai(), AuthentificationService::messageIdentifiantsIncorrects);
    // Two failures are still free: the lock starts with the third one, made in the first round of
    // the loop.
    EXPECT_FALSE(auth->verrouilleJusqua(1, inconnu));

    // The n-th failure from the third on locks for 1, 2, 4, 8, 16, then 30 seconds.
    for (int secondes : {1, 2, 4, 8, 16, 30, 30}) {
        EXPECT_EQ(essai(), AuthentificationService::messageIdentifiantsIncorrects);
        ASSERT_TRUE(auth->verrouilleJusqua(1, inconnu));
        // The clock stands still unless avancer is called, so the end of the lock is exactly the
        // expected number of seconds away.
        EXPECT_EQ(m_instant.secsTo(*auth->verrouilleJusqua(1, inconnu)), secondes);
        // Taken after the counted failure of this round, to compare with the count after the two
        // attempts refused by the lock.
        const int echecs = auth->echecsConsecutifs(1, inconnu);
        // While locked an attempt is refused with the remaining whole seconds plus one, and is
        // not counted.
        EXPECT_EQ(essai(), verrou(secondes + 1));
        // Stops 1 ms before the lock ends: zero whole seconds are left, plus one, so the message
        // reads 1. In the round of 4 s this advances 3999 ms, and the last millisecond below ends
        // the lock.
        avancer(secondes * 1000 - 1);
        EXPECT_EQ(essai(), verrou(1));
        EXPECT_EQ(auth->echecsConsecutifs(1, inconnu), echecs);
        // Brings the clock exactly to the end of the lock. The next round then expects an ordinary
        // refusal, which proves that the end instant itself is no longer locked.
        avancer(1);
    }
    // Two free failures plus seven rounds of one counted failure make 9; the fourteen attempts
    // made under a lock add nothing.
    EXPECT_EQ(auth->echecsConsecutifs(1, inconnu), 9);
}

TEST_F(Authentification, RemainingSecondsAreRoundedDownPlusOne) {
    const auto essai = [&] {
        return messageDe([&] { auth->connecter(1, QStringLiteral("x"), QStringLiteral("inconnu")); });
    };
    // Three failures in a row, the last of which sets the first lock.
    for (int i = 0; i < 3; ++i)
        essai();
    // Locked for 1 s; the attempt right after the lock ends is counted and locks for 2 s.
    avancer(1000);
    // The fourth failure. It starts the 2 s lock that the rest of the test walks through.
    EXPECT_EQ(essai(), AuthentificationService::messageIdentifiantsIncorrects);
    // 2.0 s left reads 3, 1.5 s reads 2, 0.1 s reads 1.
    EXPECT_EQ(essai(), verrou(3));
    avancer(500);
    EXPECT_EQ(essai(), verrou(2));
    // 500 ms and 1400 ms have now passed out of 2000, which leaves 100 ms.
    avancer(1400);
    EXPECT_EQ(essai(), verrou(1));
    avancer(100);
    EXPECT_EQ(essai(), AuthentificationService::messageIdentifiantsIncorrects);
    // Three failures at the start, one after the first lock and one after the second make 5.
    EXPECT_EQ(auth->echecsConsecutifs(1, QStringLiteral("inconnu")), 5);
}

TEST_F(Authentification, SignInPublishesStoresAndAudits) {
    // The account is created as "Caisse", failed as "caisse" and finally opened as "  CAISSE ", so
    // all three spellings have to lead to the same account and the same counter.
    const qint64 id = creerCompte(QStringLiteral("Caisse"), mdpCaisse, QStringLiteral("caissier"));
    messageDe([&] { auth->connecter(1, QStringLiteral("faux"), QStringLiteral("caisse")); });
    // Two failures are the most that can precede a success here, as a third would lock the name.
    // They give the later check for a count of 0 something to clear.
    messageDe([&] { auth->connecter(1, QStringLiteral("faux"), QStringLiteral("caisse")); });
    // The spy is created after the two failures, so its count covers the successful sign-in alone:
    // one publication, not several partial ones.
    QSignalSpy publie(session.get(), &AuthSessionNotifier::changed);

    // Surrounding blanks and capitals in the user name are ignored; the password is exact.
    const AuthResult r = auth->connecter(1, mdpCaisse, QStringLiteral("  CAISSE "));
    EXPECT_EQ(r.utilisateur.id, id);
    EXPECT_EQ(r.role.code, QStringLiteral("caissier"));
    EXPECT_EQ(r.etablissementActif.id, 1);
    EXPECT_TRUE(r.permissions.contains(QStringLiteral("ventes.creer")));
    EXPECT_FALSE(r.permissions.contains(QStringLiteral("utilisateurs.voir")));
    // The returned account already carries the new sign-in date; the query further down checks
    // that the same fact reached the table.
    EXPECT_TRUE(r.utilisateur.derniereConnexion);
    EXPECT_EQ(auth->echecsConsecutifs(1, QStringLiteral("caisse")), 0);
    EXPECT_EQ(publie.count(), 1);
    ASSERT_TRUE(session->value());
    EXPECT_EQ(session->value()->utilisateur.id, id);
    EXPECT_TRUE(securite->peut(QStringLiteral("ventes.creer")));

    EXPECT_EQ(parametre(AuthSessionService::cleUtilisateurId), QString::number(id));
    EXPECT_EQ(parametre(EnterpriseContextService::cleEtablissement()), QStringLiteral("1"));
    EXPECT_FALSE(db().scalar(QStringLiteral("SELECT derniereConnexion FROM utilisateurs WHERE id = ?"), {id})
                     ->isNull());
    // One entry although three attempts were made: the two failures are not journaled as sign-ins.
    EXPECT_EQ(audit(QStringLiteral("connexion")), 1);
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = 'connexion' AND "
                               "utilisateurId = ? AND entiteId = ? AND description = 'Connexion réussie'"),
                {id, id}),
        1);

    // Signs out first, so that the last attempt starts from no session. It uses the right password
    // with one blank added, which must be refused.
    messageDe([&] { auth->deconnecter(); });
    EXPECT_EQ(
        messageDe([&] { auth->connecter(1, mdpCaisse + QStringLiteral(" "), QStringLiteral("caisse")); }),
        AuthentificationService::messageIdentifiantsIncorrects);
}

TEST_F(Authentification, RefusedAccountsLeaveNothingPublished) {
    creerCompte(QStringLiteral("inactif"), mdpCaisse, QStringLiteral("caissier"), 1, 1, false);
    const qint64 sansRole = creerCompte(QStringLiteral("sansrole"), mdpCaisse, QStringLiteral("magasinier"));
    // Switches off a role through the account that holds it. The account has the role magasinier,
    // unlike the other accounts here, because deactivating a role affects whoever holds it.
    db().rawUpdate(
        QStringLiteral(
            "UPDATE roles SET actif = 0 WHERE id = (SELECT roleId FROM utilisateurs WHERE id = ?)"),
        {sansRole});
    // An establishment the account cannot use. It is the only one given to "fermé", whose sign-in
    // is therefore refused for want of an allowed establishment even though the password is right.
    const qint64 etab2 = creerEtablissement(1, QStringLiteral("E2"), false, false);
    creerCompte(QStringLiteral("fermé"), mdpCaisse, QStringLiteral("caissier"), 1, etab2);

    // An inactive account is told so only with the right password, which is not counted; a
    // wrong one is answered and counted like any other.
    EXPECT_EQ(messageDe([&] { auth->connecter(1, mdpCaisse, QStringLiteral("inactif")); }),
              QStringLiteral("Ce compte est inactif. Contactez un administrateur."));
    EXPECT_EQ(auth->echecsConsecutifs(1, QStringLiteral("inactif")), 0);
    EXPECT_EQ(messageDe([&] { auth->connecter(1, QStringLiteral("faux"), QStringLiteral("inactif")); }),
              AuthentificationService::messageIdentifiantsIncorrects);
    EXPECT_EQ(auth->echecsConsecutifs(1, QStringLiteral("inactif")), 1);
    EXPECT_EQ(messageDe([&] { auth->connecter(1, mdpCaisse, QStringLiteral("sansrole")); }),
              QStringLiteral("Le rôle associé au compte est indisponible."));
    EXPECT_EQ(messageDe([&] { auth->connecter(1, mdpCaisse, QStringLiteral("fermé")); }),
              QStringLiteral("Aucun établissement autorisé pour ce compte."));
    // The right password for another enterprise's id finds no account.
    EXPECT_EQ(messageDe([&] { auth->connecter(99, mdpCaisse, QStringLiteral("inactif")); }),
              AuthentificationService::messageIdentifiantsIncorrects);
    // Checked once after all the refusals, since a leftover from any one of them would show here.
    EXPECT_FALSE(session->value());
    EXPECT_EQ(sessionsStockees(), 0);
}

// The sign-in page words its English by these codes, never by the French sentence.
TEST_F(Authentification, SignInRefusalsCarryTheirCode) {
    using Code = AuthentificationException::Code;
    creerCompte(QStringLiteral("caisse"), mdpCaisse, QStringLiteral("caissier"));
    creerCompte(QStringLiteral("inactif"), mdpCaisse, QStringLiteral("caissier"), 1, 1, false);
    // The disabled role has no code of its own: below, this account's refusal comes back as the
    // general code "autre".
    const qint64 sansRole = creerCompte(QStringLiteral("sansrole"), mdpCaisse, QStringLiteral("magasinier"));
    db().rawUpdate(
        QStringLiteral(
            "UPDATE roles SET actif = 0 WHERE id = (SELECT roleId FROM utilisateurs WHERE id = ?)"),
        {sansRole});
    // Takes a plain literal for short calls and converts it from UTF-8. An empty optional would
    // mean that the sign-in succeeded.
    const auto connexion = [&](const char* nom, const QString& motDePasse) {
        return codeDe([&] { auth->connecter(1, motDePasse, QString::fromUtf8(nom)); });
    };
    // First of three failures for "caisse". The attempts under other names that follow neither add
    // to this count nor reset it, so the two further failures below reach the third and lock the
    // name.
    EXPECT_EQ(connexion("caisse", QStringLiteral("faux")), Code::identifiantsIncorrects);
    EXPECT_EQ(connexion("inconnu", mdpCaisse), Code::identifiantsIncorrects);
    EXPECT_EQ(connexion("inactif", mdpCaisse), Code::compteInactif);
    EXPECT_EQ(connexion("sansrole", mdpCaisse), Code::autre);
    EXPECT_EQ(connexion("caisse", QStringLiteral("faux")), Code::identifiantsIncorrects);
    EXPECT_EQ(connexion("caisse", QStringLiteral("faux")), Code::identifiantsIncorrects);
    // The right password is given, and the answer is still the lock: the delay is checked before
    // the password.
    EXPECT_EQ(connexion("caisse", mdpCaisse), Code::tropDeTentatives);
    // Lets the 1 s lock run out. Otherwise the next attempt would answer tropDeTentatives again
    // and never show the code for the disabled enterprise.
    avancer(1000);
    db().rawUpdate(QStringLiteral("UPDATE entreprises SET actif = 0 WHERE id = 1"));
    EXPECT_EQ(connexion("caisse", mdpCaisse), Code::entrepriseIndisponible);
}

TEST_F(Authentification, RestoreAfterRestartThenSignOut) {
    const qint64 etab2 = creerEtablissement(1, QStringLiteral("E2"));
    const qint64 id = creerCompte(QStringLiteral("admin"), mdpAdmin, QStringLiteral("administrateur"));
    // Gives the account a second allowed establishment beside its own, which is why the restored
    // session lists two.
    db().rawInsert(
        QStringLiteral(
            "INSERT INTO utilisateur_etablissements (utilisateurId, etablissementId) VALUES (?, ?)"),
        {id, etab2});
    auth->connecter(1, mdpAdmin, QStringLiteral("admin"));
    // Moves away from establishment 1, the account's own, so that a restored choice can be told
    // from the default.
    contexte->changerEtablissement(etab2);

    redemarrer();
    // The restart leaves nothing published. What is seen afterwards can only come from the stored
    // rows.
    EXPECT_FALSE(session->value());
    const auto restaure = auth->restaurerSession();
    ASSERT_TRUE(restaure);
    EXPECT_EQ(restaure->utilisateur.id, id);
    // The establishment chosen before the restart is kept.
    EXPECT_EQ(restaure->etablissementActif.id, etab2);
    EXPECT_EQ(restaure->etablissementsAutorises.size(), 2);
    EXPECT_EQ(session->value()->utilisateur.id, id);
    EXPECT_EQ(audit(QStringLiteral("connexion")), 1); // a restoration is no new sign-in

    auth->deconnecter();
    EXPECT_FALSE(session->value());
    EXPECT_EQ(sessionsStockees(), 0);
    // Sign-out also forgets the chosen establishment. Without that, the sign-in at the end of the
    // test would start on the second one instead of 1.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM parametres WHERE cle LIKE 'contexte.%'")), 0);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = 'deconnexion' AND "
                                     "utilisateurId = ? AND description = 'Déconnexion'"),
                      {id}),
              1);
    // A second restart shows that the sign-out was written to the database and did not just empty
    // the memory of the running service.
    redemarrer();
    EXPECT_FALSE(auth->restaurerSession());

    // Signing in again starts on the account's own establishment.
    EXPECT_EQ(auth->connecter(1, mdpAdmin, QStringLiteral("admin")).etablissementActif.id, 1);
}

TEST_F(Authentification, RestoringADeactivatedAccountEndsSignedOut) {
    const qint64 id = creerCompte(QStringLiteral("caisse"), mdpCaisse, QStringLiteral("caissier"));
    auth->connecter(1, mdpCaisse, QStringLiteral("caisse"));
    // The account is switched off directly in the table while its session is stored. The
    // restoration has to read the account again, refuse it, and remove the three rows so that the
    // next start does not try once more.
    db().rawUpdate(QStringLiteral("UPDATE utilisateurs SET actif = 0 WHERE id = ?"), {id});
    redemarrer();
    EXPECT_FALSE(auth->restaurerSession());
    EXPECT_FALSE(session->value());
    EXPECT_EQ(sessionsStockees(), 0);
}

TEST_F(Authentification, FirstAdministratorOnlyWhileNoActiveAdministratorExists) {
    // Asked without an id the question covers the whole database; with an id, that enterprise
    // alone. Both say yes while there is no account.
    EXPECT_TRUE(auth->initialisationRequise());
    EXPECT_TRUE(auth->initialisationRequise(1));
    // The first and fourth arguments are the password and its confirmation, with the enterprise
    // and establishment ids between them. Both refusals here must leave no account behind, or the
    // creation below would be refused.
    EXPECT_EQ(messageDe([&] {
                  auth->creerPremierAdministrateur(QStringLiteral("autre"), 1, 1, mdpAdmin,
                                                   QStringLiteral("Chef"), QStringLiteral("chef"));
              }),
              QStringLiteral("La confirmation du mot de passe est différente."));
    EXPECT_EQ(messageDe([&] {
                  auth->creerPremierAdministrateur(mdpAdmin, 1, 77, mdpAdmin, QStringLiteral("Chef"),
                                                   QStringLiteral("chef"));
              }),
              QStringLiteral("Établissement invalide."));

    // The blanks around the user name are dropped and its capital folded: " Chef " is stored under
    // the normalized name "chef".
    const AuthResult r = auth->creerPremierAdministrateur(mdpAdmin, 1, 1, mdpAdmin, QStringLiteral(" Chef "),
                                                          QStringLiteral(" Chef "));
    EXPECT_EQ(r.role.code, QStringLiteral("administrateur"));
    EXPECT_FALSE(r.utilisateur.doitChangerMotDePasse);
    EXPECT_EQ(r.utilisateur.nomUtilisateurNormalise, QStringLiteral("chef"));
    EXPECT_FALSE(r.utilisateur.uuid.isEmpty());
    EXPECT_EQ(session->value()->utilisateur.id, r.utilisateur.id);
    // The creation signs the new administrator in at once, so a full session record exists without
    // a call to connecter.
    EXPECT_EQ(sessionsStockees(), 3);
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = 'creation' AND module = "
                               "'authentification' AND description = 'Création du premier administrateur'")),
        1);
    EXPECT_FALSE(auth->initialisationRequise());
    EXPECT_FALSE(auth->initialisationRequise(1));

    // Neither this enterprise nor another one gets a second "first" administrator without
    // signing in: that one comes from the existing administrator.
    const qint64 autre = creerEntreprise(QStringLiteral("Autre"));
    const qint64 etabAutre = creerEtablissement(autre, QStringLiteral("A1"), true);
    // The creation signed the administrator in. Signing out first makes the attempts below come
    // from nobody, which is the situation the refusal is meant for.
    auth->deconnecter();
    // Tries the enterprise that has the administrator, then one with no account of its own. Both
    // get the same refusal, because one active administrator anywhere closes this way in.
    for (auto [entreprise, etablissement] : {std::pair{qint64{1}, qint64{1}}, std::pair{autre, etabAutre}}) {
        EXPECT_EQ(messageDe([&] {
                      auth->creerPremierAdministrateur(mdpAdmin, entreprise, etablissement, mdpAdmin,
                                                       QStringLiteral("Intrus"), QStringLiteral("intrus"));
                  }),
                  QStringLiteral("Un administrateur existe déjà. Veuillez vous connecter."));
    }
    EXPECT_FALSE(session->value());
    // Still the first account alone: neither refused attempt left a user row behind.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM utilisateurs")), 1);
}

TEST_F(Authentification, NeededAndAllowedFollowOneRule) {
    // The only administrator's role was deactivated: nobody can sign in as administrator, so a
    // first administrator is needed, and its creation must then be allowed.
    const qint64 autre = creerEntreprise(QStringLiteral("Autre"));
    const qint64 etabAutre = creerEtablissement(autre, QStringLiteral("A1"), true);
    // Roles belong to an enterprise. The second one gets its own set here, which the deactivation
    // below, limited to entrepriseId 1, does not touch.
    RoleService::initialiserRolesSystemeEntrepriseAvecExecutor(db(), autre);
    creerCompte(QStringLiteral("admin"), mdpAdmin, QStringLiteral("administrateur"));
    db().rawUpdate(
        QStringLiteral("UPDATE roles SET actif = 0 WHERE code = 'administrateur' AND entrepriseId = 1"));
    EXPECT_TRUE(auth->initialisationRequise());
    const AuthResult r = auth->creerPremierAdministrateur(mdpAdmin, autre, etabAutre, mdpAdmin,
                                                          QStringLiteral("Chef"), QStringLiteral("chef"));
    EXPECT_EQ(r.entreprise.id, autre);
    // The new administrator sits in the second enterprise, and the need is over for the whole
    // database although enterprise 1 still has no usable one.
    EXPECT_FALSE(auth->initialisationRequise());
}

TEST_F(Authentification, InactiveOnlyAdministratorCanBeReplaced) {
    creerCompte(QStringLiteral("ancien"), mdpAdmin, QStringLiteral("administrateur"), 1, 1, false);
    EXPECT_TRUE(auth->initialisationRequise(1));
    // An inactive account does not count as an administrator, but it still holds its user name.
    // "ANCIEN" meets "ancien" because names are compared in normalized form.
    EXPECT_EQ(messageDe([&] {
                  auth->creerPremierAdministrateur(mdpAdmin, 1, 1, mdpAdmin, QStringLiteral("Ancien"),
                                                   QStringLiteral("ANCIEN"));
              }),
              QStringLiteral("Ce nom d’utilisateur est déjà utilisé dans cette entreprise."));
    auth->creerPremierAdministrateur(mdpAdmin, 1, 1, mdpAdmin, QStringLiteral("Nouveau"),
                                     QStringLiteral("nouveau"));
    EXPECT_FALSE(auth->initialisationRequise(1));
}

TEST_F(Authentification, ForcedPasswordChange) {
    // The last argument marks the password as one to be changed, and the one before it keeps the
    // account active. The sign-in succeeds and only reports the obligation.
    const qint64 id =
        creerCompte(QStringLiteral("caisse"), mdpCaisse, QStringLiteral("caissier"), 1, 1, true, true);
    const AuthResult r = auth->connecter(1, mdpCaisse, QStringLiteral("caisse"));
    EXPECT_TRUE(r.utilisateur.doitChangerMotDePasse);
    // Kept to compare after the change: a new password must also give the stored session a new
    // identifier.
    const QString identifiant = parametre(AuthSessionService::cleIdentifiant);

    // The arguments are the new password, the current one and the confirmation. Here all three are
    // equal, so the current password is right and only the lack of a difference is refused.
    EXPECT_EQ(messageDe([&] { auth->changerMotDePasse(mdpCaisse, mdpCaisse, mdpCaisse); }),
              QStringLiteral("Le nouveau mot de passe doit être différent de l’ancien."));
    EXPECT_EQ(messageDe([&] {
                  // "court" has 5 characters, under the minimum of 8. The current password and the
                  // confirmation are correct, so that length is the only reason left.
                  auth->changerMotDePasse(QStringLiteral("court"), mdpCaisse, QStringLiteral("court"));
              }),
              QStringLiteral("Le mot de passe doit contenir au moins 8 caractères."));
    const QString nouveau = QStringLiteral("Nouveau2025");
    const AuthResult change = auth->changerMotDePasse(nouveau, mdpCaisse, nouveau);
    EXPECT_FALSE(change.utilisateur.doitChangerMotDePasse);
    // The returned result, the published session and the table row are checked one by one, since
    // updating one does not update the others.
    EXPECT_FALSE(session->value()->utilisateur.doitChangerMotDePasse);
    EXPECT_EQ(compter(QStringLiteral("SELECT doitChangerMotDePasse FROM utilisateurs WHERE id = ?"), {id}),
              0);
    EXPECT_NE(parametre(AuthSessionService::cleIdentifiant), identifiant);

    auth->deconnecter();
    EXPECT_EQ(messageDe([&] { auth->connecter(1, mdpCaisse, QStringLiteral("caisse")); }),
              AuthentificationService::messageIdentifiantsIncorrects);
    // The wrong attempt just above counts as one failure, which sets no lock, so the new password
    // is accepted at once.
    EXPECT_EQ(auth->connecter(1, nouveau, QStringLiteral("caisse")).utilisateur.id, id);
}

TEST_F(Authentification, PasswordChangeOfARemovedAccountEndsTheSession) {
    const qint64 id = creerCompte(QStringLiteral("caisse"), mdpCaisse, QStringLiteral("caissier"));
    auth->connecter(1, mdpCaisse, QStringLiteral("caisse"));
    // The account is deactivated while its session is still published. The service has to notice
    // this during the password change, not at the next sign-in.
    db().rawUpdate(QStringLiteral("UPDATE utilisateurs SET actif = 0 WHERE id = ?"), {id});
    EXPECT_EQ(messageDe([&] {
                  auth->changerMotDePasse(QStringLiteral("Nouveau2025"), mdpCaisse,
                                          QStringLiteral("Nouveau2025"));
              }),
              QStringLiteral("Le compte est devenu indisponible."));
    EXPECT_FALSE(session->value());
    EXPECT_EQ(sessionsStockees(), 0);
    // These passwords are also far too short, so the answer shows that the missing session is
    // noticed before the passwords are judged.
    EXPECT_EQ(messageDe([&] {
                  auth->changerMotDePasse(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"));
              }),
              QStringLiteral("Aucune session active."));
}

TEST_F(Authentification, WrongPasswordChecksShareTheSignInLockOut) {
    creerCompte(QStringLiteral("caisse"), mdpCaisse, QStringLiteral("caissier"));
    auth->connecter(1, mdpCaisse, QStringLiteral("caisse"));
    EXPECT_TRUE(auth->reauthentifierUtilisateurCourant(mdpCaisse));
    // An empty password is refused without counting as a failure, as the next check shows.
    EXPECT_FALSE(auth->reauthentifierUtilisateurCourant(QString()));
    EXPECT_EQ(auth->echecsConsecutifs(1, QStringLiteral("caisse")), 0);

    // First counted failure. The refused password change makes the second and the check after it
    // the third, so the two ways of asking for the current password feed one counter, the same one
    // connecter uses.
    EXPECT_FALSE(auth->reauthentifierUtilisateurCourant(QStringLiteral("faux")));
    EXPECT_EQ(messageDe([&] {
                  auth->changerMotDePasse(QStringLiteral("Autre2025"), QStringLiteral("faux"),
                                          QStringLiteral("Autre2025"));
              }),
              QStringLiteral("Le mot de passe actuel est incorrect."));
    EXPECT_EQ(auth->echecsConsecutifs(1, QStringLiteral("caisse")), 2);
    EXPECT_FALSE(auth->reauthentifierUtilisateurCourant(QStringLiteral("faux")));
    ASSERT_TRUE(auth->verrouilleJusqua(1, QStringLiteral("caisse")));

    // While locked even the right password is not checked, and a sign-in waits as well.
    EXPECT_FALSE(auth->reauthentifierUtilisateurCourant(mdpCaisse));
    // The third failure has just set a lock of 1 s and the clock has not moved: one whole second
    // plus one reads 2. The sign-in below gets the same answer.
    EXPECT_EQ(messageDe([&] {
                  auth->changerMotDePasse(QStringLiteral("Autre2025"), mdpCaisse,
                                          QStringLiteral("Autre2025"));
              }),
              verrou(2));
    EXPECT_EQ(messageDe([&] { auth->connecter(1, mdpCaisse, QStringLiteral("caisse")); }), verrou(2));
    // Exactly the length of the lock. The right password is then accepted again, so the refusals
    // during the lock did not extend it.
    avancer(1000);
    EXPECT_TRUE(auth->reauthentifierUtilisateurCourant(mdpCaisse));
}

TEST_F(Authentification, ReloadFollowsRoleChangesAndIgnoresStaleResults) {
    const qint64 id = creerCompte(QStringLiteral("caisse"), mdpCaisse, QStringLiteral("caissier"));
    auth->connecter(1, mdpCaisse, QStringLiteral("caisse"));
    EXPECT_FALSE(securite->peut(QStringLiteral("utilisateurs.voir")));

    // Changes the role in the table alone. The published session keeps the old rights until the
    // reload reads them again.
    db().rawUpdate(QStringLiteral("UPDATE utilisateurs SET roleId = ? WHERE id = ?"),
                   {roleId(QStringLiteral("administrateur")), id});
    securite->recharger(); // through the notifier's reloader, as the services call it
    EXPECT_TRUE(securite->peut(QStringLiteral("utilisateurs.voir")));
    EXPECT_EQ(session->value()->role.code, QStringLiteral("administrateur"));
    // A reload that finds a valid account keeps the stored session; the one below, after the
    // deactivation, removes it.
    EXPECT_EQ(sessionsStockees(), 3);

    db().rawUpdate(QStringLiteral("UPDATE utilisateurs SET actif = 0 WHERE id = ?"), {id});
    EXPECT_FALSE(auth->rechargerAutorisations());
    EXPECT_FALSE(session->value());
    EXPECT_EQ(sessionsStockees(), 0);
    // With no session left the reload simply answers false and can be called again without harm.
    EXPECT_FALSE(auth->rechargerAutorisations());
}

TEST_F(Authentification, ResetInvalidationCallsBackWithoutAudit) {
    creerCompte(QStringLiteral("caisse"), mdpCaisse, QStringLiteral("caissier"));
    auth->connecter(1, mdpCaisse, QStringLiteral("caisse"));
    // Set by the callback. Without it the check inside the callback would pass unnoticed if the
    // callback never ran.
    bool appele = false;
    auth->invaliderApresReinitialisation([&] {
        appele = true;
        // The callback runs after the stored rows are gone, so the work passed in can rely on
        // finding no session record.
        EXPECT_EQ(sessionsStockees(), 0);
    });
    EXPECT_TRUE(appele);
    EXPECT_FALSE(session->value());
    // Nobody chose to sign out here, so the journal gets no sign-out entry, unlike with
    // deconnecter.
    EXPECT_EQ(audit(QStringLiteral("deconnexion")), 0);
}

namespace {
// Holds the first check until the test lets it go, so that a second sign-in overlaps it.
class HasherRetenu : public PasswordHasher {
public:
    PasswordHashResult hacher(const QString& m) const override { return m_reel.hacher(m); }
    // Reports that the check has begun, then blocks the calling thread until the test sets
    // m_liberation, and only then does the real verification.
    bool verifier(const QString& h, const QString& m, const QString& s) const override {
        // A promise can be set once, and a second call would throw std::future_error. The class
        // therefore serves a single verification, which holds as long as the overlapping sign-ins
        // are refused before they reach the hasher.
        m_entre.set_value();
        m_libere.wait();
        return m_reel.verifier(h, m, s);
    }
    // Mutable because verifier is const in the base interface but has to signal the promise.
    mutable std::promise<void> m_entre;
    std::promise<void> m_liberation;
    // Must stay declared after m_liberation: members are initialized in order of declaration, and
    // this one takes its future from that promise.
    std::shared_future<void> m_libere{m_liberation.get_future().share()};

private:
    Argon2idPasswordHasher m_reel;
};
} // namespace

TEST_F(Authentification, ConcurrentSignInIsRefused) {
    creerCompte(QStringLiteral("caisse"), mdpCaisse, QStringLiteral("caissier"));
    auto hasher = std::make_shared<HasherRetenu>();
    // Taken before the sign-in starts, as the test needs it to learn when the other thread is
    // inside the check.
    auto entre = hasher->m_entre.get_future();
    // Destroys the old service first. A plain assignment would build the new one and only then
    // destroy the old, so both would exist for a moment over the same session and rights objects.
    auth.reset();
    auth = std::make_unique<AuthentificationService>(base.helper(), *session, *securite, *contexte, *journal,
                                                     m_horloge, hasher);

    // The async policy forces a separate thread. A deferred call would not start before get, and
    // the wait below would never end.
    auto premiere = std::async(std::launch::async,
                               [&] { return auth->connecter(1, mdpCaisse, QStringLiteral("caisse")); });
    // From here on the first sign-in is known to be inside the password check, so the overlap does
    // not depend on timing.
    entre.wait();
    EXPECT_EQ(messageDe([&] { auth->connecter(1, mdpCaisse, QStringLiteral("caisse")); }),
              AuthentificationService::messageConnexionEnCours);
    EXPECT_EQ(codeDe([&] { auth->connecter(1, mdpCaisse, QStringLiteral("caisse")); }),
              AuthentificationException::Code::connexionEnCours);
    // Has to come before get, which waits for the first sign-in to finish, while that one waits
    // for this signal.
    hasher->m_liberation.set_value();
    EXPECT_TRUE(premiere.get().utilisateur.id);
    EXPECT_EQ(auth->echecsConsecutifs(1, QStringLiteral("caisse")), 0); // the refused attempt was not counted
}

TEST_F(Authentification, NoSecretReachesTheJournalOrTheSettings) {
    creerCompte(QStringLiteral("caisse"), mdpCaisse, QStringLiteral("caissier"));
    auth->connecter(1, mdpCaisse, QStringLiteral("caisse"));
    auth->changerMotDePasse(QStringLiteral("Nouveau2025"), mdpCaisse, QStringLiteral("Nouveau2025"));
    // Hash and salt are read from the published session after the change, so they belong to the
    // new password. They must be copied now, because the sign-out empties the session.
    const QString hash = session->value()->utilisateur.motDePasseHash;
    const QString sel = session->value()->utilisateur.motDePasseSalt;
    auth->deconnecter();
    const auto lignes = db().rawQuery(QStringLiteral("SELECT * FROM journal_audit"));
    // Stops the test if the journal is empty, since the search below would then pass without
    // having looked at anything.
    ASSERT_FALSE(lignes.isEmpty());
    for (const QString& secret : {mdpCaisse, QStringLiteral("Nouveau2025"), hash, sel}) {
        // Goes through each column of each entry instead of naming some, so a column added later
        // is searched too.
        for (const auto& ligne : lignes)
            for (const auto& valeur : ligne)
                EXPECT_FALSE(valeur.toString().contains(secret));
        // In SQLite instr gives a position counted from 1, and 0 when the text is absent. The
        // session is already closed, so this looks at what remains in the settings after a
        // sign-out.
        EXPECT_EQ(
            compter(QStringLiteral("SELECT COUNT(*) FROM parametres WHERE instr(valeur, ?) > 0"), {secret}),
            0);
    }
}

namespace {

// One step of a lock-out case: a sign-in attempt with its expected answer ("ok" for a
// success), the clock moving on, a restart of the program, or a sign-out.
struct Pas {
    // The kind decides which fields count: an attempt uses the three texts, moving the clock uses
    // millisecondes, and the other two use none.
    enum Genre { Essai, Avancer, Redemarrer, Deconnecter } genre;
    QString nom;
    QString motDePasse;
    QString attendu;
    qint64 millisecondes = 0;
};

Pas essai(const QString& nom, const QString& motDePasse, const QString& attendu) {
    return {Pas::Essai, nom, motDePasse, attendu};
}
Pas avance(qint64 millisecondes) {
    return {Pas::Avancer, {}, {}, {}, millisecondes};
}
const Pas redemarrage{Pas::Redemarrer, {}, {}, {}, 0};
const Pas deconnexion{Pas::Deconnecter, {}, {}, {}, 0};

// A marker, not a message of the service: the test turns it into the text messageDe gives when
// nothing was thrown.
const QString ok = QStringLiteral("ok");
const QString incorrect = AuthentificationService::messageIdentifiantsIncorrects;
const QString faux = QStringLiteral("faux");
const QString admin = QStringLiteral("admin");
const QString caisse = QStringLiteral("caisse");

struct CasVerrou {
    const char* nom;
    std::vector<Pas> pas;
};

// Lets GoogleTest name the case in its output instead of dumping the bytes of the step list.
std::ostream& operator<<(std::ostream& os, const CasVerrou& c) {
    return os << c.nom;
}

} // namespace

// Inherits the fixture of the plain tests, so the cases use the same service, clock and counting
// helpers.
class VerrouParNom : public Authentification, public ::testing::WithParamInterface<CasVerrou> {};

TEST_P(VerrouParNom, FollowsTheCase) {
    creerCompte(admin, mdpAdmin, QStringLiteral("administrateur"));
    creerCompte(caisse, mdpCaisse, QStringLiteral("caissier"));
    // The inactive account. It is present in each case so that a table row can use it without a
    // setup of its own.
    creerCompte(QStringLiteral("ancien"), mdpCaisse, QStringLiteral("caissier"), 1, 1, false);
    int rang = 0;
    for (const Pas& p : GetParam().pas) {
        // Adds the rank of the step, counted from 1, to a failure message. The same attempt often
        // occurs several times in a case, so the name alone would not locate it.
        SCOPED_TRACE(testing::Message() << "step " << ++rang);
        switch (p.genre) {
        case Pas::Essai: {
            const auto message = messageDe([&] { auth->connecter(1, p.motDePasse, p.nom); });
            EXPECT_EQ(message, p.attendu == ok ? QStringLiteral("<aucune erreur>") : p.attendu)
                << p.nom.toStdString();
            break;
        }
        case Pas::Avancer:
            avancer(p.millisecondes);
            break;
        case Pas::Redemarrer:
            // Steps after this one go through the service as it is after the restart, so a count
            // or lock that still holds must have come from storage.
            redemarrer();
            break;
        case Pas::Deconnecter:
            auth->deconnecter();
            break;
        }
    }
    // Failures never reach the journal, and what was typed as a name is not stored.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action NOT IN ('connexion', "
                                     "'deconnexion')")),
              0);
    // Searches key and value together, since a name could leak through either. Only "admin" is
    // compared in lower case, as it is the name the cases also type with capitals.
    EXPECT_EQ(compter(QStringLiteral(
                  "SELECT COUNT(*) FROM parametres WHERE instr(lower(cle || valeur), 'admin') > 0 "
                  "OR instr(cle || valeur, 'caisse') > 0 OR instr(cle || valeur, 'inconnu') > 0")),
              0);
}

// Reading the numbers: the third failure locks for 1 s and reads 2, the fourth locks for 2 s and
// reads 3. In the restart case, 1999 of 2000 ms leave 1 ms, which reads 1. In the spelling case,
// blanks, capitals and full-width letters all feed the counter of "admin". In the last case the
// right password of an inactive account neither counts nor clears: two failures, that answer, then
// one more failure make three, and the name locks.
INSTANTIATE_TEST_SUITE_P(
    Authentification, VerrouParNom,
    ::testing::Values(
        // The fault: a cashier's own success lifted the lock on "admin".
        CasVerrou{"another_names_success_keeps_the_lock",
                  {essai(admin, faux, incorrect), essai(admin, faux, incorrect),
                   essai(admin, faux, incorrect), essai(caisse, mdpCaisse, ok),
                   essai(admin, mdpAdmin, verrou(2)), deconnexion, essai(admin, mdpAdmin, verrou(2)),
                   avance(1000), essai(admin, faux, incorrect), essai(admin, mdpAdmin, verrou(3))}},
        CasVerrou{"two_names_count_apart",
                  {essai(admin, faux, incorrect), essai(admin, faux, incorrect),
                   essai(caisse, faux, incorrect), essai(caisse, faux, incorrect),
                   essai(admin, faux, incorrect), essai(admin, faux, verrou(2)),
                   essai(caisse, faux, incorrect), essai(caisse, mdpCaisse, verrou(2)), avance(1000),
                   essai(caisse, mdpCaisse, ok)}},
        CasVerrou{"a_restart_between_failures_keeps_the_count_and_the_lock",
                  {essai(admin, faux, incorrect), essai(admin, faux, incorrect), redemarrage,
                   essai(admin, faux, incorrect), redemarrage, essai(admin, mdpAdmin, verrou(2)),
                   avance(1000), essai(admin, faux, incorrect), redemarrage, avance(1999),
                   essai(admin, mdpAdmin, verrou(1)), avance(1), essai(admin, mdpAdmin, ok)}},
        CasVerrou{"only_the_names_own_success_clears_it",
                  {essai(admin, faux, incorrect), essai(admin, faux, incorrect), essai(admin, mdpAdmin, ok),
                   essai(admin, faux, incorrect), essai(admin, faux, incorrect),
                   essai(admin, faux, incorrect), essai(admin, faux, verrou(2))}},
        CasVerrou{"one_name_whatever_its_spelling",
                  {essai(QStringLiteral(" ADMIN "), faux, incorrect),
                   essai(QStringLiteral("Admin"), faux, incorrect),
                   essai(QStringLiteral("ａｄｍｉｎ"), faux, incorrect), essai(admin, mdpAdmin, verrou(2))}},
        CasVerrou{"unknown_names_and_inactive_accounts_count_like_the_rest",
                  {essai(QStringLiteral("inconnu"), mdpAdmin, incorrect),
                   essai(QStringLiteral("inconnu"), mdpAdmin, incorrect),
                   essai(QStringLiteral("inconnu"), mdpAdmin, incorrect),
                   essai(QStringLiteral("inconnu"), mdpAdmin, verrou(2)),
                   essai(QStringLiteral("ancien"), faux, incorrect),
                   essai(QStringLiteral("ancien"), faux, incorrect),
                   essai(QStringLiteral("ancien"), mdpCaisse,
                         QStringLiteral("Ce compte est inactif. Contactez un administrateur.")),
                   essai(QStringLiteral("ancien"), faux, incorrect),
                   essai(QStringLiteral("ancien"), mdpCaisse, verrou(2))}}),
    [](const testing::TestParamInfo<CasVerrou>& info) { return std::string(info.param.nom); });

namespace {
// Counts the derivations, so that an unknown name is seen to cost one like a known name.
class HasherCompteur : public PasswordHasher {
public:
    // Creating a hash counts as well as verifying one, so the test sees the cost of an attempt
    // whichever of the two the service calls for an unknown name.
    PasswordHashResult hacher(const QString& m) const override {
        ++derivations;
        return m_reel.hacher(m);
    }
    bool verifier(const QString& h, const QString& m, const QString& s) const override {
        ++derivations;
        return m_reel.verifier(h, m, s);
    }
    // Mutable because both counting methods are const in the base interface, and atomic so that
    // calls from several threads would be counted correctly.
    mutable std::atomic<int> derivations{0};

private:
    Argon2idPasswordHasher m_reel;
};
} // namespace

TEST_F(Authentification, EveryFailedAttemptCostsOneDerivation) {
    creerCompte(caisse, mdpCaisse, QStringLiteral("caissier"));
    creerCompte(QStringLiteral("ancien"), mdpCaisse, QStringLiteral("caissier"), 1, 1, false);
    auto hasher = std::make_shared<HasherCompteur>();
    auth.reset();
    auth = std::make_unique<AuthentificationService>(base.helper(), *session, *securite, *contexte, *journal,
                                                     m_horloge, hasher);
    // Two unknown names, an active account, an inactive one, and a name of 1,048,576 characters (1
    // << 20). Each is tried once, so none reaches the third failure, after which a lock would
    // answer without checking a password.
    for (const QString& nom : {QStringLiteral("inconnu"), QStringLiteral("autre"), caisse,
                               QStringLiteral("ancien"), QString(1 << 20, QLatin1Char('x'))}) {
        // Read afresh for each name, so derivations made earlier, by the service or by the
        // previous names, do not enter the difference.
        const int avant = hasher->derivations;
        // Only the first 20 characters are printed on a failure, because of the very long name.
        EXPECT_EQ(messageDe([&] { auth->connecter(1, faux, nom); }), incorrect) << nom.left(20).toStdString();
        EXPECT_EQ(hasher->derivations - avant, 1) << nom.left(20).toStdString();
    }
}
