#include "dashboard/ui/dashboard_stat_card.h"

#include "ui/theme/couleurs_pages.h"
#include "ui/theme/styles_pages.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace zelvan {

namespace {
constexpr QRgb navy = CouleursPages::marine;
constexpr QRgb couleurOmbre = CouleursPages::nuit;
qreal entre(qreal a, qreal b, qreal t) {
    return a + (b - a) * t;
}
// A card is resized several times while its grid settles, and each new style sheet restyles
// the widget and its children: one that does not change is not set again.
void styler(QWidget* w, const QString& style) {
    if (w->styleSheet() != style)
        w->setStyleSheet(style);
}
} // namespace

DashboardStatCard::DashboardStatCard(const QString& titre, const QString& valeur, const QIcon& icone,
                                     const QColor& accent, std::function<void()> action, QWidget* parent)
    : QFrame(parent), m_titreTexte(titre), m_valeurTexte(valeur), m_accent(accent),
      m_action(std::move(action)), m_icone(icone) {
    // The outer frame keeps 3 px free above the card so that it can rise into them.
    auto* dehors = new QVBoxLayout(this);
    dehors->setContentsMargins(0, 3, 0, 0);
    m_corps = new QFrame;
    m_corps->setObjectName(QStringLiteral("dashboard-stat-card-body"));
    dehors->addWidget(m_corps);
    auto* colonne = new QVBoxLayout(m_corps);
    colonne->setSpacing(6);
    m_titre = new QLabel(titre);
    m_titre->setTextFormat(Qt::PlainText);
    m_titre->setWordWrap(true);
    m_titre->setMaximumHeight(36);
    colonne->addWidget(m_titre);
    auto* ligne = new QHBoxLayout;
    ligne->setSpacing(10);
    m_tuile = new QLabel;
    m_tuile->setObjectName(QStringLiteral("dashboard-stat-tile"));
    m_tuile->setAlignment(Qt::AlignCenter);
    ligne->addWidget(m_tuile);
    m_valeur = new QLabel(valeur);
    m_valeur->setTextFormat(Qt::PlainText);
    m_valeur->setObjectName(QStringLiteral("dashboard-stat-value"));
    ligne->addWidget(m_valeur, 1);
    if (m_action) {
        auto* chevron = new QLabel(QStringLiteral("›"));
        chevron->setStyleSheet(StylesPages::accueilChevron(accent));
        ligne->addWidget(chevron);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setCursor(Qt::ArrowCursor);
    }
    colonne->addLayout(ligne);
    m_ombre = new QGraphicsDropShadowEffect(this);
    m_corps->setGraphicsEffect(m_ombre);
    m_animation = new QPropertyAnimation(this, "survol", this);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    setAccessibleName(titre + QStringLiteral(" : ") + valeur);
    setAttribute(Qt::WA_Hover);
    appliquerTailles();
    setSurvol(0);
}

void DashboardStatCard::setSurvol(qreal t) {
    m_survol = t;
    layout()->setContentsMargins(0, qRound(entre(3, 0, t)), 0, qRound(entre(0, 3, t)));
    QColor ombre = QColor::fromRgb(couleurOmbre);
    ombre.setAlpha(qRound(entre(16, 38, t)));
    m_ombre->setColor(ombre);
    m_ombre->setBlurRadius(entre(16, 22, t));
    m_ombre->setOffset(0, entre(6, 9, t));
    styler(m_corps, StylesPages::accueilTuileStatistique(entre(1.15, 1.65, t)));
    const int icone = qRound((m_compact ? 21 : 24) * entre(1.0, 1.04, t));
    if (icone != m_tailleIcone) {
        m_tailleIcone = icone;
        m_tuile->setPixmap(m_icone.pixmap(icone));
    }
}

void DashboardStatCard::appliquerTailles() {
    const int tailleTitre = m_compact ? 12 : 13;
    const int tailleValeur = m_compact ? 20 : 24;
    const int marge = m_compact ? 11 : 15;
    m_corps->layout()->setContentsMargins(marge, 10, marge, 10);
    styler(m_titre, StylesPages::texte(tailleTitre + 1, 700, QColor::fromRgb(navy)));
    // The cell's height is fixed: under a title on two lines the tile takes what is left
    // (3 px kept for the rise, the margins, the spacing), never less than 28.
    m_titre->ensurePolished();
    const int hauteurTitre =
        qMin(m_titre->maximumHeight(), m_titre->heightForWidth(qMax(1, width() - 2 * marge)));
    const int reste = height() - 3 - 2 * 10 - 6 - hauteurTitre;
    const int tuile = qBound(28, reste, m_compact ? 42 : 48);
    m_tuile->setFixedSize(tuile, tuile);
    QColor haut = m_accent;
    haut.setAlphaF(0.78);
    styler(m_tuile, StylesPages::accueilTuileIcone(haut, m_accent));
    // The value shrinks to fit the room left on its line.
    QFont police = m_valeur->font();
    police.setBold(true);
    police.setWeight(QFont::Black);
    int taille = tailleValeur;
    const int place = qMax(40, m_valeur->width());
    for (; taille > 9; --taille) {
        police.setPixelSize(taille + 2);
        if (QFontMetrics(police).horizontalAdvance(m_valeurTexte) <= place)
            break;
    }
    police.setPixelSize(taille + 2);
    if (m_valeur->font() != police)
        m_valeur->setFont(police);
    styler(m_valeur, StylesPages::couleurTexte(m_accent));
}

void DashboardStatCard::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const bool compact = width() < 175;
    m_compact = compact;
    appliquerTailles();
    setSurvol(m_survol);
}

void DashboardStatCard::animer(bool survole) {
    m_survole = survole;
    // Keyboard focus shows as the hovered look: without it a focused card looked like any other.
    const qreal cible = m_survole || hasFocus() ? 1.0 : 0.0;
    if (qFuzzyCompare(m_animation->endValue().toReal() + 1, cible + 1) &&
        m_animation->state() == QAbstractAnimation::Running)
        return;
    m_animation->stop();
    m_animation->setStartValue(m_survol);
    m_animation->setEndValue(cible);
    m_animation->start();
}

void DashboardStatCard::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    animer(m_survole);
}

void DashboardStatCard::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    animer(m_survole);
}

void DashboardStatCard::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    animer(true);
}

void DashboardStatCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    animer(false);
}

void DashboardStatCard::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (m_action && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_action();
}

void DashboardStatCard::keyPressEvent(QKeyEvent* event) {
    if (m_action &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        m_action();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace zelvan
