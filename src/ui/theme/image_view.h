#pragma once

#include <QPixmap>
#include <QWidget>

namespace zelvan {

// An image from the resources, drawn as large as fits in the widget while keeping its
// proportions, centred.
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(const QString& chemin, QWidget* parent = nullptr);

    void setTailleFixe(const QSize& taille);
    bool estChargee() const { return !m_image.isNull(); }
    QString chemin() const { return m_chemin; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_chemin;
    QPixmap m_image;
};

} // namespace zelvan
