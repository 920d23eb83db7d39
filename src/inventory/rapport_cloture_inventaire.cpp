/*
 * Names a closing report's PDF, passing the reference through referencePourNomFichier before
 * joining the parts.
 */
#include "inventory/rapport_cloture_inventaire.h"

#include "printing/nom_fichier_document.h"

namespace zelvan {

QString RapportClotureInventaire::nomFichierPour(const QString& reference) {
    return QStringLiteral("inventaire_") + referencePourNomFichier(reference) + QStringLiteral(".pdf");
}

} // namespace zelvan
