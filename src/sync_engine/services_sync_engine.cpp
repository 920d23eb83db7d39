/*
 * Builds the synchronisation services over the shared base and owns the thread on which the
 * scheduler lives. The short constructor gives only the administrator's queue; the full one adds
 * settings, access check, facade, conflict settlement and the running thread. A run is plugged in
 * afterwards, and its scheduler is built by the caller, moved to the thread and started there.
 * Projections are registered by type and looked up when a change has to be applied. Closing goes
 * the other way: scheduler first, then thread, unless no application object is left.
 */
#include "sync_engine/services_sync_engine.h"

#include "sync_engine/administration_outbox.h"
#include "sync_engine/application_entrante_service.h"
#include "sync_engine/conflits_synchronisation.h"
#include "sync_engine/file_synchronisation.h"
#include "sync_engine/sqlite_conflict_repository.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"
#include "sync_engine/synchronisation_service.h"

#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"

#include "core/zelvan_exception.h"
#include "sync/projection_entrante.h"
#include "sync/sync_entity_registry.h"

#include <QCoreApplication>
#include <QThread>

namespace zelvan {

ServicesSyncEngine::ServicesSyncEngine(Socle socle)
    : m_file(std::make_unique<AdministrationOutbox>(socle.database, socle.contexte, socle.autorisations,
                                                    socle.outbox)) {}

// The lambdas below hold the settings service by reference and call it long after this
// constructor, so it must outlive this owner. The member order counts too: the access check, the
// conflict store and the inbound service are built before the services that receive them by
// reference.
ServicesSyncEngine::ServicesSyncEngine(Socle socle, Controle controle) : ServicesSyncEngine(socle) {
    AppSettingsService& reglages = controle.reglages;
    m_reglagesSync = std::make_unique<SynchronisationSettingsService>(
        [&reglages](const QString& cle) { return reglages.lire(cle); },
        [&reglages](const QString& cle, const QString& valeur) { reglages.enregistrer(cle, valeur); },
        socle.autorisations, &controle.audit);
    m_acces = std::make_unique<SynchronisationRuntimeAccessService>(std::move(controle.session));
    m_facade =
        std::make_unique<SynchronisationService>(socle.database, socle.contexte, *m_reglagesSync,
                                                 [&reglages] { return reglages.identifiantAppareil(); });
    m_fileRun = std::make_unique<FileSynchronisation>(socle.database, socle.contexte, *m_acces, socle.outbox);
    m_horloge = &controle.horloge;
    // The settlement of conflicts outside any run: the server's side goes through the same
    // projections as a pulled change.
    m_depotConflits = std::make_unique<SqliteConflictRepository>(socle.database, controle.horloge);
    // The projection is looked up at each call, not copied here, so types registered after
    // construction are found as well.
    m_entrantConflits = std::make_unique<ApplicationEntranteService>(
        ApplicationEntranteService::Collaborateurs{socle.database,
                                                   [this](const QString& type) { return projection(type); },
                                                   *m_depotConflits,
                                                   controle.horloge,
                                                   {},
                                                   {},
                                                   {},
                                                   {}});
    m_conflits = std::make_unique<ConflitsSynchronisation>(
        ConflitsSynchronisation::Collaborateurs{socle.contexte,
                                                socle.database,
                                                socle.outbox,
                                                socle.autorisations,
                                                *m_depotConflits,
                                                *m_entrantConflits,
                                                [this](const QString& type) { return projection(type); },
                                                {}});
    m_thread = std::make_unique<SyncThread>();
    m_thread->start();
}

ServicesSyncEngine::~ServicesSyncEngine() {
    // Without the application object no event is delivered: the scheduler could not be
    // disposed on its thread, which is stopped first.
    if (!QCoreApplication::instance())
        arreterThreadSynchronisation();
    arreterPlanificateur();
    arreterThreadSynchronisation();
}

void ServicesSyncEngine::arreterThreadSynchronisation() {
    // A thread cannot wait for itself, hence the second test. The wait matters because Qt aborts
    // the program when a QThread object is destroyed while still running.
    if (m_thread && QThread::currentThread() != m_thread.get()) {
        m_thread->quit();
        m_thread->wait();
    }
}

void ServicesSyncEngine::brancherRun(ExecutionSynchronisation& run) {
    if (!m_thread)
        throw StateError(QStringLiteral("Synchronisation sans fil d’exécution."));
    // The former scheduler is gone before the new one exists, so two schedulers never drive runs
    // side by side.
    arreterPlanificateur();
    auto* planificateur =
        new SynchronisationResilienceScheduler(run, *m_horloge, std::make_unique<MinuteurQt>());
    planificateur->moveToThread(m_thread.get());
    m_planificateur = planificateur;
    m_facade->brancherPlanificateur(planificateur);
    // From another thread this call is queued: start() runs later in the sync thread's loop, and
    // brancherRun returns without waiting for it.
    QMetaObject::invokeMethod(planificateur, [planificateur] { planificateur->start(); });
}

// Returns only once the scheduler is deleted, so nothing here still uses the replaced run. The
// blocking call needs a live loop on another thread: made from the sync thread itself it would
// deadlock, and with the thread stopped it would wait forever, so both cases call directly.
void ServicesSyncEngine::arreterPlanificateur() {
    if (!m_planificateur)
        return;
    // The member and the facade let go of the scheduler before it is destroyed, so neither can
    // hand out a pointer to a deleted object.
    SynchronisationResilienceScheduler* planificateur = m_planificateur;
    m_planificateur = nullptr;
    m_facade->brancherPlanificateur(nullptr);
    // Disposed and destroyed on its own thread, where its timer lives.
    QMetaObject::invokeMethod(
        planificateur,
        [planificateur] {
            planificateur->dispose();
            delete planificateur;
        },
        QThread::currentThread() == m_thread.get() || !m_thread->isRunning() ? Qt::DirectConnection
                                                                             : Qt::BlockingQueuedConnection);
}

void ServicesSyncEngine::enregistrerProjection(ProjectionEntrante& projection) {
    const QString type = projection.typeEntite();
    if (!SyncEntityRegistry::supports(type)) {
        throw StateError(QStringLiteral("Type d’entité sans synchronisation : %1.").arg(type));
    }
    if (m_projections.contains(type)) {
        throw StateError(QStringLiteral("Le type %1 a déjà sa projection.").arg(type));
    }
    // QHash::insert would silently replace an existing entry, which is why the duplicate is
    // refused above.
    m_projections.insert(type, &projection);
}

ProjectionEntrante* ServicesSyncEngine::projection(const QString& typeEntite) const {
    return m_projections.value(typeEntite, nullptr);
}

QStringList ServicesSyncEngine::typesProjetes() const {
    QStringList types;
    // The registry is walked rather than the hash, whose order is arbitrary: with A, B, C in the
    // registry and C then A registered, the result is A, C.
    for (const QString& type : SyncEntityRegistry::orderedTypes()) {
        if (m_projections.contains(type)) {
            types << type;
        }
    }
    return types;
}

} // namespace zelvan
