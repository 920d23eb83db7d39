#pragma once

#include "ui/forms/zelvan_button.h"

namespace zelvan {

// The filled button of a page's main action.
class PrimaryButton : public ZelvanButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& texte = {}, QWidget* parent = nullptr)
        : ZelvanButton(Genre::Plein, texte, parent) {}
};

} // namespace zelvan
