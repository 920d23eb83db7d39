/*
 * Converts client documents, their lines and their payments between C++ objects and maps keyed by
 * field name. Each of the three types has a fromMap that fills an object from such a map and a
 * toMap that builds one for writing, so a key must be spelled the same on both sides. Values are
 * read through ValeurLigne, and missing dates or ids stay empty in both directions. Amounts are
 * carried as they stand, with no total or balance recomputed; only the doubled quantities of a
 * line are derived, at writing. No toMap includes the object's own id, so code that updates a row
 * has to supply it separately.
 */
#include "customers/document_client.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

#include <cmath>

namespace zelvan {

namespace {

using V = ValeurLigne;

// An absent date gives an invalid QDateTime, not the current time. Callers have to test isValid()
// before using it, and date() below turns it back into an empty value.
QDateTime dateOuMaintenant(const QVariantMap& ligne, const QString& cle) {
    return V::dateOptionnelle(ligne, cle).value_or(QDateTime());
}

// An invalid moment becomes an empty QVariant, so a date that was absent on reading is written as
// absent again instead of as a malformed text.
QVariant date(const QDateTime& moment) {
    return moment.isValid() ? QVariant(DateIso::local(moment)) : QVariant();
}

// Two cases give an empty QVariant: no value at all, and a value that holds an invalid date.
QVariant dateOptionnelle(const std::optional<QDateTime>& moment) {
    return moment && moment->isValid() ? QVariant(DateIso::local(*moment)) : QVariant();
}

} // namespace

// Relies on ValeurLigne for every conversion, and does not check that the fields agree with each
// other: resteDu, for instance, is the stored figure, not total less montantPaye.
DocumentClient DocumentClient::fromMap(const QVariantMap& l) {
    DocumentClient d;
    d.id = V::entierOptionnel(l, QStringLiteral("id"));
    // A missing enterprise becomes 0, whereas the establishment below stays without a value, so
    // that "no establishment" remains distinct from an id.
    d.entrepriseId = V::entierOptionnel(l, QStringLiteral("entrepriseId")).value_or(0);
    d.etablissementId = V::entierOptionnel(l, QStringLiteral("etablissementId"));
    d.clientId = V::entierOptionnel(l, QStringLiteral("clientId"));
    d.clientNomHistorique = V::texte(l, QStringLiteral("clientNomHistorique"));
    d.clientTelephoneHistorique = V::texte(l, QStringLiteral("clientTelephoneHistorique"));
    d.clientEmailHistorique = V::texte(l, QStringLiteral("clientEmailHistorique"));
    d.clientAdresseHistorique = V::texte(l, QStringLiteral("clientAdresseHistorique"));
    d.type = TypesDocumentClient::depuis(V::texte(l, QStringLiteral("type")));
    d.reference = V::texte(l, QStringLiteral("reference"));
    d.dateDocument = dateOuMaintenant(l, QStringLiteral("dateDocument"));
    // The status and the currency are the only texts read with an explicit fallback: brouillon()
    // and FCFA.
    d.statut = V::texte(l, QStringLiteral("statut"), brouillon());
    d.devise = V::texte(l, QStringLiteral("devise"), QStringLiteral("FCFA"));
    d.sousTotal = V::decimal(l, QStringLiteral("sousTotal"));
    d.remise = V::decimal(l, QStringLiteral("remise"));
    d.taxe = V::decimal(l, QStringLiteral("taxe"));
    d.total = V::decimal(l, QStringLiteral("total"));
    d.montantPaye = V::decimal(l, QStringLiteral("montantPaye"));
    d.resteDu = V::decimal(l, QStringLiteral("resteDu"));
    d.validiteJusquAu = V::dateOptionnelle(l, QStringLiteral("validiteJusquAu"));
    d.dateLivraisonPrevue = V::dateOptionnelle(l, QStringLiteral("dateLivraisonPrevue"));
    d.venteGroupeId = V::entierOptionnel(l, QStringLiteral("venteGroupeId"));
    d.creanceClientId = V::entierOptionnel(l, QStringLiteral("creanceClientId"));
    d.documentOrigineId = V::entierOptionnel(l, QStringLiteral("documentOrigineId"));
    d.utilisateurId = V::entierOptionnel(l, QStringLiteral("utilisateurId"));
    d.utilisateurNom = V::texte(l, QStringLiteral("utilisateurNom"));
    d.notes = V::texte(l, QStringLiteral("notes"));
    d.conditions = V::texte(l, QStringLiteral("conditions"));
    d.dateAnnulation = V::dateOptionnelle(l, QStringLiteral("dateAnnulation"));
    d.utilisateurAnnulationId = V::entierOptionnel(l, QStringLiteral("utilisateurAnnulationId"));
    d.motifAnnulation = V::texte(l, QStringLiteral("motifAnnulation"));
    d.createdAt = dateOuMaintenant(l, QStringLiteral("createdAt"));
    d.updatedAt = dateOuMaintenant(l, QStringLiteral("updatedAt"));
    return d;
}

// The caller must have set the amounts, createdAt and updatedAt beforehand, since nothing is
// calculated or stamped here. Free texts are trimmed, but statut is written exactly as held. A
// date without a value keeps its key with an empty value, so an update built from this map clears
// it rather than leaving the old one.
QVariantMap DocumentClient::toMap() const {
    return {
        {QStringLiteral("entrepriseId"), entrepriseId},
        {QStringLiteral("etablissementId"), V::ouNull(etablissementId)},
        {QStringLiteral("clientId"), V::ouNull(clientId)},
        {QStringLiteral("clientNomHistorique"), clientNomHistorique.trimmed()},
        {QStringLiteral("clientTelephoneHistorique"), clientTelephoneHistorique.trimmed()},
        {QStringLiteral("clientEmailHistorique"), clientEmailHistorique.trimmed()},
        {QStringLiteral("clientAdresseHistorique"), clientAdresseHistorique.trimmed()},
        {QStringLiteral("type"), TypesDocumentClient::nom(type)},
        {QStringLiteral("reference"), reference.trimmed()},
        {QStringLiteral("dateDocument"), date(dateDocument)},
        {QStringLiteral("statut"), statut},
        {QStringLiteral("devise"), devise.trimmed()},
        {QStringLiteral("sousTotal"), sousTotal},
        {QStringLiteral("remise"), remise},
        {QStringLiteral("taxe"), taxe},
        {QStringLiteral("total"), total},
        {QStringLiteral("montantPaye"), montantPaye},
        {QStringLiteral("resteDu"), resteDu},
        {QStringLiteral("validiteJusquAu"), dateOptionnelle(validiteJusquAu)},
        {QStringLiteral("dateLivraisonPrevue"), dateOptionnelle(dateLivraisonPrevue)},
        {QStringLiteral("venteGroupeId"), V::ouNull(venteGroupeId)},
        {QStringLiteral("creanceClientId"), V::ouNull(creanceClientId)},
        {QStringLiteral("documentOrigineId"), V::ouNull(documentOrigineId)},
        {QStringLiteral("utilisateurId"), V::ouNull(utilisateurId)},
        {QStringLiteral("utilisateurNom"), utilisateurNom.trimmed()},
        {QStringLiteral("notes"), notes.trimmed()},
        {QStringLiteral("conditions"), conditions.trimmed()},
        {QStringLiteral("dateAnnulation"), dateOptionnelle(dateAnnulation)},
        {QStringLiteral("utilisateurAnnulationId"), V::ouNull(utilisateurAnnulationId)},
        {QStringLiteral("motifAnnulation"), motifAnnulation.trimmed()},
        {QStringLiteral("createdAt"), date(createdAt)},
        {QStringLiteral("updatedAt"), date(updatedAt)},
    };
}

// Gives twice the quantity as a whole number, so that halves can be held exactly, or nothing when
// the quantity is not a multiple of one half. 2.5 doubles to 5.0 and gives 5; 1.25 doubles to 2.5,
// which rounds to 3, and the gap of 0.5 gives nothing.
std::optional<qint64> DocumentClientLigne::jumeauX2(double quantite) {
    // NaN and infinity must stop here: their difference below would be NaN, for which the
    // comparison is false, and they would reach the integer cast, whose result is then undefined.
    if (!std::isfinite(quantite))
        return std::nullopt;
    const double double2 = quantite * 2.0;
    const double arrondi = std::round(double2);
    // The tolerance absorbs floating-point noise and applies to the doubled value, so it amounts
    // to half as much on the quantity itself. 1.4999999 doubles to 2.9999998, which is within it
    // and counts as 3.
    if (std::abs(double2 - arrondi) > 0.000001)
        return std::nullopt;
    // The cast takes the rounded value because a cast drops the fraction: 2.9999998 would
    // otherwise become 2.
    return static_cast<qint64>(arrondi);
}

// A missing documentClientId becomes 0, while a missing produitId stays without a value, which
// lets a line exist without a product; its name, code and unit come from the line's own texts.
DocumentClientLigne DocumentClientLigne::fromMap(const QVariantMap& l) {
    DocumentClientLigne d;
    d.id = V::entierOptionnel(l, QStringLiteral("id"));
    d.documentClientId = V::entierOptionnel(l, QStringLiteral("documentClientId")).value_or(0);
    d.produitId = V::entierOptionnel(l, QStringLiteral("produitId"));
    d.produitNomHistorique = V::texte(l, QStringLiteral("produitNomHistorique"));
    d.codeProduitHistorique = V::texte(l, QStringLiteral("codeProduitHistorique"));
    d.uniteHistorique = V::texte(l, QStringLiteral("uniteHistorique"));
    d.quantite = V::decimal(l, QStringLiteral("quantite"));
    d.quantiteLivree = V::decimal(l, QStringLiteral("quantiteLivree"));
    // The stored twins are loaded as they are, without comparison with the quantities. Changing
    // them on the object has no effect on what is written, because toMap works them out again.
    d.quantiteX2 = V::entierOptionnel(l, QStringLiteral("quantiteX2"));
    d.quantiteLivreeX2 = V::entierOptionnel(l, QStringLiteral("quantiteLivreeX2"));
    d.prixUnitaire = V::decimal(l, QStringLiteral("prixUnitaire"));
    d.remise = V::decimal(l, QStringLiteral("remise"));
    d.taxe = V::decimal(l, QStringLiteral("taxe"));
    d.totalLigne = V::decimal(l, QStringLiteral("totalLigne"));
    // Lines without a stored position all get 0, so sorting on this field alone does not separate
    // them.
    d.ordre = static_cast<int>(V::entierOptionnel(l, QStringLiteral("ordre")).value_or(0));
    return d;
}

// A quantity that is not a multiple of one half, such as 0.3, is still written in full under its
// own key; only its twin is left empty. Code reading the twins must therefore accept their
// absence.
QVariantMap DocumentClientLigne::toMap() const {
    // The twins are derived from the quantities here, never taken from the caller, so that
    // a stored twin always says the stored quantity.
    return {
        {QStringLiteral("documentClientId"), documentClientId},
        {QStringLiteral("produitId"), V::ouNull(produitId)},
        {QStringLiteral("produitNomHistorique"), produitNomHistorique.trimmed()},
        {QStringLiteral("codeProduitHistorique"), codeProduitHistorique.trimmed()},
        {QStringLiteral("uniteHistorique"), uniteHistorique.trimmed()},
        {QStringLiteral("quantite"), quantite},
        {QStringLiteral("quantiteLivree"), quantiteLivree},
        {QStringLiteral("quantiteX2"), V::ouNull(jumeauX2(quantite))},
        {QStringLiteral("quantiteLivreeX2"), V::ouNull(jumeauX2(quantiteLivree))},
        {QStringLiteral("prixUnitaire"), prixUnitaire},
        {QStringLiteral("remise"), remise},
        {QStringLiteral("taxe"), taxe},
        {QStringLiteral("totalLigne"), totalLigne},
        {QStringLiteral("ordre"), ordre},
    };
}

// The balances before and after the payment are read as stored, not derived from montant. The
// payment's type stays plain text here, unlike the document's, which goes through
// TypesDocumentClient.
PaiementDocumentClient PaiementDocumentClient::fromMap(const QVariantMap& l) {
    PaiementDocumentClient p;
    p.id = V::entierOptionnel(l, QStringLiteral("id"));
    p.documentClientId = V::entierOptionnel(l, QStringLiteral("documentClientId")).value_or(0);
    p.reference = V::texte(l, QStringLiteral("reference"));
    p.type = V::texte(l, QStringLiteral("type"));
    p.montant = V::decimal(l, QStringLiteral("montant"));
    p.modePaiement = V::texte(l, QStringLiteral("modePaiement"));
    p.objet = V::texte(l, QStringLiteral("objet"));
    p.soldeAvant = V::decimal(l, QStringLiteral("soldeAvant"));
    p.soldeApres = V::decimal(l, QStringLiteral("soldeApres"));
    p.datePaiement = dateOuMaintenant(l, QStringLiteral("datePaiement"));
    p.utilisateurId = V::entierOptionnel(l, QStringLiteral("utilisateurId"));
    p.utilisateurNom = V::texte(l, QStringLiteral("utilisateurNom"));
    p.notes = V::texte(l, QStringLiteral("notes"));
    p.createdAt = dateOuMaintenant(l, QStringLiteral("createdAt"));
    return p;
}

// soldeAvant and soldeApres must already agree with montant when this is called, as they are
// copied unchecked. datePaiement and createdAt are separate values, and neither stands in for the
// other when it is invalid.
QVariantMap PaiementDocumentClient::toMap() const {
    return {
        {QStringLiteral("documentClientId"), documentClientId},
        {QStringLiteral("reference"), reference.trimmed()},
        {QStringLiteral("type"), type.trimmed()},
        {QStringLiteral("montant"), montant},
        {QStringLiteral("modePaiement"), modePaiement.trimmed()},
        {QStringLiteral("objet"), objet.trimmed()},
        {QStringLiteral("soldeAvant"), soldeAvant},
        {QStringLiteral("soldeApres"), soldeApres},
        {QStringLiteral("datePaiement"), date(datePaiement)},
        {QStringLiteral("utilisateurId"), V::ouNull(utilisateurId)},
        {QStringLiteral("utilisateurNom"), utilisateurNom.trimmed()},
        {QStringLiteral("notes"), notes.trimmed()},
        {QStringLiteral("createdAt"), date(createdAt)},
    };
}

} // namespace zelvan
