#include "ui/forms/form_style.h"

#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"

#include <QApplication>
#include <QWidget>

namespace zelvan {

QColor FormStyle::erreur(const QPalette& p) {
    const QColor c = p.color(QPalette::BrightText);
    return c.lightness() > 230 ? rougeMarque() : c;
}

QColor FormStyle::desactive(const QPalette& p) {
    QColor c = p.color(QPalette::Text);
    c.setAlphaF(0.38);
    return c;
}

QPalette FormStyle::palettePour(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const ZelvanModuleScaffold*>(w)) {
            return ModuleTheme::palette();
        }
        if (w != widget && w->testAttribute(Qt::WA_SetPalette)) {
            return w->palette();
        }
    }
    // Not the widget's own palette: a style sheet of its own may have rewritten it.
    return QApplication::palette();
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
    p.setColor(QPalette::WindowText, couleur);
    p.setColor(QPalette::Text, couleur);
    widget->setPalette(p);
}

} // namespace zelvan
