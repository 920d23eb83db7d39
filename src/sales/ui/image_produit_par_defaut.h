#pragma once

#include <QWidget>

class QPainter;

namespace zelvan {

// The picture of a product that has none: a box glyph centred on a neutral rounded square.
class ImageProduitParDefaut : public QWidget {
    Q_OBJECT
public:
    explicit ImageProduitParDefaut(int cote = 58, QWidget* parent = nullptr);

    static void dessiner(QPainter& painter, const QRect& zone);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace zelvan
