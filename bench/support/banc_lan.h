/*
 * Sets up a complete synchronisation exchange inside one process, over HTTPS on the loopback
 * address. The principal must be built first: each device takes from it the server id, the
 * certificate fingerprint, the bound port and a credential of its own, and saves them as a pairing
 * that its gateway reads. A full device adds a seeded database and the hybrid synchronisation run,
 * which talks to the principal through that gateway. Everything shares company 1 and establishment
 * 1. Members are declared in dependency order, since construction follows that order and
 * destruction reverses it.
 */
#pragma once

// The principal device and its paired devices as the synchronisation benchmarks meet them:
// the server database, its worker and thread, the identity, the devices' credentials and the
// listener on 127.0.0.1 (a free port); each device's pinned gateway.
#include "app/application_services.h"
#include "banc_donnees.h"
#include "core/database_worker.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "core/services_core.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_security_device_authenticator.h"
#include "lan/lan_security_service.h"
#include "lan/lan_sync_server.h"
#include "platform/secret_store.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_hybride_service.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_server/scoped_persistent_gateway.h"
#include "sync_server/services_serveur_sync.h"

#include <QMetaObject>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

namespace zelvan::mesure {

// The principal device on a folder of its own: server database, worker and thread, identity,
// the devices' credentials and the listener on 127.0.0.1 (a free port).
class Principal {
public:
    // `limites`: the listener's bounds, the program's own unless a benchmark gives others.
    explicit Principal(std::optional<LanHttpLimits> limites = {})
        : serveur(worker, dossier.path()),
          securite(serveur.database(), secrets, horloge, SecureRandom::systeme()) {
        QSslConfiguration tls;
        // The identity comes first, as the security context is built from the same service. Both
        // results are written through references and read just below, so the call has to finish
        // before the constructor goes on.
        worker.executer([&] {
            identite = securite.initializeIdentity(1, QStringLiteral("Boutique du banc"),
                                                   {QStringLiteral("127.0.0.1")});
            tls = securite.createSecurityContext();
        });
        // Waits here so that the gateway is ready before the authenticator and the listener are
        // built on it.
        serveur.gateway().initialize().waitForFinished();
        authentification = std::make_unique<LanSecurityDeviceAuthenticator>(
            securite, worker, serveur.gateway(), QMap<qint64, QString>{{1, QStringLiteral("et-1")}},
            QStringLiteral("appareil-principal"));
        LanSyncServerSetup setup;
        setup.configuration.address = QStringLiteral("127.0.0.1");
        // Port 0 lets the system choose, so several runs can coexist; endpoint() reads the real
        // port back once the listener is bound.
        setup.configuration.port = 0;
        setup.tls = tls;
        setup.sync.gateway = persistentGatewayForScope(serveur.gateway());
        // A plain pointer: the authenticator stays owned by this object and has to outlive the
        // listener.
        setup.sync.authenticator = authentification.get();
        setup.sync.entrepriseId = 1;
        setup.sync.etablissementId = 1;
        setup.sync.serverId = identite.serverId;
        setup.limits = std::move(limites);
        ecoute = new LanSyncServer(std::move(setup));
        // Moved before it starts, so that its work belongs to the server's thread. From then on it
        // may only be deleted there.
        ecoute->moveToThread(&serveur.thread().thread());
        ecoute->start().waitForFinished();
    }
    ~Principal() {
        // The listener is stopped, then deleted on its own thread, while this one waits. Both
        // happen in the destructor body, before any member goes, because the listener still points
        // to the authenticator and the gateway. Destroying the principal from the server's thread
        // would deadlock on the blocking call.
        ecoute->dispose().waitForFinished();
        QMetaObject::invokeMethod(
            ecoute, [e = ecoute] { delete e; }, Qt::BlockingQueuedConnection);
    }
    // Meaningful only once the listener has started; with no bound port the address ends in 0.
    QString endpoint() const {
        return QStringLiteral("https://127.0.0.1:%1").arg(ecoute->boundPort().value_or(0));
    }
    // Goes through the worker, like the creation of the identity, and returns the credential to
    // the calling thread. The ids match those a Poste writes in its pairing.
    QString credentialPour(const QString& appareil) {
        return worker.executer([&] { return securite.provisionHostCredential(appareil, 1, {1}).credential; });
    }

    QTemporaryDir dossier;
    DatabaseWorker worker;
    ServicesServeurSync serveur;
    SecretStoreMemoire secrets;
    HorlogeSysteme horloge;
    LanSecurityService securite;
    LanServerIdentity identite;
    std::unique_ptr<LanSecurityDeviceAuthenticator> authentification;
    // Owned, but not by a smart pointer, which would delete it on the wrong thread.
    LanSyncServer* ecoute = nullptr;
};

// A device's pinned gateway to that principal device.
struct Poste {
    Poste(Principal& principal, const QString& id) : deviceId(id) {
        LanClientPairing pairing;
        pairing.serverId = principal.identite.serverId;
        pairing.endpoint = principal.endpoint();
        pairing.certificateFingerprint = principal.identite.certificateFingerprint;
        pairing.credentialReference =
            LanClientPairingStore::credentialReference(QStringLiteral("cred-") + id);
        pairing.deviceId = id;
        pairing.entrepriseId = 1;
        pairing.establishmentIds = {1};
        pairing.pairedAtUtc = QDateTime::currentDateTimeUtc();
        credential = principal.credentialPour(id);
        // Saved before the gateway is created, since the gateway is given the store and not the
        // credential itself.
        store.save(pairing, credential);
        gateway = std::make_unique<HttpSynchronisationRemoteGateway>(
            principal.endpoint(), principal.identite.certificateFingerprint, principal.identite.serverId,
            store);
    }
    ~Poste() { gateway->close(); }
    SyncAuthContext contexte() const { return {QString(), deviceId, 1, 1, std::nullopt}; }

    QString deviceId;
    // Kept beside the stored copy because the run of an Appareil asks for it through a callback.
    QString credential;
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    // Built from the two members above, which must stay declared before it.
    LanClientPairingStore store{secrets, revision};
    std::unique_ptr<HttpSynchronisationRemoteGateway> gateway;
};

// One device: its database (a cashier signed in, an open register, hybride mode) and its run,
// built as the program builds it, over its pinned gateway or a wrapper of it.
struct Appareil {
    using Enveloppe =
        std::function<std::unique_ptr<SynchronisationRemoteGateway>(Poste&, const QString& serverId)>;

    // `envelopper` may put a wrapper around the pinned gateway, to measure or alter the calls.
    // When it is empty, or returns null, the run uses the gateway directly. Only products and an
    // open register are seeded: the other volumes keep their defaults, so the device starts
    // without sales.
    Appareil(Principal& principal, const QString& id, int produits, const Enveloppe& envelopper = {})
        : poste(principal, id),
          base(Volumes{
              .produits = produits, .fondCaisse = 10000, .modeSynchronisation = QStringLiteral("hybride")}) {
        if (envelopper)
            enveloppe = envelopper(poste, principal.identite.serverId);
        base.connecter({QStringLiteral("ventes.creer"), QStringLiteral("parametres.modifier")});
        ApplicationServices& s = base.services();
        ServicesSyncEngine* moteur = &s.syncEngine();
        // The callbacks keep `this` and a pointer into the services of `base`. That holds because
        // BancDonnees cannot be copied or moved, so neither can this struct.
        run = std::make_unique<SynchronisationHybrideService>(SynchronisationHybrideService::Collaborateurs{
            s.core().contexte(),
            principal.identite.serverId,
            s.database(),
            [id] { return id; },
            [] {},
            enveloppe ? *enveloppe : static_cast<SynchronisationRemoteGateway&>(*poste.gateway),
            *moteur->accesSynchronisation(),
            *moteur->reglagesSynchronisation(),
            s.outbox(),
            [this] { return poste.credential; },
            [] { return std::optional<qint64>(); },
            s.securite().contexteSecurite(),
            horloge,
            [moteur](const QString& type) { return moteur->projection(type); },
            {},
            {}});
    }

    Poste poste;
    BancDonnees base;
    std::unique_ptr<SynchronisationRemoteGateway> enveloppe;
    HorlogeSysteme horloge;
    // Declared last, so it is destroyed before the gateway, the database and the clock it was
    // given.
    std::unique_ptr<SynchronisationHybrideService> run;
};

} // namespace zelvan::mesure
