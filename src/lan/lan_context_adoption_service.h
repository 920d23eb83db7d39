#pragma once

#include "core/enterprise_context.h"
#include "lan/lan_client_pairing.h"
#include "lan/lan_context_catalog.h"
#include "sync/sync_wire.h"

#include <QHash>
#include <functional>
#include <optional>

namespace zelvan {

class DatabaseExecutor;
class DatabaseHelper;
class DatabaseWorker;
class EnterpriseContextService;
class Horloge;
class LanClientPairingStore;
class PermissionAuthorizer;
class SynchronisationSettingsService;

// What `resolve` gives: the adopted catalogue, its establishment that is the local one, and
// the request context with the principal device's enterprise and establishment ids.
struct LanResolvedContext {
    LanContextCatalog catalog;
    LanEstablishmentContext establishment;
    SyncAuthContext serverAuth;
};

// One synchronisation run as the context resolution sees it: the run's own access check
// (the signed-in user may synchronise this context, not the settings right), and the
// principal device's catalogue read once for the whole run, and the local binding it resolved
// to, read from the local database by the run's first exchange only. A run is used on one
// thread.
class LanContextRun {
public:
    explicit LanContextRun(std::function<void()> accessCheck) : m_accessCheck(std::move(accessCheck)) {}

    void checkAccess() const {
        if (m_accessCheck)
            m_accessCheck();
    }
    // How many times the catalogue was asked of the principal device in this run.
    int catalogueReads() const { return m_reads; }

private:
    friend class LanContextAdoptionService;
    std::function<void()> m_accessCheck;
    std::optional<LanContextCatalog> m_catalogue;
    int m_reads = 0;
    // The last resolution that succeeded, for the pairing and local context named by the key.
    std::optional<LanResolvedContext> m_resolved;
    QString m_resolvedKey;
};

// Adopts the enterprise and establishments the principal device lets this device use into the
// local tables (matched or created by uuid, never merged by name), binds the enterprise to the
// principal device with the settings row "lan.context.server.<uuid>", records the catalogue in
// the pairing, turns the adopted establishments to hybride, and maps the local ids to the
// principal device's for every synchronisation request. Network steps block the calling
// thread (the synchronisation thread); database steps run on the business database's worker
// when one is given.
class LanContextAdoptionService {
public:
    // The principal device's catalogue for a pairing and its credential.
    using FetchContexts =
        std::function<LanContextCatalog(const LanClientPairing&, const QString& credential)>;

    LanContextAdoptionService(LanClientPairingStore& pairings, DatabaseHelper& databaseHelper,
                              EnterpriseContextService& contexts, PermissionAuthorizer& permissions,
                              FetchContexts fetchContexts, const Horloge& horloge,
                              DatabaseWorker* databaseWorker = nullptr);

    static QString bindingKey(const QString& entrepriseUuid) {
        return QStringLiteral("lan.context.server.") + entrepriseUuid;
    }

    // The principal device's current catalogue for the active pairing, within the
    // credential's rights.
    LanContextCatalog discover(const LanClientPairing& pairing);
    // Adopts the catalogue the user saw, works in the chosen establishment, and gives the
    // local context now active. A new enterprise on a device that already has one needs
    // `confirmDistinctEnterprise`.
    EnterpriseContext adopt(const QString& establishmentUuid, const LanClientPairing& pairing,
                            const LanContextCatalog& proposal, bool confirmDistinctEnterprise = false,
                            bool notifyConfigurationChange = true);
    // Local ids to the principal device's. Inside a run, only the run's access check is
    // asked and the catalogue is read once per run (again only when the cached one no longer
    // maps); outside a run, the settings right and a fresh catalogue at every call.
    LanResolvedContext resolve(const LanClientPairing& pairing, const SyncAuthContext& local,
                               LanContextRun* run = nullptr);
    // Every adopted establishment synchronises in hybride mode from now on.
    void enableAuthorizedContexts(SynchronisationSettingsService& settings);

private:
    void authorizeProduction();
    LanContextCatalog fetchChecked(const LanClientPairing& pairing);
    static void checkGrant(const LanClientPairing& pairing, const LanContextCatalog& catalogue);
    static bool sameIdentities(const LanContextCatalog& a, const LanContextCatalog& b);
    // The rows of the catalogue found or made, and the binding written; the local id of each
    // establishment by uuid.
    QHash<QString, qint64> adoptRows(DatabaseExecutor& txn, const LanContextCatalog& fresh,
                                     bool confirmDistinctEnterprise, qint64& entrepriseId);
    template <typename F> auto onDatabase(F&& work);

    LanClientPairingStore& m_pairings;
    DatabaseHelper& m_database;
    EnterpriseContextService& m_contexts;
    PermissionAuthorizer& m_permissions;
    FetchContexts m_fetchContexts;
    const Horloge& m_horloge;
    DatabaseWorker* m_worker;
};

} // namespace zelvan
