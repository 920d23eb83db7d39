/*
 * Draws a caption and a value, with an optional icon, in a rounded box that takes focus by Tab but
 * offers no editing. The two labels hold the text themselves, and the setters copy it to the
 * accessible name and description, so a change must go through them to keep both in step.
 */
#include "ui/forms/fixed_value_field.h"

#include "ui/forms/form_style.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zelvan {

FixedValueField::FixedValueField(QWidget* parent)
    : QFrame(parent), m_legende(new StyledLabel({}, StyledLabel::Role::Secondaire)),
      m_valeur(new StyledLabel), m_icone(new IconView(Glyphes::Glyphe::Magasin, 22)) {
    setFocusPolicy(Qt::TabFocus);
    auto* ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(14, 8, 14, 8);
    ligne->setSpacing(12);
    ligne->addWidget(m_icone, 0, Qt::AlignVCenter);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    FormStyle::appliquerPolice(m_legende, m_legende->font().pointSizeF() * 0.85);
    FormStyle::appliquerPolice(m_valeur, m_valeur->font().pointSizeF() * 1.05, QFont::DemiBold);
    m_valeur->setObjectName(QStringLiteral("valeur"));
    // Caps the value at two lines plus 4 pixels; measured after the font is set, since the line
    // height depends on it.
    m_valeur->setMaximumHeight(m_valeur->fontMetrics().lineSpacing() * 2 + 4);
    textes->addWidget(m_legende);
    textes->addWidget(m_valeur);
    ligne->addLayout(textes, 1);
    setMinimumHeight(FormStyle::hauteurControle + 8);
}

void FixedValueField::setLegende(const QString& legende) {
    m_legende->setText(legende);
    setAccessibleName(legende);
}

void FixedValueField::setValeur(const QString& valeur) {
    m_valeur->setText(valeur);
    setAccessibleDescription(valeur);
}

void FixedValueField::setIcone(std::optional<Glyphes::Glyphe> icone) {
    // Without a glyph the icon is hidden and the layout gives its room to the text.
    m_icone->setVisible(icone.has_value());
    if (icone) {
        m_icone->setIcone(*icone);
    }
}

QString FixedValueField::legende() const {
    return m_legende->text();
}
QString FixedValueField::valeur() const {
    return m_valeur->text();
}

void FixedValueField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bord = FormStyle::primaire(FormStyle::palettePour(this));
    bord.setAlphaF(0.5);
    QColor fond = FormStyle::primaire(FormStyle::palettePour(this));
    fond.setAlphaF(0.05);
    p.setPen(QPen(bord, 1));
    p.setBrush(fond);
    // Half a pixel inwards on each side keeps the 1-pixel outline inside the widget: at width 200
    // the path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), FormStyle::rayon, FormStyle::rayon);
}

} // namespace zelvan
