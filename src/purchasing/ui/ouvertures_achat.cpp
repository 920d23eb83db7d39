/*
 * Provides the default openings of a purchase and the question about labels that follows it.
 * completer fills the callbacks left empty, so that the purchase code can call them without
 * testing each one; the etiquettes member is the exception and stays as given. Answers come back
 * through callbacks, at once or after a dialog or page closes, so whatever they use must still be
 * alive by then.
 */
#include "purchasing/ui/ouvertures_achat.h"

#include "catalogue/impression_etiquette_depuis_flux_service.h"
#include "purchasing/ui/ajouter_fournisseur_page.h"
#include "purchasing/ui/choix_date_achat.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QPointer>

namespace zelvan {

namespace {
// Values the confirmation dialog hands back; only choixValider counts as a yes.
constexpr int choixRetour = 0;
constexpr int choixValider = 1;
} // namespace

// Callbacks already set are left alone, so a second call changes nothing. The default supplier
// form keeps a reference to `fournisseurs`, which must therefore outlive this object and its
// copies.
void OuverturesAchat::completer(FournisseurService& fournisseurs) {
    if (!scannerCode) {
        // Answers immediately with no read, before the call returns, so the caller is not left
        // waiting.
        scannerCode = [](QWidget*, SurLecture lecture) { lecture(std::nullopt); };
    }
    if (!scannerContinu) {
        // Produces no reads, so the callback it receives is never called.
        scannerContinu = [](QWidget*, SurScanContinu) {};
    }
    if (!codeInconnu) {
        codeInconnu = [](QWidget* depuis, bool peutCreer, const QString& code,
                         std::function<void(std::optional<ActionCodeProduitInconnu>)> choix) {
            CodeProduitInconnuDialog::afficher(depuis, peutCreer, code, std::move(choix));
        };
    }
    if (!creerProduit) {
        creerProduit = [](QWidget*, const QString&,
                          std::function<void(std::optional<NouveauProduitAchatResultat>)> r) {
            r(std::nullopt);
        };
    }
    if (!nouveauFournisseur) {
        nouveauFournisseur = [&fournisseurs](QWidget* depuis, std::function<void(bool)> fin) {
            auto* nav = Navigator::of(depuis);
            if (!nav) {
                // Without a Navigator the form cannot open; answering false still ends the
                // caller's wait.
                fin(false);
                return;
            }
            // Leaving the form without a result gives an invalid QVariant, which reads as false.
            nav->push(new AjouterFournisseurPage(fournisseurs),
                      [fin](const QVariant& r) { fin(r.toBool()); });
        };
    }
    if (!confirmer) {
        confirmer = [](QWidget* depuis, const QString& total, std::function<void(bool)> valider) {
            auto* dialogue = new ChoiceDialog(Page::selon("Confirmer l’achat", "Confirm purchase"),
                                              QStringLiteral("Total : ") + total, depuis);
            dialogue->setObjectName(QStringLiteral("achat-confirmation"));
            dialogue->ajouterChoix(QStringLiteral("achat-confirmation-retour"), Page::selon("Retour", "Back"),
                                   ZelvanButton::Genre::Contour, std::nullopt, choixRetour);
            auto* oui = dialogue->ajouterChoix(QStringLiteral("achat-confirmation-valider"),
                                               Page::selon("Valider", "Validate"), ZelvanButton::Genre::Plein,
                                               Glyphes::Glyphe::Valider, choixValider);
            oui->setCouleurs(QColor::fromRgb(ModuleTheme::error));
            // Closing the dialog without a choice gives an empty optional, which never equals
            // choixValider, so it counts as a refusal just like "Retour".
            dialogue->ouvrir(
                [valider = std::move(valider)](std::optional<int> choix) { valider(choix == choixValider); });
        };
    }
    if (!choisirDate) {
        choisirDate = [](QWidget* depuis, const QString& titre, const QDate& initiale,
                         std::function<void(std::optional<QDate>)> date) {
            ouvrirChoixDateAchat(depuis, titre, initiale, QDate(1900, 1, 1), QDate(2200, 1, 1),
                                 std::move(date));
        };
    }
}

// Asks the question, then either ends the step or hands a label request to `etiquettes`. Both
// `etiquettes` and `fin` must be set, because calling an empty std::function throws.
void proposerEtiquettesAchat(Page* page, const AchatGroupe& achat, const OuvrirEtiquettes& etiquettes,
                             std::function<void()> fin) {
    constexpr int non = 0;
    constexpr int selectionner = 1;
    constexpr int toutImprimer = 2;
    auto* dialogue =
        new ChoiceDialog(Page::selon("Achat validé", "Purchase validated"),
                         Page::selon("Souhaitez-vous imprimer les étiquettes des produits reçus ?",
                                     "Would you like to print labels for the received products?"),
                         page);
    dialogue->setObjectName(QStringLiteral("achat-etiquettes-question"));
    dialogue->ajouterChoix(QStringLiteral("achat-etiquettes-non"), Page::selon("Non", "No"),
                           ZelvanButton::Genre::Texte, std::nullopt, non);
    dialogue->ajouterChoix(QStringLiteral("achat-etiquettes-selectionner"),
                           Page::selon("Sélectionner", "Select"), ZelvanButton::Genre::Contour, std::nullopt,
                           selectionner);
    dialogue->ajouterChoix(QStringLiteral("achat-etiquettes-tout"), Page::selon("Tout imprimer", "Print all"),
                           ZelvanButton::Genre::Plein, Glyphes::Glyphe::Imprimante, toutImprimer);
    QPointer<Page> moi(page);
    // This function returns before the answer comes, so the purchase and both callbacks are
    // captured by value and the page through a QPointer.
    dialogue->ouvrir([moi, achat, etiquettes, fin = std::move(fin)](std::optional<int> choix) {
        // Tested first, before `fin`: a page that is gone or finished must not be carried on with.
        if (!moi || moi->estTerminee())
            return;
        // "Non", a dialog closed without a choice and a purchase without an id all end the step
        // here. Past this point the choice is selectionner or toutImprimer, and the id can be
        // read.
        if (!choix || *choix == non || !achat.id) {
            fin();
            return;
        }
        DemandeEtiquettes demande;
        demande.titre = Page::selon("Étiquettes de l’achat", "Purchase labels");
        demande.reference = achat.reference;
        const qint64 id = *achat.id;
        // Captures only the id, so the request can be prepared later, when `achat` is out of
        // scope.
        demande.preparer = [id](ImpressionEtiquetteDepuisFluxService& flux) {
            return flux.preparerDepuisAchat(id);
        };
        demande.suite = *choix == toutImprimer ? DemandeEtiquettes::Suite::toutImprimer
                                               : DemandeEtiquettes::Suite::selection;
        demande.arretSansAucunCode = true;
        // `fin` waits until the label step reports back, and is dropped if the page was destroyed
        // in the meantime.
        etiquettes(moi, demande, [moi, fin] {
            if (moi)
                fin();
        });
    });
}

} // namespace zelvan
