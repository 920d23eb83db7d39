// The synchronisation queue page on a queue of 100 000 events: the time from the page's
// construction to its first hundred events shown (the read on the database worker, the cards'
// model and the list's layout), against the bare prepared SELECT of the same hundred rows.
#include "banc.h"
#include "banc_donnees.h"
#include "fenetre_banc.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "platform/fuseau_horaire_processus.h"
#include "sync_engine/file_synchronisation.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/ui/synchronisation_outbox_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <string>

using namespace zelvan;

namespace {

using mesure::preparer;

constexpr int kEvenements = 100'000;

// The same queue as the status bench: most of a long-lived queue is synced history.
void semerFile(mesure::BancDonnees& b) {
    sqlite3* db = b.brut();
    mesure::executerBrut(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* st = preparer(
        db,
        "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, attemptCount, "
        "createdAtUtc, updatedAtUtc, sourceDeviceId, entrepriseId, etablissementId, localVersion, lastError) "
        "VALUES (?, 'product', ?, 'update', '{\"nom\":\"Produit\"}', ?, ?, ?, ?, 'appareil', ?, ?, 1, ?)");
    const char* statuts[] = {"synced", "synced", "synced", "pending", "error", "deadLetter"};
    for (int i = 0; i < kEvenements; ++i) {
        const std::string statut = statuts[i % 6];
        const std::string t = "2027-01-01T08:00:00." + std::to_string(100000 + i % 900000) + "Z";
        mesure::lierTexte(st, 1, "ev-" + std::to_string(i));
        mesure::lierTexte(st, 2, "product-" + std::to_string(i));
        mesure::lierTexte(st, 3, statut);
        sqlite3_bind_int(st, 4, statut == "deadLetter" ? 5 : (statut == "error" ? 1 : 0));
        mesure::lierTexte(st, 5, t);
        mesure::lierTexte(st, 6, t);
        sqlite3_bind_int64(st, 7, b.entrepriseId());
        sqlite3_bind_int64(st, 8, b.etablissementId());
        if (statut == "error" || statut == "deadLetter")
            mesure::lierTexte(st, 9, "serverUnavailable: délai dépassé");
        else
            sqlite3_bind_null(st, 9);
        mesure::pas(db, st);
    }
    sqlite3_finalize(st);
    mesure::executerBrut(db, "COMMIT");
    mesure::executerBrut(db, "ANALYZE");
}

// Dropped before the application ends, its folder and workers with it.
std::unique_ptr<mesure::BancDonnees> g_banc;

mesure::BancDonnees& bancFile() {
    if (!g_banc) {
        mesure::Volumes v;
        v.modeSynchronisation = QStringLiteral("hybride");
        g_banc = std::make_unique<mesure::BancDonnees>(v);
        semerFile(*g_banc);
        g_banc->connecter({});
    }
    return *g_banc;
}

// Opens the outbox page over `file` in a window shown once, as the navigator pushes a page into
// the program's window, and times each opening until its first page is laid out; a turn that
// does not show `attendus` events stops the run with `refus`.
void mesurerOuvertureFile(benchmark::State& state, FileSynchronisation& file, qsizetype attendus,
                          const char* refus) {
    QWidget fenetre;
    auto* disposition = new QVBoxLayout(&fenetre);
    disposition->setContentsMargins(0, 0, 0, 0);
    fenetre.resize(1024, 768);
    fenetre.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto* page = new SynchronisationOutboxPage(file);
        disposition->addWidget(page);
        while (page->chargement())
            mesure::attendreEvenementBanc();
        // Laid out as the window would show it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (page->evenements().size() != attendus)
            state.SkipWithError(refus);
        delete page;
    }
}

void BM_PageFileOuverture(benchmark::State& state) {
    mesure::BancDonnees& b = bancFile();
    mesurerOuvertureFile(state, *b.services().syncEngine().fileSynchronisation(), 100,
                         "the page did not show its first hundred events");
}

// The floor under the first figure: the same page over a queue that holds no event, so that
// its read returns at once and what is left is building and laying out the page itself.
std::unique_ptr<mesure::BancDonnees> g_bancVide;

void BM_PageFileVideOuverture(benchmark::State& state) {
    if (!g_bancVide) {
        mesure::Volumes v;
        v.modeSynchronisation = QStringLiteral("hybride");
        g_bancVide = std::make_unique<mesure::BancDonnees>(v);
        g_bancVide->connecter({});
    }
    mesurerOuvertureFile(state, *g_bancVide->services().syncEngine().fileSynchronisation(), 0,
                         "the empty queue showed events");
}

// The first page by hand: the same statement, its hundred rows stepped and their columns read.
void BM_SelectNu100(benchmark::State& state) {
    mesure::BancDonnees& b = bancFile();
    sqlite3* db = b.brut();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = preparer(
            db,
            "SELECT * FROM sync_outbox WHERE entrepriseId = ? AND etablissementId = ? AND status = 'pending' "
            "ORDER BY id DESC LIMIT 101");
        sqlite3_bind_int64(st, 1, b.entrepriseId());
        sqlite3_bind_int64(st, 2, b.etablissementId());
        int lignes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++lignes;
        }
        sqlite3_finalize(st);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (lignes != 101)
            state.SkipWithError("the bare select did not read a page");
    }
}

BENCHMARK(BM_PageFileOuverture)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFileVideOuverture)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectNu100)->UseManualTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

ZELVAN_BANC_PRINCIPAL(sync_pages_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    FuseauHoraireProcessus::fixer();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("outbox_page_open_vs_bare_select", "BM_PageFileOuverture", "BM_SelectNu100", "1.5");
    // The page cannot show its rows before they are read: the bare read plus the page's own time
    // over an empty queue is a floor under the first figure; above the goal, it is out of reach.
    releve.ratioSomme("outbox_page_open_floor_select_plus_empty_page", "BM_SelectNu100",
                      "BM_PageFileVideOuverture", "BM_SelectNu100", "1.5");
    std::fflush(stdout);
    benchmark::Shutdown();
    g_banc.reset();
    g_bancVide.reset();
    return 0;
}
