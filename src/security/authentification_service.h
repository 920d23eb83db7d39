#pragma once

#include "core/database_executor.h"
#include "core/invalidation_session.h"
#include "security/auth_result.h"
#include "security/auth_session_notifier.h"
#include "security/password_hash_result.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvan {

class AuthSessionService;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class JournalAuditService;
class PasswordHasher;
class PermissionAuthorizer;
class RoleService;
class SecurityContextService;
class UtilisateurService;
class VerrouillageConnexion;

// Signs staff in and out, keeps the sign-in across restarts and publishes the signed-in
// user on `session`. Failed attempts (sign-in, re-authentication, current-password check)
// feed a growing lock-out per enterprise and user name, kept in the database
// (VerrouillageConnexion); an unknown name costs the same password check as a known one.
//
// Every operation is synchronous and may be called from a worker thread: the password
// derivation is slow (tens of milliseconds and 19 MiB), so pages run `connecter`,
// `creerPremierAdministrateur`, `changerMotDePasse` and `reauthentifierUtilisateurCourant`
// off the UI thread. The lock-out state is guarded; a second `connecter` while one runs is
// refused with "Une connexion est déjà en cours.".
class AuthentificationService : public InvalidationSession {
public:
    static inline const QString messageConnexionEnCours = QStringLiteral("Une connexion est déjà en cours.");
    static inline const QString messageIdentifiantsIncorrects =
        QStringLiteral("Nom d’utilisateur ou mot de passe incorrect.");

    // `horloge` dates the sign-ins, the stored records and the lock-outs. `hasher` null: Argon2id.
    AuthentificationService(DatabaseHelper& databaseHelper, AuthSessionNotifier& session,
                            SecurityContextService& securite, EnterpriseContextService& contexte,
                            JournalAuditService& journal, Horloge& horloge,
                            std::shared_ptr<const PasswordHasher> hasher = nullptr);
    ~AuthentificationService() override;
    AuthentificationService(const AuthentificationService&) = delete;
    AuthentificationService& operator=(const AuthentificationService&) = delete;

    AuthResult connecter(qint64 entrepriseId, const QString& motDePasse, const QString& nomUtilisateur);
    // The stored sign-in, loaded and published; absent (and the stored record deleted) when it
    // no longer leads to a usable account. Never throws.
    std::optional<AuthResult> restaurerSession();
    // True while the database holds no active administrator (active account, active
    // administrative role, active enterprise) at all: exactly when `creerPremierAdministrateur`
    // is allowed. The enterprise argument is accepted for its callers; it does not narrow the
    // answer, since an enterprise that lacks an administrator while another has one gets it
    // from that administrator through the user accounts.
    bool initialisationRequise(std::optional<qint64> entrepriseId = std::nullopt);
    AuthResult creerPremierAdministrateur(const QString& confirmation, qint64 entrepriseId,
                                          qint64 etablissementId, const QString& motDePasse,
                                          const QString& nomComplet, const QString& nomUtilisateur);
    AuthResult changerMotDePasse(const QString& confirmation, const QString& motDePasseActuel,
                                 const QString& nouveauMotDePasse);
    // Re-checks the signed-in user's password (before a data reset). A wrong password counts
    // toward the lock-out, and nothing is checked while it is locked.
    bool reauthentifierUtilisateurCourant(const QString& motDePasse);
    // Re-reads the signed-in account, its role, enterprise, establishments and codes. A reload
    // overtaken by a publication, sign-out or newer reload changes nothing.
    std::optional<AuthResult> rechargerAutorisations();
    void deconnecter();
    // After a reset of commercial data: forgets the sign-in without an audit entry.
    void invaliderApresReinitialisation(const std::function<void()>& callback) override;

    AuthSessionNotifier& session() { return m_session; }

    // The lock-out of one user name of one enterprise as it stands (the name as typed).
    int echecsConsecutifs(qint64 entrepriseId, const QString& nomUtilisateur);
    std::optional<QDateTime> verrouilleJusqua(qint64 entrepriseId, const QString& nomUtilisateur);

private:
    struct Verrou;

    AuthResult chargerResultat(const Utilisateur& utilisateur, bool activer);
    std::optional<SqlRow> chercherCompte(qint64 entrepriseId, const QString& nomUtilisateur,
                                         const QString& normalise);
    qint64 choisirEtablissement(const QList<Etablissement>& autorises, const Utilisateur& utilisateur);
    [[noreturn]] void echecIdentifiants(qint64 entrepriseId, const QString& nomNormalise);
    // The check an unknown name costs: a derivation like a real one, against a hash made once.
    void verifierLeurre(const QString& motDePasse);
    static bool administrateurActifExiste(DatabaseExecutor& executor);
    static void exigerEntreprise(DatabaseExecutor& executor, qint64 entrepriseId);
    static void exigerEtablissement(DatabaseExecutor& executor, qint64 etablissementId, qint64 entrepriseId);
    void publierSession(const AuthResult& resultat);
    void invaliderSession();
    bool sessionCorrespond(quint64 ticket, qint64 utilisateurId, qint64 entrepriseId,
                           qint64 etablissementId) const;
    quint64 leverGeneration();
    QDateTime maintenant() const;
    void auditer(const QString& action, const QString& description, std::optional<qint64> entiteId);
    // Publishes the sign-in again with the enterprise context's establishment when it is
    // one of the user's and differs from the published one.
    void suivreContexte();

    DatabaseHelper& m_db;
    AuthSessionNotifier& m_session;
    EnterpriseContextService& m_contexte;
    Horloge& m_horloge;
    std::shared_ptr<const PasswordHasher> m_hasher;
    std::unique_ptr<PermissionAuthorizer> m_bootstrapAuthorizer;
    std::unique_ptr<AuthSessionService> m_sessions;
    std::unique_ptr<UtilisateurService> m_utilisateurs;
    std::unique_ptr<RoleService> m_roles;
    JournalAuditService& m_journal;
    std::unique_ptr<VerrouillageConnexion> m_verrouillage;

    QMetaObject::Connection m_suiviContexte;
    mutable std::mutex m_etat;
    std::optional<PasswordHashResult> m_leurre;
    bool m_connexionEnCours = false;
    quint64 m_generationSession = 0;
};

} // namespace zelvan
