/*
 * Turns the session's current publication into yes or no answers, a refusal by exception, or a
 * short identity of the signed-in user. It keeps no copy of the rights: each question reads the
 * publication again, so a reload takes effect at the next check.
 */
#include "security/security_context_service.h"

#include "core/permission_refusee_exception.h"

namespace zelvan {

SecurityContextService::SecurityContextService(AuthSessionNotifier& session) : m_session(session) {}

bool SecurityContextService::peut(const QString& codePermission) const {
    // Taken once and used for the three tests below, so the account, the role and the codes belong
    // to the same sign-in.
    const auto publication = m_session.publication();
    if (!publication) {
        return false;
    }
    if (!publication->resultat.utilisateur.actif || !publication->resultat.role.actif) {
        return false;
    }
    // The lookup is exact after this normalisation, so the published codes have to be in lower
    // case to match.
    return publication->permissions.contains(codePermission.trimmed().toLower());
}

void SecurityContextService::exiger(const QString& codePermission) {
    if (!peut(codePermission)) {
        throw PermissionRefuseeException();
    }
}

std::optional<AuthResult> SecurityContextService::courant() const {
    return m_session.value();
}

std::optional<IdentiteUtilisateur> SecurityContextService::utilisateurConnecte() const {
    // Read from the publication without copying the whole sign-in.
    const auto publication = m_session.publication();
    if (!publication) {
        return std::nullopt;
    }
    const AuthResult& session = publication->resultat;
    // The establishment is the one active in the session.
    return IdentiteUtilisateur{.id = session.utilisateur.id,
                               .nomUtilisateur = session.utilisateur.nomUtilisateur,
                               .nomComplet = session.utilisateur.nomComplet,
                               .entrepriseId = session.entreprise.id,
                               .etablissementId = session.etablissementActif.id};
}

void SecurityContextService::recharger() {
    m_session.recharger();
}

} // namespace zelvan
