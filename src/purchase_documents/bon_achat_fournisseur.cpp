/*
 * Converts purchase bills and their lines between records and maps keyed by column name, and
 * builds the name shown for a line whose product may be gone. Reading goes through the ValeurLigne
 * helpers, which separate absent values from required ones; writing trims the free texts and turns
 * empty optionals into nulls. Both directions spell the same keys, so a renamed column has to
 * change in fromMap and toMap together. Amounts are carried as they stand: nothing here computes
 * or checks a total.
 */
#include "purchase_documents/bon_achat_fournisseur.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

namespace {
using V = ValeurLigne;
} // namespace

QString BonAchatFournisseurLigne::nomAffiche() const {
    // The blank copy has to be tested first, otherwise the next case would show " (Produit
    // supprimé)" with no name before it. With a copy "Riz" and no product, the result is "Riz
    // (Produit supprimé)". While the product link exists the copy is returned as it is, even when
    // empty.
    if (!produitId && produitNomHistorique.trimmed().isEmpty())
        return QStringLiteral("Produit supprimé");
    if (!produitId)
        return produitNomHistorique + QStringLiteral(" (Produit supprimé)");
    return produitNomHistorique;
}

// A line's own row id is not read, so a line record cannot be used to update its row; saving a
// draft replaces all its lines instead.
BonAchatFournisseurLigne BonAchatFournisseurLigne::fromMap(const QVariantMap& m) {
    BonAchatFournisseurLigne l;
    // A missing parent id becomes 0, while the product and receipt links below stay empty
    // optionals, since for them absence has a meaning of its own.
    l.bonAchatFournisseurId = V::entierOptionnel(m, QStringLiteral("bonAchatFournisseurId")).value_or(0);
    l.produitId = V::entierOptionnel(m, QStringLiteral("produitId"));
    l.produitNomHistorique = V::texte(m, QStringLiteral("produitNomHistorique"));
    l.uniteHistorique = V::texte(m, QStringLiteral("uniteHistorique"));
    l.quantite = V::decimal(m, QStringLiteral("quantite"));
    l.prixAchatUnitaire = V::decimal(m, QStringLiteral("prixAchatUnitaire"));
    l.remiseLigne = V::decimal(m, QStringLiteral("remiseLigne"));
    l.totalLigne = V::decimal(m, QStringLiteral("totalLigne"));
    l.bonReceptionFournisseurId = V::entierOptionnel(m, QStringLiteral("bonReceptionFournisseurId"));
    l.bonReceptionFournisseurLigneId =
        V::entierOptionnel(m, QStringLiteral("bonReceptionFournisseurLigneId"));
    l.observations = V::texte(m, QStringLiteral("observations"));
    l.ordre = V::entierOptionnel(m, QStringLiteral("ordre")).value_or(0);
    return l;
}

// `totalLigne` is written from the field, not from totalCalcule(), so a caller that changes the
// quantity, price or discount must refresh it before saving.
QVariantMap BonAchatFournisseurLigne::toMap() const {
    return {{QStringLiteral("bonAchatFournisseurId"), bonAchatFournisseurId},
            {QStringLiteral("produitId"), V::ouNull(produitId)},
            {QStringLiteral("produitNomHistorique"), produitNomHistorique.trimmed()},
            {QStringLiteral("uniteHistorique"), uniteHistorique.trimmed()},
            {QStringLiteral("quantite"), quantite},
            {QStringLiteral("prixAchatUnitaire"), prixAchatUnitaire},
            {QStringLiteral("remiseLigne"), remiseLigne},
            {QStringLiteral("totalLigne"), totalLigne},
            {QStringLiteral("bonReceptionFournisseurId"), V::ouNull(bonReceptionFournisseurId)},
            {QStringLiteral("bonReceptionFournisseurLigneId"), V::ouNull(bonReceptionFournisseurLigneId)},
            {QStringLiteral("observations"), observations.trimmed()},
            {QStringLiteral("ordre"), ordre}};
}

BonAchatFournisseur BonAchatFournisseur::fromMap(const QVariantMap& m) {
    BonAchatFournisseur b;
    b.id = V::entierOptionnel(m, QStringLiteral("id"));
    b.entrepriseId = V::entierOptionnel(m, QStringLiteral("entrepriseId")).value_or(0);
    b.etablissementId = V::entierOptionnel(m, QStringLiteral("etablissementId")).value_or(0);
    b.reference = V::texte(m, QStringLiteral("reference"));
    b.fournisseurId = V::entierOptionnel(m, QStringLiteral("fournisseurId")).value_or(0);
    b.fournisseurNomHistorique = V::texte(m, QStringLiteral("fournisseurNomHistorique"));
    b.commandeFournisseurId = V::entierOptionnel(m, QStringLiteral("commandeFournisseurId"));
    b.commandeFournisseurReference = V::texte(m, QStringLiteral("commandeFournisseurReference"));
    // This date and the two timestamps at the end are required, so one bad value stops the reading
    // of the whole bill; the due and validation dates are optional.
    b.dateAchat = V::dateRequise(m, QStringLiteral("dateAchat"));
    b.dateEcheance = V::dateOptionnelle(m, QStringLiteral("dateEcheance"));
    // The fallback codes are the same as the member defaults, so a bill read without these columns
    // starts like a new one: draft, unpaid, direct origin.
    b.statutDocumentaire = V::texte(m, QStringLiteral("statutDocumentaire"), brouillon());
    b.etatReglement = V::texte(m, QStringLiteral("etatReglement"), nonPaye());
    b.typeOrigine = V::texte(m, QStringLiteral("typeOrigine"), origineDirecte());
    b.sousTotal = V::decimal(m, QStringLiteral("sousTotal"));
    b.remiseGlobale = V::decimal(m, QStringLiteral("remiseGlobale"));
    b.total = V::decimal(m, QStringLiteral("total"));
    b.montantPaye = V::decimal(m, QStringLiteral("montantPaye"));
    b.montantRestant = V::decimal(m, QStringLiteral("montantRestant"));
    b.modePaiement = V::texte(m, QStringLiteral("modePaiement"));
    b.observations = V::texte(m, QStringLiteral("observations"));
    b.achatGroupeId = V::entierOptionnel(m, QStringLiteral("achatGroupeId"));
    b.detteFournisseurId = V::entierOptionnel(m, QStringLiteral("detteFournisseurId"));
    b.utilisateurCreationId = V::entierOptionnel(m, QStringLiteral("utilisateurCreationId"));
    b.utilisateurCreationNom = V::texte(m, QStringLiteral("utilisateurCreationNom"));
    b.utilisateurValidationId = V::entierOptionnel(m, QStringLiteral("utilisateurValidationId"));
    b.utilisateurValidationNom = V::texte(m, QStringLiteral("utilisateurValidationNom"));
    b.dateValidation = V::dateOptionnelle(m, QStringLiteral("dateValidation"));
    b.createdAt = V::dateRequise(m, QStringLiteral("createdAt"));
    b.updatedAt = V::dateRequise(m, QStringLiteral("updatedAt"));
    return b;
}

// The three required dates go through DateIso::local and the two optional ones through ouNull,
// which leaves a null column when they are empty. `id` is left out because the map serves as the
// column list of both the insert and the update; the service removes further keys before updating.
QVariantMap BonAchatFournisseur::toMap() const {
    return {{QStringLiteral("entrepriseId"), entrepriseId},
            {QStringLiteral("etablissementId"), etablissementId},
            {QStringLiteral("reference"), reference.trimmed()},
            {QStringLiteral("fournisseurId"), fournisseurId},
            {QStringLiteral("fournisseurNomHistorique"), fournisseurNomHistorique.trimmed()},
            {QStringLiteral("commandeFournisseurId"), V::ouNull(commandeFournisseurId)},
            {QStringLiteral("commandeFournisseurReference"), commandeFournisseurReference.trimmed()},
            {QStringLiteral("dateAchat"), DateIso::local(dateAchat)},
            {QStringLiteral("dateEcheance"), V::ouNull(dateEcheance)},
            {QStringLiteral("statutDocumentaire"), statutDocumentaire},
            {QStringLiteral("etatReglement"), etatReglement},
            {QStringLiteral("typeOrigine"), typeOrigine},
            {QStringLiteral("sousTotal"), sousTotal},
            {QStringLiteral("remiseGlobale"), remiseGlobale},
            {QStringLiteral("total"), total},
            {QStringLiteral("montantPaye"), montantPaye},
            {QStringLiteral("montantRestant"), montantRestant},
            {QStringLiteral("modePaiement"), modePaiement.trimmed()},
            {QStringLiteral("observations"), observations.trimmed()},
            {QStringLiteral("achatGroupeId"), V::ouNull(achatGroupeId)},
            {QStringLiteral("detteFournisseurId"), V::ouNull(detteFournisseurId)},
            {QStringLiteral("utilisateurCreationId"), V::ouNull(utilisateurCreationId)},
            {QStringLiteral("utilisateurCreationNom"), utilisateurCreationNom.trimmed()},
            {QStringLiteral("utilisateurValidationId"), V::ouNull(utilisateurValidationId)},
            {QStringLiteral("utilisateurValidationNom"), utilisateurValidationNom.trimmed()},
            {QStringLiteral("dateValidation"), V::ouNull(dateValidation)},
            {QStringLiteral("createdAt"), DateIso::local(createdAt)},
            {QStringLiteral("updatedAt"), DateIso::local(updatedAt)}};
}

} // namespace zelvan
