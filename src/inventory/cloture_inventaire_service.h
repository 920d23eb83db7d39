#pragma once

#include "inventory/cloture_inventaire.h"
#include "inventory/strategie_produits_non_comptes.h"

#include <QString>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class InventaireService;
class PermissionAuthorizer;
class SuiviProgression;

// The last look at a draft before it is validated, and the validation itself. The review
// reads only, in one query; the confirmation goes through the inventory service's
// validation, the one road from a count to the stock.
class ClotureInventaireService {
public:
    struct Collaborateurs {
        DatabaseHelper& database;
        EnterpriseContextService& contexte;
        PermissionAuthorizer& autorisations;
        InventaireService& inventaires;
    };
    explicit ClotureInventaireService(Collaborateurs collaborateurs);

    // Requires "inventaires.voir". Refuses an unknown inventory and one that is no longer a
    // draft; anomalies are results, never failures.
    ClotureInventaire preparerCloture(qint64 inventaireId);
    // The fresh review when the draft changed since `dateModification` (a count made on
    // another screen or device), nothing when it did not.
    std::optional<ClotureInventaire> relireSiModifie(qint64 inventaireId, const QString& dateModification);

    // Requires "inventaires.executer"; the observations go as typed. A validation whose
    // commit failed in a way that leaves its outcome unknown is answered by the stored
    // status: an inventory found validated counts as done, so that the user never validates
    // twice what is already stored.
    void confirmerCloture(qint64 inventaireId, const QString& observations,
                          StrategieProduitsNonComptes strategie, SuiviProgression* suivi = nullptr);

    static QString messageLotsARepartir(const QString& nom);
    static QString messageLotsAbsents(const QString& nom);

private:
    bool dejaValide(qint64 inventaireId);

    Collaborateurs m_;
};

} // namespace zelvan
