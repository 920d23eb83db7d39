// The wire of "/sync/" at its largest: validating a 2 MiB push of 100 sales (pre-scan, parse,
// every check, the events read) against a bare parse of the same bytes, and encoding a pull
// reply of 1 000 changes against a bare dump of the same tree.
#include "banc.h"
#include "sync/sync_wire.h"
#include "sync_server/lan_json_body.h"
#include "sync_server/lan_sync_envelope_validator.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace zelvan;
using nlohmann::ordered_json;

namespace {

// Times two pairs of operations on the same data and prints what the full work costs over the bare
// JSON step. The bodies are built once, behind corpsPush and pullResult, and mesurer appends the
// microseconds of each iteration to one of these four vectors. The benchmark library's own report
// is separate: after the run, the main function passes the vectors in pairs to ratio, which
// divides their medians and prints the goal beside the result without enforcing it.
std::vector<double> g_validation, g_parseNu, g_encodage, g_dumpNu;

// Builds a sale whose header totals agree with its lines: with 60 lines sold at 1500 and bought at
// 600, montantTotal is 90000, coutTotal 36000 and benefice 54000. A change to a line's prices
// needs the same change in the factors here. The id made from n must stay the one pushDeDeuxMio
// writes as entityId.
ordered_json vente(int n, int lignes) {
    const std::string id = "VTE-20260305-" + std::to_string(n);
    ordered_json v = ordered_json::object();
    v["schema"] = "ZELVAN_SALE_AGGREGATE";
    v["version"] = 1;
    v["aggregateSyncId"] = id;
    v["action"] = "sale";
    v["dateVente"] = "2026-03-05T10:00:00.000000";
    v["reference"] = id;
    v["clientSyncId"] = nullptr;
    v["clientNom"] = nullptr;
    v["modePaiement"] = "ESPECES";
    v["montantTotal"] = 1500.0 * lignes;
    v["montantEncaisse"] = 1500.0 * lignes;
    v["coutTotal"] = 600.0 * lignes;
    v["benefice"] = 900.0 * lignes;
    v["nombreArticles"] = lignes;
    ordered_json liste = ordered_json::array();
    for (int i = 0; i < lignes; ++i)
        liste.push_back({{"lineSyncId", id + "-" + std::to_string(i)},
                         {"productSyncId", "product-" + std::to_string(i)},
                         {"nomProduit", "Savon de Marseille 400 g"},
                         {"quantite", 1},
                         {"quantiteX2", 2},
                         {"prixAchatUnitaire", 600.0},
                         {"prixVenteUnitaire", 1500.0},
                         {"sousTotal", 1500.0},
                         {"beneficeLigne", 900.0},
                         {"codeBarres", "6001234567890"}});
    v["lines"] = std::move(liste);
    return v;
}

// A push of 100 sales whose lines bring it just under the route's 2 MiB.
QByteArray pushDeDeuxMio() {
    // Grows the sales two lines at a time, from 60, and serialises the whole body again each
    // round. The round that passes 2097152 bytes is dropped and the previous one returned, so a
    // body of exactly that size is still accepted. Were the first round already too large, the
    // result would be empty.
    ordered_json corps = ordered_json::object();
    corps["schema"] = "ZELVAN_SYNC_BATCH";
    corps["version"] = 1;
    corps["deviceId"] = "poste-2";
    corps["entrepriseId"] = 1;
    corps["etablissementId"] = 1;
    corps["userId"] = 7;
    int lignes = 60;
    QByteArray octets;
    for (;;) {
        ordered_json events = ordered_json::array();
        for (int n = 0; n < 100; ++n) {
            ordered_json e = ordered_json::object();
            e["eventId"] = "evt-" + std::to_string(n);
            e["entityType"] = "saleAggregate";
            e["entityId"] = "VTE-20260305-" + std::to_string(n);
            e["operation"] = "create";
            e["localVersion"] = 1;
            e["scope"] = "establishment";
            e["expectedServerVersion"] = nullptr;
            e["payload"] = vente(n, lignes);
            e["createdAtUtc"] = "2026-03-05T09:00:00.000Z";
            events.push_back(std::move(e));
        }
        corps["events"] = std::move(events);
        const QByteArray suivant = QByteArray::fromStdString(corps.dump());
        if (suivant.size() > 2097152)
            return octets;
        octets = suivant;
        lignes += 2;
    }
}

// Versions run from 1 to 1000 and the cursor repeats the last of them, with hasMore set, so the
// reply has the shape of a full page with more to follow.
SyncPullResult reponseDePull() {
    SyncPullResult r;
    for (int i = 0; i < 1000; ++i) {
        SyncRemoteChange c;
        c.entityType = QStringLiteral("product");
        c.entityId = QStringLiteral("product-%1").arg(i);
        c.operation = SyncOperation::Update;
        c.serverVersion = i + 1;
        c.scope = QStringLiteral("establishment");
        c.data = QVariantMap{{QStringLiteral("syncId"), c.entityId},
                             {QStringLiteral("nom"), QStringLiteral("Savon de Marseille 400 g")},
                             {QStringLiteral("categorie"), QStringLiteral("Hygiène")},
                             {QStringLiteral("prixAchat"), 600.0},
                             {QStringLiteral("prixVente"), 1500.0},
                             {QStringLiteral("stock"), 24.5},
                             {QStringLiteral("codeBarres"), QStringLiteral("6001234567890")},
                             {QStringLiteral("actif"), 1},
                             {QStringLiteral("dateModification"), QStringLiteral("2026-03-05T10:00:00.000")}};
        r.changes.append(c);
    }
    r.cursor = QStringLiteral("1000");
    r.hasMore = true;
    return r;
}

// Keeps one duration per iteration beside the library's own timing, because ratio needs the
// separate samples to take a median. The steady clock cannot jump back during a measure.
template <typename Action>
void mesurer(benchmark::State& state, std::vector<double>& durees, Action&& action) {
    for (auto _ : state) {
        const auto debut = std::chrono::steady_clock::now();
        action();
        durees.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count());
    }
}

// Built at the first call, which the main function makes to print the size before the benchmarks
// run, so the repeated serialising in pushDeDeuxMio stays out of the timings.
const QByteArray& corpsPush() {
    static const QByteArray corps = pushDeDeuxMio();
    return corps;
}

const SyncPullResult& pullResult() {
    static const SyncPullResult r = reponseDePull();
    return r;
}

void BM_ValidatePush2MiB(benchmark::State& state) {
    // Repeats the deviceId, entrepriseId, etablissementId and userId written in the body, so the
    // events are read for the sender they name.
    const SyncAuthContext contexte{QStringLiteral("jeton"), QStringLiteral("poste-2"), 1, 1, 7};
    mesurer(state, g_validation, [&] {
        const ordered_json corps = LanJsonBody::parse(QStringLiteral("/sync/push"), corpsPush());
        LanSyncEnvelopeValidator().validate(QStringLiteral("/sync/push"), QStringLiteral("POST"), corps);
        const auto events =
            SyncPushEventReader::readAll(corps, contexte, QStringLiteral("2026-03-05T11:00:00.000Z"));
        // Another count marks the benchmark as failed, so a body that was not read whole cannot
        // pass for a fast time.
        if (events.size() != 100)
            state.SkipWithError("the push does not hold 100 events");
    });
}

void BM_BareParse2MiB(benchmark::State& state) {
    mesurer(state, g_parseNu, [&] {
        // Parses the bytes in place, with no copy into a string first. DoNotOptimize keeps the
        // compiler from dropping a tree that nothing reads.
        benchmark::DoNotOptimize(
            ordered_json::parse(corpsPush().constData(), corpsPush().constData() + corpsPush().size()));
    });
}

void BM_EncodePullReply1000(benchmark::State& state) {
    mesurer(state, g_encodage, [&] {
        const std::string texte = pullResult().encode(QStringLiteral("srv-1"));
        benchmark::DoNotOptimize(texte.data());
    });
}

void BM_BareDumpPullReply1000(benchmark::State& state) {
    // The tree is built before the timing starts, which leaves dump alone in the samples, whereas
    // BM_EncodePullReply1000 starts again from the SyncPullResult. Both use the same server id so
    // that they write the same envelope.
    static const ordered_json arbre =
        SyncResponseEnvelope::wrap(QStringLiteral("srv-1"), pullResult().toJson());
    mesurer(state, g_dumpNu, [&] {
        const std::string texte = arbre.dump();
        benchmark::DoNotOptimize(texte.data());
    });
}

// Sorts its own copy, so the caller's samples keep their order. With 15 samples it returns index
// 7, the middle one; with 50 it returns index 25, the upper of the two middle ones. An empty list
// gives 0.
double mediane(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void ratio(const char* nom, const std::vector<double>& systeme, const std::vector<double>& base,
           const char* but) {
    const double s = mediane(systeme);
    const double b = mediane(base);
    std::printf("%s: %.1f us; bare: %.1f us (medians)\n", nom, s, b);
    // A base of 0, as when a command-line filter left its benchmark out, prints 0.00 instead of
    // dividing by zero. Medians of 30000 and 20000 us print 1.50.
    std::printf("ratio %s %.2f goal %s\n", nom, b > 0 ? s / b : 0.0, but);
}

} // namespace

BENCHMARK(BM_ValidatePush2MiB)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BareParse2MiB)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_EncodePullReply1000)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_BareDumpPullReply1000)->Unit(benchmark::kMicrosecond)->Iterations(50);

ZELVAN_BANC_PRINCIPAL(sync_wire_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("push body: %lld bytes\n", static_cast<long long>(corpsPush().size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ratio("sync_validate_2mib_push_vs_bare_parse", g_validation, g_parseNu, "2");
    ratio("sync_pull_reply_encode_vs_bare_dump", g_encodage, g_dumpNu, "1.5");
    return 0;
}
