/*
 * Starts, pauses and stops the HTTPS listener of the principal device, and keeps that device
 * paired with its own server. A start runs in the caller's thread: access check, server identity,
 * establishments, gateway, listener, then the host's own pairing and catalogue. The access check
 * is repeated between these steps, so that a stale scope or a suspension ends the start early.
 * Concurrent callers share one start through a future; m_mutex guards that future, the scope guard
 * and the suspension flag. The listener lives on the server thread, while the security database is
 * used through its worker.
 */
#include "lan/lan_production_composition.h"

#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/enterprise_context.h"
#include "core/enterprise_context_service.h"
#include "core/etablissement_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/secure_random.h"
#include "core/zelvan_exception.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_context_catalog_service.h"
#include "lan/lan_join_http_handler.h"
#include "lan/lan_security_device_authenticator.h"
#include "lan/lan_security_exception.h"
#include "lan/lan_security_service.h"
#include "lan/lan_sync_server.h"
#include "platform/lan_interface_lister.h"
#include "sync/sync_failure.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_server/scoped_persistent_gateway.h"
#include "sync_server/services_serveur_sync.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>

namespace zelvan {

namespace {

// A QSet has no stable order, while the pairing's ids are compared as lists in
// refreshHostEndpoint: {3, 1} must give [1, 3] each time, or an unchanged set would look
// different.
QList<qint64> ascending(const QSet<qint64>& ids) {
    QList<qint64> list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    return list;
}

// The listener belongs to the server thread: it is deleted there, whoever lets it go.
std::shared_ptr<LanSyncServer> onServerThread(LanSyncServer* server, QThread& thread) {
    // A QObject can only be moved away by the thread it lives in, so this must run in the thread
    // that has just constructed the listener.
    server->moveToThread(&thread);
    return std::shared_ptr<LanSyncServer>(server, [](LanSyncServer* s) {
        // Two cases delete directly: on the server thread itself a blocking queued call would
        // deadlock, and on a stopped thread it would never be delivered.
        if (QThread::currentThread() == s->thread() || !s->thread()->isRunning()) {
            delete s;
            return;
        }
        // Blocks until the deletion has run, so whoever drops the last reference may then release
        // what the listener pointed to.
        QMetaObject::invokeMethod(
            s, [s] { delete s; }, Qt::BlockingQueuedConnection);
    });
}

// Waits for a stop of the listener. QFuture's own wait first tries to run the pending work
// itself through the global thread pool, which goes away with the application object: once
// that is gone (the services of a fixture destroyed at the program's exit), the wait is a plain
// one, on the future's end.
void attendreFin(QFuture<void> fin) {
    if (!QCoreApplication::instance()) {
        while (!fin.isFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Needed even on a finished future: it rethrows the exception of a failed stop, which would
    // otherwise go unnoticed.
    fin.waitForFinished();
}

} // namespace

LanProductionComposition::LanProductionComposition(Dependances dependances)
    : m_d(dependances), m_binding(std::make_unique<LanSyncServerBindingLifecycle>()) {
    // Without a server m_security stays null, so code that uses it must first test m_d.serveur, as
    // isConfiguredPrincipal and startServer do.
    if (m_d.serveur) {
        m_security = std::make_unique<LanSecurityService>(m_d.serveur->database(), m_d.secrets, m_d.horloge,
                                                          SecureRandom::systeme());
    }
}

LanProductionComposition::~LanProductionComposition() {
    try {
        attendreFin(m_binding->dispose());
    } catch (...) {
        // Going away: a listener that fails to stop is deleted all the same.
    }
    // Released by hand because members are destroyed in reverse order of declaration: the
    // authenticators would otherwise go before the binding, whose listener holds a raw pointer to
    // one of them.
    m_binding.reset();
}

void LanProductionComposition::setScopeGuard(std::function<void()> guard) {
    std::lock_guard verrou(m_mutex);
    m_guard = std::move(guard);
}

// Returns a copy, so that the guard is called with m_mutex free. The mutex is not recursive, and a
// guard that came back to this object would block on it.
std::function<void()> LanProductionComposition::guard() const {
    std::lock_guard verrou(m_mutex);
    return m_guard;
}

void LanProductionComposition::checkApplicationAccess() {
    if (const std::function<void()> g = guard())
        g();
    {
        // A start caught by the maintenance stop ends at its next step.
        std::lock_guard verrou(m_mutex);
        if (m_suspended)
            throw SyncRunCancelled();
    }
    // Tested after the two cancellation checks, so that a stale or suspended run ends as cancelled
    // and not as an authorization failure.
    const std::optional<EnterpriseContext> actif = m_d.contexte.contexte().value();
    if (!actif)
        throw SyncFailure(SyncFailureCategory::Authorization, messageNoContext());
    if (m_d.acces)
        m_d.acces->exiger(*actif);
}

void LanProductionComposition::checkAdministrationAccess() {
    checkApplicationAccess();
    m_d.autorisations.exiger(QStringLiteral("parametres.modifier"));
}

QString LanProductionComposition::lanAddress() {
    const std::optional<QString> address = m_d.interfaces.serverAddress();
    if (!address)
        throw StateError(LanInterfaceLister::messageNoPrivateAddress());
    return *address;
}

bool LanProductionComposition::isConfiguredPrincipal() {
    // Tested before any worker call: a device without a server, or whose server database file does
    // not exist yet, answers false without a query.
    if (!m_d.serveur || !QFile::exists(m_d.serveur->database().path())) {
        m_knownPrincipal = false;
        return false;
    }
    const std::optional<LanServerIdentity> identity =
        m_d.serveur->worker().executer([this] { return m_security->loadIdentity(); });
    const std::optional<LanClientPairing> pairing = m_d.pairings.loadActive();
    const QString deviceId = m_d.reglages.identifiantAppareil();
    // The reads above can block, so the scope may have changed meanwhile. A throw here leaves
    // m_knownPrincipal at its former answer.
    checkApplicationAccess();
    const std::optional<EnterpriseContext> actif = m_d.contexte.contexte().value();
    // Each comparison rules out a different mismatch. A pairing with server A while the database
    // holds identity B fails on the server id; the same server id under a renewed certificate
    // fails on the fingerprint.
    const bool principal = identity && identity->active && pairing && actif &&
                           identity->entrepriseId == actif->entrepriseId() &&
                           pairing->serverId == identity->serverId && pairing->deviceId == deviceId &&
                           pairing->certificateFingerprint == identity->certificateFingerprint;
    m_knownPrincipal = principal;
    return principal;
}

LanHostState LanProductionComposition::prepareServer() {
    std::shared_future<LanHostState> start;
    std::optional<std::promise<LanHostState>> mine;
    {
        std::lock_guard verrou(m_mutex);
        // The first caller finds no start, creates the promise and runs it. A second caller
        // arriving meanwhile copies the future, skips the start and blocks in get() below, which
        // returns the same state or rethrows the same exception.
        if (m_hostStart) {
            start = *m_hostStart;
        } else {
            mine.emplace();
            start = mine->get_future().share();
            m_hostStart = start;
        }
    }
    // Runs with m_mutex released, since startServer takes it in checkApplicationAccess. Nothing
    // called during the start, the announce callback included, may call prepareServer and wait: it
    // would be waiting for its own result.
    if (mine) {
        try {
            mine->set_value(startServer());
        } catch (...) {
            mine->set_exception(std::current_exception());
        }
        // Forgotten as soon as it ends, success or failure, so that the next call starts again.
        std::lock_guard verrou(m_mutex);
        m_hostStart.reset();
    }
    return start.get();
}

LanHostState LanProductionComposition::prepareServerForAdministration() {
    checkAdministrationAccess();
    return prepareServer();
}

LanHostState LanProductionComposition::startServer() {
    if (!m_d.serveur)
        throw StateError(QStringLiteral("Le serveur LAN n’est pas disponible sur cet appareil."));
    checkApplicationAccess();
    const EnterpriseContext contexte = m_d.contexte.charger();
    const QString address = lanAddress();
    const qint64 entrepriseId = contexte.entrepriseId();
    DatabaseWorker& worker = m_d.serveur->worker();
    worker.executer([&] {
        m_security->initializeIdentity(entrepriseId, serverNamePrefix() + contexte.entreprise.nomCommercial,
                                       {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), address});
    });

    QMap<qint64, QString> names;
    QMap<qint64, QString> uuids;
    QSet<qint64> ids;
    // The three collections cover the same establishments, by local id: names for the server page,
    // uuids for the authenticator, ids for the host pairing. An establishment without a local id
    // is skipped, as it has no key.
    for (const Etablissement& e : m_d.etablissements.recupererEtablissements(entrepriseId)) {
        if (!e.id)
            continue;
        names.insert(*e.id, e.nom);
        uuids.insert(*e.id, e.uuid);
        ids.insert(*e.id);
    }
    // Done once per composition. The flag is set after the wait, so an initialization that throws
    // is tried again at the next start. It needs no lock, as prepareServer lets one start run at a
    // time.
    if (!m_gatewayInitialised) {
        m_d.serveur->gateway().initialize().waitForFinished();
        m_gatewayInitialised = true;
    }
    checkApplicationAccess();

    const LanServerIdentity identity = *worker.executer([this] { return m_security->loadIdentity(); });
    const std::shared_ptr<LanSyncServer> server =
        m_binding
            ->reconcile(address, {},
                        [this, address, contexte, uuids, identity] {
                            return makeServer(address, contexte, uuids, identity);
                        })
            .result();
    // The port is read from the listener and not from the settings, because with port 0 the real
    // one is known only once it is bound.
    const std::optional<quint16> port = server->boundPort();
    if (!port)
        throw StateError(messageNoPort());
    // With m_d.port at 0 and a first listener on 50123, 50123 is kept here and makeServer asks for
    // it next time. A fixed port is not stored, as makeServer takes it directly.
    if (m_d.port == 0)
        m_portRetenu = *port;
    const QString endpoint = QStringLiteral("https://%1:%2").arg(address).arg(*port);
    checkApplicationAccess();

    // Comes after the listener because the host pairing records the endpoint, and the endpoint
    // contains the bound port.
    ensureHostClientConfiguration(endpoint, entrepriseId, ids, identity);
    checkApplicationAccess();
    // Reached only when every step has succeeded, so the other devices are not told of a server
    // whose host pairing failed.
    m_knownPrincipal = true;
    if (m_d.announce)
        m_d.announce(identity.serverId, identity.serverName, address, *port, entrepriseId);
    // The state carries a plain pointer to the security service, which this composition owns: it
    // must not be used after the composition is destroyed.
    return {m_security.get(), endpoint, names};
}

std::shared_ptr<LanSyncServer> LanProductionComposition::makeServer(const QString& address,
                                                                    const EnterpriseContext& contexte,
                                                                    const QMap<qint64, QString>& uuids,
                                                                    const LanServerIdentity& identity) {
    DatabaseWorker& worker = m_d.serveur->worker();
    const QSslConfiguration tls = worker.executer([this] { return m_security->createSecurityContext(); });
    const QString hostDeviceId = m_d.reglages.identifiantAppareil();
    // A listener being replaced still answered with the former check until its disposal; it
    // is kept one start longer so that nothing it queued points at a deleted object.
    m_previousAuthenticator = std::move(m_authenticator);
    // The former authenticator was moved aside first, because assigning here directly would delete
    // the one a current listener may still use. The one from two listeners ago is deleted by that
    // move.
    m_authenticator = std::make_unique<LanSecurityDeviceAuthenticator>(
        *m_security, worker, m_d.serveur->gateway(), uuids, hostDeviceId);
    LanSyncServerSetup setup;
    setup.configuration.address = address;
    setup.configuration.port = m_d.port != 0 ? m_d.port : m_portRetenu.load();
    setup.tls = tls;
    setup.sync.gateway = persistentGatewayForScope(m_d.serveur->gateway());
    setup.sync.authenticator = m_authenticator.get();
    setup.sync.entrepriseId = contexte.entrepriseId();
    setup.sync.etablissementId = contexte.etablissementId();
    setup.sync.serverId = identity.serverId;
    LanJoinHttpSetup join;
    join.security = m_security.get();
    join.securityWorker = &worker;
    // The catalogue comes from the business database and so gets that database's worker, while the
    // join security gets the server database's. The loader keeps a plain pointer, so the database
    // must outlive the listener.
    DatabaseHelper* database = &m_d.database;
    join.catalogueLoader = [database](const QString& serverId, const LanAuthenticatedDevice& device) {
        return LanContextCatalogService(*database).load(serverId, device);
    };
    join.catalogueWorker = &m_d.database.worker();
    setup.join = lanJoinHandler(std::move(join));
    return onServerThread(new LanSyncServer(std::move(setup)), m_d.serveur->thread().thread());
}

void LanProductionComposition::ensureHostClientConfiguration(const QString& endpoint, qint64 entrepriseId,
                                                             const QSet<qint64>& establishmentIds,
                                                             const LanServerIdentity& identity) {
    const QString deviceId = m_d.reglages.identifiantAppareil();
    const bool kept = refreshHostEndpoint(deviceId, endpoint, establishmentIds, identity);
    // Three outcomes: a kept pairing with a catalogue needs nothing more, a kept pairing without
    // one only adopts the catalogue, and a pairing that was not kept is provisioned again and then
    // adopts it.
    if (kept) {
        const std::optional<LanClientPairing> active = m_d.pairings.current();
        if (active && active->contextCatalog)
            return;
    } else {
        // A new host credential replaces (and revokes) the former one; the pairing is saved
        // without notifying, as its client is built at the next scope.
        const LanDeviceCredential credential = m_d.serveur->worker().executer(
            [&] { return m_security->provisionHostCredential(deviceId, entrepriseId, establishmentIds); });
        LanClientPairing pairing;
        pairing.serverId = identity.serverId;
        pairing.endpoint = endpoint;
        pairing.certificateFingerprint = identity.certificateFingerprint;
        // The pairing holds only a reference to the credential; the credential itself goes to save
        // as a separate argument.
        pairing.credentialReference = LanClientPairingStore::credentialReference(credential.credentialId);
        pairing.deviceId = deviceId;
        pairing.entrepriseId = entrepriseId;
        pairing.establishmentIds = ascending(establishmentIds);
        pairing.pairedAtUtc = credential.createdAtUtc;
        m_d.pairings.save(pairing, credential.credential, false);
    }
    adoptHostContext(identity, entrepriseId, establishmentIds);
}

bool LanProductionComposition::refreshHostEndpoint(const QString& deviceId, const QString& endpoint,
                                                   const QSet<qint64>& establishmentIds,
                                                   const LanServerIdentity& identity) {
    // Any mismatch returns false, and the caller then provisions a new credential. With a pairing
    // for [1, 2] and establishments {1, 2, 3}, the lists differ and the new credential covers 3. A
    // different endpoint alone is not a mismatch: it is updated below.
    const std::optional<LanClientPairing> active = m_d.pairings.loadActive();
    if (!active || active->serverId != identity.serverId || active->entrepriseId != identity.entrepriseId ||
        active->certificateFingerprint != identity.certificateFingerprint || active->deviceId != deviceId ||
        active->establishmentIds != ascending(establishmentIds))
        return false;
    // Throws "Credential appareil indisponible." when the secure storage lost it.
    (void)m_d.pairings.token();
    checkApplicationAccess();
    // An unchanged endpoint writes nothing. Without this test each start would notify a change,
    // and so restart the scope that had just started it.
    if (active->endpoint != endpoint) {
        // Notified: the scope restarts over the new endpoint.
        m_d.pairings.updateConfiguration(active->copyWith(endpoint), [this] { checkApplicationAccess(); });
    }
    return true;
}

void LanProductionComposition::adoptHostContext(const LanServerIdentity& identity, qint64 entrepriseId,
                                                const QSet<qint64>& establishmentIds) {
    // The host's catalogue is its own database's: the one the join routes would give it, read
    // here rather than over its own listener. Its local ids are the server's.
    const std::optional<LanClientPairing> active = m_d.pairings.loadActive();
    if (!active)
        throw StateError(QStringLiteral("Aucun serveur LAN associé."));
    const LanAuthenticatedDevice device{active->deviceId, entrepriseId, establishmentIds};
    const LanContextCatalog catalogue =
        LanContextCatalogService(m_d.database).load(identity.serverId, device);
    // The final false saves without notifying, as for the new host pairing: the scope being
    // started must not be restarted by its own catalogue.
    m_d.pairings.updateConfiguration(
        active->copyWith(std::nullopt, catalogue), [this] { checkApplicationAccess(); }, false);
}

void LanProductionComposition::stopApplication() {
    std::optional<std::shared_future<LanHostState>> start;
    {
        std::lock_guard verrou(m_mutex);
        start = m_hostStart;
        // Replaced under the same lock that copies the future: a start in progress meets the
        // cancelling guard at its next check, and so does one that begins later, until
        // setScopeGuard installs another.
        m_guard = [] { throw SyncRunCancelled(); };
    }
    // Waited for outside the lock, which the start itself needs to finish. wait() is used rather
    // than get(), so the failure of a cancelled start is not thrown here. Disposal comes last,
    // otherwise the start could still bring up a listener after it.
    if (start)
        start->wait();
    attendreFin(m_binding->dispose());
}

// Leaves the scope guard and the suspension flag as they are, so a later prepareServer can start a
// listener again.
void LanProductionComposition::disposeServer() {
    attendreFin(m_binding->dispose());
}

void LanProductionComposition::suspendServer() {
    {
        // A start in progress is not waited for: it may be reading the very file being
        // closed. It fails at its next step.
        std::lock_guard verrou(m_mutex);
        // Set before the listener is looked at, so that a start in progress is refused at its next
        // access check.
        m_suspended = true;
    }
    const std::shared_ptr<LanSyncServer> current = m_binding->server();
    // Remembers whether the listener was active: one already stopped before the suspension is not
    // started by resumeServer. It is stopped and not disposed of, so the same object can start
    // again.
    m_wasRunning = current && current->status() == LanSyncServerStatus::active;
    if (current)
        attendreFin(current->stop());
}

void LanProductionComposition::resumeServer() {
    {
        std::lock_guard verrou(m_mutex);
        // Cleared before the restart, since access checks throw as long as the flag is set.
        m_suspended = false;
    }
    const std::shared_ptr<LanSyncServer> current = m_binding->server();
    if (current && m_wasRunning)
        current->start().waitForFinished();
    // Reset so that a second resume without a new suspension does not start the listener again.
    m_wasRunning = false;
}

std::shared_ptr<LanSyncServer> LanProductionComposition::server() const {
    return m_binding->server();
}

} // namespace zelvan
