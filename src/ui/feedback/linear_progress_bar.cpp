/*
 * Advances a phase from 0 to 1 on a timer and paints the moving segment from it; the timer runs
 * between the show and hide events.
 */
#include "ui/feedback/linear_progress_bar.h"

#include "ui/forms/form_style.h"

#include <QPainter>
#include <QTimer>

namespace zelvan {

LinearProgressBar::LinearProgressBar(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("…"));
    setAccessibleDescription(QStringLiteral("progress"));
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A pass takes about 84 ticks of 16 ms, roughly 1.3 seconds; subtracting 1 instead of
        // resetting keeps the overshoot, so the motion stays even.
        m_phase += 0.012;
        if (m_phase > 1.0) {
            m_phase -= 1.0;
        }
        update();
    });
}

void LinearProgressBar::setCouleurs(const QColor& barre, const QColor& piste) {
    m_barre = barre;
    m_piste = piste;
    update();
}

void LinearProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor barre = m_barre.isValid() ? m_barre : FormStyle::primaire(FormStyle::palettePour(this));
    QColor piste = m_piste;
    if (!piste.isValid()) {
        piste = barre;
        piste.setAlphaF(0.2);
    }
    const qreal r = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(piste);
    p.drawRoundedRect(QRectF(rect()), r, r);
    // The segment grows from the left, runs across and leaves at the right.
    const qreal w = width();
    // The start runs from -0.4 to 1.2 widths. With a width of 200 and a phase of 0.125 it is -40,
    // and the 80 long segment shows only its part from 0 to 40.
    const qreal debut = (m_phase * 1.6 - 0.4) * w;
    const qreal longueur = w * 0.4;
    QRectF segment(qMax(0.0, debut), 0, qMin(w, debut + longueur) - qMax(0.0, debut), height());
    // From phase 0.875 on, the segment is past the right edge and nothing is drawn until the next
    // pass.
    if (segment.width() > 0) {
        p.setBrush(barre);
        p.drawRoundedRect(segment, r, r);
    }
}

void LinearProgressBar::showEvent(QShowEvent*) {
    m_timer->start();
}
void LinearProgressBar::hideEvent(QHideEvent*) {
    m_timer->stop();
}

} // namespace zelvan
