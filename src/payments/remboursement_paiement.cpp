/*
 * Converts a refund to and from a map keyed by column name. fromMap fills gaps with defaults, so
 * an incomplete row still gives a usable value, and toMap writes the same keys without the
 * identifier; a column added to one must be added to the other to survive a round trip.
 */
#include "payments/remboursement_paiement.h"

#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/valeur_ligne.h"

namespace zelvan {

RemboursementPaiement RemboursementPaiement::fromMap(const QVariantMap& ligne) {
    RemboursementPaiement r;
    r.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    r.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    // A missing payment identifier becomes 0, as does the company's below, while etablissementId
    // stays an empty optional, which keeps "none" apart from a number.
    r.paiementElectroniqueId =
        ValeurLigne::entierOptionnel(ligne, QStringLiteral("paiementElectroniqueId")).value_or(0);
    r.paiementReference = ValeurLigne::texte(ligne, QStringLiteral("paiementReference"));
    r.montant = ValeurLigne::decimal(ligne, QStringLiteral("montant"), 0.0);
    r.type = ValeurLigne::texte(ligne, QStringLiteral("type"), QStringLiteral("partiel"));
    r.motif = ValeurLigne::texte(ligne, QStringLiteral("motif"));
    r.statut = ValeurLigne::texte(ligne, QStringLiteral("statut"), QStringLiteral("en_attente"));
    const QVariant creation = ligne.value(QStringLiteral("dateCreation"));
    // Null is tested before the text is parsed; both a null and an unreadable text leave `date`
    // empty, which leads to the system clock on the next line.
    const auto date = creation.isNull() ? std::nullopt : DateIso::lire(creation.toString());
    r.dateCreation = date ? *date : HorlogeSysteme().maintenant();
    r.utilisateurNom = ValeurLigne::texte(ligne, QStringLiteral("utilisateurNom"));
    r.referenceOperateur = ValeurLigne::texteOptionnel(ligne, QStringLiteral("referenceOperateur"));
    r.entrepriseId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("entrepriseId")).value_or(0);
    r.etablissementId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    return r;
}

QVariantMap RemboursementPaiement::toMap() const {
    // The two optional members pass through ouNull, since a std::optional cannot itself be stored
    // as a plain column value.
    return {
        {QStringLiteral("reference"), reference},
        {QStringLiteral("paiementElectroniqueId"), paiementElectroniqueId},
        {QStringLiteral("paiementReference"), paiementReference},
        {QStringLiteral("montant"), montant},
        {QStringLiteral("type"), type},
        {QStringLiteral("motif"), motif},
        {QStringLiteral("statut"), statut},
        {QStringLiteral("dateCreation"), DateIso::local(dateCreation)},
        {QStringLiteral("utilisateurNom"), utilisateurNom},
        {QStringLiteral("referenceOperateur"), ValeurLigne::ouNull(referenceOperateur)},
        {QStringLiteral("entrepriseId"), entrepriseId},
        {QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId)},
    };
}

} // namespace zelvan
