#pragma once

#include <QDialog>
#include <functional>

namespace zelvan {

// The question asked before signing out. It opens without blocking; the answer arrives
// once through `reponse`: true on "Se déconnecter", false on "Annuler" or when dismissed,
// in which case `annuler` runs first. Nothing arrives once `contexte` is gone.
class ConfirmationDeconnexionDrawer : public QDialog {
    Q_OBJECT
public:
    static ConfirmationDeconnexionDrawer* demander(QWidget* contexte, std::function<void()> annuler,
                                                   std::function<void(bool)> reponse);

    explicit ConfirmationDeconnexionDrawer(QWidget* parent = nullptr);
};

} // namespace zelvan
