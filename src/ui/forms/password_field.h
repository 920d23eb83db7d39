#pragma once

#include "ui/forms/text_field.h"

#include <QList>
#include <QPointer>

namespace zelvan {

// A password field with its show/hide toggle: the text starts hidden, the toggle at the
// end of the field shows or hides it, and its tooltip ("Afficher le mot de passe" / "Show
// password") follows the active language. Fields given to `entrainer` (a confirmation,
// a new password) are shown and hidden with it, so the page wires nothing by hand.
class PasswordField : public TextField {
    Q_OBJECT
public:
    explicit PasswordField(QWidget* parent = nullptr);

    // `suiveur` is shown and hidden together with this field.
    void entrainer(TextField* suiveur);
    // Flips the shown/hidden state, as the toggle does.
    void basculer();

private:
    void appliquerTextes();

    QList<QPointer<TextField>> m_suiveurs;
};

} // namespace zelvan
