#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace zelvan {

// A thin indeterminate progress bar: a segment that runs across a pale track. The
// colours default to the palette's primary colour on a pale tint of it.
class LinearProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgressBar(QWidget* parent = nullptr);

    void setCouleurs(const QColor& barre, const QColor& piste);
    QSize sizeHint() const override { return QSize(120, 4); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor m_barre;
    QColor m_piste;
    qreal m_phase = 0.0;
    QTimer* m_timer;
};

} // namespace zelvan
