#include "supplier_accounts/reglement_fournisseur.h"

#include "core/argument_invalide_error.h"
#include "core/valeur_ligne.h"

namespace zelvan {

namespace {
double montantRequis(const QVariantMap& ligne, const QString& cle) {
    const QVariant v = ligne.value(cle);
    if (!ValeurLigne::estNombre(v))
        throw ArgumentError(QStringLiteral("Valeur numérique manquante : %1").arg(cle));
    return v.toDouble();
}
} // namespace

ReglementFournisseur ReglementFournisseur::fromMap(const QVariantMap& l) {
    ReglementFournisseur r;
    r.id = ValeurLigne::entierOptionnel(l, QStringLiteral("id"));
    r.entrepriseId = ValeurLigne::entierRequis(l, QStringLiteral("entrepriseId"));
    r.etablissementId = ValeurLigne::entierRequis(l, QStringLiteral("etablissementId"));
    r.reference = ValeurLigne::texte(l, QStringLiteral("reference"));
    r.fournisseurId = ValeurLigne::entierRequis(l, QStringLiteral("fournisseurId"));
    r.fournisseurNomHistorique = ValeurLigne::texte(l, QStringLiteral("fournisseurNomHistorique"));
    r.detteFournisseurId = ValeurLigne::entierRequis(l, QStringLiteral("detteFournisseurId"));
    r.bonAchatFournisseurId = ValeurLigne::entierRequis(l, QStringLiteral("bonAchatFournisseurId"));
    r.bonAchatReference = ValeurLigne::texte(l, QStringLiteral("bonAchatReference"));
    r.paiementDetteId = ValeurLigne::entierOptionnel(l, QStringLiteral("paiementDetteId"));
    r.dateReglement = ValeurLigne::dateRequise(l, QStringLiteral("dateReglement"));
    r.montant = montantRequis(l, QStringLiteral("montant"));
    r.modePaiement = ValeurLigne::texte(l, QStringLiteral("modePaiement"));
    r.caisseId = ValeurLigne::entierOptionnel(l, QStringLiteral("caisseId"));
    r.caisseNom = ValeurLigne::texte(l, QStringLiteral("caisseNom"));
    r.referencePaiement = ValeurLigne::texte(l, QStringLiteral("referencePaiement"));
    r.observations = ValeurLigne::texte(l, QStringLiteral("observations"));
    r.statut = ValeurLigne::texte(l, QStringLiteral("statut"), statutBrouillon);
    r.montantInitialDette = ValeurLigne::decimal(l, QStringLiteral("montantInitialDette"));
    r.montantPayeAvant = ValeurLigne::decimal(l, QStringLiteral("montantPayeAvant"));
    r.montantPayeApres = ValeurLigne::decimal(l, QStringLiteral("montantPayeApres"));
    r.resteAvant = ValeurLigne::decimal(l, QStringLiteral("resteAvant"));
    r.resteApres = ValeurLigne::decimal(l, QStringLiteral("resteApres"));
    r.utilisateurCreationId = ValeurLigne::entierOptionnel(l, QStringLiteral("utilisateurCreationId"));
    r.utilisateurCreationNom = ValeurLigne::texte(l, QStringLiteral("utilisateurCreationNom"));
    r.utilisateurValidationId = ValeurLigne::entierOptionnel(l, QStringLiteral("utilisateurValidationId"));
    r.utilisateurValidationNom = ValeurLigne::texte(l, QStringLiteral("utilisateurValidationNom"));
    r.dateValidation = ValeurLigne::dateOptionnelle(l, QStringLiteral("dateValidation"));
    r.createdAt = ValeurLigne::dateRequise(l, QStringLiteral("createdAt"));
    r.updatedAt = ValeurLigne::dateRequise(l, QStringLiteral("updatedAt"));
    return r;
}

} // namespace zelvan
