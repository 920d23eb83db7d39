// Counting by scan on a 5 000-line draft over 100 000 products that all carry a code: one scan
// end to end on the counting page (the code looked up, the count written through the page's
// draft, the session and its panel updated), against the 1 200 ms anti-bounce delay and against
// its bare lookup and update; and one event added to a full history of 500, against a bare copy
// of 500 entries.
#include "banc.h"
#include "banc_donnees.h"
#include "fenetre_banc.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/session_scan_produit_controller.h"
#include "core/horloge.h"
#include "core/permissions_application.h"
#include "inventory/inventaire_scan_continu_controller.h"
#include "inventory/services_inventaire.h"
#include "inventory/ui/ajouter_inventaire_page.h"
#include "inventory/ui/inventory_entries.h"
#include "platform/horloge_monotone.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "ui/background_task.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QMainWindow>
#include <QStackedWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

using namespace zelvan;

namespace {

constexpr int kProduitsScan = 100'000;
constexpr int kLignesScan = 5'000;

// Dropped before the application ends, its folder and workers with it.
std::unique_ptr<mesure::BancDonnees> g_bancScan;

mesure::BancDonnees& bancScan() {
    if (!g_bancScan) {
        mesure::Volumes v;
        v.produits = kProduitsScan;
        g_bancScan = std::make_unique<mesure::BancDonnees>(v);
    }
    return *g_bancScan;
}

qint64& brouillonScan() {
    static qint64 id = 0;
    return id;
}

// Must give the same text as the printf('%08d', id) in preparerDonnees, or no scan would find its
// product: 95001 gives SCAN00095001 in both.
QString codeDe(qint64 produitId) {
    return QStringLiteral("SCAN%1").arg(produitId, 8, 10, QLatin1Char('0'));
}

// Every product gets a code; a draft over the last 5 000, none counted.
qint64 preparerDonnees() {
    auto& b = bancScan();
    sqlite3* db = b.brut();
    // One transaction holds the codes, the header and the lines, so that 100 000 codes and 5 000
    // lines cost a single commit.
    mesure::executerBrut(db, "BEGIN IMMEDIATE");
    // The same text goes into code and codeNormalise, because the bare lookup searches the
    // normalised column and a direct insert passes through no service that could fill it.
    sqlite3_stmt* codes =
        mesure::preparer(db, "INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, "
                             "codeNormalise, typeCode, "
                             "estPrincipal, actif, dateCreation, dateModification) SELECT ?1, ?2, id, "
                             "'SCAN' || printf('%08d', id), 'SCAN' || printf('%08d', id), 'CODE128', 1, 1, "
                             "'d', 'd' FROM produits");
    sqlite3_bind_int64(codes, 1, b.entrepriseId());
    sqlite3_bind_int64(codes, 2, b.etablissementId());
    mesure::pas(db, codes);
    sqlite3_finalize(codes);
    sqlite3_stmt* entete = mesure::preparer(
        db,
        "INSERT INTO inventaires (reference, dateInventaire, statut, dateCreation, dateModification, "
        "aggregateSyncId, entrepriseId, etablissementId) VALUES ('INV-BANC-SCAN', '2026-03-04T08:00:00.000', "
        "'brouillon', '2026-03-04T08:00:00.000', '2026-03-04T08:00:00.000', 'inventory-banc-scan', ?1, ?2)");
    sqlite3_bind_int64(entete, 1, b.entrepriseId());
    sqlite3_bind_int64(entete, 2, b.etablissementId());
    mesure::pas(db, entete);
    sqlite3_finalize(entete);
    // Taken between the two inserts: the codes before and the lines after also set the last rowid
    // of this connection.
    const qint64 id = sqlite3_last_insert_rowid(db);
    sqlite3_stmt* lignes = mesure::preparer(
        db,
        "INSERT INTO details_inventaire (inventaireId, produitId, produitNom, stockTheorique, "
        "stockTheoriqueX2, dateCreation, dateModification, lineSyncId, produitSyncId) SELECT ?1, id, nom, "
        "stock, stockX2, '2026-03-04T08:00:00.000', '2026-03-04T08:00:00.000', 'inventory-line-scan-' || id, "
        "syncId FROM produits WHERE id > ?2");
    sqlite3_bind_int64(lignes, 1, id);
    sqlite3_bind_int64(lignes, 2, kProduitsScan - kLignesScan);
    mesure::pas(db, lignes);
    sqlite3_finalize(lignes);
    mesure::executerBrut(db, "COMMIT");
    return id;
}

using Fenetre = mesure::FenetreBanc;

// The scanned products, in turn: the draft's, so that every code finds its line.
qint64 produitDuTour(int i) {
    // Round 0 gives 95 001, round 4 999 gives 100 000 and round 5 000 comes back to 95 001. A
    // negative i would fall outside the draft.
    return kProduitsScan - kLignesScan + 1 + (i % kLignesScan);
}

void BM_ScanPage(benchmark::State& state) {
    Fenetre f;
    auto* page = new AjouterInventairePage(brouillonScan(),
                                           servicesPagesInventaire(bancScan().services().pages(), {}));
    f.navigateur.push(page);
    // The page finishes loading before the session starts, so the scans find the draft's lines in
    // place, and neither the load nor the start is timed.
    mesure::attendreTachesBanc();
    page->demarrerSessionScan();
    // The controller pointer is tested before its session is read. Returning here skips the loop,
    // which would otherwise use that pointer.
    if (!page->controleurScan() || !page->controleurScan()->session().actif) {
        state.SkipWithError("the session did not start");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // The success counter must rise by exactly one, so a scan that is refused or counted twice
        // fails the run. It is read again only after the wait for the background tasks, which is
        // therefore part of the measured time.
        const qint64 avant = page->controleurScan()->session().nombreScansReussis;
        // The 30 rounds scan the products 95 001 to 95 030, so no code comes twice in the session.
        page->traiterCodeScanne(codeDe(produitDuTour(i++)), SourceScanProduit::manuel);
        mesure::attendreTachesBanc();
        if (page->controleurScan()->session().nombreScansReussis != avant + 1)
            state.SkipWithError("a scan was not counted");
    }
}

// The same scan written bare: the code looked up, its product read, the line counted one more
// in a transaction of its own, as each count is committed on its own.
void BM_ScanNu(benchmark::State& state) {
    // The four statements are prepared once, outside the measure: the loop pays for running them,
    // not for parsing them.
    sqlite3* db = bancScan().brut();
    sqlite3_stmt* code = mesure::preparer(
        db,
        "SELECT produitId FROM codes_produits WHERE codeNormalise = ?1 AND actif = 1 AND entrepriseId = ?2");
    sqlite3_stmt* produit = mesure::preparer(db, "SELECT * FROM produits WHERE id = ?1");
    sqlite3_stmt* ligne = mesure::preparer(
        db, "SELECT id, stockPhysique FROM details_inventaire WHERE inventaireId = ?1 AND produitId = ?2");
    sqlite3_stmt* compte = mesure::preparer(
        db, "UPDATE details_inventaire SET stockPhysique = ?1, stockPhysiqueX2 = ?2, ecart = ?1 - "
            "stockTheorique, "
            "ecartX2 = ?2 - stockTheoriqueX2, dateModification = '2026-03-04T09:00:00.000' WHERE id = ?3");
    // 100 000 is a multiple of 5 000, so the first round also lands on product 95 001 and both
    // scan benchmarks go through the same 30 lines.
    int i = 100'000;
    for (auto _ : state) {
        const std::string texte = codeDe(produitDuTour(i++)).toStdString();
        mesure::lierTexte(code, 1, texte);
        sqlite3_bind_int64(code, 2, bancScan().entrepriseId());
        sqlite3_step(code);
        // The column must be read before the reset, after which the row is gone. The reset also
        // lets the next round bind new values and ends this read before the transaction begins.
        const qint64 id = sqlite3_column_int64(code, 0);
        sqlite3_reset(code);
        sqlite3_bind_int64(produit, 1, id);
        sqlite3_step(produit);
        benchmark::DoNotOptimize(sqlite3_column_text(produit, 1));
        sqlite3_reset(produit);
        // The write lock is taken before the count is read, so no other connection can change the
        // line between the read and the update.
        mesure::executerBrut(db, "BEGIN IMMEDIATE");
        sqlite3_bind_int64(ligne, 1, brouillonScan());
        sqlite3_bind_int64(ligne, 2, id);
        sqlite3_step(ligne);
        const qint64 ligneId = sqlite3_column_int64(ligne, 0);
        // SQLite returns 0.0 for a null column, so a line not yet counted goes from 0 to 1 with no
        // special case.
        const double avant = sqlite3_column_double(ligne, 1);
        sqlite3_reset(ligne);
        sqlite3_bind_double(compte, 1, avant + 1);
        // The doubled quantity is stored as an integer beside the real one: a count of 3 becomes
        // 4, and 8 here. The update derives each deviation from its own form, so the two pairs of
        // columns stay in step.
        sqlite3_bind_int64(compte, 2, qRound64((avant + 1) * 2));
        sqlite3_bind_int64(compte, 3, ligneId);
        mesure::pas(db, compte);
        mesure::executerBrut(db, "COMMIT");
    }
    // An unfinalized statement would keep the connection from closing, and this connection belongs
    // to the bench dropped at the end of the main block.
    sqlite3_finalize(code);
    sqlite3_finalize(produit);
    sqlite3_finalize(ligne);
    sqlite3_finalize(compte);
}

// A controller whose page writes nothing, so that only the journal's own cost is measured.
void BM_HistoriqueAjout(benchmark::State& state) {
    ApplicationServices& s = bancScan().services();
    // The clock, the session and the count captured by reference are declared before controleur,
    // so they are destroyed after it; keep that order.
    HorlogeMonotoneSysteme monotone;
    SessionScanProduitController session(s.catalogue().codesProduits(), s.catalogue().feedbackScan(),
                                         monotone);
    InventaireScanContinuController::Rappels rappels;
    Produit produit;
    produit.id = 1;
    produit.nom = QStringLiteral("Produit 1");
    produit.actif = true;
    double compte = 0;
    rappels.appliquerScan = [&](const Produit& p) {
        MutationInventaireScan m;
        m.ligneId = 1;
        m.produit = p;
        // The old value is copied ahead of the increment: the first call reports 0 to 1, the
        // second 1 to 2.
        m.quantiteAvant = compte;
        m.quantiteApres = ++compte;
        return m;
    };
    rappels.annulerScan = [](const MutationInventaireScan&) {};
    rappels.corrigerScan = [&](qint64, double, const QString&) { return MutationInventaireScan{}; };
    rappels.retrouverLigne = [](qint64) { return std::optional<DetailInventaire>(); };
    InventaireScanContinuController controleur(session, 1, rappels, s.securite().contexteSecurite(),
                                               s.horloge());
    controleur.demarrer();
    // One ready-made result is recorded each time, so the loop makes no lookup of its own.
    const ResultatScanProduit trouve(QStringLiteral("SCAN00000001"), produit, StatutScanProduit::trouve,
                                     QStringLiteral("Produit trouvé."), QDateTime::currentDateTime(),
                                     SourceScanProduit::hid, false);
    // The journal is filled to its limit first, so that each timed add meets a full one and has to
    // drop an entry.
    for (int k = 0; k < InventaireScanContinuController::limiteHistorique; ++k)
        controleur.enregistrerResultat(trouve);
    for (auto _ : state) {
        benchmark::DoNotOptimize(controleur.enregistrerResultat(trouve));
        // A journal that kept growing would make each round dearer than the last, and the
        // comparison with a copy of fixed size would mean nothing.
        if (controleur.session().evenements.size() != InventaireScanContinuController::limiteHistorique)
            state.SkipWithError("the journal is not capped");
    }
}

void BM_CopieNue500(benchmark::State& state) {
    QList<EvenementInventaireScan> evenements;
    EvenementInventaireScan e;
    e.produitNom = QStringLiteral("Produit 1");
    e.code = QStringLiteral("SCAN00000001");
    e.message = QStringLiteral("Produit trouvé.");
    for (int k = 0; k < InventaireScanContinuController::limiteHistorique; ++k)
        evenements << e;
    for (auto _ : state) {
        QList<EvenementInventaireScan> copie;
        // Reserved in one go, so that the list does not reallocate as it grows.
        copie.reserve(evenements.size());
        copie << e;
        // The new entry goes first and the last one is left out, which keeps the length constant:
        // from A, B, C the copy is e, A, B.
        for (qsizetype k = 0; k + 1 < evenements.size(); ++k)
            copie << evenements.at(k);
        // The copy becomes the source of the next round, and freeing the old list falls within the
        // measure.
        evenements = std::move(copie);
        benchmark::DoNotOptimize(evenements.size());
    }
}

} // namespace

BENCHMARK(BM_ScanPage)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ScanNu)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HistoriqueAjout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopieNue500)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(inventory_scan_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto& b = bancScan();
    b.connecter({PermissionsApplication::inventairesVoir, PermissionsApplication::inventairesExecuter,
                 PermissionsApplication::codesProduitsVoir, PermissionsApplication::codesProduitsScanner,
                 PermissionsApplication::codesProduitsUtiliserInventaire, QStringLiteral("produits.voir")});
    brouillonScan() = preparerDonnees();

    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    // 1.2 is the 1 200 ms delay in seconds, while the benchmark itself is registered in
    // milliseconds.
    releve.ratioSecondes("inventory_scan_to_count_vs_1200ms", "BM_ScanPage", 1.2, "0.1");
    releve.ratio("inventory_scan_vs_bare_sql", "BM_ScanPage", "BM_ScanNu", "1.5");
    releve.ratio("scan_history_add_vs_bare_copy", "BM_HistoriqueAjout", "BM_CopieNue500", "1.5");
    std::fflush(stdout);
    g_bancScan.reset();
    benchmark::Shutdown();
    return 0;
}
