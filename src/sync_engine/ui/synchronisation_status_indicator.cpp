/*
 * Draws one synchronisation status as a rounded chip and keeps it current. The status passes
 * through `actualiser`, which derives the presentation from it and hands label, accessible texts
 * and tooltip to the button, then asks for a new layout and a repaint. The size methods and
 * `paintEvent` repeat the same margins, icon sizes and font, so a change to one of these belongs
 * in all of them. A chip made by `suivre` also takes each new status from the projection's signal.
 */
#include "sync_engine/ui/synchronisation_status_indicator.h"

#include "core/langue_active.h"
#include "ui/theme/glyphes.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

// The drawn sign of each status, nearest to the icon its presentation names.
G glyphe(StatutSynchronisationUx statut) {
    // There is no `default`, so a compiler that checks enum switches can point out a status added
    // without a sign; the return after the switch catches a value outside the enumerators.
    switch (statut) {
    case StatutSynchronisationUx::Local:
        return G::Boutique;
    case StatutSynchronisationUx::Connexion:
        return G::Recherche;
    case StatutSynchronisationUx::Synchronisation:
        return G::Actualiser;
    case StatutSynchronisationUx::Synchronise:
        return G::ValiderCercle;
    case StatutSynchronisationUx::DonneesEnAttente:
        return G::FlecheSortie;
    case StatutSynchronisationUx::Indisponible:
        return G::HorsLigne;
    case StatutSynchronisationUx::EnRetard:
        return G::Minuteur;
    case StatutSynchronisationUx::AttentionRequise:
        return G::Avertissement;
    case StatutSynchronisationUx::Bloque:
        return G::CadenasFerme;
    }
    return G::Information;
}

// Upper limit of the corner radius: `paintEvent` lowers it to half the box height on a low chip.
constexpr int rayon = 20;
constexpr int ecart = 7;

int taillePolice(bool compact, const QFont& herite) {
    return compact ? 12 : herite.pointSize();
}
} // namespace

SynchronisationStatusIndicator::SynchronisationStatusIndicator(const EtatSynchronisationUx& etat,
                                                               bool compact, std::function<void()> onTap,
                                                               QWidget* parent)
    : QAbstractButton(parent), m_etat(etat), m_compact(compact), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("synchronisation-status-indicator"));
    // The member is tested, not the parameter, which has already been moved from.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_onTap)
                m_onTap();
        });
    } else {
        setFocusPolicy(Qt::NoFocus);
        // Mouse events go to the widget underneath, so a label chip doesn't swallow a click meant
        // for its container.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_compact)
        setMaximumWidth(largeurCompacteMax);
    // Horizontally the size hint is the upper bound: the layout may shrink the chip and elide its
    // label but not stretch it. The height stays fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(&LangueActive::notifier(), &LanguageNotifier::changed, this, [this] { actualiser(); });
    actualiser();
}

SynchronisationStatusIndicator*
SynchronisationStatusIndicator::suivre(SynchronisationUxProjectionLive& projection,
                                       std::function<void()> ouvrirPage, QWidget* parent) {
    // Built from the projection's present value, so the chip shows a status before the first
    // signal arrives.
    auto* chip = new SynchronisationStatusIndicator(projection.valeur(), true, std::move(ouvrirPage), parent);
    // The chip is the connection's context object: its destruction disconnects the lambda, which
    // would otherwise use a dangling pointer.
    connect(&projection, &SynchronisationUxProjectionLive::change, chip,
            [chip](const EtatSynchronisationUx& etat) { chip->setEtat(etat); });
    return chip;
}

void SynchronisationStatusIndicator::setEtat(const EtatSynchronisationUx& etat) {
    m_etat = etat;
    actualiser();
}

// The presentation comes first because everything below reads it. It is derived again on a
// language change too, when the status is the same but its words differ.
void SynchronisationStatusIndicator::actualiser() {
    m_presentation = SynchronisationStatusPresentation::from(m_etat.statut);
    setText(m_presentation.label);
    setAccessibleName(LangueActive::selon(QStringLiteral("État de synchronisation : "),
                                          QStringLiteral("Synchronization status: ")) +
                      m_presentation.label);
    setAccessibleDescription(m_presentation.description);
    setToolTip(m_presentation.description);
    updateGeometry();
    update();
}

QColor SynchronisationStatusIndicator::couleur() const {
    return QColor(m_presentation.color);
}

// Compact, a label 100 px wide gives 8 + 17 + 7 + 100 + 8 + 2 = 142. `paintEvent` then leaves the
// text 142 - 32 - 8 = 102 px, the spare 2 keeping it from being elided. The fixed parts take 42
// px, so a label over 238 px meets the 280 cap and is cut.
QSize SynchronisationStatusIndicator::sizeHint() const {
    QFont police = font();
    police.setPointSize(taillePolice(m_compact, font()));
    police.setWeight(QFont::DemiBold);
    const QFontMetrics fm(police);
    const int icone = m_compact ? 17 : 22;
    const int h = m_compact ? 8 : 12;
    const int v = m_compact ? 6 : 10;
    const int largeur = h + icone + ecart + fm.horizontalAdvance(text()) + h + 2;
    const int hauteur = v + std::max(icone, fm.height()) + v + 2;
    return {m_compact ? std::min(largeur, largeurCompacteMax) : largeur, hauteur};
}

// Keeps 24 px for the text: 64 px in all when compact, 77 at full size, or the size hint if that
// is smaller.
QSize SynchronisationStatusIndicator::minimumSizeHint() const {
    const QSize s = sizeHint();
    return {std::min(s.width(), (m_compact ? 8 : 12) * 2 + (m_compact ? 17 : 22) + ecart + 24), s.height()};
}

void SynchronisationStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = couleur();
    QColor fond = c;
    fond.setAlphaF(m_compact ? 0.18 : 0.10);
    QColor bord = c;
    bord.setAlphaF(0.55);
    // The half-pixel inset centres the 1 px border on whole pixels; without it, half the line
    // would fall outside the widget.
    const QRectF boite = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath chemin;
    // A chip 34 px high has a box of 33 and a radius of 16.5, hence fully round ends.
    const qreal r = std::min<qreal>(rayon, boite.height() / 2);
    chemin.addRoundedRect(boite, r, r);
    p.fillPath(chemin, fond);
    p.setPen(QPen(bord, 1));
    p.drawPath(chemin);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRoundedRect(boite.adjusted(1, 1, -1, -1), r - 1, r - 1);
    }

    const int h = m_compact ? 8 : 12;
    const int icone = m_compact ? 17 : 22;
    // The home page's title bar is light: white ink, meant for a dark bar, would not read there,
    // so the compact chip writes in a deeper shade of its own colour.
    const QColor encre = m_compact ? c.darker(160) : c;
    const QRectF zoneIcone(h, (height() - icone) / 2.0, icone, icone);
    Glyphes::dessiner(p, zoneIcone, glyphe(m_etat.statut), encre);

    QFont police = font();
    police.setPointSize(taillePolice(m_compact, font()));
    police.setWeight(QFont::DemiBold);
    p.setFont(police);
    p.setPen(m_compact ? encre : palette().color(QPalette::WindowText));
    const int x = h + icone + ecart;
    // The width is held at zero or more when the chip is narrower than its margins and icon.
    const QRect zoneTexte(x, 0, std::max(0, width() - x - h), height());
    p.drawText(zoneTexte, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(police).elidedText(text(), Qt::ElideRight, zoneTexte.width()));
}

} // namespace zelvan
