/*
 * Converts a stock journal record to and from a keyed map, and holds the fixed lists of words its
 * type and direction may take. fromMap and toMap use the same 21 string keys, and champs() repeats
 * them, so a key renamed in one place must be renamed in the others. No value is judged here: an
 * unknown type or direction passes through fromMap unchanged and is refused when
 * MouvementStockService checks the movement against these lists before its insert.
 */
#include "stock/mouvement_stock.h"

#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"

namespace zelvan {

const QStringList& MouvementStock::typesMouvement() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. A word added here is accepted by the service's validation and joins its label
    // search, but the type filter has its own groups in typesDuGroupe and does not follow this
    // list. "autre" doubles as the catch-all: the search treats a stored type absent from this
    // list as "autre".
    static const QStringList types{QStringLiteral("achat"),
                                   QStringLiteral("vente"),
                                   QStringLiteral("ajustement_entree"),
                                   QStringLiteral("ajustement_sortie"),
                                   QStringLiteral("inventaire"),
                                   QStringLiteral("retour_client"),
                                   QStringLiteral("retour_fournisseur"),
                                   QStringLiteral("transfert_entree"),
                                   QStringLiteral("transfert_sortie"),
                                   QStringLiteral("production_entree"),
                                   QStringLiteral("production_sortie"),
                                   QStringLiteral("stock_initial"),
                                   QStringLiteral("annulation"),
                                   QStringLiteral("peremption"),
                                   QStringLiteral("destruction"),
                                   QStringLiteral("autre")};
    return types;
}

const QStringList& MouvementStock::sensValides() {
    // The journal filters compare the stored text with 'entree' and 'sortie' written directly in
    // SQL, so changing a word here means changing it there too. A "neutre" row appears under
    // neither of those two filters.
    static const QStringList sens{QStringLiteral("entree"), QStringLiteral("sortie"),
                                  QStringLiteral("neutre")};
    return sens;
}

const QStringList& MouvementStock::champs() {
    // The service's column list names the same fields in the same order and is read by position,
    // but it is a separate text: a field added here must also be added there, with its index.
    static const QStringList noms{QStringLiteral("id"),           QStringLiteral("produitId"),
                                  QStringLiteral("produitNom"),   QStringLiteral("typeMouvement"),
                                  QStringLiteral("sens"),         QStringLiteral("quantite"),
                                  QStringLiteral("stockAvant"),   QStringLiteral("stockApres"),
                                  QStringLiteral("quantiteX2"),   QStringLiteral("stockAvantX2"),
                                  QStringLiteral("stockApresX2"), QStringLiteral("dateMouvement"),
                                  QStringLiteral("reference"),    QStringLiteral("sourceType"),
                                  QStringLiteral("sourceId"),     QStringLiteral("motif"),
                                  QStringLiteral("observation"),  QStringLiteral("utilisateur"),
                                  QStringLiteral("annule"),       QStringLiteral("mouvementLieId"),
                                  QStringLiteral("dateCreation")};
    return noms;
}

MouvementStock MouvementStock::fromMap(const QVariantMap& ligne) {
    MouvementStock m;
    m.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    m.produitId = ValeurLigne::entierRequis(ligne, QStringLiteral("produitId"));
    m.produitNom = ValeurLigne::texte(ligne, QStringLiteral("produitNom"));
    // These two fallbacks match the struct's initialisers and those of depuisLigne in the service;
    // if they diverged, the same row would read differently through a map and by position.
    m.typeMouvement = ValeurLigne::texte(ligne, QStringLiteral("typeMouvement"), QStringLiteral("autre"));
    m.sens = ValeurLigne::texte(ligne, QStringLiteral("sens"), QStringLiteral("neutre"));
    m.quantite = ValeurLigne::decimal(ligne, QStringLiteral("quantite"));
    m.stockAvant = ValeurLigne::decimal(ligne, QStringLiteral("stockAvant"));
    m.stockApres = ValeurLigne::decimal(ligne, QStringLiteral("stockApres"));
    // The half-unit figures stay optional so that a row without them is not mistaken for one
    // holding zero. When present they are twice the decimal: 2.5 units go with a quantiteX2 of 5.
    m.quantiteX2 = ValeurLigne::entierOptionnel(ligne, QStringLiteral("quantiteX2"));
    m.stockAvantX2 = ValeurLigne::entierOptionnel(ligne, QStringLiteral("stockAvantX2"));
    m.stockApresX2 = ValeurLigne::entierOptionnel(ligne, QStringLiteral("stockApresX2"));
    m.dateMouvement = ValeurLigne::texte(ligne, QStringLiteral("dateMouvement"));
    m.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    m.sourceType = ValeurLigne::texte(ligne, QStringLiteral("sourceType"));
    m.sourceId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("sourceId"));
    m.motif = ValeurLigne::texte(ligne, QStringLiteral("motif"));
    m.observation = ValeurLigne::texte(ligne, QStringLiteral("observation"));
    m.utilisateur = ValeurLigne::texte(ligne, QStringLiteral("utilisateur"));
    const auto annule = ValeurLigne::entierOptionnel(ligne, QStringLiteral("annule"));
    // Just the value 1 marks a cancelled movement; an absent value, 0 or 2 gives false. The test
    // on the optional comes first because it must not be dereferenced when empty.
    m.annule = annule && *annule == 1;
    m.mouvementLieId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("mouvementLieId"));
    m.dateCreation = ValeurLigne::texte(ligne, QStringLiteral("dateCreation"));
    return m;
}

QVariantMap MouvementStock::toMap() const {
    // Each optional goes through ouNull, so its key remains in the map even without a value.
    // QVariantMap sorts by key, so walking the result does not follow the order written here;
    // champs() gives that order.
    return {
        {QStringLiteral("id"), ValeurLigne::ouNull(id)},
        {QStringLiteral("produitId"), produitId},
        {QStringLiteral("produitNom"), produitNom},
        {QStringLiteral("typeMouvement"), typeMouvement},
        {QStringLiteral("sens"), sens},
        {QStringLiteral("quantite"), quantite},
        {QStringLiteral("stockAvant"), stockAvant},
        {QStringLiteral("stockApres"), stockApres},
        {QStringLiteral("quantiteX2"), ValeurLigne::ouNull(quantiteX2)},
        {QStringLiteral("stockAvantX2"), ValeurLigne::ouNull(stockAvantX2)},
        {QStringLiteral("stockApresX2"), ValeurLigne::ouNull(stockApresX2)},
        {QStringLiteral("dateMouvement"), dateMouvement},
        {QStringLiteral("reference"), reference},
        {QStringLiteral("sourceType"), sourceType},
        {QStringLiteral("sourceId"), ValeurLigne::ouNull(sourceId)},
        {QStringLiteral("motif"), motif},
        {QStringLiteral("observation"), observation},
        {QStringLiteral("utilisateur"), utilisateur},
        {QStringLiteral("annule"), annule ? 1 : 0},
        {QStringLiteral("mouvementLieId"), ValeurLigne::ouNull(mouvementLieId)},
        {QStringLiteral("dateCreation"), dateCreation},
    };
}

// The service returns its stored movement this way: the row id given by the insert replaces
// whatever id the record had, and the caller's own record is left untouched.
MouvementStock MouvementStock::copyWith(qint64 nouvelId) const {
    MouvementStock copie = *this;
    copie.id = nouvelId;
    return copie;
}

} // namespace zelvan
