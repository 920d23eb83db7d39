/*
 * Derives form colours and fonts from the palette and font in force, and changes copies of them so
 * that a widget keeps its other settings.
 */
#include "ui/form_style.h"

#include <QApplication>
#include <QWidget>

namespace zelvan {

QColor FormStyle::erreur(const QPalette& p) {
    const QColor c = p.color(QPalette::BrightText);
    // Palettes often hold white as BrightText, which is unreadable on a light ground: its
    // lightness of 255 is above 230, so rougeMarque() is used instead.
    return c.lightness() > 230 ? rougeMarque() : c;
}

QColor FormStyle::desactive(const QPalette& p) {
    QColor c = p.color(QPalette::Text);
    c.setAlphaF(0.38);
    return c;
}

QFont FormStyle::police(qreal points, QFont::Weight poids) {
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setWeight(poids);
    return f;
}

void FormStyle::appliquerPolice(QWidget* widget, qreal points, QFont::Weight poids) {
    QFont f = widget->font();
    f.setPointSizeF(points);
    f.setWeight(poids);
    widget->setFont(f);
}

void FormStyle::appliquerCouleurTexte(QWidget* widget, const QColor& couleur) {
    QPalette p = widget->palette();
    // Labels draw with WindowText and editors with Text, so both are set.
    p.setColor(QPalette::WindowText, couleur);
    p.setColor(QPalette::Text, couleur);
    widget->setPalette(p);
}

} // namespace zelvan
