/*
 * Turns a quantity computed by the server into an absolute target for a product or a lot on this
 * device, counted in half units, by adding what the pending aggregates still weigh. The product
 * and lot paths compute the target alike but differ when it falls below zero: the first throws,
 * the second returns false. The work runs on the caller's transaction, so a throw part-way through
 * a line's lots relies on that caller to roll back those already set.
 */
#include "stock/figures_serveur.h"

#include "core/zelvan_exception.h"
#include "stock/mouvement_lot.h"
#include "sync/stock_non_acquitte.h"
#include "sync/sync_json_lecture.h"

#include <cmath>

namespace zelvan {

namespace {

// Slack for a decimal figure meant to be zero: -0.0000004 is accepted as zero, -0.5 is refused.
constexpr double tolerance = 0.000001;

} // namespace

qint64 FiguresServeur::cibleProduitX2(DatabaseExecutor& transaction, double figure,
                                      const QString& productSyncId, qint64 entrepriseId,
                                      qint64 etablissementId, const QString& exclu,
                                      const QString& messageRefus) {
    // The figure is rounded to half units before the sum, so the rest is exact integer work. A
    // figure of 7.5 gives 15; with pending aggregates worth -4 the target is 11, that is 5.5
    // units.
    const qint64 cible =
        std::llround(figure * 2.0) +
        StockNonAcquitte::produitX2(transaction, entrepriseId, etablissementId, productSyncId, exclu);
    if (cible < 0)
        throw ZelvanException(messageRefus);
    return cible;
}

StockFixe FiguresServeur::fixerProduit(MouvementStockProduit& stock, DatabaseExecutor& transaction,
                                       qint64 entrepriseId, qint64 etablissementId, qint64 produitId,
                                       const QString& productSyncId, double figure,
                                       const MouvementStock& modele, const QString& exclu,
                                       std::optional<double> prixAchat, const QString& messageRefus) {
    FixationStockProduit fixation;
    fixation.produitId = produitId;
    fixation.cibleX2 = cibleProduitX2(transaction, figure, productSyncId, entrepriseId, etablissementId,
                                      exclu, messageRefus);
    fixation.mouvement = modele;
    fixation.prixAchat = prixAchat;
    const StockFixe fixe = stock.fixerDansTransaction(transaction, entrepriseId, etablissementId, fixation);
    // A missing product carries the same message as a negative target, so the caller cannot tell
    // the two apart by the text.
    if (!fixe.trouve)
        throw ZelvanException(messageRefus);
    return fixe;
}

bool FiguresServeur::fixerLot(DatabaseExecutor& transaction, qint64 lotId, std::optional<qint64> produitId,
                              const QString& lotSyncId, double figure, qint64 entrepriseId,
                              qint64 etablissementId, const QDateTime& instant, const QString& horodatage,
                              const QString& exclu) {
    const qint64 cible =
        std::llround(figure * 2.0) +
        StockNonAcquitte::lotX2(transaction, entrepriseId, etablissementId, lotSyncId, exclu);
    if (cible < 0)
        return false;
    return MouvementLot{}
        .fixerDansTransaction(transaction, entrepriseId, etablissementId, lotId, produitId, cible, instant,
                              horodatage)
        .has_value();
}

void FiguresServeur::fixerLotsDeLigne(DatabaseExecutor& transaction, const nlohmann::ordered_json& ligne,
                                      qint64 entrepriseId, qint64 etablissementId, const QDateTime& instant,
                                      const QString& horodatage, const QString& exclu,
                                      const QString& messageIntrouvable, const QString& messageInvalide) {
    const auto allocations = ligne.find("lotAllocations");
    // A line with no allocations, or with something other than an array there, has no lots to set
    // and is not an error.
    if (allocations == ligne.end() || !allocations->is_array())
        return;
    for (const auto& allocation : *allocations) {
        const QString lotSyncId = sync_json::texte(allocation, "lotSyncId");
        const auto lotId = transaction.scalar(
            QStringLiteral(
                "SELECT id FROM lots WHERE syncId = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1"),
            {lotSyncId, entrepriseId, etablissementId});
        if (!lotId)
            throw ZelvanException(messageIntrouvable);
        const auto figure = sync_json::nombre(allocation, "serverQuantityAfter");
        // The order of these tests matters: an absent figure stops the chain before it is
        // dereferenced, and the lot is written only once its figure has been accepted.
        if (!figure || *figure < -tolerance ||
            !fixerLot(transaction, lotId->toLongLong(), std::nullopt, lotSyncId, std::max(*figure, 0.0),
                      entrepriseId, etablissementId, instant, horodatage, exclu))
            throw ZelvanException(messageInvalide);
    }
}

} // namespace zelvan
