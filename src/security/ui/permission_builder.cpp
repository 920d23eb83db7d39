/*
 * Content is rebuilt, not hidden: actualiser runs at construction and on each session change,
 * deleting the old widget before testing the permission, so the layout never holds two.
 */
#include "security/ui/permission_builder.h"

#include "security/security_context_service.h"

#include <QVBoxLayout>

namespace zelvan {

PermissionBuilder::PermissionBuilder(const QString& permission, Builder builder,
                                     SecurityContextService& securityContext, QWidget* parent)
    : QWidget(parent), m_permission(permission), m_builder(std::move(builder)), m_context(securityContext) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_context.session(), &AuthSessionNotifier::changed, this, &PermissionBuilder::actualiser);
    actualiser();
}

void PermissionBuilder::actualiser() {
    if (m_contenu) {
        delete m_contenu.data();
    }
    if (m_context.peut(m_permission) && m_builder) {
        // Lifts the zero limit a refusal leaves behind; without it, new content would stay
        // squeezed to nothing.
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_contenu = m_builder(this);
        if (m_contenu) {
            m_layout->addWidget(m_contenu);
        }
    } else {
        setMaximumSize(0, 0);
    }
}

} // namespace zelvan
