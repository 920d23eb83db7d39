/*
 * Turns timer ticks into an angle and paints an arc there over a pale ring; the timer runs between
 * the show and hide events.
 */
#include "ui/feedback/circular_progress.h"

#include "ui/forms/form_style.h"

#include <QAccessible>
#include <QPainter>
#include <QTimer>

namespace zelvan {

CircularProgress::CircularProgress(int cote, QWidget* parent)
    : QWidget(parent), m_cote(cote), m_timer(new QTimer(this)) {
    setFixedSize(cote, cote);
    setAccessibleName(QStringLiteral("…"));
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Six degrees every 16 ms make a full turn in 60 ticks, about one second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void CircularProgress::setCouleur(const QColor& couleur) {
    m_couleur = couleur;
    update();
}

void CircularProgress::dessiner(QPainter& p, const QRectF& zone, const QColor& couleur, int angle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal epaisseur = qMax(2.0, zone.width() / 10.0);
    // A pen straddles its outline, so half its width comes off each side: a zone of 40 gives a
    // stroke of 4 and a circle 36 wide.
    const QRectF r = zone.adjusted(epaisseur / 2, epaisseur / 2, -epaisseur / 2, -epaisseur / 2);
    QColor piste = couleur;
    piste.setAlphaF(0.18);
    p.setPen(QPen(piste, epaisseur));
    p.drawEllipse(r);
    p.setPen(QPen(couleur, epaisseur, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the minus sign makes the
    // growing angle turn clockwise.
    p.drawArc(r, -angle * 16, 100 * 16);
    p.restore();
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    dessiner(p, QRectF(rect()),
             m_couleur.isValid() ? m_couleur : FormStyle::primaire(FormStyle::palettePour(this)), m_angle);
}

void CircularProgress::showEvent(QShowEvent*) {
    m_timer->start();
}
void CircularProgress::hideEvent(QHideEvent*) {
    m_timer->stop();
}

} // namespace zelvan
