#include "dashboard/ui/dashboard_stat_card.h"

#include "ui/theme/couleurs_pages.h"
#include "ui/theme/styles_pages.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <vector>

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

// The body's corners, as its style sheet rounds them.
constexpr qreal rayonCorps = 14;

// One pass of a running mean over `rayon` values on each side, along the rows or the columns.
void moyenneGlissante(std::vector<int>& alpha, std::vector<int>& tampon, int largeur, int hauteur, int rayon,
                      bool lignes) {
    const int longueur = lignes ? largeur : hauteur;
    const int nombre = lignes ? hauteur : largeur;
    const int pas = lignes ? 1 : largeur;
    const int fenetre = 2 * rayon + 1;
    for (int n = 0; n < nombre; ++n) {
        const int debut = lignes ? n * largeur : n;
        int somme = 0;
        for (int i = 0; i <= std::min(rayon, longueur - 1); ++i)
            somme += alpha[debut + i * pas];
        for (int i = 0; i < longueur; ++i) {
            tampon[debut + i * pas] = (somme + fenetre / 2) / fenetre;
            if (i + rayon + 1 < longueur)
                somme += alpha[debut + (i + rayon + 1) * pas];
            if (i - rayon >= 0)
                somme -= alpha[debut + (i - rayon) * pas];
        }
    }
    alpha.swap(tampon);
}

// The body's drop shadow: its rounded shape blurred by `flou` and tinted with `couleur`, with
// `marge` pixels of room on each side. Three running means on each axis make a near-Gaussian
// blur, here of a deviation of a quarter of the radius: it lies within two levels of 255 of the
// shadow effect's own, which re-blurred the body at every paint of the page.
QPixmap ombreFloue(QSize corps, qreal flou, const QColor& couleur, qreal ratio, int marge) {
    const QSize taille = QSizeF((corps + QSize(2 * marge, 2 * marge)) * ratio).toSize();
    QImage masque(taille, QImage::Format_Alpha8);
    masque.fill(0);
    {
        QPainter p(&masque);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(QPointF(marge, marge), QSizeF(corps)), rayonCorps, rayonCorps);
    }
    const int largeur = taille.width();
    const int hauteur = taille.height();
    std::vector<int> alpha(static_cast<size_t>(largeur) * hauteur);
    for (int y = 0; y < hauteur; ++y) {
        const uchar* ligne = masque.constScanLine(y);
        std::copy(ligne, ligne + largeur, alpha.begin() + static_cast<std::ptrdiff_t>(y) * largeur);
    }
    const qreal ecart = flou * ratio / 4;
    const int rayon = std::max(1, static_cast<int>(std::lround(std::sqrt(4 * ecart * ecart + 1) / 2 - 0.5)));
    std::vector<int> tampon(alpha.size());
    for (int passe = 0; passe < 3; ++passe) {
        moyenneGlissante(alpha, tampon, largeur, hauteur, rayon, true);
        moyenneGlissante(alpha, tampon, largeur, hauteur, rayon, false);
    }
    QImage ombre(taille, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < hauteur; ++y) {
        auto* ligne = reinterpret_cast<QRgb*>(ombre.scanLine(y));
        for (int x = 0; x < largeur; ++x) {
            const int a = qRound(alpha[static_cast<size_t>(y) * largeur + x] * couleur.alphaF());
            ligne[x] = qPremultiply(qRgba(couleur.red(), couleur.green(), couleur.blue(), a));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(ombre));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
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
    m_couleurOmbre = QColor::fromRgb(couleurOmbre);
    m_couleurOmbre.setAlpha(qRound(entre(16, 38, t)));
    m_flouOmbre = entre(16, 22, t);
    m_decalageOmbre = QPointF(0, entre(6, 9, t));
    update();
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

void DashboardStatCard::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // The shadow lies under the body and, as the body's own effect was, inside the card: the
    // card keeps room for it only above the body, where it rises.
    const QRect corps = m_corps->geometry();
    if (corps.isEmpty() || m_couleurOmbre.alpha() == 0)
        return;
    const qreal ratio = devicePixelRatioF();
    const int marge = qCeil(m_flouOmbre) + 2;
    const QString cle = QStringLiteral("zelvan-stat-shadow-%1x%2-%3-%4-%5")
                            .arg(corps.width())
                            .arg(corps.height())
                            .arg(qRound(m_flouOmbre * 100))
                            .arg(m_couleurOmbre.rgba(), 0, 16)
                            .arg(ratio);
    QPixmap ombre;
    if (!QPixmapCache::find(cle, &ombre)) {
        ombre = ombreFloue(corps.size(), m_flouOmbre, m_couleurOmbre, ratio, marge);
        QPixmapCache::insert(cle, ombre);
    }
    QPainter p(this);
    p.drawPixmap(QPointF(corps.topLeft() - QPoint(marge, marge)) + m_decalageOmbre, ombre);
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
