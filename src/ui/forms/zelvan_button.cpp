/*
 * Paints a push button entirely by itself: background, hover veil, focus ring, then a centred
 * group of glyph, badge or spinner with one or two lines of text. The setters store what to draw
 * and ask for a repaint, and those that affect the size also have the layout read sizeHint again.
 * sizeHint and paintEvent rely on the same spacing constants, so a change to one must be matched
 * in the other. While the button is busy, a timer advances the spinner's angle and repaints.
 */
#include "ui/forms/zelvan_button.h"

#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QTimer>

namespace zelvan {

namespace {
// Pixel sizes shared by sizeHint and paintEvent: if the two used different values, the text would
// be cut or the button too wide.
constexpr int kGlyphe = 20;
constexpr int kEcart = 10;
constexpr int kMarge = 20;
constexpr int kBadge = 34;
} // namespace

ZelvanButton::ZelvanButton(Genre genre, const QString& texte, QWidget* parent)
    : QPushButton(texte, parent), m_genre(genre), m_timer(new QTimer(this)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    // Sets a floor of 11 points. A font sized in pixels reports -1 here and so gets 11 as well.
    f.setPointSizeF(qMax<qreal>(f.pointSizeF(), 11.0));
    setFont(f);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Six degrees every 16 ms makes 60 steps a turn, or a little under one second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void ZelvanButton::setIcone(std::optional<Glyphes::Glyphe> icone) {
    m_icone = icone;
    updateGeometry();
    update();
}

void ZelvanButton::setBadge(const QString& texte, const QColor& fond) {
    m_badge = texte;
    m_fondBadge = fond;
    updateGeometry();
    update();
}

void ZelvanButton::setSousTitre(const QString& sousTitre) {
    m_sousTitre = sousTitre;
    setAccessibleDescription(sousTitre);
    updateGeometry();
    update();
}

// Only the drawing changes: the button still takes clicks unless the caller disables it. sizeHint
// does not look at the busy state, so the layout is not asked to measure again and the button
// keeps its width.
void ZelvanButton::setOccupe(bool occupe, bool masquerTexte) {
    m_occupe = occupe;
    m_masquerTexte = masquerTexte;
    if (occupe) {
        m_timer->start();
    } else {
        m_timer->stop();
    }
    update();
}

void ZelvanButton::setCouleurs(const QColor& accentCouleur, const QColor& surAccentCouleur) {
    m_accent = accentCouleur;
    m_surAccent = surAccentCouleur;
    update();
}

QColor ZelvanButton::accent() const {
    // An invalid colour means "use the theme". It is looked up on each call, so the button follows
    // a palette change without storing anything.
    return m_accent.isValid() ? m_accent : FormStyle::primaire(FormStyle::palettePour(this));
}

QColor ZelvanButton::surAccent() const {
    return m_surAccent.isValid() ? m_surAccent : FormStyle::surPrimaire(FormStyle::palettePour(this));
}

QSize ZelvanButton::sizeHint() const {
    const QFontMetrics fm(font());
    int largeur = fm.horizontalAdvance(text());
    int hauteur = FormStyle::hauteurControle;
    if (!m_sousTitre.isEmpty()) {
        QFont petite = font();
        petite.setWeight(QFont::Normal);
        petite.setPointSizeF(font().pointSizeF() * 0.9);
        largeur = qMax(largeur, QFontMetrics(petite).horizontalAdvance(m_sousTitre));
        hauteur = qMax(hauteur, fm.height() + QFontMetrics(petite).height() + 22);
    }
    // A badge takes precedence over a glyph, as in paintEvent. For a text 100 pixels wide, a glyph
    // gives 100 + 30 + 40 + 4 = 174 and a badge 100 + 44 + 40 + 4 = 188.
    if (!m_badge.isEmpty()) {
        largeur += kBadge + kEcart;
        hauteur = qMax(hauteur, kBadge + 16);
    } else if (m_icone) {
        largeur += kGlyphe + kEcart;
    }
    // The frame is drawn one pixel inside the widget: leave room for it.
    return QSize(largeur + 2 * kMarge + 4, hauteur);
}

QSize ZelvanButton::minimumSizeHint() const {
    const QSize s = sizeHint();
    // A long text may be squeezed down to 120 pixels, where paintEvent shortens it with an
    // ellipsis; a button that needs less keeps its full width.
    return QSize(qMin(s.width(), 120), s.height());
}

void ZelvanButton::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button as Space does, on a page as in a dialog; a plain
    // push button outside a dialog would let it go by.
    const bool entree = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as
    // unmodified. Auto-repeat is excluded, or holding the key would click again and again.
    if (entree && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()) {
        event->accept();
        if (isEnabled()) {
            click();
        }
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ZelvanButton::enterEvent(QEnterEvent* e) {
    m_survol = true;
    update();
    QPushButton::enterEvent(e);
}

void ZelvanButton::leaveEvent(QEvent* e) {
    m_survol = false;
    update();
    QPushButton::leaveEvent(e);
}

void ZelvanButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF zone = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The radius is capped at half the height, so a very low button gets round ends.
    const qreal rayon = qMin<qreal>(FormStyle::rayon, zone.height() / 2);
    const bool actif = isEnabled();
    const QColor inactif = FormStyle::desactive(FormStyle::palettePour(this));

    QColor fond = Qt::transparent;
    QColor encre = actif ? accent() : inactif;
    QColor bord = Qt::transparent;
    switch (m_genre) {
    case Genre::Plein:
        if (actif) {
            fond = accent();
            encre = surAccent();
        } else {
            fond = inactif;
            fond.setAlphaF(0.12);
        }
        break;
    case Genre::Contour:
        bord = actif ? accent() : inactif;
        break;
    case Genre::Texte:
        break;
    }
    p.setPen(bord.alpha() ? QPen(bord, 1) : Qt::NoPen);
    p.setBrush(fond);
    p.drawRoundedRect(zone, rayon, rayon);
    // The veil is laid over the background in the text colour for a filled button and in the
    // accent for the others, twice as strong when pressed as when hovered.
    if (actif && (m_survol || isDown())) {
        QColor voile = m_genre == Genre::Plein ? surAccent() : accent();
        voile.setAlphaF(isDown() ? 0.16 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(voile);
        p.drawRoundedRect(zone, rayon, rayon);
    }
    if (hasFocus()) {
        QColor anneau = accent();
        anneau.setAlphaF(0.55);
        p.setPen(QPen(anneau, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(zone.adjusted(1.5, 1.5, -1.5, -1.5), rayon - 1, rayon - 1);
    }

    // The spinner alone replaces the content here; in the other busy case it takes the glyph's
    // place below and the text stays.
    if (m_occupe && m_masquerTexte) {
        const QRectF indicateur(zone.center().x() - 10, zone.center().y() - 10, 20, 20);
        CircularProgress::dessiner(p, indicateur, encre, m_angle);
        return;
    }

    QFont titreFont = font();
    QFont sousFont = font();
    sousFont.setWeight(QFont::Normal);
    sousFont.setPointSizeF(font().pointSizeF() * 0.9);
    const QFontMetrics fmTitre(titreFont);
    const QFontMetrics fmSous(sousFont);
    // While busy the badge gives way to the spinner, which uses the smaller glyph size.
    const bool badge = !m_badge.isEmpty() && !m_occupe;
    const bool glyphe = m_icone.has_value() || m_occupe || badge;
    const int tailleGlyphe = badge ? kBadge : kGlyphe;
    // This undoes the sum made in sizeHint: at 174 pixels wide with a glyph, 172 - 40 - 30 leaves
    // 102 for a text of 100, so nothing is cut. qMax keeps the width from going negative on a very
    // narrow button.
    const int disponible = int(zone.width()) - 2 * kMarge - (glyphe ? tailleGlyphe + kEcart : 0);
    const QString titre = fmTitre.elidedText(text(), Qt::ElideRight, qMax(0, disponible));
    const QString sous = fmSous.elidedText(m_sousTitre, Qt::ElideRight, qMax(0, disponible));
    const int largeurTexte =
        qMax(fmTitre.horizontalAdvance(titre), sous.isEmpty() ? 0 : fmSous.horizontalAdvance(sous));
    const int largeurTotale = largeurTexte + (glyphe ? tailleGlyphe + kEcart : 0);
    // Glyph, gap and text are centred as one group, using the width of the text after shortening.
    qreal x = zone.center().x() - largeurTotale / 2.0;
    if (glyphe) {
        const QRectF g(x, zone.center().y() - tailleGlyphe / 2.0, tailleGlyphe, tailleGlyphe);
        if (badge) {
            p.setPen(Qt::NoPen);
            p.setBrush(actif ? m_fondBadge : inactif);
            p.drawEllipse(g);
            QFont bf = font();
            bf.setWeight(QFont::Bold);
            bf.setPointSizeF(font().pointSizeF() * 0.85);
            p.setFont(bf);
            p.setPen(Qt::white);
            p.drawText(g, Qt::AlignCenter, m_badge);
        } else if (m_occupe) {
            CircularProgress::dessiner(p, g.adjusted(1, 1, -1, -1), encre, m_angle);
        } else {
            Glyphes::dessiner(p, g, *m_icone, encre);
        }
        x += tailleGlyphe + kEcart;
    }
    p.setPen(encre);
    if (sous.isEmpty()) {
        p.setFont(titreFont);
        p.drawText(QRectF(x, zone.top(), largeurTexte + 1, zone.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   titre);
    } else {
        // Both lines and a gap of 2 are centred as one block: with heights of 18 and 16 the block
        // is 36 high, starts 18 above the centre, and its second line begins 20 below its top.
        const qreal h = fmTitre.height() + fmSous.height() + 2;
        const qreal haut = zone.center().y() - h / 2;
        p.setFont(titreFont);
        p.drawText(QRectF(x, haut, largeurTexte + 1, fmTitre.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titre);
        QColor pale = encre;
        pale.setAlphaF(encre.alphaF() * 0.8);
        p.setPen(pale);
        p.setFont(sousFont);
        p.drawText(QRectF(x, haut + fmTitre.height() + 2, largeurTexte + 1, fmSous.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, sous);
    }
}

} // namespace zelvan
