/*
 * Builds one sync service and one bootstrap step over a shared mapping gateway, and brackets each
 * use of that gateway with beginRun and endRun. The constructor goes in order of need: remote
 * gateway, context adoption, mapping, service, then bootstrap. The two blocking entry points close
 * the gateway's run when their scope ends, whereas the asynchronous one closes it in its
 * completion callback.
 */
#include "app/run_synchronisation_lan.h"

#include "app/application_services.h"
#include "core/secure_random.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "sync_engine/services_sync_engine.h"

namespace zelvan {

// Members are initialised in the order the header declares them, and that order matters:
// m_passerelle takes m_distant and m_adoption. The services and the pairing store are captured by
// reference below, so both must outlive this object.
RunSynchronisationLan::RunSynchronisationLan(ApplicationServices& s, const LanClientStack& pile)
    // The transport owns the pinned gateway and closes it when the scope ends.
    : m_distant(static_cast<SynchronisationRemoteGateway*>(&pile.gateway),
                [](SynchronisationRemoteGateway*) {}),
      m_api(pile.store, SecureRandom::systeme()),
      m_adoption(
          pile.store, s.database(), s.core().contexte(), s.securite().contexteSecurite(),
          [this](const LanClientPairing& p, const QString& credential) {
              return m_api.contexts(p, credential);
          },
          s.socle().horloge, &s.database().worker()),
      m_passerelle(m_distant, m_adoption, pile.pairing), m_verifierPortee(pile.ensureActive) {
    ServicesSyncEngine& moteur = s.syncEngine();
    AuthSessionNotifier& session = s.securite().session();
    LanClientPairingStore& store = pile.store;
    // Server and device ids are copied from the pairing here, while the token and the user id are
    // asked for again at each call, so a later change of either is seen.
    m_run = std::make_unique<SynchronisationHybrideService>(SynchronisationHybrideService::Collaborateurs{
        s.core().contexte(),
        pile.pairing.serverId,
        s.database(),
        [id = pile.pairing.deviceId] { return id; },
        m_verifierPortee,
        m_passerelle,
        *moteur.accesSynchronisation(),
        *moteur.reglagesSynchronisation(),
        s.outbox(),
        [&store] { return store.token(); },
        [&session]() -> std::optional<qint64> {
            const auto courante = session.value();
            return courante ? courante->utilisateur.id : std::nullopt;
        },
        s.securite().contexteSecurite(),
        s.socle().horloge,
        [&moteur](const QString& type) { return moteur.projection(type); },
        {},
        {}});
    // Made after m_run because it takes m_run->entrant().
    m_amorce = std::make_unique<SynchronisationBootstrapInitial>(SynchronisationBootstrapInitial::Dependances{
        s.database(), m_passerelle, m_run->entrant(), s.outbox(), s.securite().contexteSecurite(),
        [serveur = pile.pairing.serverId] { return serveur; }, m_verifierPortee});
    // Before the first exchange with a principal device, its first snapshot or this device's
    // upload, as the context's state says.
    SynchronisationBootstrapInitial* amorce = m_amorce.get();
    m_run->setAmorcage([amorce](const EnterpriseContext&, const SyncAuthContext& auth) {
        amorce->avantPremierEchange(auth);
    });
}

RunSynchronisationLan::~RunSynchronisationLan() = default;

void RunSynchronisationLan::initialiserServeur() {
    m_passerelle.beginRun(m_verifierPortee);
    // Declared after beginRun, so endRun follows only a run that did begin, and follows it even
    // when the exclusive step throws.
    struct Fin {
        LanMappedSynchronisationGateway& passerelle;
        ~Fin() { passerelle.endRun(); }
    } fin{m_passerelle};
    m_run->executerExclusif([this](const SyncAuthContext& auth) { m_amorce->bootstrapInitial(auth); });
}

void RunSynchronisationLan::rapprocher() {
    m_passerelle.beginRun(m_verifierPortee);
    struct Fin {
        LanMappedSynchronisationGateway& passerelle;
        ~Fin() { passerelle.endRun(); }
    } fin{m_passerelle};
    m_run->executerExclusif([this](const SyncAuthContext& auth) { m_amorce->rapprocher(auth); });
}

void RunSynchronisationLan::lancer(std::function<void(IssueRunSynchronisation)> fin) {
    // The context catalogue is read once per run, under the run's own access check.
    m_passerelle.beginRun(m_verifierPortee);
    // The gateway's run has to stay open until this callback, as the work may go on after lancer
    // returns. It is closed before fin, so that fin may already ask for another run.
    m_run->lancer([this, fin = std::move(fin)](IssueRunSynchronisation issue) {
        m_passerelle.endRun();
        fin(std::move(issue));
    });
}

} // namespace zelvan
