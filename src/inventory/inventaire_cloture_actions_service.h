#pragma once

#include "inventory/cloture_inventaire.h"
#include "inventory/rapport_cloture_inventaire.h"
#include "inventory/strategie_produits_non_comptes.h"

#include <QString>
#include <optional>

namespace zelvan {

class DocumentShareService;
class EnterpriseContextService;
class Horloge;
class IDocumentPrinter;
class InventaireCloturePdfService;
class PermissionAuthorizer;
class UtilisateurConnecte;

// What can be done with an inventory's closing report: make it from the review, print it
// through the system dialog, hand it to the share-and-save. It keeps no state and writes
// nothing to the database.
//
// Threads: `preparer` reads the active context and runs on the worker; `imprimer` and
// `partager` open system dialogs and run on the UI thread.
class InventaireClotureActionsService {
public:
    struct Collaborateurs {
        PermissionAuthorizer& autorisations;
        EnterpriseContextService& contexte;
        UtilisateurConnecte& utilisateur;
        Horloge& horloge;
        InventaireCloturePdfService& pdf;
        IDocumentPrinter& imprimante;
        DocumentShareService& partage;
    };
    explicit InventaireClotureActionsService(Collaborateurs collaborateurs);

    // Requires "rapports.exporter"; the validator is the signed-in user.
    RapportClotureInventaire preparer(const ClotureInventaire& cloture, const QString& observations,
                                      StrategieProduitsNonComptes strategie);
    // Throws StateError when the machine has no printer; false when the user cancelled.
    bool imprimer(const RapportClotureInventaire& rapport);
    // The saved path, or nothing when cancelled.
    std::optional<QString> partager(const RapportClotureInventaire& rapport);

private:
    Collaborateurs m_;
};

} // namespace zelvan
