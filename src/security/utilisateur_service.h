#pragma once

#include "core/database_executor.h"
#include "security/password_hash_result.h"
#include "security/role.h"
#include "security/utilisateur.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zelvan {

class CrochetSecuriteEntreprise;

class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PasswordHasher;
class PermissionAuthorizer;
class SecurityContextService;

// The local accounts of the active enterprise: listing, creation, modification, change of
// status and temporary passwords. Never lets an enterprise lose its last active
// administrator, and only a super administrator touches a super administrator's account.
class UtilisateurService {
public:
    static inline const QString messageDernierAdministrateur = QStringLiteral(
        "Le dernier administrateur actif ne peut pas être désactivé ou perdre son rôle administratif.");
    static inline const QString messageNomUtilise =
        QStringLiteral("Ce nom d’utilisateur est déjà utilisé dans cette entreprise.");
    static inline const QString messageCompteSuperAdministrateur =
        QStringLiteral("Seul un super administrateur peut modifier le compte d’un super administrateur.");

    // `securityContext` gives the signed-in user's id and role and reloads the rights after a
    // change; `journal` receives the audit entries.
    UtilisateurService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                       SecurityContextService& securityContext, EnterpriseContextService& contexte,
                       AuditWriter& journal, const PasswordHasher& hasher, Horloge& horloge);
    ~UtilisateurService();

    QList<Utilisateur> listerUtilisateursDuContexte();
    Utilisateur ajouterUtilisateur(const QList<qint64>& etablissementIds, const QString& motDePasse,
                                   const Utilisateur& utilisateur);
    // Inside the caller's transaction; asks no permission and writes no audit entry.
    Utilisateur ajouterUtilisateurDansTransaction(DatabaseExecutor& transaction,
                                                  const QList<qint64>& etablissementIds,
                                                  const PasswordHashResult& hash,
                                                  const Utilisateur& utilisateur);
    void modifierUtilisateur(const Utilisateur& utilisateur);
    void activerUtilisateur(qint64 utilisateurId);
    void desactiverUtilisateur(qint64 utilisateurId);
    void reinitialiserMotDePasse(qint64 utilisateurId, const QString& motDePasseTemporaire,
                                 const QString& confirmation, bool doitChangerMotDePasse);

    // The hook told of each change of an account inside its transaction; null: nobody.
    void brancherCrochetSecurite(const CrochetSecuriteEntreprise* crochet);

private:
    void notifierSecurite(DatabaseExecutor& txn, qint64 entrepriseId, qint64 etablissementId,
                          qint64 utilisateurId) const;
    static void validerUtilisateur(const Utilisateur& utilisateur);
    void exigerRoleValide(DatabaseExecutor& executor, qint64 roleId, qint64 entrepriseId);
    static void verifierEtablissements(DatabaseExecutor& executor, const QList<qint64>& ids,
                                       qint64 entrepriseId);
    void changerActif(qint64 utilisateurId, bool actif);
    static Role roleParId(DatabaseExecutor& executor, qint64 roleId);
    static bool estAdministrateur(const Role& role);
    static int compterAdministrateursActifs(DatabaseExecutor& executor, qint64 entrepriseId,
                                            qint64 utilisateurId);
    static void exigerAutreAdministrateurActif(DatabaseExecutor& executor, qint64 entrepriseId,
                                               qint64 utilisateurId);
    void exigerDroitSurCompte(const Role& roleDuCompte) const;
    std::optional<qint64> idUtilisateurConnecte() const;
    std::optional<QString> codeRoleConnecte() const;
    void rechargerSecurite();
    void auditer(const QString& action, const QString& description, qint64 entiteId,
                 const QVariantMap& valeurs);

    DatabaseHelper& m_db;
    SecurityContextService& m_security;
    PermissionAuthorizer& m_authorizer;
    const PasswordHasher& m_hasher;
    EnterpriseContextService& m_contextService;
    AuditWriter& m_journal;
    Horloge& m_horloge;
    const CrochetSecuriteEntreprise* m_crochetSecurite = nullptr;
};

} // namespace zelvan
