#pragma once

#include <QColor>
#include <QLabel>

namespace zelvan {

// A short mark in a rounded pill ("Actif", "Active"), in a given colour on its pale tint.
class StatusChip : public QLabel {
    Q_OBJECT
public:
    explicit StatusChip(const QString& texte = {}, const QColor& couleur = QColor(0x06, 0x47, 0xC8),
                        QWidget* parent = nullptr);
    void setCouleur(const QColor& couleur);
};

} // namespace zelvan
