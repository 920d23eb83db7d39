// The figures behind the assistant's alerts on a large shop: 100 000 products, 200 000 sales
// of 5 lines over three years (2023 to 2025, one in fifty cancelled), 20 000 purchases, 5 000
// customers with their receivables and 1 000 supplier debts. The snapshot read with every right
// against the 50 ms it may take and against the very statements it was seen to run, replayed on
// a bare connection; the alerts of a warm cache against a bare map lookup of the same list.
#include "banc.h"
#include "banc_donnees.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "assistant/assistant_zelvan_proactive_service.h"
#include "assistant/assistant_zelvan_sqlite_proactive_data_source.h"
#include "core/app_settings_service.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "platform/fuseau_horaire_processus.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

// Mid-November 2025: the week and the month of the figures are full of sales. The instant is
// converted once: a reading of the program's clock costs a few nanoseconds, where converting a
// local date at every reading would be most of what a warm cache costs.
class HorlogeBancInsights : public Horloge {
public:
    qint64 maintenantMicros() const override { return m_micros; }

private:
    qint64 m_micros = QDateTime(QDate(2025, 11, 15), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
};

// The statements on the business tables, without the settings and context reads.
std::vector<std::string> lecturesMetier(const std::vector<std::string>& instructions) {
    std::vector<std::string> gardees;
    for (const auto& sql : instructions)
        if (sql.find("parametres") == std::string::npos &&
            sql.find("FROM entreprises") == std::string::npos &&
            sql.find("FROM etablissements") == std::string::npos)
            gardees.push_back(sql);
    return gardees;
}

AssistantZelvanAccess accesComplet() {
    AssistantZelvanAccess a;
    a.produits = a.ventes = a.benefices = a.creances = a.dettes = a.caisse = a.achats = a.clients =
        a.inventaires = true;
    return a;
}

struct BancInsights {
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = 100'000;
        v.ventes = 200'000;
        v.lignesParVente = 5;
        v.achats = 20'000;
        v.clients = 5'000;
        v.ventesClientes = true;
        v.creances = 5'000;
        v.dettesFournisseurs = 1'000;
        return v;
    }()};
    HorlogeBancInsights horloge;
    std::unique_ptr<AssistantZelvanSqliteProactiveDataSource> source;
    std::unique_ptr<AssistantZelvanProactiveService> service;
    std::unique_ptr<mesure::RejeuBrut> rejeu;
    // The bare side of the warm cache: the same list under the same kind of key.
    std::map<QString, QList<AssistantZelvanInsight>> table;
    QString cle;

    BancInsights() {
        sqlite3* brut = donnees.brut();
        mesure::executerBrut(brut, "BEGIN IMMEDIATE");
        mesure::executerBrut(
            brut,
            "UPDATE ventes_groupes SET dateVente = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 08:00:00', '+' "
            "|| ((id - 1) * 473) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 THEN "
            "'ANNULEE' ELSE 'VALIDE' END");
        mesure::executerBrut(
            brut,
            "UPDATE achats_groupes SET dateAchat = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 07:00:00', '+' "
            "|| ((id - 1) * 4730) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 THEN "
            "'ANNULE' ELSE 'VALIDE' END");
        // Some empty and some low shelves, so that the stock rules have names to give.
        mesure::executerBrut(brut, "UPDATE produits SET stock = 0, stockX2 = 0 WHERE id % 10 = 0");
        mesure::executerBrut(brut, "UPDATE produits SET stock = 2, stockX2 = 4, stockMinimum = 5 "
                                   "WHERE id % 10 = 5");
        mesure::executerBrut(brut, "COMMIT");
        mesure::executerBrut(brut, "ANALYZE");
        donnees.connecter({QStringLiteral("ventes.voir"), QStringLiteral("produits.voir"),
                           QStringLiteral("clients.voir"), QStringLiteral("achats.voir"),
                           QStringLiteral("dettes_fournisseurs.voir"), QStringLiteral("inventaires.voir"),
                           QStringLiteral("recus_caisse.voir_montants"),
                           QStringLiteral("finances.benefices")});

        ApplicationServices& s = donnees.services();
        AppSettingsService* reglages = &s.core().reglages();
        const auto devise = [reglages] { return reglages->chargerDevise(); };
        source = std::make_unique<AssistantZelvanSqliteProactiveDataSource>(s.database(), s.core().contexte(),
                                                                            horloge, devise);
        service = std::make_unique<AssistantZelvanProactiveService>(
            std::make_unique<AssistantZelvanSqliteProactiveDataSource>(s.database(), s.core().contexte(),
                                                                       horloge, devise),
            s.socle().autorisations, horloge, [] { return QStringLiteral("1:1:administrateur"); });

        const AssistantZelvanProactiveSnapshot instantane = source->lire(accesComplet());
        const QList<AssistantZelvanInsight> insights = service->analyser(true, true);
        std::printf("snapshot: %lld out of stock, %lld low, %lld dormant 30 days, %lld receivables; %lld "
                    "insights\n",
                    static_cast<long long>(instantane.produitsEnRupture.size()),
                    static_cast<long long>(instantane.produitsStockFaible.size()),
                    static_cast<long long>(instantane.dormants30),
                    static_cast<long long>(instantane.nombreCreances),
                    static_cast<long long>(insights.size()));
        const auto instructions =
            lecturesMetier(mesure::CompteurInstructions::relever([&] { source->lire(accesComplet()); }));
        std::printf("  %zu statements (%s)\n", instructions.size(),
                    mesure::CompteurInstructions::resume(instructions).c_str());
        rejeu = std::make_unique<mesure::RejeuBrut>(brut, instructions);

        cle = QStringLiteral("1:1:1:1:administrateur:") + accesComplet().cle();
        for (int i = 0; i < 64; ++i)
            table[QStringLiteral("%1:1:1:1:caissier:%2").arg(i).arg(accesComplet().cle())] = {};
        table[cle] = insights;
    }
};

// Dropped before the application ends: its services stop threads that need the event loop.
std::unique_ptr<BancInsights> g_banc;

BancInsights& bancInsights() {
    if (!g_banc)
        g_banc = std::make_unique<BancInsights>();
    return *g_banc;
}

void BM_Instantane(benchmark::State& state) {
    auto& b = bancInsights();
    const AssistantZelvanAccess acces = accesComplet();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.source->lire(acces));
}

void BM_InstantaneBrut(benchmark::State& state) {
    auto& b = bancInsights();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeu->executer());
}

void BM_InsightsCache(benchmark::State& state) {
    auto& b = bancInsights();
    b.service->analyser(true, false);
    for (auto _ : state) {
        const QList<AssistantZelvanInsight> r = b.service->analyser(true, false);
        if (r.isEmpty())
            state.SkipWithError("aucune alerte");
        benchmark::DoNotOptimize(r);
    }
}

void BM_RechercheTable(benchmark::State& state) {
    auto& b = bancInsights();
    for (auto _ : state) {
        const auto trouve = b.table.find(b.cle);
        QList<AssistantZelvanInsight> r = trouve->second;
        benchmark::DoNotOptimize(r);
    }
}

} // namespace

BENCHMARK(BM_Instantane)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_InstantaneBrut)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_InsightsCache)->Repetitions(5);
BENCHMARK(BM_RechercheTable)->Repetitions(5);

ZELVAN_BANC_PRINCIPAL(assistant_insights_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    mesure::CompteurInstructions::installer();
    benchmark::Initialize(&argc, argv);
    bancInsights();
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratioSecondes("assistant_snapshot_vs_50ms", "BM_Instantane", 0.05, "1");
    releve.ratio("assistant_snapshot_vs_bare_sql", "BM_Instantane", "BM_InstantaneBrut", "1.3");
    releve.ratio("assistant_insights_cached_vs_lookup", "BM_InsightsCache", "BM_RechercheTable", "20");
    std::fflush(stdout);
    g_banc.reset();
    benchmark::Shutdown();
    return 0;
}
