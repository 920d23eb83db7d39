#pragma once

#include "ui/feedback/choice_dialog.h"

#include <functional>
#include <optional>

namespace zelvan {

// The user's choice for a code that no product carries.
enum class ActionCodeProduitInconnu { annuler, ressayer, rechercherProduit, creerProduit };

// Asks what to do with a scanned code that matches no product: cancel, read it again,
// search for the product, or (for a user who may) create a product with it.
class CodeProduitInconnuDialog : public ChoiceDialog {
    Q_OBJECT
public:
    CodeProduitInconnuDialog(bool peutCreerProduit, const QString& code, QWidget* parent = nullptr);

    // Opens the dialog over `page` without blocking; `choix` receives the button used, or
    // none when the dialog was closed otherwise (Escape). The caller passes whether the
    // user holds "produits.creer" and the code as it was read.
    static CodeProduitInconnuDialog*
    afficher(QWidget* page, bool peutCreerProduit, const QString& code,
             std::function<void(std::optional<ActionCodeProduitInconnu>)> choix);

    const QString& code() const { return m_code; }
    bool peutCreerProduit() const { return m_peutCreer; }

private:
    QString m_code;
    bool m_peutCreer;
};

} // namespace zelvan
