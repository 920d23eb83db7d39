/*
 * Builds and wires the parts that let this device synchronise over the local network, and carries
 * out one synchronisation cycle when the lifecycle asks for it. The lifecycle is given callbacks
 * that lead back here: a cycle checks access and mode, prepares the server on a configured
 * principal device, then launches the run of the current scope, and the end of that scope releases
 * the run with its gateway. Those callbacks work on the gateway, the pairing in use and the run
 * without a lock. The discovery backend, its announcement and the run factory are guarded by one
 * mutex.
 */
#include "lan/services_lan.h"

#include "core/arret_base.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/secure_random.h"
#include "core/zelvan_exception.h"
#include "lan/empreinte_appareil_service.h"
#include "lan/http_lan_join_remote_api.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_application_scope_binding.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_context_adoption_service.h"
#include "lan/lan_join_client_service.h"
#include "lan/lan_production_composition.h"
#include "lan/nsd_lan_discovery_service.h"
#include "platform/device_identity_source.h"
#include "platform/lan_discovery_backend.h"
#include "security/auth_session_notifier.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <future>

namespace zelvan {

namespace {

// Where the system offers no discovery: nothing is announced and a browse finds nothing.
class DecouverteAbsente final : public LanDiscoveryBackend {
    // One empty object serves as both an announcement and a browse, so a caller gets a non-null
    // handle and needs no special case.
    class Rien final : public LanDiscoveryRegistration, public LanDiscoveryBrowse {
    public:
        void unpublish() override {}
        QList<LanServiceAnnouncement> found() override { return {}; }
        void stop() override {}
    };

public:
    std::unique_ptr<LanDiscoveryRegistration> publish(const LanServiceRegistration&) override {
        return std::make_unique<Rien>();
    }
    std::unique_ptr<LanDiscoveryBrowse> browse(const QString&) override { return std::make_unique<Rien>(); }
};

} // namespace

// Defined here, where the services' types are complete: the header only declares them, and a
// unique_ptr needs the full type to delete its object. Members are destroyed from last to first,
// so the adoption and the join client go before the routes they were built over.
LanJoinStack::LanJoinStack() = default;
LanJoinStack::~LanJoinStack() = default;

// Members are initialised in their order in the class, which must keep the revision ahead of the
// pairing store built over it.
ServicesLan::ServicesLan(Dependances d)
    : m_d(d), m_revision(std::make_unique<LanConfigurationRevision>()),
      m_pairings(std::make_unique<LanClientPairingStore>(d.secrets, *m_revision)) {
    m_composition = std::make_unique<LanProductionComposition>(LanProductionComposition::Dependances{
        .database = d.database,
        .contexte = d.contexte,
        .etablissements = d.etablissements,
        .reglages = d.reglages,
        .autorisations = d.autorisations,
        .acces = d.engine.accesSynchronisation(),
        .secrets = d.secrets,
        .pairings = *m_pairings,
        .interfaces = d.interfaces,
        .horloge = d.horloge,
        .serveur = d.serveur,
        .port = d.port,
        .announce = [this](const QString& serverId, const QString& nom, const QString& adresse, quint16 port,
                           qint64 entrepriseId) { annoncer(serverId, nom, adresse, port, entrepriseId); }});

    // Null when the engine offers no synchronisation service; a change of scheduler is then
    // ignored by the callback below.
    SynchronisationService* facade = d.engine.synchronisation();
    LanApplicationLifecycle::Callbacks callbacks;
    callbacks.synchronise = [this](LanApplicationLifecycle::ScopeGuard guard,
                                   LanApplicationLifecycle::Fin fin) {
        synchroniser(std::move(guard), std::move(fin));
    };
    callbacks.stop = [this] { arreterPortee(); };
    callbacks.invalidate = [this] { fermerGateway(); };
    callbacks.schedulerChanged = [facade](SynchronisationResilienceScheduler* planificateur) {
        if (facade)
            facade->brancherPlanificateur(planificateur);
    };
    // Held by a bare pointer because it must be deleted on its own thread, which the destructor
    // sees to. Without a sync thread in the engine it stays on the thread that builds this object.
    m_lifecycle = new LanApplicationLifecycle(std::move(callbacks), d.horloge, d.minuteurs);
    if (QThread* thread = d.engine.threadSynchronisation())
        m_lifecycle->moveToThread(thread);

    // A backup, a restore or a reset closes the business file: the scheduler first (a run in
    // flight is cancelled, not counted), then the server; both start again after, in reverse.
    LanApplicationLifecycle* lifecycle = m_lifecycle;
    m_arretSynchronisation =
        d.arretBase.enregistrer({QStringLiteral("synchronisation"),
                                 [lifecycle] {
                                     // The promise stands on this function's stack and the stop's
                                     // callback refers to it, so the function must not return
                                     // before the callback has run. The wait also holds the
                                     // maintenance back until the scheduler has really stopped.
                                     std::promise<void> arrete;
                                     std::future<void> attente = arrete.get_future();
                                     lifecycle->stopForMaintenance([&arrete] { arrete.set_value(); });
                                     attente.wait();
                                 },
                                 [lifecycle] { lifecycle->resumeAfterMaintenance(); }});
    LanProductionComposition* composition = m_composition.get();
    m_arretServeur = d.arretBase.enregistrer({QStringLiteral("serveur de synchronisation"),
                                              [composition] { composition->suspendServer(); },
                                              [composition] { composition->resumeServer(); }});
}

ServicesLan::~ServicesLan() {
    // The binding was given the lifecycle and the revision, and the two maintenance entries hold
    // bare pointers to the lifecycle and the composition. All three are removed before the objects
    // they reach are destroyed.
    m_liaison.reset();
    m_d.arretBase.retirer(m_arretServeur);
    m_d.arretBase.retirer(m_arretSynchronisation);
    LanApplicationLifecycle* lifecycle = m_lifecycle;
    // Without the application object (a fixture destroyed after it, at the program's exit),
    // Qt delivers no event on any thread: the sync thread's loop would drop the dispose posted
    // to it, and this wait would never end. That thread is stopped first; the lifecycle is
    // then disposed here, and a run it still held can no longer answer, so it is not waited for.
    if (!QCoreApplication::instance())
        m_d.engine.arreterThreadSynchronisation();
    std::promise<void> fini;
    std::future<void> attente = fini.get_future();
    lifecycle->dispose([&fini] { fini.set_value(); });
    if (lifecycle->thread() != QThread::currentThread() && !lifecycle->thread()->isFinished())
        attente.wait();
    // Deleted on its thread, with the scheduler it owns.
    if (lifecycle->thread() != QThread::currentThread() && lifecycle->thread()->isRunning())
        QMetaObject::invokeMethod(
            lifecycle, [lifecycle] { delete lifecycle; }, Qt::BlockingQueuedConnection);
    else
        delete lifecycle;
    m_gateway.reset();
}

LanApplicationScopeBinding& ServicesLan::lierApplication() {
    // Later calls return the first binding unchanged. The scope is passed as a function, not as a
    // value, so that it is worked out from the session and context of the moment it is asked for.
    if (!m_liaison)
        m_liaison =
            std::make_unique<LanApplicationScopeBinding>(m_d.session, m_d.contexte.contexte(), *m_revision,
                                                         *m_lifecycle, [this] { return scopeCourante(); });
    return *m_liaison;
}

LanDiscoveryBackend& ServicesLan::decouverte() {
    // The outcome is kept: when the factory is absent, returns null or throws LanDiscoveryFailure,
    // the silent backend takes its place and the factory is not tried again. The lock stays held
    // while the factory runs, so two threads asking together get the same backend.
    std::lock_guard verrou(m_mutex);
    if (!m_decouverte) {
        try {
            if (m_d.decouverte)
                m_decouverte = m_d.decouverte();
        } catch (const LanDiscoveryFailure& e) {
            qWarning().noquote() << "[LAN] découverte indisponible :" << e.message();
        }
        if (!m_decouverte)
            m_decouverte = std::make_unique<DecouverteAbsente>();
    }
    return *m_decouverte;
}

void ServicesLan::annoncer(const QString& serverId, const QString& nom, const QString& adresse, quint16 port,
                           qint64 entrepriseId) {
    // Fetched before the lock is taken: decouverte locks the same mutex, which is not recursive,
    // so a call from under the lock would deadlock.
    LanDiscoveryBackend& backend = decouverte();
    std::lock_guard verrou(m_mutex);
    if (!m_annonce)
        m_annonce = std::make_unique<NsdLanDiscoveryService>(backend);
    try {
        m_annonce->publish({serverId, nom, adresse, port, entrepriseId});
    } catch (const LanDiscoveryFailure& e) {
        // The server works without its announcement: devices can still paste its code.
        qWarning().noquote() << "[LAN] annonce impossible :" << e.message();
    }
}

std::shared_ptr<LanJoinStack> ServicesLan::pileRejoindre() {
    auto pile = std::make_shared<LanJoinStack>();
    LanJoinStack* p = pile.get();
    p->api = std::make_unique<HttpLanJoinRemoteApi>(*m_pairings, SecureRandom::systeme());
    p->join = std::make_unique<LanJoinClientService>(*p->api, *m_pairings, m_d.horloge);
    p->identity = sourceIdentiteAppareilSysteme();
    p->fingerprint = std::make_unique<EmpreinteAppareilService>(*p->identity);
    p->discovery = std::make_unique<NsdLanDiscoveryService>(decouverte());
    // The callback holds the bare pointer because a shared one would make the stack own itself
    // through its adoption service and never be freed. The pointer stays valid for the service,
    // which the stack owns.
    p->adoption = std::make_unique<LanContextAdoptionService>(
        *m_pairings, m_d.database, m_d.contexte, m_d.autorisations,
        [p](const LanClientPairing& pairing, const QString& credential) {
            return p->api->contexts(pairing, credential);
        },
        m_d.horloge, &m_d.database.worker());
    return pile;
}

bool ServicesLan::appareilRattache() {
    // Asked on the window's thread: only what is in memory. A joining device's pairing is
    // under its fingerprint, the principal device's own under its installation id.
    if (m_composition->knownPrincipal())
        return false;
    // A pairing whose device id lacks the prefix gives false, as does having no current pairing.
    const std::optional<LanClientPairing> courant = m_pairings->current();
    return courant && courant->deviceId.startsWith(QLatin1String("sha256:"));
}

void ServicesLan::brancherFabriqueRun(FabriqueRun fabrique) {
    // The sync thread copies the factory under this same lock. A run already built stays in use: a
    // new factory counts from the next run to be built.
    std::lock_guard verrou(m_mutex);
    m_fabriqueRun = std::move(fabrique);
}

std::optional<LanSyncScope> ServicesLan::scopeCourante() const {
    const std::optional<AuthResult> session = m_d.session.value();
    const std::optional<EnterpriseContext> contexte = m_d.contexte.contexte().value();
    // Both optionals are dereferenced after this test, so it must go on refusing an empty session
    // or an empty context. A user without an id enters the scope as 0.
    if (!SynchronisationRuntimeAccessService::autorise(session, contexte))
        return std::nullopt;
    return LanSyncScope{session->utilisateur.id.value_or(0), contexte->entrepriseId(),
                        contexte->etablissementId(), m_revision->value()};
}

void ServicesLan::fermerGateway() {
    // Closed but not destroyed, because the scope's run was built over a reference to it; the
    // object itself goes in arreterPortee.
    if (m_gateway)
        m_gateway->close();
}

// Releases in the reverse order of building: the run was given references to the gateway and to
// the pairing, so it goes first.
void ServicesLan::arreterPortee() {
    // The lifecycle calls this once the scope's run has answered: nothing uses them any more.
    m_run.reset();
    if (m_gateway) {
        m_gateway->close();
        m_gateway.reset();
    }
    m_pairingCourant.reset();
    m_composition->stopApplication();
}

// Answers fin with an empty result outside the hybrid mode, with the exception when the
// preparation throws, or with the run's own outcome. Access is checked again between the steps
// because the scope may end while one of them works; the check returns nothing, so it can stop the
// cycle only by throwing into the handler below.
void ServicesLan::synchroniser(LanApplicationLifecycle::ScopeGuard guard, LanApplicationLifecycle::Fin fin) {
    std::shared_ptr<ExecutionSynchronisation> run;
    try {
        m_composition->setScopeGuard(guard);
        m_composition->checkApplicationAccess();
        const EnterpriseContext contexte = m_d.contexte.charger();
        SynchronisationSettingsService* reglages = m_d.engine.reglagesSynchronisation();
        const ModeSynchronisation mode =
            reglages ? reglages->lireMode(contexte.entrepriseId(), contexte.etablissementId())
                     : ModeSynchronisation::Local;
        m_composition->checkApplicationAccess();
        if (mode != ModeSynchronisation::Hybride) {
            // Nothing is exchanged outside the hybrid mode, and nothing listens.
            m_composition->disposeServer();
            fin({SynchronisationRunResult{}, nullptr});
            return;
        }
        // The principal device prepares its server first, then goes on like any other device, as a
        // client of the pairing loaded below.
        if (m_composition->isConfiguredPrincipal())
            m_composition->prepareServer();
        m_composition->checkApplicationAccess();

        // Built at the scope's first cycle and reused by the next ones. If the building fails,
        // m_run stays null and the next cycle starts again from the pairing, replacing a gateway
        // left by the failed attempt.
        if (!m_run) {
            const std::optional<LanClientPairing> pairing = m_pairings->loadActive();
            if (!pairing || !pairing->contextCatalog)
                throw SynchronisationHybrideException(
                    QStringLiteral("Aucun serveur de synchronisation n’est configuré."));
            FabriqueRun fabrique;
            {
                // Copied under the lock but called outside it, so that the work of building a run
                // does not hold up the discovery or the announcement.
                std::lock_guard verrou(m_mutex);
                fabrique = m_fabriqueRun;
            }
            if (!fabrique)
                throw SynchronisationHybrideException(messageRunAbsent());
            // Stored in the member before the factory is called: the stack passes the pairing by
            // reference, and a reference to the local would dangle once this function returns.
            m_pairingCourant = pairing;
            m_gateway = std::make_unique<HttpSynchronisationRemoteGateway>(
                pairing->endpoint, pairing->certificateFingerprint, pairing->serverId, *m_pairings);
            m_run = fabrique(LanClientStack{*m_gateway, *m_pairingCourant, *m_pairings, guard});
            if (!m_run)
                throw SynchronisationHybrideException(messageRunAbsent());
        }
        run = m_run;
    } catch (...) {
        fin({std::nullopt, std::current_exception()});
        return;
    }
    // The run is kept alive by its own answer, whatever a stop does meanwhile.
    run->lancer([run, fin = std::move(fin)](IssueRunSynchronisation issue) { fin(std::move(issue)); });
}

} // namespace zelvan
