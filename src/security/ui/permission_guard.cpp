/*
 * One stacked layout holds the child and the refusal page, and actualiser picks the current one at
 * construction and on each session change. A refused child is hidden, not destroyed.
 */
#include "security/ui/permission_guard.h"

#include "security/security_context_service.h"
#include "security/ui/acces_refuse_page.h"

#include <QStackedLayout>

namespace zelvan {

PermissionGuard::PermissionGuard(const QString& permission, QWidget* child,
                                 SecurityContextService& securityContext, QWidget* parent)
    : QWidget(parent), m_permission(permission), m_context(securityContext), m_child(child) {
    m_pile = new QStackedLayout(this);
    m_pile->setContentsMargins(0, 0, 0, 0);
    if (m_child) {
        m_pile->addWidget(m_child);
    }
    connect(&m_context.session(), &AuthSessionNotifier::changed, this, &PermissionGuard::actualiser);
    actualiser();
}

// The null test matters if the child is deleted before a refusal page exists: the current widget
// and m_child are then both null and compare equal.
bool PermissionGuard::accesAccorde() const {
    return m_pile->currentWidget() == m_child && m_child;
}

void PermissionGuard::actualiser() {
    if (m_context.peut(m_permission) && m_child) {
        m_pile->setCurrentWidget(m_child);
        return;
    }
    if (!m_refus) {
        m_refus = new AccesRefusePage(this);
        m_pile->addWidget(m_refus);
    }
    m_pile->setCurrentWidget(m_refus);
}

} // namespace zelvan
