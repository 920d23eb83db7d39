#pragma once

#include "catalogue/ouverture_etiquettes.h"
#include "catalogue/scan_code_produit_resultat.h"
#include "catalogue/ui/code_produit_inconnu_dialog.h"
#include "purchasing/achat_groupe.h"
#include "purchasing/ui/nouveau_produit_achat_resultat.h"

#include <QDate>
#include <functional>
#include <optional>

class QWidget;

namespace zelvan {

class FournisseurService;
class Page;

// What the purchase page opens and waits on. Each answers through its callback; the page
// checks it is still open. Left empty, the unknown-code question, the supplier form, the
// confirmation and the date picker open the page's own (`completer`); the camera and the
// product creation come from the application, and one left empty answers with nothing.
struct OuverturesAchat {
    using SurLecture = std::function<void(std::optional<ScanCodeProduitResultat>)>;
    // One read of the continuous scanner; `reponse` says, once the lookup is back, whether it
    // found a product.
    using SurScanContinu =
        std::function<void(const ScanCodeProduitResultat& resultat, std::function<void(bool)> reponse)>;

    std::function<void(QWidget* depuis, SurLecture lecture)> scannerCode;
    std::function<void(QWidget* depuis, SurScanContinu onScan)> scannerContinu;
    std::function<void(QWidget* depuis, bool peutCreerProduit, const QString& code,
                       std::function<void(std::optional<ActionCodeProduitInconnu>)> choix)>
        codeInconnu;
    // The product creation of a purchase with `code` in its code field.
    std::function<void(QWidget* depuis, const QString& code,
                       std::function<void(std::optional<NouveauProduitAchatResultat>)> resultat)>
        creerProduit;
    // The supplier form: true once a supplier was saved.
    std::function<void(QWidget* depuis, std::function<void(bool)> enregistre)> nouveauFournisseur;
    // "Confirmer l’achat" with the total's text: true for "Valider".
    std::function<void(QWidget* depuis, const QString& total, std::function<void(bool)> valider)> confirmer;
    std::function<void(QWidget* depuis, const QString& titre, const QDate& initiale,
                       std::function<void(std::optional<QDate>)> date)>
        choisirDate;
    // The label pages, offered once a purchase is recorded; empty: no label step.
    OuvrirEtiquettes etiquettes;

    // Every opening left empty gets the page's own.
    void completer(FournisseurService& fournisseurs);
};

// After a recording: "Achat validé", then the selection or every label through `etiquettes`;
// `fin` once the step is over (nothing when `page` is gone or closed meanwhile).
void proposerEtiquettesAchat(Page* page, const AchatGroupe& achat, const OuvrirEtiquettes& etiquettes,
                             std::function<void()> fin);

} // namespace zelvan
