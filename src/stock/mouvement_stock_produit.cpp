/*
 * Changes a product's stock and journals the matching movement, both in the caller's transaction.
 * appliquerDansTransaction runs one guarded UPDATE, then completes the movement and passes it to
 * the journal service; fixerDansTransaction reads the row, turns a target into a signed difference
 * and goes through that same path. The UPDATE comes first, so a guard that matches no row leaves
 * no journal entry. Sums are done in whole half units, and x2() must round an older row as the SQL
 * does, or the journal would disagree with the stock.
 */
#include "stock/mouvement_stock_produit.h"

#include "core/argument_invalide_error.h"
#include "stock/mouvement_stock_service.h"

#include <cmath>
#include <cstdlib>

namespace zelvan {

namespace {

// A row written before half units were kept has no stockX2: its stock counts doubled.
const QString stockX2Stocke = QStringLiteral("COALESCE(stockX2, CAST(ROUND(stock * 2) AS INTEGER))");

// Both columns move together, from the stored stock rather than from the caller's figure, so
// that a guard that lets a concurrent change through still adds to what is there. Every guard
// is in the statement, switched by its flag, so that one prepared text serves every writer.
const QString miseAJourStock =
    QStringLiteral("UPDATE produits SET stockX2 = ") + stockX2Stocke + QStringLiteral(" + ?, stock = (") +
    stockX2Stocke +
    QStringLiteral(" + ?) / 2.0 WHERE id = ? AND entrepriseId = ? AND etablissementId = ? AND (? = 0 OR ") +
    stockX2Stocke + QStringLiteral(" >= ?) AND (? = 0 OR (stock IS ? AND stockX2 IS ?))");
// The same with the purchase price of an entry, so that the row is written once per line.
const QString miseAJourStockEtPrix =
    QStringLiteral("UPDATE produits SET stockX2 = ") + stockX2Stocke + QStringLiteral(" + ?, stock = (") +
    stockX2Stocke +
    QStringLiteral(" + ?) / 2.0, prixAchat = ? WHERE id = ? AND entrepriseId = ? AND etablissementId = ? AND "
                   "(? = 0 OR ") +
    stockX2Stocke + QStringLiteral(" >= ?) AND (? = 0 OR (stock IS ? AND stockX2 IS ?))");

// The price of an entry whose stock already holds the figure.
const QString prixSeul = QStringLiteral(
    "UPDATE produits SET prixAchat = ? WHERE id = ? AND entrepriseId = ? AND etablissementId = ?");

// Dividing by 2.0 rather than 2 keeps the half: 5 half units give 2.5, where integer division
// would give 2.
double unites(qint64 demiUnites) {
    return static_cast<double>(demiUnites) / 2.0;
}

} // namespace

qint64 StockProduitLu::x2() const {
    // The test is for null, not zero: a stockX2 of 0 is a real figure and wins over `stock`. With
    // a null stockX2, a stock of 2.5 gives 5. Both llround and SQL ROUND take a half away from
    // zero, so 1.25 becomes 3 on either side.
    return stockX2.isNull() ? std::llround(stock.toDouble() * 2.0) : stockX2.toLongLong();
}

// Fills both columns as the UPDATE leaves them, so the result can serve as `lu` for a second
// change to the same product without another read. From 5 half units, a variation of -3 gives a
// stock of 1.0 and a stockX2 of 2.
StockProduitLu StockProduitLu::apres(qint64 variationX2) const {
    const qint64 nouveau = x2() + variationX2;
    return {unites(nouveau), nouveau};
}

std::optional<MouvementStock>
MouvementStockProduit::appliquerDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId,
                                                qint64 etablissementId,
                                                const ChangementStockProduit& changement) {
    const qint64 variation = changement.variationX2;
    // Zero has no direction: the test on the sign below would file it as a "sortie" of nothing.
    // fixerDansTransaction returns before this call when its difference is zero.
    if (variation == 0) {
        throw ArgumentInvalideError(QStringLiteral("La variation de stock ne peut pas être nulle."),
                                    QStringLiteral("variationX2"), variation);
    }
    // The four guards reduce to two independent switches. This one compares the withdrawal with
    // the stock at the moment of writing, the next compares the row with `lu`; InchangeEtSuffisant
    // turns on both and Aucune neither.
    const bool suffisant =
        changement.garde == GardeStock::Suffisant || changement.garde == GardeStock::InchangeEtSuffisant;
    const bool inchange = changement.garde == GardeStock::InchangeDepuisLecture ||
                          changement.garde == GardeStock::InchangeEtSuffisant;
    // What the stock must hold before a withdrawal; an addition needs nothing.
    const qint64 minimum = variation < 0 ? -variation : 0;
    // The values must follow the order of the question marks: the variation twice, once per
    // column, then the price if there is one, the row's keys, and each guard's flag before its
    // operands. The choice tests whether a price is present, so a price of 0 is written too.
    // Withdrawing 3 half units under Suffisant binds 1 and 3, and a row holding 2 is not matched.
    const int modifies =
        changement.prixAchat
            ? transaction.rawUpdate(miseAJourStockEtPrix,
                                    {variation, variation, *changement.prixAchat, changement.produitId,
                                     entrepriseId, etablissementId, suffisant ? 1 : 0, minimum,
                                     inchange ? 1 : 0, changement.lu.stock, changement.lu.stockX2})
            : transaction.rawUpdate(miseAJourStock,
                                    {variation, variation, changement.produitId, entrepriseId,
                                     etablissementId, suffisant ? 1 : 0, minimum, inchange ? 1 : 0,
                                     changement.lu.stock, changement.lu.stockX2});
    if (modifies != 1) {
        return std::nullopt;
    }

    // The movement's figures start from `lu`, not from a new read. Aucune and Suffisant do not
    // compare `lu` with the row, so the caller must pass an up-to-date one, through apres() for
    // instance when a product is changed twice.
    const qint64 avant = changement.lu.x2();
    const qint64 apres = avant + variation;
    MouvementStock mouvement = changement.mouvement;
    mouvement.produitId = changement.produitId;
    mouvement.sens = variation > 0 ? QStringLiteral("entree") : QStringLiteral("sortie");
    // The quantity is stored without its sign, which `sens` carries; validation refuses a negative
    // one. From 5 with a variation of -3: "sortie", quantity 1.5, stock 2.5 before and 1.0 after.
    mouvement.quantiteX2 = std::llabs(variation);
    mouvement.quantite = unites(std::llabs(variation));
    mouvement.stockAvantX2 = avant;
    mouvement.stockApresX2 = apres;
    mouvement.stockAvant = unites(avant);
    mouvement.stockApres = unites(apres);
    return m_mouvements.insererMouvementDansTransactionPourContexte(transaction, mouvement, entrepriseId,
                                                                    etablissementId);
}

StockFixe MouvementStockProduit::fixerDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId,
                                                      qint64 etablissementId,
                                                      const FixationStockProduit& fixation) {
    if (fixation.cibleX2 < 0) {
        throw ArgumentInvalideError(QStringLiteral("Le stock ne peut pas être négatif."),
                                    QStringLiteral("cibleX2"), fixation.cibleX2);
    }
    static const QString lecture = QStringLiteral(
        "SELECT stock, stockX2 FROM produits WHERE id = ? AND entrepriseId = ? AND etablissementId = ?");
    StockFixe resultat;
    transaction.rawQueryEach(lecture, {fixation.produitId, entrepriseId, etablissementId},
                             [&](const SqlRowView& ligne) {
                                 resultat.trouve = true;
                                 // Kept as raw column values, null included, because the guard
                                 // compares them with `IS`, which matches null with null.
                                 // Replacing a null stockX2 with a computed figure here would make
                                 // the guard miss an older row.
                                 resultat.avant = {ligne.value(0), ligne.value(1)};
                             });
    if (!resultat.trouve) {
        return resultat;
    }
    // With a target of 7 and 5 read, the difference is 2 and one unit enters; with a target of 3
    // it is -2 and one unit leaves.
    const qint64 difference = fixation.cibleX2 - resultat.avant.x2();
    if (difference == 0) {
        // Only the price changes here, so nothing is journalled; `trouve` stays true from the read
        // and `mouvement` stays empty.
        if (fixation.prixAchat) {
            transaction.rawUpdate(prixSeul,
                                  {*fixation.prixAchat, fixation.produitId, entrepriseId, etablissementId});
        }
        return resultat;
    }
    ChangementStockProduit changement;
    changement.produitId = fixation.produitId;
    changement.lu = resultat.avant;
    changement.variationX2 = difference;
    // This guard is enough even for a decrease: if the row still holds what was read, the result
    // is exactly cibleX2, already checked to be 0 or more.
    changement.garde = GardeStock::InchangeDepuisLecture;
    changement.mouvement = fixation.mouvement;
    changement.prixAchat = fixation.prixAchat;
    resultat.mouvement = appliquerDansTransaction(transaction, entrepriseId, etablissementId, changement);
    // Replaces the true set by the read, since the write may have matched no row; `avant` still
    // holds what was read.
    resultat.trouve = resultat.mouvement.has_value();
    return resultat;
}

const QStringList& MouvementStockProduit::instructions() {
    // prixSeul is left out because it touches neither stock column.
    static const QStringList textes{miseAJourStock, miseAJourStockEtPrix};
    return textes;
}

} // namespace zelvan
