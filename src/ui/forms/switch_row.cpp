/*
 * Paints a switch on top of a checkable button and places it in a row beside a title and a
 * subtitle. The checked state lives in the button alone; the row reads and writes it there. A
 * click on the row is turned into a click of the switch, so both ways of toggling end in the same
 * clicked signal, which the row passes on as bascule.
 */
#include "ui/forms/switch_row.h"

#include "ui/forms/form_style.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zelvan {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(46, 26);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In the fixed 46 by 26 widget the track is 44 by 20 pixels, so half its height, 10, gives
    // fully round ends.
    const QRectF piste = QRectF(rect()).adjusted(1, 3, -1, -3);
    QColor fond = isChecked() ? QColor::fromRgb(ModuleTheme::primary) : QColor(0xC8, 0xCF, 0xDA);
    if (!isEnabled()) {
        fond.setAlpha(110);
    }
    p.setPen(hasFocus() ? QPen(QColor::fromRgb(ModuleTheme::onSurface), 1.5) : Qt::NoPen);
    p.setBrush(fond);
    p.drawRoundedRect(piste, piste.height() / 2, piste.height() / 2);
    // The knob is 26 - 4 = 22 pixels across. Its left edge is at 2 when off and at 46 - 22 - 2 =
    // 22 when on, which leaves the same gap at both ends.
    const qreal d = height() - 4;
    const qreal x = isChecked() ? width() - d - 2 : 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, 2, d, d));
}

SwitchRow::SwitchRow(QWidget* parent)
    : QWidget(parent), m_titre(new QLabel), m_sousTitre(new QLabel), m_switch(new ToggleSwitch) {
    auto* ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(0, 6, 0, 6);
    ligne->setSpacing(12);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    m_titre->setTextFormat(Qt::PlainText);
    m_sousTitre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_titre, 12, QFont::Medium);
    m_titre->setWordWrap(true);
    FormStyle::appliquerPolice(m_sousTitre, 10);
    FormStyle::appliquerCouleurTexte(m_sousTitre, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    m_sousTitre->setWordWrap(true);
    m_sousTitre->hide();
    textes->addWidget(m_titre);
    textes->addWidget(m_sousTitre);
    ligne->addLayout(textes, 1);
    ligne->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_titre->setBuddy(m_switch);
    // clicked is emitted for a user's click and for click(), but not for setChecked; with toggled
    // instead, setting the state from code would be announced too.
    connect(m_switch, &QAbstractButton::clicked, this, &SwitchRow::bascule);
}

void SwitchRow::setTitre(const QString& titre) {
    m_titre->setText(titre);
    m_switch->setAccessibleName(titre);
    // The text is there for what queries the button; paintEvent does not draw it.
    m_switch->setText(titre);
}

QString SwitchRow::titre() const {
    return m_titre->text();
}

void SwitchRow::setSousTitre(const QString& sousTitre) {
    m_sousTitre->setText(sousTitre);
    m_sousTitre->setVisible(!sousTitre.isEmpty());
    m_switch->setAccessibleDescription(sousTitre);
}

void SwitchRow::setChecked(bool checked) {
    m_switch->setChecked(checked);
    m_switch->update();
}

bool SwitchRow::isChecked() const {
    return m_switch->isChecked();
}

void SwitchRow::setModifiable(bool modifiable) {
    m_switch->setEnabled(modifiable);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_switch->isEnabled() && isEnabled()) {
        // click() toggles the state and emits clicked, so bascule follows without being emitted
        // here.
        m_switch->click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace zelvan
