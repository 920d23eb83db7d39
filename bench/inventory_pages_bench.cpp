// The counting page of a 5 000-line draft on 100 000 products: opening it on a shown
// navigator until its lines and dashboard are shown, against the three reads it needs made
// bare; its refresh after a count written to one line, against the read of the lines; one keystroke of the
// product picker over the 95 000 candidates, against a bare loop over prepared texts; and
// the dashboard's figures, against a bare loop over the same lines.
#include "banc.h"
#include "banc_donnees.h"
#include "fenetre_banc.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "core/permissions_application.h"
#include "inventory/candidats_selection_produit.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_documents_inventaire.h"
#include "inventory/services_inventaire.h"
#include "inventory/tableau_bord_inventaire.h"
#include "inventory/ui/ajouter_inventaire_page.h"
#include "inventory/ui/dialogues_inventaire.h"
#include "inventory/ui/tableau_bord_inventaire_widget.h"
#include "security/services_securite.h"
#include "ui/background_task.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDateTime>
#include <QMainWindow>
#include <QStackedWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <sqlite3.h>

using namespace zelvan;

namespace {

// Also bounds the draft: ecrireBrouillon keeps the ids above 100 000 - 5 000 = 95 000, so the
// product ids must run from 1 to 100 000 without a gap to give exactly 5 000 lines.
constexpr int kProduitsPages = 100'000;
constexpr int kLignesPages = 5'000;

// Dropped before the application ends, its folder and workers with it: destroyed at exit,
// after the application, its services would wait for an event loop that is gone.
std::unique_ptr<mesure::BancDonnees> g_bancPages;

// Built on the first call, which the main block makes before the benchmarks run, so that creating
// the products is not timed. A call after the final reset would build everything again.
mesure::BancDonnees& bancPages() {
    if (!g_bancPages)
        g_bancPages = std::make_unique<mesure::BancDonnees>([] {
            mesure::Volumes v;
            v.produits = kProduitsPages;
            return v;
        }());
    return *g_bancPages;
}

// Holds 0 until the main block stores the id returned by ecrireBrouillon, so the draft must be
// written before the benchmarks start.
qint64& brouillonPages() {
    static qint64 id = 0;
    return id;
}

ServicesPagesInventaire servicesPages() {
    ApplicationServices& s = bancPages().services();
    return {s.inventaire().inventaires(), s.inventaire().clotures(),
            s.documentsInventaire().actionsClotures(), s.catalogue().produits(),
            s.securite().contexteSecurite()};
}

// A draft over the last 5 000 products, written with bare statements, two lines in three
// counted one unit short.
qint64 ecrireBrouillon() {
    auto& b = bancPages();
    sqlite3* db = b.brut();
    // One timestamp serves the header and the lines. The three zeros are literal text after the
    // milliseconds: 08:15:30.123 is written as 08:15:30.123000.
    const std::string date =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
    // One transaction covers the header and its lines, so the 5 000 rows cost a single commit.
    mesure::executerBrut(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* entete = mesure::preparer(
        db, "INSERT INTO inventaires (reference, dateInventaire, statut, dateCreation, dateModification, "
            "aggregateSyncId, entrepriseId, etablissementId) VALUES ('INV-BANC-PAGES', ?1, 'brouillon', ?1, "
            "?1, 'inventory-banc-pages', ?2, ?3)");
    mesure::lierTexte(entete, 1, date);
    sqlite3_bind_int64(entete, 2, b.entrepriseId());
    sqlite3_bind_int64(entete, 3, b.etablissementId());
    mesure::pas(db, entete);
    sqlite3_finalize(entete);
    // Read before the lines are inserted, since each insert on this connection replaces the last
    // rowid.
    const qint64 id = sqlite3_last_insert_rowid(db);
    // Ids divisible by 3 stay uncounted, with null count and deviation: 1 667 of the ids 95 001 to
    // 100 000. The X2 columns hold doubled quantities: a stockX2 of 20 gives a doubled count of
    // 18, a count of 9 and deviations of -1 and -2. Dividing by 2.0 keeps halves, 19 giving 9.5
    // where an integer division would give 9.
    sqlite3_stmt* lignes = mesure::preparer(
        db,
        "INSERT INTO details_inventaire (inventaireId, produitId, produitNom, stockTheorique, "
        "stockTheoriqueX2, stockPhysique, stockPhysiqueX2, ecart, ecartX2, dateCreation, dateModification, "
        "lineSyncId, produitSyncId) SELECT ?1, id, nom, stock, stockX2, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE (stockX2 - 2) / 2.0 END, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE stockX2 - 2 END, CASE WHEN id % 3 = 0 THEN NULL ELSE -1.0 END, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE -2 END, ?2, ?2, 'inventory-line-pages-' || id, syncId "
        "FROM produits WHERE id > ?3");
    sqlite3_bind_int64(lignes, 1, id);
    mesure::lierTexte(lignes, 2, date);
    sqlite3_bind_int64(lignes, 3, kProduitsPages - kLignesPages);
    mesure::pas(db, lignes);
    sqlite3_finalize(lignes);
    mesure::executerBrut(db, "COMMIT");
    return id;
}

using Fenetre = mesure::FenetreBanc;

// The time covers building the page, pushing it and waiting for its background tasks; taking it
// down is paused out. The window is built once, before the loop.
void BM_PageComptageOuverture(benchmark::State& state) {
    Fenetre f;
    for (auto _ : state) {
        auto* page = new AjouterInventairePage(brouillonPages(), servicesPages());
        f.navigateur.push(page);
        mesure::attendreTachesBanc();
        // Lines and dashboard must both be filled, otherwise a page that stopped halfway would
        // pass for a fast one.
        if (page->lignes().size() != kLignesPages || page->tableau().totalLignes != kLignesPages)
            state.SkipWithError("the page does not show the draft's lines");
        state.PauseTiming();
        f.navigateur.pop();
        // An object left to deleteLater normally waits for the event loop. Sending its event here
        // destroys it while the clock is paused, so that it is not charged to the next opening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// The reads run one after the other on the calling thread, with no page around them; the size
// checks make sure that this base of the ratio did its full work.
void BM_TroisLecturesNues(benchmark::State& state) {
    ServicesPagesInventaire s = servicesPages();
    for (auto _ : state) {
        auto inventaire = s.inventaires.recupererInventaireParId(brouillonPages());
        auto lignes = s.inventaires.recupererDetails(brouillonPages());
        auto produits = s.produits.recupererProduits();
        benchmark::DoNotOptimize(inventaire);
        if (lignes.size() != kLignesPages || produits.size() != kProduitsPages)
            state.SkipWithError("the reads are short");
    }
}

// Each refresh follows a count written to one line (outside the measure), as the page reads
// the draft after its own count: the read finds that line changed.
void BM_PageApresComptage(benchmark::State& state) {
    Fenetre f;
    ServicesPagesInventaire s = servicesPages();
    // One page serves all the rounds: its first load is finished before the loop, so only the
    // reloads are measured.
    auto* page = new AjouterInventairePage(brouillonPages(), servicesPages());
    f.navigateur.push(page);
    mesure::attendreTachesBanc();
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // 997 shares no factor with 5 000, so no rank comes back before 5 000 rounds; k = 6 gives
        // 5 982 % 5 000 = 982.
        const qsizetype rang = (k * 997) % kLignesPages;
        const DetailInventaire ligne = page->lignes().at(rang);
        // Always above the theoretical stock, while the draft was seeded one unit below it or
        // uncounted, so the write is a real change. A stock of 10 gives 11 on even rounds and 12
        // on odd ones; a negative stock is taken as 0.
        const double compte = std::max(0.0, std::floor(ligne.stockTheorique)) + 1 + (k % 2);
        ++k;
        s.inventaires.modifierComptage(*ligne.id, compte, std::nullopt);
        state.ResumeTiming();
        page->charger(false);
        mesure::attendreTachesBanc();
        // The size is tested first so that at(rang) stays in range. The rank finds the same line
        // only if the reload keeps the order.
        if (page->lignes().size() != kLignesPages || page->lignes().at(rang).stockPhysique != compte)
            state.SkipWithError("the page does not show the count");
    }
}

void BM_LectureLignesNue(benchmark::State& state) {
    ServicesPagesInventaire s = servicesPages();
    for (auto _ : state) {
        auto lignes = s.inventaires.recupererDetails(brouillonPages());
        if (lignes.size() != kLignesPages)
            state.SkipWithError("the read is short");
    }
}

std::unique_ptr<CandidatsSelectionProduit>& candidats() {
    static std::unique_ptr<CandidatsSelectionProduit> c;
    return c;
}

void BM_FrappeSelecteur(benchmark::State& state) {
    CandidatsProduitModele modele(*candidats());
    // Both picker loops count from 0, so their 20 rounds search for the same texts, produit 0 to
    // produit 19.
    int i = 0;
    for (auto _ : state) {
        // A different text each time, as a user typing; none is a repeat the model could keep.
        modele.filtrer(QStringLiteral("produit %1").arg(i++ % 97));
        benchmark::DoNotOptimize(modele.rowCount());
    }
}

void BM_BoucleNueSelecteur(benchmark::State& state) {
    // The names are lowered once, outside the measure; the key is already in lower case, so a
    // case-sensitive contains is enough.
    QStringList textes;
    for (const Produit& p : candidats()->produits())
        textes << p.nom.toLower();
    int i = 0;
    for (auto _ : state) {
        const QString cle = QStringLiteral("produit %1").arg(i++ % 97);
        QList<int> rangs;
        for (int k = 0; k < textes.size(); ++k)
            if (textes[k].contains(cle))
                rangs << k;
        benchmark::DoNotOptimize(rangs.size());
    }
}

QList<DetailInventaire>& lignesTableau() {
    static QList<DetailInventaire> l;
    return l;
}
QHash<qint64, double>& coutsTableau() {
    static QHash<qint64, double> c;
    return c;
}

void BM_TableauBord5000(benchmark::State& state) {
    for (auto _ : state) {
        const TableauBordInventaire t =
            TableauBordInventaireService::calculer(coutsTableau(), true, lignesTableau());
        benchmark::DoNotOptimize(t.valeurNette);
    }
}

void BM_BoucleNueTableau(benchmark::State& state) {
    for (auto _ : state) {
        qint64 comptees = 0, excedents = 0, manquants = 0;
        double theorique = 0, physique = 0, valeur = 0;
        for (const DetailInventaire& l : lignesTableau()) {
            theorique += l.stockTheorique;
            // Tests whether a count exists, not its value: a line counted at 0 goes on and can be
            // a shortage.
            if (!l.stockPhysique)
                continue;
            ++comptees;
            physique += *l.stockPhysique;
            const double e = *l.stockPhysique - l.stockTheorique;
            // Differences up to a millionth are taken as rounding residue and count as neither
            // surplus nor shortage.
            if (std::fabs(e) <= 0.000001)
                continue;
            const double cout = coutsTableau().value(l.produitId);
            (e > 0 ? excedents : manquants) += 1;
            // Signed: one unit short at a cost of 250 adds -250, so surpluses and shortages offset
            // each other. A product without a known cost was given 0 and adds nothing.
            valeur += e * cout;
        }
        benchmark::DoNotOptimize(comptees + excedents + manquants);
        benchmark::DoNotOptimize(theorique + physique + valeur);
    }
}

} // namespace

BENCHMARK(BM_PageComptageOuverture)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TroisLecturesNues)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageApresComptage)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LectureLignesNue)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FrappeSelecteur)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BoucleNueSelecteur)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TableauBord5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoucleNueTableau)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(inventory_pages_bench) {
    // Set before QApplication, which picks its platform when it is built; a platform already
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto& b = bancPages();
    b.connecter({PermissionsApplication::inventairesVoir, PermissionsApplication::inventairesExecuter,
                 PermissionsApplication::financesValeurStock, PermissionsApplication::financesPrixAchat,
                 QStringLiteral("produits.voir")});
    brouillonPages() = ecrireBrouillon();
    ServicesPagesInventaire s = servicesPages();
    // Read once, before the benchmarks: the counts that BM_PageApresComptage later writes to the
    // draft do not reach the dashboard figures or the candidates.
    lignesTableau() = s.inventaires.recupererDetails(brouillonPages());
    const QList<Produit> produits = s.produits.recupererProduits();
    for (const Produit& p : produits)
        if (p.id)
            coutsTableau().insert(*p.id, p.prixAchat);
    candidats() = std::make_unique<CandidatsSelectionProduit>(produits, lignesTableau());

    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    // The ratios are asked for after the run, by the names of the benchmark functions: renaming
    // one means changing its text here too.
    releve.ratio("counting_page_open_vs_bare_reads", "BM_PageComptageOuverture", "BM_TroisLecturesNues",
                 "1.5");
    releve.ratio("counting_page_after_count_vs_bare_read", "BM_PageApresComptage", "BM_LectureLignesNue",
                 "1.5");
    releve.ratio("product_picker_keystroke_vs_bare_loop", "BM_FrappeSelecteur", "BM_BoucleNueSelecteur", "2");
    releve.ratio("counting_dashboard_5000_vs_bare_loop", "BM_TableauBord5000", "BM_BoucleNueTableau", "2");
    std::fflush(stdout);
    g_bancPages.reset();
    benchmark::Shutdown();
    return 0;
}
