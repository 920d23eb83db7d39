/*
 * Converts a receivable's payment between a database row and the struct. `fromMap` and `toMap` use
 * the same column names, so renaming a column on one side breaks the round trip unless the other
 * side follows. The id is only read: `toMap` leaves it out.
 */
#include "customers/paiement_creance.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

PaiementCreance PaiementCreance::fromMap(const QVariantMap& ligne) {
    PaiementCreance p;
    p.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    p.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    p.creanceId = ValeurLigne::entierRequis(ligne, QStringLiteral("creanceId"));
    const QVariant montant = ligne.value(QStringLiteral("montant"));
    p.montant = montant.isNull() ? 0.0 : montant.toDouble();
    p.modePaiement = ValeurLigne::texte(ligne, QStringLiteral("modePaiement"));
    p.observation = ValeurLigne::texte(ligne, QStringLiteral("observation"));
    p.datePaiement = ValeurLigne::dateRequise(ligne, QStringLiteral("datePaiement"));
    p.utilisateurId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("utilisateurId"));
    p.utilisateurNom = ValeurLigne::texte(ligne, QStringLiteral("utilisateurNom"));
    p.entrepriseId = ValeurLigne::entierRequis(ligne, QStringLiteral("entrepriseId"));
    p.etablissementId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    return p;
}

// The date is written through `DateIso::local` and the two optional ids through
// `ValeurLigne::ouNull`; the other fields go in as they stand, empty texts and zero ids included.
QVariantMap PaiementCreance::toMap() const {
    return {
        {QStringLiteral("reference"), reference},
        {QStringLiteral("creanceId"), creanceId},
        {QStringLiteral("montant"), montant},
        {QStringLiteral("modePaiement"), modePaiement},
        {QStringLiteral("observation"), observation},
        {QStringLiteral("datePaiement"), DateIso::local(datePaiement)},
        {QStringLiteral("utilisateurId"), ValeurLigne::ouNull(utilisateurId)},
        {QStringLiteral("utilisateurNom"), utilisateurNom},
        {QStringLiteral("entrepriseId"), entrepriseId},
        {QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId)},
    };
}

} // namespace zelvan
