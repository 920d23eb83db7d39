#include "core/database_worker.h"
#include "core/secure_random.h"
#include "lan/http_lan_join_remote_api.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_context_catalog_service.h"
#include "lan/lan_join_exception.h"
#include "lan/lan_join_http_handler.h"
#include "lan/lan_security_fixture.h"
#include "lan/support_lan.h"
#include "support/test_database.h"

#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslError>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;
using namespace std::chrono_literals;

namespace {

using json = nlohmann::ordered_json;

// A principal device serving the join routes over its own identity's certificate on
// 127.0.0.1: its server database and the shop's, each with its worker, the enterprise 7 with
// two establishments, and a joining device whose client pins that certificate.
class LanJoinRoutes : public LanSecurityFixture {
protected:
    // Rows and identity are in place before the listener starts: establishments refer to the
    // enterprise row, and the TLS context and expected fingerprint must belong to the same
    // identity.
    LanJoinRoutes() {
        identity = identite();
        boutique.db().execute(
            "INSERT INTO entreprises (id, uuid, nomCommercial, raisonSociale, actif, "
            "dateCreation, dateModification) VALUES (?, 'ent-7', 'Boutique Awa', 'Awa SARL', "
            "1, 't', 't')",
            {entreprise});
        premier = etablissement("etab-a", "COT");
        second = etablissement("etab-b", "PNV");
        // The security service gets one worker and the catalogue loader the other, so work on the
        // server database and on the shop's database is queued separately.
        LanJoinHttpSetup setup;
        setup.security = &service;
        setup.securityWorker = &serveurWorker;
        setup.catalogueLoader = [this](const QString& serverId, const LanAuthenticatedDevice& device) {
            return catalogue.load(serverId, device);
        };
        setup.catalogueWorker = &boutiqueWorker;
        serveur = std::make_unique<ServeurLanDeTest>(lanJoinHandler(std::move(setup)),
                                                     service.createSecurityContext());
    }
    // The listener goes first so that no new work is queued; the waits then let jobs already
    // handed to the workers finish while the databases and services they use still exist. The
    // catalogue loader also captures this, so it must not outlive the fixture.
    ~LanJoinRoutes() override {
        serveur.reset();
        serveurWorker.attendreInactivite();
        boutiqueWorker.attendreInactivite();
    }

    qint64 etablissement(const QString& uuid, const QString& code) {
        return boutique.db().rawInsert("INSERT INTO etablissements (uuid, entrepriseId, code, nom, actif, "
                                       "dateCreation, dateModification) VALUES (?, ?, ?, ?, 1, 't', 't')",
                                       {uuid, entreprise, code, "Boutique " + code});
    }

    // The port is read from the running server, so this is usable only once the constructor has
    // created it.
    QUrl endpoint() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(serveur->port())); }

    // Filled by hand instead of through a QR payload, so that endpoint and port are those of the
    // listener under test. The pairing id, nonce and expiry are copied unchanged from the request
    // passed in.
    LanJoinContract code(const LanPairingRequest& demande) const {
        LanJoinContract c;
        c.serverId = identity.serverId;
        c.serverName = identity.serverName;
        c.entrepriseId = entreprise;
        c.endpoint = endpoint();
        c.port = serveur->port();
        c.certificateFingerprint = identity.certificateFingerprint;
        c.pairingId = demande.pairingId;
        c.nonce = demande.nonce;
        c.expiresAtUtc = demande.expiresAtUtc;
        return c;
    }

    // A raw client that trusts this identity's certificate alone. Like the joining device's
    // pinned client, it holds the server to that one certificate rather than to a host name.
    ClientLan brut() const {
        const QList<QSslCertificate> certificat = QSslCertificate::fromData(identity.certificatePem.toUtf8());
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(certificat);
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        // The tolerated error is tied to this certificate: QSslError equality covers both the kind
        // of error and the certificate, so a name mismatch on another certificate does not match
        // it. value(0) yields a null certificate if the PEM held none.
        return ClientLan(serveur->port(), configuration,
                         {QSslError(QSslError::HostNameMismatch, certificat.value(0))});
    }

    // Opens a new connection per call. The result is optional, so callers assert that it holds a
    // response before reading it.
    std::optional<ReponseHttp> poster(const QByteArray& chemin, const json& corps,
                                      const QList<QPair<QByteArray, QByteArray>>& entetes = {}) const {
        ClientLan client = brut();
        return client.requete(requeteHttp("POST", chemin, QByteArray::fromStdString(corps.dump()), entetes));
    }

    // With no secret the claimSecret key is left out altogether, not sent empty. The same four
    // base fields serve the status, completion and claim bodies; a claim adds deviceId and
    // deviceName.
    json corpsPairing(const LanPairingRequest& demande, const QString& secret = {}) const {
        json corps = {{"serverId", identity.serverId.toStdString()},
                      {"entrepriseId", entreprise},
                      {"pairingId", demande.pairingId.toStdString()},
                      {"nonce", demande.nonce.toStdString()}};
        if (!secret.isEmpty())
            corps["claimSecret"] = secret.toStdString();
        return corps;
    }

    // The sentence of the principal device's refusal, or "" when the call succeeds.
    template <typename Action> static QString refus(Action&& action) {
        // Another exception type passes through and fails the test, so the wrong kind of error is
        // not mistaken for a refusal.
        try {
            action();
        } catch (const LanJoinException& e) {
            return e.message();
        }
        return {};
    }

    // Declaration order matters from here on: the catalogue is built from this database's helper,
    // and further down the pairing store uses the secret store and revision, and the API client
    // uses that store. Members are built in this order and destroyed in reverse.
    TestDatabase boutique{TestDatabase::Depart::Modele};
    DatabaseWorker serveurWorker;
    DatabaseWorker boutiqueWorker;
    LanContextCatalogService catalogue{boutique.helper()};
    LanServerIdentity identity;
    qint64 premier = 0;
    qint64 second = 0;
    std::unique_ptr<ServeurLanDeTest> serveur;

    // The joining device has its own in-memory store, which lets a test read back the secret the
    // client saved during the claim.
    SecretStoreMemoire secretsClient;
    LanConfigurationRevision revision;
    LanClientPairingStore pairingsClient{secretsClient, revision};
    HttpLanJoinRemoteApi api{pairingsClient, SecureRandom::systeme(), 15s};
};

void attendEnveloppe(const ReponseHttp& r) {
    // A missing key falls back to "" or 0 and fails the expectation; value() does not throw for
    // it.
    const json corps = r.json();
    EXPECT_EQ(corps.value("schema", std::string()), "ZELVAN_LAN_JOIN_RESPONSE");
    EXPECT_EQ(corps.value("version", 0), 1);
}

// Follows one request through pending, approved and consumed, using the device's client, then
// reads the catalogue with the credential obtained. The steps depend on each other: the secret
// comes from the claim, the credential from the completion.
TEST_F(LanJoinRoutes, AJoiningDevicePairsAndReadsItsCatalogueOverPinnedTls) {
    EXPECT_EQ(api.verifyIdentity(endpoint(), identity.certificateFingerprint), identity.serverId);

    const LanPairingRequest requete = demande();
    const LanJoinContract jonction = code(requete);
    const QString confirmation =
        api.claim(jonction, QStringLiteral("sha256:caisse-2"), QStringLiteral("Caisse 2"));
    // Both screens show the same six digits.
    const auto enAttente = service.pairingStatus(requete.pairingId);
    ASSERT_TRUE(enAttente.has_value());
    EXPECT_EQ(confirmation, enAttente->confirmationCode);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(confirmation).hasMatch());
    EXPECT_EQ(api.status(jonction), LanPairingStatus::pending);
    // Completing too early is refused without spending the request, since the same one is approved
    // and completed below.
    EXPECT_EQ(refus([&] { api.complete(jonction); }), "Approbation serveur requise.");

    // Approved in the reverse order of the ids: the credential lists them ascending.
    service.approvePairing({second, premier}, requete.pairingId);
    EXPECT_EQ(api.status(jonction), LanPairingStatus::approved);
    // Read before completion and saved again after it, so the later status call can present the
    // secret whether or not completion kept it.
    const QString secret = pairingsClient.claimSecret(requete.pairingId).value_or(QString());
    ASSERT_FALSE(secret.isEmpty());
    const LanDeviceCredential credential = api.complete(jonction);
    EXPECT_EQ(credential.credential.size(), 79);
    EXPECT_EQ(credential.serverId, identity.serverId);
    EXPECT_EQ(credential.deviceId, "sha256:caisse-2");
    EXPECT_EQ(credential.entrepriseId, entreprise);
    EXPECT_EQ(credential.establishmentIds,
              (QList<qint64>{std::min(premier, second), std::max(premier, second)}));

    // The request is used up: its status says so and a second completion is gone for good.
    pairingsClient.saveClaimSecret(requete.pairingId, secret);
    EXPECT_EQ(api.status(jonction), LanPairingStatus::consumed);
    // Sent raw so that the HTTP status 410 and the envelope can be checked along with the
    // sentence.
    const auto encore = poster("/lan/join/complete", corpsPairing(requete, secret));
    ASSERT_TRUE(encore.has_value());
    EXPECT_EQ(encore->statut, 410);
    EXPECT_EQ(encore->json().value("error", std::string()), "Pairing déjà utilisé ou refusé.");
    attendEnveloppe(*encore);

    LanClientPairing pairing;
    pairing.serverId = identity.serverId;
    pairing.endpoint = endpoint().toString();
    pairing.certificateFingerprint = identity.certificateFingerprint;
    pairing.deviceId = credential.deviceId;
    pairing.entrepriseId = entreprise;
    pairing.establishmentIds = credential.establishmentIds;
    const LanContextCatalog contextes = api.contexts(pairing, credential.credential);
    EXPECT_EQ(contextes.serverId(), identity.serverId);
    EXPECT_EQ(contextes.nomEntreprise(), "Boutique Awa");
    EXPECT_EQ(contextes.entrepriseUuid(), "ent-7");
    ASSERT_EQ(contextes.establishments().size(), 2);
    // Index 0 is etab-a and index 1 the PNV shop, so these two checks also fix the order of the
    // list.
    EXPECT_EQ(contextes.establishments()[0].uuid, "etab-a");
    EXPECT_EQ(contextes.establishments()[1].code, "PNV");
    // The slot key is the enterprise id, a colon, then the device id. The slot may be released
    // after the client has its reply, so the count is polled instead of read once.
    EXPECT_TRUE(
        attendre([&] { return serveur->serveur->runtime().deviceInFlight("7:sha256:caisse-2") == 0; }, 5000));
}

// A plain GET with no body or credential. Comparing the complete key list, rather than looking for
// expected keys, makes a newly exposed field fail here.
TEST_F(LanJoinRoutes, TheIdentityRouteAnswersItsPublicPartAndNothingElse) {
    ClientLan client = brut();
    const auto r = client.requete(requeteHttp("GET", "/lan/join/identity", {}, {}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->statut, 200);
    const json corps = r->json();
    std::vector<std::string> cles;
    for (auto it = corps.begin(); it != corps.end(); ++it)
        cles.push_back(it.key());
    EXPECT_EQ(cles, (std::vector<std::string>{"schema", "version", "serverId", "serverName", "entrepriseId",
                                              "certificateFingerprint", "createdAtUtc", "active"}));
    EXPECT_EQ(corps.value("certificateFingerprint", std::string()),
              identity.certificateFingerprint.toStdString());
}

// Every refusal of the routes over real TLS: its status, its code or sentence, inside the join
// envelope, on a connection the server closes.
TEST_F(LanJoinRoutes, RefusalsAnswerTheirStatusInTheEnvelope) {
    // Claimed but not approved: this single pending request serves the early completion, the
    // replayed claim and the status cases.
    const LanPairingRequest enAttente = demande();
    const QString secret = LanSecurityFixture::secret();
    service.claimPairing("sha256:caisse-3", "Caisse 3", enAttente.nonce, enAttente.pairingId, secret);
    const LanDeviceCredential hote = service.provisionHostCredential("hote", entreprise, {premier});

    // The wrong-server and wrong-enterprise bodies are copies with a single field altered, so the
    // refusal can be traced to that field.
    const json statut = corpsPairing(enAttente, secret);
    json autreServeur = statut;
    autreServeur["serverId"] = "un-autre-serveur";
    json autreEntreprise = statut;
    autreEntreprise["entrepriseId"] = entreprise + 1;
    // The replay carries the right nonce and pairing id under another device id and a fresh
    // secret; the refusal then rests on the request being claimed already.
    json reclamation = statut;
    reclamation["deviceId"] = "sha256:caisse-4";
    reclamation["deviceName"] = "Caisse 4";
    reclamation["claimSecret"] = LanSecurityFixture::secret().toStdString();
    json autreReclamation = reclamation;
    autreReclamation["serverId"] = "un-autre-serveur";
    const json contextes = {{"serverId", identity.serverId.toStdString()},
                            {"entrepriseId", entreprise},
                            {"deviceId", "hote"},
                            {"etablissementId", premier}};
    json contextesAutreServeur = contextes;
    contextesAutreServeur["serverId"] = "un-autre-serveur";
    json sansSecret = statut;
    sansSecret.erase("claimSecret");
    // The two headers differ just in the case of the scheme; the lower-case one is refused, so the
    // match is case-sensitive.
    const QByteArray bearer = "Bearer " + hote.credential.toUtf8();
    const QByteArray minuscule = "bearer " + hote.credential.toUtf8();

    // Builds a request head ending in its blank line, so a body can be appended by hand:
    // "0\r\n\r\n" is the final, empty chunk of a chunked body.
    const auto brute = [](const QByteArray& methode, const QByteArray& chemin, const QByteArray& entetes) {
        return methode + ' ' + chemin + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + entetes + "\r\n";
    };
    struct Cas {
        const char* nom;
        QByteArray requete;
        int statut;
        std::string code;  // "" when the refusal has none
        std::string error; // the sentence
        // The listener itself refuses a chunked body, before any route and so without the
        // join envelope.
        bool enveloppe = true;
    };
    const std::string invalide = "Payload invalide.";
    const std::string contexteRefuse = "Contexte serveur ou entreprise refusé.";
    const std::string catalogueRefuse = "Catalogue de contextes indisponible ou refusé.";
    // No Authorization header is sent when the argument is empty, which is how the
    // missing-credential case is made.
    const auto post = [](const QByteArray& chemin, const json& corps, const QByteArray& autorisation = {}) {
        QList<QPair<QByteArray, QByteArray>> entetes;
        if (!autorisation.isEmpty())
            entetes.append({"Authorization", autorisation});
        return requeteHttp("POST", chemin, QByteArray::fromStdString(corps.dump()), entetes);
    };
    // replace(0, 4, "PUT") swaps the four bytes of POST for PUT. The two POSTs to the identity
    // path show that the body's keys are checked before the route is refused: the four status keys
    // get as far as the 404, the claim's keys stop at 400.
    const QList<Cas> cas = {
        {"identité avec un corps", requeteHttp("GET", "/lan/join/identity", "{}", {}), 400, "INVALID_PAYLOAD",
         invalide},
        {"identité avec un corps chunked vide",
         brute("GET", "/lan/join/identity", "Transfer-Encoding: chunked\r\n") + "0\r\n\r\n", 400,
         "INVALID_PAYLOAD", invalide, false},
        {"GET sur le statut", requeteHttp("GET", "/lan/join/status", {}, {}), 405, "",
         "Méthode JOIN non autorisée."},
        {"GET sur la revendication", requeteHttp("GET", "/lan/join/claim", {}, {}), 405, "",
         "Méthode JOIN non autorisée."},
        {"PUT sur l'identité", post("/lan/join/identity", statut).replace(0, 4, "PUT"), 405, "",
         "Méthode JOIN non autorisée."},
        {"POST sur l'identité, corps de statut", post("/lan/join/identity", sansSecret), 404, "",
         "Route JOIN inconnue."},
        {"POST sur l'identité, autre jeu de clés", post("/lan/join/identity", reclamation), 400,
         "INVALID_PAYLOAD", invalide},
        {"route inconnue", post("/lan/join/ailleurs", sansSecret), 404, "", "Route JOIN inconnue."},
        {"JSON mal formé", requeteHttp("POST", "/lan/join/status", "{\"serverId\":", {}), 400,
         "INVALID_PAYLOAD", invalide},
        {"revendication, autre serveur", post("/lan/join/claim", autreReclamation), 403, "", contexteRefuse},
        {"statut, autre serveur", post("/lan/join/status", autreServeur), 403, "", contexteRefuse},
        {"statut, autre entreprise", post("/lan/join/status", autreEntreprise), 403, "", contexteRefuse},
        {"complétion, autre serveur", post("/lan/join/complete", autreServeur), 403, "", contexteRefuse},
        {"contextes, autre serveur", post("/lan/join/contexts", contextesAutreServeur, bearer), 403, "",
         contexteRefuse},
        {"revendication rejouée avec un autre secret", post("/lan/join/claim", reclamation), 400, "",
         "Ce code JOIN a déjà été revendiqué par un autre appareil."},
        {"statut sans secret", post("/lan/join/status", sansSecret), 400, "",
         "Secret de revendication invalide."},
        {"complétion avant approbation", post("/lan/join/complete", statut), 409, "",
         "Approbation serveur requise."},
        {"contextes sans autorisation", post("/lan/join/contexts", contextes), 403, "", catalogueRefuse},
        {"contextes, schéma en minuscules", post("/lan/join/contexts", contextes, minuscule), 403, "",
         catalogueRefuse},
        {"contextes, credential inconnu", post("/lan/join/contexts", contextes, "Bearer inconnu.abc"), 403,
         "", "Credential appareil refusé."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The server closes the connection after a refusal, as asserted below, so each case needs
        // its own client.
        ClientLan client = brut();
        const auto r = client.requete(c.requete);
        ASSERT_TRUE(r.has_value()) << c.nom;
        EXPECT_EQ(r->statut, c.statut) << c.nom;
        if (c.enveloppe)
            attendEnveloppe(*r);
        const json corps = r->json();
        // An absent code reads as "", which is how the rows without one are checked.
        EXPECT_EQ(corps.value("code", std::string()), c.code) << c.nom;
        EXPECT_EQ(corps.value("error", std::string()), c.error) << c.nom;
        EXPECT_TRUE(r->fermee) << c.nom;
    }
    // The replayed claim changed nothing: the request still waits for the first device.
    EXPECT_EQ(service.pairingStatus(enAttente.pairingId)->deviceId, "sha256:caisse-3");
    EXPECT_EQ(serveur->serveur->runtime().deviceInFlight("7:hote"), 0);
}

// What the catalogue read refuses, and the device slot given back whatever the outcome.
TEST_F(LanJoinRoutes, CatalogueFaultsAnswerTheirSentence) {
    struct Cas {
        const char* nom;
        QString changement; // SQL on the shop's database; "" for none
        bool revoquer;
        int statut;
        std::string error;
    };
    // The first three rows alter the shop's data and get 400 with the credential still good; the
    // last revokes the device and gets 403 with the data intact.
    const QList<Cas> cas = {
        {"établissement désactivé",
         QStringLiteral("UPDATE etablissements SET actif = 0 WHERE uuid = 'etab-b'"), false, 400,
         "Contexte établissement non autorisé."},
        // The shop's database keeps codes unique; a blank one is the incoherence it lets through.
        {"code vide", QStringLiteral("UPDATE etablissements SET code = ' ' WHERE uuid = 'etab-b'"), false,
         400, "Requête JOIN invalide."},
        {"entreprise désactivée", QStringLiteral("UPDATE entreprises SET actif = 0 WHERE id = 7"), false, 400,
         "Contexte entreprise non autorisé."},
        {"appareil révoqué", QString(), true, 403, "Credential appareil refusé."},
    };
    for (const Cas& c : cas) {
        // Changes from the previous row persist in the shared database, so both tables are put
        // back before the next one.
        boutique.db().execute("UPDATE etablissements SET actif = 1, code = 'PNV' WHERE uuid = 'etab-b'", {});
        boutique.db().execute("UPDATE entreprises SET actif = 1 WHERE id = 7", {});
        // The row's position gives hote-0 to hote-3, so a device revoked in one row is not reused.
        // c must stay a reference into cas, because the index is computed from its address.
        const QString appareil = QStringLiteral("hote-%1").arg(&c - cas.data());
        const LanDeviceCredential credential =
            service.provisionHostCredential(appareil, entreprise, {premier, second});
        const json corps = {{"serverId", identity.serverId.toStdString()},
                            {"entrepriseId", entreprise},
                            {"deviceId", appareil.toStdString()},
                            {"etablissementId", premier}};
        const QByteArray autorisation = "Bearer " + credential.credential.toUtf8();
        // Sound first: the same request answers the catalogue before the change.
        const auto avant = poster("/lan/join/contexts", corps, {{"Authorization", autorisation}});
        ASSERT_TRUE(avant.has_value()) << c.nom;
        EXPECT_EQ(avant->statut, 200) << c.nom;
        EXPECT_EQ(avant->json()["contexts"]["establishments"].size(), 2u) << c.nom;

        if (!c.changement.isEmpty())
            boutique.db().execute(c.changement, {});
        if (c.revoquer)
            service.revokeDevice(appareil, entreprise);
        const auto r = poster("/lan/join/contexts", corps, {{"Authorization", autorisation}});
        ASSERT_TRUE(r.has_value()) << c.nom;
        EXPECT_EQ(r->statut, c.statut) << c.nom;
        attendEnveloppe(*r);
        EXPECT_EQ(r->json().value("error", std::string()), c.error) << c.nom;
        // Polled because the release may come after the reply has been read; a refused read must
        // free its slot just as a successful one does.
        EXPECT_TRUE(attendre(
            [&] { return serveur->serveur->runtime().deviceInFlight(QStringLiteral("7:") + appareil) == 0; },
            5000))
            << c.nom;
    }
}

// A device whose two slots are taken is refused in the envelope, asked to wait, and its slots
// are left as they were.
// A claim whose body stops short of its length, and a request whose headers never end, are
// both answered 408 once the body and idle times have passed on the server's clock; neither
// claims anything.
TEST_F(LanJoinRoutes, ARequestThatDoesNotArriveInTimeIsAnsweredTimeout) {
    const LanPairingRequest enAttente = demande();
    json reclamation = corpsPairing(enAttente, LanSecurityFixture::secret());
    reclamation["deviceId"] = "sha256:caisse-5";
    reclamation["deviceName"] = "Caisse 5";
    const QByteArray corps = QByteArray::fromStdString(reclamation.dump());

    ClientLan court = brut();
    ASSERT_TRUE(court.connecter());
    // Content-Length announces the full body but half is sent, leaving the server waiting for the
    // rest.
    court.ecrire("POST /lan/join/claim HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                 QByteArray::number(corps.size()) + "\r\n\r\n" + corps.left(corps.size() / 2));
    ClientLan lent = brut();
    ASSERT_TRUE(lent.connecter());
    // The head breaks off inside a header name, with no blank line, so no route can be chosen yet.
    lent.ecrire("POST /lan/join/claim HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
    // The short body's timer and the unfinished headers' idle timer are set.
    ASSERT_TRUE(attendre([&] { return serveur->horloge.enAttente() >= 2; }, 5000));
    // Had the clock moved before both timers were set, a late one would count from the moved time.
    // At 4999 both connections are still open; one more step reaches 5000 and brings the two
    // replies.
    serveur->avancer(4999);
    EXPECT_FALSE(court.fermee());
    EXPECT_FALSE(lent.fermee());
    serveur->avancer(1);

    const auto r = court.lire();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->statut, 408);
    attendEnveloppe(*r);
    EXPECT_EQ(r->json().value("code", std::string()), "TIMEOUT");
    EXPECT_EQ(r->json().value("error", std::string()), "Délai de requête dépassé.");
    EXPECT_TRUE(r->fermee);
    // Refused before any route: the listener's own reply, without the join envelope.
    const auto l = lent.lire();
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->statut, 408);
    EXPECT_EQ(l->json().value("code", std::string()), "TIMEOUT");
    EXPECT_TRUE(l->fermee);

    // A recorded claim would have a confirmation code, as in the pairing test; its absence shows
    // that the half-received body had no effect.
    EXPECT_TRUE(service.pairingStatus(enAttente.pairingId)->confirmationCode.isEmpty());
    ASSERT_TRUE(attendre([&] { return serveur->serveur->runtime().activeRequests() == 0; }, 5000));
}

TEST_F(LanJoinRoutes, ADeviceWithBothSlotsTakenIsAskedToWait) {
    const LanDeviceCredential hote = service.provisionHostCredential("hote", entreprise, {premier});
    const json corps = {{"serverId", identity.serverId.toStdString()},
                        {"entrepriseId", entreprise},
                        {"deviceId", "hote"},
                        {"etablissementId", premier}};
    LanHttpRuntime& runtime = serveur->serveur->runtime();
    // Takes both slots directly on the runtime, which avoids needing two requests held open at
    // once.
    runtime.enterDevice(QStringLiteral("7:hote"));
    runtime.enterDevice(QStringLiteral("7:hote"));
    const auto r =
        poster("/lan/join/contexts", corps, {{"Authorization", "Bearer " + hote.credential.toUtf8()}});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->statut, 429);
    attendEnveloppe(*r);
    EXPECT_EQ(r->code(), "RATE_LIMITED");
    EXPECT_EQ(r->entetes.value("retry-after"), "60");
    // Still 2: the refused request neither took a slot nor gave back one it did not hold.
    EXPECT_EQ(runtime.deviceInFlight(QStringLiteral("7:hote")), 2);
    // Each enterDevice above needs its leaveDevice; with the slots free, the same request is then
    // answered 200.
    runtime.leaveDevice(QStringLiteral("7:hote"));
    runtime.leaveDevice(QStringLiteral("7:hote"));
    const auto ensuite =
        poster("/lan/join/contexts", corps, {{"Authorization", "Bearer " + hote.credential.toUtf8()}});
    ASSERT_TRUE(ensuite.has_value());
    EXPECT_EQ(ensuite->statut, 200);
}

// The HTTP status is derived from the French sentence alone, so rewording a message can change its
// status. A shared opening does not decide it: "Contexte serveur ou entreprise refusé." gives 403,
// while "Contexte établissement non autorisé." gives 400.
TEST(LanJoinStatus, SentencesDecideTheStatus) {
    const QList<std::pair<QString, int>> cas = {
        {QStringLiteral("Méthode JOIN non autorisée."), 405},
        {QStringLiteral("Route JOIN inconnue."), 404},
        {QStringLiteral("Approbation serveur requise."), 409},
        {QStringLiteral("Pairing expiré."), 410},
        {QStringLiteral("Pairing déjà utilisé ou refusé."), 410},
        {QStringLiteral("Credential appareil refusé."), 403},
        {QStringLiteral("Contexte serveur ou entreprise refusé."), 403},
        {QStringLiteral("Serveur LAN indisponible."), 400},
        {QStringLiteral("Nonce invalide."), 400},
        {QStringLiteral("Contexte établissement non autorisé."), 400},
    };
    for (const auto& [message, statut] : cas)
        EXPECT_EQ(lanJoinStatusFor(message), statut) << message.toStdString();
}

} // namespace
