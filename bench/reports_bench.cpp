// The statistics and the periodic report on 1 000 000 sale lines: 100 000 products, 200 000
// sales of 5 lines spread over three years (2023 to 2025) and 20 000 purchases, 2 % of both
// cancelled. Each read of the services is timed next to the very statements it was seen to
// run, replayed on a bare connection; the month's report also next to the statements that
// compare the first ten characters of the dates, and the years next to reading every date.
//
// ZELVAN_BENCH_COPIE=<folder>: the seeded database is also copied there as zelvan_stock.db
// (for the report scenarios on a large file).
#include "banc.h"
#include "banc_donnees.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "catalogue/produit.h"
#include "core/database_connection.h"
#include "core/horloge.h"
#include "platform/fuseau_horaire_processus.h"
#include "reports/periode_helper.h"
#include "reports/rapport_service.h"
#include "reports/services_rapports.h"
#include "reports/statistiques_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

// The moment the periods are taken at: mid-November 2025, the last year of the history.
class HorlogeBancRapports : public Horloge {
public:
    // Returns the same instant on every call, noon local time, with milliseconds multiplied by
    // 1000 to give microseconds. A period such as "Ce mois" thus stays in November 2025 whatever
    // day the benchmark runs.
    qint64 maintenantMicros() const override {
        return QDateTime(QDate(2025, 11, 15), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    }
};

// The report's eight statements as they compare dates without the index: the first ten
// characters of each row's date between the two days, every status counted.
const char* const kRapportSubstr[] = {
    "SELECT COUNT(*) AS total FROM produits WHERE entrepriseId = ?1 AND etablissementId = ?2",
    "SELECT COUNT(*) AS total FROM produits WHERE entrepriseId = ?1 AND etablissementId = ?2 AND stock <= 5",
    "SELECT SUM(prixAchat * stock) AS total FROM produits WHERE entrepriseId = ?1 AND etablissementId = ?2",
    "SELECT COUNT(*) AS total FROM achats_groupes WHERE entrepriseId = ?1 AND etablissementId = ?2 AND "
    "substr(dateAchat, 1, 10) BETWEEN ?3 AND ?4",
    "SELECT SUM(montantTotal) AS total FROM achats_groupes WHERE entrepriseId = ?1 AND etablissementId = ?2 "
    "AND "
    "substr(dateAchat, 1, 10) BETWEEN ?3 AND ?4",
    "SELECT COUNT(*) AS total FROM ventes_groupes WHERE entrepriseId = ?1 AND etablissementId = ?2 AND "
    "substr(dateVente, 1, 10) BETWEEN ?3 AND ?4",
    "SELECT SUM(montantTotal) AS total FROM ventes_groupes WHERE entrepriseId = ?1 AND etablissementId = ?2 "
    "AND "
    "substr(dateVente, 1, 10) BETWEEN ?3 AND ?4",
    "SELECT SUM(benefice) AS total FROM ventes_groupes WHERE entrepriseId = ?1 AND etablissementId = ?2 AND "
    "substr(dateVente, 1, 10) BETWEEN ?3 AND ?4",
};

// Every row of both tables has its date cut to four characters, with no date range to narrow the
// read. UNION already merges equal years, and GLOB drops a missing date or one that does not start
// with four digits.
const char* const kAnneesDistinct =
    "SELECT DISTINCT annee FROM (SELECT substr(dateAchat, 1, 4) AS annee FROM achats_groupes WHERE "
    "entrepriseId = ?1 AND etablissementId = ?2 UNION SELECT substr(dateVente, 1, 4) FROM ventes_groupes "
    "WHERE entrepriseId = ?1 AND etablissementId = ?2) WHERE annee GLOB '[0-9][0-9][0-9][0-9]' ORDER BY "
    "annee DESC";

// The statements of a read on the business tables, without the settings and context reads.
std::vector<std::string> lecturesMetier(const std::vector<std::string>& instructions) {
    // Order and repeats are kept: a statement the service ran twice is replayed twice, so the bare
    // side does the same work. The search is case-sensitive, and produits counts only right after
    // FROM.
    std::vector<std::string> gardees;
    for (const auto& sql : instructions)
        if (sql.find("ventes_groupes") != std::string::npos ||
            sql.find("achats_groupes") != std::string::npos || sql.find("FROM produits") != std::string::npos)
            gardees.push_back(sql);
    return gardees;
}

// The fixture behind all the benchmarks. The constructor spreads the dates, records the statements
// each service read runs and prepares the hand-written ones. Afterwards rapport, statistiques and
// statistiquesProduit go through the services, while the replays, rapportSubstr and
// anneesDistinctes use SQLite directly. donnees is declared first and so destroyed last, after
// everything that uses its connection.
struct BancRapports {
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = 100'000;
        v.ventes = 200'000;
        v.lignesParVente = 5;
        v.achats = 20'000;
        return v;
    }()};
    HorlogeBancRapports horloge;
    PeriodeRapport moisRapport;
    // Must stay the month of the fixed clock, so that the report and the month's statistics cover
    // the same sales. The second bound is the first midnight after the period, here 1 December, as
    // 1 January 2026 is for the year.
    PlageStatistiques mois{QDateTime(QDate(2025, 11, 1), QTime(0, 0)),
                           QDateTime(QDate(2025, 12, 1), QTime(0, 0))};
    PlageStatistiques annee{QDateTime(QDate(2025, 1, 1), QTime(0, 0)),
                            QDateTime(QDate(2026, 1, 1), QTime(0, 0))};
    Produit produit;
    // Each one replays the business statements of one service read, as recorded by the
    // constructor.
    std::unique_ptr<mesure::RejeuBrut> rejeuRapport, rejeuMois, rejeuAnnee, rejeuProduit;
    // Raw handles owned by this struct: the constructor prepares them and the destructor finalizes
    // them.
    std::vector<sqlite3_stmt*> substr;
    sqlite3_stmt* annees = nullptr;

    BancRapports() {
        // Three years of history: one sale every 473 seconds and one purchase every 4 730 from
        // 1 January 2023, then one in fifty of each cancelled.
        sqlite3* brut = donnees.brut();
        // One transaction for both updates, so 220 000 rows are committed once. IMMEDIATE takes
        // the write lock at the start instead of at the first write.
        mesure::executerBrut(brut, "BEGIN IMMEDIATE");
        // The date follows from the id: sale 1 is on 2023-01-01 at 08:00:00, sale 2 at 08:07:53,
        // and sale 200 000 falls on 2025-12-31 at 05:38:47, still inside the third year. The T and
        // the six decimals are added so that all dates have the same text form and compare in time
        // order. Ids 50, 100, 150 and so on are cancelled.
        mesure::executerBrut(
            brut,
            "UPDATE ventes_groupes SET dateVente = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 08:00:00', '+' "
            "|| ((id - 1) * 473) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 THEN "
            "'ANNULEE' ELSE 'VALIDE' END");
        // Ten times the step for a tenth of the rows, so purchases cover the same three years:
        // number 20 000 falls on 2025-12-31 at 03:27:50. The cancelled status is spelled ANNULE
        // here but ANNULEE for sales, and the two must not be swapped.
        mesure::executerBrut(
            brut,
            "UPDATE achats_groupes SET dateAchat = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 07:00:00', '+' "
            "|| ((id - 1) * 4730) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 THEN "
            "'ANNULE' ELSE 'VALIDE' END");
        mesure::executerBrut(brut, "COMMIT");
        // Run after the updates, so that the planner's statistics describe the new dates and not
        // the seeded ones.
        mesure::executerBrut(brut, "ANALYZE");
        donnees.connecter({QStringLiteral("finances.statistiques")});
        // Taken from the fixed clock and not from the system's. Both rapport and rapportSubstr use
        // these bounds, so they look at the same days.
        moisRapport = PeriodeHelper::obtenirPeriode(QStringLiteral("Ce mois"), 2025, horloge);
        // One product out of the 100 000, loaded once so that its own read stays out of the
        // product timing. BM_SystemeStatistiquesProduitAnnee reports an error if it has no sale in
        // the year.
        produit = Produit::fromMap(
            *donnees.db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = 4242")));

        // Each read once to settle the context, then once more under the listing.
        const auto lister = [&](const char* nom, const std::function<void()>& lecture) {
            lecture();
            const auto instructions = lecturesMetier(mesure::CompteurInstructions::relever(lecture));
            std::printf("%s: %zu statements (%s)\n", nom, instructions.size(),
                        mesure::CompteurInstructions::resume(instructions).c_str());
            return std::make_unique<mesure::RejeuBrut>(donnees.brut(), instructions);
        };
        // moisRapport and produit must be set before these four calls, since lister runs the reads
        // at once. The replays therefore hold statements for exactly the periods and the product
        // timed later.
        rejeuRapport = lister("report", [&] { rapport(); });
        rejeuMois = lister("statistics month", [&] { statistiques(mois, PeriodeStatistiques::mois); });
        rejeuAnnee = lister("statistics year", [&] { statistiques(annee, PeriodeStatistiques::annee); });
        rejeuProduit = lister("product statistics", [&] { statistiquesProduit(); });
        // One more read, to print figures that show the month really holds data.
        const auto r = rapport();
        std::printf("report of %s: %lld sales, %.0f revenue, %lld purchases\n",
                    moisRapport.debut.date().toString(Qt::ISODate).toUtf8().constData(),
                    static_cast<long long>(r.nombreVentes), r.chiffreAffaires,
                    static_cast<long long>(r.nombreAchats));

        // Prepared once here, so the timed loops pay for running the statements and not for
        // parsing them.
        for (const char* sql : kRapportSubstr)
            substr.push_back(mesure::preparer(brut, sql));
        annees = mesure::preparer(brut, kAnneesDistinct);

        const QByteArray copie = qgetenv("ZELVAN_BENCH_COPIE");
        // Unset and empty both mean that no copy is made.
        if (!copie.isEmpty()) {
            // In WAL mode, committed pages may still sit in the separate log file. The checkpoint
            // moves them into the main file, the only one copied below.
            mesure::executerBrut(brut, "PRAGMA wal_checkpoint(TRUNCATE)");
            QDir().mkpath(QString::fromLocal8Bit(copie));
            const QString cible =
                QDir(QString::fromLocal8Bit(copie)).filePath(QStringLiteral("zelvan_stock.db"));
            // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
            QFile::remove(cible);
            // A failed copy is only reported: the benchmarks do not need it and go on.
            if (!QFile::copy(donnees.cheminBase(), cible))
                std::fprintf(stderr, "copy to %s failed\n", cible.toUtf8().constData());
            else
                std::printf("database copied to %s\n", cible.toUtf8().constData());
        }
    }
    // The statements are finalized here, before the members are destroyed, because a connection
    // should not be closed with statements still open. Finalizing a null annees does nothing.
    ~BancRapports() {
        for (sqlite3_stmt* s : substr)
            sqlite3_finalize(s);
        sqlite3_finalize(annees);
    }

    Rapport rapport() {
        return donnees.services().rapports().rapports().genererRapport(moisRapport.debut, moisRapport.fin);
    }
    StatistiquesData statistiques(const PlageStatistiques& plage, PeriodeStatistiques periode) {
        return donnees.services().rapports().statistiques().charger(plage, periode);
    }
    // Always the year 2025 and the product loaded by the constructor.
    StatistiquesProduitData statistiquesProduit() {
        return donnees.services().rapports().statistiques().chargerStatistiquesProduit(annee, produit);
    }

    // Runs the eight statements of kRapportSubstr for the report's month and returns the sum of
    // what lireLigne gives, so that the reads have a result to keep. The bounds are ISO days,
    // which sort as text in date order, and BETWEEN includes both, so the last day counts in full.
    long rapportSubstr() {
        const std::string debut = moisRapport.debut.date().toString(Qt::ISODate).toStdString();
        const std::string fin = moisRapport.fin.date().toString(Qt::ISODate).toStdString();
        long valeurs = 0;
        for (sqlite3_stmt* s : substr) {
            sqlite3_bind_int64(s, 1, donnees.entrepriseId());
            sqlite3_bind_int64(s, 2, donnees.etablissementId());
            // The three product statements have only ?1 and ?2. Binding a third parameter there
            // would be out of range, so the days go only to the five dated ones.
            if (sqlite3_bind_parameter_count(s) >= 3) {
                mesure::lierTexte(s, 3, debut);
                mesure::lierTexte(s, 4, fin);
            }
            while (sqlite3_step(s) == SQLITE_ROW)
                valeurs += mesure::lireLigne(s);
            // Makes the statement ready for the next iteration and ends its read. Bindings survive
            // a reset but are simply set again.
            sqlite3_reset(s);
        }
        return valeurs;
    }
    // Returns the number of distinct years, 3 for this history.
    int anneesDistinctes() {
        sqlite3_bind_int64(annees, 1, donnees.entrepriseId());
        sqlite3_bind_int64(annees, 2, donnees.etablissementId());
        int n = 0;
        while (sqlite3_step(annees) == SQLITE_ROW) {
            // The value is read although only the count is returned, so that fetching it is part
            // of the measured time.
            mesure::lireLigne(annees);
            ++n;
        }
        sqlite3_reset(annees);
        return n;
    }
};

// Dropped before the application ends, its folder and workers with it.
std::unique_ptr<BancRapports> g_bancRapportsLectures;

// Built on first use. The main function calls it before the benchmarks so that the long seeding is
// not timed, and empties the pointer at the end; a later call would seed everything again.
BancRapports& bancRapports() {
    if (!g_bancRapportsLectures)
        g_bancRapportsLectures = std::make_unique<BancRapports>();
    return *g_bancRapportsLectures;
}

// The report through the service, set against the two SQL versions below. A month without sales
// would give a quick but meaningless time, so it is flagged as an error.
void BM_SystemeRapportMois(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state) {
        const Rapport r = b.rapport();
        if (r.nombreVentes == 0)
            state.SkipWithError("aucune vente du mois");
        benchmark::DoNotOptimize(r);
    }
}

// The same statements as the service on the bare connection. The gap between the two is what the
// service adds around its SQL.
void BM_BrutRapportMois(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeuRapport->executer());
}

// The same month found by cutting each row's date, which keeps a plain index on the date column
// from narrowing the search.
void BM_SubstrRapportMois(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rapportSubstr());
}

void BM_SystemeStatistiquesMois(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state) {
        const auto d = b.statistiques(b.mois, PeriodeStatistiques::mois);
        // With 100 000 products and thousands of sales in the month, the ranking should be full at
        // 20 entries. Fewer means the period or the data is wrong.
        if (d.meilleursProduits.size() != 20)
            state.SkipWithError("classement incomplet");
        benchmark::DoNotOptimize(d);
    }
}

void BM_BrutStatistiquesMois(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeuMois->executer());
}

void BM_SystemeStatistiquesAnnee(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state) {
        const auto d = b.statistiques(b.annee, PeriodeStatistiques::annee);
        // A year's evolution has one point per month, so anything but 12 is flagged.
        if (d.evolution.size() != 12)
            state.SkipWithError("évolution incomplète");
        benchmark::DoNotOptimize(d);
    }
}

void BM_BrutStatistiquesAnnee(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeuAnnee->executer());
}

// One product over the year, reported in microseconds where the shop-wide reads use milliseconds.
void BM_SystemeStatistiquesProduitAnnee(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state) {
        const auto d = b.statistiquesProduit();
        if (d.nombreVentes == 0)
            state.SkipWithError("aucune vente du produit");
        benchmark::DoNotOptimize(d);
    }
}

void BM_BrutStatistiquesProduitAnnee(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeuProduit->executer());
}

void BM_SystemeAnnees(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state) {
        const auto annees = b.donnees.services().rapports().rapports().recupererAnneesDisponibles();
        // The seeded dates run from 2023-01-01 to 2025-12-31, hence exactly three years. A change
        // to the steps or volumes in the constructor can change this count, here and in
        // BM_DistinctAnnees.
        if (annees.size() != 3)
            state.SkipWithError("années manquantes");
        benchmark::DoNotOptimize(annees);
    }
}

// Comparing the count already uses the result, so DoNotOptimize is not needed.
void BM_DistinctAnnees(benchmark::State& state) {
    auto& b = bancRapports();
    for (auto _ : state)
        if (b.anneesDistinctes() != 3)
            state.SkipWithError("années manquantes");
}

} // namespace

// The function names registered here are the keys the main function passes to releve.ratio, so a
// renamed benchmark must be renamed there too.
BENCHMARK(BM_SystemeRapportMois)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutRapportMois)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubstrRapportMois)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemeStatistiquesMois)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutStatistiquesMois)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemeStatistiquesAnnee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutStatistiquesAnnee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemeStatistiquesProduitAnnee)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutStatistiquesProduitAnnee)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemeAnnees)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistinctAnnees)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(reports_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    // The time zone is fixed before this, and before the fixture, because the clock and the period
    // bounds are built in local time.
    QCoreApplication app(argc, argv);
    // Must precede the fixture, whose constructor records statements through this counter.
    mesure::CompteurInstructions::installer();
    benchmark::Initialize(&argc, argv);
    // Seeds the database and prints the statement listing now, so that the first benchmark does
    // not carry that cost.
    bancRapports();
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    // Each service read is set against its own replay. The month's report and the list of years
    // are also set against the statements that cut the dates.
    releve.ratio("report_month_vs_bare_sql", "BM_SystemeRapportMois", "BM_BrutRapportMois", "1.2");
    releve.ratio("report_month_vs_substr_sql", "BM_SystemeRapportMois", "BM_SubstrRapportMois", "0.2");
    releve.ratio("statistics_month_vs_bare_sql", "BM_SystemeStatistiquesMois", "BM_BrutStatistiquesMois",
                 "1.3");
    releve.ratio("statistics_year_vs_bare_sql", "BM_SystemeStatistiquesAnnee", "BM_BrutStatistiquesAnnee",
                 "1.3");
    releve.ratio("product_statistics_year_vs_bare_sql", "BM_SystemeStatistiquesProduitAnnee",
                 "BM_BrutStatistiquesProduitAnnee", "1.3");
    releve.ratio("report_years_vs_distinct_scan", "BM_SystemeAnnees", "BM_DistinctAnnees", "0.2");
    // Writes out the buffered results before the teardown, which still has statements to finalize
    // and a database to close.
    std::fflush(stdout);
    g_bancRapportsLectures.reset();
    benchmark::Shutdown();
    return 0;
}
