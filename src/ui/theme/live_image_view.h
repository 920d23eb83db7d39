#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

namespace zelvan {

// A moving picture (a camera's frames) drawn to cover the whole widget, cropped to keep
// its proportions, on black while no picture has come; optionally with a centred aiming
// frame drawn over it.
class LiveImageView : public QWidget {
    Q_OBJECT
public:
    explicit LiveImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void effacer();
    bool aUneImage() const { return !m_image.isNull(); }
    // A centred frame of `taille` with a white border `epaisseur` wide and rounded corners;
    // an empty size draws none.
    void setCadreVisee(const QSize& taille, int epaisseur = 3, int rayon = 16);
    QSize cadreVisee() const { return m_cadre; }
    // Where the aiming frame is drawn, in the widget's coordinates.
    QRect zoneCadreVisee() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_image;
    QSize m_cadre;
    int m_epaisseur = 3;
    int m_rayon = 16;
};

} // namespace zelvan
