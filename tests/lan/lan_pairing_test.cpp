/*
 * Exercises the pairing service directly against its database, with a clock the tests move by
 * hand. A request is opened, claimed by a device holding its own secret, approved for a set of
 * establishments and completed into a credential; the fixture's helpers carry a request along that
 * path as far as a test needs. Refusals are compared by exact message, an empty string meaning
 * that the call succeeded. Many tests also read the tables and the audit trail, to check what was
 * stored and that repeated calls left no second trace. Authentication, revocation, the host's own
 * credential, listeners and the confirmation code complete the set.
 */
#include "lan_security_fixture.h"

#include <QCryptographicHash>
#include <atomic>
#include <latch>
#include <thread>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Both ids have the shape "sha256:" plus 64 hexadecimal digits. They are passed as plain strings,
// with no certificate behind them.
const QString appareilA =
    QStringLiteral("sha256:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString appareilB =
    QStringLiteral("sha256:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

} // namespace

// Starts each test with a server identity already created, because requests carry its server id
// and certificate fingerprint.
class LanPairing : public LanSecurityFixture {
protected:
    LanPairing() { id = identite(); }

    // One request carried to the state the test asks for, by the device A with its own secret.
    struct Suivi {
        LanPairingRequest demande;
        // Known to the claiming device. The same value has to be presented again to read the
        // status and to complete the pairing.
        QString secret;
    };
    // Draws a new secret each time, so two followed requests never pass for the same claimant.
    Suivi ouvrir() { return {demande(), secret()}; }
    // The device name is fixed, which makes a second call with the same arguments an exact replay
    // of the first.
    void revendiquer(const Suivi& s, const QString& appareil = appareilA) {
        service.claimPairing(appareil, "Caisse 2", s.demande.nonce, s.demande.pairingId, s.secret);
    }
    // Runs the whole path and returns the credential. Calling it again for the same device issues
    // a new credential and ends the previous one.
    LanDeviceCredential associer(const QString& appareil = appareilA, const QSet<qint64>& etabs = {3}) {
        const Suivi s = ouvrir();
        revendiquer(s, appareil);
        service.approvePairing(etabs, s.demande.pairingId);
        return service.completePairing(s.demande.nonce, s.demande.pairingId, s.secret);
    }
    // Sorted by row id, so comparing the whole list checks the order of the events as well as
    // their presence.
    QStringList audit() {
        QStringList types;
        for (const auto& l : db().rawQuery("SELECT eventType FROM lan_security_audit ORDER BY id"))
            types << l.value("eventType").toString();
        return types;
    }

    // Kept to compare with the identity that requests and credentials carry.
    LanServerIdentity id;
};

TEST_F(LanPairing, RequestHoldsOnlyTheNonceHash) {
    const LanPairingRequest r = demande();
    EXPECT_EQ(r.pairingId.size(), 24);
    EXPECT_EQ(r.nonce.size(), 43);
    EXPECT_EQ(r.serverId, id.serverId);
    EXPECT_EQ(r.deviceName, "En attente");
    EXPECT_EQ(r.certificateFingerprint, id.certificateFingerprint);
    // The expiry is converted from milliseconds to microseconds before the comparison: the clock's
    // reading plus 300 seconds. Equality also requires that reading to fall on a whole
    // millisecond.
    EXPECT_EQ(r.expiresAtUtc.toMSecsSinceEpoch() * 1000, horloge.maintenantMicros() + 300 * secondeUs);
    const auto ligne = db().firstRow("SELECT * FROM lan_pairing_requests");
    ASSERT_TRUE(ligne);
    // The nonce itself is in the returned request; the row holds its hash, which is enough to
    // check a nonce presented later.
    EXPECT_EQ(ligne->value("nonceHash").toString(), LanSecurityService::hash(r.nonce));
    EXPECT_EQ(ligne->value("nonceHash").toString().size(), 43);
    EXPECT_EQ(ligne->value("endpoint").toString(), "https://127.0.0.1:8787");
    EXPECT_EQ(audit(), QStringList{"pairing_created"});
    // Any enterprise other than the one the server identity was made for is refused.
    EXPECT_EQ(echec([&] {
                  service.createPairingRequest("pending-2", QUrl("https://127.0.0.1:8787"), entreprise + 1);
              }),
              "Entreprise de pairing refusée.");
}

// Each state of a request and what claim (by another device), approval, rejection and
// completion (by the claiming device) answer in it.
TEST_F(LanPairing, StateMachine) {
    enum class Etat {
        Ouvert,
        Revendique,
        Approuve,
        Refuse,
        Consomme,
        ExpireOuvert,
        ExpireRevendique,
        ExpireApprouve
    };
    // The four texts are the expected answers to claim, approval, rejection and completion, in
    // that order. An empty text means the call must succeed.
    struct Cas {
        const char* nom;
        Etat etat;
        LanPairingStatus statut;
        QString revendication, approbation, refus, fin;
    };
    const QString usage = "Pairing déjà utilisé ou refusé.";
    const QString expire = "Pairing expiré.";
    const QString nonRefusable = "Pairing non refusable.";
    const QString secretRefuse = "Secret de revendication invalide.";
    // Expiry is not what each call reports first. On an expired request that nobody claimed,
    // approval still answers that a claim is awaited and completion that the secret is invalid,
    // while a claim answers that it has expired. Once claimed, approval and completion report the
    // expiry. Approving an approved request again succeeds.
    const Cas cas[] = {
        {"ouvert", Etat::Ouvert, LanPairingStatus::pending, "",
         "Appareil en attente de revendication du code JOIN.", "", secretRefuse},
        {"revendiqué", Etat::Revendique, LanPairingStatus::pending,
         "Ce code JOIN a déjà été revendiqué par un autre appareil.", "", "", "Approbation serveur requise."},
        {"approuvé", Etat::Approuve, LanPairingStatus::approved, "Pairing déjà approuvé.", "", nonRefusable,
         ""},
        {"refusé", Etat::Refuse, LanPairingStatus::rejected, usage, usage, nonRefusable, usage},
        {"consommé", Etat::Consomme, LanPairingStatus::consumed, usage, usage, nonRefusable, usage},
        {"expiré ouvert", Etat::ExpireOuvert, LanPairingStatus::expired, expire,
         "Appareil en attente de revendication du code JOIN.", nonRefusable, secretRefuse},
        {"expiré revendiqué", Etat::ExpireRevendique, LanPairingStatus::expired, expire, expire, nonRefusable,
         expire},
        {"expiré approuvé", Etat::ExpireApprouve, LanPairingStatus::expired, expire, expire, nonRefusable,
         expire},
    };
    // The expired cases push the clock forward, so each preparation goes back to this moment
    // first.
    const qint64 debut = horloge.maintenantMicros();
    // A fresh request brought to the state, by device A with its own secret.
    auto amener = [&](Etat etat) {
        horloge.regler(debut);
        const Suivi s = ouvrir();
        const QString& pid = s.demande.pairingId;
        if (etat != Etat::Ouvert && etat != Etat::ExpireOuvert)
            revendiquer(s);
        // A consumed request must pass through approval, as completion is refused without it.
        if (etat == Etat::Approuve || etat == Etat::Consomme || etat == Etat::ExpireApprouve)
            service.approvePairing({3}, pid);
        if (etat == Etat::Refuse)
            service.rejectPairing(pid);
        if (etat == Etat::Consomme)
            service.completePairing(s.demande.nonce, pid, s.secret);
        // Claim and approval were made above while the request was still alive; the clock moves
        // last, since neither would be accepted afterwards.
        if (etat == Etat::ExpireOuvert || etat == Etat::ExpireRevendique || etat == Etat::ExpireApprouve)
            horloge.avancer(300 * secondeUs); // exactly the lifetime: expired from that instant on
        return s;
    };
    // Each of the four calls gets a request of its own, because a call that succeeds changes the
    // state. Reusing the open request after its claim, for instance, would let the approval
    // succeed instead of answering that a claim is awaited.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        {
            const Suivi s = amener(c.etat);
            EXPECT_EQ(service.pairingStatus(s.demande.pairingId)->status, c.statut);
            EXPECT_EQ(echec([&] {
                          // Device B comes with a fresh secret, so on a claimed request this is a
                          // rival and not a replay.
                          service.claimPairing(appareilB, "Intrus", s.demande.nonce, s.demande.pairingId,
                                               secret());
                      }),
                      c.revendication);
        }
        {
            const Suivi s = amener(c.etat);
            EXPECT_EQ(echec([&] { service.approvePairing({3}, s.demande.pairingId); }), c.approbation);
        }
        {
            const Suivi s = amener(c.etat);
            EXPECT_EQ(echec([&] { service.rejectPairing(s.demande.pairingId); }), c.refus);
        }
        {
            // Completion uses the request's own secret. The invalid secret answer on unclaimed
            // requests therefore comes from the absence of a claim, not from a wrong value.
            const Suivi s = amener(c.etat);
            EXPECT_EQ(echec([&] { service.completePairing(s.demande.nonce, s.demande.pairingId, s.secret); }),
                      c.fin);
        }
    }
}

TEST_F(LanPairing, OpenAndClaimedRequestsCanBeRejected) {
    for (bool revendique : {false, true}) {
        const Suivi s = ouvrir();
        if (revendique)
            revendiquer(s);
        service.rejectPairing(s.demande.pairingId);
        EXPECT_EQ(service.pairingStatus(s.demande.pairingId)->status, LanPairingStatus::rejected);
    }
    EXPECT_EQ(audit().count("pairing_rejected"), 2);
    // An unknown id gets the same answer as a request whose state forbids rejection.
    EXPECT_EQ(echec([&] { service.rejectPairing("inconnu"); }), "Pairing non refusable.");
}

TEST_F(LanPairing, ClaimWritesOnceAndGivesTheConfirmationCode) {
    const Suivi s = ouvrir();
    int appels = 0;
    // Registered after the request was opened, so the counter starts with the first claim.
    service.addPairingChangeListener([&] { ++appels; });
    const QString code =
        service.claimPairing(appareilA, "Caisse 2", s.demande.nonce, s.demande.pairingId, s.secret);
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(code).hasMatch());
    // The code depends on the nonce and the secret alone, so a device holding both can compute it
    // without asking the server.
    EXPECT_EQ(code, LanSecurityService::confirmationCode(s.demande.nonce, s.secret));

    // The same claim again succeeds without writing or notifying.
    EXPECT_EQ(service.claimPairing(appareilA, "Caisse 2", s.demande.nonce, s.demande.pairingId, s.secret),
              code);
    EXPECT_EQ(appels, 1);
    EXPECT_EQ(audit(), QStringList({"pairing_created", "pairing_claimed"}));

    const auto ligne = db().firstRow("SELECT * FROM lan_pairing_requests");
    EXPECT_EQ(ligne->value("deviceId").toString(), appareilA);
    EXPECT_EQ(ligne->value("deviceName").toString(), "Caisse 2");
    EXPECT_EQ(ligne->value("claimSecretHash").toString(), LanSecurityService::hash(s.secret));
    EXPECT_EQ(ligne->value("confirmationCode").toString(), code);

    // A replay with another secret, even naming the same device, is another claimant.
    const QString deja = "Ce code JOIN a déjà été revendiqué par un autre appareil.";
    EXPECT_EQ(echec([&] {
                  service.claimPairing(appareilA, "Caisse 2", s.demande.nonce, s.demande.pairingId, secret());
              }),
              deja);
    // The name is part of the claim too: the right device and secret under another name do not
    // count as a replay.
    EXPECT_EQ(echec([&] {
                  service.claimPairing(appareilA, "Autre", s.demande.nonce, s.demande.pairingId, s.secret);
              }),
              deja);

    const auto pending = service.listPendingPairings();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].confirmationCode, code);
    // A claim alone does not make a device paired; this one has never been approved.
    EXPECT_FALSE(pending[0].deviceAlreadyPaired);
}

TEST_F(LanPairing, ClaimRefusesBadInput) {
    const Suivi s = ouvrir();
    const QString& pid = s.demande.pairingId;
    struct Cas {
        QString appareil, nom, nonce, pairing, secret, message;
    };
    // Each row spoils one field of an otherwise valid claim. A device id made of spaces counts as
    // missing. The last two rows show that a secret cut to 42 characters is refused, and that
    // filling the gap with "=" does not repair it.
    const Cas cas[] = {
        {"  ", "Caisse", s.demande.nonce, pid, s.secret, "Identité appareil incomplète."},
        {appareilA, "", s.demande.nonce, pid, s.secret, "Identité appareil incomplète."},
        {appareilA, "Caisse", "faux", pid, s.secret, "Pairing invalide."},
        {appareilA, "Caisse", s.demande.nonce, "inconnu", s.secret, "Pairing invalide."},
        {appareilA, "Caisse", s.demande.nonce, pid, "", "Secret de revendication invalide."},
        {appareilA, "Caisse", s.demande.nonce, pid, s.secret.left(42), "Secret de revendication invalide."},
        {appareilA, "Caisse", s.demande.nonce, pid, s.secret.left(42) + "=",
         "Secret de revendication invalide."},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(echec([&] { service.claimPairing(c.appareil, c.nom, c.nonce, c.pairing, c.secret); }),
                  c.message)
            << c.message.toStdString();
    // After the whole series the request is still unclaimed, so a refused claim leaves no partial
    // write.
    EXPECT_TRUE(db().scalar("SELECT claimedAtUtc FROM lan_pairing_requests")->isNull());
}

TEST_F(LanPairing, TwoClaimsAtOnceLeaveExactlyOneWinner) {
    // One round could pass by lucky timing; ten rounds, each on a new request, give the two claims
    // more chances to overlap.
    for (int tour = 0; tour < 10; ++tour) {
        const LanPairingRequest r = demande();
        // Holds each thread until both have arrived, so the claims start as close together as
        // possible.
        std::latch depart(2);
        std::atomic<int> gagnants = 0;
        // Each thread writes its own slot and the slots are read after both joins, so they need no
        // lock; the counter is shared and therefore atomic.
        QString perdant[2];
        auto tenter = [&](int i, const QString& appareil) {
            depart.arrive_and_wait();
            perdant[i] =
                echec([&] { service.claimPairing(appareil, "Caisse", r.nonce, r.pairingId, secret()); });
            if (perdant[i].isEmpty())
                ++gagnants;
        };
        std::thread a(tenter, 0, appareilA);
        std::thread b(tenter, 1, appareilB);
        a.join();
        b.join();
        EXPECT_EQ(gagnants.load(), 1);
        // The winner's text is empty, so the sum is exactly one refusal. Two losers would give the
        // message twice, and two winners an empty string.
        EXPECT_EQ(perdant[0] + perdant[1], "Ce code JOIN a déjà été revendiqué par un autre appareil.");
    }
    EXPECT_EQ(audit().count("pairing_claimed"), 10);
}

TEST_F(LanPairing, CompletionNeedsTheClaimSecret) {
    const Suivi s = ouvrir();
    const QString& pid = s.demande.pairingId;
    revendiquer(s);
    // Given out of order on purpose: the credential below must list them as 2, 5, 9.
    service.approvePairing({9, 2, 5}, pid);
    EXPECT_EQ(echec([&] { service.completePairing(s.demande.nonce, pid, secret()); }),
              "Secret de revendication invalide.");
    EXPECT_EQ(echec([&] { service.completePairing(s.demande.nonce, pid, ""); }),
              "Secret de revendication invalide.");
    EXPECT_EQ(echec([&] { service.completePairing("faux", pid, s.secret); }), "Nonce invalide.");
    // The three refused attempts created no credential, and they did not spoil the request either,
    // since the next call completes it.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM lan_device_credentials")->toInt(), 0);

    const LanDeviceCredential c = service.completePairing(s.demande.nonce, pid, s.secret);
    // The 79 characters are the 24 of the credential id, one dot and 54 of secret; mid(25) below
    // skips the id and the dot.
    EXPECT_EQ(c.credential.size(), 79);
    EXPECT_EQ(c.credentialId.size(), 24);
    EXPECT_TRUE(c.credential.startsWith(c.credentialId + "."));
    EXPECT_EQ(c.credential.mid(25).size(), 54);
    EXPECT_EQ(c.serverId, id.serverId);
    EXPECT_EQ(c.deviceId, appareilA);
    EXPECT_EQ(c.entrepriseId, entreprise);
    EXPECT_EQ(c.establishmentIds, (QList<qint64>{2, 5, 9}));

    // Completion works once: even the right nonce and secret obtain no second credential.
    EXPECT_EQ(echec([&] { service.completePairing(s.demande.nonce, pid, s.secret); }),
              "Pairing déjà utilisé ou refusé.");
    const auto ligne = db().firstRow("SELECT * FROM lan_device_credentials");
    // The stored hash covers the whole credential, id and dot included, not just the part after
    // the dot.
    EXPECT_EQ(ligne->value("secretHash").toString(), LanSecurityService::hash(c.credential));
    EXPECT_EQ(ligne->value("secretHash").toString().size(), 43);
    EXPECT_EQ(audit(),
              QStringList({"pairing_created", "pairing_claimed", "pairing_approved", "pairing_completed"}));

    // No secret that was handed out or received is kept anywhere in the database.
    QString tout;
    // The table names come from the schema itself, so a table added later is searched without
    // touching this test.
    for (const auto& table : db().rawQuery("SELECT name FROM sqlite_master WHERE type = 'table'"))
        for (const auto& l : db().rawQuery("SELECT * FROM " + table.value("name").toString()))
            for (const auto& v : l)
                tout += v.toString() + '\n';
    // Searches for the part after the dot, which also finds a copy stored without its id.
    EXPECT_FALSE(tout.contains(c.credential.mid(25)));
    EXPECT_FALSE(tout.contains(s.secret));
    EXPECT_FALSE(tout.contains(s.demande.nonce));
}

TEST_F(LanPairing, StatusFollowsTheRequestForItsClaimantOnly) {
    const Suivi s = ouvrir();
    const QString& pid = s.demande.pairingId;
    auto statut = [&](const QString& secretDonne) {
        return lanPairingStatusName(service.pairingStatusWithNonce(s.demande.nonce, pid, secretDonne).status);
    };
    // Before any claim there is no recorded secret to match, so even the secret that will be used
    // later is refused.
    EXPECT_EQ(echec([&] { statut(s.secret); }), "Secret de revendication invalide.");
    revendiquer(s);
    EXPECT_EQ(statut(s.secret), "pending");
    EXPECT_EQ(echec([&] { statut(secret()); }), "Secret de revendication invalide.");
    // A wrong nonce is reported here as an invalid pairing, whereas completion names the nonce.
    EXPECT_EQ(echec([&] { service.pairingStatusWithNonce("faux", pid, s.secret); }), "Pairing invalide.");
    service.approvePairing({3}, pid);
    EXPECT_EQ(statut(s.secret), "approved");
    service.completePairing(s.demande.nonce, pid, s.secret);
    // The status stays readable after completion, so a claimant can still learn that its request
    // was consumed.
    EXPECT_EQ(statut(s.secret), "consumed");
}

// An expired request reads as expired, before and after the pending list was read.
TEST_F(LanPairing, ExpiredClaimStaysExpired) {
    const Suivi s = ouvrir();
    revendiquer(s);
    // At 299 seconds the request is still listed; the one second added below brings it to 300, the
    // end of its life.
    horloge.avancer(299 * secondeUs);
    EXPECT_EQ(service.listPendingPairings().size(), 1);
    horloge.avancer(secondeUs);
    EXPECT_TRUE(service.listPendingPairings().isEmpty());
    // The claimant is answered with a status and not with an error, so it can tell expiry from a
    // refusal of its secret.
    EXPECT_EQ(service.pairingStatusWithNonce(s.demande.nonce, s.demande.pairingId, s.secret).status,
              LanPairingStatus::expired);
    // Expiry is worked out from the clock: reading the list drops the request without marking it
    // rejected.
    EXPECT_TRUE(db().scalar("SELECT rejectedAtUtc FROM lan_pairing_requests")->isNull());
}

TEST_F(LanPairing, PendingListFlagsADeviceThatIsAlreadyPaired) {
    associer(appareilA);
    const Suivi encore = ouvrir();
    revendiquer(encore, appareilA);
    const Suivi autre = ouvrir();
    revendiquer(autre, appareilB);
    const auto liste = service.listPendingPairings();
    ASSERT_EQ(liste.size(), 2);
    // Indexed by device so that the check does not depend on the order of the list.
    QHash<QString, bool> deja;
    for (const auto& p : liste)
        deja.insert(p.deviceId, p.deviceAlreadyPaired);
    EXPECT_TRUE(deja.value(appareilA));
    EXPECT_FALSE(deja.value(appareilB));

    // A revoked device holds no access any more: nothing to replace.
    service.revokeDevice(appareilA, entreprise);
    // The flag is not frozen at claim time: device A's claim read true above, and after the
    // revocation no listed request may carry it.
    for (const auto& p : service.listPendingPairings())
        EXPECT_FALSE(p.deviceAlreadyPaired) << p.deviceId.toStdString();
}

TEST_F(LanPairing, ApprovalChecksItsArguments) {
    const Suivi s = ouvrir();
    // The request is not claimed yet, but the empty set is what gets reported, so the arguments
    // are checked before the state.
    EXPECT_EQ(echec([&] { service.approvePairing({}, s.demande.pairingId); }),
              "Aucun établissement autorisé.");
    EXPECT_EQ(echec([&] { service.approvePairing({1}, "inconnu"); }), "Pairing inconnu.");
    revendiquer(s);
    service.approvePairing({1, 2}, s.demande.pairingId);
    service.approvePairing({4}, s.demande.pairingId); // again while usable: the set is replaced
    // A merge of the two approvals would give 1, 2 and 4; the last approval alone must count.
    EXPECT_EQ(service.completePairing(s.demande.nonce, s.demande.pairingId, s.secret).establishmentIds,
              QList<qint64>{4});
    EXPECT_EQ(db().scalar("SELECT status FROM lan_devices")->toString(), "active");
}

TEST_F(LanPairing, AuthenticateChecksEveryPartOfTheRequest) {
    const LanDeviceCredential c = associer(appareilA, {3, 4});
    struct Cas {
        const char* nom;
        QString appareil;
        qint64 entreprise, etablissement;
        QString credential, message;
    };
    // One text for a wrong enterprise, device or credential, so the answer does not tell which
    // part failed.
    const QString refuse = "Credential appareil refusé.";
    // An establishment outside the granted set has its own message, unlike the other mismatches.
    // The last two rows keep a real credential id, once with a wrong secret after the dot and once
    // with nothing after it: knowing the id is not enough.
    const Cas cas[] = {
        {"valide", appareilA, entreprise, 4, c.credential, ""},
        {"autre entreprise", appareilA, entreprise + 1, 3, c.credential, refuse},
        {"autre appareil", appareilB, entreprise, 3, c.credential, refuse},
        {"établissement hors de l'ensemble", appareilA, entreprise, 5, c.credential,
         "Établissement non autorisé."},
        {"credential inconnu", appareilA, entreprise, 3, c.credentialId + ".inconnu", refuse},
        {"identifiant seul", appareilA, entreprise, 3, c.credentialId, refuse},
    };
    for (const Cas& k : cas)
        EXPECT_EQ(
            echec([&] { service.authenticate(k.appareil, k.entreprise, k.etablissement, k.credential); }),
            k.message)
            << k.nom;
    const LanAuthenticatedDevice d = service.authenticate(appareilA, entreprise, 3, c.credential);
    EXPECT_EQ(d.deviceId, appareilA);
    EXPECT_EQ(d.entrepriseId, entreprise);
    // The whole granted set is returned, although the call asked for establishment 3 alone.
    EXPECT_EQ(d.establishmentIds, (QSet<qint64>{3, 4}));

    // A new credential for the device ends the earlier one.
    const LanDeviceCredential nouveau = associer(appareilA, {3});
    EXPECT_EQ(echec([&] { service.authenticate(appareilA, entreprise, 3, c.credential); }), refuse);
    EXPECT_EQ(echec([&] { service.authenticate(appareilA, entreprise, 3, nouveau.credential); }), "");
    // Two credentials were issued for this device: one is left unrevoked, and one is marked as
    // rotated.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM lan_device_credentials WHERE revokedAtUtc IS NULL")->toInt(),
              1);
    EXPECT_EQ(
        db().scalar("SELECT COUNT(*) FROM lan_device_credentials WHERE rotatedAtUtc IS NOT NULL")->toInt(),
        1);
}

TEST_F(LanPairing, RevokedDeviceIsRefusedAndTheHostKeepsItsAccess) {
    // The host is a device beside the paired one, here with the same establishment, to show that a
    // revocation does not spread to it.
    const LanDeviceCredential hote = service.provisionHostCredential("hote", entreprise, {1});
    const LanDeviceCredential c = associer(appareilA, {1});
    service.revokeDevice(appareilA, entreprise);

    EXPECT_EQ(echec([&] { service.authenticate(appareilA, entreprise, 1, c.credential); }),
              "Credential appareil refusé.");
    EXPECT_EQ(echec([&] { service.authenticate("hote", entreprise, 1, hote.credential); }), "");
    const auto device = db().firstRow("SELECT * FROM lan_devices WHERE deviceId = ?", {appareilA});
    EXPECT_EQ(device->value("status").toString(), "revoked");
    EXPECT_FALSE(device->value("revokedAtUtc").isNull());
    // Revoking marks the device and also ends its credentials, so no unrevoked one is left behind.
    EXPECT_EQ(
        db().scalar("SELECT COUNT(*) FROM lan_device_credentials WHERE deviceId = ? AND revokedAtUtc IS NULL",
                    {appareilA})
            ->toInt(),
        0);
    EXPECT_EQ(audit().count("device_revoked"), 1);
    service.revokeDevice(appareilA, entreprise); // already revoked: nothing more
    EXPECT_EQ(audit().count("device_revoked"), 1);
    // Revoking twice is accepted silently, but a device that was never known is an error.
    EXPECT_EQ(echec([&] { service.revokeDevice("inconnu", entreprise); }), "Appareil inconnu.");

    // Pairing it again gives it a working access.
    const LanDeviceCredential retour = associer(appareilA, {1});
    EXPECT_EQ(echec([&] { service.authenticate(appareilA, entreprise, 1, retour.credential); }), "");
    EXPECT_EQ(db().scalar("SELECT status FROM lan_devices WHERE deviceId = ?", {appareilA})->toString(),
              "active");
}

TEST_F(LanPairing, HostCredential) {
    // A blank device id and an empty establishment set are refused with the same text; a foreign
    // enterprise has its own.
    EXPECT_EQ(echec([&] { service.provisionHostCredential(" ", entreprise, {1}); }),
              "Identité hôte incomplète.");
    EXPECT_EQ(echec([&] { service.provisionHostCredential("hote", entreprise, {}); }),
              "Identité hôte incomplète.");
    EXPECT_EQ(echec([&] { service.provisionHostCredential("hote", entreprise + 1, {1}); }),
              "Entreprise hôte refusée.");
    // The host gets its credential directly, with no request, claim or approval. The set given as
    // 2, 1 comes back sorted.
    const LanDeviceCredential premier = service.provisionHostCredential("hote", entreprise, {2, 1});
    EXPECT_EQ(premier.credential.size(), 79);
    EXPECT_EQ(premier.establishmentIds, (QList<qint64>{1, 2}));
    EXPECT_EQ(db().scalar("SELECT deviceName FROM lan_devices")->toString(), "Poste Windows ZelVan");
    // Provisioning again replaces both the credential and the set: the first credential stops
    // working, and establishment 2, granted the first time, is refused with the second.
    const LanDeviceCredential second = service.provisionHostCredential("hote", entreprise, {1});
    EXPECT_EQ(echec([&] { service.authenticate("hote", entreprise, 1, premier.credential); }),
              "Credential appareil refusé.");
    EXPECT_EQ(echec([&] { service.authenticate("hote", entreprise, 2, second.credential); }),
              "Établissement non autorisé.");
    // Counts the two successful calls; the three refused ones left no such event.
    EXPECT_EQ(audit().count("host_credential_provisioned"), 2);
}

TEST_F(LanPairing, ListenersRunInOrderUntilRemoved) {
    QStringList appels;
    // The returned number is the handle needed to remove this listener later.
    const int premier = service.addPairingChangeListener([&] { appels << "premier"; });
    service.addPairingChangeListener([&] { appels << "second"; });
    revendiquer(ouvrir());
    service.removePairingChangeListener(premier);
    revendiquer(ouvrir());
    // Each round opens and claims a request yet adds one entry per listener, so the claim notifies
    // and the opening does not. The second round reaches the remaining listener alone.
    EXPECT_EQ(appels, QStringList({"premier", "second", "second"}));
}

// The code both screens show: the first four bytes of SHA-256(nonce ‖ secret), big-endian,
// modulo a million, on six digits.
TEST(LanConfirmationCode, DerivedFromNonceAndSecret) {
    for (const auto& [nonce, secret] : {std::pair<QString, QString>{"n", "s"}, {"abc", "def"}, {"", ""}}) {
        const QByteArray h = QCryptographicHash::hash((nonce + secret).toUtf8(), QCryptographicHash::Sha256);
        // Each byte goes through quint8 first: a plain char may be signed, and a byte such as 0xFF
        // would otherwise widen to 0xFFFFFFFF and spoil the higher bits.
        const quint32 v = (quint32(quint8(h[0])) << 24) | (quint32(quint8(h[1])) << 16) |
                          (quint32(quint8(h[2])) << 8) | quint32(quint8(h[3]));
        // The padding keeps leading zeros: a remainder of 42 has to read "000042", as the code
        // always has six digits.
        EXPECT_EQ(LanSecurityService::confirmationCode(nonce, secret),
                  QString::number(v % 1000000).rightJustified(6, '0'));
    }
    // Changing one character of the nonce with the same secret must change the code for this pair
    // of inputs.
    EXPECT_NE(LanSecurityService::confirmationCode("abc", "def"),
              LanSecurityService::confirmationCode("abd", "def"));
}
