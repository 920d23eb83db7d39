// The financial dashboard's reads on 1 000 000 sale lines: 100 000 products, 200 000 sales of 5
// lines spread over three years (2023 to 2025), 20 000 purchases and 30 000 cash movements over
// the same years, 2 % of the sales and purchases cancelled. Each read of the service is timed
// next to the very statements it was seen to run, replayed on a bare connection; the
// synthesis of one day next to that of the three years, which only an index bounded on the
// date keeps far apart.
//
// ZELVAN_BENCH_COPIE=<folder>: the seeded database is also copied there as zelvan_stock.db
// (for the finance scenarios on a large file).
#include "banc.h"
#include "banc_donnees.h"
#include "banc_finance.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "finance/services_finance.h"
#include "finance/tableau_financier_service.h"
#include "platform/fuseau_horaire_processus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

// The statements of a read on the business tables, without the rights and context reads.
std::vector<std::string> lecturesFinance(const std::vector<std::string>& instructions) {
    // Matching is a plain, case-sensitive search for these texts anywhere in the statement. The
    // two entries with FROM are narrower: a statement that only joins produits is not kept on that
    // account. A dashboard read on a new table needs its name here, or the replay would leave that
    // statement out and look faster than it should.
    static const char* const tables[] = {"ventes_groupes",    "achats_groupes",   "depenses",
                                         "mouvements_caisse", "creances_clients", "dettes_fournisseurs",
                                         "pertes_stock",      "FROM produits",    "FROM caisses"};
    std::vector<std::string> gardees;
    // Order and repetitions are preserved, so a statement the service runs twice is replayed
    // twice. The break keeps one that names several tables from being added more than once.
    for (const auto& sql : instructions)
        for (const char* t : tables)
            if (sql.find(t) != std::string::npos) {
                gardees.push_back(sql);
                break;
            }
    return gardees;
}

// Midnight in local time. The period ends below are therefore given as the start of their last
// day, not as the start of the day after.
QDateTime jour(int a, int m, int j) {
    return {QDate(a, m, j), QTime(0, 0), Qt::LocalTime};
}

struct BancFinance {
    // Declared first, hence built before the replays and destroyed after them: they are created on
    // its bare connection.
    mesure::BancDonnees donnees{mesure::volumesFinance()};
    // "Cette année" on 15 November 2025, the year before it, three years, 180 days and a day.
    const QDateTime debutAnnee = jour(2025, 1, 1), finAnnee = jour(2025, 12, 31);
    const QDateTime debutPrecedente = jour(2024, 1, 1), finPrecedente = jour(2024, 12, 31);
    const QDateTime debut3ans = jour(2023, 1, 1), fin3ans = jour(2025, 12, 31);
    // Both ends count: 12 days of May, 30, 31, 31, 30 and 31 for June to October, and 15 of
    // November make 180.
    const QDateTime debut180 = jour(2025, 5, 20), fin180 = jour(2025, 11, 15);
    const QDateTime unJour = jour(2025, 11, 14);
    // One recorded list of statements per read that has a bare counterpart. The day and three-year
    // syntheses have none, since they are compared with each other.
    std::unique_ptr<mesure::RejeuBrut> rejeuSynthese, rejeuComparaison, rejeuSerie3ans, rejeuSerie180;

    // The order matters: the history has to be in place and the user connected before the reads
    // are listed, because the listing runs them for real.
    BancFinance() {
        mesure::semerHistoriqueFinance(donnees);
        sqlite3* brut = donnees.brut();
        donnees.connecter({QStringLiteral("finances.statistiques"), QStringLiteral("finances.benefices"),
                           QStringLiteral("finances.valeur_stock")});

        // Each read once to settle the context, then once more under the listing.
        const auto lister = [&](const char* nom, const std::function<void()>& lecture) {
            lecture();
            const auto instructions = lecturesFinance(mesure::CompteurInstructions::relever(lecture));
            std::printf("%s: %zu statements (%s)\n", nom, instructions.size(),
                        mesure::CompteurInstructions::resume(instructions).c_str());
            // The replay receives the statements as they were recorded, so it follows the service:
            // if a read starts issuing more of them, its baseline grows too. The printed count is
            // where such a change shows.
            return std::make_unique<mesure::RejeuBrut>(donnees.brut(), instructions);
        };
        // These periods must stay those of the timed benchmarks below, or a replay would answer
        // another question than the read it is set against.
        rejeuSynthese = lister("synthesis year", [&] { synthese(debutAnnee, finAnnee); });
        rejeuComparaison = lister("comparison year", [&] { comparaison(); });
        rejeuSerie3ans = lister("series 3 years", [&] { serie(debut3ans, fin3ans); });
        rejeuSerie180 = lister("series 180 days", [&] { serie(debut180, fin180); });
        const SyntheseFinanciere s = synthese(debutAnnee, finAnnee);
        // Printed so that a reader can see that the year really holds data. The casts make the
        // counts match %lld whatever integer type the fields have.
        std::printf("synthesis of 2025: %lld sales, %.0f revenue, %lld purchases, %.0f in, %.0f out\n",
                    static_cast<long long>(s.nombreVentes), s.chiffreAffaires,
                    static_cast<long long>(s.nombreAchats), s.totalEncaisse, s.totalDecaisse);

        const QByteArray copie = qgetenv("ZELVAN_BENCH_COPIE");
        // An unset variable and an empty one both mean no copy.
        if (!copie.isEmpty()) {
            // In WAL mode recent commits may still sit in the log beside the database. The
            // checkpoint moves them into the main file, the only one copied.
            mesure::executerBrut(brut, "PRAGMA wal_checkpoint(TRUNCATE)");
            QDir().mkpath(QString::fromLocal8Bit(copie));
            const QString cible =
                QDir(QString::fromLocal8Bit(copie)).filePath(QStringLiteral("zelvan_stock.db"));
            // QFile::copy refuses to overwrite, so a copy from an earlier run has to go first. A
            // failed copy is reported and the benchmarks still run.
            QFile::remove(cible);
            if (!QFile::copy(donnees.cheminBase(), cible))
                std::fprintf(stderr, "copy to %s failed\n", cible.toUtf8().constData());
            else
                std::printf("database copied to %s\n", cible.toUtf8().constData());
        }
    }

    TableauFinancierService& tableau() { return donnees.services().finance().tableauFinancier(); }
    // The listing and the timed loops both go through these short methods, so what is recorded is
    // the same call as what is measured.
    SyntheseFinanciere synthese(const QDateTime& debut, const QDateTime& fin) {
        return tableau().recupererSynthese(debut, fin);
    }
    ComparaisonFinanciere comparaison() {
        return tableau().recupererComparaison(debutAnnee, finAnnee, debutPrecedente, finPrecedente);
    }
    SerieFinanciereResultat serie(const QDateTime& debut, const QDateTime& fin) {
        return tableau().recupererSerieFinanciere(debut, fin);
    }
};

// Dropped before the application ends, its folder and workers with it.
std::unique_ptr<BancFinance> g_bancFinanceLectures;

// Built on the first call, which the main function makes before running the benchmarks so that
// seeding and listing stay outside the timings. After the final reset it must not be called again:
// it would seed a whole new bench.
BancFinance& bancFinance() {
    if (!g_bancFinanceLectures)
        g_bancFinanceLectures = std::make_unique<BancFinance>();
    return *g_bancFinanceLectures;
}

void BM_SystemeSyntheseAnnee(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state) {
        const auto s = b.synthese(b.debutAnnee, b.finAnnee);
        // An empty year would make the read look very fast, so it is reported as an error instead
        // of a time.
        if (s.nombreVentes == 0)
            state.SkipWithError("aucune vente de l’année");
        benchmark::DoNotOptimize(s);
    }
}

// Runs the whole recorded list on each turn, without the service's own work around it.
void BM_BrutSyntheseAnnee(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeuSynthese->executer());
}

void BM_SystemeComparaisonAnnee(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state) {
        const auto c = b.comparaison();
        // One variation is expected for each of the nine compared indicators.
        if (c.variations.size() != 9)
            state.SkipWithError("variations manquantes");
        benchmark::DoNotOptimize(c);
    }
}

void BM_BrutComparaisonAnnee(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeuComparaison->executer());
}

void BM_SystemeSerie3ans(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state) {
        const auto r = b.serie(b.debut3ans, b.fin3ans);
        // Three years of twelve months make 36 points, which also shows that the series was
        // grouped by month.
        if (r.points.size() != 36)
            state.SkipWithError("série incomplète");
        benchmark::DoNotOptimize(r);
    }
}

void BM_BrutSerie3ans(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeuSerie3ans->executer());
}

void BM_SystemeSerie180jours(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state) {
        const auto r = b.serie(b.debut180, b.fin180);
        // The 180 days are meant to exercise the weekly grouping; any other would time a different
        // read.
        if (r.granularite != GranulariteFinanciere::semaine)
            state.SkipWithError("série non hebdomadaire");
        benchmark::DoNotOptimize(r);
    }
}

void BM_BrutSerie180jours(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeuSerie180->executer());
}

// The same service call as BM_SystemeSynthese3ans, on 1 day instead of 1 096 (365 + 366 + 365). If
// the statements scanned the full tables, the two times would come close together.
void BM_SystemeSyntheseJour(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.synthese(b.unJour, b.unJour));
}

void BM_SystemeSynthese3ans(benchmark::State& state) {
    auto& b = bancFinance();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.synthese(b.debut3ans, b.fin3ans));
}

} // namespace

// No fixed count, unlike a benchmark that inserts rows: these reads can be repeated as often as
// the library wants.
BENCHMARK(BM_SystemeSyntheseAnnee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutSyntheseAnnee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemeComparaisonAnnee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutComparaisonAnnee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemeSerie3ans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutSerie3ans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemeSerie180jours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutSerie180jours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemeSyntheseJour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemeSynthese3ans)->Unit(benchmark::kMillisecond);

ZELVAN_BANC_PRINCIPAL(finance_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    // Comes before bancFinance(), whose constructor already records statements.
    mesure::CompteurInstructions::installer();
    benchmark::Initialize(&argc, argv);
    bancFinance();
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("financial_synthesis_year_vs_bare_sql", "BM_SystemeSyntheseAnnee", "BM_BrutSyntheseAnnee",
                 "1.3");
    releve.ratio("financial_comparison_vs_two_syntheses", "BM_SystemeComparaisonAnnee",
                 "BM_BrutComparaisonAnnee", "1.1");
    releve.ratio("financial_series_3y_vs_bare_sql", "BM_SystemeSerie3ans", "BM_BrutSerie3ans", "1.3");
    releve.ratio("financial_series_180d_vs_bare_sql", "BM_SystemeSerie180jours", "BM_BrutSerie180jours",
                 "1.3");
    // Both names are service benchmarks here: the short period is set against the long one, not
    // against bare SQL.
    releve.ratio("financial_synthesis_day_vs_3y", "BM_SystemeSyntheseJour", "BM_SystemeSynthese3ans", "0.1");
    std::fflush(stdout);
    // Explicit, because a global would otherwise outlive the application object, a local of this
    // function.
    g_bancFinanceLectures.reset();
    benchmark::Shutdown();
    return 0;
}
