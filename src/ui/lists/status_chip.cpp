#include "ui/lists/status_chip.h"

#include "ui/forms/form_style.h"

namespace zelvan {

StatusChip::StatusChip(const QString& texte, const QColor& couleur, QWidget* parent) : QLabel(texte, parent) {
    setObjectName(QStringLiteral("status-chip"));
    setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(this, 9.5, QFont::DemiBold);
    setAlignment(Qt::AlignCenter);
    setCouleur(couleur);
}

void StatusChip::setCouleur(const QColor& couleur) {
    QColor pale = couleur;
    pale.setAlpha(32);
    const QString style =
        QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 11px;"
                       " padding: 3px 10px; }")
            .arg(couleur.name())
            .arg(pale.red())
            .arg(pale.green())
            .arg(pale.blue())
            .arg(pale.alpha());
    // Setting a style sheet polishes the chip again even when it is the same text: a chip whose
    // counter changes at each scan keeps its colour.
    if (style != styleSheet()) {
        setStyleSheet(style);
    }
}

} // namespace zelvan
