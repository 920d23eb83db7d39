// The closing of a 5 000-line physical inventory on 100 000 products, a fifth of them tracked
// by lots and one in fifty inactive: the review read by the closing service against the same
// statement stepped by hand on the bare connection; the closing report of that review against
// three seconds; and the closing page showing that review (summary, anomalies, the lines'
// model) against filling a bare list model with the same lines.
#include "banc.h"
#include "banc_donnees.h"
#include "fenetre_banc.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "core/permissions_application.h"
#include "inventory/cloture_inventaire_service.h"
#include "inventory/inventaire_cloture_actions_service.h"
#include "inventory/inventaire_cloture_pdf_service.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_documents_inventaire.h"
#include "inventory/services_inventaire.h"
#include "inventory/ui/cloture_inventaire_page.h"
#include "security/services_securite.h"

#include <QApplication>
#include <QDateTime>
#include <QListView>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

constexpr int kProduitsCloture = 100'000;
constexpr int kLignesCloture = 5'000;

// Dropped before the application ends, its folder and workers with it: destroyed at exit,
// after the application, its services would wait for an event loop that is gone.
std::unique_ptr<mesure::BancDonnees> g_bancCloture;

mesure::BancDonnees& bancCloture() {
    if (!g_bancCloture)
        g_bancCloture = std::make_unique<mesure::BancDonnees>([] {
            mesure::Volumes v;
            v.produits = kProduitsCloture;
            v.lotsParProduit = 4;
            v.modeSynchronisation = QStringLiteral("hybride");
            return v;
        }());
    return *g_bancCloture;
}

qint64& brouillonCloture() {
    static qint64 id = 0;
    return id;
}

std::optional<ClotureInventaire>& revueCloture() {
    static std::optional<ClotureInventaire> revue;
    return revue;
}

// A draft over the last 5 000 products, written with bare statements: each line frozen at the
// product's stock and counted one unit short, one line in three left uncounted.
qint64 ecrireBrouillonCloture() {
    auto& b = bancCloture();
    sqlite3* db = b.brut();
    const std::string date =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
    mesure::executerBrut(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* entete = mesure::preparer(
        db,
        "INSERT INTO inventaires (reference, dateInventaire, statut, dateCreation, dateModification, "
        "aggregateSyncId, entrepriseId, etablissementId) VALUES ('INV-BANC-CLOTURE', ?1, 'brouillon', ?1, "
        "?1, 'inventory-banc-cloture', ?2, ?3)");
    mesure::lierTexte(entete, 1, date);
    sqlite3_bind_int64(entete, 2, b.entrepriseId());
    sqlite3_bind_int64(entete, 3, b.etablissementId());
    mesure::pas(db, entete);
    sqlite3_finalize(entete);
    const qint64 id = sqlite3_last_insert_rowid(db);
    sqlite3_stmt* lignes = mesure::preparer(
        db,
        "INSERT INTO details_inventaire (inventaireId, produitId, produitNom, stockTheorique, "
        "stockTheoriqueX2, "
        "stockPhysique, stockPhysiqueX2, ecart, ecartX2, dateCreation, dateModification, lineSyncId, "
        "produitSyncId) SELECT ?1, id, nom, stock, stockX2, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE (stockX2 - 2) / 2.0 END, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE stockX2 - 2 END, CASE WHEN id % 3 = 0 THEN NULL ELSE -1.0 END, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE -2 END, ?2, ?2, 'inventory-line-cloture-' || id, syncId "
        "FROM produits WHERE id > ?3");
    sqlite3_bind_int64(lignes, 1, id);
    mesure::lierTexte(lignes, 2, date);
    sqlite3_bind_int64(lignes, 3, kProduitsCloture - kLignesCloture);
    mesure::pas(db, lignes);
    sqlite3_finalize(lignes);
    mesure::executerBrut(db, "COMMIT");
    return id;
}

void BM_SystemeRevueCloture(benchmark::State& state) {
    ClotureInventaireService& clotures = bancCloture().services().inventaire().clotures();
    for (auto _ : state) {
        ClotureInventaire c = clotures.preparerCloture(brouillonCloture());
        if (c.totalLignes != kLignesCloture)
            state.SkipWithError("the review does not hold the draft's lines");
        benchmark::DoNotOptimize(c.lignes.data());
    }
}

// The review's statement, its draft read first, stepped by hand into plain structs.
void BM_BrutRevueCloture(benchmark::State& state) {
    auto& b = bancCloture();
    sqlite3* db = b.brut();
    sqlite3_stmt* entete = mesure::preparer(
        db, "SELECT * FROM inventaires WHERE id = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1");
    sqlite3_stmt* st = mesure::preparer(
        db, "SELECT d.id, d.produitId, d.produitNom, d.stockTheorique, d.stockPhysique, "
            "p.id AS produitExiste, p.prixAchat AS coutUnitaire, p.suiviLots, p.actif, "
            "CASE WHEN p.suiviLots = 1 THEN (SELECT COUNT(*) FROM lots l WHERE l.produitId = d.produitId "
            "AND l.entrepriseId = ?1 AND l.etablissementId = ?2) ELSE 0 END AS nombreLots, "
            "CASE WHEN p.suiviLots = 1 THEN (SELECT COALESCE(SUM(l.quantiteDisponible), 0) FROM lots l "
            "WHERE l.produitId = d.produitId AND l.entrepriseId = ?1 AND l.etablissementId = ?2) ELSE 0 END "
            "AS quantiteLots FROM details_inventaire d "
            "LEFT JOIN produits p ON p.id = d.produitId AND p.entrepriseId = ?1 AND p.etablissementId = ?2 "
            "WHERE d.inventaireId = ?3 ORDER BY d.produitNom COLLATE NOCASE, d.id");
    struct Ligne {
        qint64 id, produitId;
        std::string nom;
        double theorique, physique, cout, lots;
        qint64 suivi, actif, nombreLots;
    };
    for (auto _ : state) {
        sqlite3_bind_int64(entete, 1, brouillonCloture());
        sqlite3_bind_int64(entete, 2, b.entrepriseId());
        sqlite3_bind_int64(entete, 3, b.etablissementId());
        while (sqlite3_step(entete) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(entete, 1));
        sqlite3_reset(entete);
        std::vector<Ligne> lignes;
        sqlite3_bind_int64(st, 1, b.entrepriseId());
        sqlite3_bind_int64(st, 2, b.etablissementId());
        sqlite3_bind_int64(st, 3, brouillonCloture());
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 2);
            lignes.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                              t ? std::string(reinterpret_cast<const char*>(t)) : std::string(),
                              sqlite3_column_double(st, 3), sqlite3_column_double(st, 4),
                              sqlite3_column_double(st, 6), sqlite3_column_double(st, 10),
                              sqlite3_column_int64(st, 7), sqlite3_column_int64(st, 8),
                              sqlite3_column_int64(st, 9)});
        }
        sqlite3_reset(st);
        if (lignes.size() != kLignesCloture)
            state.SkipWithError("the draft does not hold its lines");
        benchmark::DoNotOptimize(lignes.data());
    }
    sqlite3_finalize(entete);
    sqlite3_finalize(st);
}

void BM_RapportCloture(benchmark::State& state) {
    InventaireClotureActionsService& actions =
        bancCloture().services().documentsInventaire().actionsClotures();
    for (auto _ : state) {
        const RapportClotureInventaire r = actions.preparer(*revueCloture(), QStringLiteral("Banc"),
                                                            StrategieProduitsNonComptes::considererZero);
        benchmark::DoNotOptimize(r.bytes.data());
    }
}

void BM_PageAppliqueRevue(benchmark::State& state) {
    ApplicationServices& s = bancCloture().services();
    ClotureInventairePage page(brouillonCloture(), s.inventaire().clotures(),
                               s.documentsInventaire().actionsClotures(), s.securite().contexteSecurite());
    page.resize(1280, 800);
    page.show();
    // The page's own first read comes back before the measure: landing inside it, it would be
    // a second apply counted against one bare fill.
    mesure::attendreTachesBanc();
    for (auto _ : state) {
        page.appliquer(*revueCloture());
        QCoreApplication::processEvents();
        // What the event loop does next: the replaced summary's cards are deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (page.modeleLignes()->rowCount() != kLignesCloture)
            state.SkipWithError("the page does not list the review's lines");
    }
}

// The bare side: the same 5 000 lines, one row each with the product's name and its figures,
// in a bare list model shown by a bare view.
void BM_ModeleBrutRevue(benchmark::State& state) {
    QStandardItemModel modele;
    QListView vue;
    vue.setModel(&modele);
    vue.setUniformItemSizes(true);
    vue.resize(1280, 800);
    vue.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        modele.clear();
        for (const LigneClotureInventaire& l : revueCloture()->lignes) {
            auto* item = new QStandardItem(l.produitNom);
            item->setData(QString::number(l.stockTheorique) + QStringLiteral(" / ") +
                              (l.stockPhysique ? QString::number(*l.stockPhysique) : QString()),
                          Qt::ToolTipRole);
            modele.appendRow(item);
        }
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(modele.rowCount());
    }
}

} // namespace

BENCHMARK(BM_SystemeRevueCloture)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BrutRevueCloture)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RapportCloture)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PageAppliqueRevue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ModeleBrutRevue)->Unit(benchmark::kMillisecond)->Iterations(5);

ZELVAN_BANC_PRINCIPAL(inventory_closing_bench) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto& b = bancCloture();
    // One product in five follows its lots; one in fifty is no longer sold.
    mesure::executerBrut(b.brut(), "UPDATE produits SET suiviLots = 0 WHERE id % 5 <> 0");
    mesure::executerBrut(b.brut(), "DELETE FROM lots WHERE produitId % 5 <> 0");
    mesure::executerBrut(b.brut(), "UPDATE produits SET actif = 0 WHERE id % 50 = 0");
    b.connecter({PermissionsApplication::inventairesVoir, PermissionsApplication::inventairesExecuter,
                 PermissionsApplication::rapportsExporter, PermissionsApplication::financesValeurStock,
                 PermissionsApplication::financesPrixAchat});
    brouillonCloture() = ecrireBrouillonCloture();
    revueCloture() = b.services().inventaire().clotures().preparerCloture(brouillonCloture());

    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("closing_review_5000_vs_bare_sql", "BM_SystemeRevueCloture", "BM_BrutRevueCloture", "1.5");
    releve.ratioSecondes("closing_report_pdf_5000_lines_vs_3s", "BM_RapportCloture", 3.0, "1");
    releve.ratio("closing_page_apply_vs_bare_model", "BM_PageAppliqueRevue", "BM_ModeleBrutRevue", "1.5");
    std::fflush(stdout);
    g_bancCloture.reset();
    benchmark::Shutdown();
    return 0;
}
