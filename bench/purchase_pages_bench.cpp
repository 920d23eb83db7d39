// The purchase pages on 100 000 products, each with its code: one keystroke of the new
// purchase page's filter (one to four letters, then a barcode) in the page's product model
// against 50 ms and against a bare scan of the same precomputed lower-case keys; and the
// handling of one GS1 text by the quick receipt (the reading, the lookup of the raw text,
// then the four forms of its GTIN, the last of which finds the product) against 20 ms.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "catalogue/gs1_parser_service.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/session_scan_produit_controller.h"
#include "core/database_connection.h"
#include "platform/fuseau_horaire_processus.h"
#include "platform/horloge_monotone.h"
#include "purchasing/ui/produits_achat_modele.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvan;

namespace {

constexpr int kProduitsPurchasePages = 100'000;
// The product the GS1 reading names, registered only under its 8-digit number.
constexpr int kProduitGtin = 77'777;
const QString kCodeHuit = QStringLiteral("12345670");
const QString kLectureGs1 = QStringLiteral("(01)00000012345670(17)271200(10)LOT-42");

struct BancPurchasePages {
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = kProduitsPurchasePages;
        return v;
    }()};
    HorlogeMonotoneSysteme horloge;
    std::unique_ptr<SessionScanProduitController> session;
    std::unique_ptr<ProduitsAchatModele> modele;

    BancPurchasePages() {
        donnees.connecter({QStringLiteral("codes_produits.voir"), QStringLiteral("produits.voir")});
        // Every product's own code as an active main code, and one product under 8 digits.
        donnees.db().execute(QStringLiteral(
            "INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, codeNormalise, "
            "typeCode, "
            "estPrincipal, actif, dateCreation, dateModification) SELECT entrepriseId, etablissementId, id, "
            "codeBarres, codeBarres, 'EAN13', 1, 1, '2026-01-10', '2026-01-10' FROM produits"));
        donnees.db().execute(
            QStringLiteral("INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, "
                           "code, codeNormalise, typeCode, estPrincipal, actif, dateCreation, "
                           "dateModification) VALUES (?, ?, ?, ?, ?, 'EAN8', 0, 1, "
                           "'2026-01-10', '2026-01-10')"),
            {donnees.entrepriseId(), donnees.etablissementId(), kProduitGtin, kCodeHuit, kCodeHuit});
        donnees.db().execute(QStringLiteral("ANALYZE"));
        auto& catalogue = donnees.services().catalogue();
        session = std::make_unique<SessionScanProduitController>(
            catalogue.codesProduits(), catalogue.feedbackScan(), catalogue.parametresScanner(), horloge);
        modele = std::make_unique<ProduitsAchatModele>();
        modele->setProduits(catalogue.produits().recupererProduits());
        std::printf("products in the model: %lld\n", static_cast<long long>(modele->produits().size()));
    }
};

BancPurchasePages& bancPurchasePages() {
    static BancPurchasePages b;
    return b;
}

// One to four letters, then a barcode typed whole (the scan of a wedge into the field).
const QStringList& frappesPurchasePages() {
    static const QStringList f{QStringLiteral("p"), QStringLiteral("pr"), QStringLiteral("pro"),
                               QStringLiteral("prod"), QStringLiteral("6000000050000")};
    return f;
}

void BM_FiltreAchat(benchmark::State& state) {
    ProduitsAchatModele& m = *bancPurchasePages().modele;
    qsizetype k = 0;
    for (auto _ : state) {
        m.appliquerFiltres(frappesPurchasePages().at(k++ % frappesPurchasePages().size()),
                           FiltreProduit::tous);
        benchmark::DoNotOptimize(m.rowCount());
    }
}

// The bare scan: the same lower-case names and codes in two vectors, computed once, the same
// test, the kept indices.
void BM_BalayageNuPurchasePages(benchmark::State& state) {
    std::vector<QString> noms;
    std::vector<QString> codes;
    for (const Produit& p : bancPurchasePages().modele->produits()) {
        noms.push_back(p.nom.toLower());
        codes.push_back(p.codeBarres.toLower());
    }
    qsizetype k = 0;
    for (auto _ : state) {
        const QString requete =
            frappesPurchasePages().at(k++ % frappesPurchasePages().size()).trimmed().toLower();
        std::vector<int> lignes;
        lignes.reserve(noms.size());
        for (size_t i = 0; i < noms.size(); ++i) {
            if (requete.isEmpty() || noms[i].contains(requete) || codes[i].contains(requete)) {
                lignes.push_back(static_cast<int>(i));
            }
        }
        benchmark::DoNotOptimize(lignes.data());
    }
}

void BM_LectureGs1(benchmark::State& state) {
    BancPurchasePages& b = bancPurchasePages();
    for (auto _ : state) {
        // Every iteration is a new reading, not a double read of the last one.
        b.session->reinitialiserAntiRebond();
        const Gs1ScanResult lecture = Gs1ParserService::analyser(kLectureGs1);
        ResultatScanProduit r = b.session->traiter(lecture.brut, SourceScanProduit::camera);
        if (!r.produit && lecture.gtin) {
            r = b.session->traiterFormes(Gs1ParserService::formesGtin(*lecture.gtin),
                                         SourceScanProduit::camera);
        }
        if (!r.produit || r.produit->id != kProduitGtin) {
            state.SkipWithError("produit du GTIN introuvable");
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

} // namespace

BENCHMARK(BM_BalayageNuPurchasePages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FiltreAchat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LectureGs1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

ZELVAN_BANC_PRINCIPAL(purchase_pages_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    FuseauHoraireProcessus::fixer();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bancPurchasePages();
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratioSecondes("purchase_filter_keystroke_vs_50ms", "BM_FiltreAchat", 0.050, "1");
    releve.ratio("purchase_filter_vs_bare_scan", "BM_FiltreAchat", "BM_BalayageNuPurchasePages", "1.5");
    releve.ratioSecondes("quick_receipt_gs1_lookup_vs_20ms", "BM_LectureGs1", 0.020, "1");
    benchmark::Shutdown();
    return 0;
}
