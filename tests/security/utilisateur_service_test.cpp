/*
 * Exercises the user account service against a test database: creation, edits, activation,
 * password reset, listing, and the handling of look-alike or invisible characters in names.
 * Control starts in the fixture, which creates an administrator, signs in through the
 * authentication object and builds the service on the same security objects. The signed-in user
 * therefore decides what a service call may do, and several tests sign in as someone else halfway
 * to change the outcome. Refusals are compared by their exact message through messageDe, then the
 * stored rows and the audit journal are read back with SQL to see what was written. Cases within a
 * test share one database, so their order matters wherever a later case collides with an earlier
 * account.
 */
#include "core/permission_refusee_exception.h"
#include "core/schema_project_steps.h"
#include "security/role_service.h"
#include "security/utilisateur_exception.h"
#include "security/utilisateur_service.h"
#include "security_fixture.h"

#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::messageDe;
using zelvan::test::SecuriteTest;

namespace {

// Used to create the administrator in SetUp, and again by tests that must sign the administrator
// back in after switching to another account.
const QString mdpAdmin = QStringLiteral("Admin2024");
const QString mdpSuper = QStringLiteral("Super2024");
const QString dernier = UtilisateurService::messageDernierAdministrateur;

} // namespace

// Starts a test with exactly one active administrator, signed in on enterprise 1, and a service
// ready to call. The helpers build unsaved accounts, read stored ones back and count journal
// entries, so a test can compare what it asked for with what the database holds.
class Utilisateurs : public SecuriteTest {
protected:
    // The account has to exist before connecter can sign it in, and the tests expect an
    // administrator's session from their first service call.
    void SetUp() override {
        adminId = creerCompte(QStringLiteral("admin"), mdpAdmin, QStringLiteral("administrateur"));
        auth->connecter(1, mdpAdmin, QStringLiteral("admin"));
        service = std::make_unique<UtilisateurService>(base.helper(), *securite, *securite, *contexte,
                                                       *journal, hasher, m_horlogeMachine);
    }
    // Releases the service before the fixture objects it was built from are destroyed.
    void TearDown() override { service.reset(); }

    // Builds an account in memory only: its id stays unset, and the password travels separately as
    // an argument of ajouterUtilisateur. The establishment defaults to 1, and the full name is
    // derived from the user name, so "c" gives "Nom c". Tests then spoil single fields of a valid
    // account.
    Utilisateur compte(const QString& nom, const QString& codeRole, std::optional<qint64> etablissement = 1) {
        Utilisateur u;
        u.entrepriseId = 1;
        u.etablissementId = etablissement;
        u.nomComplet = QStringLiteral("Nom ") + nom;
        u.nomUtilisateur = nom;
        // The super_admin role is looked up with no enterprise, the other roles through the
        // default enterprise of roleId.
        u.roleId =
            codeRole == QStringLiteral("super_admin") ? roleId(codeRole, std::nullopt) : roleId(codeRole);
        u.actif = true;
        u.doitChangerMotDePasse = true;
        return u;
    }
    // Reads the stored row, so that checks bear on the database and not on an object held by the
    // test. The result of firstRow is dereferenced unchecked: the id must exist.
    Utilisateur lire(qint64 id) {
        return Utilisateur::fromMap(
            *db().firstRow(QStringLiteral("SELECT * FROM utilisateurs WHERE id = ?"), {id}));
    }
    // Counts entries of the 'utilisateurs' module only, so whatever other modules journal, such as
    // around a sign-in, cannot disturb the expected numbers.
    int audit(const QString& action) {
        return compter(
            QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE module = 'utilisateurs' AND action = ?"),
            {action});
    }

    // Id of the administrator signed in by SetUp: the target in the self-deactivation checks, and
    // the expected author of journal entries.
    qint64 adminId = 0;
    std::unique_ptr<UtilisateurService> service;
};

// Follows one successful creation through the account row, its establishment links and the
// journal, then checks that a colliding name is refused.
TEST_F(Utilisateurs, CreationNormalisesLinksAndAudits) {
    const qint64 e2 = creerEtablissement(1, QStringLiteral("E2"));
    const qint64 e3 = creerEtablissement(1, QStringLiteral("E3"));
    const qint64 e4 = creerEtablissement(1, QStringLiteral("E4"));
    // The list names e2 twice and omits e4, the account's own establishment. Three links must
    // result: e2 once, e3, then e4 added after the listed ones. The blanks around the name must be
    // gone from the stored row.
    const Utilisateur cree =
        service->ajouterUtilisateur({e2, e2, e3}, QStringLiteral("Caisse2024"),
                                    compte(QStringLiteral("  Marie.K "), QStringLiteral("caissier"), e4));
    // Stops the test here if no id came back, because the id is dereferenced just below.
    ASSERT_TRUE(cree.id);
    const Utilisateur stocke = lire(*cree.id);
    EXPECT_EQ(stocke.nomUtilisateur, QStringLiteral("Marie.K"));
    EXPECT_EQ(stocke.nomUtilisateurNormalise, QStringLiteral("marie.k"));
    EXPECT_FALSE(stocke.uuid.isEmpty());
    EXPECT_EQ(stocke.motDePasseHash.size(), 44);
    // Sorting by rowid returns the links in the order they were inserted, so the comparisons below
    // check the order as well as the content.
    const auto liens = db().rawQuery(
        QStringLiteral(
            "SELECT etablissementId FROM utilisateur_etablissements WHERE utilisateurId = ? ORDER BY rowid"),
        {*cree.id});
    // A fatal check, since the indexing that follows would run past the end of a shorter list.
    ASSERT_EQ(liens.size(), 3);
    EXPECT_EQ(liens[0].value(QStringLiteral("etablissementId")).toLongLong(), e2);
    EXPECT_EQ(liens[1].value(QStringLiteral("etablissementId")).toLongLong(), e3);
    EXPECT_EQ(liens[2].value(QStringLiteral("etablissementId")).toLongLong(), e4);
    EXPECT_EQ(audit(QStringLiteral("creation")), 1);
    // SQLite's instr gives a position counted from 1, and 0 when the text is absent. A count of 0
    // thus means that no entry carries the clear password or its hash in its new values.
    EXPECT_EQ(compter(QStringLiteral(
                          "SELECT COUNT(*) FROM journal_audit WHERE instr(nouvellesValeurs, 'Caisse2024') "
                          "> 0 OR instr(nouvellesValeurs, ?) > 0"),
                      {stocke.motDePasseHash}),
              0);

    // The same name in other letter case or with blanks collides within the enterprise only.
    EXPECT_EQ(messageDe([&] {
                  service->ajouterUtilisateur({}, QStringLiteral("Caisse2024"),
                                              compte(QStringLiteral("MARIE.k"), QStringLiteral("caissier")));
              }),
              UtilisateurService::messageNomUtilise);
    // Still 1: the refused duplicate left no creation entry.
    EXPECT_EQ(audit(QStringLiteral("creation")), 1);
}

// Each attempt departs from an acceptable creation on one point, so the message tells which rule
// stopped it. The final counts show that a refusal leaves neither an account nor a link behind.
TEST_F(Utilisateurs, CreationRefusals) {
    const qint64 autre = creerEntreprise(QStringLiteral("Autre"));
    const qint64 etabAutre = creerEtablissement(autre, QStringLiteral("A1"), true);
    // Belongs to enterprise 1, unlike etabAutre, yet is expected to be refused with the same
    // message: belonging to the right enterprise is not enough.
    const qint64 ferme = creerEtablissement(1, QStringLiteral("F"), false, false);
    struct Cas {
        Utilisateur u;
        QList<qint64> etablissements;
        QString mdp;
        QString message;
    };
    // Two blanks must count as a missing name, so the length is judged after trimming.
    Utilisateur sansNom = compte(QStringLiteral("a"), QStringLiteral("caissier"));
    sansNom.nomComplet = QStringLiteral("  ");
    // The account claims the other enterprise while the session is on enterprise 1.
    Utilisateur autreEntreprise = compte(QStringLiteral("b"), QStringLiteral("caissier"));
    autreEntreprise.entrepriseId = autre;
    const std::vector<Cas> cas{
        {sansNom, {}, QStringLiteral("Caisse2024"), QStringLiteral("Le nom complet est obligatoire.")},
        {compte(QStringLiteral("c"), QStringLiteral("caissier")),
         {},
         QStringLiteral("caissecaisse"),
         QStringLiteral("Le mot de passe doit contenir au moins un chiffre.")},
        {autreEntreprise, {}, QStringLiteral("Caisse2024"), QStringLiteral("Entreprise incompatible.")},
        {compte(QStringLiteral("d"), QStringLiteral("caissier")),
         {etabAutre},
         QStringLiteral("Caisse2024"),
         QStringLiteral("Établissement non autorisé ou entreprise incompatible.")},
        {compte(QStringLiteral("e"), QStringLiteral("caissier")),
         {ferme},
         QStringLiteral("Caisse2024"),
         QStringLiteral("Établissement non autorisé ou entreprise incompatible.")},
        {compte(QStringLiteral("f"), QStringLiteral("super_admin")),
         {},
         QStringLiteral("Caisse2024"),
         QStringLiteral("Le rôle super administrateur ne peut pas être attribué ici.")},
    };
    for (const auto& c : cas)
        EXPECT_EQ(messageDe([&] { service->ajouterUtilisateur(c.etablissements, c.mdp, c.u); }), c.message);
    // Only the role is foreign here; the account itself stays in enterprise 1. The other
    // enterprise's system roles must be initialised first, so that there is a 'caissier' role for
    // roleId to find.
    Utilisateur roleAutre = compte(QStringLiteral("g"), QStringLiteral("caissier"));
    RoleService::initialiserRolesSystemeEntrepriseAvecExecutor(db(), autre);
    roleAutre.roleId = roleId(QStringLiteral("caissier"), autre);
    EXPECT_EQ(messageDe([&] { service->ajouterUtilisateur({}, QStringLiteral("Caisse2024"), roleAutre); }),
              QStringLiteral("Rôle invalide ou provenant d’une autre entreprise."));
    // One account and one link are what SetUp left. A higher count would mean that a refused
    // creation had been partly written.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM utilisateurs")), 1);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM utilisateur_etablissements")), 1);
}

// Keeps at least one active administrator through every step, whether the loss would come from a
// deactivation or from an edit of the role or of the active flag.
TEST_F(Utilisateurs, LastActiveAdministratorIsKept) {
    const qint64 caisse =
        creerCompte(QStringLiteral("caisse"), QStringLiteral("Caisse2024"), QStringLiteral("caissier"));
    // Signed in as the only administrator: own deactivation is refused by both paths, with the
    // messages of their own order of checks.
    EXPECT_EQ(messageDe([&] { service->desactiverUtilisateur(adminId); }),
              QStringLiteral("Vous ne pouvez pas désactiver votre propre compte."));
    // Starts from the stored row so that only the field under test differs. The object is never
    // saved successfully: once its role is changed below, it serves as the same demotion attempt
    // three times, while the set of other administrators varies.
    Utilisateur soi = lire(adminId);
    soi.actif = false;
    EXPECT_EQ(messageDe([&] { service->modifierUtilisateur(soi); }), dernier);
    soi.actif = true;
    soi.roleId = roleId(QStringLiteral("caissier"));
    EXPECT_EQ(messageDe([&] { service->modifierUtilisateur(soi); }), dernier);

    // A second administrator whose role is inactive does not count; an inactive one neither.
    const qint64 second =
        creerCompte(QStringLiteral("second"), mdpAdmin, QStringLiteral("administrateur"), 1, 1, false);
    // The last argument false created the second administrator inactive, so the signed-in one is
    // still the only active one and the demotion stays refused.
    EXPECT_EQ(messageDe([&] { service->modifierUtilisateur(soi); }), dernier);
    // From here two administrators are active, which is what allows one of them to be demoted.
    service->activerUtilisateur(second);
    EXPECT_EQ(audit(QStringLiteral("activation")), 1);
    service->desactiverUtilisateur(caisse); // not an administrator: no guard
    // Now the second administrator can be demoted while the first remains, but not both.
    Utilisateur secondCompte = lire(second);
    // Demoting the second account leaves the signed-in administrator alone again, so the next
    // attempt to demote that one must be refused as before.
    secondCompte.roleId = roleId(QStringLiteral("gerant"));
    service->modifierUtilisateur(secondCompte);
    EXPECT_EQ(lire(second).roleId, roleId(QStringLiteral("gerant")));
    EXPECT_EQ(messageDe([&] { service->modifierUtilisateur(soi); }), dernier);
    // Of all the edits tried, only the second administrator's demotion passed. Refused edits add
    // no entry.
    EXPECT_EQ(audit(QStringLiteral("modification")), 1);
    // The single entry is for the cashier; the refused deactivation of one's own account is not
    // journalled as done.
    EXPECT_EQ(audit(QStringLiteral("desactivation")), 1);
}

// Tries an edit, a password reset and a deactivation on a super administrator, first as an
// ordinary administrator and then as a super administrator, to show that the session makes the
// difference.
TEST_F(Utilisateurs, SuperAdministratorAccountsAreForSuperAdministratorsOnly) {
    const qint64 superId = creerCompte(QStringLiteral("racine"), mdpSuper, QStringLiteral("super_admin"));
    // The same modified object is submitted under both sessions, so the later success cannot come
    // from different data.
    Utilisateur racine = lire(superId);
    racine.nomComplet = QStringLiteral("Renommé");
    const QString refus = UtilisateurService::messageCompteSuperAdministrateur;
    EXPECT_EQ(messageDe([&] { service->modifierUtilisateur(racine); }), refus);
    EXPECT_EQ(messageDe([&] {
                  service->reinitialiserMotDePasse(superId, QStringLiteral("Temp2024x"),
                                                   QStringLiteral("Temp2024x"), true);
              }),
              refus);
    EXPECT_EQ(messageDe([&] { service->desactiverUtilisateur(superId); }), refus);
    // Reads the row again after the three refusals: the name given at creation and the active flag
    // must both have survived.
    const Utilisateur inchange = lire(superId);
    EXPECT_EQ(inchange.nomComplet, QStringLiteral("Nom racine"));
    EXPECT_TRUE(inchange.actif);
    EXPECT_EQ(inchange.motDePasseHash, lire(superId).motDePasseHash);

    // Signed in as the super administrator, the same operations pass.
    auth->deconnecter();
    // The service is not rebuilt after the change of user, so its answers must follow the current
    // session and not the one present at its construction.
    auth->connecter(1, mdpSuper, QStringLiteral("racine"));
    service->modifierUtilisateur(racine);
    EXPECT_EQ(lire(superId).nomComplet, QStringLiteral("Renommé"));
    // A second super administrator is needed as the target, because deactivating one's own account
    // is refused.
    const qint64 autreSuper = creerCompte(QStringLiteral("racine2"), mdpSuper, QStringLiteral("super_admin"));
    service->reinitialiserMotDePasse(autreSuper, QStringLiteral("Temp2024x"), QStringLiteral("Temp2024x"),
                                     true);
    service->desactiverUtilisateur(autreSuper);
    EXPECT_FALSE(lire(autreSuper).actif);
}

// Checks the refusals first, with the stored hash as witness, then a successful reset and its
// journal entry, and lastly a reset of the signed-in user's own password.
TEST_F(Utilisateurs, PasswordResetIsAuditedWithoutThePassword) {
    const qint64 caisse =
        creerCompte(QStringLiteral("caisse"), QStringLiteral("Caisse2024"), QStringLiteral("caissier"));
    const QString avant = lire(caisse).motDePasseHash;
    EXPECT_EQ(messageDe([&] {
                  service->reinitialiserMotDePasse(caisse, QStringLiteral("Temp2024x"),
                                                   QStringLiteral("Temp2024y"), true);
              }),
              QStringLiteral("La confirmation du mot de passe est différente."));
    // The confirmation matches this time, so the refusal comes from the password rule: eight
    // letters and no digit.
    EXPECT_EQ(messageDe([&] {
                  service->reinitialiserMotDePasse(caisse, QStringLiteral("abcdefgh"),
                                                   QStringLiteral("abcdefgh"), true);
              }),
              QStringLiteral("Le mot de passe doit contenir au moins un chiffre."));
    EXPECT_EQ(lire(caisse).motDePasseHash, avant);
    // No account has the id 4242; the password itself is acceptable, which leaves the unknown
    // account as the only reason to refuse.
    EXPECT_EQ(messageDe([&] {
                  service->reinitialiserMotDePasse(4242, QStringLiteral("Temp2024x"),
                                                   QStringLiteral("Temp2024x"), true);
              }),
              QStringLiteral("Utilisateur introuvable."));

    service->reinitialiserMotDePasse(caisse, QStringLiteral("Temp2024x"), QStringLiteral("Temp2024x"), true);
    const Utilisateur apres = lire(caisse);
    EXPECT_NE(apres.motDePasseHash, avant);
    EXPECT_TRUE(apres.doitChangerMotDePasse);
    // The query has no ORDER BY and relies on there being a single such entry. It must therefore
    // run before the administrator's own reset below, which is a second reset.
    const auto entree = db().firstRow(QStringLiteral("SELECT * FROM journal_audit WHERE action = "
                                                     "'reinitialisation_mot_de_passe'"));
    ASSERT_TRUE(entree);
    // The entry separates the account acted on, entiteId, from its author, utilisateurId.
    EXPECT_EQ(entree->value(QStringLiteral("entiteId")).toLongLong(), caisse);
    EXPECT_EQ(entree->value(QStringLiteral("utilisateurId")).toLongLong(), adminId);
    // Iterating over the row visits the value of each column, so a leak into the description or
    // the old values would be caught too. An empty salt would also fail, since contains() is true
    // for an empty text.
    for (const auto& valeur : *entree) {
        EXPECT_FALSE(valeur.toString().contains(QStringLiteral("Temp2024x")));
        EXPECT_FALSE(valeur.toString().contains(apres.motDePasseHash));
        EXPECT_FALSE(valeur.toString().contains(apres.motDePasseSalt));
    }

    // The reset of one's own password with the flag is published at once through the reload.
    service->reinitialiserMotDePasse(adminId, QStringLiteral("Temp2024x"), QStringLiteral("Temp2024x"), true);
    // Reads the session without signing in again: the flag must already be visible in the
    // published value.
    ASSERT_TRUE(session->value());
    EXPECT_TRUE(session->value()->utilisateur.doitChangerMotDePasse);
}

// Covers the order of the list, then the refusal of the same service to a cashier.
TEST_F(Utilisateurs, ListingAndPermissionChecks) {
    creerCompte(QStringLiteral("zoe"), QStringLiteral("Caisse2024"), QStringLiteral("caissier"));
    creerCompte(QStringLiteral("bob"), QStringLiteral("Caisse2024"), QStringLiteral("caissier"), 1, 1, false);
    creerCompte(QStringLiteral("Alice"), QStringLiteral("Caisse2024"), QStringLiteral("caissier"));
    const auto liste = service->listerUtilisateursDuContexte();
    QStringList noms;
    for (const auto& u : liste)
        noms << u.nomUtilisateur;
    // Active accounts come first, then names sort without regard to case. "admin" precedes "Alice"
    // because d comes before l, whereas a plain comparison of codes would put the capital A first.
    // "bob" was created inactive and so comes after "zoe".
    EXPECT_EQ(noms, (QStringList{QStringLiteral("admin"), QStringLiteral("Alice"), QStringLiteral("zoe"),
                                 QStringLiteral("bob")}));

    auth->deconnecter();
    auth->connecter(1, QStringLiteral("Caisse2024"), QStringLiteral("zoe"));
    // The type of the exception is checked here and not its message, which sets a missing
    // permission apart from the business refusals of the other tests.
    EXPECT_THROW(service->listerUtilisateursDuContexte(), PermissionRefuseeException);
    EXPECT_THROW(service->desactiverUtilisateur(adminId), PermissionRefuseeException);
    EXPECT_TRUE(lire(adminId).actif);
}

// Passes names through creation, edit and sign-in to check three things: characters that cannot be
// seen are refused, lengths are bounded, and two names that fold to the same form cannot coexist.
TEST_F(Utilisateurs, NamesRefuseInvisibleCharactersOverlongTextsAndLookAlikes) {
    const QString invisibleNom = QStringLiteral(
        "Le nom d’utilisateur ne doit contenir ni caractère de contrôle ni caractère invisible.");
    const QString invisibleComplet =
        QStringLiteral("Le nom complet ne doit contenir ni caractère de contrôle ni caractère invisible.");
    // quoi labels a failing case in the output. An empty message means that the creation is
    // expected to succeed.
    struct Cas {
        const char* quoi;
        QString nomUtilisateur;
        QString nomComplet;
        QString message;
    };
    const QString nomUtile = QStringLiteral("Nom correct");
    // Order matters, as accepted cases stay in the database. The Kelvin sign U+212A folds to k, so
    // its case stores "kaisse" and the plain spelling after it collides; the ligature U+FB01 does
    // the same for "fichier". Lengths are tested one past the limit: 65 for 64, and 121 for 120.
    const std::vector<Cas> cas{
        {"zero-width space", QStringLiteral("ad\u200Bmin"), nomUtile, invisibleNom},
        {"start of heading", QStringLiteral("caisse\u0001"), nomUtile, invisibleNom},
        {"left-to-right mark", QStringLiteral("ad\u200Emin"), nomUtile, invisibleNom},
        {"Hangul filler", QStringLiteral("ad\u3164min"), nomUtile, invisibleNom},
        {"variation selector", QStringLiteral("caisse\uFE0F"), nomUtile, invisibleNom},
        {"line feed in the full name", QStringLiteral("marie"), QStringLiteral("Marie\nKamga"),
         invisibleComplet},
        {"zero-width joiner in the full name", QStringLiteral("marie"), QStringLiteral("Ma\u200Drie"),
         invisibleComplet},
        {"65 characters", QString(65, QLatin1Char('a')), nomUtile,
         QStringLiteral("Le nom d’utilisateur ne doit pas dépasser 64 caractères.")},
        {"one megabyte", QString(1 << 20, QLatin1Char('a')), nomUtile,
         QStringLiteral("Le nom d’utilisateur ne doit pas dépasser 64 caractères.")},
        {"121-character full name", QStringLiteral("marie"), QString(121, QLatin1Char('M')),
         QStringLiteral("Le nom complet ne doit pas dépasser 120 caractères.")},
        // Compatibility and case folding make these the existing "admin".
        {"full-width letters", QStringLiteral("ＡＤＭＩＮ"), nomUtile, UtilisateurService::messageNomUtilise},
        {"capitals", QStringLiteral(" Admin "), nomUtile, UtilisateurService::messageNomUtilise},
        {"Kelvin sign for k", QStringLiteral("\u212Aaisse"), nomUtile, QString()},
        {"plain k after the Kelvin sign", QStringLiteral("kaisse"), nomUtile,
         UtilisateurService::messageNomUtilise},
        {"fi ligature", QStringLiteral("\uFB01chier"), nomUtile, QString()},
        {"plain fi after the ligature", QStringLiteral("FICHIER"), nomUtile,
         UtilisateurService::messageNomUtilise},
    };
    for (const auto& c : cas) {
        Utilisateur u = compte(c.nomUtilisateur, QStringLiteral("caissier"));
        u.nomComplet = c.nomComplet;
        const auto message =
            messageDe([&] { service->ajouterUtilisateur({}, QStringLiteral("Caisse2024"), u); });
        // messageDe yields "<aucune erreur>" when nothing is thrown, hence the translation of an
        // empty expected message.
        EXPECT_EQ(message, c.message.isEmpty() ? QStringLiteral("<aucune erreur>") : c.message) << c.quoi;
    }
    // The administrator plus the two accepted cases, the Kelvin sign and the ligature.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM utilisateurs")), 3);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM utilisateurs WHERE nomUtilisateurNormalise IN "
                                     "('kaisse', 'fichier')")),
              2);
    // Nothing refused reached the journal.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE length(description) > 200 OR "
                                     "length(nouvellesValeurs) > 1000")),
              0);

    // An edit obeys the same rules as a creation.
    Utilisateur modifie = lire(adminId);
    modifie.nomComplet = QStringLiteral("Chef\u200B");
    EXPECT_EQ(messageDe([&] { service->modifierUtilisateur(modifie); }), invisibleComplet);
    // The loop kept no ids, so the account is found by its folded form; its displayed name still
    // holds the Kelvin sign.
    const qint64 kaisse =
        db().scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE nomUtilisateurNormalise = 'kaisse'"))
            ->toLongLong();
    Utilisateur renomme = lire(kaisse);
    // Full-width small letters fold to "admin", which another account holds, so a rename meets the
    // same uniqueness rule as a creation.
    renomme.nomUtilisateur = QStringLiteral("ａｄｍｉｎ");
    EXPECT_EQ(messageDe([&] { service->modifierUtilisateur(renomme); }),
              UtilisateurService::messageNomUtilise);

    // The sign-in finds an account whatever form of its name is typed.
    EXPECT_EQ(auth->connecter(1, QStringLiteral("Caisse2024"), QStringLiteral("KAISSE")).utilisateur.id,
              kaisse);
}

// NUL and the bidirectional embeddings, overrides and isolates are dropped from both names
// (they cut a name short or make it read backwards on a receipt and in the journal); what is
// left is judged and stored, and the name typed as at its creation still signs in.
TEST_F(Utilisateurs, NamesLoseNulAndBidirectionalControlsAndStillSignIn) {
    // Pairs the names as typed with the names expected in the database, so that each case can sign
    // in with both forms.
    struct Cas {
        const char* quoi;
        QString nomUtilisateur;
        QString nomComplet;
        QString loginStocke;
        QString nomStocke;
    };
    // NUL is joined as QChar(0) because \0 written directly before the 1 would be read as one
    // octal escape. In the last case the blanks lie inside the embedding: trimming before the
    // controls are removed would leave " Paul Biya " with its blanks, so the removal has to come
    // first.
    const std::vector<Cas> cas{
        {"NUL inside the user name", QStringLiteral("caisse") + QChar(0) + QStringLiteral("1"),
         QStringLiteral("Awa Koné"), QStringLiteral("caisse1"), QStringLiteral("Awa Koné")},
        {"override at the end", QStringLiteral("nimda\u202E"), QStringLiteral("Moussa"),
         QStringLiteral("nimda"), QStringLiteral("Moussa")},
        {"isolates and blanks around", QStringLiteral(" \u2066Marie\u2069 "),
         QStringLiteral("\u202BMarie\u202C Kamga") + QChar(0), QStringLiteral("Marie"),
         QStringLiteral("Marie Kamga")},
        {"embedding that hides a blank", QStringLiteral("paul"), QStringLiteral("\u202A Paul Biya \u202D"),
         QStringLiteral("paul"), QStringLiteral("Paul Biya")},
    };
    for (const auto& c : cas) {
        Utilisateur u = compte(c.nomUtilisateur, QStringLiteral("caissier"));
        u.nomComplet = c.nomComplet;
        // Stays empty if the creation throws, and the rest of the case is then skipped, having no
        // account to read.
        std::optional<qint64> id;
        EXPECT_EQ(
            messageDe([&] { id = service->ajouterUtilisateur({}, QStringLiteral("Caisse2024"), u).id; }),
            QStringLiteral("<aucune erreur>"))
            << c.quoi;
        if (!id)
            continue;
        const Utilisateur stocke = lire(*id);
        EXPECT_EQ(stocke.nomUtilisateur, c.loginStocke) << c.quoi;
        // A plain toLower() is enough as the expected value, since these stored names hold only
        // ASCII characters.
        EXPECT_EQ(stocke.nomUtilisateurNormalise, c.loginStocke.toLower()) << c.quoi;
        EXPECT_EQ(stocke.nomComplet, c.nomStocke) << c.quoi;
        // As typed at the creation, and as stored.
        for (const QString& tape : {c.nomUtilisateur, c.loginStocke}) {
            std::optional<qint64> connecte;
            EXPECT_EQ(messageDe([&] {
                          connecte = auth->connecter(1, QStringLiteral("Caisse2024"), tape).utilisateur.id;
                      }),
                      QStringLiteral("<aucune erreur>"))
                << c.quoi;
            // Compares two optionals. The id is known to be set here, so a failed sign-in, which
            // leaves connecte empty, is reported as a mismatch.
            EXPECT_EQ(connecte, id) << c.quoi;
        }
        // The sign-ins above replaced the session with a cashier's, and the next creation needs
        // the administrator's.
        auth->connecter(1, mdpAdmin, QStringLiteral("admin"));
    }
    // The journal holds the names as stored.
    for (const QString& controle :
         {QStringLiteral("\u202E"), QStringLiteral("\u202B"), QStringLiteral("\u2066")})
        EXPECT_EQ(
            compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE instr(description, ?) > 0 OR "
                                   "instr(nouvellesValeurs, ?) > 0"),
                    {controle, controle}),
            0);
    // The full name of this case was typed with an embedding and a NUL; the description must be
    // built from the cleaned form.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE description = ?"),
                      {QStringLiteral("Création de l’utilisateur Marie Kamga")}),
              1);

    // Uniqueness is judged on what is left: "adm<override>in" is the existing "admin".
    EXPECT_EQ(messageDe([&] {
                  service->ajouterUtilisateur(
                      {}, QStringLiteral("Caisse2024"),
                      compte(QStringLiteral("adm\u202Ein"), QStringLiteral("caissier")));
              }),
              UtilisateurService::messageNomUtilise);
    // A name of nothing but those characters is an empty name.
    Utilisateur vide = compte(QStringLiteral("\u202E\u2066"), QStringLiteral("caissier"));
    // The controls are removed before the presence check, so the message is that of a missing name
    // and not that of an invisible character.
    EXPECT_EQ(messageDe([&] { service->ajouterUtilisateur({}, QStringLiteral("Caisse2024"), vide); }),
              QStringLiteral("Le nom d’utilisateur est obligatoire."));

    // An edit is cleaned the same way.
    const qint64 paul =
        db().scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE nomUtilisateur = 'paul'"))
            ->toLongLong();
    Utilisateur renomme = lire(paul);
    renomme.nomComplet = QStringLiteral("Paul\u202E Biya");
    renomme.nomUtilisateur = QStringLiteral("\u2067paul.b");
    // Both names are changed in one edit; the reads below check that the folded form followed the
    // new user name.
    EXPECT_EQ(messageDe([&] { service->modifierUtilisateur(renomme); }), QStringLiteral("<aucune erreur>"));
    EXPECT_EQ(lire(paul).nomComplet, QStringLiteral("Paul Biya"));
    EXPECT_EQ(lire(paul).nomUtilisateur, QStringLiteral("paul.b"));
    EXPECT_EQ(lire(paul).nomUtilisateurNormalise, QStringLiteral("paul.b"));

    // A failed attempt counts against the account's name whichever way it was typed.
    auth->deconnecter();
    // Only requires that some error occurs; the counter checked next tells whose name was charged.
    EXPECT_NE(
        messageDe([&] { auth->connecter(1, QStringLiteral("Mauvais2024"), QStringLiteral("nimda\u202E")); }),
        QStringLiteral("<aucune erreur>"));
    // Exactly 1 under the clean name, although the attempt was typed with an override: without the
    // cleaning, the failure would be counted under another spelling.
    EXPECT_EQ(auth->echecsConsecutifs(1, QStringLiteral("nimda")), 1);

    // An account stored before names were cleaned, still holding an override, signs in as
    // its name is typed.
    const qint64 ancien =
        creerCompte(QStringLiteral("vieux\u202E"), QStringLiteral("Vieux2024"), QStringLiteral("caissier"));
    // creerCompte does not go through the service, which is how this account comes to keep a name
    // that ajouterUtilisateur would have cleaned.
    std::optional<qint64> connecte;
    EXPECT_EQ(
        messageDe([&] {
            connecte =
                auth->connecter(1, QStringLiteral("Vieux2024"), QStringLiteral("vieux\u202E")).utilisateur.id;
        }),
        QStringLiteral("<aucune erreur>"));
    EXPECT_EQ(connecte, ancien);
}

// Accounts written when the name was only trimmed and lowered: the opening brings them to
// the folded form, except one of two look-alikes made back then, and each account is still
// the one its own name signs in to.
TEST_F(Utilisateurs, AccountsStoredBeforeTheFoldingAreFoldedAtOpeningAndStillFound) {
    // formeApres is the normalised name expected after the reopening. The id is filled in once the
    // account is created, which is why the list below is not const.
    struct Compte {
        const char* quoi;
        QString nom;
        QString motDePasse;
        QString formeApres;
        qint64 id = 0;
    };
    std::vector<Compte> comptes{
        {"fi ligature", QStringLiteral("\uFB01chier"), QStringLiteral("Fichier2024"),
         QStringLiteral("fichier")},
        {"full-width letters", QStringLiteral("ＣＡＩＳＳＥ"), QStringLiteral("Caisse2024"),
         QStringLiteral("caisse")},
        {"plain name of a look-alike pair", QStringLiteral("marie"), QStringLiteral("Marie2024"),
         QStringLiteral("marie")},
        // Its folded form is taken: it keeps the one it had.
        {"full-width twin of the pair", QStringLiteral("Ｍａｒｉｅ"), QStringLiteral("Jumelle2024"),
         QStringLiteral("ｍａｒｉｅ")},
    };
    for (auto& c : comptes)
        c.id = creerCompte(c.nom, c.motDePasse, QStringLiteral("caissier"));
    // Confirms the starting point: the fixture stored the ligature unfolded. Were it already
    // folded, the reopening would have nothing to change and the test would prove nothing.
    ASSERT_EQ(lire(comptes[0].id).nomUtilisateurNormalise, QStringLiteral("\uFB01chier"));

    // Closing and reopening the database sets off the folding. The service is dropped before
    // redemarrer() and built again afterwards, so that it uses the security objects the fixture
    // holds from then on.
    base.helper().fermerPourMaintenance();
    base.helper().rouvrirApresMaintenance();
    service.reset();
    redemarrer();
    service = std::make_unique<UtilisateurService>(base.helper(), *securite, *securite, *contexte, *journal,
                                                   hasher, m_horlogeMachine);
    for (const auto& c : comptes)
        EXPECT_EQ(lire(c.id).nomUtilisateurNormalise, c.formeApres) << c.quoi;
    // Nothing may be reported as pending, even though the full-width twin keeps its old form: an
    // unresolvable pair must not count as unfinished work.
    EXPECT_FALSE(SchemaProjectSteps::restentAFaire(db()));

    struct Connexion {
        QString tape;
        QString motDePasse;
        qint64 attendu;
    };
    // The four accounts have different passwords, so reaching the wrong one fails the sign-in.
    // "MARIE" must lead to the plain account. The full-width spelling would fold to that same
    // name, yet it must reach the twin, so the unfolded lower-case form has to be considered as
    // well.
    const std::vector<Connexion> connexions{
        {QStringLiteral("\uFB01chier"), comptes[0].motDePasse, comptes[0].id},
        {QStringLiteral("FICHIER"), comptes[0].motDePasse, comptes[0].id},
        {QStringLiteral("caisse"), comptes[1].motDePasse, comptes[1].id},
        {QStringLiteral("ＣＡＩＳＳＥ"), comptes[1].motDePasse, comptes[1].id},
        {QStringLiteral("MARIE"), comptes[2].motDePasse, comptes[2].id},
        {QStringLiteral("Ｍａｒｉｅ"), comptes[3].motDePasse, comptes[3].id},
    };
    for (const auto& c : connexions) {
        std::optional<qint64> id;
        const auto message = messageDe([&] { id = auth->connecter(1, c.motDePasse, c.tape).utilisateur.id; });
        EXPECT_EQ(message, QStringLiteral("<aucune erreur>")) << c.tape.toStdString();
        // An empty optional never equals a plain value, so a sign-in that threw fails here too.
        EXPECT_EQ(id, c.attendu) << c.tape.toStdString();
    }

    // The folded forms keep new look-alikes out.
    auth->connecter(1, mdpAdmin, QStringLiteral("admin"));
    // "Fichier" and "Caisse" collide with names that only the folding produced, and the full-width
    // one with the pair. The accounts fixed at opening thus take part in the uniqueness check like
    // new ones.
    for (const QString& nom :
         {QStringLiteral("Fichier"), QStringLiteral("Caisse"), QStringLiteral("ｍａｒｉｅ")})
        EXPECT_EQ(messageDe([&] {
                      service->ajouterUtilisateur({}, QStringLiteral("Caisse2024"),
                                                  compte(nom, QStringLiteral("caissier")));
                  }),
                  UtilisateurService::messageNomUtilise)
            << nom.toStdString();
}
