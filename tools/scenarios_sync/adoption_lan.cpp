/*
 * Carries out the post-pairing steps of a joining device, starting from the pairing held in the
 * folder's test secrets. Adoption works on the application's services: it opens a test session,
 * discovers the server's catalogue, picks one establishment, adopts it, then enables
 * synchronisation for the authorised contexts. Discovery needs only the folder and a registry
 * file: it lists the servers found, or reconnects to the paired one when a pairing exists. Both
 * write short result lines to standard output and let exceptions reach the caller.
 */
#include "scenarios_sync/adoption_lan.h"

#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/zelvan_exception.h"
#include "lan/http_lan_join_remote_api.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_context_adoption_service.h"
#include "lan/lan_join_client_service.h"
#include "lan/lan_join_exception.h"
#include "lan/lan_reconnection_service.h"
#include "lan/nsd_lan_discovery_service.h"
#include "platform/in_process_lan_discovery_backend.h"
#include "platform/secret_store.h"
#include "scenarios_sync/client_lan.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "support/session_de_test.h"
#include "sync_engine/synchronisation_mode.h"

#include <QTextStream>

namespace zelvan::scenarios {

void adopter(ApplicationServices& services, const QString& dossier) {
    QTextStream sortie(stdout);
    std::unique_ptr<SecretStore> secrets = secretsDeTest(dossier);
    LanConfigurationRevision revision;
    LanClientPairingStore store(*secrets, revision);
    const auto pairing = store.loadActive();
    if (!pairing)
        throw LanJoinException(QStringLiteral("Aucun serveur LAN associé."));

    DatabaseConnection& db = *services.database().database();
    // Read before the adoption: its ids scope the test session, and its establishment uuid guides
    // the choice made below.
    const EnterpriseContext actif = services.core().contexte().exigerAvecExecutor(db);
    const auto utilisateur = db.scalar(QStringLiteral("SELECT id FROM utilisateurs ORDER BY id LIMIT 1"));
    // Must be set before the adoption and the settings service run, since both receive the
    // security context. When the table has no user, the session takes user id 1.
    services.securite().session().setValue(test::sessionDeTest(
        actif.entrepriseId(), {actif.etablissementId()}, {QStringLiteral("parametres.modifier")},
        utilisateur ? utilisateur->toLongLong() : 1));

    HttpLanJoinRemoteApi api(store, SecureRandom::systeme());
    // The callback holds `api` by reference, so `api` is declared first and outlives the adoption
    // service.
    LanContextAdoptionService adoption(
        store, services.database(), services.core().contexte(), services.securite().contexteSecurite(),
        [&api](const LanClientPairing& p, const QString& credential) { return api.contexts(p, credential); },
        services.socle().horloge);
    const LanContextCatalog catalogue = adoption.discover(*pairing);
    // The first establishment is the default and a uuid match replaces it. With a catalogue of A
    // and B, an active uuid B gives B, while an active uuid C leaves A.
    QString choisi = catalogue.establishments().first().uuid;
    for (const LanEstablishmentContext& e : catalogue.establishments())
        if (e.uuid == actif.etablissement.uuid)
            choisi = e.uuid;
    const EnterpriseContext adopte = adoption.adopt(choisi, *pairing, catalogue);
    sortie << "adopte " << catalogue.entrepriseUuid() << " etablissement " << adopte.etablissement.uuid
           << Qt::endl;

    SynchronisationSettingsService reglages(
        [&](const QString& cle) { return services.core().reglages().lire(cle); },
        [&](const QString& cle, const QString& valeur) {
            services.core().reglages().enregistrer(cle, valeur);
        },
        services.securite().contexteSecurite());
    // Comes last because it works on the contexts just adopted. An exception here or earlier skips
    // the line that says the device is ready.
    adoption.enableAuthorizedContexts(reglages);
    sortie << "Ce poste est prêt" << Qt::endl;
}

void decouvrir(const QString& dossier, const QString& registre) {
    QTextStream sortie(stdout);
    InProcessLanDiscoveryBackend backend(std::make_shared<InProcessLanDiscoveryRegistry>(registre));
    NsdLanDiscoveryService decouverte(backend);
    std::unique_ptr<SecretStore> secrets = secretsDeTest(dossier);
    LanConfigurationRevision revision;
    LanClientPairingStore store(*secrets, revision);
    const auto pairing = store.loadActive();
    // Without a pairing there is no server to reconnect to, so the servers found are listed and
    // the command ends.
    if (!pairing) {
        for (const DiscoveredLanServer& s : decouverte.discover())
            sortie << "serveur " << s.serverId << ' ' << s.endpoint().toString() << ' ' << s.name << Qt::endl;
        return;
    }
    HttpLanJoinRemoteApi api(store, SecureRandom::systeme());
    HorlogeSysteme horloge;
    LanJoinClientService client(api, store, horloge);
    LanReconnectionService reconnexion(decouverte, client, [&] { sortie << "reconnexion" << Qt::endl; });
    const auto resultat = reconnexion.reconnect(*pairing, [] {});
    // The comparison uses the pairing loaded before the call. A server paired on port 5000 that
    // now answers on port 5001 prints "deplace"; on port 5000 it prints "inchange".
    if (!resultat)
        sortie << "introuvable " << pairing->serverId << Qt::endl;
    else if (resultat->endpoint != pairing->endpoint)
        sortie << "deplace " << resultat->endpoint << Qt::endl;
    else
        sortie << "inchange " << resultat->endpoint << Qt::endl;
}

} // namespace zelvan::scenarios
