/*
 * The setters store what to show and ask for a repaint, and the colour is chosen only in
 * paintEvent, so a role colour follows palette changes.
 */
#include "ui/theme/icon_view.h"

#include "ui/forms/form_style.h"

#include <QPainter>

namespace zelvan {

IconView::IconView(Glyphes::Glyphe icone, int cote, QWidget* parent)
    : QWidget(parent), m_icone(icone), m_cote(cote) {
    setFixedSize(cote, cote);
}

void IconView::setIcone(Glyphes::Glyphe icone) {
    m_icone = icone;
    update();
}

void IconView::setRoleCouleur(QPalette::ColorRole role) {
    m_role = role;
    // Clears any fixed colour, since paintEvent uses the role only while m_couleur is invalid.
    m_couleur = QColor();
    update();
}

void IconView::setCouleur(const QColor& couleur) {
    m_couleur = couleur;
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Glyphes::dessiner(p, QRectF(rect()), m_icone,
                      m_couleur.isValid() ? m_couleur : FormStyle::palettePour(this).color(m_role));
}

} // namespace zelvan
