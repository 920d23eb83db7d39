#pragma once

#include "sync/projection_entrante.h"

#include <nlohmann/json.hpp>

namespace zelvan {

class CaisseService;
class MouvementStockService;
class Horloge;

// Purchases with their stock entry, and their cancellations, made on another device: the
// purchase's rows, the lots it received, the product's stock and average cost set to the
// server's figures through the stock primitive (this device's pending aggregates on top),
// its movement and the record of the applied aggregate.
class ProjectionAchatEntrante : public ProjectionEntrante {
public:
    ProjectionAchatEntrante(MouvementStockService& mouvements, CaisseService& caisse, Horloge& horloge);

    QString typeEntite() const override;
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
    // A purchase of this device that the principal device refused is undone here: its stock
    // and the lots it filled taken away again (a stock already sold refuses), its cash paid
    // out put back, and the purchase "ANNULE". The server's copy, when it holds one, follows.
    void garderServeurDansTransaction(DatabaseExecutor& transaction, const QString& entiteId,
                                      const QVariantMap& donneesLocales,
                                      const std::optional<SyncRemoteChange>& versionServeur,
                                      qint64 entrepriseId, qint64 etablissementId) override;
    static QString motifRefusServeur() { return QStringLiteral("Achat refusé par le serveur"); }

    static QString messageReferenceUtilisee();

private:
    void appliquerAchat(DatabaseExecutor& transaction, const nlohmann::ordered_json& achat,
                        qint64 entrepriseId, qint64 etablissementId, bool appliquerStock);
    void appliquerAnnulation(DatabaseExecutor& transaction, const nlohmann::ordered_json& annulation,
                             qint64 entrepriseId, qint64 etablissementId, bool appliquerStock);
    // This device's own purchase or cancellation coming back: only the server's figures.
    void appliquerRetour(DatabaseExecutor& transaction, const QString& entiteId,
                         const nlohmann::ordered_json& agregat, qint64 entrepriseId, qint64 etablissementId);
    void annulerAchatRefuse(DatabaseExecutor& transaction, const nlohmann::ordered_json& achat,
                            qint64 achatId, qint64 entrepriseId, qint64 etablissementId);

    MouvementStockService& m_mouvements;
    CaisseService& m_caisse;
    Horloge& m_horloge;
};

} // namespace zelvan
