#pragma once

#include "ui/forms/zelvan_button.h"

namespace zelvan {

// The outlined button of a secondary action or of a choice among equals.
class OutlinedButton : public ZelvanButton {
    Q_OBJECT
public:
    explicit OutlinedButton(const QString& texte = {}, QWidget* parent = nullptr)
        : ZelvanButton(Genre::Contour, texte, parent) {}
};

} // namespace zelvan
