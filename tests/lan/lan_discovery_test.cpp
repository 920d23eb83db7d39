/*
 * Checks how servers on the local network are announced, found, and followed when they move.
 * Announcements go into an InProcessLanDiscoveryRegistry, a backend exposes it, and
 * NsdLanDiscoveryService turns what it browses into DiscoveredLanServer entries.
 * LanReconnectionService builds on that to point a stored pairing at a server's new address. Most
 * tests replace the listening pause with a callback, so they take no real time and can act in the
 * middle of a window.
 */
#include "lan/lan_join_client_service.h"
#include "lan/lan_join_serveur_fixture.h"
#include "lan/lan_reconnection_service.h"
#include "lan/nsd_lan_discovery_service.h"
#include "platform/in_process_lan_discovery_backend.h"
#include "sync/sync_failure.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace zelvan;
using namespace zelvan::test;
using namespace std::chrono_literals;

namespace {

// Builds a well-formed announcement that tests then damage. The order of the TXT entries matters
// to them: sid is at index 0, name at 1 and ent at 2, and they are changed or removed by position.
LanServiceAnnouncement annonce(const QByteArray& sid, QList<QString> adresses, quint16 port = 8787,
                               const QString& hote = "caisse.local") {
    LanServiceAnnouncement a;
    a.name = "Service " + QString::fromLatin1(sid);
    a.host = hote;
    a.port = port;
    a.addresses = std::move(adresses);
    a.txt = {{"sid", sid}, {"name", "Boutique " + sid}, {"ent", "7"}};
    return a;
}

class LanDiscovery : public ::testing::Test {
protected:
    void annoncer(const LanServiceAnnouncement& a) {
        registre->announce(a, NsdLanDiscoveryService::serviceType());
    }

    // Members are built in this order: the backend needs the registry, and the service needs the
    // backend. The two fields used by the pause callback also come before the service that holds
    // it.
    std::shared_ptr<InProcessLanDiscoveryRegistry> registre =
        std::make_shared<InProcessLanDiscoveryRegistry>();
    InProcessLanDiscoveryBackend backend{registre};
    QList<std::chrono::milliseconds> fenetres;
    std::function<void()> pendantFenetre;
    // Stands in for the wait: it records the length asked for, then runs the test's hook while
    // discover is still in progress.
    NsdLanDiscoveryService decouverte{backend, [this](std::chrono::milliseconds d) {
                                          fenetres.append(d);
                                          if (pendantFenetre)
                                              pendantFenetre();
                                      }};
};

TEST_F(LanDiscovery, PublishesOnceAndFindsTheServerInTheWindow) {
    const DiscoveredLanServer serveur{"srv-1", "Boutique Soleil", "127.0.0.1", 8787, 7};
    decouverte.publish(serveur);
    // Publishing the same server again must not add a second service; the search below still finds
    // one. The single 2000 ms entry also shows that publishing does not pause.
    decouverte.publish(serveur);
    const auto trouves = decouverte.discover();
    EXPECT_EQ(fenetres, (QList<std::chrono::milliseconds>{2000ms}));
    ASSERT_EQ(trouves.size(), 1);
    EXPECT_EQ(trouves.front(), serveur);
    EXPECT_EQ(trouves.front().endpoint(), QUrl("https://127.0.0.1:8787"));

    // A new port: the old service goes first.
    decouverte.publish({"srv-1", "Boutique Soleil", "127.0.0.1", 8788, 7});
    const auto apres = decouverte.discover();
    ASSERT_EQ(apres.size(), 1);
    EXPECT_EQ(apres.front().port, 8788);

    // Stopping withdraws what this service had published, so the next search comes back empty.
    decouverte.stop();
    EXPECT_TRUE(decouverte.discover().isEmpty());
}

// Anyone on the network may announce: the bad announcements are skipped, the others listed,
// one per server id, the first seen.
TEST_F(LanDiscovery, HostileAnnouncementsAreSkippedAndServerIdsAppearOnce) {
    LanServiceAnnouncement utf8Invalide = annonce("srv-x", {"192.168.1.9"});
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it. The explicit length is
    // the 9 characters of "Boutique " plus these 2 bytes.
    utf8Invalide.txt[1].second = QByteArray("Boutique \xC3\x28", 11);
    LanServiceAnnouncement sidInvalide = annonce(QByteArray("srv-\xFF", 5), {"192.168.1.9"});
    LanServiceAnnouncement enorme = annonce("srv-y", {"192.168.1.9"});
    enorme.txt.append({"pad", QByteArray(10 * 1024, 'a')});
    LanServiceAnnouncement sansSid = annonce("", {"192.168.1.9"});
    sansSid.txt.removeFirst();
    LanServiceAnnouncement sansPort = annonce("srv-z", {"192.168.1.9"});
    sansPort.port.reset();
    // With neither an address nor a host name there is nothing to connect to, so this one is
    // skipped. An address or a host name alone is enough, as srv-6 shows below.
    LanServiceAnnouncement sansHote = annonce("srv-w", {}, 8787, "");
    // This one and the next have flaws that do not cost them their place: a company that is not a
    // number is reported as no company, and a missing name is replaced by the service name.
    LanServiceAnnouncement entNonNumerique = annonce("srv-e", {"10.0.0.5"});
    entNonNumerique.txt[2].second = "sept";
    LanServiceAnnouncement sansNom = annonce("srv-n", {"10.0.0.6"});
    sansNom.txt.removeAt(1);

    annoncer(utf8Invalide);
    annoncer(annonce("srv-1", {"fe80::1", "192.168.1.20", "10.0.0.20"}));
    annoncer(sidInvalide);
    annoncer(enorme);
    annoncer(sansSid);
    annoncer(sansPort);
    annoncer(sansHote);
    // The same server on a second interface: the first announcement stays.
    annoncer(annonce("srv-1", {"192.168.50.20"}, 9999));
    annoncer(annonce("srv-6", {"fe80::6"}, 8787, "caisse-6.local"));
    annoncer(entNonNumerique);
    annoncer(sansNom);
    for (int i = 0; i < 500; ++i)
        annoncer(annonce("srv-masse-" + QByteArray::number(i % 250),
                         {QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250)}));

    const auto trouves = decouverte.discover();
    // The four are srv-1, srv-6, srv-e and srv-n, in the order they were announced, followed by
    // the 250 of the mass.
    ASSERT_EQ(trouves.size(), 4 + 250);
    EXPECT_EQ(trouves[0], (DiscoveredLanServer{"srv-1", "Boutique srv-1", "192.168.1.20", 8787, 7}));
    // IPv6 only: reported with its host name.
    EXPECT_EQ(trouves[1].host, "caisse-6.local");
    EXPECT_EQ(trouves[2].serverId, "srv-e");
    EXPECT_FALSE(trouves[2].entrepriseId.has_value());
    EXPECT_EQ(trouves[3].name, "Service srv-n");
    EXPECT_EQ(trouves[4].serverId, "srv-masse-0");
    EXPECT_EQ(trouves[4].host, "10.1.0.0");
    EXPECT_EQ(trouves.back().serverId, "srv-masse-249");
}

// A newer discover or a stop during the window ends the older one with an empty list.
TEST_F(LanDiscovery, AStopOrANewerDiscoverCancelsTheWindow) {
    annoncer(annonce("srv-1", {"192.168.1.20"}));
    pendantFenetre = [&] { decouverte.stop(); };
    const qint64 avant = decouverte.generation();
    EXPECT_TRUE(decouverte.discover().isEmpty());
    // The discover and the stop nested inside it together move the generation on by two.
    EXPECT_EQ(decouverte.generation(), avant + 2);

    // The default pause waits on the service itself: a stop from another thread wakes it.
    NsdLanDiscoveryService reelle(backend);
    QElapsedTimer chrono;
    chrono.start();
    std::thread arret([&] {
        // The registry has already counted the browse made by the search above, so a second one
        // means that reelle has started. A stop sent earlier would have no window to cancel; the
        // further 50 ms let it reach its wait.
        while (registre->browsesStarted() < 2)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(50ms);
        reelle.stop();
    });
    EXPECT_TRUE(reelle.discover().isEmpty());
    // Joined before the test goes on, because the thread uses reelle and the registry through
    // references.
    arret.join();
    // Not woken, the wait would last the whole window.
    EXPECT_LT(chrono.elapsed(), NsdLanDiscoveryService::window.count());

    int imbriquees = 0;
    pendantFenetre = [&] {
        // The inner search runs this same hook again, and the counter keeps it from nesting
        // without end. The inner, newer search finds srv-1, while the outer one comes back empty.
        if (imbriquees++ == 0) {
            EXPECT_EQ(decouverte.discover().size(), 1);
        }
    };
    EXPECT_TRUE(decouverte.discover().isEmpty());
}

// A registry in a file: what one process publishes, another finds.
TEST(InProcessLanDiscoveryRegistry, IsSharedThroughAFile) {
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath("annonces.json");
    // Two separate registry objects that share nothing but the file path, as two processes would.
    // Withdrawing on one side must therefore reach the other through the file as well.
    InProcessLanDiscoveryBackend hote(std::make_shared<InProcessLanDiscoveryRegistry>(fichier));
    InProcessLanDiscoveryBackend poste(std::make_shared<InProcessLanDiscoveryRegistry>(fichier));
    NsdLanDiscoveryService publication(hote, [](std::chrono::milliseconds) {});
    NsdLanDiscoveryService navigation(poste, [](std::chrono::milliseconds) {});
    publication.publish({"srv-9", "Boutique", "127.0.0.1", 4443, std::nullopt});
    const auto trouves = navigation.discover();
    ASSERT_EQ(trouves.size(), 1);
    EXPECT_EQ(trouves.front(), (DiscoveredLanServer{"srv-9", "Boutique", "127.0.0.1", 4443, std::nullopt}));
    publication.stop();
    EXPECT_TRUE(navigation.discover().isEmpty());
}

// The principal device moved to another port; the joining device finds it again.
class LanReconnection : public LanJoinServeurFixture {
protected:
    // Saves a pairing that still points at the fixture's first server, then starts a second one on
    // another port. The body runs after all the members are built, so the pairing can be filled in
    // here although it is declared last.
    LanReconnection() {
        pairing.serverId = identity.serverId;
        pairing.endpoint = endpoint().toString();
        pairing.certificateFingerprint = identity.certificateFingerprint;
        pairing.credentialReference = LanClientPairingStore::credentialReference("c-1");
        pairing.deviceId = "sha256:caisse-2";
        pairing.entrepriseId = entreprise;
        pairing.establishmentIds = {premier};
        pairing.pairedAtUtc = horloge.maintenant().toUTC();
        pairingsClient.save(pairing, "credential-de-test");
        autreServeur = demarrer();
    }
    void annoncer(quint16 port, const QByteArray& sid) {
        LanServiceAnnouncement a = annonce(sid, {"127.0.0.1"}, port);
        registre->announce(a, NsdLanDiscoveryService::serviceType());
    }

    std::shared_ptr<InProcessLanDiscoveryRegistry> registre =
        std::make_shared<InProcessLanDiscoveryRegistry>();
    InProcessLanDiscoveryBackend backend{registre};
    NsdLanDiscoveryService decouverte{backend, [](std::chrono::milliseconds) {}};
    LanJoinClientService client{api, pairingsClient, horlogeClient};
    int annoncesReconnexion = 0;
    // Counts the notices the service gives about reconnection, so a test can tell whether
    // discovery led to anything.
    LanReconnectionService reconnexion{decouverte, client, [this] { ++annoncesReconnexion; }};
    LanClientPairing pairing;
};

TEST_F(LanReconnection, ARetryableFailureRelocatesThePairingAndReportsTheRunsFailure) {
    annoncer(autreServeur->port(), identity.serverId.toUtf8());
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void.
    const auto run = []() -> SynchronisationRunResult {
        throw SyncFailure(SyncFailureCategory::NetworkTransient, "Connexion LAN impossible.");
    };
    // Reads the store at each call, so it returns the new endpoint once the pairing has been
    // moved.
    const auto charger = [&] { return pairingsClient.loadActive(); };
    try {
        // The run's own failure still comes out although the server was found again: the run is
        // not reported as successful, and the new address serves the next one.
        reconnexion.synchronize([] {}, charger, run);
        ADD_FAILURE() << "réussi";
    } catch (const SyncFailure& e) {
        EXPECT_EQ(e.message(), "Connexion LAN impossible.");
    }
    EXPECT_EQ(annoncesReconnexion, 1);
    EXPECT_EQ(pairingsClient.loadActive()->endpoint, adresse(*autreServeur).toString());

    // A failure that is not retryable leaves discovery alone.
    const auto refus = []() -> SynchronisationRunResult {
        throw SyncFailure(SyncFailureCategory::Authentication, "Credential refusé.");
    };
    EXPECT_THROW(reconnexion.synchronize([] {}, charger, refus), SyncFailure);
    EXPECT_EQ(annoncesReconnexion, 1);
    EXPECT_EQ(reconnexion.synchronize([] {}, charger,
                                      [] {
                                          // Without a failure the result passes straight through.
                                          // Only the last value is 2, so the check cannot match
                                          // another field by mistake.
                                          return SynchronisationRunResult{1, 0, 0, 2};
                                      })
                  .receivedCount,
              2);
}

TEST_F(LanReconnection, AnImpostorOrNoAnnouncementLeavesThePairingAlone) {
    // With nothing announced there is no server to follow, and the answer is an empty optional,
    // not an exception.
    EXPECT_FALSE(reconnexion.reconnect(pairing, [] {}).has_value());
    // Another device claims the paired server id: its certificate is not the pinned one.
    LanClientPairing autreEmpreinte = pairing;
    // The roles are swapped to keep the setup simple: the server shows its usual certificate and
    // the pinned fingerprint is the one changed. The altered copy is never saved, so the store
    // must still hold the original pairing at the end.
    autreEmpreinte.certificateFingerprint = QString(64, 'B');
    annoncer(autreServeur->port(), identity.serverId.toUtf8());
    try {
        reconnexion.reconnect(autreEmpreinte, [] {});
        ADD_FAILURE() << "suivi";
    } catch (const SyncFailure& e) {
        EXPECT_EQ(e.category(), SyncFailureCategory::CertificateMismatch);
    }
    EXPECT_EQ(pairingsClient.loadActive(), pairing);
}

TEST(LanReconnectionDelai, AnAttemptThatOutlivesItsLimitFailsAndStopsAtItsNextStep) {
    // A browse the platform never finishes starting: held until the test lets it go.
    class BackendBloque : public LanDiscoveryBackend {
    public:
        std::unique_ptr<LanDiscoveryRegistration> publish(const LanServiceRegistration&) override {
            return {};
        }
        std::unique_ptr<LanDiscoveryBrowse> browse(const QString& type) override {
            std::unique_lock verrou(mutex);
            // The predicate covers a release that comes before the wait begins, as well as
            // spurious wakeups.
            condition.wait(verrou, [&] { return libere; });
            // Once released, the attempt gets a real browse over an empty registry, so it can
            // carry on to the point where it notices it was abandoned.
            return InProcessLanDiscoveryBackend(std::make_shared<InProcessLanDiscoveryRegistry>())
                .browse(type);
        }
        std::mutex mutex;
        std::condition_variable condition;
        bool libere = false;
    } bloque;
    NsdLanDiscoveryService decouverte(bloque, [](std::chrono::milliseconds) {});
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore store(secrets, revision);
    HttpLanJoinRemoteApi api(store, SecureRandom::systeme());
    HorlogeFixe horloge;
    LanJoinClientService client(api, store, horloge);
    int verifications = 0;
    // Held in an optional so that the test chooses when it is destroyed and can look at the
    // counter afterwards. The 100 ms limit runs out while the browse is still held.
    std::optional<LanReconnectionService> reconnexion(std::in_place, decouverte, client,
                                                      std::function<void()>{}, 100ms);
    LanClientPairing pairing;
    pairing.serverId = "srv-1";
    try {
        reconnexion->reconnect(pairing, [&] { ++verifications; });
        ADD_FAILURE() << "réussi";
    } catch (const SyncFailure& e) {
        EXPECT_EQ(e.category(), SyncFailureCategory::Timeout);
        EXPECT_EQ(e.message(), "Délai de reconnexion LAN dépassé.");
    }
    {
        // The release has to come before the reset: destroying the service waits for the attempt,
        // which would otherwise stay blocked in browse for good. Setting the flag under the mutex
        // keeps the waiting thread from missing the notification.
        std::lock_guard verrou(bloque.mutex);
        bloque.libere = true;
    }
    bloque.condition.notify_all();
    // The abandoned attempt ends at its next step; the service waits for it before going.
    reconnexion.reset();
    // Read after the reset, when the attempt has ended and the count can no longer change.
    EXPECT_EQ(verifications, 1);
}

} // namespace
