#pragma once

#include "stock/perte_stock.h"
#include "stock/type_perte_stock.h"

#include <QList>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class JournalAuditService;
class MouvementStockService;
class SecurityContextService;
class SynchronisationOutboxService;

// Stock losses: whole units withdrawn from one lot because they expired or were destroyed.
// One transaction lowers the lot and the product, keeps the loss with its value, journals
// the movement and queues the "loss" stock-adjustment aggregate.
class PerteStockService {
public:
    PerteStockService(DatabaseHelper& databaseHelper, EnterpriseContextService& contextService,
                      SecurityContextService& securityContext, MouvementStockService& mouvements,
                      SynchronisationOutboxService& outbox, JournalAuditService& journal);

    // Requires "pertes.creer". The loss is recorded under the signed-in user; `nomDeclare`,
    // the name typed on the page, is only kept as a note in the observation.
    PerteStock enregistrerRetrait(qint64 lotId, double quantite, TypePerteStock type, const QString& motif,
                                  const QString& observation, const QString& nomDeclare);
    // Requires "pertes.voir". Newest first, of one type when given.
    QList<PerteStock> recupererPertes(std::optional<TypePerteStock> type = std::nullopt);

private:
    PerteStock enregistrerDansTransaction(qint64 lotId, double quantite, TypePerteStock type,
                                          const QString& motif, const QString& observation,
                                          const QString& utilisateur);

    DatabaseHelper& m_db;
    EnterpriseContextService& m_contextService;
    SecurityContextService& m_security;
    MouvementStockService& m_mouvements;
    SynchronisationOutboxService& m_outbox;
    JournalAuditService& m_journal;
};

} // namespace zelvan
