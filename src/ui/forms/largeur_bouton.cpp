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
    const int texteGras = QFontMetrics(gras).horizontalAdvance(bouton->text());
    const int glyphe = bouton->icon().isNull() ? 0 : bouton->iconSize().width() + 8;
    // A button that paints its own glyph counts it in its size hint only.
    const int selonIndication = bouton->sizeHint().width() + texteGras -
                                QFontMetrics(bouton->font()).horizontalAdvance(bouton->text());
    bouton->setMinimumWidth(qMax(texteGras + glyphe + 48, selonIndication));
}

} // namespace zelvan
