// The sales list on 1 000 000 sales: reaching the 1 000th sale reads 20 pages of 50, each
// after the cursor of the one before, through the (context, dateVente, id) index. The
// service's first and twentieth page against the same SELECT stepped on a bare handle,
// and the whole walk of 20 pages against its bare twin.
#include "banc.h"
#include "banc_donnees.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "platform/fuseau_horaire_processus.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <string>

using namespace zelvan;

namespace {

// Compares the sales service's cursor paging with hand-stepped SQLite statements over one shared
// database. A single fixture holds the generated sales, the two prepared statements and the cursor
// that opens the twentieth page; the benchmarks borrow it and build nothing themselves. Service
// runs go through recupererPageVentes, bare runs through lireBrut, and both chain pages by handing
// the cursor of one read to the next. The entry point builds the fixture, runs the benchmarks
// through a collecting reporter, then asks it for ratios by benchmark name.
constexpr int kVentesSalesPages = 1'000'000;
constexpr int kTailleSalesPages = 50;
constexpr int kPages = 20;

const char* kPremiereSalesPages =
    "SELECT id, dateVente, montantTotal, benefice, nombreArticles, clientId, clientNom, modePaiement, "
    "reference, statut, dateAnnulation FROM ventes_groupes WHERE entrepriseId = ? AND etablissementId = ? "
    "ORDER BY dateVente DESC, id DESC LIMIT ?";
// The row comparison is lexicographic: an earlier date, or the same date with a smaller id. It
// matches the two DESC keys, so sales sharing a date are neither repeated nor skipped at a page
// boundary. Keep id and dateVente as the first two columns here and in the first-page query, since
// lireBrut reads them by position.
const char* kSuivante =
    "SELECT id, dateVente, montantTotal, benefice, nombreArticles, clientId, clientNom, modePaiement, "
    "reference, statut, dateAnnulation FROM ventes_groupes WHERE entrepriseId = ? AND etablissementId = ? "
    "AND (dateVente, id) < (?, ?) ORDER BY dateVente DESC, id DESC LIMIT ?";

struct BancSalesPages {
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = 1'000;
        v.ventes = kVentesSalesPages;
        return v;
    }()};
    // Both statements are prepared on the handle that donnees gives out. The destructor's body
    // finalizes them before any member is destroyed, so donnees is still alive at that point.
    sqlite3_stmt* premiere = nullptr;
    sqlite3_stmt* suivante = nullptr;
    // Where the twentieth page starts: after the 950th sale.
    CurseurVente avantVingtieme;

    BancSalesPages() {
        donnees.connecter({QStringLiteral("ventes.voir")});
        sqlite3_prepare_v2(donnees.brut(), kPremiereSalesPages, -1, &premiere, nullptr);
        sqlite3_prepare_v2(donnees.brut(), kSuivante, -1, &suivante, nullptr);
        auto& ventes = donnees.services().ventes().ventes();
        std::optional<CurseurVente> curseur;
        // Runs for p = 1 to 19, and 19 pages of 50 make 950 sales. The empty cursor of the first
        // turn asks for the top of the list.
        for (int p = 1; p < kPages; ++p)
            curseur = ventes.recupererPageVentes(kTailleSalesPages, curseur).suivant;
        // Dereferencing needs page 19 to have a successor, so the volume of sales must stay above
        // 950.
        avantVingtieme = *curseur;
        std::printf("twentieth page after %s / %lld\n", avantVingtieme.dateVente.toUtf8().constData(),
                    static_cast<long long>(avantVingtieme.id));
        std::printf("plan:");
        // Binds the same five values, in the same order, as lireBrut does for a following page, so
        // the printed plan describes the statement that is measured.
        for (const auto& etape :
             donnees.db().rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(kSuivante),
                                   {donnees.entrepriseId(), donnees.etablissementId(),
                                    avantVingtieme.dateVente, avantVingtieme.id, kTailleSalesPages + 1}))
            std::printf(" [%s]", etape.value(QStringLiteral("detail")).toString().toUtf8().constData());
        std::printf("\n");
    }
    ~BancSalesPages() {
        sqlite3_finalize(premiere);
        sqlite3_finalize(suivante);
    }

    // The bare page: the same SELECT and its extra row (which tells whether a page follows),
    // every column read; answers the cursor of the page's last sale.
    CurseurVente lireBrut(const std::optional<CurseurVente>& apres, int& lignes) {
        sqlite3_stmt* s = apres ? suivante : premiere;
        const std::string date = apres ? apres->dateVente.toStdString() : std::string();
        sqlite3_bind_int64(s, 1, donnees.entrepriseId());
        sqlite3_bind_int64(s, 2, donnees.etablissementId());
        // The position of LIMIT depends on the query: 3 without a cursor, 5 once the date and the
        // id have taken 3 and 4.
        int n = 3;
        if (apres) {
            sqlite3_bind_text(s, n++, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, n++, apres->id);
        }
        sqlite3_bind_int(s, n, kTailleSalesPages + 1);
        CurseurVente dernier;
        lignes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            mesure::lireLigne(s);
            // The cursor comes from the 50th row, not from the extra 51st: the next page starts
            // strictly after it, so taking the 51st would lose that sale. The date is copied into
            // a QString at once because SQLite's pointer does not outlive the next step. With
            // fewer than 50 rows the default cursor is returned.
            if (++lignes == kTailleSalesPages)
                dernier = {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))),
                           sqlite3_column_int64(s, 0)};
        }
        // A stepped statement must be reset before it can be bound again, and the next call reuses
        // this one.
        sqlite3_reset(s);
        return dernier;
    }
};

BancSalesPages& bancSalesPages() {
    static BancSalesPages b;
    return b;
}

// Each page measured one at a time has more sales behind it, so a missing next cursor is as much
// an error as a short page.
void verifier(benchmark::State& state, const PageVentes& page) {
    if (page.ventes.size() != kTailleSalesPages || !page.suivant)
        state.SkipWithError("page incomplète");
}

void BM_SystemePremierePage(benchmark::State& state) {
    auto& ventes = bancSalesPages().donnees.services().ventes().ventes();
    for (auto _ : state) {
        const auto page = ventes.recupererPageVentes(kTailleSalesPages);
        verifier(state, page);
        benchmark::DoNotOptimize(page);
    }
}

void BM_BrutPremierePageSalesPages(benchmark::State& state) {
    auto& b = bancSalesPages();
    int lignes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.lireBrut(std::nullopt, lignes));
        // 51 rows stand for a full page plus proof of a following one, the counterpart of what
        // verifier checks on the service's side.
        if (lignes != kTailleSalesPages + 1)
            state.SkipWithError("page incomplète");
    }
}

void BM_SystemeVingtiemePage(benchmark::State& state) {
    auto& b = bancSalesPages();
    auto& ventes = b.donnees.services().ventes().ventes();
    for (auto _ : state) {
        const auto page = ventes.recupererPageVentes(kTailleSalesPages, b.avantVingtieme);
        verifier(state, page);
        benchmark::DoNotOptimize(page);
    }
}

void BM_BrutVingtiemePage(benchmark::State& state) {
    auto& b = bancSalesPages();
    int lignes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.lireBrut(b.avantVingtieme, lignes));
        if (lignes != kTailleSalesPages + 1)
            state.SkipWithError("page incomplète");
    }
}

// From the top of the list to the 1 000th sale, as the list does while it is scrolled.
void BM_SystemeVingtPages(benchmark::State& state) {
    auto& ventes = bancSalesPages().donnees.services().ventes().ventes();
    for (auto _ : state) {
        // Declared inside the timed loop so that every iteration starts again from the top.
        std::optional<CurseurVente> curseur;
        int lues = 0;
        for (int p = 0; p < kPages; ++p) {
            const auto page = ventes.recupererPageVentes(kTailleSalesPages, curseur);
            lues += static_cast<int>(page.ventes.size());
            curseur = page.suivant;
        }
        if (lues != kPages * kTailleSalesPages)
            state.SkipWithError("pages incomplètes");
    }
}

void BM_BrutVingtPages(benchmark::State& state) {
    auto& b = bancSalesPages();
    for (auto _ : state) {
        std::optional<CurseurVente> curseur;
        int lues = 0;
        for (int p = 0; p < kPages; ++p) {
            int lignes = 0;
            curseur = b.lireBrut(curseur, lignes);
            // Each read counts 51 rows, and the extra one is read again as the first of the next
            // page. Capping at 50 gives 1000 over 20 pages instead of 1020.
            lues += qMin(lignes, kTailleSalesPages);
        }
        if (lues != kPages * kTailleSalesPages)
            state.SkipWithError("pages incomplètes");
    }
}

} // namespace

BENCHMARK(BM_SystemePremierePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutPremierePageSalesPages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemeVingtiemePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutVingtiemePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemeVingtPages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutVingtPages)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(sales_pages_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built here so that the cursor and plan lines are printed ahead of the results table.
    bancSalesPages();
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    // The strings must match the registered function names; renaming a benchmark means changing
    // them here too.
    releve.ratio("sales_list_first_page_vs_bare_sql", "BM_SystemePremierePage",
                 "BM_BrutPremierePageSalesPages", "2");
    releve.ratio("sales_list_twentieth_page_vs_bare_sql", "BM_SystemeVingtiemePage", "BM_BrutVingtiemePage",
                 "2");
    releve.ratio("sales_list_twenty_pages_vs_bare_sql", "BM_SystemeVingtPages", "BM_BrutVingtPages", "2");
    // The twentieth page costs what the first does: the cursor seeks, nothing is skipped.
    releve.ratio("sales_list_twentieth_vs_first_page", "BM_SystemeVingtiemePage", "BM_SystemePremierePage",
                 "1.5");
    benchmark::Shutdown();
    return 0;
}
