// The payment history's spreadsheet of 10 000 payments (grid, filtering, escaping, number
// texts, six parts, ZIP) against packing the same bytes: the six part texts prepared
// beforehand and handed to the same PaquetZip. The PDF report of the same list is timed
// beside it.
#include "banc.h"
#include "releve_ratios.h"

#include "payments/export_paiements_electroniques.h"
#include "payments/historique_paiements.h"
#include "payments/statuts_paiement.h"
#include "platform/fuseau_horaire_processus.h"
#include "platform/paquet_zip.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace zelvan;
using X = ExportPaiementsElectroniques;

namespace {

constexpr int kPaiementsPaymentsExport = 10'000;

const HistoriquePaiements& historique() {
    static const HistoriquePaiements h = [] {
        const QString statuts[] = {StatutsPaiement::reussi, StatutsPaiement::partiellementRembourse,
                                   StatutsPaiement::rembourse, StatutsPaiement::enAttente,
                                   StatutsPaiement::annule};
        const QDateTime debut(QDate(2026, 1, 1), QTime(8, 0), Qt::LocalTime);
        QList<PaiementElectronique> paiements;
        QList<RemboursementPaiement> remboursements;
        for (int i = 0; i < kPaiementsPaymentsExport; ++i) {
            PaiementElectronique p;
            p.reference = QStringLiteral("PAY-VTE-%1-%2").arg(1797000000000000LL + i).arg(i);
            p.venteReference = QStringLiteral("VTE-%1").arg(1797000000000000LL + i);
            p.modePaiement = i % 2 ? QStringLiteral("MTN_MOBILE_MONEY") : QStringLiteral("ORANGE_MONEY");
            p.montant = 1000 + (i % 97) * 250.5;
            p.statut = statuts[i % 5];
            p.dateCreation = debut.addSecs(60LL * i);
            p.utilisateurNom =
                i % 7 ? QStringLiteral("Awa Caissière") : QStringLiteral("Moussa & Fils <gérant>");
            if (i % 3 == 0)
                p.referenceOperateur = QStringLiteral("OP-%1").arg(i);
            if (p.statut == StatutsPaiement::annule) {
                p.dateAnnulation = p.dateCreation.addSecs(300);
                p.motifAnnulation = QStringLiteral("client parti \"sans payer\"");
                p.utilisateurAnnulation = QStringLiteral("Moussa Gérant");
            }
            if (p.statut == StatutsPaiement::partiellementRembourse ||
                p.statut == StatutsPaiement::rembourse) {
                RemboursementPaiement r;
                r.paiementReference = p.reference;
                r.montant = p.montant / 2;
                r.statut = StatutsPaiement::reussi;
                remboursements << r;
            }
            paiements << p;
        }
        return HistoriquePaiements::regrouper(paiements, remboursements, {});
    }();
    return h;
}

const QDateTime quand(QDate(2026, 3, 5), QTime(9, 7), Qt::LocalTime);

void BM_SystemeXlsx(benchmark::State& etat) {
    const HistoriquePaiements& h = historique();
    for (auto _ : etat) {
        const QByteArray zip = X::genererXlsx(X::grilleExcel(h, true), quand);
        benchmark::DoNotOptimize(zip.size());
    }
}

void BM_MemesOctets(benchmark::State& etat) {
    // The six parts as the system writes them, prepared once outside the timing.
    QList<std::pair<QString, QByteArray>> parties;
    for (const auto& [nom, texte] : X::partiesConstantes())
        parties.append({nom, texte.toUtf8()});
    parties.append({QStringLiteral("xl/worksheets/sheet1.xml"),
                    X::feuilleExcel(X::grilleExcel(historique(), true)).toUtf8()});
    for (auto _ : etat) {
        PaquetZip paquet;
        for (const auto& [nom, octets] : parties)
            paquet.ajouter(nom, octets);
        const QByteArray zip = paquet.generer(quand);
        benchmark::DoNotOptimize(zip.size());
    }
}

void BM_RapportPdf(benchmark::State& etat) {
    const HistoriquePaiements& h = historique();
    for (auto _ : etat) {
        const QByteArray pdf = X::genererPdf(h, true, quand);
        benchmark::DoNotOptimize(pdf.size());
    }
}

} // namespace

BENCHMARK(BM_SystemeXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_MemesOctets)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_RapportPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

ZELVAN_BANC_PRINCIPAL(payments_export_bench) {
    FuseauHoraireProcessus::fixer();
    // The report's fonts need a GUI application (offscreen is enough).
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("payments_xlsx_10000_vs_same_bytes", "BM_SystemeXlsx", "BM_MemesOctets", "2");
    benchmark::Shutdown();
    return 0;
}
