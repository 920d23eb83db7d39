#include "ui/forms/champ_date.h"

#include "ui/forms/form_style.h"
#include "ui/page.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

ChampDate::ChampDate(bool effacable, QWidget* parent)
    : QFrame(parent), m_effacable(effacable), m_libelle(new StyledLabel({}, StyledLabel::Role::Secondaire)),
      m_valeur(new StyledLabel), m_effacer(new QToolButton),
      m_chevron(new IconView(Glyphes::Glyphe::Chevron, 20)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(58);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 8, 10, 8);
    h->setSpacing(12);
    auto* icone = new IconView(Glyphes::Glyphe::CalendrierJours, 22);
    icone->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    h->addWidget(icone, 0, Qt::AlignVCenter);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    m_libelle->setTaille(9.5, QFont::DemiBold);
    m_valeur->setObjectName(QStringLiteral("date-value"));
    m_valeur->setTaille(11.5);
    textes->addWidget(m_libelle);
    textes->addWidget(m_valeur);
    h->addLayout(textes, 1);
    m_effacer->setObjectName(QStringLiteral("date-clear"));
    m_effacer->setAutoRaise(true);
    m_effacer->setIcon(
        Glyphes::icone(Glyphes::Glyphe::Fermer, QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
    m_effacer->setIconSize(QSize(18, 18));
    connect(m_effacer, &QToolButton::clicked, this, &ChampDate::effacementDemande);
    h->addWidget(m_effacer, 0, Qt::AlignVCenter);
    m_chevron->setCouleur(QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    h->addWidget(m_chevron, 0, Qt::AlignVCenter);
    retraduire();
}

void ChampDate::setLibelle(const QString& libelle) {
    m_libelle->setText(libelle);
    setAccessibleName(libelle);
}

QString ChampDate::libelle() const {
    return m_libelle->text();
}

void ChampDate::setDate(const std::optional<QDate>& date) {
    m_date = date;
    majAffichage();
}

QString ChampDate::texteAffiche() const {
    return m_valeur->text();
}

void ChampDate::retraduire() {
    const QString tip = Page::selon(QStringLiteral("Effacer la date"), QStringLiteral("Clear date"));
    m_effacer->setToolTip(tip);
    m_effacer->setAccessibleName(tip);
    majAffichage();
}

void ChampDate::majAffichage() {
    m_valeur->setText(m_date ? m_date->toString(QStringLiteral("dd/MM/yyyy"))
                             : Page::selon(QStringLiteral("Non renseignée"), QStringLiteral("Not provided")));
    setAccessibleDescription(m_valeur->text());
    const bool effacer = m_effacable && m_date.has_value();
    m_effacer->setVisible(effacer);
    m_chevron->setVisible(!effacer);
}

void ChampDate::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled()) {
        emit choixDemande();
    }
    QFrame::mouseReleaseEvent(event);
}

void ChampDate::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit choixDemande();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ChampDate::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF zone = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focus = hasFocus();
    p.setPen(QPen(QColor::fromRgb(focus ? ModuleTheme::primary : ModuleTheme::divider), focus ? 2 : 1));
    p.setBrush(QColor::fromRgb(ModuleTheme::surface));
    p.drawRoundedRect(zone, 12, 12);
    QFrame::paintEvent(event);
}

} // namespace zelvan
