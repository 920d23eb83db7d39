#pragma once

#include "core/database_executor.h"
#include "stock/mouvement_stock.h"

#include <QVariant>
#include <optional>

namespace zelvan {

class MouvementStockService;

// A product's stock as a writer read it inside its transaction: both stored columns, as the
// "unchanged since read" guard compares them.
struct StockProduitLu {
    QVariant stock;
    QVariant stockX2;

    // `stockX2`, or twice `stock` rounded for a row written before half units were kept.
    qint64 x2() const;
    // What a new read gives once `variationX2` has been applied to this stock.
    StockProduitLu apres(qint64 variationX2) const;
};

// What must still hold when the stock is written.
enum class GardeStock {
    // Nothing: the stock only grows (a sale's return, a receipt).
    Aucune,
    // The stock covers the withdrawal at the moment of writing, whoever changed it since it
    // was read (a sale).
    Suffisant,
    // Both stored columns still hold what was read: the change was computed from them (an
    // adjustment).
    InchangeDepuisLecture,
    // Both of the above (a loss).
    InchangeEtSuffisant,
};

// One change of one product's stock and the journal movement that records it.
struct ChangementStockProduit {
    qint64 produitId = 0;
    // The stock read in the same transaction; it gives the movement's "before".
    StockProduitLu lu;
    // Half units, signed: above 0 adds, below 0 withdraws; never 0.
    qint64 variationX2 = 0;
    GardeStock garde = GardeStock::Aucune;
    // The purchase price an entry sets on the product with its stock (a purchase or a goods
    // receipt re-pricing at the average cost), written by the same statement; none leaves it.
    std::optional<double> prixAchat;
    // The movement as the writer describes it (type, dates, reference, source, reason,
    // user, product name). Product, direction, quantities and the stock before and after are
    // set from the change.
    MouvementStock mouvement;
};

// The one writer of `produits.stock` and `produits.stockX2` (the product's creation aside):
// every road that changes a product's stock comes here, inside its own transaction, with
// the guard it needs, and the movement is journalled with the stock it moved. Like the
// register's cash movement, it checks no permission: the calling operation holds its own.
class MouvementStockProduit {
public:
    explicit MouvementStockProduit(MouvementStockService& mouvements) : m_mouvements(mouvements) {}

    // In the caller's transaction and pair. Returns the stored movement, or nothing when the
    // guard held the write back or the product is not in the pair: then nothing was written,
    // and the caller refuses with its own message. A zero variation is an argument error; an
    // invalid movement fails as the journal refuses it, after the write, and so rolls the
    // caller back.
    [[nodiscard]] std::optional<MouvementStock>
    appliquerDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId,
                             const ChangementStockProduit& changement);

private:
    MouvementStockService& m_mouvements;
};

} // namespace zelvan
