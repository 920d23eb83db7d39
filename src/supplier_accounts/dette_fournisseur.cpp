#include "supplier_accounts/dette_fournisseur.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

DetteFournisseur DetteFournisseur::fromMap(const QVariantMap& ligne) {
    DetteFournisseur d;
    d.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    d.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    d.achatGroupeId = ValeurLigne::entierRequis(ligne, QStringLiteral("achatGroupeId"));
    d.fournisseurId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("fournisseurId"));
    d.fournisseurNom = ValeurLigne::texte(ligne, QStringLiteral("fournisseurNom"));
    d.achatReference = ValeurLigne::texte(ligne, QStringLiteral("achatReference"));
    d.montantInitial = ValeurLigne::decimal(ligne, QStringLiteral("montantInitial"));
    d.montantPaye = ValeurLigne::decimal(ligne, QStringLiteral("montantPaye"));
    d.resteDu = ValeurLigne::decimal(ligne, QStringLiteral("resteDu"));
    d.statut = ValeurLigne::texte(ligne, QStringLiteral("statut"), statutOuverte);
    d.dateCreation = ValeurLigne::dateRequise(ligne, QStringLiteral("dateCreation"));
    d.dateEcheance = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateEcheance"));
    d.dateDernierPaiement = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateDernierPaiement"));
    d.observation = ValeurLigne::texte(ligne, QStringLiteral("observation"));
    d.utilisateurId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("utilisateurId"));
    d.utilisateurNom = ValeurLigne::texte(ligne, QStringLiteral("utilisateurNom"));
    d.dateAnnulation = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateAnnulation"));
    d.motifAnnulation = ValeurLigne::texte(ligne, QStringLiteral("motifAnnulation"));
    d.utilisateurAnnulation = ValeurLigne::texte(ligne, QStringLiteral("utilisateurAnnulation"));
    d.entrepriseId = ValeurLigne::entierRequis(ligne, QStringLiteral("entrepriseId"));
    d.etablissementId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    d.createdAt = ValeurLigne::dateRequise(ligne, QStringLiteral("createdAt"));
    d.updatedAt = ValeurLigne::dateRequise(ligne, QStringLiteral("updatedAt"));
    return d;
}

DetteFournisseur DetteFournisseur::copyWith(const Changements& c) const {
    DetteFournisseur d = *this;
    if (c.id)
        d.id = *c.id;
    if (c.montantPaye)
        d.montantPaye = *c.montantPaye;
    if (c.resteDu)
        d.resteDu = *c.resteDu;
    if (c.statut)
        d.statut = *c.statut;
    if (c.dateDernierPaiement)
        d.dateDernierPaiement = *c.dateDernierPaiement;
    if (c.updatedAt)
        d.updatedAt = *c.updatedAt;
    return d;
}

QVariantMap DetteFournisseur::toMap() const {
    return {
        {QStringLiteral("reference"), reference},
        {QStringLiteral("achatGroupeId"), achatGroupeId},
        {QStringLiteral("fournisseurId"), ValeurLigne::ouNull(fournisseurId)},
        {QStringLiteral("fournisseurNom"), fournisseurNom},
        {QStringLiteral("achatReference"), achatReference},
        {QStringLiteral("montantInitial"), montantInitial},
        {QStringLiteral("montantPaye"), montantPaye},
        {QStringLiteral("resteDu"), resteDu},
        {QStringLiteral("statut"), statut},
        {QStringLiteral("dateCreation"), DateIso::local(dateCreation)},
        {QStringLiteral("dateEcheance"), ValeurLigne::ouNull(dateEcheance)},
        {QStringLiteral("dateDernierPaiement"), ValeurLigne::ouNull(dateDernierPaiement)},
        {QStringLiteral("observation"), observation},
        {QStringLiteral("utilisateurId"), ValeurLigne::ouNull(utilisateurId)},
        {QStringLiteral("utilisateurNom"), utilisateurNom},
        {QStringLiteral("dateAnnulation"), ValeurLigne::ouNull(dateAnnulation)},
        {QStringLiteral("motifAnnulation"), motifAnnulation},
        {QStringLiteral("utilisateurAnnulation"), utilisateurAnnulation},
        {QStringLiteral("entrepriseId"), entrepriseId},
        {QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId)},
        {QStringLiteral("createdAt"), DateIso::local(createdAt)},
        {QStringLiteral("updatedAt"), DateIso::local(updatedAt)},
    };
}

} // namespace zelvan
