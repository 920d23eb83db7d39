#pragma once

#include "sync/projection_entrante.h"

#include <nlohmann/json.hpp>

namespace zelvan {

class MouvementStockService;
class Horloge;
class VenteService;

// Sales and sale cancellations made on another device, as the principal device accepted
// them: the sale's rows, its stock and lots through the stock and lot primitives, its
// movement, and the record of the applied aggregate. A figure the server sends is written
// with this device's pending sales on top (`StockNonAcquitte`).
class ProjectionVenteEntrante : public ProjectionEntrante {
public:
    ProjectionVenteEntrante(MouvementStockService& mouvements, VenteService& ventes, Horloge& horloge);

    QString typeEntite() const override;
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
    // "Garder serveur" through the sale's own paths: a refused sale is cancelled here with no
    // event; a refused cancellation makes the sale valid again, as the server holds it. The
    // server's copy, when it holds one, follows.
    void garderServeurDansTransaction(DatabaseExecutor& transaction, const QString& entiteId,
                                      const QVariantMap& donneesLocales,
                                      const std::optional<SyncRemoteChange>& versionServeur,
                                      qint64 entrepriseId, qint64 etablissementId) override;

    // The text a remote sale meets when its reference belongs to another sale here.
    static QString messageReferenceUtilisee();

private:
    void appliquerVente(DatabaseExecutor& transaction, const QString& entiteId,
                        const nlohmann::ordered_json& vente, qint64 entrepriseId, qint64 etablissementId,
                        bool appliquerStock);
    void appliquerAnnulation(DatabaseExecutor& transaction, const QString& entiteId,
                             const nlohmann::ordered_json& annulation, qint64 entrepriseId,
                             qint64 etablissementId, bool appliquerStock);
    // This device's own sale or cancellation coming back: only the server's figures are
    // taken, the rows are already here.
    void appliquerRetour(DatabaseExecutor& transaction, const QString& entiteId,
                         const nlohmann::ordered_json& agregat, qint64 entrepriseId, qint64 etablissementId);
    // Sets the lots of one line to the server's quantities, pending local aggregates on top.
    void appliquerProjectionsLots(DatabaseExecutor& transaction, const nlohmann::ordered_json& ligne,
                                  qint64 entrepriseId, qint64 etablissementId, const QString& date,
                                  const QString& exclu = QString());

    MouvementStockService& m_mouvements;
    VenteService& m_ventes;
    Horloge& m_horloge;
};

} // namespace zelvan
