/*
 * Builds the security services over the shared base and connects them to one another. The security
 * context and the journal are borrowed by reference, while the hasher and the services are owned
 * here. Roles and accounts report to the same hook, so a listener has one place to attach to.
 */
#include "security/services_securite.h"

#include "core/services_socle.h"
#include "security/argon2id_password_hasher.h"
#include "security/auth_session_notifier.h"
#include "security/authentification_service.h"
#include "security/journal_audit_service.h"
#include "security/permission_service.h"
#include "security/role_service.h"
#include "security/security_context_service.h"
#include "security/utilisateur_service.h"

namespace zelvan {

// Members are initialised in the order of their declaration, which puts `m_hasher` ahead of the
// services that use it. It is also destroyed after them, which matters to the account service, as
// that one receives a plain reference.
ServicesSecurite::ServicesSecurite(ServicesSocle& s, SecurityContextService& securite,
                                   JournalAuditService& journal, std::shared_ptr<const PasswordHasher> hasher)
    : m_contexteSecurite(securite), m_journal(journal),
      m_hasher(hasher ? std::move(hasher) : std::make_shared<Argon2idPasswordHasher>()),
      m_authentification(std::make_unique<AuthentificationService>(s.database, securite.session(), securite,
                                                                   s.contexte, journal, s.horloge, m_hasher)),
      m_permissions(std::make_unique<PermissionService>(s.database)),
      m_roles(std::make_unique<RoleService>(s.database, s.autorisations, securite, s.contexte, s.audit,
                                            s.horloge)),
      m_utilisateurs(std::make_unique<UtilisateurService>(s.database, s.autorisations, securite, s.contexte,
                                                          s.audit, *m_hasher, s.horloge)) {
    // The hook is declared last, hence connected here, when it has been constructed. Its address
    // stays valid because the class cannot be copied.
    m_roles->brancherCrochetSecurite(&m_crochetSecurite);
    m_utilisateurs->brancherCrochetSecurite(&m_crochetSecurite);
}

// Defined here because destroying the `unique_ptr` members needs the complete service types, which
// the header only declares.
ServicesSecurite::~ServicesSecurite() = default;

InvalidationSession& ServicesSecurite::invalidationSession() {
    return *m_authentification;
}

AuthSessionNotifier& ServicesSecurite::session() {
    return m_contexteSecurite.session();
}

} // namespace zelvan
