/*
 * Converts a supplier debt payment between its record and a QVariantMap. Reading goes field by
 * field and throws at the first required value that is missing or unusable, so a caller gets a
 * whole record or none. The two directions are not symmetric: `fromMap` picks up `id` when there
 * is one, while `toMap` leaves it out, so a payment passed through both loses its id.
 */
#include "supplier_accounts/paiement_dette_fournisseur.h"

#include "core/argument_invalide_error.h"
#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

PaiementDetteFournisseur PaiementDetteFournisseur::fromMap(const QVariantMap& ligne) {
    PaiementDetteFournisseur p;
    p.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    p.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    p.detteFournisseurId = ValeurLigne::entierRequis(ligne, QStringLiteral("detteFournisseurId"));
    if (!ValeurLigne::estNombre(ligne.value(QStringLiteral("montant"))))
        throw ArgumentError(QStringLiteral("Valeur numérique manquante : montant"));
    p.montant = ligne.value(QStringLiteral("montant")).toDouble();
    p.datePaiement = ValeurLigne::dateRequise(ligne, QStringLiteral("datePaiement"));
    p.modePaiement = ValeurLigne::texte(ligne, QStringLiteral("modePaiement"));
    p.observation = ValeurLigne::texte(ligne, QStringLiteral("observation"));
    p.utilisateurId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("utilisateurId"));
    p.utilisateurNom = ValeurLigne::texte(ligne, QStringLiteral("utilisateurNom"));
    p.entrepriseId = ValeurLigne::entierRequis(ligne, QStringLiteral("entrepriseId"));
    p.etablissementId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    p.createdAt = ValeurLigne::dateRequise(ligne, QStringLiteral("createdAt"));
    return p;
}

// These keys must match the ones `fromMap` reads. The optional ids go through `ouNull`, so their
// keys stay in the map even when they hold no value.
QVariantMap PaiementDetteFournisseur::toMap() const {
    return {
        {QStringLiteral("reference"), reference},
        {QStringLiteral("detteFournisseurId"), detteFournisseurId},
        {QStringLiteral("montant"), montant},
        {QStringLiteral("datePaiement"), DateIso::local(datePaiement)},
        {QStringLiteral("modePaiement"), modePaiement},
        {QStringLiteral("observation"), observation},
        {QStringLiteral("utilisateurId"), ValeurLigne::ouNull(utilisateurId)},
        {QStringLiteral("utilisateurNom"), utilisateurNom},
        {QStringLiteral("entrepriseId"), entrepriseId},
        {QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId)},
        {QStringLiteral("createdAt"), DateIso::local(createdAt)},
    };
}

} // namespace zelvan
