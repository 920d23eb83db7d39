/*
 * Turns rows of purchase orders and their lines into structs and back, with the column names as
 * map keys on both sides. Reading splits the columns into required ones, optional ones that become
 * an empty `std::optional`, and texts or figures with a fallback. Writing trims the free text,
 * turns empty optionals into nulls and leaves `id` out. The order service feeds its query rows to
 * `fromMap` and passes the maps of `toMap` on towards its inserts.
 */
#include "purchase_documents/commande_fournisseur.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

namespace {
using V = ValeurLigne;

// Quantity, price and line total go through the strict reader, while `remise` and `quantiteRecue`
// use the plain `V::decimal`. Keep a new figure here if a line makes no sense without it.
double nombreRequis(const QVariantMap& ligne, const QString& cle) {
    return V::Stricte::decimalRequis(ligne, cle);
}
} // namespace

// The order id and the three strict figures are required, whereas a missing product link is
// accepted: such a line is still described by its copied name, code and unit.
CommandeFournisseurLigne CommandeFournisseurLigne::fromMap(const QVariantMap& m) {
    CommandeFournisseurLigne l;
    l.id = V::entierOptionnel(m, QStringLiteral("id"));
    l.commandeFournisseurId = V::entierRequis(m, QStringLiteral("commandeFournisseurId"));
    l.produitId = V::entierOptionnel(m, QStringLiteral("produitId"));
    l.produitNomHistorique = V::texte(m, QStringLiteral("produitNomHistorique"));
    l.codeProduitHistorique = V::texte(m, QStringLiteral("codeProduitHistorique"));
    l.uniteHistorique = V::texte(m, QStringLiteral("uniteHistorique"));
    l.quantite = nombreRequis(m, QStringLiteral("quantite"));
    l.prixAchatPrevu = nombreRequis(m, QStringLiteral("prixAchatPrevu"));
    l.remise = V::decimal(m, QStringLiteral("remise"));
    l.totalLigne = nombreRequis(m, QStringLiteral("totalLigne"));
    // A row without a position reads as 0, which is also the position the service gives to the
    // first line of an order.
    l.ordre = V::entierOptionnel(m, QStringLiteral("ordre")).value_or(0);
    // `quantiteRestante()` subtracts this figure from `quantite`: with 10 ordered and 4 received,
    // 6 remain.
    l.quantiteRecue = V::decimal(m, QStringLiteral("quantiteRecue"));
    return l;
}

// The order id is written as it stands, so it must be set before the insert; the struct's default
// of 0 would otherwise go out as the link. `quantiteRecue` is also written as held, whatever the
// caller put there.
QVariantMap CommandeFournisseurLigne::toMap() const {
    return {{QStringLiteral("commandeFournisseurId"), commandeFournisseurId},
            {QStringLiteral("produitId"), V::ouNull(produitId)},
            {QStringLiteral("produitNomHistorique"), produitNomHistorique.trimmed()},
            {QStringLiteral("codeProduitHistorique"), codeProduitHistorique.trimmed()},
            {QStringLiteral("uniteHistorique"), uniteHistorique.trimmed()},
            {QStringLiteral("quantite"), quantite},
            {QStringLiteral("prixAchatPrevu"), prixAchatPrevu},
            {QStringLiteral("remise"), remise},
            {QStringLiteral("totalLigne"), totalLigne},
            {QStringLiteral("ordre"), ordre},
            {QStringLiteral("quantiteRecue"), quantiteRecue}};
}

CommandeFournisseur CommandeFournisseur::fromMap(const QVariantMap& m) {
    CommandeFournisseur c;
    c.id = V::entierOptionnel(m, QStringLiteral("id"));
    // Both context ids are required because the service filters its orders on them.
    c.entrepriseId = V::entierRequis(m, QStringLiteral("entrepriseId"));
    c.etablissementId = V::entierRequis(m, QStringLiteral("etablissementId"));
    c.fournisseurId = V::entierOptionnel(m, QStringLiteral("fournisseurId"));
    c.fournisseurNomHistorique = V::texte(m, QStringLiteral("fournisseurNomHistorique"));
    c.fournisseurTelephoneHistorique = V::texte(m, QStringLiteral("fournisseurTelephoneHistorique"));
    c.fournisseurEmailHistorique = V::texte(m, QStringLiteral("fournisseurEmailHistorique"));
    c.fournisseurAdresseHistorique = V::texte(m, QStringLiteral("fournisseurAdresseHistorique"));
    c.reference = V::texte(m, QStringLiteral("reference"));
    c.dateCommande = V::dateRequise(m, QStringLiteral("dateCommande"));
    c.dateLivraisonPrevue = V::dateOptionnelle(m, QStringLiteral("dateLivraisonPrevue"));
    // The fallback repeats the struct's own initialiser, as do those of `devise` and
    // `etatReception` below, so a row read without these values equals a freshly built order.
    // Change both places together.
    c.statut = V::texte(m, QStringLiteral("statut"), brouillon());
    c.devise = V::texte(m, QStringLiteral("devise"), QStringLiteral("FCFA"));
    c.sousTotal = V::decimal(m, QStringLiteral("sousTotal"));
    c.remise = V::decimal(m, QStringLiteral("remise"));
    c.total = V::decimal(m, QStringLiteral("total"));
    c.observations = V::texte(m, QStringLiteral("observations"));
    c.utilisateurId = V::entierOptionnel(m, QStringLiteral("utilisateurId"));
    c.utilisateurNom = V::texte(m, QStringLiteral("utilisateurNom"));
    c.bonReceptionId = V::entierOptionnel(m, QStringLiteral("bonReceptionId"));
    c.etatReception = V::texte(m, QStringLiteral("etatReception"), nonRecue());
    c.createdAt = V::dateRequise(m, QStringLiteral("createdAt"));
    c.updatedAt = V::dateRequise(m, QStringLiteral("updatedAt"));
    return c;
}

// `statut` goes out untrimmed because the service's SQL compares it with an exact text. The dates
// come from `QDateTime`, which stops at milliseconds; on creation the service hands this map to
// `horodater` with the clock's own text before inserting it.
QVariantMap CommandeFournisseur::toMap() const {
    return {{QStringLiteral("entrepriseId"), entrepriseId},
            {QStringLiteral("etablissementId"), etablissementId},
            {QStringLiteral("fournisseurId"), V::ouNull(fournisseurId)},
            {QStringLiteral("fournisseurNomHistorique"), fournisseurNomHistorique.trimmed()},
            {QStringLiteral("fournisseurTelephoneHistorique"), fournisseurTelephoneHistorique.trimmed()},
            {QStringLiteral("fournisseurEmailHistorique"), fournisseurEmailHistorique.trimmed()},
            {QStringLiteral("fournisseurAdresseHistorique"), fournisseurAdresseHistorique.trimmed()},
            {QStringLiteral("reference"), reference.trimmed()},
            {QStringLiteral("dateCommande"), DateIso::local(dateCommande)},
            {QStringLiteral("dateLivraisonPrevue"),
             dateLivraisonPrevue ? QVariant(DateIso::local(*dateLivraisonPrevue)) : QVariant()},
            {QStringLiteral("statut"), statut},
            {QStringLiteral("devise"), devise},
            {QStringLiteral("sousTotal"), sousTotal},
            {QStringLiteral("remise"), remise},
            {QStringLiteral("total"), total},
            {QStringLiteral("observations"), observations.trimmed()},
            {QStringLiteral("utilisateurId"), V::ouNull(utilisateurId)},
            {QStringLiteral("utilisateurNom"), utilisateurNom.trimmed()},
            {QStringLiteral("bonReceptionId"), V::ouNull(bonReceptionId)},
            {QStringLiteral("etatReception"), etatReception},
            {QStringLiteral("createdAt"), DateIso::local(createdAt)},
            {QStringLiteral("updatedAt"), DateIso::local(updatedAt)}};
}

} // namespace zelvan
