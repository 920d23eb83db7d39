// Backups on the database of 1 000 000 sale lines:
// - a manual backup (SQLite's online copy on the database worker, checked and renamed)
//   against a bare copy of the same checkpointed file;
// - a sale recorded while backups run one after the other on another thread, against the
//   same sale recorded idle;
// - the list of 500 backup files against a bare listing of the folder;
// - the validation of a backup offered for a restore against its "quick_check" alone.
#include "app/application_services.h"
#include "banc.h"
#include "catalogue/produit.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "maintenance/sauvegarde_service.h"
#include "maintenance/services_maintenance.h"
#include "platform/fuseau_horaire_processus.h"
#include "sales/ligne_panier.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"

#include "banc_donnees.h"
#include "releve_ratios.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <thread>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

// Also the modulus that vendre uses to choose a product, so it must match the number of products
// really created.
constexpr int kProduitsBancSauvegarde = 10'000;
constexpr int kLignesBancSauvegarde = 1'000'000;
constexpr int kFichiersListeBancSauvegarde = 500;

std::unique_ptr<BancDonnees> g_bancSauvegarde;

// Builds the large database on the first call and gives the same one to every benchmark. The
// creation takes no lock, so the first call must come from a single thread:
// BM_VentePendantSauvegarde makes sure of it by emptying the folder before it starts its own.
BancDonnees& bancSauvegarde() {
    if (!g_bancSauvegarde) {
        Volumes v;
        v.produits = kProduitsBancSauvegarde;
        v.ventes = kLignesBancSauvegarde;
        v.fondCaisse = 1'000'000;
        g_bancSauvegarde = std::make_unique<BancDonnees>(v);
        g_bancSauvegarde->connecter({QStringLiteral("sauvegardes.creer"),
                                     QStringLiteral("sauvegardes.restaurer"),
                                     QStringLiteral("ventes.creer")});
    }
    return *g_bancSauvegarde;
}

SauvegardeService& sauvegardesBanc() {
    return bancSauvegarde().services().maintenance().sauvegardes();
}

// Removes every file of the backup folder, whatever its name, so it also deletes the copy kept by
// copieValidation. The names are listed before the first removal, so deleting while looping skips
// none.
void supprimerSauvegardes() {
    QDir dossier(sauvegardesBanc().dossierSauvegardes());
    for (const QString& nom : dossier.entryList(QDir::Files)) {
        dossier.remove(nom);
    }
}

// The first call empties the folder and, if need be, builds the database before the clock runs.
// Each backup is then removed with the timing paused, so that copies of a large database do not
// pile up.
void BM_SauvegardeEnLigne(benchmark::State& state) {
    supprimerSauvegardes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sauvegardesBanc().creerSauvegardeManuelle());
        state.PauseTiming();
        supprimerSauvegardes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SauvegardeEnLigne)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopieFichier(benchmark::State& state) {
    // Brings the pages still in the write-ahead log back into the main file, since the bare copy
    // takes that file alone.
    bancSauvegarde().services().database().checkpoint();
    const QString source = bancSauvegarde().cheminBase();
    // Placed in the backup folder, so both sides of the ratio write to the same place.
    const QString cible =
        QDir(sauvegardesBanc().dossierSauvegardes()).filePath(QStringLiteral("copie_brute.db"));
    for (auto _ : state) {
        // QFile::copy refuses to overwrite, so from the second iteration on the previous copy must
        // go first. This removal is timed.
        QFile::remove(cible);
        if (!QFile::copy(source, cible)) {
            state.SkipWithError("copie impossible");
        }
    }
    QFile::remove(cible);
}
BENCHMARK(BM_CopieFichier)->Unit(benchmark::kMillisecond)->Iterations(3);

std::atomic<qint64> g_produitSuivant{1};

// Records one sale of one product, read again from the database each time. The reading is part of
// the measured time, equally in the idle and in the busy benchmark.
void vendre() {
    auto& db = bancSauvegarde().db();
    // Gives an id from 1 to 10 000. The counter starts at 1, so the first sale takes product 1 %
    // 10 000 + 1 = 2, and a counter of 10 000 gives product 1. Both sale benchmarks share it, so
    // the second goes on with other products.
    const qint64 id = g_produitSuivant.fetch_add(1) % kProduitsBancSauvegarde + 1;
    const auto ligne = db.firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id});
    // QuantiteX2 counts in halves, so 2 is one whole unit. No client is attached to the sale.
    benchmark::DoNotOptimize(bancSauvegarde().services().ventes().ventes().enregistrerVenteAvecDetails(
        std::nullopt, std::nullopt, {LignePanier(Produit::fromMap(*ligne), QuantiteX2(2))},
        QStringLiteral("ESPECES")));
}

void BM_VenteAuRepos(benchmark::State& state) {
    for (auto _ : state) {
        vendre();
    }
}
BENCHMARK(BM_VenteAuRepos)->Unit(benchmark::kMillisecond)->Iterations(50);

// A second thread makes backups without a break while this one records sales. The two flags are
// atomic because both threads use them: commencee opens the measurement, fin ends the backups.
void BM_VentePendantSauvegarde(benchmark::State& state) {
    supprimerSauvegardes();
    std::atomic<bool> fin{false};
    std::atomic<bool> commencee{false};
    std::thread copies([&] {
        while (!fin.load()) {
            // Set just before the call, so it says that a backup is about to start, not that pages
            // are already being copied.
            commencee.store(true);
            const QString fichier = sauvegardesBanc().creerSauvegardeManuelle();
            // Each copy is deleted at once, or the folder would grow by one database for each
            // backup made during the sales.
            QFile::remove(fichier);
        }
    });
    while (!commencee.load()) {
        std::this_thread::yield();
    }
    for (auto _ : state) {
        vendre();
    }
    // The flag is read only between two backups, so the join waits for the one in progress. This
    // comes after the loop and is not counted in the sales. The thread must be joined before fin
    // and commencee, which it uses by reference, go out of scope.
    fin.store(true);
    copies.join();
    supprimerSauvegardes();
}
// Wall time is what counts here: a sale that waits for the backup uses little processor time, and
// the wait would otherwise not show.
BENCHMARK(BM_VentePendantSauvegarde)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

// Fills the folder with 500 files dated one hour apart, from 1 January 2026 at 8:00 to 22 January
// at 3:00. One in three is automatic, starting with the first: 167 automatic and 333 manual.
void preparerListe() {
    supprimerSauvegardes();
    const QDir dossier(sauvegardesBanc().dossierSauvegardes());
    const QDateTime depart(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < kFichiersListeBancSauvegarde; ++i) {
        QFile fichier(dossier.filePath(SauvegardeService::nomFichier(
            i % 3 == 0 ? TypeSauvegarde::Automatique : TypeSauvegarde::Manuelle, depart.addSecs(i * 3600))));
        // One byte is enough for a listing, but these files are no databases: they are of no use
        // to the validation benchmarks.
        if (fichier.open(QIODevice::WriteOnly)) {
            fichier.write("x");
        }
    }
}

void BM_Liste500(benchmark::State& state) {
    preparerListe();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sauvegardesBanc().listerSauvegardesLocales());
    }
}
BENCHMARK(BM_Liste500)->Unit(benchmark::kMillisecond);

// Prepares the folder again rather than relying on BM_Liste500, so it can be run alone and still
// list the same 500 files.
void BM_ListeBrute(benchmark::State& state) {
    preparerListe();
    const QDir dossier(sauvegardesBanc().dossierSauvegardes());
    for (auto _ : state) {
        benchmark::DoNotOptimize(dossier.entryInfoList(QDir::Files));
    }
}
BENCHMARK(BM_ListeBrute)->Unit(benchmark::kMillisecond);

QString g_copieValidation;

// Makes one real backup on the first call and keeps its path, so both validation benchmarks read
// the same file. The path is not checked again: nothing may empty the folder between the two,
// which holds because they are registered last and only the first call empties it.
const QString& copieValidation() {
    if (g_copieValidation.isEmpty()) {
        supprimerSauvegardes();
        g_copieValidation = sauvegardesBanc().creerSauvegardeManuelle();
    }
    return g_copieValidation;
}

void BM_ValidationRestauration(benchmark::State& state) {
    const QString fichier = copieValidation();
    for (auto _ : state) {
        const ValidationSauvegarde verdict = sauvegardesBanc().validerSauvegarde(fichier);
        // A refusal could return early and look fast, so it is reported as an error instead of
        // being taken for a good time.
        if (!verdict.valide) {
            state.SkipWithError("copie refusée");
        }
    }
}
BENCHMARK(BM_ValidationRestauration)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_QuickCheckSeul(benchmark::State& state) {
    const QString fichier = copieValidation();
    for (auto _ : state) {
        // A new connection for each iteration, so opening and closing are timed and the check
        // never starts with pages cached by an earlier connection.
        sqlite3* db = nullptr;
        sqlite3_open_v2(fichier.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        executerBrut(db, "PRAGMA quick_check");
        sqlite3_close_v2(db);
    }
}
BENCHMARK(BM_QuickCheckSeul)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

ZELVAN_BANC_PRINCIPAL(backup_bench) {
    // As the program does at its start: local times then never look the zone file up again.
    FuseauHoraireProcessus::fixer();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    // The database and its services must go while the application object still exists; left to the
    // end of the program, the global would outlive it. The ratios below need only the times
    // already gathered in releve.
    g_bancSauvegarde.reset();
    releve.ratio("backup_online_vs_file_copy", "BM_SauvegardeEnLigne", "BM_CopieFichier", "2");
    releve.ratio("sale_during_backup_vs_idle", "BM_VentePendantSauvegarde", "BM_VenteAuRepos", "3");
    releve.ratio("backup_list_500_vs_bare_listing", "BM_Liste500", "BM_ListeBrute", "2");
    releve.ratio("restore_validation_vs_quick_check", "BM_ValidationRestauration", "BM_QuickCheckSeul",
                 "1.5");
    return 0;
}
