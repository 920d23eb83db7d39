// The reports page and the report's two documents. The page pushed on a shown navigator and
// asked for "Ce mois" until its cards and chart show, on 1 000 000 sale lines over three
// years, against the service's own three reads of the same month on the same file; the PDF
// against one second; the workbook (its nine parts composed as text, then zipped) against
// packing the same nine parts given as constant bytes into the same PaquetZip.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "core/horloge.h"
#include "platform/fuseau_horaire_processus.h"
#include "platform/paquet_zip.h"
#include "reports/periode_helper.h"
#include "reports/rapport_excel_service.h"
#include "reports/rapport_pdf_service.h"
#include "reports/rapport_service.h"
#include "reports/services_documents_rapports.h"
#include "reports/services_rapports.h"
#include "reports/ui/rapports_page.h"
#include "security/services_securite.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvan;

namespace {

// Mid-November 2025, the last year of the history.
class HorlogeBanc : public Horloge {
public:
    qint64 maintenantMicros() const override {
        return QDateTime(QDate(2025, 11, 15), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    }
};

HorlogeBanc g_horloge;
std::unique_ptr<mesure::BancDonnees> g_banc;

mesure::BancDonnees& banc() {
    if (!g_banc) {
        mesure::Volumes v;
        v.produits = 100'000;
        v.ventes = 200'000;
        v.lignesParVente = 5;
        v.achats = 20'000;
        g_banc = std::make_unique<mesure::BancDonnees>(v);
        // One sale every 473 seconds and one purchase every 4 730 from 1 January 2023.
        sqlite3* brut = g_banc->brut();
        mesure::executerBrut(brut, "BEGIN IMMEDIATE");
        mesure::executerBrut(
            brut,
            "UPDATE ventes_groupes SET dateVente = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 08:00:00', "
            "'+' || ((id - 1) * 473) || ' seconds') || '.000000'");
        mesure::executerBrut(
            brut,
            "UPDATE achats_groupes SET dateAchat = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 07:00:00', "
            "'+' || ((id - 1) * 4730) || ' seconds') || '.000000'");
        mesure::executerBrut(brut, "COMMIT");
        mesure::executerBrut(brut, "ANALYZE");
        g_banc->connecter({QStringLiteral("rapports.voir"), QStringLiteral("finances.statistiques"),
                           QStringLiteral("rapports.exporter")});
    }
    return *g_banc;
}

Rapport rapportType() {
    Rapport r;
    r.nombreProduits = 100'000;
    r.nombreAchats = 560;
    r.nombreVentes = 5'480;
    r.nombreStockFaible = 37;
    r.valeurStock = 48'250'000.5;
    r.montantAchats = 12'400'000;
    r.chiffreAffaires = 20'550'000.25;
    r.benefice = 6'850'000.75;
    return r;
}

const QDateTime kMoment(QDate(2025, 11, 15), QTime(12, 0), Qt::LocalTime);
const QString kLibelle = QStringLiteral("Ce mois");

// The page pushed and asked for "Ce mois" on the file of `b`, until its cards and chart show.
void pageRapportsCeMois(benchmark::State& state, mesure::BancDonnees& b, bool avecVentes) {
    ApplicationServices& s = b.services();
    QMainWindow fenetre;
    auto* pile = new QStackedWidget;
    Navigator navigateur(pile);
    fenetre.setCentralWidget(pile);
    fenetre.resize(1366, 768);
    navigateur.push(new QWidget);
    fenetre.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto* page = new RapportsPage(
            RapportsPage::Services{s.rapports().rapports(), s.documentsRapports().pdf(),
                                   s.documentsRapports().excel(), s.securite().contexteSecurite(), g_horloge},
            {});
        navigateur.push(page);
        page->choisirPeriode(kLibelle);
        // The loop sleeps between events (a 2 ms beat wakes it): spinning would take a core
        // from the worker that reads the month.
        const QDeadlineTimer limite(600'000);
        QTimer battement;
        battement.start(2);
        while (
            !(page->rapportCharge() && page->rapportCharge()->periode == kLibelle && !page->chargement()) &&
            !limite.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        battement.stop();
        if (!page->rapportCharge() || page->rapportCharge()->evolution.isEmpty() == avecVentes) {
            state.SkipWithError("the month never showed");
            return;
        }
        state.PauseTiming();
        navigateur.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_PageRapportsCeMois(benchmark::State& state) {
    pageRapportsCeMois(state, banc(), true);
}

// The floor under that figure: the same page on a file with no product, sale or purchase, whose
// reads answer at once; what is left is the page building, filling and showing itself.
std::unique_ptr<mesure::BancDonnees> g_bancVide;

void BM_PageRapportsFichierVide(benchmark::State& state) {
    if (!g_bancVide) {
        g_bancVide = std::make_unique<mesure::BancDonnees>(mesure::Volumes{});
        g_bancVide->connecter({QStringLiteral("rapports.voir"), QStringLiteral("finances.statistiques"),
                               QStringLiteral("rapports.exporter")});
    }
    pageRapportsCeMois(state, *g_bancVide, false);
}

// The same three reads, called one after the other on the window's thread.
void BM_ServiceCeMois(benchmark::State& state) {
    RapportService& rapports = banc().services().rapports().rapports();
    for (auto _ : state) {
        const QList<int> annees = rapports.recupererAnneesDisponibles();
        const PeriodeRapport p = PeriodeHelper::obtenirPeriode(kLibelle, annees.first(), g_horloge);
        const Rapport r = rapports.genererRapport(p.debut, p.fin);
        const auto evolution = rapports.recupererEvolutionRapport(p.debut, p.fin, QStringLiteral("jour"));
        benchmark::DoNotOptimize(r.nombreVentes + evolution.size());
    }
}

void BM_RapportPdf(benchmark::State& state) {
    const Rapport r = rapportType();
    for (auto _ : state) {
        const QByteArray pdf = RapportPdfService::document(kMoment, kLibelle, r, true);
        benchmark::DoNotOptimize(pdf.size());
    }
}

void BM_RapportClasseur(benchmark::State& state) {
    const Rapport r = rapportType();
    for (auto _ : state) {
        const QByteArray zip = RapportExcelService::classeur(kMoment, kLibelle, r, true);
        benchmark::DoNotOptimize(zip.size());
    }
}

void BM_ZipDesNeufParties(benchmark::State& state) {
    const auto parties = RapportExcelService::parties(kMoment, kLibelle, rapportType(), true);
    for (auto _ : state) {
        PaquetZip paquet;
        for (const auto& [nom, octets] : parties) {
            paquet.ajouter(nom, octets);
        }
        const QByteArray zip = paquet.generer(kMoment);
        benchmark::DoNotOptimize(zip.size());
    }
}

} // namespace

BENCHMARK(BM_PageRapportsCeMois)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_PageRapportsFichierVide)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_ServiceCeMois)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_RapportPdf)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_RapportClasseur)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3);
BENCHMARK(BM_ZipDesNeufParties)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(reports_exports_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    FuseauHoraireProcessus::fixer();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    g_banc.reset();
    g_bancVide.reset();
    releve.ratio("reports_page_load_vs_service", "BM_PageRapportsCeMois", "BM_ServiceCeMois", "1.2");
    // The page cannot show before the service has read: its time plus the page's own with
    // nothing to read is a floor under the first figure; above the goal, the goal is out of reach.
    releve.ratioSomme("reports_page_load_floor_service_plus_empty_page", "BM_ServiceCeMois",
                      "BM_PageRapportsFichierVide", "BM_ServiceCeMois", "1.2");
    releve.ratioSecondes("report_pdf_vs_1s", "BM_RapportPdf", 1.0, "0.3");
    releve.ratio("report_xlsx_vs_bare_zip", "BM_RapportClasseur", "BM_ZipDesNeufParties", "1.5");
    benchmark::Shutdown();
    return 0;
}
