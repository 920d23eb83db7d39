#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/ligne_etiquette_produit.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelvan {

struct EnterpriseContext;

// The ESC/POS stream of a run of labels on a thermal receipt printer: every label at the
// printer's own width, one under the other. Holds no state. The size, the medium and the date
// flag of the configuration play no part.
class EtiquetteProduitEscPosService {
public:
    // Reset, the CP850 code table, then each line's code validated and its copies; after the
    // last, five line feeds and the full cut when `couper`. Throws CodeProduitException for an
    // invalid code or one this stream cannot carry; nothing is returned then.
    QByteArray generer(const ConfigurationEtiquetteProduit& configuration, const EnterpriseContext& contexte,
                       bool couper, int largeurPapierMm, const QList<LigneEtiquetteProduit>& lignes) const;

    // The folds applied to every text before the code table: ’ and ´ to ', » to ", the
    // no-break space to a space and • to a full stop.
    static QString preparerTexte(const QString& texte);
};

} // namespace zelvan
