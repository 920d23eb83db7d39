/*
 * Holds the SQL that changes a lot's quantity and status, and the methods that bind it. The UPDATE
 * texts are assembled from macros, so a plain quantity change and a purchase entry share one
 * half-unit count and one guard; a write the guard refuses shows as zero changed rows, not as an
 * SQL error. fixerDansTransaction reduces a target to a difference and goes through
 * appliquerDansTransaction. Expiry is decided in C++ by StatutsLot::calculer and handed to the
 * SQL, while the quantity and refresh UPDATEs decide emptiness from the row itself.
 */
#include "stock/mouvement_lot.h"

#include "core/argument_invalide_error.h"
#include "core/date_iso.h"
#include "core/valeur_ligne.h"
#include "stock/lot_exception.h"
#include "stock/statuts_lot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace zelvan {

namespace {

// The stored quantity in half units, as every change counts it.
#define ZELVAN_LOT_X2 "CAST(ROUND(quantiteDisponible * 2) AS INTEGER)"

// ?1 the change in half units, ?2 the status of a lot that still holds units, ?3 the
// modification, ?4–?6 the lot and its pair, ?7 the product or NULL, ?8 1 when the quantity
// must be the one read, ?9 that quantity. SQLite computes every assignment from the row as
// it was, so each repeats the stored count.
#define ZELVAN_LOT_ASSIGNATIONS                                                                              \
    "UPDATE lots SET quantiteDisponibleX2 = " ZELVAN_LOT_X2 " + ?1, quantiteDisponible = (" ZELVAN_LOT_X2    \
    " + ?1) / 2.0, statut = CASE WHEN " ZELVAN_LOT_X2 " + ?1 > 0 THEN ?2 ELSE 'epuise' END, "                \
    "dateModification = ?3"
// A lot at 2.5 counts 5 half units: a change of -5 leaves 0 and matches, -6 would leave -1 and
// matches no row. A NULL quantity makes the comparison NULL, so such a lot is not matched either.
#define ZELVAN_LOT_CONDITIONS                                                                                \
    " WHERE id = ?4 AND entrepriseId = ?5 AND etablissementId = ?6 AND (?7 IS NULL OR produitId = ?7) "      \
    "AND " ZELVAN_LOT_X2 " + ?1 >= 0 AND (?8 = 0 OR quantiteDisponible IS ?9)"

// The numbered parameters let one bound value serve several places; the values must be bound in
// the order of their numbers, not of their appearance.
const QString changementQuantite = QStringLiteral(ZELVAN_LOT_ASSIGNATIONS ZELVAN_LOT_CONDITIONS);
// The same with what a purchase entry also writes, ?10–?13, so that the lot is written once
// per line.
const QString changementEntree = QStringLiteral(
    ZELVAN_LOT_ASSIGNATIONS ", prixAchat = ?10, dateFabrication = COALESCE(?11, dateFabrication), "
                            "datePeremption = COALESCE(?12, datePeremption), fournisseurId = COALESCE(?13, "
                            "fournisseurId)" ZELVAN_LOT_CONDITIONS);

// Plain positional markers: the column order here and the value list in creerDansTransaction must
// change together.
const QString creation = QStringLiteral(
    "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, quantiteDisponibleX2, dateEntree, "
    "dateFabrication, datePeremption, prixAchat, fournisseurId, statut, dateCreation, dateModification, "
    "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// Writes without comparing with the stored status, so `dateModification` moves even when the
// status is the same.
const QString statutUnLot = QStringLiteral("UPDATE lots SET statut = ?, dateModification = ? WHERE id = ? "
                                           "AND entrepriseId = ? AND etablissementId = ?");

// A quantity that is not a number above 0 empties the lot (it reads as 0, as the lot record
// reads it); the expiry texts found expired come as one JSON list, ?1.
#define ZELVAN_LOT_REGLE                                                                                     \
    "CASE WHEN NOT (typeof(quantiteDisponible) IN ('integer', 'real') AND quantiteDisponible > 0) THEN "     \
    "'epuise' WHEN datePeremption IN (SELECT value FROM json_each(?1)) THEN 'expire' ELSE 'actif' END"
// The rule appears twice, to set the status and to select the rows where it differs. Lots already
// right keep their `dateModification` and stay out of the row count; IS NOT also catches a NULL
// status, which <> would miss.
#define ZELVAN_LOT_RAFRAICHIR                                                                                \
    "UPDATE lots SET statut = " ZELVAN_LOT_REGLE ", dateModification = ?2 WHERE entrepriseId = ?3 AND "      \
    "etablissementId = ?4 AND statut IS NOT " ZELVAN_LOT_REGLE
const QString rafraichirPaire = QStringLiteral(ZELVAN_LOT_RAFRAICHIR);
// The rule's closing END lets this extra condition attach to the WHERE clause, not to the CASE.
const QString rafraichirProduit = QStringLiteral(ZELVAN_LOT_RAFRAICHIR " AND produitId = ?5");

#undef ZELVAN_LOT_RAFRAICHIR
#undef ZELVAN_LOT_REGLE
#undef ZELVAN_LOT_CONDITIONS
#undef ZELVAN_LOT_ASSIGNATIONS
#undef ZELVAN_LOT_X2

// Dividing by 2.0 keeps the half: 5 gives 2.5, where an integer division would give 2.
double unitesLot(qint64 demiUnites) {
    return static_cast<double>(demiUnites) / 2.0;
}

} // namespace

// The UPDATE counts from the stored row, but the returned figures are computed from `quantiteLue`
// without reading the lot back, so they hold only if that value was read in this same transaction.
// With 2.5 read and a change of -3, the count goes from 5 to 2 and the result is 1.0; with -5 it
// is 0 and "epuise".
std::optional<LotApresChangement>
MouvementLot::appliquerDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId,
                                       qint64 etablissementId, const ChangementLot& changement) const {
    const qint64 variation = changement.variationX2;
    // Compared with 0 rather than 1, because the remainder of a negative odd number is -1 in C++:
    // -3 % 2 gives -1.
    if (!changement.demiUnitesAdmises && variation % 2 != 0) {
        throw LotException(QStringLiteral("Ce produit se compte en unités entières : son lot ne change pas "
                                          "d’une demi-unité."));
    }
    // The status of a lot that keeps units; the statement gives "epuise" to one left empty.
    const QString statutPlein = StatutsLot::calculer(changement.datePeremption, 1.0, changement.instant);
    // The order is that of ?1 to ?9. An absent product is bound as NULL, which switches off the
    // product test in the WHERE clause.
    QVariantList valeurs{variation,
                         statutPlein,
                         changement.horodatage,
                         changement.lotId,
                         entrepriseId,
                         etablissementId,
                         changement.produitId ? QVariant(*changement.produitId) : QVariant(),
                         changement.garde == GardeLot::InchangeDepuisLecture ? 1 : 0,
                         changement.quantiteLue};
    // These four become ?10 to ?13, which only `changementEntree` has; the condition must stay the
    // same as the one that picks the statement below.
    if (changement.entree) {
        valeurs << changement.entree->prixAchat << changement.entree->dateFabrication
                << changement.entree->datePeremption << changement.entree->fournisseurId;
    }
    // Too little stock, a quantity changed since the reading and a lot outside the pair or product
    // all end here, and the caller cannot tell them apart from the result.
    if (transaction.rawUpdate(changement.entree ? changementEntree : changementQuantite, valeurs) != 1) {
        return std::nullopt;
    }
    LotApresChangement apres;
    // Rounds as the SQL does, halves away from zero, so that this count agrees with the one
    // written: 2.3 doubles to 4.6 and counts as 5.
    apres.avantX2 = std::llround(changement.quantiteLue.toDouble() * 2.0);
    apres.apresX2 = apres.avantX2 + variation;
    apres.quantite = unitesLot(apres.apresX2);
    apres.statut = apres.apresX2 > 0 ? statutPlein : StatutsLot::epuise();
    return apres;
}

// Moving a lot from 2.5 to a target of 8 half units reads 5, writes a change of 3 and leaves 4.0.
std::optional<LotApresChangement>
MouvementLot::fixerDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId,
                                   qint64 lotId, std::optional<qint64> produitId, qint64 cibleX2,
                                   const QDateTime& instant, const QString& horodatage) const {
    if (cibleX2 < 0) {
        throw ArgumentInvalideError(QStringLiteral("La quantité d’un lot ne peut pas être négative."),
                                    QStringLiteral("cibleX2"), cibleX2);
    }
    std::optional<QVariantMap> lu;
    transaction.rawQueryEach(
        QStringLiteral("SELECT quantiteDisponible, datePeremption, produitId FROM lots WHERE id = ? AND "
                       "entrepriseId = ? AND etablissementId = ?"),
        {lotId, entrepriseId, etablissementId}, [&lu](const SqlRowView& ligne) {
            // Keyed by column name because ValeurLigne::dateOptionnelle looks the date up by name
            // below. `lu` stays empty when no row matches.
            lu = QVariantMap{{QStringLiteral("quantiteDisponible"), ligne.value(0)},
                             {QStringLiteral("datePeremption"), ligne.value(1)},
                             {QStringLiteral("produitId"), ligne.value(2)}};
        });
    if (!lu || (produitId && lu->value(QStringLiteral("produitId")).toLongLong() != *produitId)) {
        return std::nullopt;
    }
    ChangementLot changement;
    changement.lotId = lotId;
    changement.produitId = produitId;
    changement.quantiteLue = lu->value(QStringLiteral("quantiteDisponible"));
    changement.datePeremption = ValeurLigne::dateOptionnelle(*lu, QStringLiteral("datePeremption"));
    changement.variationX2 = cibleX2 - std::llround(changement.quantiteLue.toDouble() * 2.0);
    // The difference is right only for the quantity it was computed from; applied to another one
    // it would miss the target.
    changement.garde = GardeLot::InchangeDepuisLecture;
    // The target is imposed, so an odd difference such as 3 must not be refused.
    changement.demiUnitesAdmises = true;
    changement.instant = instant;
    changement.horodatage = horodatage;
    return appliquerDansTransaction(transaction, entrepriseId, etablissementId, changement);
}

qint64 MouvementLot::creerDansTransaction(DatabaseExecutor& transaction, const NouveauLot& lot) const {
    // True for zero, negative and NaN quantities; the twin is then stored as NULL, while 1.5 gets
    // a twin of 3.
    const bool vide = !(lot.quantite > 0);
    return transaction.rawInsert(
        creation,
        {lot.syncId, lot.produitId, lot.numeroLot, lot.quantite,
         vide ? QVariant() : QVariant(static_cast<qint64>(std::llround(lot.quantite * 2.0))), lot.dateEntree,
         lot.dateFabrication, ValeurLigne::ouNull(lot.datePeremption), lot.prixAchat, lot.fournisseurId,
         StatutsLot::calculer(lot.datePeremption, lot.quantite, lot.instant), lot.dateCreation,
         lot.dateModification, lot.entrepriseId, lot.etablissementId});
}

// Null values overwrite what the lot holds, unlike a purchase entry, which keeps the old date. A
// new expiry date does not touch `statut` here: calling fixerDansTransaction afterwards reads that
// date and recomputes the status, even for an unchanged quantity.
void MouvementLot::reprendreChampsDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId,
                                                  qint64 etablissementId, qint64 lotId, qint64 produitId,
                                                  const QVariant& numeroLot, const QVariant& dateEntree,
                                                  const QVariant& dateFabrication,
                                                  const QVariant& datePeremption,
                                                  const QVariant& prixAchat) const {
    transaction.rawUpdate(
        QStringLiteral("UPDATE lots SET produitId = ?, numeroLot = ?, dateEntree = ?, "
                       "dateFabrication = ?, datePeremption = ?, prixAchat = ? WHERE id = ? "
                       "AND entrepriseId = ? AND etablissementId = ?"),
        {produitId, numeroLot, dateEntree, dateFabrication, datePeremption, prixAchat, lotId, entrepriseId,
         etablissementId});
}

// Takes the status as given, without computing or checking it, and does not report whether a row
// matched.
void MouvementLot::fixerStatutDansTransaction(DatabaseExecutor& transaction, qint64 lotId,
                                              qint64 entrepriseId, qint64 etablissementId,
                                              const QString& statut, const QString& horodatage) const {
    transaction.rawUpdate(statutUnLot, {statut, horodatage, lotId, entrepriseId, etablissementId});
}

int MouvementLot::rafraichirStatutsDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId,
                                                   qint64 etablissementId, std::optional<qint64> produitId,
                                                   const QDateTime& instant) const {
    // The same arguments serve twice: by position in the SELECT, then as ?3, ?4 and ?5 of the
    // UPDATE, so their order is fixed by both.
    QString filtre = QStringLiteral("entrepriseId = ? AND etablissementId = ?");
    QVariantList arguments{entrepriseId, etablissementId};
    if (produitId) {
        filtre += QStringLiteral(" AND produitId = ?");
        arguments << *produitId;
    }
    // For a lot holding units the status depends on its expiry text alone, so the rule runs
    // once per distinct stored text, by the same code as every writer; the texts that give
    // "expire" then feed one UPDATE, however many lots changed after midnight.
    const QString datePeremption = QStringLiteral("datePeremption");
    QJsonArray expirees;
    for (const SqlRow& ligne : transaction.rawQuery(
             QStringLiteral("SELECT DISTINCT datePeremption FROM lots WHERE ") + filtre, arguments)) {
        // The quantity 1.0 stands for any lot with units, leaving the date alone to decide; empty
        // lots are sorted out by the UPDATE, which tests the quantity first.
        if (StatutsLot::calculer(ValeurLigne::dateOptionnelle(ligne, datePeremption), 1.0, instant) ==
            StatutsLot::expire()) {
            // The stored text is kept as it is, because the UPDATE compares it with the column; a
            // reformatted date might match no lot.
            expirees.append(ligne.value(datePeremption).toString());
        }
    }
    // With nothing expired the list is "[]", json_each yields no row, and lots with units become
    // "actif", as do those with a NULL date.
    const QString textes = QString::fromUtf8(QJsonDocument(expirees).toJson(QJsonDocument::Compact));
    QVariantList valeurs{textes, DateIso::local(instant)};
    valeurs << arguments;
    return transaction.rawUpdate(produitId ? rafraichirProduit : rafraichirPaire, valeurs);
}

// The UPDATE in reprendreChampsDansTransaction is left out because it writes neither the
// quantities nor the status; a new statement that writes them belongs in this list.
const QStringList& MouvementLot::instructions() {
    static const QStringList textes{changementQuantite, changementEntree, creation,
                                    statutUnLot,        rafraichirPaire,  rafraichirProduit};
    return textes;
}

} // namespace zelvan
