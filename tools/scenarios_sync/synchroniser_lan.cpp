/*
 * Runs one client exchange with a paired LAN server, or settles one recorded conflict, for a
 * command-line driver. The three public functions differ only in the callback they pass to
 * avecRun, which loads the pairing, wires a synchronisation service from local objects and the
 * application's services, runs the callback and closes the gateway. Nothing built there survives
 * the call, so a callback must finish its work with the run before returning.
 */
#include "scenarios_sync/synchroniser_lan.h"

#include "app/application_services.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/zelvan_exception.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "platform/secret_store.h"
#include "scenarios_sync/client_lan.h"
#include "support/session_de_test.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_bootstrap_initial.h"
#include "sync_engine/synchronisation_hybride_service.h"
#include "sync_engine/synchronisation_mode.h"

#include <QTextStream>
#include <functional>
#include <memory>

namespace zelvan::scenarios {

namespace {

// The run of the folder over its pairing, handed to `travail`, then closed.
void avecRun(ApplicationServices& services, const QString& dossier,
             const std::function<void(SynchronisationHybrideService&)>& travail) {
    // Locals are destroyed in reverse order: the secrets outlive the store, and the store outlives
    // the gateway and the run that use it. Keep this order when adding a collaborator.
    std::unique_ptr<SecretStore> secrets = secretsDeTest(dossier);
    LanConfigurationRevision revision;
    LanClientPairingStore store(*secrets, revision);
    const auto pairing = store.loadActive();
    // Without an active pairing there is no endpoint, fingerprint or server id to build the
    // gateway from, so the call ends here.
    if (!pairing)
        throw ZelvanException(QStringLiteral("Aucun serveur LAN associé."));
    const EnterpriseContext contexte =
        services.database().worker().executer([&] { return services.core().contexte().charger(); });
    // The driver acts as an administrator of the active context.
    const AuthResult session = test::sessionDeTest(contexte.entrepriseId(), {contexte.etablissementId()});
    SynchronisationRuntimeAccessService acces([session] { return std::optional<AuthResult>(session); });
    test::AutorisationsDeTest autorisations{{QStringLiteral("parametres.modifier")}};
    HorlogeSysteme horloge;
    HttpSynchronisationRemoteGateway gateway(pairing->endpoint, pairing->certificateFingerprint,
                                             pairing->serverId, store);
    ServicesSyncEngine& moteur = services.syncEngine();
    // The initialisers are matched by position, so a collaborator added or moved in the struct
    // must be added or moved here too. The token is asked of the store at each call, not copied
    // once like the device id.
    SynchronisationHybrideService run(SynchronisationHybrideService::Collaborateurs{
        services.core().contexte(),
        pairing->serverId,
        services.database(),
        [id = pairing->deviceId] { return id; },
        [] {},
        gateway,
        acces,
        *moteur.reglagesSynchronisation(),
        services.outbox(),
        [&store] { return store.token(); },
        [] { return std::optional<qint64>(); },
        autorisations,
        horloge,
        [&moteur](const QString& type) { return moteur.projection(type); },
        {},
        {}});
    // The program's first-server step before the first exchange: the first snapshot, or this
    // device's upload to an empty principal device.
    SynchronisationBootstrapInitial amorce(SynchronisationBootstrapInitial::Dependances{
        services.database(), gateway, run.entrant(), services.outbox(), autorisations,
        [serveur = pairing->serverId] { return serveur; }, [] {}});
    // The bootstrap step needs the run's entrant(), so it is built after the run and attached to
    // it here. The hook holds it by reference, which stays valid while `travail` executes.
    run.setAmorcage([&amorce](const EnterpriseContext&, const SyncAuthContext& auth) {
        amorce.avantPremierEchange(auth);
    });
    try {
        travail(run);
    } catch (...) {
        // Closes the gateway on failure as well; the bare throw passes the original exception on
        // with its type intact.
        gateway.close();
        throw;
    }
    gateway.close();
}

// Reads the conflict row on the database worker. An id with no row throws, so 42 gives "Conflit
// introuvable : 42"; called from inside a callback, that still closes the gateway.
SyncConflict conflit(SynchronisationHybrideService& run, ApplicationServices& services, qint64 id) {
    const auto lu = services.database().worker().executer(
        [&] { return run.depotConflits().lire(*services.database().database(), id); });
    if (!lu)
        throw ZelvanException(QStringLiteral("Conflit introuvable : %1").arg(id));
    return *lu;
}

} // namespace

void synchroniser(ApplicationServices& services, const QString& dossier) {
    avecRun(services, dossier, [](SynchronisationHybrideService& run) {
        // If the exchange throws, no counts line is printed.
        const SynchronisationRunResult r = run.synchroniserMaintenant();
        QTextStream(stdout) << "accepted " << r.acceptedCount << " rejected " << r.rejectedCount
                            << " conflicts " << r.conflictCount << " received " << r.receivedCount
                            << Qt::endl;
    });
}

void garderServeur(ApplicationServices& services, const QString& dossier, qint64 conflitId) {
    // The row is read before keepServer is entered, so an unknown id settles nothing.
    avecRun(services, dossier,
            [&](SynchronisationHybrideService& run) { run.keepServer(conflit(run, services, conflitId)); });
}

void garderLocal(ApplicationServices& services, const QString& dossier, qint64 conflitId) {
    avecRun(services, dossier,
            [&](SynchronisationHybrideService& run) { run.keepLocal(conflit(run, services, conflitId)); });
}

} // namespace zelvan::scenarios
