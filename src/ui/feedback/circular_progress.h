#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace zelvan {

// An indeterminate circular progress indicator: a turning arc, in the palette's
// primary colour unless a colour is given. It turns only while visible.
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgress(int cote = 40, QWidget* parent = nullptr);

    void setCouleur(const QColor& couleur);
    QSize sizeHint() const override { return QSize(m_cote, m_cote); }

    // Draws one frame of the indicator in `zone`, at `angle` degrees (buttons use it).
    static void dessiner(QPainter& painter, const QRectF& zone, const QColor& couleur, int angle);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int m_cote;
    int m_angle = 0;
    QColor m_couleur;
    QTimer* m_timer;
};

} // namespace zelvan
