/*
 * Drives the join page of a second device against a running host server, from the pasted code to
 * an adopted context. A click hands work to the thread fil, which claims the code, polls for
 * approval and reads the contexts, while the test thread waits for busy() to fall. The injected
 * approvalDelay replaces the pause between polls: it counts pauses and runs pendantPause, where
 * the tests act as the administrator or move the host's clock. That hook must be in place before
 * the click. db() is the host's database and poste.db() the joining device's.
 */
#include "core/enterprise_context_service.h"
#include "core/settings_store.h"
#include "lan/lan_context_adoption_service.h"
#include "lan/lan_join_client_service.h"
#include "lan/lan_join_serveur_fixture.h"
#include "lan/nsd_lan_discovery_service.h"
#include "lan/ui/lan_join_client_page.h"
#include "platform/in_process_lan_discovery_backend.h"
#include "security/services_securite.h"
#include "security/ui/permission_guard.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "sync_engine/synchronisation_mode.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/select_field.h"
#include "ui/lists/list_tile_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Publishes no session restriction, so the context service works without one.
class SansRestriction : public SourceRestrictionSession {
public:
    std::optional<RestrictionSession> restrictionPubliee() const override { return std::nullopt; }
};

// The principal device of the fixture on 127.0.0.1, announced in an in-process registry, and
// a joining device in front of it: its shop database, pairing store, join client, discovery,
// adoption and synchronisation settings, all called by the page on a thread of their own as
// the sync thread calls them. The page is shown at 1024x768 to an administrator.
class LanJoinClientPageTest : public LanJoinServeurFixture {
protected:
    // The rights must be published before a page opens, since its guard depends on them, and the
    // thread must run before a page hands it work.
    LanJoinClientPageTest() {
        langue(QStringLiteral("fr"));
        publierDroits({QStringLiteral("parametres.voir"), QStringLiteral("parametres.modifier")});
        fil.start();
    }

    // Pages go first, while their thread still runs; pending events then get time to drain, and
    // the thread is stopped and joined. Members such as client and adoption are destroyed after
    // this body, so no worker call can still reach them. The session is cleared last, once no page
    // is left to react to it.
    ~LanJoinClientPageTest() override {
        for (auto& p : pages)
            p.reset();
        laisserTourner(50);
        fil.quit();
        fil.wait();
        services->securite().session().setValue(std::nullopt);
    }

    // The tests compare the page's sentences in French, so the change is delivered to listeners
    // before going on.
    void langue(const QString& code) {
        services->core().reglages().languageNotifier().setValue(code);
        QCoreApplication::processEvents();
    }

    // The enterprise of the principal device, already on this device under its uuid.
    void memesUuids() {
        // Adoption can match the host's enterprise on the uuid ent-7, so no separate enterprise
        // has to be created. rawInsert returns the new row id, which the second insert binds as
        // its entrepriseId.
        const qint64 e = poste.db().rawInsert(
            "INSERT INTO entreprises (uuid, nomCommercial, raisonSociale, actif, dateCreation, "
            "dateModification) VALUES ('ent-7', 'Chez Awa', 'Chez Awa', 1, '2026-01-01T08:00:00', "
            "'2026-01-01T08:00:00')");
        poste.db().rawInsert(
            "INSERT INTO etablissements (uuid, entrepriseId, code, nom, actif, dateCreation, "
            "dateModification) VALUES ('etab-a', ?, 'COT', 'Cotonou local', 1, "
            "'2026-01-01T08:00:00', '2026-01-01T08:00:00')",
            {e});
    }

    // Announces a host under the given sid, which the page then reports as selectedServer() when
    // it is the one found.
    void annoncer(const QString& sid, const QString& nom, quint16 port) {
        LanServiceAnnouncement a;
        a.name = nom;
        a.host = QStringLiteral("localhost");
        a.port = port;
        a.addresses = {QStringLiteral("127.0.0.1")};
        a.txt = {{"sid", sid.toUtf8()}, {"name", nom.toUtf8()}, {"ent", "7"}};
        registre->announce(a, NsdLanDiscoveryService::serviceType());
    }

    // Hands the page pointers to the fixture's members, so a page must not outlive them. With
    // premiereSynchro false, onContextAdopted stays empty and the page can't run the first
    // synchronisation itself.
    LanJoinClientPageSetup setup(bool premiereSynchro = true) {
        LanJoinClientPageSetup s;
        s.join = &client;
        s.discovery = &decouverte;
        s.adoption = &adoption;
        s.pairings = &pairingsClient;
        s.settings = &reglages;
        // Every page gets the same device id, so two pages of one test are one device to the host.
        s.deviceId = [] { return QStringLiteral("sha256:") + QString(64, QLatin1Char('a')); };
        s.deviceName = QStringLiteral("ZelVan linux");
        if (premiereSynchro)
            s.onContextAdopted = [this](std::function<void(std::exception_ptr)> fin) {
                ++premieresSynchros;
                // A null exception_ptr reports success, here before the callback has even
                // returned.
                fin(nullptr);
            };
        s.thread = &fil;
        s.clock = &horlogeClient;
        // Runs on fil and doesn't sleep, so a full wait of thirty polls stays short. pauses counts
        // from the start of the test and is not reset when a wait is restarted.
        s.approvalDelay = [this](std::chrono::milliseconds) {
            ++pauses;
            // The host's requests stay alive for the whole wait, as its clock moves with ours.
            if (pendantPause)
                pendantPause(pauses.load());
        };
        return s;
    }

    // The page is owned by pages; the returned pointer stays valid until that entry is reset, even
    // if the vector grows. Opening already starts work, such as discovery or a proposal from a
    // held pairing, so this waits for the page to be free before returning.
    LanJoinClientPage* ouvrir(LanJoinClientPageSetup s) {
        auto page =
            std::make_unique<LanJoinClientPage>(std::move(s), services->securite().contexteSecurite());
        page->resize(1024, 768);
        page->show();
        pages.push_back(std::move(page));
        attendreLibre(pages.back().get());
        return pages.back().get();
    }
    LanJoinClientPage* ouvrir() { return ouvrir(setup()); }

    // Events are processed first so that queued work can begin before busy() is read. A failed
    // ASSERT leaves this helper but not the calling test, so callers still have to assert on the
    // page's state themselves.
    static void attendreLibre(LanJoinClientPage* p) {
        laisserTourner(5);
        ASSERT_TRUE(attendre([p] { return !p->busy(); }, 15000)) << p->message().toStdString();
    }

    void coller(LanJoinClientPage* p, const QString& texte) {
        p->findChild<ChampMultiligne*>(QStringLiteral("lan-join-code"))->setText(texte);
    }
    // Returns after the claim and the entire approval wait, so a decision taken during that wait
    // has to come from pendantPause.
    void demander(LanJoinClientPage* p) {
        cliquer(p, QStringLiteral("lan-join-claim"));
        attendreLibre(p);
    }

    // The code the server page shows for a new request, as its text.
    QString nouveauCode(LanPairingRequest* sortie = nullptr) {
        // Creates the request on the host; sortie receives it when the test needs its pairingId,
        // nonce or expiry later.
        const LanPairingRequest r = demande();
        if (sortie)
            *sortie = r;
        return code(r).encode();
    }

    // Counts claims in the host's own table, so zero shows that no claim got through.
    qint64 revendiquees() {
        return db()
            .scalar("SELECT COUNT(*) FROM lan_pairing_requests WHERE claimedAtUtc IS NOT NULL")
            ->toLongLong();
    }
    // Reads the joining device's settings, the same store that the reglages member writes to.
    std::optional<QString> reglage(const QString& cle) { return SettingsStore::lire(poste.db(), cle); }

    ServicesDeTest services;
    // Declaration order matters from here on: registre feeds backend, backend feeds decouverte,
    // and poste and sansRestriction feed contextes, which feeds adoption. Members are built in
    // this order and destroyed in reverse.
    QThread fil;
    std::shared_ptr<InProcessLanDiscoveryRegistry> registre =
        std::make_shared<InProcessLanDiscoveryRegistry>();
    InProcessLanDiscoveryBackend backend{registre};
    // The delay does nothing, so discovery's pauses cost no time.
    NsdLanDiscoveryService decouverte{backend, [](std::chrono::milliseconds) {}};
    LanJoinClientService client{api, pairingsClient, horlogeClient};
    TestDatabase poste{TestDatabase::Depart::Modele};
    SansRestriction sansRestriction;
    EnterpriseContextService contextes{poste.helper(), sansRestriction, horlogeClient};
    // Rights for the adoption and settings services; those of the page's guard come from
    // publierDroits.
    AutorisationsDeTest droits{{QStringLiteral("parametres.modifier")}};
    // Gets the contexts from the host through api, with the pairing and its credential, and adopts
    // into poste.
    LanContextAdoptionService adoption{
        pairingsClient,
        poste.helper(),
        contextes,
        droits,
        [this](const LanClientPairing& p, const QString& credential) { return api.contexts(p, credential); },
        horlogeClient};
    SynchronisationSettingsService reglages{
        [this](const QString& cle) { return SettingsStore::lire(poste.db(), cle); },
        [this](const QString& cle, const QString& valeur) {
            SettingsStore::ecrire(poste.db(), cle, valeur, "t");
        },
        droits};
    // Atomic because fil increments it while the test thread reads it.
    std::atomic<int> pauses{0};
    // Called on fil, so the tests replace it only while no wait is running.
    std::function<void(int)> pendantPause;
    std::atomic<int> premieresSynchros{0};
    std::vector<std::unique_ptr<LanJoinClientPage>> pages;
};

} // namespace

// The whole join of a device whose enterprise the principal device shares: one server found
// and selected, the code pasted, both screens agree on the confirmation code, the approval
// leads to the one-establishment proposal, adopted at once, turned hybride, first run, ready.
TEST_F(LanJoinClientPageTest, APastedCodeIsClaimedApprovedAdoptedAndTheDeviceIsReady) {
    memesUuids();
    annoncer(identity.serverId, QStringLiteral("ZelVan Boutique Awa"), serveur->port());
    LanPairingRequest requete;
    const QString texte = nouveauCode(&requete);
    // The administrator approves while the joining device waits, at its second pause.
    QString confirmationServeur;
    // The first two polls find the request pending; the approval falls in the pause before the
    // third. The confirmation code is read from the list of pending requests, so before approving.
    pendantPause = [&](int n) {
        horloge.regler(horlogeClient.maintenantMicros());
        if (n == 2) {
            confirmationServeur = service.listPendingPairings().value(0).confirmationCode;
            service.approvePairing({premier}, requete.pairingId);
        }
    };
    LanJoinClientPage* page = ouvrir();
    ASSERT_EQ(page->servers().size(), 1);
    EXPECT_EQ(page->selectedServer(), identity.serverId);
    EXPECT_EQ(page->message(), "Poste principal trouvé. Scannez ou collez son code d’association sécurisé.");
    auto* tuile = page->findChild<ListTileCard*>(QStringLiteral("lan-join-server"));
    ASSERT_NE(tuile, nullptr);
    EXPECT_TRUE(tuile->property("selected").toBool());
    verifierNomsAccessibles(page);
    capturer(page, QStringLiteral("join-found"));

    // The spaces and the line break around the code must be ignored, as pasted text often carries
    // some.
    coller(page, QStringLiteral("  ") + texte + QStringLiteral("\n"));
    demander(page);
    EXPECT_EQ(confirmationServeur.size(), 6);
    EXPECT_EQ(page->confirmationCode(), confirmationServeur);
    EXPECT_TRUE(page->ready()) << page->message().toStdString();
    EXPECT_EQ(page->message(), "Ce poste est prêt");
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("lan-join-ready"))->isVisibleTo(page));
    EXPECT_EQ(premieresSynchros.load(), 1);
    EXPECT_EQ(reglage(LanContextAdoptionService::bindingKey("ent-7")), identity.serverId);
    const qint64 e = poste.db().scalar("SELECT id FROM entreprises WHERE uuid = 'ent-7'")->toLongLong();
    const qint64 t = poste.db().scalar("SELECT id FROM etablissements WHERE uuid = 'etab-a'")->toLongLong();
    // The key is built from the joining device's own row ids, looked up by uuid above, not from
    // the host's ids.
    EXPECT_EQ(reglage(SynchronisationSettingsService::cle(e, t)), "hybride");
    EXPECT_EQ(db().scalar("SELECT status FROM lan_devices WHERE deviceId = ?",
                          {QStringLiteral("sha256:") + QString(64, QLatin1Char('a'))})
                  ->toString(),
              "active");
    // The claim secret and the credential never show.
    const QString credential = pairingsClient.token();
    ASSERT_FALSE(credential.isEmpty());
    // findChildren also returns hidden and nested widgets, so panels that aren't on screen are
    // checked too.
    for (auto* w : page->findChildren<QWidget*>()) {
        EXPECT_FALSE(w->accessibleName().contains(requete.nonce));
        EXPECT_FALSE(w->accessibleName().contains(credential));
    }
    verifierNomsAccessibles(page);
    capturer(page, QStringLiteral("join-ready"));
}

// Codes that must never reach the server: each shows its own sentence and sends nothing.
TEST_F(LanJoinClientPageTest, ABadCodeFailsBeforeAnyRequestWithItsOwnSentence) {
    annoncer(identity.serverId, QStringLiteral("ZelVan Boutique Awa"), serveur->port());
    LanPairingRequest requete;
    const QString bon = nouveauCode(&requete);
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(bon.toStdString());
    // Copies the valid code and changes one field, so a case can fail on that field alone.
    auto variante = [&](const char* cle, const nlohmann::ordered_json& valeur) {
        nlohmann::ordered_json j = json;
        j[cle] = valeur;
        return QString::fromStdString(j.dump());
    };
    struct Cas {
        const char* nom;
        QString texte;
        const char* attendu;
    };
    // The cases go through the same page one after another, so each also shows that the failure
    // before it left no contract behind.
    const QList<Cas> cas = {
        {"pas du JSON", QStringLiteral("bonjour"), "Code de connexion ZelVan invalide."},
        {"autre schéma", variante("schema", "AUTRE"), "Code ZelVan incompatible."},
        {"expiré", variante("expiresAtUtc", "2020-01-01T00:00:00.000Z"), "Ce code de connexion a expiré."},
        {"autre port", variante("port", serveur->port() + 1), "Paramètres HTTPS du code invalides."},
        {"autre poste principal", variante("serverId", "srv-autre"),
         "Le code ne correspond pas au poste principal sélectionné."},
    };
    LanJoinClientPage* page = ouvrir();
    // The last case needs a selected server to disagree with: srv-autre is refused because it
    // isn't the announced one.
    ASSERT_EQ(page->selectedServer(), identity.serverId);
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        coller(page, k.texte);
        demander(page);
        EXPECT_EQ(page->message(), QString::fromUtf8(k.attendu));
        EXPECT_FALSE(page->hasContract());
        EXPECT_EQ(revendiquees(), 0);
    }
    capturer(page, QStringLiteral("join-bad-code"));
}

// The administrator's refusal and the request's expiry each end the wait with their own
// sentence; an expired request never reads as refused.
TEST_F(LanJoinClientPageTest, RefusalAndExpiryEndTheWaitWithTheirOwnSentence) {
    struct Cas {
        const char* nom;
        std::function<void(const LanPairingRequest&)> decision;
        const char* attendu;
    };
    // The host's clock counts microseconds: the expiry in milliseconds times 1000, plus 1, is one
    // microsecond past it.
    const QList<Cas> cas = {
        {"refusée", [&](const LanPairingRequest& r) { service.rejectPairing(r.pairingId); },
         "La demande a été refusée."},
        {"expirée",
         [&](const LanPairingRequest& r) { horloge.regler(r.expiresAtUtc.toMSecsSinceEpoch() * 1000 + 1); },
         "Demande expirée."},
    };
    LanJoinClientPage* page = ouvrir();
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        // Lines the host's clock up with the device's before a new request is made, whatever an
        // earlier case did to it.
        horloge.regler(horlogeClient.maintenantMicros());
        LanPairingRequest requete;
        coller(page, nouveauCode(&requete));
        // requete is captured by reference and lives for one round. demander returns once the wait
        // is over, so the hook runs while it is still in scope.
        pendantPause = [&](int) { k.decision(requete); };
        demander(page);
        EXPECT_EQ(page->message(), QString::fromUtf8(k.attendu));
        // Neither ending may leave a stored pairing or a proposal behind.
        EXPECT_FALSE(pairingsClient.loadActive().has_value());
        EXPECT_FALSE(page->proposal().has_value());
    }
}

// Thirty pending polls end the wait without a failure; "Relancer l'attente" polls thirty more
// times, and an approval then leads to the proposal.
TEST_F(LanJoinClientPageTest, AWaitThatTimesOutCanBeRestartedAndThenApproved) {
    pendantPause = [&](int) { horloge.regler(horlogeClient.maintenantMicros()); };
    // Nothing was announced, so discovery finds no server; the pasted code alone is still enough
    // to reach the host.
    LanJoinClientPage* page = ouvrir();
    EXPECT_EQ(page->message(),
              "Aucun poste principal trouvé. Vérifiez que les appareils utilisent le même réseau.");
    capturer(page, QStringLiteral("join-discovering-none"));
    LanPairingRequest requete;
    coller(page, nouveauCode(&requete));
    demander(page);
    EXPECT_EQ(page->message(),
              "L’approbation prend plus de temps que prévu. Vous pouvez relancer l’attente.");
    // Pauses fall between polls and none follows the last one: 30 polls give 29 pauses.
    EXPECT_EQ(pauses.load(), LanJoinApprovalWaiter::maxPolls - 1);
    auto* relancer = page->findChild<QWidget*>(QStringLiteral("lan-join-retry"));
    EXPECT_TRUE(relancer->isVisibleTo(page));
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("lan-join-confirmation"))->isVisibleTo(page));
    verifierNomsAccessibles(page);
    capturer(page, QStringLiteral("join-timed-out"));

    // Both establishments granted: a proposal of two, nothing adopted without a tap.
    pendantPause = [&](int n) {
        horloge.regler(horlogeClient.maintenantMicros());
        // The counter stands at 29 when the wait restarts, so 30 + 3 is the fourth pause of the
        // second wait, and its fifth poll reads the approval.
        if (n == LanJoinApprovalWaiter::maxPolls + 3)
            service.approvePairing({premier, second}, requete.pairingId);
    };
    cliquer(page, QStringLiteral("lan-join-retry"));
    attendreLibre(page);
    ASSERT_TRUE(page->proposal().has_value()) << page->message().toStdString();
    EXPECT_EQ(
        page->message(),
        "Entreprise trouvée : Boutique Awa. 2 établissements proposés. Confirmez le contexte à adopter.");
    EXPECT_EQ(page->selectedEstablishment(), "etab-a");
    // A proposal alone must not bind the enterprise to the host.
    EXPECT_FALSE(reglage(LanContextAdoptionService::bindingKey("ent-7")).has_value());
    auto* choix = page->findChild<SelectField*>(QStringLiteral("lan-join-establishment"));
    ASSERT_NE(choix, nullptr);
    EXPECT_EQ(choix->comboBox()->count(), 2);
    verifierNomsAccessibles(page);
    capturer(page, QStringLiteral("join-proposal"));
}

// A device of another enterprise: the adoption asks for the separate creation first, then
// adopts the chosen establishment once the box is ticked.
TEST_F(LanJoinClientPageTest, ADistinctEnterpriseIsAdoptedOnlyOnceConfirmed) {
    // memesUuids() isn't called here, so the host's enterprise has no counterpart on this device.
    LanPairingRequest requete;
    const QString texte = nouveauCode(&requete);
    // Approves in the first pause; the next poll ends the wait, so the hook doesn't approve a
    // second time. Granting two establishments keeps the page from adopting by itself.
    pendantPause = [&](int) {
        horloge.regler(horlogeClient.maintenantMicros());
        service.approvePairing({premier, second}, requete.pairingId);
    };
    LanJoinClientPage* page = ouvrir(setup(false));
    coller(page, texte);
    demander(page);
    ASSERT_TRUE(page->proposal().has_value()) << page->message().toStdString();
    // etab-b is not the preselected one, so the last expectation shows that the choice was
    // followed.
    page->selectEstablishment(QStringLiteral("etab-b"));
    // Counted just before the first tap, to show that the adoption held back for confirmation
    // created no enterprise.
    const qint64 avant = poste.db().scalar("SELECT COUNT(*) FROM entreprises")->toLongLong();
    cliquer(page, QStringLiteral("lan-join-adopt"));
    attendreLibre(page);
    EXPECT_EQ(page->message(),
              "Entreprise distincte : confirmez sa création séparée. Aucune fusion ne sera effectuée.");
    EXPECT_EQ(poste.db().scalar("SELECT COUNT(*) FROM entreprises")->toLongLong(), avant);
    EXPECT_FALSE(reglage(LanContextAdoptionService::bindingKey("ent-7")).has_value());
    capturer(page, QStringLiteral("join-distinct"));

    page->findChild<QCheckBox*>(QStringLiteral("lan-join-distinct"))->setChecked(true);
    cliquer(page, QStringLiteral("lan-join-adopt"));
    attendreLibre(page);
    // Without a first-run callback, the page says to run synchronisation by hand.
    EXPECT_EQ(page->message(), "Contexte adopté. Lancez la synchronisation pour terminer le bootstrap.");
    EXPECT_FALSE(page->ready());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("lan-join-ready"))->isVisibleTo(page));
    EXPECT_EQ(reglage(LanContextAdoptionService::bindingKey("ent-7")), identity.serverId);
    EXPECT_EQ(contextes.contexte().value()->etablissement.uuid, "etab-b");
}

// A code already claimed cannot be claimed again from another page; a revoked device's next
// proposal reads the revocation.
TEST_F(LanJoinClientPageTest, AReplayedClaimIsRefusedAndARevokedDeviceIsToldSo) {
    memesUuids();
    LanPairingRequest requete;
    const QString texte = nouveauCode(&requete);
    // The first page's wait times out with its claim pending; the second page then pastes the
    // same code.
    pendantPause = [&](int) { horloge.regler(horlogeClient.maintenantMicros()); };
    // Both pages share one device id and one pairing store, yet the second is refused: what counts
    // is that the request is already claimed.
    LanJoinClientPage* premiere = ouvrir();
    LanJoinClientPage* seconde = ouvrir();
    coller(premiere, texte);
    demander(premiere);
    ASSERT_TRUE(premiere->hasContract());
    coller(seconde, texte);
    demander(seconde);
    EXPECT_EQ(seconde->message(), "Ce code JOIN a déjà été revendiqué par un autre appareil.");
    EXPECT_FALSE(seconde->hasContract());
    EXPECT_TRUE(seconde->confirmationCode().isEmpty());

    service.approvePairing({premier}, requete.pairingId);
    // The approval is already given when the wait restarts. Reaching ready also shows that the
    // refused replay left the first claim usable.
    cliquer(premiere, QStringLiteral("lan-join-retry"));
    attendreLibre(premiere);
    ASSERT_TRUE(premiere->ready()) << premiere->message().toStdString();

    // Revocation changes the host's row; the device keeps its pairing and credential and learns of
    // it at its next call.
    service.revokeDevice(QStringLiteral("sha256:") + QString(64, QLatin1Char('a')), entreprise);
    EXPECT_EQ(db().scalar("SELECT status FROM lan_devices WHERE deviceId = ?",
                          {QStringLiteral("sha256:") + QString(64, QLatin1Char('a'))})
                  ->toString(),
              "revoked");
    // Opening the page again proposes the held pairing, which the principal device now refuses.
    LanJoinClientPage* apres = ouvrir();
    EXPECT_EQ(apres->message(), "Credential appareil refusé.");
    EXPECT_FALSE(apres->proposal().has_value());
}

// Closing the page during the wait stops the polling at once; nothing comes back to it.
TEST_F(LanJoinClientPageTest, ClosingThePageDuringTheWaitStopsPolling) {
    pendantPause = [&](int) {
        horloge.regler(horlogeClient.maintenantMicros());
        // The real sleep leaves time to close the page during the wait: without it, all 29 pauses
        // could be over before the test thread sees the second.
        QThread::msleep(20);
    };
    LanJoinClientPage* page = ouvrir();
    coller(page, nouveauCode());
    // Clicks directly, because demander would block until the wait had ended.
    cliquer(page, QStringLiteral("lan-join-claim"));
    ASSERT_TRUE(attendre([&] { return pauses.load() >= 2; }));
    EXPECT_TRUE(page->waiting());
    capturerEnAttente(page, QStringLiteral("join-waiting"));
    // Destroys the page while fil may be inside a poll or a pause. The entry in pages becomes
    // null, and the destructor's second reset does nothing to it.
    pages.back().reset();
    laisserTourner(100);
    const int apres = pauses.load();
    laisserTourner(200);
    // At 20 ms a pause, polling that went on would add up to ten pauses in 200 ms; one is allowed
    // for a pause already under way.
    EXPECT_LE(pauses.load(), apres + 1);
    EXPECT_LT(pauses.load(), LanJoinApprovalWaiter::maxPolls - 1);
}

TEST_F(LanJoinClientPageTest, WithoutTheSettingsRightThePageIsRefused) {
    // Replaces the rights published by the constructor, before the page opens. A refused page must
    // not even start looking for servers.
    publierDroits({QStringLiteral("ventes.creer")});
    LanJoinClientPage* page = ouvrir();
    EXPECT_FALSE(page->garde()->accesAccorde());
    EXPECT_EQ(registre->browsesStarted(), 0);
}
