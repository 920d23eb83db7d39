#pragma once

#include "core/zelvan_exception.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_server/sync_token_grants.h"
#include "sync_server/synchronisation_server_store.h"

#include <QList>
#include <QMap>
#include <QString>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>
#include <vector>

namespace zelvan {

// A business refusal of an aggregate by the server's own figures (stock, lot, balance). Its
// message is the French sentence; the push turns it into a conflict of the aggregate's kind.
class SaleStockConflict : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// Where an entity lives on the server: its context, type and id. A user's security snapshot is
// enterprise-wide and lives under the establishment -1.
struct ServerEntityKey {
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    QString entityType;
    QString entityId;

    bool operator==(const ServerEntityKey&) const = default;
    bool operator<(const ServerEntityKey& autre) const {
        return std::tie(entrepriseId, etablissementId, entityType, entityId) <
               std::tie(autre.entrepriseId, autre.etablissementId, autre.entityType, autre.entityId);
    }
};

// The server logic of the principal device. It keeps nothing of its own: every entity, processed
// event, change and revision is read and written through the store, row by row, so that an
// accepted push costs the rows it touches whatever the shop's history. The `…DansOperation` calls
// run inside the caller's store operation (the persistent gateway's transaction); the gateway
// calls of the interface run each one as its own store operation and give a finished future.
class MemorySynchronisationRemoteGateway : public SynchronisationRemoteGateway {
public:
    MemorySynchronisationRemoteGateway(SynchronisationServerStore& store, SyncTokenGrants& grants);

    // What a credential may reach; registered again by each authorised request.
    void registerToken(const QString& token, const QList<qint64>& etablissementIds, qint64 entrepriseId,
                       const QMap<qint64, QString>& etablissementUuids, qint64 etablissementId,
                       bool hostCredential = false);

    QFuture<SyncServerStatus> status(const SyncAuthContext& context) override;
    QFuture<SyncPushResult> push(const SyncPushBatch& batch) override;
    QFuture<SyncPullResult> pull(const SyncAuthContext& context, const std::optional<QString>& cursor,
                                 std::optional<int> limit) override;
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& context,
                                           const SyncBootstrapPage& page) override;

    SyncServerStatus statusDansOperation(const SyncAuthContext& context);
    // Each event in order, each seeing the effects of those before it. A failure that is not an
    // event's own outcome (a payload that is not an object, a stored number missing) passes on:
    // the caller's operation then keeps nothing of the batch.
    SyncPushResult pushDansOperation(const SyncPushBatch& batch);
    // A read that writes nothing. With a `limit` (1 to 1000), one page of the change log after
    // `cursor` (from the start when none) in cursor order, ended early before the reply's size cap,
    // with `hasMore` and the cursor of its last change; without, the whole snapshot (no cursor) or
    // every change after the cursor, refused with 413 beyond 10 000.
    SyncPullResult pullDansOperation(const SyncAuthContext& context, const std::optional<QString>& cursor,
                                     std::optional<int> limit);
    SyncBootstrapResult bootstrapDansOperation(const SyncAuthContext& context, const SyncBootstrapPage& page);

    // The establishment key of a context, or the enterprise-wide key of a security snapshot.
    static ServerEntityKey key(const SyncAuthContext& context, const QString& entityType,
                               const QString& entityId);
    static ServerEntityKey securityKey(qint64 entrepriseId, const QString& userUuid);
    // Entity types of the registry, the seven aggregates and the security snapshot.
    static bool supports(const QString& entityType);
    static bool isAggregate(const QString& entityType);

    static QString messageTypeNonSupporte() { return QStringLiteral("Type non supporté."); }
    static QString messageTypeNonPrisEnCharge() { return QStringLiteral("Type non pris en charge."); }
    static QString messagePorteeSecurite() { return QStringLiteral("Portée sécurité entreprise invalide."); }
    static QString messageComptesPrincipal() {
        return QStringLiteral("Les comptes se gèrent sur l’appareil principal.");
    }
    static QString messageIdentiteSecurite() {
        return QStringLiteral("Identité utilisateur sécurité incohérente.");
    }
    static QString messageAdministrateur() {
        return QStringLiteral("Une entreprise doit conserver au moins un administrateur actif.");
    }
    static QString messageRevisionNegative() {
        return QStringLiteral("La révision sécurité ne peut pas être négative.");
    }

    // Sales and purchases, as the push hands them: tested against the server's own products and
    // lots, then applied; the server's resulting figures are written into `payload`.
    void acceptSaleAggregate(const SyncAuthContext& context, nlohmann::ordered_json& payload);
    void acceptPurchaseAggregate(const SyncAuthContext& context, nlohmann::ordered_json& payload);
    // Receivables and payables: a payment or its cancellation moves the account's paid amount,
    // balance and status, kept on the account and written into the payload.
    void acceptFinancialAggregate(const SyncAuthContext& context, const QString& entityType,
                                  nlohmann::ordered_json& payload);
    // One page of an inventory: every line against the server's stock, then the counted figures.
    void acceptInventoryAggregate(const SyncAuthContext& context, nlohmann::ordered_json& payload);
    void acceptStockAdjustmentAggregate(const SyncAuthContext& context, nlohmann::ordered_json& payload);
    // A transfer out of the request's establishment: both sides' products and lots against the
    // server's figures, then moved; returns the destination establishment. The destination is
    // always one of the grant's establishments, and the one the transfer names.
    qint64 acceptStockTransferAggregate(const SyncAuthContext& context, const SyncTokenGrant& grant,
                                        const nlohmann::ordered_json& payload);
    // Stores and logs the transfer for its source (the context's establishment), then for its
    // destination, so that both pull it.
    void publishTransfer(const SyncAuthContext& context, const nlohmann::ordered_json& payload,
                         qint64 destinationId, const QString& aggregateId);
    // A transfer is one across the enterprise: the first stored copy in any of its establishments.
    std::optional<ServerEntity> findTransfer(const SyncAuthContext& context, const SyncTokenGrant& grant,
                                             const QString& aggregateId);

    static QString messageIdentifiantTransfert() {
        return QStringLiteral("Identifiant d’agrégat transfert incohérent.");
    }
    static QString messageBootstrapTransfert() {
        return QStringLiteral("Contexte de bootstrap transfert non autorisé.");
    }

private:
    // The changes of one aggregate, kept aside until the whole aggregate has passed, so that a
    // refusal met half-way leaves every product and lot as it was. Reads see the staged value
    // first, so that a later line sees what an earlier one did.
    class Staging;

    // The contract, then the acceptance of an aggregate's kind.
    void accepterAgregat(const SyncAuthContext& context, const QString& type,
                         nlohmann::ordered_json& payload);
    // The first of the grant's establishments, other than `skipped`, that holds this product
    // (deleted or not), with its copy there.
    std::optional<std::pair<qint64, ServerEntity>> findAuthorizedEntity(const SyncAuthContext& context,
                                                                        const SyncTokenGrant& grant,
                                                                        const QString& productId,
                                                                        qint64 skipped);
    // The enterprise or an establishment named by a transfer must be known in the request's
    // context, live, and an establishment must belong to that enterprise.
    void requireOrganizationReference(const SyncAuthContext& context, const QString& entityType,
                                      const QString& entityId, const QString& enterpriseUuid);
    // Whether a live lot of this product with this number is stored in that establishment.
    bool lotNumberTaken(qint64 entrepriseId, qint64 etablissementId, const QString& productId,
                        const QString& lotNumber);
    // A bootstrap page of transfers: each one published once, no stock moved.
    void accepterPageTransferts(const SyncAuthContext& context, const SyncTokenGrant& grant,
                                const SyncBootstrapPage& page, const QString& cleDonnees,
                                const QString& maintenant);
    // The conflict message of a business refusal; a financial one also tells the account's figures.
    QString conflitDe(const SyncAuthContext& context, const QString& type, const QString& genre,
                      const nlohmann::ordered_json& payload, const QString& message);
    // The processed rows of an accepted aggregate: itself, its lines and its allocations.
    void enregistrerTraite(const SyncAuthContext& context, const QString& type, const QString& entityId,
                           const nlohmann::ordered_json& payload);
    // The unpaged snapshot: every entity of the context, user snapshots first, at most
    // `kSyncPullMaxChanges` (413 beyond).
    SyncPullResult snapshotEntier(const SyncAuthContext& context);
    // One page of a security run; the run's last page replaces the enterprise's users at once.
    void accepterPageSecurite(const SyncAuthContext& context, const SyncBootstrapPage& page);
    qint64 securityRevision(qint64 entrepriseId);
    void setSecurityRevision(qint64 entrepriseId, qint64 revision);
    bool wouldKeepActiveAdministrator(const nlohmann::ordered_json& snapshot, bool deletes,
                                      qint64 entrepriseId, const QString& userUuid);

    SynchronisationServerStore& m_store;
    SyncTokenGrants& m_grants;
    // The pages of unfinished security runs, by enterprise, session and type: held in memory only,
    // so that a restart ends an unfinished run (its next last page finds a gap).
    struct RunSecurite {
        std::optional<qint64> revision;
        std::map<qint64, std::vector<nlohmann::ordered_json>> pages;
    };
    std::mutex m_runsMutex;
    std::map<QString, RunSecurite> m_runsSecurite;
};

} // namespace zelvan
