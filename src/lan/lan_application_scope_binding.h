#pragma once

#include <QObject>
#include <functional>
#include <optional>

namespace zelvan {

class AuthSessionNotifier;
class EnterpriseContextNotifier;
class LanApplicationLifecycle;
class LanConfigurationRevision;
struct LanSyncScope;

// Where the program's session and context events enter synchronisation, once for the whole
// process (the views around each route only present them): it follows the signed-in session,
// the active context and the pairing revision, turns them into the scope the lifecycle runs,
// and forwards the application's pause and resume. It lives on the window's thread; the
// lifecycle's work happens on the sync thread.
class LanApplicationScopeBinding : public QObject {
    Q_OBJECT
public:
    using Portee = std::function<std::optional<LanSyncScope>()>;

    LanApplicationScopeBinding(AuthSessionNotifier& session, EnterpriseContextNotifier& contexte,
                               LanConfigurationRevision& revision, LanApplicationLifecycle& lifecycle,
                               Portee portee, QObject* parent = nullptr);

    // Reads the three inputs and hands the scope to the lifecycle (equal scopes change nothing).
    void refresh();
    // The application's state: suspended pauses the scheduler; active recomputes the scope,
    // then resumes it; hidden and inactive change nothing.
    void applicationStateChanged(Qt::ApplicationState state);

private:
    LanApplicationLifecycle& m_lifecycle;
    Portee m_portee;
};

} // namespace zelvan
