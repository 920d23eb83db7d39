#pragma once

#include "core/database_executor.h"
#include "stock/mouvement_stock_produit.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// How a pulled aggregate's figures (a product's stock after it, a lot's quantity after it)
// reach this device: through the stock and lot primitives, with this device's own pending
// aggregates on top of each figure, so that a sale made here and not yet acknowledged is not
// wiped by a number the server computed without it.
class FiguresServeur {
public:
    // The target in half units; a target below zero (the pending withdrawals exceed the
    // figure) is refused with `messageRefus`.
    static qint64 cibleProduitX2(DatabaseExecutor& transaction, double figure, const QString& productSyncId,
                                 qint64 entrepriseId, qint64 etablissementId, const QString& exclu,
                                 const QString& messageRefus);

    // Sets a product to the server's figure with the absolute form of the stock primitive: one
    // movement of the real difference, none when the stock already holds it. `prixAchat`, when
    // given, is written by the same road. Throws `messageRefus` when the product is not in the
    // pair.
    static StockFixe fixerProduit(MouvementStockProduit& stock, DatabaseExecutor& transaction,
                                  qint64 entrepriseId, qint64 etablissementId, qint64 produitId,
                                  const QString& productSyncId, double figure, const MouvementStock& modele,
                                  const QString& exclu, std::optional<double> prixAchat,
                                  const QString& messageRefus);

    // Sets each lot of a line's `lotAllocations`, found by its sync id in the pair, to the
    // allocation's `serverQuantityAfter` (pending aggregates on top). A lot absent here
    // throws `messageIntrouvable`, an absent or negative figure `messageInvalide`.
    static void fixerLotsDeLigne(DatabaseExecutor& transaction, const nlohmann::ordered_json& ligne,
                                 qint64 entrepriseId, qint64 etablissementId, const QDateTime& instant,
                                 const QString& horodatage, const QString& exclu,
                                 const QString& messageIntrouvable, const QString& messageInvalide);

    // Sets one lot to a figure (pending aggregates on top); false when the lot is not in the
    // pair or not of the product given.
    static bool fixerLot(DatabaseExecutor& transaction, qint64 lotId, std::optional<qint64> produitId,
                         const QString& lotSyncId, double figure, qint64 entrepriseId, qint64 etablissementId,
                         const QDateTime& instant, const QString& horodatage, const QString& exclu);
};

} // namespace zelvan
