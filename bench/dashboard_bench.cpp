// The home page's figures on 200 000 sales and 50 000 purchases (10 000 products): the
// five newest sales and the five newest purchases, each read through its service next to
// its bare SELECT, and the whole snapshot next to the very statements it was seen to run,
// replayed on a bare connection.
#include "banc.h"
#include "banc_donnees.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "dashboard/chargeur_statistiques_dashboard.h"
#include "dashboard/services_dashboard.h"
#include "dashboard/sources_statistiques_dashboard.h"
#include "dashboard/statistiques_dashboard.h"
#include "platform/fuseau_horaire_processus.h"
#include "purchasing/achat_groupe.h"
#include "sales/vente_groupe.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

using namespace zelvan;

namespace {

// Taken from the loader, so the bare LIMIT and the checks on row counts follow the page if its
// number changes.
constexpr int kActivites = ChargeurStatistiquesDashboard::nombreActivites;

// The third parameter is the LIMIT, bound to kActivites by lireBrut. The id settles the order of
// sales with the same date, so the rows kept at the limit do not vary.
const char* kVentesRecentes =
    "SELECT id, dateVente, montantTotal, benefice, nombreArticles, clientId, clientNom, modePaiement, "
    "reference, statut, dateAnnulation FROM ventes_groupes WHERE entrepriseId = ? AND etablissementId = ? "
    "ORDER BY dateVente DESC, id DESC LIMIT ?";
const char* kAchatsRecents =
    "SELECT id, dateAchat, montantTotal, nombreArticles, fournisseurNom, reference FROM "
    "achats_groupes WHERE entrepriseId = ? AND etablissementId = ? ORDER BY dateAchat DESC, "
    "id DESC LIMIT ?";

// Holds the seeded data, the loader with its rights and scope, and the two bare forms of the work:
// prepared statements for the lists, a replay for the snapshot. The data comes first among the
// members, so it is destroyed last, after the loader and the replay built on it.
struct BancDashboard {
    // Two lines per document make 400 000 sale lines and 100 000 purchase lines behind the
    // headline counts.
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = 10'000;
        v.ventes = 200'000;
        v.lignesParVente = 2;
        v.achats = 50'000;
        v.lignesParAchat = 2;
        return v;
    }()};
    std::unique_ptr<ChargeurStatistiquesDashboard> chargeur;
    // Rights and scope are taken once from the security context and reused by every load, so
    // reading them is not part of the snapshot's time.
    DroitsStatistiques droits;
    PorteeSession portee;
    std::unique_ptr<mesure::RejeuBrut> rejeu;
    sqlite3_stmt* ventes = nullptr;
    sqlite3_stmt* achats = nullptr;

    BancDashboard() {
        // Every code of the catalogue: each figure is read.
        QStringList codes;
        for (const auto& ligne : donnees.db().rawQuery(QStringLiteral("SELECT code FROM permissions")))
            codes << ligne.value(QStringLiteral("code")).toString();
        // Must come before the rights and the scope are taken, since both are derived from the
        // security context of this session.
        donnees.connecter(codes);
        droits = DroitsStatistiques::depuis(donnees.services().securite().contexteSecurite());
        portee = PorteeSession::depuis(donnees.services().securite().contexteSecurite());
        chargeur =
            std::make_unique<ChargeurStatistiquesDashboard>(donnees.services().dashboard().statistiques());

        // Prepared once here, so the bare timings leave out the parsing of the SQL; lireBrut binds
        // the parameters at each read.
        sqlite3_prepare_v2(donnees.brut(), kVentesRecentes, -1, &ventes, nullptr);
        sqlite3_prepare_v2(donnees.brut(), kAchatsRecents, -1, &achats, nullptr);

        // The statements of a repeated load, the one the benchmark times: a first load also
        // resolves the active pair for the reads that reuse it afterwards.
        charger();
        // One load runs under the recorder, and the statements it collects serve twice: summed up
        // on the console, then given to the replay.
        const auto instructions = mesure::CompteurInstructions::relever([&] { charger(); });
        std::printf("snapshot: %s\n", mesure::CompteurInstructions::resume(instructions).c_str());
        rejeu = std::make_unique<mesure::RejeuBrut>(donnees.brut(), instructions);
        // The bare texts are explained with the values that lireBrut binds, in the same order, and
        // each plan is printed on one line with its steps in brackets.
        for (const char* sql : {kVentesRecentes, kAchatsRecents}) {
            std::printf("plan:");
            for (const auto& etape :
                 donnees.db().rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(sql),
                                       {donnees.entrepriseId(), donnees.etablissementId(), kActivites}))
                std::printf(" [%s]", etape.value(QStringLiteral("detail")).toString().toUtf8().constData());
            std::printf("\n");
        }
        std::printf("plan of a sale's lines:");
        // Only explained, never run: the sale id 1 is there to fill the parameter. The LEFT JOIN
        // keeps a line whose product no longer exists, with suiviLots at 0.
        for (const auto& etape : donnees.db().rawQuery(
                 QStringLiteral(
                     "EXPLAIN QUERY PLAN SELECT d.*, COALESCE(p.suiviLots, 0) AS suiviLots FROM "
                     "details_ventes "
                     "d INNER JOIN ventes_groupes v ON v.id = d.venteId LEFT JOIN produits p ON p.id = "
                     "d.produitId WHERE d.venteId = ? AND v.entrepriseId = ? AND v.etablissementId = ? ORDER "
                     "BY d.id ASC"),
                 {1, donnees.entrepriseId(), donnees.etablissementId()}))
            std::printf(" [%s]", etape.value(QStringLiteral("detail")).toString().toUtf8().constData());
        std::printf("\n");
    }
    // The body of a destructor runs before the members are destroyed, so both statements are
    // finalized while the data they were prepared on still exists.
    ~BancDashboard() {
        sqlite3_finalize(ventes);
        sqlite3_finalize(achats);
    }

    // The one path to a snapshot, used for the first load, the recorded one and the timed ones, so
    // all three run with the same rights and scope.
    StatistiquesDashboard charger() { return chargeur->charger(droits, portee); }

    // Answers the number of rows read. The loop ends on an error as it does on the last row, so
    // callers compare the count with kActivites.
    int lireBrut(sqlite3_stmt* s) {
        sqlite3_bind_int64(s, 1, donnees.entrepriseId());
        sqlite3_bind_int64(s, 2, donnees.etablissementId());
        sqlite3_bind_int(s, 3, kActivites);
        int lignes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Every row is read and not just stepped over, as the service side also has to fetch
            // the values.
            mesure::lireLigne(s);
            ++lignes;
        }
        // Needed before the next call: SQLite refuses to bind a statement that has been stepped
        // and not reset.
        sqlite3_reset(s);
        return lignes;
    }
};

BancDashboard& bancDashboard() {
    static BancDashboard b;
    return b;
}

void BM_SystemeVentesRecentes(benchmark::State& state) {
    auto& sources = bancDashboard().donnees.services().dashboard().statistiques();
    for (auto _ : state) {
        const auto ventes = sources.recupererHistoriqueVentes(kActivites);
        // A short list would be quicker to read and make the ratio meaningless, so it marks the
        // benchmark as failed. The bare side makes the same check.
        if (ventes.size() != kActivites)
            state.SkipWithError("ventes manquantes");
        benchmark::DoNotOptimize(ventes);
    }
}

void BM_BrutVentesRecentes(benchmark::State& state) {
    auto& b = bancDashboard();
    for (auto _ : state)
        if (b.lireBrut(b.ventes) != kActivites)
            state.SkipWithError("ventes manquantes");
}

void BM_SystemeAchatsRecents(benchmark::State& state) {
    auto& sources = bancDashboard().donnees.services().dashboard().statistiques();
    for (auto _ : state) {
        // Goes through the same source object as the sales, but reads achats_groupes on the bare
        // side's terms: newest first, kActivites rows.
        const auto achats = sources.recupererAchatsGroupes(kActivites);
        if (achats.size() != kActivites)
            state.SkipWithError("achats manquants");
        benchmark::DoNotOptimize(achats);
    }
}

void BM_BrutAchatsRecents(benchmark::State& state) {
    auto& b = bancDashboard();
    for (auto _ : state)
        if (b.lireBrut(b.achats) != kActivites)
            state.SkipWithError("achats manquants");
}

void BM_SystemeInstantane(benchmark::State& state) {
    auto& b = bancDashboard();
    for (auto _ : state) {
        const auto s = b.charger();
        // The two lists stand for the whole snapshot in this check; the other figures are loaded
        // and timed without being compared.
        if (s.ventesRecentes.size() != kActivites || s.achatsRecents.size() != kActivites)
            state.SkipWithError("activités manquantes");
        benchmark::DoNotOptimize(s);
    }
}

void BM_BrutInstantane(benchmark::State& state) {
    auto& b = bancDashboard();
    // Replays what the recorded load ran, so the gap with BM_SystemeInstantane is what the program
    // adds around its SQL.
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeu->executer());
}

} // namespace

BENCHMARK(BM_SystemeVentesRecentes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutVentesRecentes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemeAchatsRecents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutAchatsRecents)->Unit(benchmark::kMicrosecond);
// Milliseconds for the snapshot, microseconds for the short lists; each pair shares its unit.
BENCHMARK(BM_SystemeInstantane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutInstantane)->Unit(benchmark::kMillisecond);

ZELVAN_BANC_PRINCIPAL(dashboard_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    // Comes before bancDashboard(), whose constructor already records a load.
    mesure::CompteurInstructions::installer();
    benchmark::Initialize(&argc, argv);
    // Seeding, the recorded load and the plans are done here, before any timing starts.
    bancDashboard();
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("dashboard_newest_sales_vs_bare_sql", "BM_SystemeVentesRecentes", "BM_BrutVentesRecentes",
                 "2");
    releve.ratio("dashboard_newest_purchases_vs_bare_sql", "BM_SystemeAchatsRecents", "BM_BrutAchatsRecents",
                 "2");
    releve.ratio("dashboard_snapshot_vs_bare_replay", "BM_SystemeInstantane", "BM_BrutInstantane", "2");
    benchmark::Shutdown();
    return 0;
}
