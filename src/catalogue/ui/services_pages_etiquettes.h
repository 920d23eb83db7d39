#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/ligne_etiquette_produit.h"
#include "catalogue/ouverture_etiquettes.h"
#include "catalogue/scan_code_produit_resultat.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace zelvan {

class CodeProduitService;
class EtiquetteProduitActionsService;
class ImpressionEtiquetteDepuisFluxService;
class PermissionAuthorizer;
class ProduitService;
struct PageServices;

// The camera scanner on one code over `depuis`; `lu` receives the read, or nothing when the
// user left the scanner without one.
using ScannerEtiquette =
    std::function<void(QWidget* depuis, std::function<void(std::optional<ScanCodeProduitResultat>)> lu)>;

// What the label pages use: the label flow, the label outputs, the products and their codes,
// the rights, and the camera (absent: the code sheet offers no scan).
struct ServicesPagesEtiquettes {
    ImpressionEtiquetteDepuisFluxService& flux;
    EtiquetteProduitActionsService& actions;
    ProduitService& produits;
    CodeProduitService& codes;
    PermissionAuthorizer& autorisations;
    ScannerEtiquette scanner;
};

ServicesPagesEtiquettes servicesPagesEtiquettes(PageServices& services, ScannerEtiquette scanner = {});

// The label configuration for `lignes` over `depuis`: its right and its starting
// configuration are asked on the worker, then the configuration page is pushed; `fin` runs
// when it closes. A failure (no line, a refused right, unreadable settings) goes to
// `echec` with its text and opens nothing.
void ouvrirConfigurationEtiquettes(ServicesPagesEtiquettes services, QWidget* depuis,
                                   QList<LigneEtiquetteProduit> lignes, std::function<void()> fin,
                                   std::function<void(const QString&)> echec);

// The label flow the other subsystems' pages are handed: the lines prepared on the worker,
// then the selection page or, when asked and possible, the configuration at once. Failures
// are shown in the message bar of `depuis`.
OuvrirEtiquettes ouvertureEtiquettes(ServicesPagesEtiquettes services);

} // namespace zelvan
