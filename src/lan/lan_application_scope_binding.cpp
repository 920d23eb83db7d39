/*
 * Turns session, context and pairing changes into one call: recompute the scope through the
 * supplied function and pass it to the lifecycle. No scope is kept here, so each event gives a
 * full recomputation, and the lifecycle discards a result equal to the current one.
 */
#include "lan/lan_application_scope_binding.h"

#include "core/enterprise_context_notifier.h"
#include "lan/lan_application_lifecycle.h"
#include "lan/lan_configuration_revision.h"
#include "security/auth_session_notifier.h"

namespace zelvan {

LanApplicationScopeBinding::LanApplicationScopeBinding(AuthSessionNotifier& session,
                                                       EnterpriseContextNotifier& contexte,
                                                       LanConfigurationRevision& revision,
                                                       LanApplicationLifecycle& lifecycle, Portee portee,
                                                       QObject* parent)
    : QObject(parent), m_lifecycle(lifecycle), m_portee(std::move(portee)) {
    // Each input may change on another thread (a run adopting a context): the refresh comes
    // here, queued.
    connect(&session, &AuthSessionNotifier::changed, this, [this] { refresh(); });
    connect(&contexte, &EnterpriseContextNotifier::changed, this, [this] { refresh(); });
    connect(&revision, &LanConfigurationRevision::changed, this, [this] { refresh(); });
    // The inputs may already hold values that no signal will announce again, so the first scope is
    // read here.
    refresh();
}

void LanApplicationScopeBinding::refresh() {
    m_lifecycle.setScope(m_portee());
}

void LanApplicationScopeBinding::applicationStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationSuspended:
        m_lifecycle.suspend();
        break;
    case Qt::ApplicationActive:
        // Comes first so that a changed scope has raised the generation before the resume: the old
        // scope's guard then refuses any run the resume sets off.
        refresh();
        m_lifecycle.resume();
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationInactive:
        break;
    }
}

} // namespace zelvan
