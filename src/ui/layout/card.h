#pragma once

#include <QColor>
#include <QFrame>

class QVBoxLayout;

namespace zelvan {

// A surface with rounded corners and a thin border, holding a vertical layout. The
// fill and border follow the palette (surface and primary) unless colours are given.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    QVBoxLayout* contenu() const { return m_contenu; }
    void setCouleurs(const QColor& fond, const QColor& bordure);
    void setRayon(int rayon);
    void setOmbre(bool ombre);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* m_contenu;
    QColor m_fond;
    QColor m_bordure;
    int m_rayon;
    bool m_ombre = false;
};

} // namespace zelvan
