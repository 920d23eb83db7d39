// The supplier debt pages on 10 000 debts: the debt list page pushed on a shown navigator
// until its cards are in the model, against filling the same model from the service's list;
// one keystroke of the debt search (filtering what is loaded, on the UI thread) against a
// bare loop over the same debts' plain strings; and one settlement receipt PDF against a
// second.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "core/enterprise_context.h"
#include "platform/fuseau_horaire_processus.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "supplier_accounts/reglement_fournisseur_pdf_service.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "supplier_accounts/ui/dettes_fournisseurs_modele.h"
#include "supplier_accounts/ui/dettes_fournisseurs_page.h"
#include "supplier_accounts/ui/supplier_accounts_entries.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

constexpr int kDettes = 10'000;

struct BancSupplierPages {
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = 10;
        v.achats = kDettes;
        return v;
    }()};
    std::unique_ptr<QStackedWidget> fenetre;
    Navigator* navigateur = nullptr;

    BancSupplierPages() {
        donnees.connecter(
            {QStringLiteral("dettes_fournisseurs.voir"), QStringLiteral("dettes_fournisseurs.payer")});
        DatabaseConnection& db = donnees.db();
        const QVariant fournisseur = db.rawInsert(
            QStringLiteral(
                "INSERT INTO fournisseurs (nom, dateCreation, entrepriseId, etablissementId) VALUES "
                "('Grossiste Central', '2025-01-02T09:00:00.000', ?, ?)"),
            {donnees.entrepriseId(), donnees.etablissementId()});
        // One debt per seeded purchase, of the four statuses a list shows, a tenth with a due date.
        db.execute(
            QStringLiteral(
                "INSERT INTO dettes_fournisseurs (reference, achatGroupeId, fournisseurId, fournisseurNom, "
                "achatReference, montantInitial, montantPaye, resteDu, statut, dateCreation, dateEcheance, "
                "entrepriseId, etablissementId, createdAt, updatedAt) SELECT 'DET-2025' || printf('%06d', "
                "id), id, ?, 'Fournisseur ' || (id % 97), 'ACH-' || id, 1000, CASE id % 4 WHEN 1 THEN 400 "
                "WHEN 2 THEN 1000 ELSE 0 END, CASE id % 4 WHEN 1 THEN 600 WHEN 2 THEN 0 ELSE 1000 END, CASE "
                "id % 4 WHEN 1 THEN 'PARTIELLE' WHEN 2 THEN 'SOLDEE' WHEN 3 THEN 'ANNULEE' ELSE 'OUVERTE' "
                "END, dateAchat, CASE WHEN id % 10 = 0 THEN '2099-01-01T00:00:00.000' END, ?, ?, dateAchat, "
                "dateAchat FROM achats_groupes ORDER BY id LIMIT ?"),
            {fournisseur, donnees.entrepriseId(), donnees.etablissementId(), kDettes});
        db.execute(QStringLiteral("ANALYZE"));
        fenetre = std::make_unique<QStackedWidget>();
        fenetre->resize(1024, 768);
        navigateur = new Navigator(fenetre.get(), {}, fenetre.get());
        navigateur->push(new QWidget);
        fenetre->show();
        QCoreApplication::processEvents();
        std::printf("debts: %lld\n",
                    static_cast<long long>(
                        db.scalar(QStringLiteral("SELECT COUNT(*) FROM dettes_fournisseurs"))->toLongLong()));
    }
};

// Dropped before the application ends, its folder and workers with it.
std::unique_ptr<BancSupplierPages> g_bancSupplierPages;

BancSupplierPages& bancSupplierPages() {
    if (!g_bancSupplierPages)
        g_bancSupplierPages = std::make_unique<BancSupplierPages>();
    return *g_bancSupplierPages;
}

void BM_PageDettes(benchmark::State& state) {
    BancSupplierPages& b = bancSupplierPages();
    for (auto _ : state) {
        auto* page = new DettesFournisseursPage(servicesPagesFournisseurs(b.donnees.services().pages()));
        b.navigateur->push(page);
        // The loop sleeps between events, as the window's does (a 2 ms beat wakes it):
        // spinning would take a core from the worker that reads the debts.
        QTimer battement;
        battement.start(2);
        while (page->chargementsTermines() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        battement.stop();
        if (page->modele()->rowCount() != kDettes) {
            state.SkipWithError("cartes manquantes");
            break;
        }
        state.PauseTiming();
        b.navigateur->pop();
        QCoreApplication::processEvents();
        // The popped page is deleted later, by the event loop this spinning never returns to:
        // without this each round would keep its 10 000 debts and the next would allocate
        // fresh memory, which the bare side, freeing as it goes, never does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// The bare side: the overdue rule and the list through the service, then the same model
// filled, on the calling thread.
void BM_ModeleNu(benchmark::State& state) {
    BancSupplierPages& b = bancSupplierPages();
    DetteFournisseurService& dettes = b.donnees.services().fournisseurs().dettes();
    for (auto _ : state) {
        dettes.actualiserRetards(b.donnees.entrepriseId(), b.donnees.etablissementId());
        RechercheDettes r;
        r.dettes = dettes.listerDettes(b.donnees.entrepriseId(), b.donnees.etablissementId());
        DettesFournisseursModele modele(r, true);
        QList<int> tous;
        for (int i = 0; i < r.dettes.size(); ++i)
            tous << i;
        modele.afficher(tous);
        benchmark::DoNotOptimize(modele.rowCount());
    }
}

RechercheDettes& chargees() {
    static RechercheDettes r = [] {
        BancSupplierPages& b = bancSupplierPages();
        RechercheDettes d;
        d.charger(b.donnees.services().fournisseurs().dettes().listerDettes(b.donnees.entrepriseId(),
                                                                            b.donnees.etablissementId()));
        return d;
    }();
    return r;
}

const char* frappe(int i) {
    static const char* f[] = {"d", "de", "det", "det-2025", "fournisseur 4", "ach-77"};
    return f[i % 6];
}

void BM_FrappeDettes(benchmark::State& state) {
    const RechercheDettes& r = chargees();
    int i = 0;
    for (auto _ : state) {
        const QList<int> lignes = r.filtrer(FiltreDette::toutes, QString::fromLatin1(frappe(i++)));
        benchmark::DoNotOptimize(lignes.size());
    }
}

// The same three texts of each debt as plain lower-case strings, searched in turn.
void BM_BoucleNue(benchmark::State& state) {
    const RechercheDettes& r = chargees();
    std::vector<std::string> noms, references, achats;
    for (const DetteFournisseur& d : r.dettes) {
        noms.push_back(d.fournisseurNom.toLower().toStdString());
        references.push_back(d.reference.toLower().toStdString());
        achats.push_back(d.achatReference.toLower().toStdString());
    }
    int i = 0;
    for (auto _ : state) {
        const std::string cherche = frappe(i++);
        std::vector<int> lignes;
        for (size_t k = 0; k < noms.size(); ++k)
            if (noms[k].find(cherche) != std::string::npos ||
                references[k].find(cherche) != std::string::npos ||
                achats[k].find(cherche) != std::string::npos)
                lignes.push_back(static_cast<int>(k));
        benchmark::DoNotOptimize(lignes.size());
    }
}

void BM_RecuPdf(benchmark::State& state) {
    ReglementFournisseurComplet c;
    c.reglement.reference = QStringLiteral("REG-F-2025-000001");
    c.reglement.fournisseurNomHistorique = QStringLiteral("Grossiste Central");
    c.reglement.bonAchatReference = QStringLiteral("BA-F-2025-000001");
    c.reglement.dateReglement = QDateTime(QDate(2025, 3, 10), QTime(9, 30));
    c.reglement.montant = 60000;
    c.reglement.modePaiement = QStringLiteral("ESPECES");
    c.reglement.caisseNom = QStringLiteral("Caisse #1");
    c.reglement.statut = ReglementFournisseur::statutValide;
    c.reglement.montantInitialDette = 100000;
    c.reglement.montantPayeAvant = 40000;
    c.reglement.montantPayeApres = 100000;
    c.detteReference = QStringLiteral("DET-2025000001");
    Entreprise entreprise;
    entreprise.nomCommercial = QStringLiteral("Boutique Awa");
    Etablissement etablissement;
    etablissement.nom = QStringLiteral("Akwa");
    etablissement.adresse = QStringLiteral("Rue Joss, Douala");
    for (auto _ : state) {
        const QByteArray pdf = ReglementFournisseurPdfService().generer(c, entreprise, etablissement);
        benchmark::DoNotOptimize(pdf.size());
    }
}

} // namespace

BENCHMARK(BM_ModeleNu)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PageDettes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BoucleNue)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_FrappeDettes)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RecuPdf)->Unit(benchmark::kMillisecond)->MinTime(1.0);

ZELVAN_BANC_PRINCIPAL(supplier_pages_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    FuseauHoraireProcessus::fixer();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bancSupplierPages();
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("debt_list_page_10000_vs_bare_model", "BM_PageDettes", "BM_ModeleNu", "1.5");
    releve.ratio("debt_search_keystroke_vs_bare_loop", "BM_FrappeDettes", "BM_BoucleNue", "2");
    releve.ratioSecondes("settlement_receipt_pdf_vs_1s", "BM_RecuPdf", 1.0, "0.2");
    // The pages, then the data and its workers, go before the application that drew them.
    bancSupplierPages().fenetre.reset();
    g_bancSupplierPages.reset();
    benchmark::Shutdown();
    return 0;
}
