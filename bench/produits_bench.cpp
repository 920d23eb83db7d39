// The products list on 100 000 products: loading it (`recupererProduits`) against the bare
// ordered SELECT of the same rows on a plain sqlite3 handle over the same file, and one
// keystroke of the list's search (the list model's filter) against a bare loop over the
// same lower-case names.
#include "banc.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/parametres_scanner_service.h"
#include "catalogue/produit_service.h"
#include "catalogue/ui/produits_liste_modele.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/permission_authorizer.h"
#include "security/security_context_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/stock_adjustment_service.h"
#include "sync/synchronisation_outbox_service.h"

#include "releve_ratios.h"
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace zelvan;

namespace {

constexpr int kProduitsProduits = 100000;

class ToutAutoriserProduits : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return true; }
    void exiger(const QString&) override {}
};

struct BancProduits {
    BancProduits() {
        DatabaseLocation location;
        location.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
        location.defaultFolder = dossier.filePath(QStringLiteral("default"));
        location.appData = std::optional<QString>{};
        helper = std::make_unique<DatabaseHelper>(location);
        contexte = std::make_unique<EnterpriseContextService>(*helper, session, horloge);
        securite = std::make_unique<SecurityContextService>(session);
        outbox = std::make_unique<SynchronisationOutboxService>(*helper, autorisations);
        journal = std::make_unique<JournalAuditService>(*helper, *securite, *contexte, horloge);
        reglages = std::make_unique<AppSettingsService>(*helper, autorisations, *contexte, *outbox, *journal,
                                                        horloge);
        parametres = std::make_unique<ParametresScannerService>(*reglages, horloge);
        codes = std::make_unique<CodeProduitService>(*helper, autorisations, *outbox, *parametres, *contexte,
                                                     *securite, horloge);
        mouvements = std::make_unique<MouvementStockService>(*helper, *contexte, autorisations, horloge);
        ajustements = std::make_unique<StockAdjustmentService>(*helper, *contexte, autorisations, *journal,
                                                               *outbox, *mouvements, horloge);
        produits = std::make_unique<ProduitService>(*helper, autorisations, *contexte, *outbox, *codes,
                                                    *ajustements, *journal);

        auto db = helper->database();
        const EnterpriseContext actif = contexte->exigerAvecExecutor(*db);
        entrepriseId = actif.entrepriseId();
        etablissementId = actif.etablissementId();
        // Names in an order unrelated to the ids, so that the ordering does real work.
        db->transaction([&](DatabaseExecutor& txn) {
            txn.execute(
                QStringLiteral(
                    "INSERT INTO produits (id, nom, categorie, prixAchat, prixVente, stock, codeBarres, "
                    "syncId, "
                    "entrepriseId, etablissementId, stockX2, stockMinimum, actif, unite, marque, "
                    "emplacement) "
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                    "SELECT i + 1, printf('Produit %05d', (i * 7919) % ?), 'Épicerie', 100, 150, i % 20, "
                    "printf('P%08d', i), 'product-bench-' || i, ?, ?, (i % 20) * 2, 5, (i % 10) <> 0, "
                    "'Pièce', 'Marque', 'Rayon 1' FROM n"),
                {kProduitsProduits, kProduitsProduits, entrepriseId, etablissementId});
        });
        db->execute(QStringLiteral("ANALYZE"));
    }

    QTemporaryDir dossier;
    HorlogeSysteme horloge;
    ToutAutoriserProduits autorisations;
    AuthSessionNotifier session;
    std::unique_ptr<DatabaseHelper> helper;
    std::unique_ptr<EnterpriseContextService> contexte;
    std::unique_ptr<SecurityContextService> securite;
    std::unique_ptr<SynchronisationOutboxService> outbox;
    std::unique_ptr<JournalAuditService> journal;
    std::unique_ptr<AppSettingsService> reglages;
    std::unique_ptr<ParametresScannerService> parametres;
    std::unique_ptr<CodeProduitService> codes;
    std::unique_ptr<MouvementStockService> mouvements;
    std::unique_ptr<StockAdjustmentService> ajustements;
    std::unique_ptr<ProduitService> produits;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
};

BancProduits& bancProduits() {
    static BancProduits b;
    return b;
}

void BM_RecupererProduits(benchmark::State& state) {
    BancProduits& b = bancProduits();
    for (auto _ : state) {
        const QList<Produit> liste = b.produits->recupererProduits();
        if (liste.size() != kProduitsProduits) {
            state.SkipWithError("produits manquants");
            break;
        }
        benchmark::DoNotOptimize(liste.constData());
    }
}

// The same rows in the same order on a bare handle, each column read as the type it holds
// (texts as UTF-16 strings, as any reader that keeps them must).
void BM_SelectOrdonneNu(benchmark::State& state) {
    BancProduits& b = bancProduits();
    sqlite3* db = nullptr;
    sqlite3_open_v2(b.helper->cheminBase().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* requete = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT * FROM produits WHERE entrepriseId = ? AND etablissementId = ? ORDER BY nom ASC", -1,
        &requete, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(requete, 1, b.entrepriseId);
        sqlite3_bind_int64(requete, 2, b.etablissementId);
        int lignes = 0;
        while (sqlite3_step(requete) == SQLITE_ROW) {
            const int colonnes = sqlite3_column_count(requete);
            for (int i = 0; i < colonnes; ++i) {
                switch (sqlite3_column_type(requete, i)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(requete, i));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(requete, i));
                    break;
                case SQLITE_TEXT: {
                    const QString texte =
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(requete, i)),
                                          sqlite3_column_bytes(requete, i));
                    benchmark::DoNotOptimize(texte.constData());
                    break;
                }
                default:
                    break;
                }
            }
            ++lignes;
        }
        sqlite3_reset(requete);
        if (lignes != kProduitsProduits) {
            state.SkipWithError("produits manquants");
            break;
        }
    }
    sqlite3_finalize(requete);
    sqlite3_close(db);
}

// The texts typed one key after the other, and cleared.
const QStringList& frappesProduits() {
    static const QStringList f{
        QStringLiteral("p"),           QStringLiteral("pr"),        QStringLiteral("pro"),
        QStringLiteral("prod"),        QStringLiteral("produit 4"), QStringLiteral("produit 42"),
        QStringLiteral("produit 421"), QStringLiteral("P0000"),     QStringLiteral("")};
    return f;
}

ProduitsListeModele& modeleProduits() {
    static ProduitsListeModele* m = [] {
        auto* modeleProduits = new ProduitsListeModele;
        modeleProduits->setProduits(bancProduits().produits->recupererProduits());
        return modeleProduits;
    }();
    return *m;
}

void BM_FiltreListe(benchmark::State& state) {
    ProduitsListeModele& m = modeleProduits();
    qsizetype i = 0;
    for (auto _ : state) {
        m.appliquerFiltres(frappesProduits().at(i++ % frappesProduits().size()), FiltreProduit::actifs);
        benchmark::DoNotOptimize(m.rowCount());
    }
}

// The bare loop: the same lower-case names and codes in two vectors, the same test, the
// indices kept.
void BM_BoucleNueProduits(benchmark::State& state) {
    std::vector<QString> noms;
    std::vector<QString> codes;
    std::vector<bool> actifs;
    for (const Produit& p : modeleProduits().produits()) {
        noms.push_back(p.nom.toLower());
        codes.push_back(p.codeBarres.toLower());
        actifs.push_back(p.actif);
    }
    qsizetype k = 0;
    for (auto _ : state) {
        const QString requete = frappesProduits().at(k++ % frappesProduits().size()).trimmed().toLower();
        std::vector<int> lignes;
        lignes.reserve(noms.size());
        for (size_t i = 0; i < noms.size(); ++i) {
            if (actifs[i] && (requete.isEmpty() || noms[i].contains(requete) || codes[i].contains(requete))) {
                lignes.push_back(static_cast<int>(i));
            }
        }
        benchmark::DoNotOptimize(lignes.data());
    }
}

} // namespace

BENCHMARK(BM_SelectOrdonneNu)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_RecupererProduits)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BoucleNueProduits)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FiltreListe)->Unit(benchmark::kMillisecond)->MinTime(2.0);

ZELVAN_BANC_PRINCIPAL(produits_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    bancProduits();
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    const auto temps = [&](const char* nom) {
        // Milliseconds, as the benchmarks print them; 0 when one did not run.
        return releve.temps(nom).value_or(0.0) / 1e6;
    };
    const double nu = temps("BM_SelectOrdonneNu");
    const double systeme = temps("BM_RecupererProduits");
    const double boucle = temps("BM_BoucleNueProduits");
    const double filtre = temps("BM_FiltreListe");
    std::printf("recupererProduits %.1f ms, bare ordered select %.1f ms\n", systeme, nu);
    std::printf("list filter %.2f ms a keystroke (goal 50 ms), bare loop %.2f ms\n", filtre, boucle);
    if (nu > 0) {
        std::printf("ratio recuperer_produits %.2f goal 2\n", systeme / nu);
    }
    if (boucle > 0) {
        std::printf("ratio filtre_liste %.2f goal 2\n", filtre / boucle);
    }
    return 0;
}
