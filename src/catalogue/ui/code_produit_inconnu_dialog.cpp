/*
 * Builds the dialog shown for an unknown code, with its texts in the current language, and returns
 * the user's answer as an enum value. Each button carries its action as an int, which afficher()
 * converts back before calling the caller's function.
 */
#include "catalogue/ui/code_produit_inconnu_dialog.h"

#include "ui/page.h"

#include <QLabel>

namespace zelvan {

namespace {
QString texteDialogue(const QString& code) {
    // The language is read when the dialog is built, so a dialog already open keeps its texts. The
    // code replaces %1 in a single pass: a code that itself contains "%1" is shown as it is.
    if (!Page::francais()) {
        return QStringLiteral("Code \"%1\" does not match any product.\n\nWhat would you like to do?")
            .arg(code);
    }
    return QStringLiteral("Le code \"%1\" ne correspond à aucun produit.\n\nQue souhaitez-vous faire ?")
        .arg(code);
}
} // namespace

CodeProduitInconnuDialog::CodeProduitInconnuDialog(bool peutCreerProduit, const QString& code,
                                                   QWidget* parent)
    : ChoiceDialog(Page::selon(QStringLiteral("Code inconnu"), QStringLiteral("Unknown code")),
                   texteDialogue(code), parent),
      m_code(code), m_peutCreer(peutCreerProduit) {
    setObjectName(QStringLiteral("unknown-code-dialog"));
    using A = ActionCodeProduitInconnu;
    ajouterChoix(QStringLiteral("unknown-code-cancel"),
                 Page::selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")), ZelvanButton::Genre::Texte,
                 std::nullopt, static_cast<int>(A::annuler));
    ajouterChoix(QStringLiteral("unknown-code-retry"),
                 Page::selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")),
                 ZelvanButton::Genre::Contour, Glyphes::Glyphe::Actualiser, static_cast<int>(A::ressayer));
    ajouterChoix(QStringLiteral("unknown-code-search"),
                 Page::selon(QStringLiteral("Rechercher"), QStringLiteral("Search")),
                 ZelvanButton::Genre::Contour, Glyphes::Glyphe::Recherche,
                 static_cast<int>(A::rechercherProduit));
    // The button is left out, not disabled, for a user who may not create products, so
    // creerProduit cannot come back from a button then.
    if (peutCreerProduit) {
        ajouterChoix(QStringLiteral("unknown-code-create"),
                     Page::selon(QStringLiteral("Créer un produit"), QStringLiteral("Create product")),
                     ZelvanButton::Genre::Plein, Glyphes::Glyphe::AjoutBoite,
                     static_cast<int>(A::creerProduit));
    }
}

CodeProduitInconnuDialog*
CodeProduitInconnuDialog::afficher(QWidget* page, bool peutCreerProduit, const QString& code,
                                   std::function<void(std::optional<ActionCodeProduitInconnu>)> choix) {
    auto* dialogue = new CodeProduitInconnuDialog(peutCreerProduit, code, page);
    // The optional is tested for presence and not for its number, which matters because annuler is
    // 0: Cancel gives annuler, while closing with Escape gives nullopt. The create button's 3
    // becomes creerProduit.
    dialogue->ouvrir([choix = std::move(choix)](std::optional<int> valeur) {
        if (choix) {
            choix(valeur ? std::optional(static_cast<ActionCodeProduitInconnu>(*valeur)) : std::nullopt);
        }
    });
    return dialogue;
}

} // namespace zelvan
