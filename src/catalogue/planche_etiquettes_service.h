#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/ligne_etiquette_produit.h"
#include "catalogue/planche_etiquettes_apercu.h"

#include <QList>

namespace zelvan {

// The layout of a label run: pure arithmetic on a configuration and its lines, no database,
// no settings, no state. Nothing here throws: a problem is a message of the plan.
class PlancheEtiquettesService {
public:
    // The one instance every caller uses.
    static const PlancheEtiquettesService& instance();

    // Each line `quantite` times, in order; a line of 0 or fewer copies gives none. The copies
    // of a line share one object.
    QList<EtiquetteAImprimer> expander(const QList<LigneEtiquetteProduit>& lignes) const;
    PlancheEtiquettesApercu calculer(const ConfigurationEtiquetteProduit& configuration,
                                     const QList<LigneEtiquetteProduit>& lignes) const;

    // A code of a Code 128 type ("CODE128", "INTERNE", "AUTRE") holding a character outside
    // printable ASCII: a Code 128 would carry other characters and the till would read another
    // code, so the label prints it as a QR code. Both label outputs ask this of the code they
    // print; the plan warns of it.
    static bool codeImprimeEnQr(const QString& code, const QString& typeCode);
    static QString messageCodeImprimeEnQr() {
        return QStringLiteral(
            "Code imprimé en QR : il contient des caractères qu’un code-barres 128 ne porte pas.");
    }
};

} // namespace zelvan
