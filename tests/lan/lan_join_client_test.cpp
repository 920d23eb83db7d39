/*
 * Tests the joining device's side without a page: claiming a code, waiting for the host's
 * decision, storing the pairing and following the host to a new address. LanJoinClientService
 * talks to a running host server, while LanJoinApprovalWaiter repeats a poll until it yields a
 * value, throws, is cancelled or runs out of polls. The two sides have separate clocks,
 * horlogeClient for the device and horloge for the host, so a request can expire on one side
 * alone. Injected pauses avoid sleeping, except in the test of the default pause.
 */
#include "lan/lan_join_approval_waiter.h"
#include "lan/lan_join_client_service.h"
#include "lan/lan_join_exception.h"
#include "lan/lan_join_serveur_fixture.h"
#include "sync/sync_failure.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace zelvan;
using namespace zelvan::test;
using namespace std::chrono_literals;

namespace {

class LanJoinClient : public LanJoinServeurFixture {
protected:
    // The waiter's pauses move the joining device's clock instead of sleeping.
    LanJoinApprovalWaiter waiterSurHorloge() {
        return LanJoinApprovalWaiter([this](std::chrono::milliseconds d) {
            ++pauses;
            // The clock counts microseconds: a pause of 2000 ms moves it by 2,000,000.
            horlogeClient.avancer(d.count() * 1000);
            // Runs after the clock has moved, so a hook that copies this clock to the host passes
            // on the new time.
            if (pendantPause)
                pendantPause(pauses);
        });
    }

    // A poll that returns nullopt means still pending. completeWhenApproved stores the pairing
    // itself before returning it, so callers have nothing to save.
    std::optional<LanClientPairing> attendreApprobation(LanJoinApprovalWaiter& waiter,
                                                        const LanJoinContract& c) {
        return waiter.wait<LanClientPairing>([&]() -> std::optional<LanClientPairing> {
            ++polls;
            return client.completeWhenApproved(c);
        });
    }

    // Returns the message of the exception thrown by action, or an empty string when nothing is
    // thrown, which then fails the comparison with an expected sentence. Exceptions outside
    // ZelvanException pass through and fail the test.
    template <typename Action> static QString echec(Action&& action) {
        try {
            action();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return {};
    }

    LanJoinClientService client{api, pairingsClient, horlogeClient};
    int polls = 0;
    int pauses = 0;
    std::function<void(int)> pendantPause;
};

TEST_F(LanJoinClient, ClaimsThenStoresThePairingWhenTheHostApprovesAtTheThirdPoll) {
    const LanPairingRequest requete = demande();
    const LanJoinContract c = code(requete);
    client.requestAssociation(c, QStringLiteral("sha256:caisse-2"), QStringLiteral("ZelVan linux"));
    // The claim has put the joining device's id in place of the one the request was created with.
    const auto reclamee = service.pairingStatus(requete.pairingId);
    ASSERT_TRUE(reclamee.has_value());
    EXPECT_EQ(reclamee->deviceId, "sha256:caisse-2");

    // The administrator approves during the second pause.
    pendantPause = [&](int pause) {
        // Poll 1, pause 1, poll 2, pause 2 with the approval, poll 3 reads it: three polls and two
        // pauses. The ids are granted as second, premier, while the stored list is expected in
        // ascending order.
        if (pause == 2)
            service.approvePairing({second, premier}, requete.pairingId);
    };
    // The revision must rise by exactly one: pending polls write no configuration, and the
    // approval is saved once.
    const int revisionAvant = pairingsClient.configurationRevision();
    LanJoinApprovalWaiter waiter = waiterSurHorloge();
    const auto pairing = attendreApprobation(waiter, c);
    ASSERT_TRUE(pairing.has_value());
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(pauses, 2);
    EXPECT_FALSE(waiter.running());

    EXPECT_EQ(pairing->serverId, identity.serverId);
    EXPECT_EQ(pairing->endpoint, endpoint().toString());
    EXPECT_EQ(pairing->certificateFingerprint, identity.certificateFingerprint);
    EXPECT_TRUE(pairing->credentialReference.startsWith("zelvan.lan.client-credential."));
    EXPECT_EQ(pairing->deviceId, "sha256:caisse-2");
    EXPECT_EQ(pairing->entrepriseId, entreprise);
    EXPECT_EQ(pairing->establishmentIds,
              (QList<qint64>{std::min(premier, second), std::max(premier, second)}));
    EXPECT_FALSE(pairing->contextCatalog.has_value());
    EXPECT_EQ(pairingsClient.configurationRevision(), revisionAvant + 1);
    EXPECT_EQ(pairingsClient.loadActive(), pairing);
    // The credential was stored where the pairing says, and the server accepts it.
    const QString credential = pairingsClient.token();
    EXPECT_EQ(service.authenticate("sha256:caisse-2", entreprise, premier, credential).deviceId,
              "sha256:caisse-2");
}

TEST_F(LanJoinClient, AnExpiredCodeOrAnotherServerIsRefusedBeforeAnyClaim) {
    const LanPairingRequest requete = demande();
    LanJoinContract expire = code(requete);
    // This is the exact expiry instant, so a code is already expired at that moment and not just
    // after it. The host's clock stays put, so the refusal comes from the device's own check.
    horlogeClient.regler(expire.expiresAtUtc.toMSecsSinceEpoch() * 1000);
    EXPECT_EQ(echec([&] { client.requestAssociation(expire, "sha256:x", "ZelVan linux"); }),
              "Ce code de connexion a expiré.");
    // Completing checks the expiry as well, not just claiming.
    EXPECT_EQ(echec([&] { client.completeWhenApproved(expire); }), "Ce code de connexion a expiré.");

    horlogeClient.regler(horloge.maintenantMicros());
    LanJoinContract autre = code(requete);
    // The address still leads to the same host, whose real identity now differs from the one in
    // the code.
    autre.serverId = QStringLiteral("un-autre-serveur");
    EXPECT_EQ(echec([&] { client.requestAssociation(autre, "sha256:x", "ZelVan linux"); }),
              "Le serveurId ne correspond pas au QR.");
    // Neither attempt reached the claim.
    const auto statut = service.pairingStatus(requete.pairingId);
    ASSERT_TRUE(statut.has_value());
    // Still the id the request was created with; a claim would have replaced it.
    EXPECT_EQ(statut->deviceId, "pending-1");
    EXPECT_TRUE(statut->confirmationCode.isEmpty());
}

// The host's decisions other than approval end the wait at the poll that reads them.
TEST_F(LanJoinClient, RefusedExpiredAndConsumedRequestsEndTheWait) {
    struct Cas {
        const char* nom;
        std::function<void(const LanPairingRequest&)> decision;
        const char* attendu;
    };
    const QList<Cas> cas = {
        {"refusée", [&](const LanPairingRequest& r) { service.rejectPairing(r.pairingId); },
         "La demande a été refusée."},
        // Only the host's clock passed the expiry: the request reads as expired, not refused.
        {"expirée",
         [&](const LanPairingRequest& r) { horloge.regler(r.expiresAtUtc.toMSecsSinceEpoch() * 1000 + 1); },
         "Demande expirée."},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        // The expired case moves the host's clock past the expiry, so each round lines it up again
        // before creating its request.
        horloge.regler(horlogeClient.maintenantMicros());
        const LanPairingRequest requete =
            service.createPairingRequest(QStringLiteral("pending-%1").arg(k.nom),
                                         QUrl(QStringLiteral("https://127.0.0.1:8787")), entreprise);
        const LanJoinContract c = code(requete);
        client.requestAssociation(c, QStringLiteral("sha256:caisse-9"), QStringLiteral("ZelVan linux"));
        // Decided before the wait begins, so the first poll already reads the outcome.
        k.decision(requete);
        // The counter belongs to the fixture and must restart for the expected single poll to hold
        // in every round.
        polls = 0;
        LanJoinApprovalWaiter waiter = waiterSurHorloge();
        EXPECT_EQ(echec([&] { attendreApprobation(waiter, c); }), k.attendu);
        EXPECT_EQ(polls, 1);
        EXPECT_FALSE(waiter.running());
        EXPECT_FALSE(pairingsClient.loadActive().has_value());
    }

    // A request already completed once.
    horloge.regler(horlogeClient.maintenantMicros());
    const LanPairingRequest requete = demande();
    const LanJoinContract c = code(requete);
    client.requestAssociation(c, QStringLiteral("sha256:caisse-3"), QStringLiteral("ZelVan linux"));
    service.approvePairing({premier}, requete.pairingId);
    // The claim secret is read before completing and put back afterwards, so the second attempt
    // surely has one to present and gets the host's answer about a consumed request.
    const QString secret = pairingsClient.claimSecret(requete.pairingId).value_or(QString());
    ASSERT_TRUE(client.completeWhenApproved(c).has_value());
    pairingsClient.saveClaimSecret(requete.pairingId, secret);
    EXPECT_EQ(echec([&] { client.completeWhenApproved(c); }), "La demande n’est plus utilisable.");
}

TEST_F(LanJoinClient, AnApprovalThatNeverComesTimesOutAfterThirtyPolls) {
    const LanPairingRequest requete = demande();
    const LanJoinContract c = code(requete);
    client.requestAssociation(c, QStringLiteral("sha256:caisse-2"), QStringLiteral("ZelVan linux"));
    // Keep the host's request alive for the whole wait: its clock follows the joining device's.
    pendantPause = [&](int) { horloge.regler(horlogeClient.maintenantMicros()); };
    const qint64 debut = horlogeClient.maintenantMicros();
    LanJoinApprovalWaiter waiter = waiterSurHorloge();
    EXPECT_THROW(attendreApprobation(waiter, c), LanJoinApprovalTimeout);
    EXPECT_EQ(polls, 30);
    EXPECT_EQ(pauses, 29);
    // 29 pauses of 2 s make 58 s; a pause after the thirtieth poll would make it 60.
    EXPECT_EQ(horlogeClient.maintenantMicros() - debut, 58 * secondeUs);
    EXPECT_FALSE(waiter.running());
    EXPECT_FALSE(pairingsClient.loadActive().has_value());
}

TEST(LanJoinApprovalWaiter, CancelStopsPollingAndDropsALateResult) {
    int polls = 0;
    // The pause function belongs to the waiter it must cancel and reaches it through this pointer,
    // which has to be set before wait() runs.
    LanJoinApprovalWaiter* ici = nullptr;
    // Cancelled during the second pause: no third poll.
    LanJoinApprovalWaiter pendantPause([&](std::chrono::milliseconds) {
        if (polls == 2)
            ici->cancel();
    });
    ici = &pendantPause;
    EXPECT_THROW(pendantPause.wait<int>([&]() -> std::optional<int> {
        ++polls;
        return std::nullopt;
    }),
                 LanJoinApprovalCancelled);
    EXPECT_EQ(polls, 2);
    EXPECT_FALSE(pendantPause.running());

    // Cancelled while a poll is in flight: its result is dropped.
    LanJoinApprovalWaiter pendantPoll([](std::chrono::milliseconds) {});
    // The poll does return 42, but a cancel wins over a value, so the caller gets the exception.
    EXPECT_THROW(pendantPoll.wait<int>([&]() -> std::optional<int> {
        pendantPoll.cancel();
        return 42;
    }),
                 LanJoinApprovalCancelled);

    // A cancel while idle is forgotten by the next wait.
    LanJoinApprovalWaiter inactif([](std::chrono::milliseconds) {});
    inactif.cancel();
    EXPECT_EQ(inactif.wait<int>([] { return std::optional<int>(7); }), 7);
}

TEST(LanJoinApprovalWaiter, ASecondWaitIsRefusedAndAPollFailureEndsTheWait) {
    LanJoinApprovalWaiter waiter([](std::chrono::milliseconds) {});
    QString interieur;
    // The inner wait starts inside a poll of the outer one, so the waiter is already busy.
    // Refusing it must leave the outer wait intact, which still returns 5.
    const int r = waiter.wait<int>([&]() -> std::optional<int> {
        try {
            waiter.wait<int>([] { return std::optional<int>(1); });
        } catch (const StateError& e) {
            interieur = e.message();
        }
        return 5;
    });
    EXPECT_EQ(r, 5);
    EXPECT_EQ(interieur, "Une attente est déjà en cours.");

    // The poll's exception reaches the caller as it is, and the waiter must be idle again
    // afterwards.
    EXPECT_THROW(waiter.wait<int>([]() -> std::optional<int> {
        throw LanJoinException(QStringLiteral("La demande a été refusée."));
    }),
                 LanJoinException);
    EXPECT_FALSE(waiter.running());
}

// The real pause: a cancel from another thread wakes it rather than waiting out the 2 s.
TEST(LanJoinApprovalWaiter, CancelWakesTheDefaultPause) {
    // Built without a pause function, this waiter really blocks between polls.
    LanJoinApprovalWaiter waiter;
    int polls = 0;
    QElapsedTimer chrono;
    chrono.start();
    std::thread annuleur([&] {
        while (polls == 0 || !waiter.running())
            std::this_thread::sleep_for(5ms);
        // Gives the waiter time to go from its first poll into the pause.
        std::this_thread::sleep_for(50ms);
        waiter.cancel();
    });
    EXPECT_THROW(waiter.wait<int>([&]() -> std::optional<int> {
        ++polls;
        return std::nullopt;
    }),
                 LanJoinApprovalCancelled);
    // EXPECT_THROW doesn't leave the test when it fails, so the join is reached either way;
    // destroying a std::thread that is still joinable would end the program.
    annuleur.join();
    EXPECT_EQ(polls, 1);
    // The cancel comes little more than 50 ms in; a pause that ignored it would last the full 2 s
    // interval.
    EXPECT_LT(chrono.elapsed(), LanJoinApprovalWaiter::pollInterval.count());
}

TEST_F(LanJoinClient, RelocationFollowsOnlyThePairedServer) {
    // Built by hand rather than through a claim, since relocation needs just a stored pairing and
    // its credential.
    LanClientPairing pairing;
    pairing.serverId = identity.serverId;
    pairing.endpoint = endpoint().toString();
    pairing.certificateFingerprint = identity.certificateFingerprint;
    pairing.credentialReference = LanClientPairingStore::credentialReference("c-1");
    pairing.deviceId = QStringLiteral("sha256:caisse-2");
    pairing.entrepriseId = entreprise;
    pairing.establishmentIds = {premier};
    pairing.pairedAtUtc = horloge.maintenant().toUTC();
    pairingsClient.save(pairing, QStringLiteral("credential-de-test"));
    const int revisionAvant = pairingsClient.configurationRevision();
    // Counts the calls relocate makes to the caller's check. It is never reset, so the totals
    // below include the earlier calls.
    int verifications = 0;
    const auto actif = [&] { ++verifications; };

    // The same address: nothing written.
    EXPECT_EQ(client.relocate(endpoint(), actif, pairing), pairing);
    EXPECT_EQ(pairingsClient.configurationRevision(), revisionAvant);
    // The check runs even when there is nothing to move.
    EXPECT_EQ(verifications, 1);

    // Refusals leave the stored pairing as it was.
    const auto categorie = [&](const QUrl& ou, const LanClientPairing& p) -> QString {
        try {
            client.relocate(ou, actif, p);
        } catch (const SyncFailure& e) {
            return nomSyncFailureCategory(e.category()) + ' ' + e.message();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return {};
    };
    // A second server with the same identity on another port. The mismatches below are made by
    // altering the pairing passed in, not the server.
    autreServeur = demarrer();
    LanClientPairing autreEmpreinte = pairing;
    autreEmpreinte.certificateFingerprint = QString(64, QLatin1Char('A'));
    LanClientPairing autreIdentite = pairing;
    autreIdentite.serverId = QStringLiteral("un-autre-serveur");
    // Same host and port as the valid target, so the scheme alone causes the refusal.
    QUrl http = adresse(*autreServeur);
    http.setScheme(QStringLiteral("http"));
    EXPECT_EQ(categorie(adresse(*autreServeur), autreEmpreinte),
              "certificateMismatch Certificat serveur incorrect.");
    EXPECT_EQ(categorie(adresse(*autreServeur), autreIdentite),
              "serverIdentityMismatch Le serveur découvert a une autre identité.");
    EXPECT_EQ(categorie(http, pairing), "Une adresse HTTPS est obligatoire.");
    // A check that throws aborts the move before anything is written, and its exception reaches
    // the caller.
    EXPECT_EQ(echec([&] {
                  client.relocate(
                      adresse(*autreServeur), [] { throw LanJoinException(QStringLiteral("abandon")); },
                      pairing);
              }),
              "abandon");
    EXPECT_EQ(pairingsClient.loadActive(), pairing);
    EXPECT_EQ(pairingsClient.configurationRevision(), revisionAvant);

    // The same server on another port: the pairing moves, once, with its credential.
    const LanClientPairing deplace = client.relocate(adresse(*autreServeur), actif, pairing);
    EXPECT_EQ(deplace.endpoint, adresse(*autreServeur).toString());
    // The credential stays under the same reference, so a moved host needs no new approval.
    EXPECT_EQ(deplace.credentialReference, pairing.credentialReference);
    EXPECT_EQ(pairingsClient.loadActive(), deplace);
    EXPECT_EQ(pairingsClient.configurationRevision(), revisionAvant + 1);
    // Checked once before the move and again by the store just before it writes.
    EXPECT_EQ(verifications, 3);
}

} // namespace
