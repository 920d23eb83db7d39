#pragma once

#include "ui/theme/glyphes.h"

#include <QPalette>
#include <QWidget>

namespace zelvan {

// A glyph of `cote` pixels painted in a palette role (so it follows the theme) or in a
// fixed colour.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(Glyphes::Glyphe icone, int cote, QWidget* parent = nullptr);

    void setIcone(Glyphes::Glyphe icone);
    void setRoleCouleur(QPalette::ColorRole role);
    void setCouleur(const QColor& couleur);
    QSize sizeHint() const override { return QSize(m_cote, m_cote); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Glyphes::Glyphe m_icone;
    int m_cote;
    QPalette::ColorRole m_role = QPalette::Highlight;
    QColor m_couleur;
};

} // namespace zelvan
