#pragma once

#include "core/session_restriction.h"
#include "security/auth_result.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvan {

// The published sign-in: the authentication service sets it, the security context, the
// gate, the guards and the network binding follow it. Setting a result always tells the
// listeners (a new sign-in counts as a change even when equal); setting "absent" while
// nothing is published tells nobody. Readers on other threads get a consistent snapshot.
class AuthSessionNotifier : public QObject, public SourceRestrictionSession {
    Q_OBJECT
public:
    // What a reader sees at one moment: the result and its codes ready for lookup.
    struct Publication {
        AuthResult resultat;
        QSet<QString> permissions;
    };

    explicit AuthSessionNotifier(QObject* parent = nullptr);

    std::optional<AuthResult> value() const;
    // The current publication without copying it; null when nobody is signed in.
    std::shared_ptr<const Publication> publication() const;
    bool estConnecte() const { return publication() != nullptr; }
    std::optional<RestrictionSession> restrictionPubliee() const override;
    // Moves on at each publication that changes what is published (never 0).
    quint64 revision() const;

    void setValue(const std::optional<AuthResult>& resultat);

    // How the published rights are reloaded from the database; the authentication service
    // installs it. Without one, a reload request does nothing.
    void setRechargeur(std::function<void()> rechargeur);
    // Runs the installed reloader when a sign-in is published.
    void recharger();

signals:
    void changed();

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Publication> m_publication;
    quint64 m_revision = 1;
    std::function<void()> m_rechargeur;
};

} // namespace zelvan
