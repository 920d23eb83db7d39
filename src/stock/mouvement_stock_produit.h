#pragma once

#include "core/database_executor.h"
#include "stock/mouvement_stock.h"

#include <QStringList>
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

// A product's stock set to a figure: a count, or the figure another device holds.
struct FixationStockProduit {
    qint64 produitId = 0;
    // The stock it must hold, in half units (never below 0).
    qint64 cibleX2 = 0;
    // The purchase price another device's purchase set, written with the stock; also
    // written alone when the stock already holds the figure.
    std::optional<double> prixAchat;
    // As for a change; the direction and the quantities come from the real difference.
    MouvementStock mouvement;
};

// What setting a stock to a figure did.
struct StockFixe {
    // False when nothing could be written: the product is not in the pair (or the caller
    // itself changed the row between the read and the write).
    bool trouve = false;
    // The stock as it was read.
    StockProduitLu avant;
    // The movement of the real difference; none when the stock already held the figure.
    std::optional<MouvementStock> mouvement;
};

// The one writer of `produits.stock` and `produits.stockX2`: every road that changes a
// product's stock comes here, inside its own transaction, with the guard it needs, and the
// movement is journalled with the stock it moved. Like the register's cash movement, it
// checks no permission: the calling operation holds its own.
//
// Two writes of the product service stay outside, since neither moves a unit: the creation
// inserts the row with both columns at 0 (its initial stock then comes here as an
// adjustment), and the product form records the half-unit twin of the unchanged stock when
// half units are turned on for the product (`stockX2` = twice `stock`), which is a second
// way of writing the same figure, not a movement.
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

    // Sets the stock to `fixation.cibleX2`, in the caller's transaction and pair: the row is
    // read here, the difference from it is written as one change guarded by the values read,
    // and its movement carries that real difference ("entree" or "sortie"). A difference of
    // zero writes nothing, no movement and no error: a count that finds the stock right, or
    // a figure already applied, leaves the journal as it was. A target below 0 is an argument
    // error.
    [[nodiscard]] StockFixe fixerDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId,
                                                 qint64 etablissementId,
                                                 const FixationStockProduit& fixation);

    // The text of every statement that writes the columns it owns, for the checks that
    // watch who writes them.
    static const QStringList& instructions();

private:
    MouvementStockService& m_mouvements;
};

} // namespace zelvan
