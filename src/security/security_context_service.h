#pragma once

#include "core/utilisateur_connecte.h"
#include "security/auth_session_notifier.h"
#include "security/permission_authorizer.h"

#include <optional>

namespace zelvan {

// Answers "may the signed-in user do this?" from the published sign-in only, without any
// database access. Nothing published means every code is refused.
class SecurityContextService : public PermissionAuthorizer, public UtilisateurConnecte {
public:
    explicit SecurityContextService(AuthSessionNotifier& session);

    // Trims and lower-cases the code; false without a sign-in, with an inactive account or
    // role, or when the published codes do not hold it.
    bool peut(const QString& codePermission) const override;
    // Throws PermissionRefuseeException when `peut` is false.
    void exiger(const QString& codePermission) override;
    // The session's publication count: every sign-in, sign-out and reload of rights moves it.
    quint64 revisionDroits() const override { return m_session.revision(); }
    std::optional<AuthResult> courant() const;
    std::optional<IdentiteUtilisateur> utilisateurConnecte() const override;
    // Asks the authentication service to reload the published rights; nothing when nobody
    // is signed in.
    void recharger();

    AuthSessionNotifier& session() { return m_session; }

private:
    AuthSessionNotifier& m_session;
};

} // namespace zelvan
