// The sale, cash and receivable model against its bare baselines: building, checking and
// writing a 50-line sale payload; the cash-movement primitive on 100 000 movements; the
// receivable creation on 100 000 receivables. The two database steps run inside a
// transaction that is rolled back, so that they are compared with a sale's whole commit.
#include "banc.h"
#include "cash/caisse_service.h"
#include "catalogue/produit.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "customers/creance_client_service.h"
#include "sales/agregat_vente.h"
#include "sales/ligne_panier.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/permission_authorizer.h"
#include "security/security_context_service.h"
#include "sync/sync_aggregate_journal.h"
#include "sync/synchronisation_outbox_service.h"

#include "releve_ratios.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace zelvan;

namespace {

constexpr int lignesParVente = 50;
constexpr int tailleTables = 100000;

struct Annulation {};

class ToutAutorise : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return true; }
    void exiger(const QString&) override {}
};

// One database file shared by every benchmark, seeded once.
struct BancSalesModel {
    QTemporaryDir dossier;
    std::unique_ptr<DatabaseHelper> helper;
    AuthSessionNotifier session;
    HorlogeSysteme horloge;
    std::unique_ptr<EnterpriseContextService> contexte;
    std::unique_ptr<SynchronisationOutboxService> outbox;
    std::unique_ptr<SyncAggregateJournal> journal;
    ToutAutorise autorisations;
    std::unique_ptr<SecurityContextService> securite;
    std::unique_ptr<JournalAuditService> audit;
    std::unique_ptr<CaisseService> caisse;
    std::unique_ptr<CreanceClientService> creances;
    qint64 clientId = 0;
    qint64 venteCredit = 0;
    qint64 caisseOuverte = 0;
    sqlite3* brut = nullptr;

    BancSalesModel() {
        DatabaseLocation location;
        location.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
        location.defaultFolder = dossier.filePath(QStringLiteral("default"));
        location.appData = std::optional<QString>{};
        helper = std::make_unique<DatabaseHelper>(location);
        contexte = std::make_unique<EnterpriseContextService>(*helper, session, horloge);
        outbox = std::make_unique<SynchronisationOutboxService>(*helper, autorisations);
        journal = std::make_unique<SyncAggregateJournal>(*outbox, horloge);
        securite = std::make_unique<SecurityContextService>(session);
        audit = std::make_unique<JournalAuditService>(*helper, *securite, *contexte, horloge);
        caisse = std::make_unique<CaisseService>(*helper, *contexte, *securite, *securite, *audit, horloge);
        creances = std::make_unique<CreanceClientService>(*helper, *contexte, autorisations, *securite,
                                                          *audit, *outbox, *journal, *caisse, horloge);
        semer();
        sqlite3_open(helper->cheminBase().toUtf8().constData(), &brut);
        sqlite3_exec(brut, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    ~BancSalesModel() { sqlite3_close(brut); }

    void semer() {
        auto db = helper->database();
        db->transaction([&](DatabaseExecutor& txn) {
            contexte->exigerAvecExecutor(txn);
            clientId = txn.rawInsert(
                QStringLiteral("INSERT INTO clients (nom, syncId, entrepriseId, etablissementId) "
                               "VALUES ('Client', 'client-1', 1, 1)"));
            // Closed sessions of the past, 1 000 movements each.
            for (int s = 0; s < tailleTables / 1000; ++s) {
                const qint64 id = txn.rawInsert(
                    QStringLiteral(
                        "INSERT INTO caisses (dateOuverture, dateFermeture, fondInitial, fondTheorique, "
                        "fondCompte, statut, entrepriseId, etablissementId) VALUES (?, ?, 0, 0, 0, "
                        "'cloturee', 1, 1)"),
                    {QStringLiteral("2025-01-01T08:00:00.%1").arg(s, 6, 10, QLatin1Char('0')),
                     QStringLiteral("2025-01-01T20:00:00.000000")});
                for (int m = 0; m < 1000; ++m)
                    txn.rawInsert(
                        QStringLiteral(
                            "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, "
                            "soldeApres, reference, description, origine, entrepriseId, "
                            "etablissementId) VALUES (?, '2025-01-01T09:00:00.000000', 'entree', "
                            "100, 100, ?, 'Vente comptant', 'VENTE', 1, 1)"),
                        {id, QStringLiteral("VTE-%1-%2").arg(s).arg(m)});
            }
            caisseOuverte = txn.rawInsert(QStringLiteral(
                "INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, entrepriseId, "
                "etablissementId) VALUES ('2026-03-05T08:00:00.000000', 1000000, 1000000, 'ouverte', 1, 1)"));
            for (int v = 0; v < tailleTables; ++v) {
                const qint64 vente = txn.rawInsert(
                    QStringLiteral(
                        "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                        "nombreArticles, clientId, modePaiement, reference, statut, entrepriseId, "
                        "etablissementId) VALUES ('2025-06-01T10:00:00.000000', 1000, 500, 500, 1, ?, "
                        "'CREDIT', ?, 'VALIDE', 1, 1)"),
                    {clientId, QStringLiteral("VTE-%1").arg(1700000000000000LL + v)});
                txn.rawInsert(QStringLiteral(
                                  "INSERT INTO creances_clients (reference, venteGroupeId, clientId, "
                                  "montantInitial, montantPaye, resteDu, statut, dateCreation, entrepriseId, "
                                  "etablissementId) VALUES (?, ?, ?, 1000, 0, 1000, 'OUVERTE', "
                                  "'2025-06-01T10:00:00.000', 1, 1)"),
                              {QStringLiteral("CRE-%1").arg(1700000000000000LL + v), vente, clientId});
            }
            venteCredit = txn.rawInsert(
                QStringLiteral(
                    "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                    "nombreArticles, "
                    "clientId, modePaiement, reference, statut, entrepriseId, etablissementId) VALUES "
                    "('2026-03-05T10:00:00.000000', 10000, 5000, 5000, 2, ?, 'CREDIT', "
                    "'VTE-1741180000123456', 'VALIDE', 1, 1)"),
                {clientId});
            for (int p = 0; p < lignesParVente; ++p)
                txn.rawInsert(
                    QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, "
                                   "entrepriseId, etablissementId, stockX2) VALUES (?, 'C', 500, 750, "
                                   "1000000, 1, 1, 2000000)"),
                    {QStringLiteral("Produit %1").arg(p)});
        });
    }
};

BancSalesModel& bancSalesModel() {
    static BancSalesModel b;
    return b;
}

// The records of a 50-line sale as the recording hands them to its aggregate.
std::pair<EnTeteAgregatVente, QList<LigneAgregatVente>> construireAgregat() {
    QList<LigneAgregatVente> lignes;
    lignes.reserve(lignesParVente);
    double total = 0;
    double cout = 0;
    for (int n = 0; n < lignesParVente; ++n) {
        Produit produit;
        produit.nom = QStringLiteral("Produit %1").arg(n);
        produit.prixAchat = 500;
        produit.prixVente = 750;
        produit.codeBarres = QStringLiteral("600%1").arg(n);
        const LignePanier ligne(produit, QuantiteX2(4));
        total += ligne.sousTotal();
        cout += ligne.coutTotal();
        lignes << LigneAgregatVente::depuisLignePanier(
            ligne, QStringLiteral("product-%1").arg(n),
            {{QStringLiteral("batch-%1-a").arg(n), QStringLiteral("A%1").arg(n), 1.5,
              QStringLiteral("2026-01-10"), std::nullopt, QStringLiteral("2026-06-01"), 480.0},
             {QStringLiteral("batch-%1-b").arg(n), QStringLiteral("B%1").arg(n), 0.5,
              QStringLiteral("2026-01-11"), std::nullopt, QStringLiteral("2026-07-01"), 490.0}});
    }
    EnTeteAgregatVente entete;
    entete.reference = QStringLiteral("VTE-1741180000123456");
    entete.dateVente = QStringLiteral("2026-03-05T10:00:00.123456");
    entete.clientNom = QStringLiteral("Client");
    entete.modePaiement = QStringLiteral("ESPECES");
    entete.montantTotal = total;
    entete.montantEncaisse = total;
    entete.coutTotal = cout;
    entete.benefice = total - cout;
    entete.nombreArticles = 2 * lignesParVente;
    return {entete, lignes};
}

// What the recording does: the records built, checked against the contract and written as
// the payload's text, which is handed to the outbox as a QString.
void BM_SystemePayload(benchmark::State& state) {
    for (auto _ : state) {
        const auto [entete, lignes] = construireAgregat();
        const std::string texte = AgregatVente::texteVente(entete, lignes);
        benchmark::DoNotOptimize(QString::fromUtf8(texte.data(), static_cast<qsizetype>(texte.size())));
    }
}

// The same JSON built by hand with plain strings, neither checked nor turned into a QString.
void BM_BrutPayload(benchmark::State& state) {
    for (auto _ : state) {
        nlohmann::ordered_json p;
        p["schema"] = "ZELVAN_SALE_AGGREGATE";
        p["version"] = 1;
        p["aggregateSyncId"] = "VTE-1741180000123456";
        p["action"] = "sale";
        p["dateVente"] = "2026-03-05T10:00:00.123456";
        p["reference"] = "VTE-1741180000123456";
        p["clientSyncId"] = nullptr;
        p["clientNom"] = "Client";
        p["modePaiement"] = "ESPECES";
        p["montantTotal"] = 75000.0;
        p["montantEncaisse"] = 75000.0;
        p["coutTotal"] = 50000.0;
        p["benefice"] = 25000.0;
        p["nombreArticles"] = 100;
        auto lines = nlohmann::ordered_json::array();
        for (int n = 0; n < lignesParVente; ++n) {
            const std::string id = "VTE-1741180000123456-" + std::to_string(n + 1);
            nlohmann::ordered_json l;
            l["lineSyncId"] = id;
            l["productSyncId"] = "product-" + std::to_string(n);
            l["nomProduit"] = "Produit " + std::to_string(n);
            l["quantite"] = 2.0;
            l["quantiteX2"] = 4;
            l["prixAchatUnitaire"] = 500.0;
            l["prixVenteUnitaire"] = 750.0;
            l["sousTotal"] = 1500.0;
            l["beneficeLigne"] = 500.0;
            l["codeBarres"] = "600" + std::to_string(n);
            auto allocations = nlohmann::ordered_json::array();
            for (int k = 0; k < 2; ++k) {
                nlohmann::ordered_json a;
                a["allocationSyncId"] = id + "-" + std::to_string(k + 1);
                a["lotSyncId"] = "batch-" + std::to_string(n) + (k ? "-b" : "-a");
                a["numeroLot"] = std::string(k ? "B" : "A").append(std::to_string(n));
                a["quantite"] = k ? 0.5 : 1.5;
                a["quantiteX2"] = k ? 1 : 3;
                a["dateEntree"] = "2026-01-10";
                a["dateFabrication"] = nullptr;
                a["datePeremption"] = "2026-06-01";
                a["prixAchat"] = 480.0;
                allocations.push_back(std::move(a));
            }
            l["lotAllocations"] = std::move(allocations);
            lines.push_back(std::move(l));
        }
        p["lines"] = std::move(lines);
        benchmark::DoNotOptimize(p.dump());
    }
}

void BM_SystemePrimitive(benchmark::State& state) {
    BancSalesModel& b = bancSalesModel();
    auto db = b.helper->database();
    for (auto _ : state) {
        try {
            db->transaction([&](DatabaseExecutor& txn) {
                b.caisse->insererMouvementDansTransaction(
                    txn, QStringLiteral("Vente comptant"), QStringLiteral("VENTE"),
                    QStringLiteral("VTE-1741180000123456"), QStringLiteral("entree"), 1500);
                throw Annulation{};
            });
        } catch (const Annulation&) {
        }
    }
}

void executerSalesModel(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& lier = {}) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (lier)
        lier(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_finalize(s);
}

// The primitive's own statements on a bare handle: the session read, the insert, the update.
void BM_BrutPrimitive(benchmark::State& state) {
    BancSalesModel& b = bancSalesModel();
    for (auto _ : state) {
        sqlite3_exec(b.brut, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        executerSalesModel(
            b.brut,
            "SELECT * FROM caisses WHERE entrepriseId = 1 AND etablissementId = 1 AND statut = 'ouverte' "
            "ORDER BY dateOuverture DESC LIMIT 1");
        executerSalesModel(
            b.brut,
            "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, reference, "
            "description, origine, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES "
            "(?, '2026-03-05T10:00:00.000000', 'entree', 1500, 1001500, 'VTE-1741180000123456', "
            "'Vente comptant', 'VENTE', NULL, '', 1, 1)",
            [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, b.caisseOuverte); });
        executerSalesModel(b.brut,
                           "UPDATE caisses SET fondTheorique = 1001500 WHERE id = ? AND entrepriseId = 1 AND "
                           "etablissementId = 1 AND statut = 'ouverte'",
                           [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, b.caisseOuverte); });
        sqlite3_exec(b.brut, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void BM_SystemeCreance(benchmark::State& state) {
    BancSalesModel& b = bancSalesModel();
    auto db = b.helper->database();
    CreationCreance creation;
    creation.venteGroupeId = b.venteCredit;
    creation.clientId = b.clientId;
    creation.dateVente = QStringLiteral("2026-03-05T10:00:00.123456");
    creation.entrepriseId = 1;
    creation.etablissementId = 1;
    creation.montantInitial = 6000;
    creation.observation =
        QStringLiteral("Créance créée automatiquement lors de la vente VTE-1741180000123456");
    for (auto _ : state) {
        try {
            db->transaction([&](DatabaseExecutor& txn) {
                b.creances->creerCreanceDansTransaction(txn, creation);
                throw Annulation{};
            });
        } catch (const Annulation&) {
        }
    }
}

// The creation's statements on a bare handle: the sale, customer and duplicate checks, the
// sale's reference, the insert, the customer's syncId, the mode read and the copy.
void BM_BrutCreance(benchmark::State& state) {
    BancSalesModel& b = bancSalesModel();
    const auto lierVente = [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, b.venteCredit); };
    const auto lierClient = [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, b.clientId); };
    for (auto _ : state) {
        sqlite3_exec(b.brut, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        executerSalesModel(
            b.brut,
            "SELECT id, clientId, statut FROM ventes_groupes WHERE id = ? AND entrepriseId = 1 AND "
            "etablissementId = 1 LIMIT 1",
            lierVente);
        executerSalesModel(
            b.brut,
            "SELECT id FROM clients WHERE id = ? AND entrepriseId = 1 AND etablissementId = 1 LIMIT 1",
            lierClient);
        executerSalesModel(b.brut, "SELECT id FROM creances_clients WHERE venteGroupeId = ? LIMIT 1",
                           lierVente);
        executerSalesModel(b.brut, "SELECT reference FROM ventes_groupes WHERE id = ?", lierVente);
        executerSalesModel(
            b.brut,
            "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, montantPaye, "
            "resteDu, statut, dateCreation, observation, utilisateurNom, entrepriseId, etablissementId) "
            "VALUES "
            "('CRE-1741180000123456', ?, ?, 6000, 0, 6000, 'OUVERTE', '2026-03-05T10:00:00.000', 'x', '', 1, "
            "1)",
            [&](sqlite3_stmt* s) {
                sqlite3_bind_int64(s, 1, b.venteCredit);
                sqlite3_bind_int64(s, 2, b.clientId);
            });
        executerSalesModel(b.brut, "SELECT syncId FROM clients WHERE id = ?", lierClient);
        executerSalesModel(b.brut,
                           "SELECT valeur FROM parametres WHERE cle = 'synchronisation.mode.1.1' LIMIT 1");
        executerSalesModel(
            b.brut,
            "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, eventId, payload, "
            "appliedAtUtc, "
            "entrepriseId, etablissementId) VALUES ('receivableAggregate', 'CRE-1741180000123456', NULL, "
            "'{\"schema\":\"ZELVAN_RECEIVABLE_AGGREGATE\"}', '2026-03-05T09:00:00.000000Z', 1, 1)");
        sqlite3_exec(b.brut, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// A sale's commit: header, 50 lines in both line tables and 50 guarded stock updates,
// committed with the program's journal settings (WAL, full synchronisation).
void BM_CommitVente(benchmark::State& state) {
    BancSalesModel& b = bancSalesModel();
    sqlite3_exec(b.brut, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    qint64 numero = 0;
    for (auto _ : state) {
        sqlite3_exec(b.brut, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        executerSalesModel(
            b.brut,
            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "reference, "
            "statut, entrepriseId, etablissementId) VALUES ('2026-03-05T10:00:00.000000', 75000, 50000, "
            "25000, "
            "100, ?, 'VALIDE', 1, 1)",
            [&](sqlite3_stmt* s) {
                const std::string ref = "VTE-B" + std::to_string(++numero);
                sqlite3_bind_text(s, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
            });
        const qint64 vente = sqlite3_last_insert_rowid(b.brut);
        for (int n = 1; n <= lignesParVente; ++n) {
            const auto lier = [&](sqlite3_stmt* s) {
                sqlite3_bind_int64(s, 1, vente);
                sqlite3_bind_int64(s, 2, n);
            };
            executerSalesModel(
                b.brut,
                "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, prixAchatUnitaire, "
                "prixVenteUnitaire, sousTotal, beneficeLigne, quantiteX2) VALUES (?, ?, 'Produit', 2, 500, "
                "750, 1500, 500, 4)",
                lier);
            executerSalesModel(
                b.brut,
                "INSERT INTO ventes (venteGroupeId, produitId, produitNom, quantite, prixAchat, prixVente, "
                "total, benefice, date, entrepriseId, etablissementId, quantiteX2) VALUES (?, ?, 'Produit', "
                "2, 500, 750, 1500, 500, '2026-03-05T10:00:00.000000', 1, 1, 4)",
                lier);
            executerSalesModel(
                b.brut,
                "UPDATE produits SET stock = stock - 2, stockX2 = stockX2 - 4 WHERE id = ? AND stockX2 >= 4",
                [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, n); });
        }
        sqlite3_exec(b.brut, "COMMIT", nullptr, nullptr, nullptr);
    }
}

} // namespace

BENCHMARK(BM_SystemePayload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutPayload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemePrimitive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutPrimitive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemeCreance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutCreance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitVente)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(sales_model_bench) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    zelvan::mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("sale_payload_vs_bare_json", "BM_SystemePayload", "BM_BrutPayload", "3");
    releve.ratio("cash_primitive_vs_bare_sql", "BM_SystemePrimitive", "BM_BrutPrimitive", "3");
    releve.ratio("receivable_creation_vs_bare_sql", "BM_SystemeCreance", "BM_BrutCreance", "3");
    releve.ratio("sale_payload_vs_sale_commit", "BM_SystemePayload", "BM_CommitVente", "0.25");
    releve.ratio("cash_primitive_vs_sale_commit", "BM_SystemePrimitive", "BM_CommitVente", "0.25");
    releve.ratio("receivable_creation_vs_sale_commit", "BM_SystemeCreance", "BM_CommitVente", "0.25");
    benchmark::Shutdown();
    return 0;
}
