#include "ui/forms/form_style.h"

#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace zelvan {

namespace {
// Marks a style sheet written by appliquerCouleurTexte, which a later call may replace.
constexpr const char* proprieteCouleurTexte = "zelvanCouleurTexte";
} // namespace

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
    // A module page's style sheet gives every label of its body one text colour, and a style
    // rule wins over the palette; the widget's own rule wins over the page's. A widget that
    // already carries a style sheet of its own keeps it untouched.
    if (widget->styleSheet().isEmpty() || widget->property(proprieteCouleurTexte).toBool()) {
        const QString regle = QStringLiteral("color: %1;").arg(couleur.name(QColor::HexArgb));
        const QString style =
            qobject_cast<QLabel*>(widget) ? QStringLiteral("QLabel { %1 }").arg(regle) : regle;
        if (style != widget->styleSheet()) {
            widget->setStyleSheet(style);
        }
        widget->setProperty(proprieteCouleurTexte, true);
    }
}

} // namespace zelvan
