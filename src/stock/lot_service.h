#pragma once

#include "core/database_executor.h"
#include "core/enterprise_context.h"
#include "stock/allocation_lot_fefo.h"
#include "stock/entree_achat_lot.h"
#include "stock/lot.h"
#include "stock/lot_consomme.h"
#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock.h"
#include "stock/pilotage_peremption.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <optional>

namespace zelvan {

class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class OutboxWriter;
class PermissionAuthorizer;
class StockAdjustmentService;

// The one way the system reads and changes the lots of the active enterprise and
// establishment: lists with their statuses refreshed, manual creation, purchase entry,
// correction and deletion, and the lot side of a sale (FEFO allocation, consumption and
// restore). Operations ending in "DansTransaction" run in the caller's transaction, check
// no permission and fail by raising a LotException.
class LotService {
public:
    // `horloge` gives the present time of every status computation and lot date.
    LotService(DatabaseHelper& databaseHelper, EnterpriseContextService& contextService,
               PermissionAuthorizer& permissions, StockAdjustmentService& stockAdjustmentService,
               OutboxWriter& outbox, AuditWriter& journal, Horloge& horloge);

    // Requires "lots.voir". Dated lots first by expiry, then entry date and id descending.
    QList<Lot> recupererLots();
    // Requires "lots.voir", "ventes.creer" or "achats.creer": the cashier's lot choice and the
    // quick receipt read one product's lots.
    QList<Lot> recupererLotsProduit(qint64 produitId);
    // Requires "lots.voir"; refreshes the statuses of every lot of the context first.
    std::optional<Lot> recupererLotParId(qint64 lotId);
    // Requires "lots.gerer". The lot comes in empty, then its quantity through one stock
    // adjustment in the same transaction; `id` and `statut` of `lot` are ignored.
    Lot ajouterLot(const Lot& lot);
    void enregistrerEntreeAchatDansTransaction(DatabaseExecutor& transaction, const EntreeAchatLot& entree);
    // The same, for a caller that already resolved the active pair inside this transaction
    // (a document entering many lots resolves it once, not once per lot).
    void enregistrerEntreeAchatDansTransaction(DatabaseExecutor& transaction, const EntreeAchatLot& entree,
                                               qint64 entrepriseId, qint64 etablissementId);
    // The same, the lot's statuses and modification stamped with a moment the caller read once
    // for its whole document (`horodatage` being its local text), instead of the clock read
    // and written out again for every lot of a receipt.
    void enregistrerEntreeAchatDansTransaction(DatabaseExecutor& transaction, const EntreeAchatLot& entree,
                                               qint64 entrepriseId, qint64 etablissementId,
                                               const QDateTime& instant, const QString& horodatage);
    // Requires "inventaires.executer". The lot is read and the change computed inside the
    // adjustment's own transaction; none when the quantity is already the one asked.
    std::optional<MouvementStock> ajusterQuantiteLot(qint64 lotId, const QString& motif,
                                                     double nouvelleQuantite);
    // Requires "lots.gerer": only an empty lot without history goes.
    void supprimerLot(qint64 lotId);
    // Requires "peremptions.voir".
    PilotagePeremption recupererPilotagePeremptions();

    QList<AllocationLotFefo> preparerAllocationFefoDansTransaction(DatabaseExecutor& executor,
                                                                   qint64 produitId,
                                                                   const QString& produitNom,
                                                                   double quantite);
    void consommerAllocationsDansTransaction(DatabaseExecutor& transaction,
                                             const QList<LotConsomme>& allocations, qint64 venteDetailId,
                                             double quantiteLigne);

    // A lot as a sale reads it: the record, and the row it was built from (whose stored
    // texts the sale's synchronisation event copies).
    struct LotLu {
        Lot lot;
        SqlRow ligne;
    };
    // The lots of one product in FEFO order, in the caller's transaction and the given
    // pair, their stored statuses refreshed first: what a sale reads once per product and
    // then allocates and consumes from.
    QList<LotLu> chargerLotsFefoDansTransaction(DatabaseExecutor& transaction, qint64 produitId,
                                                qint64 entrepriseId, qint64 etablissementId);
    // The same lots, statuses refreshed the same way, read column by column for a sale: the
    // full record, and a row holding only the stored values a sale's event copies (syncId,
    // dateEntree, dateFabrication, datePeremption, prixAchat); the consumption adds what it
    // writes. A map of every column per lot cost a sale more than reading the lots.
    QList<LotLu> chargerLotsFefoPourVenteDansTransaction(DatabaseExecutor& transaction, qint64 produitId,
                                                         qint64 entrepriseId, qint64 etablissementId);
    // The same for several products in one statement, by product: each product asked has its
    // entry, empty when it has no lot.
    QHash<qint64, QList<LotLu>> chargerLotsFefoPourVenteDansTransaction(DatabaseExecutor& transaction,
                                                                        const QList<qint64>& produitIds,
                                                                        qint64 entrepriseId,
                                                                        qint64 etablissementId);
    // The FEFO allocation of `quantite` from lots already read (active lots only, by
    // expiry); the refusals of `preparerAllocationFefoDansTransaction`.
    static QList<AllocationLotFefo> allouerFefo(const QList<LotLu>& lots, const QString& produitNom,
                                                double quantite);
    // Consumption in the given pair. `lotsLus`, when given, holds the lots of the line's
    // product as read in this transaction: a lot found there is checked without being read
    // again, and the list follows what is written, so that a later line of the same product
    // allocates from the quantities left.
    void consommerAllocationsDansTransaction(DatabaseExecutor& transaction,
                                             const QList<LotConsomme>& allocations, qint64 venteDetailId,
                                             double quantiteLigne, qint64 entrepriseId,
                                             qint64 etablissementId, QList<LotLu>* lotsLus);
    void restaurerLotsDansTransaction(DatabaseExecutor& transaction, qint64 venteId);
    // The reverse: a cancelled sale made valid again takes its lots' quantities once more.
    void reprendreLotsDansTransaction(DatabaseExecutor& transaction, qint64 venteId);

    // One lot of the pair as a sale reads it (the record and its stored row); none when the
    // pair holds no such lot.
    std::optional<LotLu> lireLotDansTransaction(DatabaseExecutor& transaction, qint64 lotId,
                                                qint64 entrepriseId, qint64 etablissementId);
    // A lot a sale line consumed: its id and its stored sync id, as read.
    struct LotConsommeParLigne {
        qint64 lotId = 0;
        QVariant syncId;
    };
    // The lots one sale line consumed, in the order it consumed them.
    QList<LotConsommeParLigne> lotsConsommesParLigneDansTransaction(DatabaseExecutor& transaction,
                                                                    qint64 venteDetailId);
    // The stored consumption rows (`details_vente_lots`) of a sale of the pair, by line then
    // consumption; none for a sale of another pair.
    SqlRows lireConsommationsVente(DatabaseExecutor& executor, qint64 venteId, qint64 entrepriseId,
                                   qint64 etablissementId);

    // Stores the status of `StatutsLot::calculer` on every lot of the context (of one product
    // when given) whose stored status differs, in one transaction. Returns how many changed.
    int rafraichirStatuts(std::optional<qint64> produitId = std::nullopt);

private:
    // A sale's lot consumptions moved back (sens 1) or taken again (sens -1).
    void deplacerLotsVente(DatabaseExecutor& transaction, qint64 venteId, int sens);
    QDateTime maintenant() const;
    QList<Lot> lireLots(std::optional<qint64> produitId);
    // Computes the statuses on `executor` and writes the changed ones through it.
    int rafraichirStatutsAvecExecutor(DatabaseExecutor& executor, const EnterpriseContext& contexte,
                                      std::optional<qint64> produitId, const QDateTime& instant);
    QList<LotLu> chargerLotsFefo(DatabaseExecutor& executor, qint64 produitId);
    // The lots `select` reads with `arguments`, in its order, their statuses refreshed.
    QList<LotLu> lireLotsPourVente(DatabaseExecutor& transaction, const QString& select,
                                   const QVariantList& arguments, qint64 entrepriseId,
                                   qint64 etablissementId);
    void exigerUneDe(const QStringList& codes);

    DatabaseHelper& m_db;
    EnterpriseContextService& m_contextService;
    PermissionAuthorizer& m_permissions;
    StockAdjustmentService& m_stockAdjustment;
    OutboxWriter& m_outbox;
    AuditWriter& m_journal;
    Horloge& m_horloge;
    MouvementLot m_lots;
};

} // namespace zelvan
