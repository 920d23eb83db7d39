// The stock valuation page on 100 000 valued products, shown in a window: one keystroke of its
// search (the full list filtered and laid out again) against a bare filter and sort of the same
// records over their folded names, and a redraw with nothing changed (the same sort chosen
// again, which reuses the computed list) against the repaint of an empty widget of the same
// size.
//
// The statistics page pushed on a shown navigator and asked for "annee" until every section
// shows, against the service's own load of the same year; the product statistics page, open
// on its month, asked for the year until it shows, against the service's read of that product. Both on 100
// 000 products (30 000 of them at zero stock) and 200 000 sales of 5 lines spread over the three years that
// end with the current one, so that the clock's year is a full one.
#include "app/application_services.h"
#include "banc.h"
#include "catalogue/produit.h"
#include "catalogue/services_catalogue.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/texte_recherche.h"
#include "platform/fuseau_horaire_processus.h"
#include "platform/images_produits.h"
#include "reports/services_rapports.h"
#include "reports/statistiques_service.h"
#include "reports/ui/modele_lignes_calculees.h"
#include "reports/ui/statistiques_page.h"
#include "reports/ui/statistiques_produit_page.h"
#include "reports/ui/valorisation_stock_page.h"
#include "security/services_securite.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"

#include "banc_donnees.h"
#include "releve_ratios.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

constexpr int kProduitsValorisation = 100'000;

std::unique_ptr<BancDonnees> g_bancValorisation;
std::unique_ptr<QMainWindow> g_fenetreValorisation;
ValorisationStockPage* g_pageValorisation = nullptr;

ValorisationStockPage& pageValorisation() {
    if (!g_pageValorisation) {
        Volumes v;
        v.produits = kProduitsValorisation;
        g_bancValorisation = std::make_unique<BancDonnees>(v);
        g_bancValorisation->connecter({QStringLiteral("finances.valeur_stock")});
        ApplicationServices& s = g_bancValorisation->services();
        g_fenetreValorisation = std::make_unique<QMainWindow>();
        g_pageValorisation = new ValorisationStockPage(s.catalogue().produits(), s.core().reglages(),
                                                       s.securite().contexteSecurite());
        g_fenetreValorisation->setCentralWidget(g_pageValorisation);
        g_fenetreValorisation->resize(1366, 768);
        g_fenetreValorisation->show();
        const QDeadlineTimer limite(600'000);
        while (g_pageValorisation->chargement() && !limite.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        g_pageValorisation->basculerProduits();
        QCoreApplication::processEvents();
    }
    return *g_pageValorisation;
}

const QString kFrappes[] = {QStringLiteral("produit 1"), QStringLiteral("produit 12")};

void BM_ValorisationFrappe(benchmark::State& state) {
    ValorisationStockPage& page = pageValorisation();
    if (!page.analyse() || page.analyse()->produits.size() < kProduitsValorisation / 2) {
        state.SkipWithError("the valuation did not load");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        page.setRecherche(kFrappes[i++ % 2]);
        benchmark::DoNotOptimize(page.produitsAffiches().size());
    }
}

// The same records filtered on their folded names and categories, then sorted by value.
void BM_FiltreTriNu(benchmark::State& state) {
    ValorisationStockPage& page = pageValorisation();
    if (!page.analyse()) {
        state.SkipWithError("the valuation did not load");
        return;
    }
    const QList<ValorisationProduit>& produits = page.analyse()->produits;
    QList<QPair<QString, QString>> plies;
    for (const ValorisationProduit& p : produits) {
        plies << qMakePair(TexteRecherche::plier(p.nom), TexteRecherche::plier(p.categorie));
    }
    int i = 0;
    for (auto _ : state) {
        const QString cle = kFrappes[i++ % 2];
        QList<ValorisationProduit> r;
        for (qsizetype k = 0; k < produits.size(); ++k) {
            if (plies[k].first.contains(cle) || plies[k].second.contains(cle)) {
                r << produits[k];
            }
        }
        std::stable_sort(r.begin(), r.end(), [](const ValorisationProduit& a, const ValorisationProduit& b) {
            return a.valeur > b.valeur;
        });
        benchmark::DoNotOptimize(r.size());
    }
}

// Counts the paint events a widget receives.
class CompteurPeintures : public QObject {
public:
    int peintures = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++peintures;
        }
        return false;
    }
};

// The page drawn again whole, its rows included: `repaint()` on the page reached none of its
// rows here (the window's repaint manager drew nothing under it), so the page renders its tree
// into an image of its size, made once. A turn that paints no row, or sorts again, is refused.
void BM_ValorisationRedessin(benchmark::State& state) {
    ValorisationStockPage& page = pageValorisation();
    CompteurPeintures lignes;
    page.liste()->vueListe()->viewport()->installEventFilter(&lignes);
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    const int calculs = page.calculsFiltre();
    for (auto _ : state) {
        page.setTri(page.tri());
        page.render(&image);
    }
    page.liste()->vueListe()->viewport()->removeEventFilter(&lignes);
    if (lignes.peintures < state.iterations()) {
        state.SkipWithError("a redraw did not paint the product rows");
    } else if (page.calculsFiltre() != calculs) {
        state.SkipWithError("a redraw filtered and sorted the products again");
    }
}

void BM_RepeintNu(benchmark::State& state) {
    pageValorisation();
    QWidget vide;
    vide.resize(g_pageValorisation->size());
    vide.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        vide.repaint();
    }
}

// The history of the statistics pages, built only when one of their benchmarks runs.
std::unique_ptr<BancDonnees> g_bancStatistiques;
HorlogeSysteme g_horlogeStatistiques;

BancDonnees& bancStatistiques() {
    if (!g_bancStatistiques) {
        Volumes v;
        v.produits = 100'000;
        v.ventes = 200'000;
        v.lignesParVente = 5;
        v.achats = 20'000;
        g_bancStatistiques = std::make_unique<BancDonnees>(v);
        // One sale every 473 seconds and one purchase every 4 730 from 1 January two years
        // before the current one, one in fifty cancelled; three products in ten out of stock.
        sqlite3* brut = g_bancStatistiques->brut();
        executerBrut(brut, "BEGIN IMMEDIATE");
        executerBrut(brut, "UPDATE ventes_groupes SET dateVente = strftime('%Y-%m-%dT%H:%M:%S', "
                           "date('now', 'localtime', 'start of year', '-2 years'), '+8 hours', '+' || "
                           "((id - 1) * 473) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 "
                           "THEN 'ANNULEE' ELSE 'VALIDE' END");
        executerBrut(brut, "UPDATE achats_groupes SET dateAchat = strftime('%Y-%m-%dT%H:%M:%S', "
                           "date('now', 'localtime', 'start of year', '-2 years'), '+7 hours', '+' || "
                           "((id - 1) * 4730) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 "
                           "THEN 'ANNULE' ELSE 'VALIDE' END");
        executerBrut(brut, "UPDATE produits SET stock = 0, stockX2 = 0 WHERE id % 10 < 3");
        executerBrut(brut, "COMMIT");
        executerBrut(brut, "ANALYZE");
        g_bancStatistiques->connecter({QStringLiteral("finances.statistiques")});
    }
    return *g_bancStatistiques;
}

// The program's window: a navigator over a stack, shown at a laptop's size.
struct FenetreStatistiques {
    QMainWindow fenetre;
    QStackedWidget* pile = new QStackedWidget;
    Navigator navigateur{pile};
    FenetreStatistiques() {
        fenetre.setCentralWidget(pile);
        fenetre.resize(1366, 768);
        navigateur.push(new QWidget);
        fenetre.show();
        QCoreApplication::processEvents();
    }
};

// Turns the event loop until `pret` holds, then lets the page's posted layout run. The loop
// sleeps between events (a 2 ms beat wakes it), so that it takes no core from the worker.
template <typename Pret> bool attendre(Pret&& pret) {
    const QDeadlineTimer limite(600'000);
    QTimer battement;
    battement.start(2);
    while (!pret() && !limite.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    battement.stop();
    QCoreApplication::processEvents();
    return pret();
}

void BM_PageStatistiquesAnnee(benchmark::State& state) {
    ApplicationServices& s = bancStatistiques().services();
    FenetreStatistiques f;
    for (auto _ : state) {
        auto* page = new StatistiquesPage(s.rapports().statistiques(), s.securite().contexteSecurite(),
                                          g_horlogeStatistiques);
        f.navigateur.push(page);
        page->choisirPeriode(PeriodeStatistiques::annee);
        const bool pret = attendre([page] {
            return !page->chargement() && page->donnees() && page->periode() == PeriodeStatistiques::annee;
        });
        if (!pret || page->erreur() || page->donnees()->evolution.size() != 12 ||
            page->donnees()->meilleursProduits.isEmpty()) {
            state.SkipWithError("the year never showed");
            return;
        }
        state.PauseTiming();
        f.navigateur.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// The same load, called on the window's thread.
void BM_ServiceStatistiquesAnnee(benchmark::State& state) {
    StatistiquesService& service = bancStatistiques().services().rapports().statistiques();
    for (auto _ : state) {
        const StatistiquesData d =
            service.charger(service.plage(PeriodeStatistiques::annee), PeriodeStatistiques::annee);
        benchmark::DoNotOptimize(d.meilleursProduits.size());
    }
}

Produit produitStatistiques() {
    return Produit::fromMap(
        *bancStatistiques().db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = 4242")));
}

// The product's page is open on its month; each turn asks for the year and waits until its
// figures and history show (the month is asked again, untimed, between two turns).
void BM_PageStatistiquesProduitAnnee(benchmark::State& state) {
    ApplicationServices& s = bancStatistiques().services();
    const Produit produit = produitStatistiques();
    const ImagesProduits images(
        ImagesProduits::dossierDans(QFileInfo(bancStatistiques().cheminBase()).path()));
    FenetreStatistiques f;
    auto* page = new StatistiquesProduitPage(s.rapports().statistiques(), s.securite().contexteSecurite(),
                                             g_horlogeStatistiques, images, produit);
    f.navigateur.push(page);
    const auto affichee = [page](PeriodeStatistiques periode) {
        return attendre([&] { return !page->chargement() && page->donnees() && page->periode() == periode; });
    };
    affichee(page->periode());
    for (auto _ : state) {
        state.PauseTiming();
        page->choisirPeriode(PeriodeStatistiques::mois);
        affichee(PeriodeStatistiques::mois);
        state.ResumeTiming();
        page->choisirPeriode(PeriodeStatistiques::annee);
        if (!affichee(PeriodeStatistiques::annee) || page->erreur() || page->donnees()->nombreVentes == 0) {
            state.SkipWithError("the product's year never showed");
            break;
        }
    }
    f.navigateur.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The product's page open on its year, drawn once whole into an image of its size: what showing
// its new figures costs at the least, beside the read.
void BM_RenduPageStatistiquesProduit(benchmark::State& state) {
    ApplicationServices& s = bancStatistiques().services();
    const Produit produit = produitStatistiques();
    const ImagesProduits images(
        ImagesProduits::dossierDans(QFileInfo(bancStatistiques().cheminBase()).path()));
    FenetreStatistiques f;
    auto* page = new StatistiquesProduitPage(s.rapports().statistiques(), s.securite().contexteSecurite(),
                                             g_horlogeStatistiques, images, produit);
    f.navigateur.push(page);
    page->choisirPeriode(PeriodeStatistiques::annee);
    if (!attendre([page] {
            return !page->chargement() && page->donnees() && page->periode() == PeriodeStatistiques::annee;
        })) {
        state.SkipWithError("the product's year never showed");
        return;
    }
    QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page->render(&image);
    }
    f.navigateur.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_ServiceStatistiquesProduitAnnee(benchmark::State& state) {
    StatistiquesService& service = bancStatistiques().services().rapports().statistiques();
    const Produit produit = produitStatistiques();
    for (auto _ : state) {
        const StatistiquesProduitData d =
            service.chargerStatistiquesProduit(service.plage(PeriodeStatistiques::annee), produit);
        benchmark::DoNotOptimize(d.nombreVentes);
    }
}

BENCHMARK(BM_PageStatistiquesAnnee)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_ServiceStatistiquesAnnee)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_PageStatistiquesProduitAnnee)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_ServiceStatistiquesProduitAnnee)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_RenduPageStatistiquesProduit)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_ValorisationFrappe)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FiltreTriNu)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ValorisationRedessin)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RepeintNu)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

ZELVAN_BANC_PRINCIPAL(statistics_pages_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    FuseauHoraireProcessus::fixer();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    g_fenetreValorisation.reset();
    g_pageValorisation = nullptr;
    g_bancValorisation.reset();
    g_bancStatistiques.reset();
    releve.ratio("statistics_page_year_vs_service", "BM_PageStatistiquesAnnee", "BM_ServiceStatistiquesAnnee",
                 "1.2");
    releve.ratio("product_statistics_page_vs_service", "BM_PageStatistiquesProduitAnnee",
                 "BM_ServiceStatistiquesProduitAnnee", "1.2");
    // The page cannot show the year before the service has read it, nor without drawing itself:
    // the read plus one drawing of the page is a floor; above the goal, the goal is out of reach.
    releve.ratioSomme("product_statistics_page_floor_service_plus_drawing",
                      "BM_ServiceStatistiquesProduitAnnee", "BM_RenduPageStatistiquesProduit",
                      "BM_ServiceStatistiquesProduitAnnee", "1.2");
    releve.ratio("valuation_search_keystroke_vs_bare_sort", "BM_ValorisationFrappe", "BM_FiltreTriNu", "1.2");
    releve.ratio("valuation_redraw_vs_bare_repaint", "BM_ValorisationRedessin", "BM_RepeintNu", "1.5");
    benchmark::Shutdown();
    return 0;
}
