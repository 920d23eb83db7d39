#include "ui/forms/largeur_bouton.h"

#include <QFontMetrics>
#include <QPushButton>

namespace zelvan {

void elargirPourLibelle(QPushButton* bouton) {
    if (!bouton) {
        return;
    }
    QFont gras = bouton->font();
    gras.setWeight(QFont::Bold);
    const int glyphe = bouton->icon().isNull() ? 0 : bouton->iconSize().width() + 8;
    bouton->setMinimumWidth(QFontMetrics(gras).horizontalAdvance(bouton->text()) + glyphe + 48);
}

} // namespace zelvan
