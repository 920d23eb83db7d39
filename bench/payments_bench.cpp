// The electronic payment history's reads on 100 000 payments and 30 000 refunds: `lister`
// with a status and a search text plus `listerRemboursements`, against the same SELECTs by
// bare prepared statements reading the same columns into plain values.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "payments/paiement_electronique_service.h"
#include "payments/services_paiements.h"
#include "platform/fuseau_horaire_processus.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

using mesure::arreter;
using mesure::lierTexte;
using mesure::preparer;

constexpr int kPaiementsPayments = 100'000;
constexpr int kRemboursements = 30'000;
const char* const kStatuts[] = {"reussi", "partiellement_rembourse", "rembourse", "en_attente", "annule"};

void executerPayments(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        arreter(db, sql);
}

std::string colonneTextePayments(sqlite3_stmt* st, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

void semerPayments(mesure::BancDonnees& b) {
    sqlite3* db = b.brut();
    executerPayments(db, "BEGIN");
    sqlite3_stmt* p = preparer(
        db,
        "INSERT INTO paiements_electroniques (reference, venteReference, modePaiement, montant, statut, "
        "dateCreation, utilisateurNom, entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 1; i <= kPaiementsPayments; ++i) {
        lierTexte(p, 1, "PAY-VTE-" + std::to_string(i) + "-1741180000" + std::to_string(100000 + i));
        lierTexte(p, 2, "VTE-" + std::to_string(i));
        lierTexte(p, 3, i % 2 ? "MTN_MOBILE_MONEY" : "ORANGE_MONEY");
        sqlite3_bind_double(p, 4, 1000 + i % 5000);
        lierTexte(p, 5, kStatuts[i % 5]);
        lierTexte(p, 6, mesure::BancDonnees::dateSemee(i));
        lierTexte(p, 7, i % 3 ? "Awa Diallo" : "Moussa Ngo");
        sqlite3_bind_int64(p, 8, b.entrepriseId());
        sqlite3_bind_int64(p, 9, b.etablissementId());
        if (sqlite3_step(p) != SQLITE_DONE)
            arreter(db, "paiement");
        sqlite3_reset(p);
    }
    sqlite3_finalize(p);
    sqlite3_stmt* r = preparer(
        db, "INSERT INTO remboursements_paiements (reference, paiementElectroniqueId, paiementReference, "
            "montant, "
            "type, motif, statut, dateCreation, utilisateurNom, entrepriseId, etablissementId) "
            "SELECT 'RMB-' || reference, id, reference, 100, 'partiel', 'retour', 'reussi', dateCreation, "
            "utilisateurNom, entrepriseId, etablissementId FROM paiements_electroniques WHERE id % 10 < 3 "
            "LIMIT ?");
    sqlite3_bind_int(r, 1, kRemboursements);
    if (sqlite3_step(r) != SQLITE_DONE)
        arreter(db, "remboursements");
    sqlite3_finalize(r);
    executerPayments(db, "COMMIT");
    executerPayments(db, "ANALYZE");
}

mesure::BancDonnees& bancPayments() {
    static mesure::BancDonnees b([] {
        mesure::Volumes v;
        v.produits = 1;
        return v;
    }());
    static const bool seme = (semerPayments(b), true);
    (void)seme;
    return b;
}

const QString kRecherchePayments = QStringLiteral("Awa");

void BM_SystemeHistorique(benchmark::State& state) {
    PaiementElectroniqueService& service = bancPayments().services().paiements().paiements();
    for (auto _ : state) {
        const auto paiements = service.lister(std::nullopt, kRecherchePayments, QStringLiteral("reussi"));
        const auto remboursements = service.listerRemboursements();
        benchmark::DoNotOptimize(paiements.size() + remboursements.size());
    }
}

struct PaiementBrutPayments {
    sqlite3_int64 id, entrepriseId, etablissementId;
    double montant;
    std::string reference, venteReference, modePaiement, statut, dateCreation, referenceOperateur,
        utilisateurNom, dateAnnulation, motifAnnulation, utilisateurAnnulation, observation;
};
struct RemboursementBrut {
    sqlite3_int64 id, paiementId, entrepriseId, etablissementId;
    double montant;
    std::string reference, paiementReference, type, motif, statut, dateCreation, utilisateurNom,
        referenceOperateur;
};

void BM_BrutHistorique(benchmark::State& state) {
    auto& b = bancPayments();
    sqlite3* db = b.brut();
    sqlite3_stmt* liste = preparer(
        db,
        "SELECT id, reference, venteReference, modePaiement, montant, statut, dateCreation, "
        "referenceOperateur, utilisateurNom, entrepriseId, etablissementId, dateAnnulation, motifAnnulation, "
        "utilisateurAnnulation, observation FROM paiements_electroniques WHERE entrepriseId = ? AND "
        "etablissementId = ? AND statut = ? AND (reference LIKE ? ESCAPE '\\' OR venteReference LIKE ? "
        "ESCAPE '\\' OR COALESCE(referenceOperateur, '') LIKE ? ESCAPE '\\' OR COALESCE(utilisateurNom, '') "
        "LIKE ? ESCAPE '\\') ORDER BY dateCreation DESC, id DESC");
    sqlite3_stmt* remb = preparer(
        db,
        "SELECT id, reference, paiementElectroniqueId, paiementReference, montant, type, motif, statut, "
        "dateCreation, utilisateurNom, referenceOperateur, entrepriseId, etablissementId FROM "
        "remboursements_paiements WHERE entrepriseId = ? AND etablissementId = ? ORDER BY dateCreation DESC, "
        "id DESC");
    for (auto _ : state) {
        std::vector<PaiementBrutPayments> paiements;
        sqlite3_bind_int64(liste, 1, b.entrepriseId());
        sqlite3_bind_int64(liste, 2, b.etablissementId());
        lierTexte(liste, 3, "reussi");
        for (int i = 4; i <= 7; ++i)
            lierTexte(liste, i, "%Awa%");
        while (sqlite3_step(liste) == SQLITE_ROW) {
            PaiementBrutPayments p;
            p.id = sqlite3_column_int64(liste, 0);
            p.reference = colonneTextePayments(liste, 1);
            p.venteReference = colonneTextePayments(liste, 2);
            p.modePaiement = colonneTextePayments(liste, 3);
            p.montant = sqlite3_column_double(liste, 4);
            p.statut = colonneTextePayments(liste, 5);
            p.dateCreation = colonneTextePayments(liste, 6);
            p.referenceOperateur = colonneTextePayments(liste, 7);
            p.utilisateurNom = colonneTextePayments(liste, 8);
            p.entrepriseId = sqlite3_column_int64(liste, 9);
            p.etablissementId = sqlite3_column_int64(liste, 10);
            p.dateAnnulation = colonneTextePayments(liste, 11);
            p.motifAnnulation = colonneTextePayments(liste, 12);
            p.utilisateurAnnulation = colonneTextePayments(liste, 13);
            p.observation = colonneTextePayments(liste, 14);
            paiements.push_back(std::move(p));
        }
        sqlite3_reset(liste);
        std::vector<RemboursementBrut> remboursements;
        sqlite3_bind_int64(remb, 1, b.entrepriseId());
        sqlite3_bind_int64(remb, 2, b.etablissementId());
        while (sqlite3_step(remb) == SQLITE_ROW) {
            RemboursementBrut r;
            r.id = sqlite3_column_int64(remb, 0);
            r.reference = colonneTextePayments(remb, 1);
            r.paiementId = sqlite3_column_int64(remb, 2);
            r.paiementReference = colonneTextePayments(remb, 3);
            r.montant = sqlite3_column_double(remb, 4);
            r.type = colonneTextePayments(remb, 5);
            r.motif = colonneTextePayments(remb, 6);
            r.statut = colonneTextePayments(remb, 7);
            r.dateCreation = colonneTextePayments(remb, 8);
            r.utilisateurNom = colonneTextePayments(remb, 9);
            r.referenceOperateur = colonneTextePayments(remb, 10);
            r.entrepriseId = sqlite3_column_int64(remb, 11);
            r.etablissementId = sqlite3_column_int64(remb, 12);
            remboursements.push_back(std::move(r));
        }
        sqlite3_reset(remb);
        benchmark::DoNotOptimize(paiements.size() + remboursements.size());
    }
}

} // namespace

BENCHMARK(BM_SystemeHistorique)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_BrutHistorique)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(payments_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bancPayments().connecter({QStringLiteral("ventes.voir")});

    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("payments_filtered_load_vs_bare_sql", "BM_SystemeHistorique", "BM_BrutHistorique", "2");
    benchmark::Shutdown();
    return 0;
}
