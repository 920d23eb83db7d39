#pragma once

#include "cash/recu_caisse.h"

#include <QString>

namespace zelvan {

// The words and numbers the cash receipt pages share.
class AffichageRecus {
public:
    // "Entrée" / "Sortie".
    static QString libelleType(const QString& typeRecu);
    // "Brouillon", "Validés", "Annulé"; any other code as stored.
    static QString libelleStatut(const QString& statut);
    // Two decimals after a point, no currency ("5000.00").
    static QString montant(double valeur);
    // The payment mode's label after normalising the stored code; an unknown code as stored.
    static QString libelleMode(const QString& mode);
};

} // namespace zelvan
