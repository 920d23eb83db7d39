#include "ui/forms/bouton_elide.h"

#include "ui/forms/info_bulle_texte_brut.h"

#include <QResizeEvent>

namespace zelvan {

BoutonElide::BoutonElide(QWidget* parent) : QPushButton(parent) {
    // A push button never shrinks below its text by default; this one may, down to "…".
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BoutonElide::setTexteComplet(const QString& texte) {
    m_complet = texte;
    setToolTip(infoBulleTexteBrut(texte));
    setAccessibleName(texte);
    elider();
    updateGeometry();
}

int BoutonElide::bordures() const {
    return QPushButton::sizeHint().width() - fontMetrics().horizontalAdvance(text());
}

QSize BoutonElide::sizeHint() const {
    return {bordures() + fontMetrics().horizontalAdvance(m_complet), QPushButton::sizeHint().height()};
}

QSize BoutonElide::minimumSizeHint() const {
    return {bordures() + fontMetrics().horizontalAdvance(QStringLiteral("…")),
            QPushButton::minimumSizeHint().height()};
}

void BoutonElide::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    elider();
}

void BoutonElide::elider() {
    const int disponible = width() - bordures();
    // Measured as the size hint measures it: a text given its full hint is never cut.
    const QString texte = fontMetrics().horizontalAdvance(m_complet) <= disponible
                              ? m_complet
                              : fontMetrics().elidedText(m_complet, Qt::ElideRight, qMax(0, disponible));
    if (texte != text()) {
        setText(texte);
    }
}

} // namespace zelvan
