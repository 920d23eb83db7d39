// The financial dashboard's two documents. The workbooks of a year with a monthly series and
// of 180 days with a weekly one (every part composed as text, then zipped) against packing
// the same eleven parts given as constant bytes into the same PaquetZip; the PDF of a 31-day
// period (31 evolution rows, three pages) against one second; and the PDF of a three-year
// period (36 monthly rows) against the 31-day one, so that the two layout passes stay linear.
#include "banc.h"
#include "releve_ratios.h"

#include "finance/tableau_financier_excel_service.h"
#include "finance/tableau_financier_pdf_service.h"
#include "finance/tableau_financier_service.h"
#include "platform/fuseau_horaire_processus.h"
#include "platform/paquet_zip.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace zelvan;

namespace {

QDateTime minuit(const QDate& d) {
    return QDateTime(d, QTime(0, 0), Qt::LocalTime);
}

// A comparison and the series of [debut, fin] with activity in every interval.
struct Figures {
    ComparaisonFinanciere comparaison;
    SerieFinanciereResultat serie;
};

// Makes up the input of both documents without a database. Only the length of the period changes
// the amount of work: it decides the granularity and so the number of points.
Figures figures(const QDate& debut, const QDate& fin) {
    Figures f;
    SyntheseFinanciere& s = f.comparaison.actuelle;
    s.dateDebut = minuit(debut);
    s.dateFin = QDateTime(fin, QTime(23, 59, 59, 999), Qt::LocalTime);
    // The amounts agree with one another: 12 345 678.5 − 8 000 000 = 4 345 678.5 gross, less 1 200
    // 000 of expenses = 3 145 678.5 net; the average ticket is the revenue over 4 321 sales, and
    // 35.2 is the gross profit as a percentage of revenue.
    s.chiffreAffaires = 12'345'678.5;
    s.coutDesVentes = 8'000'000;
    s.beneficeBrut = 4'345'678.5;
    s.totalAchats = 6'500'000;
    s.totalDepenses = 1'200'000;
    s.beneficeNet = 3'145'678.5;
    s.totalEncaisse = 9'000'000;
    s.totalDecaisse = 2'000'000;
    s.caisseOuverte = true;
    // Negative, so that the documents also have a signed amount to write.
    s.soldeCaisseOuverte = -15'000;
    s.nombreVentes = 4321;
    s.nombreAchats = 210;
    s.ticketMoyen = 2857.1;
    s.margeBrute = 35.2;
    // Copied once the fields above are filled in, dates included. The variations are therefore not
    // computed from the two periods but from the fixed pair 1 500 and 1 200.
    f.comparaison.precedente = s;
    for (const IndicateurFinancierCompare i : indicateursFinanciersCompares) {
        f.comparaison.variations.append({i, TableauFinancierService::variation(1500, 1200)});
    }
    // Reads the variations, so it has to follow the loop that fills them.
    f.comparaison.resume = TableauFinancierService::construireResume(f.comparaison.variations);
    // daysTo leaves out the first day, hence the + 1: 1 to 31 March gives 30 + 1 = 31 days, and 1
    // January to 29 June 2026 gives 180.
    const GranulariteFinanciere g = TableauFinancierService::granularitePour(debut.daysTo(fin) + 1);
    f.serie.granularite = g;
    // Exclusive end, the midnight after the last day, so the interval that starts on that day is
    // still produced.
    const QDateTime bout(fin.addDays(1), QTime(0, 0), Qt::UTC);
    for (QDateTime i = TableauFinancierService::premierIntervalle(minuit(debut), g); i < bout;
         i = TableauFinancierService::intervalleSuivant(i, g)) {
        PointSerieFinanciere p;
        // Keeps the date and time as they read and only relabels them as local; a conversion could
        // move the point to another hour or day.
        p.debut = QDateTime(i.date(), i.time(), Qt::LocalTime);
        // The size is read before the point is added, so revenue starts at 100 000 and rises by 1
        // 000 a row: 130 000 on the 31st. The first row then has 40 000 gross and 35 000 net.
        p.chiffreAffaires = 100'000 + f.serie.points.size() * 1000;
        p.coutDesVentes = 60'000;
        p.beneficeBrut = p.chiffreAffaires - p.coutDesVentes;
        p.depenses = 5000;
        p.beneficeNet = p.beneficeBrut - p.depenses;
        p.achats = 40'000;
        p.encaissements = 90'000;
        p.decaissements = 30'000;
        f.serie.points << p;
    }
    return f;
}

// A single heading for the four periods; its text is not derived from their dates. The ampersand
// in the name has to be escaped in the workbook's XML, and the fixed generation time keeps the
// input the same from run to run.
EnteteTableauFinancier entete() {
    EnteteTableauFinancier e;
    e.entreprise = QStringLiteral("Boutique Awa & Fils");
    e.etablissement = QStringLiteral("Akwa");
    e.devise = QStringLiteral("FCFA");
    e.periode = QStringLiteral("Cette année — Du 1 janvier 2026 au 31 décembre 2026");
    e.genereLe = QDateTime(QDate(2026, 3, 5), QTime(14, 30), Qt::LocalTime);
    return e;
}

// Built once and then reused, so the workbook benchmark and its baseline work on identical
// figures.
const Figures& annee() {
    static const Figures f = figures(QDate(2026, 1, 1), QDate(2026, 12, 31));
    return f;
}
// 180 days, the period of the weekly workbook.
const Figures& semestre() {
    static const Figures f = figures(QDate(2026, 1, 1), QDate(2026, 6, 29));
    return f;
}
const Figures& mois() {
    static const Figures f = figures(QDate(2026, 3, 1), QDate(2026, 3, 31));
    return f;
}
// 1 096 days give 36 monthly points, only five more rows than the 31 daily ones of mois().
const Figures& troisAns() {
    static const Figures f = figures(QDate(2024, 1, 1), QDate(2026, 12, 31));
    return f;
}

// One iteration makes both workbooks, the yearly and the half-yearly, as the baseline does.
void BM_SystemeClasseurs(benchmark::State& etat) {
    const EnteteTableauFinancier e = entete();
    for (auto _ : etat) {
        for (const Figures* f : {&annee(), &semestre()}) {
            const QByteArray zip = TableauFinancierExcelService::classeur(f->comparaison, f->serie, e);
            benchmark::DoNotOptimize(zip.size());
        }
    }
}

void BM_ZipDesMemesParties(benchmark::State& etat) {
    // The eleven parts of both workbooks as the system writes them, composed once outside the timing.
    const EnteteTableauFinancier e = entete();
    // Holding the bytes here leaves only the packing inside the timed loop, so the ratio shows
    // what composing the text costs on top.
    QList<QList<std::pair<QString, QByteArray>>> classeurs;
    for (const Figures* f : {&annee(), &semestre()}) {
        classeurs << TableauFinancierExcelService::parties(f->comparaison, f->serie, e);
    }
    for (auto _ : etat) {
        for (const auto& parties : classeurs) {
            // A new package for each workbook, as the parts of one must not end up in the other.
            PaquetZip paquet;
            for (const auto& [nom, octets] : parties) {
                paquet.ajouter(nom, octets);
            }
            const QByteArray zip = paquet.generer(e.genereLe);
            benchmark::DoNotOptimize(zip.size());
        }
    }
}

// document() also returns the page count through its last argument. The value of the last
// iteration is shown as a counter, so a change of layout is visible beside the time.
void BM_PdfMois(benchmark::State& etat) {
    const EnteteTableauFinancier e = entete();
    int pages = 0;
    for (auto _ : etat) {
        const QByteArray pdf =
            TableauFinancierPdfService::document(mois().comparaison, mois().serie, e, &pages);
        benchmark::DoNotOptimize(pdf.size());
    }
    etat.counters["pages"] = pages;
}

// The same call as BM_PdfMois with a longer table: rows grow by 36 / 31, about 1.16 times, and a
// linear layout should grow by no more than that.
void BM_PdfTroisAns(benchmark::State& etat) {
    const EnteteTableauFinancier e = entete();
    int pages = 0;
    for (auto _ : etat) {
        const QByteArray pdf =
            TableauFinancierPdfService::document(troisAns().comparaison, troisAns().serie, e, &pages);
        benchmark::DoNotOptimize(pdf.size());
    }
    etat.counters["pages"] = pages;
}

} // namespace

// Fixed counts give the workbooks and their baseline the same number of runs: 20 iterations,
// repeated 3 times.
BENCHMARK(BM_SystemeClasseurs)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_ZipDesMemesParties)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_PdfMois)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_PdfTroisAns)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(finance_exports_bench) {
    FuseauHoraireProcessus::fixer();
    // The PDF's fonts need a GUI application (offscreen is enough).
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("finance_xlsx_vs_bare_zip", "BM_SystemeClasseurs", "BM_ZipDesMemesParties", "1.5");
    // The PDF has no bare counterpart, so its time is set against a constant of one second.
    releve.ratioSecondes("finance_pdf_vs_1s", "BM_PdfMois", 1.0, "0.3");
    releve.ratio("finance_pdf_36_vs_31_rows", "BM_PdfTroisAns", "BM_PdfMois", "1.5");
    benchmark::Shutdown();
    return 0;
}
