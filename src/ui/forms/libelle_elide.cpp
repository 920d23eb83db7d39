#include "ui/forms/libelle_elide.h"

#include "ui/forms/info_bulle_texte_brut.h"

#include <QResizeEvent>

namespace zelvan {

LibelleElide::LibelleElide(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void LibelleElide::setTexteComplet(const QString& texte) {
    m_complet = texte;
    setToolTip(infoBulleTexteBrut(texte));
    setAccessibleName(texte);
    elider();
    updateGeometry();
}

QSize LibelleElide::sizeHint() const {
    const QMargins marges = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_complet) + marges.left() + marges.right() + 2,
            QLabel::sizeHint().height()};
}

QSize LibelleElide::minimumSizeHint() const {
    // Room for the ellipsis alone: the layout may give the label far less than its text.
    const QMargins marges = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + marges.left() + marges.right() + 2,
            QLabel::minimumSizeHint().height()};
}

void LibelleElide::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elider();
}

void LibelleElide::elider() {
    const int disponible = contentsRect().width();
    // Measured as the size hint measures it: a text given its full hint is never cut.
    setText(fontMetrics().horizontalAdvance(m_complet) <= disponible
                ? m_complet
                : fontMetrics().elidedText(m_complet, Qt::ElideRight, qMax(0, disponible)));
}

} // namespace zelvan
