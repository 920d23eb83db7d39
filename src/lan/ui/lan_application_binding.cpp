/*
 * Lays the given view edge to edge inside a plain container widget, which stays empty when the
 * child is null.
 */
#include "lan/ui/lan_application_binding.h"

#include <QVBoxLayout>

namespace zelvan {

LanApplicationBinding::LanApplicationBinding(QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("lan-application-binding"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
    }
}

} // namespace zelvan
