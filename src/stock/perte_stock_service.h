#pragma once

#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock_produit.h"
#include "stock/perte_stock.h"
#include "stock/type_perte_stock.h"

#include <QList>
#include <optional>

namespace zelvan {

class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class MouvementStockService;
class OutboxWriter;
class PermissionAuthorizer;
class UtilisateurConnecte;

// Stock losses: whole units withdrawn from one lot because they expired or were destroyed.
// One transaction lowers the lot and the product, keeps the loss with its value, journals
// the movement and queues the "loss" stock-adjustment aggregate.
class PerteStockService {
public:
    // `horloge` dates the losses and makes their references ("PER-"/"DES-<microseconds>").
    PerteStockService(DatabaseHelper& databaseHelper, EnterpriseContextService& contextService,
                      PermissionAuthorizer& autorisations, UtilisateurConnecte& utilisateur,
                      MouvementStockService& mouvements, OutboxWriter& outbox, AuditWriter& journal,
                      Horloge& horloge);

    // Requires "pertes.creer". The loss is recorded under the signed-in user; `nomDeclare`,
    // the name typed on the page, is only kept as a note in the observation.
    PerteStock enregistrerRetrait(qint64 lotId, double quantite, TypePerteStock type, const QString& motif,
                                  const QString& observation, const QString& nomDeclare);
    // Requires "pertes.voir". Newest first, of one type when given.
    QList<PerteStock> recupererPertes(std::optional<TypePerteStock> type = std::nullopt);

private:
    PerteStock enregistrerDansTransaction(qint64 lotId, double quantite, TypePerteStock type,
                                          const QString& motif, const QString& observation,
                                          const QString& utilisateur, std::optional<qint64> utilisateurId);

    DatabaseHelper& m_db;
    EnterpriseContextService& m_contextService;
    PermissionAuthorizer& m_autorisations;
    UtilisateurConnecte& m_utilisateur;
    MouvementStockProduit m_stock;
    MouvementLot m_lots;
    OutboxWriter& m_outbox;
    AuditWriter& m_journal;
    Horloge& m_horloge;
};

} // namespace zelvan
