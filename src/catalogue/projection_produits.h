#pragma once

#include "sync/projection_entrante.h"

namespace zelvan {

class Horloge;
class MouvementStockService;

// The products pulled from the principal device, written by the product service. A product's
// stock moves only with the operations that move it (sales, purchases, counts, adjustments,
// transfers), never with the product's own row: a new product starts at 0 as one made here.
// A first snapshot is the exception: it carries no operation, so the product's stock is set
// to the server's figure through the stock primitive (with this device's unacknowledged
// operations on top), when a stock journal and its clock are given.
class ProjectionProduits : public ProjectionEntrante {
public:
    ProjectionProduits() = default;
    ProjectionProduits(MouvementStockService& mouvements, const Horloge& horloge)
        : m_mouvements(&mouvements), m_horloge(&horloge) {}
    QString typeEntite() const override { return QStringLiteral("product"); }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;

private:
    MouvementStockService* m_mouvements = nullptr;
    const Horloge* m_horloge = nullptr;
};

// The product codes pulled from the principal device, attached to their product by its
// sync id.
class ProjectionCodesProduits : public ProjectionEntrante {
public:
    QString typeEntite() const override { return QStringLiteral("productCode"); }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
};

} // namespace zelvan
