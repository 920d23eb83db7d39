#pragma once

#include "core/database_worker.h"
#include "core/secure_random.h"
#include "lan/http_lan_join_remote_api.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_context_catalog_service.h"
#include "lan/lan_join_http_handler.h"
#include "lan/lan_security_fixture.h"
#include "lan/support_lan.h"
#include "support/horloge_fixe.h"
#include "support/test_database.h"

#include <memory>

namespace zelvan::test {

// A principal device serving the real join routes on 127.0.0.1 under its own identity's
// certificate: its server database, its shop with the enterprise 7 ("ent-7") and two
// establishments, and a joining device (its secure storage, pairing store, join client and a
// clock of its own) in front of it.
class LanJoinServeurFixture : public LanSecurityFixture {
protected:
    LanJoinServeurFixture() {
        identity = identite();
        boutique.db().execute(
            "INSERT INTO entreprises (id, uuid, nomCommercial, raisonSociale, actif, "
            "dateCreation, dateModification) VALUES (?, 'ent-7', 'Boutique Awa', 'Awa SARL', "
            "1, 't', 't')",
            {entreprise});
        premier = etablissementServeur("etab-a", "COT");
        second = etablissementServeur("etab-b", "PNV");
        serveur = demarrer();
    }
    ~LanJoinServeurFixture() override {
        autreServeur.reset();
        serveur.reset();
        serveurWorker.attendreInactivite();
        boutiqueWorker.attendreInactivite();
    }

    // One more listener of the same principal device, on another free port.
    std::unique_ptr<ServeurLanDeTest> demarrer() {
        LanJoinHttpSetup setup;
        setup.security = &service;
        setup.securityWorker = &serveurWorker;
        setup.catalogueLoader = [this](const QString& serverId, const LanAuthenticatedDevice& device) {
            return catalogue.load(serverId, device);
        };
        setup.catalogueWorker = &boutiqueWorker;
        return std::make_unique<ServeurLanDeTest>(lanJoinHandler(std::move(setup)),
                                                  service.createSecurityContext());
    }

    qint64 etablissementServeur(const QString& uuid, const QString& code) {
        return boutique.db().rawInsert("INSERT INTO etablissements (uuid, entrepriseId, code, nom, actif, "
                                       "dateCreation, dateModification) VALUES (?, ?, ?, ?, 1, 't', 't')",
                                       {uuid, entreprise, code, "Boutique " + code});
    }

    static QUrl adresse(const ServeurLanDeTest& s) {
        return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(s.port()));
    }
    QUrl endpoint() const { return adresse(*serveur); }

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

    // The joining device's clock reads the principal device's moment unless a test moves it.
    HorlogeFixe horlogeClient{horloge.maintenantMicros()};

    TestDatabase boutique{TestDatabase::Depart::Modele};
    DatabaseWorker serveurWorker;
    DatabaseWorker boutiqueWorker;
    LanContextCatalogService catalogue{boutique.helper()};
    LanServerIdentity identity;
    qint64 premier = 0;
    qint64 second = 0;
    std::unique_ptr<ServeurLanDeTest> serveur;
    std::unique_ptr<ServeurLanDeTest> autreServeur;

    SecretStoreMemoire secretsClient;
    LanConfigurationRevision revision;
    LanClientPairingStore pairingsClient{secretsClient, revision};
    HttpLanJoinRemoteApi api{pairingsClient, SecureRandom::systeme(), std::chrono::seconds(15)};
};

} // namespace zelvan::test
