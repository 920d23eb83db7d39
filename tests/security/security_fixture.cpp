/*
 * Builds the chain of security services used by the test fixtures and writes test rows straight
 * into the database. All services share one session notifier, so a sign-in made through auth is
 * seen by the contexts and the journal. The SQL helpers bypass the services and their permission
 * checks, which lets a test prepare data before anyone has signed in. Accounts need an existing
 * role and establishment, so those rows come first.
 */
#include "security_fixture.h"

#include "core/date_iso.h"

namespace zelvan::test {

namespace {
// Derivations are slow; each password of the tests is hashed once per run.
PasswordHashResult hashDe(const QString& motDePasse) {
    // Keyed by the clear password and kept for the whole process. Accounts with the same password
    // therefore share the same hash and salt, as c1 and c2 do in the role tests.
    static QHash<QString, PasswordHashResult> cache;
    auto it = cache.find(motDePasse);
    if (it == cache.end())
        it = cache.insert(motDePasse, Argon2idPasswordHasher().hacher(motDePasse));
    return it.value();
}
} // namespace

SecuriteTest::SecuriteTest() {
    base.db();
    construire();
}

// Releases the services in the reverse of their building order, so none outlives another that it
// was given by reference.
SecuriteTest::~SecuriteTest() {
    auth.reset();
    journal.reset();
    contexte.reset();
    securite.reset();
    session.reset();
}

// Each service is created after those it takes as arguments: the notifier first, and auth last
// because it needs all the others.
void SecuriteTest::construire() {
    session = std::make_unique<AuthSessionNotifier>();
    securite = std::make_unique<SecurityContextService>(*session);
    contexte = std::make_unique<EnterpriseContextService>(base.helper(), *session, m_horlogeMachine);
    journal = std::make_unique<JournalAuditService>(base.helper(), *securite, *contexte, m_horlogeMachine);
    auth = std::make_unique<AuthentificationService>(base.helper(), *session, *securite, *contexte, *journal,
                                                     m_horloge);
}

// Imitates a restart: the stored data stays in base, while the session begins empty. References to
// the old services dangle afterwards, so anything a test built on them must be rebuilt as well.
void SecuriteTest::redemarrer() {
    auth.reset();
    journal.reset();
    contexte.reset();
    securite.reset();
    session.reset();
    construire();
}

// Without an enterprise it looks for a global role, using IS NULL because "= NULL" matches no row
// in SQL. Returns 0 when no role is found.
qint64 SecuriteTest::roleId(const QString& code, std::optional<qint64> entrepriseId) {
    const auto id =
        entrepriseId
            ? db().scalar(QStringLiteral("SELECT id FROM roles WHERE code = ? AND entrepriseId = ?"),
                          {code, *entrepriseId})
            : db().scalar(QStringLiteral("SELECT id FROM roles WHERE code = ? AND entrepriseId IS NULL"),
                          {code});
    return id ? id->toLongLong() : 0;
}

// Adds the enterprise row only; its roles exist once a test seeds them. The uuid is derived from
// the name, so use a different name for each enterprise.
qint64 SecuriteTest::creerEntreprise(const QString& nom) {
    const QString maintenant = DateIso::maintenantLocal();
    return db().rawInsert(
        QStringLiteral("INSERT INTO entreprises (uuid, raisonSociale, nomCommercial, actif, "
                       "dateCreation, dateModification) VALUES (?, ?, ?, 1, ?, ?)"),
        {QStringLiteral("uuid-") + nom, nom, nom, maintenant, maintenant});
}

qint64 SecuriteTest::creerEtablissement(qint64 entrepriseId, const QString& code, bool principal,
                                        bool actif) {
    const QString maintenant = DateIso::maintenantLocal();
    // The code also serves as name and as part of the uuid, which does not include the enterprise.
    // Use distinct codes even across enterprises.
    return db().rawInsert(
        QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, "
                       "dateCreation, dateModification) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("uuid-etab-") + code, entrepriseId, code, code, principal ? 1 : 0, actif ? 1 : 0,
         maintenant, maintenant});
}

qint64 SecuriteTest::creerCompte(const QString& nomUtilisateur, const QString& motDePasse,
                                 const QString& codeRole, qint64 entrepriseId, qint64 etablissementId,
                                 bool actif, bool doitChanger) {
    const auto hash = hashDe(motDePasse);
    // super_admin is stored without an enterprise, so it needs the global lookup; other codes are
    // sought within the account's own enterprise.
    const qint64 role = codeRole == QStringLiteral("super_admin") ? roleId(codeRole, std::nullopt)
                                                                  : roleId(codeRole, entrepriseId);
    // The name is stored as given and again trimmed and in lower case. The uuid joins name and
    // enterprise, so admin in enterprise 1 gets "uuid-admin1".
    const qint64 id = db().rawInsert(
        QStringLiteral(
            "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
            "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, doitChangerMotDePasse, "
            "dateCreation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("uuid-") + nomUtilisateur + QString::number(entrepriseId), entrepriseId,
         etablissementId, QStringLiteral("Nom ") + nomUtilisateur, nomUtilisateur,
         nomUtilisateur.trimmed().toLower(), hash.motDePasseHash, hash.motDePasseSalt, role, actif ? 1 : 0,
         doitChanger ? 1 : 0, DateIso::maintenantLocal()});
    // The establishment is recorded twice, on the account and in this link table, where further
    // establishments can be added.
    db().rawInsert(
        QStringLiteral(
            "INSERT INTO utilisateur_etablissements (utilisateurId, etablissementId) VALUES (?, ?)"),
        {id, etablissementId});
    return id;
}

// An absent key gives a null QString rather than an error.
QString SecuriteTest::parametre(const QString& cle) {
    const auto valeur = db().scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ?"), {cle});
    return valeur ? valeur->toString() : QString();
}

// The result is dereferenced unchecked, so the query must return a row. SELECT COUNT(*) does so
// even when nothing matches, giving 0.
int SecuriteTest::compter(const QString& sql, const QVariantList& arguments) {
    return db().scalar(sql, arguments)->toInt();
}

} // namespace zelvan::test
