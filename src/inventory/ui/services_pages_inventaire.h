#pragma once

#include "catalogue/produit.h"
#include "catalogue/scan_code_produit_resultat.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace zelvan {

class ClotureInventaireService;
class CodeProduitService;
class Horloge;
class HorlogeMonotone;
class InventaireClotureActionsService;
class InventaireService;
class ParametresScannerService;
class ProduitService;
class ScanProduitFeedbackService;
class SecurityContextService;

// The pages counting by scan opens, handed by the composition root: the camera for one code,
// the camera in continuous mode, and the product form opened from an unknown code.
struct OuverturesScanInventaire {
    using SurLecture = std::function<void(std::optional<ScanCodeProduitResultat>)>;
    using Reponse = std::function<void(bool ajoute)>;
    using SurScan = std::function<void(const ScanCodeProduitResultat&, Reponse)>;
    std::function<void(QWidget* depuis, SurLecture)> scannerCode;
    // `controleur` (any object with a `changed()` signal) and `resume` feed the summary shown
    // above the picture; `ferme` is told whether the user ended the session from it.
    std::function<void(QWidget* depuis, SurScan, QObject* controleur, std::function<QWidget*()> resume,
                       std::function<void(bool termine)> ferme)>
        scannerContinu;
    // The product created with the code filled in, or none.
    std::function<void(QWidget* depuis, const QString& code, std::function<void(std::optional<Produit>)>)>
        creerProduit;
};

// What counting by scan uses: the codes and their feedback, the scanner settings, the clock
// of the scan history and the pages it opens.
struct ScanPagesInventaire {
    CodeProduitService& codes;
    ScanProduitFeedbackService& feedback;
    ParametresScannerService& parametres;
    Horloge& horloge;
    OuverturesScanInventaire ouvertures;
    // The time base of the double-read rule and of the wedge reader; the system's when null.
    const HorlogeMonotone* monotone = nullptr;
};

// What the inventory pages use, taken from the application's services: the inventories, the
// closing and its report, the products of the context and the rights of the signed-in user;
// and, when given, what counting by scan needs (without it the counting page has no scanning).
struct ServicesPagesInventaire {
    InventaireService& inventaires;
    ClotureInventaireService& clotures;
    InventaireClotureActionsService& rapports;
    ProduitService& produits;
    SecurityContextService& securite;
    std::shared_ptr<const ScanPagesInventaire> scan = {};
};

} // namespace zelvan
