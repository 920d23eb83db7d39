#pragma once

#include "ui/theme/glyphes.h"

#include <QColor>
#include <QSize>
#include <QWidget>

namespace zelvan {

// One glyph painted at a fixed size, optionally on a round tint of its colour (the avatar
// of a lot or loss card).
class VueIconeStock : public QWidget {
    Q_OBJECT
public:
    VueIconeStock(Glyphes::Glyphe icone, int cote, bool avatar = false, QWidget* parent = nullptr);
    void setIcone(Glyphes::Glyphe icone);
    void setCouleur(const QColor& couleur);
    QColor couleur() const { return m_couleur; }
    QSize sizeHint() const override { return QSize(m_cote, m_cote); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Glyphes::Glyphe m_icone;
    int m_cote;
    bool m_avatar;
    QColor m_couleur;
};

} // namespace zelvan
