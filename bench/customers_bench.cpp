// The customer pages on 10 000 customers and 200 000 sales (one in twenty cancelled), the first
// customer holding 2 000 of them: the list's load with its figures (the customers and one
// grouped read of their sales) against the same two SELECTs stepped bare, and against 0.3 s;
// the detail's six reads of the customer of 2 000 sales against the same reads bare, both
// through the (context, clientId, dateVente) index.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "customers/client_service.h"
#include "customers/services_clients.h"
#include "platform/fuseau_horaire_processus.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

using mesure::arreter;
using mesure::preparer;

// Both sides rely on these volumes: the seeding takes them from here, and 2 000 sales read back as
// 11 columns each give the bare detail 22 000 values from the history alone.
constexpr int kClients = 10'000;
constexpr int kVentesCustomers = 200'000;
constexpr int kVentesDuClient = 2'000;

const char* kClientsSql =
    "SELECT * FROM clients WHERE entrepriseId = ? AND etablissementId = ? ORDER BY nom ASC";
// A customer with no sale left after the filter gives no row, so this read can answer fewer rows
// than there are customers. The COALESCE counts a sale without a status as valid: a bare NULL <>
// 'ANNULEE' is NULL, and WHERE would drop the row.
const char* kResumesSql =
    "SELECT clientId, COUNT(*) AS tickets, COALESCE(SUM(montantTotal), 0) AS total, MAX(dateVente) AS "
    "derniere "
    "FROM ventes_groupes WHERE entrepriseId = ? AND etablissementId = ? AND clientId IS NOT NULL AND "
    "COALESCE(statut, 'VALIDE') <> 'ANNULEE' GROUP BY clientId";
const char* kClientSql =
    "SELECT * FROM clients WHERE id = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1";
// No filter on statut: cancelled sales are part of the history, while the aggregates below leave
// them out. The id settles the order of sales that share a dateVente.
const char* kHistoriqueSql = "SELECT id, dateVente, montantTotal, benefice, nombreArticles, clientId, "
                             "clientNom, modePaiement, reference, "
                             "statut, dateAnnulation FROM ventes_groupes WHERE clientId = ? AND entrepriseId "
                             "= ? AND etablissementId = ? "
                             "ORDER BY dateVente DESC, id DESC";
// One statement per figure, because the detail asks its service for each figure in a separate
// call. Each answers exactly one row: over no sales the three sums give 0 and the MAX gives NULL.
// Entries 0 and 3 are also the ones whose plans are printed.
const char* kAgregats[] = {
    "SELECT COALESCE(SUM(montantTotal), 0) FROM ventes_groupes WHERE clientId = ? AND entrepriseId = ? AND "
    "etablissementId = ? AND COALESCE(statut, 'VALIDE') <> 'ANNULEE'",
    "SELECT COALESCE(SUM(benefice), 0) FROM ventes_groupes WHERE clientId = ? AND entrepriseId = ? AND "
    "etablissementId = ? AND COALESCE(statut, 'VALIDE') <> 'ANNULEE'",
    "SELECT COALESCE(SUM(nombreArticles), 0) FROM ventes_groupes WHERE clientId = ? AND entrepriseId = ? AND "
    "etablissementId = ? AND COALESCE(statut, 'VALIDE') <> 'ANNULEE'",
    "SELECT MAX(dateVente) FROM ventes_groupes WHERE clientId = ? AND entrepriseId = ? AND etablissementId = "
    "? "
    "AND COALESCE(statut, 'VALIDE') <> 'ANNULEE'",
};

// Every column of every row read as its own type into plain values, as a caller that copies
// the rows would. Answers the number of values read.
long lireTout(sqlite3* db, sqlite3_stmt* st, std::vector<std::string>& textes, std::vector<double>& nombres) {
    long n = 0;
    int rc;
    // The code is kept outside the loop so that the end of the rows can be told from an error once
    // the loop stops.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const int colonnes = sqlite3_column_count(st);
        for (int c = 0; c < colonnes; ++c) {
            // The type is asked before any value is read, since SQLite leaves it undefined once a
            // column has been converted.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_TEXT:
                // The text is copied with its byte count, as SQLite's buffer only lasts until the
                // next step.
                textes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                    static_cast<size_t>(sqlite3_column_bytes(st, c)));
                break;
            case SQLITE_NULL:
                break;
            default:
                // Integers come here as well as reals, so an id of 7 is kept as 7.0.
                nombres.push_back(sqlite3_column_double(st, c));
            }
            // A NULL is counted although it is stored nowhere: a row of 11 columns adds 11,
            // whatever it holds.
            ++n;
        }
    }
    if (rc != SQLITE_DONE)
        arreter(db, sqlite3_sql(st));
    // A reset keeps the bound values, which is why the constructor binds once and each iteration
    // can step the same statements again.
    sqlite3_reset(st);
    return n;
}

// What both sides share: the seeded database, the customer of the detail, and the bare statements
// already prepared and bound, so that the timed loops only step and read. The data is the first
// member, hence ready before the constructor's body uses it.
struct BancCustomers {
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = 10;
        v.ventes = kVentesCustomers;
        v.clients = kClients;
        v.ventesClientes = true;
        v.ventesPremierClient = kVentesDuClient;
        return v;
    }()};
    // The lowest id of the table, given to the services and bound to the bare statements alike, so
    // both sides read the same customer.
    qint64 clientDetail = 0;
    sqlite3_stmt* clients = nullptr;
    sqlite3_stmt* resumes = nullptr;
    sqlite3_stmt* client = nullptr;
    sqlite3_stmt* historique = nullptr;
    std::vector<sqlite3_stmt*> agregats;

    BancCustomers() {
        donnees.connecter({QStringLiteral("clients.voir"), QStringLiteral("finances.benefices")});
        sqlite3* db = donnees.brut();
        sqlite3_stmt* premier = preparer(db, "SELECT MIN(id) FROM clients");
        // MIN without GROUP BY answers one row even on an empty table, so anything else here means
        // that the step failed.
        if (sqlite3_step(premier) != SQLITE_ROW)
            arreter(db, "first customer");
        clientDetail = sqlite3_column_int64(premier, 0);
        sqlite3_finalize(premier);
        clients = preparer(db, kClientsSql);
        resumes = preparer(db, kResumesSql);
        client = preparer(db, kClientSql);
        historique = preparer(db, kHistoriqueSql);
        for (const char* sql : kAgregats)
            agregats.push_back(preparer(db, sql));
        // These two take only the company and establishment pair, in positions 1 and 2; the
        // detail's statements below take the customer first and the pair in 2 and 3.
        for (sqlite3_stmt* s : {clients, resumes}) {
            sqlite3_bind_int64(s, 1, donnees.entrepriseId());
            sqlite3_bind_int64(s, 2, donnees.etablissementId());
        }
        sqlite3_bind_int64(client, 1, clientDetail);
        sqlite3_bind_int64(client, 2, donnees.entrepriseId());
        sqlite3_bind_int64(client, 3, donnees.etablissementId());
        // A copy, so that the history joins the binding loop without entering agregats, which
        // BM_BrutDetail walks after reading the history: it would otherwise be read twice.
        std::vector<sqlite3_stmt*> parClient = agregats;
        parClient.push_back(historique);
        for (sqlite3_stmt* s : parClient) {
            sqlite3_bind_int64(s, 1, clientDetail);
            sqlite3_bind_int64(s, 2, donnees.entrepriseId());
            sqlite3_bind_int64(s, 3, donnees.etablissementId());
        }
        // What the figures are read through: the plans must name the customer index.
        for (const char* sql : {kHistoriqueSql, kAgregats[0], kAgregats[3]}) {
            const std::string plan = std::string("EXPLAIN QUERY PLAN ") + sql;
            sqlite3_stmt* p = preparer(db, plan.c_str());
            // The same three values as the real statements, in the same order: customer, company,
            // establishment.
            for (int i = 1; i <= 3; ++i)
                sqlite3_bind_int64(p, i,
                                   i == 1   ? clientDetail
                                   : i == 2 ? donnees.entrepriseId()
                                            : donnees.etablissementId());
            // Column 3 of EXPLAIN QUERY PLAN is the readable step, after its id, its parent and an
            // unused column.
            while (sqlite3_step(p) == SQLITE_ROW)
                std::printf("plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(p, 3)));
            sqlite3_finalize(p);
        }
        // These calls run each list service and the history once before any timing, and print the
        // sizes that the figures are about.
        auto& service = donnees.services().clients().clients();
        std::printf(
            "customers %lld, customers with figures %lld, sales of the detail's customer %lld\n",
            static_cast<long long>(service.recupererClients().size()),
            static_cast<long long>(service.resumesClients().size()),
            static_cast<long long>(
                donnees.services().ventes().ventes().recupererHistoriqueVentesClient(clientDetail).size()));
    }
};

BancCustomers& bancCustomers() {
    // Built on the first call and kept for the whole run, so the benchmarks share one seeded
    // database.
    static BancCustomers b;
    return b;
}

void BM_SystemeListeCustomers(benchmark::State& state) {
    auto& service = bancCustomers().donnees.services().clients().clients();
    for (auto _ : state) {
        // Both results live inside the iteration, so freeing them is timed, as it is for the
        // vectors of the bare side.
        const QList<Client> clients = service.recupererClients();
        const QHash<qint64, ResumeClient> resumes = service.resumesClients();
        benchmark::DoNotOptimize(clients.size() + resumes.size());
    }
}

void BM_BrutListeCustomers(benchmark::State& state) {
    auto& b = bancCustomers();
    sqlite3* db = b.donnees.brut();
    for (auto _ : state) {
        // New vectors at each iteration: their growth is paid every time, as the service pays for
        // its fresh lists.
        std::vector<std::string> textes;
        std::vector<double> nombres;
        long n = lireTout(db, b.clients, textes, nombres);
        n += lireTout(db, b.resumes, textes, nombres);
        benchmark::DoNotOptimize(n);
    }
}

// The detail's six reads, as its worker runs them.
void BM_SystemeDetail(benchmark::State& state) {
    auto& b = bancCustomers();
    auto& clients = b.donnees.services().clients().clients();
    auto& ventes = b.donnees.services().ventes().ventes();
    const qint64 id = b.clientDetail;
    for (auto _ : state) {
        const auto client = clients.recupererClientParId(id);
        const QList<VenteGroupe> historique = ventes.recupererHistoriqueVentesClient(id);
        const double total = clients.montantTotalAchats(id);
        const double benefice = clients.beneficeTotal(id);
        const qint64 articles = clients.nombreArticles(id);
        const auto derniere = clients.derniereVisite(id);
        // Something of each of the six results is consumed, so that the compiler cannot drop a
        // read as unused.
        benchmark::DoNotOptimize(client.has_value());
        benchmark::DoNotOptimize(historique.size() + articles);
        benchmark::DoNotOptimize(total + benefice);
        benchmark::DoNotOptimize(derniere.has_value());
    }
}

void BM_BrutDetail(benchmark::State& state) {
    auto& b = bancCustomers();
    sqlite3* db = b.donnees.brut();
    for (auto _ : state) {
        std::vector<std::string> textes;
        std::vector<double> nombres;
        long n = lireTout(db, b.client, textes, nombres);
        n += lireTout(db, b.historique, textes, nombres);
        // Four rows of one column, so these reads add 4 to the count.
        for (sqlite3_stmt* s : b.agregats)
            n += lireTout(db, s, textes, nombres);
        benchmark::DoNotOptimize(n);
    }
}

} // namespace

// The ratios in the main function find their timings by these names: a renamed benchmark must be
// renamed there too.
BENCHMARK(BM_SystemeListeCustomers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutListeCustomers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemeDetail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutDetail)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(customers_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built before the run, so that seeding, preparation and the printed plans stay out of the
    // first benchmark's time.
    bancCustomers();
    // Given to the run as its reporter, then asked for the ratios, which therefore come after
    // RunSpecifiedBenchmarks.
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("customers_list_with_figures_vs_bare_sql", "BM_SystemeListeCustomers",
                 "BM_BrutListeCustomers", "2");
    releve.ratioSecondes("customers_list_vs_300ms", "BM_SystemeListeCustomers", 0.3, "1");
    releve.ratio("customer_detail_reads_vs_bare_sql", "BM_SystemeDetail", "BM_BrutDetail", "2");
    benchmark::Shutdown();
    return 0;
}
