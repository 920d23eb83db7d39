#pragma once

#include "lan/lan_server_identity.h"
#include "security/auth_result.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvan {

class AppSettingsService;
class DatabaseHelper;
class DatabaseWorker;
class EnterpriseContextService;
class EtablissementService;
class Horloge;
class LanClientPairingStore;
class LanInterfaceLister;
class LanSecurityDeviceAuthenticator;
class LanSecurityService;
class LanSyncServer;
class LanSyncServerBindingLifecycle;
class PermissionAuthorizer;
class SecretStore;
class ServicesServeurSync;
class SynchronisationRuntimeAccessService;
class SynchronisationSettingsService;
struct EnterpriseContext;

// What a server start gives the server page: the security service (pairings, devices), the
// endpoint the other devices reach and the enterprise's establishments by local id.
struct LanHostState {
    LanSecurityService* securityService = nullptr;
    QString endpoint;
    QMap<qint64, QString> establishmentNames;
};

// Wires the local-network transport into the running program: the access check of a run,
// whether this installation is the configured principal device, the start of its HTTPS server
// on the right address (listener on the server thread with the real request handler, the join
// routes and the credential check), and the principal device's own pairing with that server,
// so that its business database travels through the same HTTPS routes as every other
// device's. Every call may block (database workers, the secure storage, the listener's start):
// it is made from the sync thread or a background task, never from the window's thread.
class LanProductionComposition {
public:
    struct Dependances {
        DatabaseHelper& database;
        EnterpriseContextService& contexte;
        EtablissementService& etablissements;
        AppSettingsService& reglages;
        PermissionAuthorizer& autorisations;
        // The run's right; null: only the context is required (tools without the engine).
        SynchronisationRuntimeAccessService* acces = nullptr;
        SecretStore& secrets;
        LanClientPairingStore& pairings;
        LanInterfaceLister& interfaces;
        const Horloge& horloge;
        // Only on the principal device; null elsewhere, where no server ever starts.
        ServicesServeurSync* serveur = nullptr;
        // The listener's port; 0 takes a free one (tests and tools).
        quint16 port = 8787;
        // Told after each successful start, so that the other devices find the server on the
        // network: (server id, server name, address, port, enterprise id). None: not announced.
        std::function<void(const QString&, const QString&, const QString&, quint16, qint64)> announce = {};
    };

    explicit LanProductionComposition(Dependances dependances);
    ~LanProductionComposition();
    LanProductionComposition(const LanProductionComposition&) = delete;
    LanProductionComposition& operator=(const LanProductionComposition&) = delete;

    // The scope guard of the run in progress (it throws SyncRunCancelled once the run's scope
    // is stale); none clears it.
    void setScopeGuard(std::function<void()> guard);
    // The guard, then an active context, then the run's right of the signed-in session.
    void checkApplicationAccess();
    // `checkApplicationAccess`, then "parametres.modifier": the server page asks it first.
    void checkAdministrationAccess();

    // True when this installation holds the server identity of the active enterprise and its
    // active pairing is the one it made with that very server. Nothing is opened on a device
    // without a server.
    bool isConfiguredPrincipal();
    // The last answer of `isConfiguredPrincipal`, true too after a successful server start:
    // a read cheap enough for a business transaction.
    bool knownPrincipal() const { return m_knownPrincipal.load(); }
    // One server start at a time: a caller arriving while one runs shares its outcome; the
    // next call after it ended starts again (a failure is never remembered).
    LanHostState prepareServer();
    LanHostState prepareServerForAdministration();
    // The address the server binds: the default-route interface's, else another private one.
    QString lanAddress();

    // Stops what a scope started: the scope guard becomes one that always cancels, a start in
    // progress is waited for, then the listener is disposed of.
    void stopApplication();
    // The listener alone, disposed of (a run in a mode that does not exchange).
    void disposeServer();
    // The maintenance stop's pair for the server: the listener closed (requests in progress
    // answered) before the business file is closed, and started again after when it ran.
    void suspendServer();
    void resumeServer();

    // The running listener, or null.
    std::shared_ptr<LanSyncServer> server() const;
    // Null on a device without a server.
    LanSecurityService* securityService() { return m_security.get(); }

    static QString messageNoContext() {
        return QStringLiteral("Contexte de synchronisation LAN indisponible.");
    }
    static QString messageNoPort() { return QStringLiteral("Le serveur LAN n’a aucun port actif."); }
    static QString serverNamePrefix() { return QStringLiteral("ZelVan "); }

private:
    LanHostState startServer();
    std::shared_ptr<LanSyncServer> makeServer(const QString& address, const EnterpriseContext& contexte,
                                              const QMap<qint64, QString>& uuids,
                                              const LanServerIdentity& identity);
    void ensureHostClientConfiguration(const QString& endpoint, qint64 entrepriseId,
                                       const QSet<qint64>& establishmentIds,
                                       const LanServerIdentity& identity);
    bool refreshHostEndpoint(const QString& deviceId, const QString& endpoint,
                             const QSet<qint64>& establishmentIds, const LanServerIdentity& identity);
    void adoptHostContext(const LanServerIdentity& identity, qint64 entrepriseId,
                          const QSet<qint64>& establishmentIds);
    std::function<void()> guard() const;

    Dependances m_d;
    std::unique_ptr<LanSecurityService> m_security;
    std::unique_ptr<LanSyncServerBindingLifecycle> m_binding;
    // Rebuilt at each new listener: it holds the establishments read at that start.
    std::unique_ptr<LanSecurityDeviceAuthenticator> m_authenticator;
    std::unique_ptr<LanSecurityDeviceAuthenticator> m_previousAuthenticator;

    mutable std::mutex m_mutex;
    std::function<void()> m_guard;
    std::optional<std::shared_future<LanHostState>> m_hostStart;
    std::atomic<bool> m_knownPrincipal{false};
    bool m_gatewayInitialised = false;
    bool m_suspended = false;
    bool m_wasRunning = false;
    // With port 0, the port the first listener took: every later listener of this
    // composition asks for it again, so that a scope's restart keeps the host pairing's
    // endpoint (a new port would rewrite it and restart the scope once more).
    std::atomic<quint16> m_portRetenu{0};
};

} // namespace zelvan
