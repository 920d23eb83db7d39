#pragma once

#include "core/crochet_securite_entreprise.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace zelvan {

class AuthSessionNotifier;
class AuthentificationService;
class InvalidationSession;
class JournalAuditService;
class PasswordHasher;
class PermissionService;
class RoleService;
class SecurityContextService;
class UtilisateurService;
struct ServicesSocle;

// The security subsystem's services: the sign-in, the permission catalogue, the roles and
// the accounts, over the security context and the audit journal that the shared base is
// made of (the root builds those two first, as every subsystem checks and records through
// them).
class ServicesSecurite {
public:
    // `hasher` null: Argon2id.
    ServicesSecurite(ServicesSocle& socle, SecurityContextService& contexteSecurite,
                     JournalAuditService& journal, std::shared_ptr<const PasswordHasher> hasher = nullptr);
    ~ServicesSecurite();
    ServicesSecurite(const ServicesSecurite&) = delete;
    ServicesSecurite& operator=(const ServicesSecurite&) = delete;

    AuthSessionNotifier& session();
    SecurityContextService& contexteSecurite() { return m_contexteSecurite; }
    JournalAuditService& journal() { return m_journal; }
    const PasswordHasher& hasher() const { return *m_hasher; }
    AuthentificationService& authentification() { return *m_authentification; }
    // The sign-in as the data reset sees it: what it ends once the data are gone.
    InvalidationSession& invalidationSession();
    PermissionService& permissions() { return *m_permissions; }
    RoleService& roles() { return *m_roles; }
    UtilisateurService& utilisateurs() { return *m_utilisateurs; }
    // Where the principal device hears, inside their transactions, the changes of accounts,
    // roles and establishment grants.
    CrochetSecuriteEntreprise& crochetSecurite() { return m_crochetSecurite; }

    // Whether this device receives its accounts, roles and grants from the principal device
    // (a joining device): the user pages then say where accounts are managed and offer no
    // edit, since the next snapshot would overwrite it. The root sets it from the device's
    // pairing, with an answer kept in memory (the pages ask it on the window's thread).
    // Unset: accounts are managed on this device.
    void setComptesGeresAilleurs(std::function<bool()> question) {
        m_comptesGeresAilleurs = std::move(question);
    }
    bool comptesGeresAilleurs() const { return m_comptesGeresAilleurs && m_comptesGeresAilleurs(); }

private:
    SecurityContextService& m_contexteSecurite;
    JournalAuditService& m_journal;
    std::shared_ptr<const PasswordHasher> m_hasher;
    std::unique_ptr<AuthentificationService> m_authentification;
    std::unique_ptr<PermissionService> m_permissions;
    std::unique_ptr<RoleService> m_roles;
    std::unique_ptr<UtilisateurService> m_utilisateurs;
    std::function<bool()> m_comptesGeresAilleurs;
    CrochetSecuriteEntreprise m_crochetSecurite;
};

} // namespace zelvan
