// One sale between two joining devices: device A records a sale at its checkout, its run pushes
// it to the principal device over loopback HTTPS, and device B's run pulls it and applies it to
// its own database, both runs the program's own (status, claim, push, acknowledgements, paged
// pull, projection). The baseline sends the same request bytes over one bare TLS socket to a
// server that answers each with the same reply bytes, and nothing else.
#include "app/application_services.h"
#include "banc.h"
#include "banc_donnees.h"
#include "banc_lan.h"
#include "cash/services_caisse.h"
#include "catalogue/produit.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/services_core.h"
#include "envoi_tls_brut.h"
#include "lan/serveur_lan_scripte.h"
#include "releve_ratios.h"
#include "sales/ligne_panier.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "sync/sync_wire.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_hybride_service.h"
#include "sync_engine/synchronisation_mode.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvan;
using mesure::Appareil;
using mesure::Poste;
using mesure::Principal;

namespace {

// PasserelleEnregistree stands between a device's run and its real gateway, and rebuilds each
// status, push and pull as a request and a reply in bytes. After each sale that reached device B,
// BM_VenteAllerRetour copies the two devices' recordings into the shared fixture.
// BM_VenteAllerRetourTlsNu then sends those requests to the scripted server, which hands out the
// recorded replies in order. The two lists must therefore stay aligned by index from recording to
// replay.
constexpr int kProduits = 10;

// The requests a run sends and the replies it reads, as bytes on the wire, beside the real
// exchange.
class PasserelleEnregistree : public SynchronisationRemoteGateway {
public:
    PasserelleEnregistree(Poste& poste, QString serverId) : m_poste(poste), m_serverId(std::move(serverId)) {}

    // result() blocks until the real answer is in and leaves it in the future, so the caller
    // receives a future that is already finished and can still be read. If the real call ends in
    // an exception, result() rethrows it and nothing is recorded.
    QFuture<SyncServerStatus> status(const SyncAuthContext& c) override {
        auto futur = m_poste.gateway->status(c);
        const SyncServerStatus s = futur.result();
        noter("GET", "/sync/status", {}, SyncResponseEnvelope::wrap(m_serverId, s.toJson()).dump());
        return futur;
    }
    QFuture<SyncPushResult> push(const SyncPushBatch& lot) override {
        auto futur = m_poste.gateway->push(lot);
        const SyncPushResult r = futur.result();
        // The reply is encoded again from the parsed result, inside the envelope that carries the
        // server id, and is not a capture of the bytes received.
        noter("POST", "/sync/push", lot.toJson().dump(),
              SyncResponseEnvelope::wrap(m_serverId, r.toJson()).dump());
        return futur;
    }
    QFuture<SyncPullResult> pull(const SyncAuthContext& c, const std::optional<QString>& curseur,
                                 std::optional<int> limite) override {
        auto futur = m_poste.gateway->pull(c, curseur, limite);
        const SyncPullResult page = futur.result();
        // encode takes the server id itself, so the page is not wrapped here as the two other
        // replies are.
        noter("POST", "/sync/pull", syncPullRequestJson(c, curseur, limite).dump(), page.encode(m_serverId));
        return futur;
    }
    // Forwarded without being recorded, so a replay holds status, push and pull exchanges and no
    // snapshot page.
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& c, const SyncBootstrapPage& p) override {
        return m_poste.gateway->bootstrap(c, p);
    }

    // Goes into the Host header of the recorded requests. It stays 0 until BancAllerRetour sets it
    // to the scripted server's port, which must happen before the first recorded run.
    quint16 port = 0;
    std::vector<QByteArray> requetes;
    std::vector<QByteArray> reponses;

private:
    // Appends one request and its reply, which keeps the two lists the same length. Content-Length
    // counts the bytes of the UTF-8 body, not its characters, and is 0 for the status request. The
    // keep-alive header suits a replay that sends all requests over one socket.
    void noter(const char* methode, const char* chemin, const std::string& corps,
               const std::string& reponse) {
        const QByteArray c = QByteArray::fromStdString(corps);
        requetes.push_back(QByteArray(methode) + ' ' + chemin +
                           " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                           "\r\nauthorization: Bearer " + m_poste.credential.toUtf8() +
                           "\r\nx-zelvan-device-id: " + m_poste.deviceId.toUtf8() +
                           "\r\nx-zelvan-entreprise-id: 1\r\nx-zelvan-etablissement-id: 1\r\ncontent-type: "
                           "application/json; charset=utf-8\r\nconnection: keep-alive\r\nContent-Length: " +
                           QByteArray::number(c.size()) + "\r\n\r\n" + c);
        reponses.push_back(QByteArray::fromStdString(reponse));
    }

    Poste& m_poste;
    QString m_serverId;
};

std::unique_ptr<SynchronisationRemoteGateway> enregistrer(Poste& poste, const QString& serverId) {
    return std::make_unique<PasserelleEnregistree>(poste, serverId);
}

// The cast is not checked at run time. It holds because both devices of this bench are built with
// enregistrer, and would be undefined behaviour for a device given another gateway.
PasserelleEnregistree& enregistree(Appareil& appareil) {
    return static_cast<PasserelleEnregistree&>(*appareil.enveloppe);
}

// Clears what the device's gateway recorded, then runs once.
void executer(Appareil& appareil) {
    // Without clearing, the recordings would pile up from run to run and the replay would cover
    // more than one sale.
    enregistree(appareil).requetes.clear();
    enregistree(appareil).reponses.clear();
    appareil.run->synchroniserMaintenant();
}

// principal is declared before the two devices because both are built on it, and it is destroyed
// after them for the same reason.
struct BancAllerRetour {
    Principal principal;
    Appareil a{principal, QStringLiteral("appareil-a"), kProduits, enregistrer};
    Appareil b{principal, QStringLiteral("appareil-b"), kProduits, enregistrer};
    test::ServeurLanScripte nu;
    std::vector<QByteArray> requetes;
    std::vector<QByteArray> reponses;
    size_t suivante = 0;
    QString derniere;

    BancAllerRetour() {
        enregistree(a).port = enregistree(b).port = nu.port();
        // The principal device knows the products both devices hold.
        SyncPushBatch produits{a.poste.contexte(), {}};
        for (int p = 1; p <= kProduits; ++p) {
            SyncOutboxEvent e;
            e.eventId = QStringLiteral("evt-produit-%1").arg(p);
            e.entityType = QStringLiteral("product");
            e.entityId = QStringLiteral("product-%1").arg(p);
            e.operation = SyncOperation::Create;
            // QString::arg replaces all the occurrences of %1 at once, so p = 3 gives product-3
            // and Produit 3.
            e.payload =
                QStringLiteral(
                    R"({"syncId":"product-%1","nom":"Produit %1","prixAchat":500,"prixVente":750,"stock":1000000000})")
                    .arg(p);
            e.createdAtUtc = e.updatedAtUtc = QStringLiteral("2026-12-17T08:00:00.000Z");
            e.sourceDeviceId = a.poste.deviceId;
            e.entrepriseId = 1;
            e.etablissementId = 1;
            e.localVersion = 1;
            produits.events << e;
        }
        // Sent through the device's inner gateway, so it passes by both the outbox and the
        // recorder. Waiting for the result puts the products on the principal device before either
        // device runs.
        a.poste.gateway->push(produits).result();
        // Each device's first run takes the snapshot; later runs start from its cursor.
        executer(a);
        executer(b);
        // The n-th request gets the n-th recorded reply, whatever it asks. Past the end of the
        // list the server still answers 200, with an empty body.
        nu.repondre([this](const test::RequeteRecue&) {
            const QByteArray corps = suivante < reponses.size() ? reponses[suivante] : QByteArray();
            ++suivante;
            return test::Scenario{200, corps};
        });
    }

    // The product is read again before each sale, so the cart line is made from the row as it
    // stands after the previous one. Product 1 must exist, since the result is dereferenced
    // unchecked. QuantiteX2 counts double, so 2 means one unit. The reference is kept for vueSurB.
    void vendre() {
        ApplicationServices& s = a.base.services();
        const Produit p = Produit::fromMap(*s.database().worker().executer([&] {
            return s.database().database()->firstRow(QStringLiteral("SELECT * FROM produits WHERE id = 1"));
        }));
        derniere = s.database()
                       .worker()
                       .executer([&] {
                           return s.ventes().ventes().enregistrerVenteAvecDetails(
                               std::nullopt, std::nullopt, {LignePanier(p, QuantiteX2(2))},
                               QStringLiteral("ESPECES"));
                       })
                       .reference;
    }
    // Requires exactly one row: a count of 0 means that the sale did not arrive, and a count of 2
    // that it was applied twice.
    bool vueSurB() {
        ApplicationServices& s = b.base.services();
        return s.database().worker().executer([&] {
            return s.database()
                       .database()
                       ->scalar(QStringLiteral("SELECT COUNT(*) FROM ventes_groupes WHERE reference = ?"),
                                {derniere})
                       ->toLongLong() == 1;
        });
    }

    bool envoyerBrut() {
        // Rewinds the replies before the requests go out. Without this a second replay would start
        // past the end and receive empty bodies.
        suivante = 0;
        return mesure::envoyerRequetesTlsBrutes(nu.port(), requetes);
    }
};

// Made on first use, torn down by main while the application object still runs the threads.
std::unique_ptr<BancAllerRetour>& instanceBanc() {
    static std::unique_ptr<BancAllerRetour> instance;
    return instance;
}

BancAllerRetour& banc() {
    if (!instanceBanc())
        instanceBanc() = std::make_unique<BancAllerRetour>();
    return *instanceBanc();
}

// Recording the sale and checking its arrival are done with the timer paused, so the two runs make
// up the measured time. A must run before B, because B can pull the sale only once A has pushed
// it.
void BM_VenteAllerRetour(benchmark::State& state) {
    BancAllerRetour& b = banc();
    for (auto _ : state) {
        state.PauseTiming();
        b.vendre();
        state.ResumeTiming();
        executer(b.a);
        executer(b.b);
        state.PauseTiming();
        if (!b.vueSurB()) {
            state.SkipWithError("the sale did not reach device B");
            return;
        }
        // A's exchanges come first and then B's, in the same order for requests and replies, which
        // keeps the indexes paired. Each turn overwrites the previous one, so the baseline replays
        // the last sale.
        b.requetes = enregistree(b.a).requetes;
        b.requetes.insert(b.requetes.end(), enregistree(b.b).requetes.begin(),
                          enregistree(b.b).requetes.end());
        b.reponses = enregistree(b.a).reponses;
        b.reponses.insert(b.reponses.end(), enregistree(b.b).reponses.begin(),
                          enregistree(b.b).reponses.end());
        state.ResumeTiming();
    }
}

void BM_VenteAllerRetourTlsNu(benchmark::State& state) {
    BancAllerRetour& b = banc();
    if (b.requetes.empty()) {
        state.SkipWithError("no exchange recorded");
        return;
    }
    for (auto _ : state)
        if (!b.envoyerBrut()) {
            state.SkipWithError("bare TLS exchange failed");
            return;
        }
}

} // namespace

// Each device stays under the principal device's 180 requests a minute: 30 runs of a few
// requests each, past which the listener answers 429 as it would to any device.
BENCHMARK(BM_VenteAllerRetour)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
// Registered second because benchmarks run in the order of registration and this one needs a
// recorded exchange. If a filter selects it alone, it reports an error instead of a time.
BENCHMARK(BM_VenteAllerRetourTlsNu)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(sync_roundtrip_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    releve.ratio("sync_sale_roundtrip_vs_bare", "BM_VenteAllerRetour", "BM_VenteAllerRetourTlsNu", "3");
    std::fflush(stdout);
    instanceBanc().reset();
    return 0;
}
