/*
 * Builds a sale line from a row given as a name-to-value map, and formats its quantity from half
 * units so that rows with and without them display alike.
 */
#include "sales/detail_vente.h"

#include "catalogue/quantite_x2.h"
#include "core/valeur_ligne.h"

namespace zelvan {

QString DetailVente::quantiteFormatee() const {
    return QuantiteX2(demiUnites()).formatUtilisateur();
}

DetailVente DetailVente::fromMap(const QVariantMap& ligne) {
    DetailVente d;
    d.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    d.nomProduit = ValeurLigne::texte(ligne, QStringLiteral("nomProduit"));
    d.quantite = ValeurLigne::entierOptionnel(ligne, QStringLiteral("quantite")).value_or(0);
    // Kept absent when missing: a default of 0 would stop demiUnites() from falling back to
    // quantite, where 3 gives 6.
    d.quantiteX2 = ValeurLigne::entierOptionnel(ligne, QStringLiteral("quantiteX2"));
    d.prixVenteUnitaire = ValeurLigne::decimal(ligne, QStringLiteral("prixVenteUnitaire"));
    d.sousTotal = ValeurLigne::decimal(ligne, QStringLiteral("sousTotal"));
    d.beneficeLigne = ValeurLigne::decimal(ligne, QStringLiteral("beneficeLigne"));
    d.suiviLots = ValeurLigne::drapeau(ligne, QStringLiteral("suiviLots"), false);
    return d;
}

} // namespace zelvan
