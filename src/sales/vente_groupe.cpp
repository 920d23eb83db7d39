/*
 * Turns a row keyed by column name into a sale header, leaving optional columns empty on NULL and
 * giving the others a default.
 */
#include "sales/vente_groupe.h"

#include "core/valeur_ligne.h"

namespace zelvan {

// enteteDepuisLigne in vente_service.cpp fills the same fields by position, so a default changed
// here has to change there as well.
VenteGroupe VenteGroupe::fromMap(const QVariantMap& ligne) {
    VenteGroupe v;
    v.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    v.dateVente = ValeurLigne::texte(ligne, QStringLiteral("dateVente"));
    v.montantTotal = ValeurLigne::decimal(ligne, QStringLiteral("montantTotal"));
    v.benefice = ValeurLigne::decimal(ligne, QStringLiteral("benefice"));
    v.nombreArticles = ValeurLigne::entierOptionnel(ligne, QStringLiteral("nombreArticles")).value_or(0);
    v.clientId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("clientId"));
    v.clientNom = ValeurLigne::texteOptionnel(ligne, QStringLiteral("clientNom"));
    v.modePaiement = ValeurLigne::texteOptionnel(ligne, QStringLiteral("modePaiement"));
    v.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    v.statut = ValeurLigne::texte(ligne, QStringLiteral("statut"), statutValide);
    v.dateAnnulation = ValeurLigne::texteOptionnel(ligne, QStringLiteral("dateAnnulation"));
    return v;
}

} // namespace zelvan
