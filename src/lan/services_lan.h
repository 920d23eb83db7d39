#pragma once

#include "lan/lan_application_lifecycle.h"
#include "lan/lan_client_pairing.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace zelvan {

class AppSettingsService;
class ArretBase;
class AuthSessionNotifier;
class DatabaseHelper;
class EnterpriseContextService;
class EtablissementService;
class HttpSynchronisationRemoteGateway;
class Horloge;
class DeviceIdentitySource;
class EmpreinteAppareilService;
class HttpLanJoinRemoteApi;
class LanClientPairingStore;
class LanConfigurationRevision;
class LanContextAdoptionService;
class LanDiscoveryBackend;
class LanJoinClientService;
class NsdLanDiscoveryService;
class LanInterfaceLister;
class LanApplicationScopeBinding;
class LanProductionComposition;
class PermissionAuthorizer;
class SecretStore;
class ServicesServeurSync;
class ServicesSyncEngine;

// What the client run of one scope is built over: the pinned gateway of the active pairing,
// that pairing, its store and the scope's guard (to call before and after each step).
struct LanClientStack {
    HttpSynchronisationRemoteGateway& gateway;
    const LanClientPairing& pairing;
    LanClientPairingStore& store;
    LanApplicationLifecycle::ScopeGuard ensureActive;
};

// What the join page works over, made for each opening and released by its last step: the
// join client and its routes, this device's fingerprint, the discovery and the adoption.
struct LanJoinStack {
    LanJoinStack();
    ~LanJoinStack();
    std::unique_ptr<HttpLanJoinRemoteApi> api;
    std::unique_ptr<LanJoinClientService> join;
    std::unique_ptr<DeviceIdentitySource> identity;
    std::unique_ptr<EmpreinteAppareilService> fingerprint;
    std::unique_ptr<NsdLanDiscoveryService> discovery;
    std::unique_ptr<LanContextAdoptionService> adoption;
};

// The local-network transport's owner, built by the composition root after the engine and,
// on the principal device, the server: this device's pairing store and configuration
// revision, the machine's interfaces, the production composition, and the lifecycle that owns
// the scheduler of the signed-in user's scope on the sync thread. It registers the scheduler
// and the server with the maintenance stop of the business database.
class ServicesLan {
public:
    struct Dependances {
        DatabaseHelper& database;
        EnterpriseContextService& contexte;
        EtablissementService& etablissements;
        AppSettingsService& reglages;
        PermissionAuthorizer& autorisations;
        AuthSessionNotifier& session;
        ServicesSyncEngine& engine;
        ArretBase& arretBase;
        SecretStore& secrets;
        LanInterfaceLister& interfaces;
        const Horloge& horloge;
        // Only on the principal device.
        ServicesServeurSync* serveur = nullptr;
        quint16 port = 8787;
        // The schedulers' timers; none gives a QTimer each.
        LanApplicationLifecycle::Minuteurs minuteurs = {};
        // The system's DNS service discovery, made at its first use; none, or one that fails to
        // start: the principal device is not announced and a search finds nothing.
        std::function<std::unique_ptr<LanDiscoveryBackend>()> decouverte = {};
    };

    // The client run of a scope, built from its stack at the scope's first run and kept until
    // the scope stops. This is where the engine's hybrid run is plugged in.
    using FabriqueRun = std::function<std::unique_ptr<ExecutionSynchronisation>(const LanClientStack&)>;

    explicit ServicesLan(Dependances dependances);
    // Disposes of the lifecycle when the window did not (tests, a failed start), waiting for it.
    ~ServicesLan();
    ServicesLan(const ServicesLan&) = delete;
    ServicesLan& operator=(const ServicesLan&) = delete;

    LanConfigurationRevision& revision() { return *m_revision; }
    LanClientPairingStore& pairings() { return *m_pairings; }
    LanProductionComposition& composition() { return *m_composition; }
    // Lives on the sync thread.
    LanApplicationLifecycle& lifecycle() { return *m_lifecycle; }

    void brancherFabriqueRun(FabriqueRun fabrique);
    // The current scope's client run, once its first run built it; none before or after the
    // scope. On the sync thread only.
    std::shared_ptr<ExecutionSynchronisation> runCourant() const { return m_run; }
    // The principal device's server; null on any other device.
    ServicesServeurSync* serveur() const { return m_d.serveur; }

    // Starts following the signed-in session, the active context and the pairing revision
    // (once; the program calls it when its window opens, tests when they mean to run). Until
    // then no scope exists and nothing synchronises.
    LanApplicationScopeBinding& lierApplication();
    LanApplicationScopeBinding* liaison() { return m_liaison.get(); }

    // The principal device's server services; null on a device built without them.
    ServicesServeurSync* serveur() { return m_d.serveur; }
    LanInterfaceLister& interfaces() { return m_d.interfaces; }
    AppSettingsService& reglages() { return m_d.reglages; }

    // The join page's services over this device's pairing store, business database and clock.
    std::shared_ptr<LanJoinStack> pileRejoindre();
    // The discovery backend (a silent one when the system offers none).
    LanDiscoveryBackend& decouverte();
    // True when this device holds a pairing with another device's server: its accounts are
    // managed on that principal device.
    bool appareilRattache();

    // The scope the signed-in session may synchronise now: none without a session, a context
    // or the run's right.
    std::optional<LanSyncScope> scopeCourante() const;

    static QString messageRunAbsent() {
        return QStringLiteral("La synchronisation de ce poste n’est pas encore disponible.");
    }

private:
    void synchroniser(LanApplicationLifecycle::ScopeGuard guard, LanApplicationLifecycle::Fin fin);
    void annoncer(const QString& serverId, const QString& nom, const QString& adresse, quint16 port,
                  qint64 entrepriseId);
    void arreterPortee();
    void fermerGateway();

    Dependances m_d;
    std::unique_ptr<LanConfigurationRevision> m_revision;
    std::unique_ptr<LanClientPairingStore> m_pairings;
    std::unique_ptr<LanProductionComposition> m_composition;
    LanApplicationLifecycle* m_lifecycle = nullptr;
    std::unique_ptr<LanApplicationScopeBinding> m_liaison;
    int m_arretSynchronisation = 0;
    int m_arretServeur = 0;

    std::mutex m_mutex;
    FabriqueRun m_fabriqueRun;
    std::unique_ptr<LanDiscoveryBackend> m_decouverte;
    // The principal device's announcement, made after each server start.
    std::unique_ptr<NsdLanDiscoveryService> m_annonce;
    // On the sync thread: the current scope's client gateway and run.
    std::unique_ptr<HttpSynchronisationRemoteGateway> m_gateway;
    std::optional<LanClientPairing> m_pairingCourant;
    std::shared_ptr<ExecutionSynchronisation> m_run;
};

} // namespace zelvan
