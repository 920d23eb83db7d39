// Recording a sale on 100 000 products and 1 000 000 sales of one line each, in hybrid
// synchronisation mode: a 5-line cash sale whose products follow lots (FEFO: each line
// empties its first lot and takes the rest from the second), with its cash movement,
// outbox event and aggregate row, against the same reads and writes made by hand with
// bare prepared statements in one transaction; a 50-line sale's commit; the first page of
// 50 of the history against its bare SELECT.
#include "banc.h"
#include "banc_donnees.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "catalogue/produit.h"
#include "core/database_connection.h"
#include "platform/fuseau_horaire_processus.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

// The stock is cut into four quarters of 25 000 products: the system's 5-line sales use quarter 0,
// its 50-line sales quarter 1, the bare 5-line sales quarter 2 and the bare 50-line sales quarter
// 3.
constexpr int kProduitsSaleRecording = 100'000;
constexpr int kVentesSaleRecording = 1'000'000;
constexpr int kLotsParProduit = 3;
constexpr int kTaillePageSaleRecording = 50;
// Each line sells 4 units (8 half units): the 3 units of its first lot and 1 of the second.
constexpr qint64 kQuantiteX2SaleRecording = 8;
// Each benchmark sells from its own quarter of the products, so that every line finds its
// product's first lot untouched.
constexpr int kQuart = kProduitsSaleRecording / 4;

// Filled on the first call and shared by the benchmarks, so they all sell from the same file. The
// main function makes that call before running them, which keeps the filling of a million sales
// out of the timings.
mesure::BancDonnees& bancSaleRecording() {
    static mesure::BancDonnees b([] {
        mesure::Volumes v;
        v.produits = kProduitsSaleRecording;
        v.lotsParProduit = kLotsParProduit;
        v.ventes = kVentesSaleRecording;
        v.fondCaisse = 1'000'000;
        v.modeSynchronisation = QStringLiteral("hybride");
        return v;
    }());
    return b;
}

// Hands out products not sold yet, in turn, from its share of a quarter: `decalage`
// products from the quarter's first on, `taille` of them. A share that runs out says so
// rather than selling a product again, whose first lot would then be empty already and
// whose sale would write fewer rows than the one measured on the other side.
class Rayon {
public:
    // Product ids start at 1 and the end is exclusive. Share (2, 12500, 12490) starts at 1 + 50
    // 000 + 12 500 = 62 501 and ends before 74 991, where the bare trial sale's share begins. The
    // end is computed from the start, so the two fields must stay declared in this order.
    Rayon(int quart, int decalage, int taille)
        : m_suivant(1 + quart * kQuart + decalage), m_fin(m_suivant + taille) {}
    // Returns exactly n ids or an empty vector. When fewer than n remain, they are consumed all
    // the same, and later calls for a positive n also come back empty.
    std::vector<qint64> prendre(int n) {
        std::vector<qint64> ids;
        for (int i = 0; i < n && m_suivant < m_fin; ++i)
            ids.push_back(m_suivant++);
        if (ids.size() != static_cast<std::size_t>(n))
            ids.clear();
        return ids;
    }

private:
    qint64 m_suivant;
    qint64 m_fin;
};

// The products the statement count in `main` sells, at the end of the quarters of the
// 5-line sales, outside the shares of the benchmarks.
constexpr int kEssai = 10;
// The bare side has two variants for each sale size, so each of them gets half a quarter, 12 500
// products.
constexpr int kDemiQuart = kQuart / 2;

// Reads each product row through the application's database and makes a line of 8 half units from
// it. The row is dereferenced unchecked, so the ids must exist in the file; those of a Rayon stay
// within the 100 000 products. The benchmarks call this with the clock stopped.
QList<LignePanier> panierSaleRecording(const std::vector<qint64>& ids) {
    QList<LignePanier> lignes;
    auto& db = bancSaleRecording().db();
    for (const qint64 id : ids) {
        const auto ligne = db.firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id});
        lignes << LignePanier(Produit::fromMap(*ligne), QuantiteX2(kQuantiteX2SaleRecording));
    }
    return lignes;
}

// Takes the service's whole path for a cash sale. The result goes through DoNotOptimize so that
// the compiler cannot treat it as unused.
void vendreSysteme(const QList<LignePanier>& lignes) {
    benchmark::DoNotOptimize(bancSaleRecording().services().ventes().ventes().enregistrerVenteAvecDetails(
        std::nullopt, std::nullopt, lignes, QStringLiteral("ESPECES")));
}

// True means the share ran out and the benchmark is already marked as skipped; the caller must
// then leave its loop, since it has no products to sell.
bool epuise(benchmark::State& state, const std::vector<qint64>& ids) {
    if (!ids.empty())
        return false;
    state.SkipWithError("plus de produits jamais vendus dans la part de ce banc");
    return true;
}

void BM_SystemeVente5(benchmark::State& state) {
    // Static, because the library calls the function again for each repetition and a fresh share
    // would sell the same products twice. Twelve repetitions of 100 sales of 5 lines use 6 000 of
    // these 24 990 products.
    static Rayon rayon(0, 0, kQuart - kEssai);
    for (auto _ : state) {
        state.PauseTiming();
        const auto ids = rayon.prendre(5);
        if (epuise(state, ids))
            break;
        const auto lignes = panierSaleRecording(ids);
        state.ResumeTiming();
        vendreSysteme(lignes);
    }
}

void BM_SystemeVente50(benchmark::State& state) {
    // Twelve repetitions of 20 sales of 50 lines use 12 000 of the quarter's 25 000 products.
    static Rayon rayon(1, 0, kQuart);
    for (auto _ : state) {
        state.PauseTiming();
        const auto ids = rayon.prendre(50);
        if (epuise(state, ids))
            break;
        const auto lignes = panierSaleRecording(ids);
        state.ResumeTiming();
        vendreSysteme(lignes);
    }
}

void BM_SystemePageSaleRecording(benchmark::State& state) {
    auto& ventes = bancSaleRecording().services().ventes().ventes();
    for (auto _ : state) {
        const PageVentes page = ventes.recupererPageVentes(kTaillePageSaleRecording);
        // With a million sales in the file the first page must be full and must announce a next
        // one; anything else would time a different read from the baseline's.
        if (page.ventes.size() != kTaillePageSaleRecording || !page.suivant)
            state.SkipWithError("page incomplète");
        benchmark::DoNotOptimize(page);
    }
}

// The same sale written by hand on the bare connection, in one transaction: each product
// and its lots read once, then the header, per line its two line rows, the guarded stock
// update, the lots emptied and their allocation rows, the stock movement; the cash movement
// and the register's balance; the entity revision, the outbox event and the aggregate row
// carrying the same JSON; the audit entry. Every statement is prepared once.
class VenteBrute {
public:
    explicit VenteBrute(sqlite3* db) : m_db(db) {
        // The position in this array is the index used through m_s and lier, from 0 for the
        // product read to 15 for the audit entry. Adding or moving a statement shifts every index
        // after it, and the binding code with it.
        const char* sql[] = {
            "SELECT id, nom, stockX2, suiviLots, syncId, actif, codeBarres FROM produits WHERE id = ? AND "
            "entrepriseId = ? AND etablissementId = ?",
            "SELECT id, syncId, numeroLot, quantiteDisponibleX2, dateEntree, datePeremption, prixAchat FROM "
            "lots "
            "WHERE produitId = ? AND entrepriseId = ? AND etablissementId = ? AND statut = 'actif' AND "
            "quantiteDisponibleX2 > 0 ORDER BY datePeremption, dateEntree, id",
            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "nombreArticlesX2, modePaiement, reference, entrepriseId, etablissementId) VALUES (?, ?, ?, ?, "
            "?, ?, "
            "'ESPECES', ?, ?, ?)",
            "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, quantiteX2, "
            "prixAchatUnitaire, "
            "prixVenteUnitaire, sousTotal, beneficeLigne, codeBarres) VALUES (?, ?, ?, ?, ?, 500, 750, ?, ?, "
            "?)",
            "INSERT INTO ventes (produitId, produitNom, quantite, quantiteX2, prixAchat, prixVente, total, "
            "benefice, "
            "date, venteGroupeId, reference, entrepriseId, etablissementId) VALUES (?, ?, ?, ?, 500, 750, ?, "
            "?, ?, ?, "
            "?, ?, ?)",
            "UPDATE produits SET stockX2 = stockX2 - ?, stock = (stockX2 - ?) / 2.0 WHERE id = ? AND stockX2 "
            ">= ?",
            "UPDATE lots SET quantiteDisponible = ?, quantiteDisponibleX2 = ?, statut = ?, dateModification "
            "= ? "
            "WHERE id = ?",
            "INSERT INTO details_vente_lots (venteDetailId, lotId, quantite, quantiteX2, numeroLot, "
            "datePeremption, "
            "dateCreation) VALUES (?, ?, ?, ?, ?, ?, ?)",
            "INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, quantite, stockAvant, "
            "stockApres, quantiteX2, stockAvantX2, stockApresX2, dateMouvement, reference, sourceType, "
            "sourceId, "
            "motif, observation, utilisateur, annule, dateCreation, entrepriseId, etablissementId) VALUES "
            "(?, ?, "
            "'vente', 'sortie', ?, ?, ?, ?, ?, ?, ?, ?, 'vente', ?, 'Vente', '', 'Caissier du "
            "banc', 0, ?, "
            "?, ?)",
            "SELECT id, fondTheorique FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut "
            "= "
            "'ouverte' LIMIT 1",
            "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, reference, "
            "description, origine, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES (?, "
            "?, "
            "'entree', ?, ?, ?, 'Vente comptant', 'VENTE', 1, 'Caissier du banc', ?, ?)",
            "UPDATE caisses SET fondTheorique = ? WHERE id = ?",
            "INSERT OR REPLACE INTO sync_local_entity_state (entrepriseId, etablissementId, entityType, "
            "entityId, "
            "localRevision, tombstone, updatedAtUtc) VALUES (?, ?, 'saleAggregate', ?, 1, 0, ?)",
            "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
            "attemptCount, "
            "createdAtUtc, updatedAtUtc, sourceDeviceId, scope, entrepriseId, etablissementId, userId, "
            "localVersion) "
            "VALUES (?, 'saleAggregate', ?, 'create', ?, 'pending', 0, ?, ?, 'banc-appareil', "
            "'establishment', ?, ?, "
            "1, 1)",
            "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, eventId, payload, "
            "appliedAtUtc, "
            "entrepriseId, etablissementId) VALUES ('saleAggregate', ?, ?, ?, ?, ?, ?)",
            "INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurId, utilisateurNom, "
            "action, module, "
            "entiteType, entiteId, description, dateHeure, nouvellesValeurs) VALUES (?, ?, 1, 'Caissier du "
            "banc', "
            "'validation', 'ventes', 'vente', ?, ?, ?, ?)",
        };
        for (const char* texte : sql) {
            sqlite3_stmt* st = nullptr;
            // A statement that does not prepare ends the program with code 3 and the SQL on the
            // error stream, since a baseline missing one of its writes would give a meaningless
            // ratio.
            if (sqlite3_prepare_v2(db, texte, -1, &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "bare sale: %s: %s\n", texte, sqlite3_errmsg(db));
                std::exit(3);
            }
            m_s.push_back(st);
        }
    }
    // Statements have to be finalized before their connection closes; the handle itself is
    // borrowed and is not closed here.
    ~VenteBrute() {
        for (auto* st : m_s)
            sqlite3_finalize(st);
    }

    // `auditApres`: the audit entry in a commit of its own after the sale's, as the system
    // writes it.
    void vendre(const std::vector<qint64>& produits, qint64 entreprise, qint64 etablissement,
                bool auditApres = false) {
        // Milliseconds followed by three literal zeros, to give the text the width of
        // microseconds: 09:05:42.123000. The business rows take this local time, the
        // synchronisation rows the UTC one below.
        const std::string date =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
        const std::string utc = QDateTime::currentDateTimeUtc()
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"))
                                    .toStdString();
        // The counter keeps two sales of the same millisecond apart. The reference also serves as
        // the aggregate's synchronisation id and as the prefix of the line ids.
        const std::string reference =
            "VTE-B" + std::to_string(++m_numero) + "-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
        struct Lot {
            qint64 id;
            std::string syncId, numero, entree, peremption;
            // Half units available in the lot when it was read, before this sale.
            qint64 x2;
            // Half units this sale takes from the lot; the remainder, the allocation row and the
            // JSON are derived from it.
            qint64 pris;
        };
        struct Ligne {
            qint64 id;
            std::string nom, syncId, code;
            qint64 stockX2;
            std::vector<Lot> lots;
        };
        // IMMEDIATE takes the write lock before the reads, so no other connection can change the
        // stock between its reading and its update.
        executer("BEGIN IMMEDIATE");
        std::vector<Ligne> lignes;
        for (const qint64 id : produits) {
            sqlite3_stmt* p = lier(0, {id, entreprise, etablissement});
            Ligne l{};
            if (sqlite3_step(p) == SQLITE_ROW) {
                l.id = sqlite3_column_int64(p, 0);
                l.nom = texte(p, 1);
                l.stockX2 = sqlite3_column_int64(p, 2);
                l.syncId = texte(p, 4);
                l.code = texte(p, 6);
            }
            sqlite3_reset(p);
            sqlite3_stmt* q = lier(1, {id, entreprise, etablissement});
            // Lots come ordered by expiry date, entry date, then id, and reading stops once the
            // line is served. With 8 to take and 6 in the first lot, 6 are taken there and 2 from
            // the second, and the third lot is not read.
            qint64 reste = kQuantiteX2SaleRecording;
            while (reste > 0 && sqlite3_step(q) == SQLITE_ROW) {
                // The fields follow the struct's order and not the query's: the available quantity
                // is column 3 of the SELECT but comes after the texts here, and the amount taken
                // starts at zero.
                Lot lot{sqlite3_column_int64(q, 0),
                        texte(q, 1),
                        texte(q, 2),
                        texte(q, 4),
                        texte(q, 5),
                        sqlite3_column_int64(q, 3),
                        0};
                lot.pris = std::min(reste, lot.x2);
                reste -= lot.pris;
                l.lots.push_back(lot);
            }
            // The loop usually stops with rows left, so the cursor is reset here before the
            // statement is bound again for the next product.
            sqlite3_reset(q);
            lignes.push_back(std::move(l));
        }
        // Four units per line at a price of 750 and a cost of 500: five lines give 15 000, 10 000
        // and a profit of 5 000. The same prices are written into the INSERT texts, so they must
        // change together.
        const double total = 750.0 * 4 * static_cast<double>(lignes.size());
        const double cout = 500.0 * 4 * static_cast<double>(lignes.size());
        sqlite3_stmt* e = m_s[2];
        // SQLITE_TRANSIENT makes SQLite copy the text, so a binding does not depend on how long
        // the string lives.
        sqlite3_bind_text(e, 1, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(e, 2, total);
        sqlite3_bind_double(e, 3, cout);
        sqlite3_bind_double(e, 4, total - cout);
        sqlite3_bind_int64(e, 5, 4 * static_cast<qint64>(lignes.size()));
        sqlite3_bind_int64(e, 6, kQuantiteX2SaleRecording * static_cast<qint64>(lignes.size()));
        sqlite3_bind_text(e, 7, reference.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(e, 8, entreprise);
        sqlite3_bind_int64(e, 9, etablissement);
        // The header's row id, kept at once because the inserts that follow replace the
        // connection's last id. The lines, the stock movements and the audit entry all refer to
        // it.
        const qint64 vente = pas(e);

        // The ordered variant keeps the keys in insertion order; the default nlohmann object would
        // sort them by name.
        nlohmann::ordered_json payload;
        payload["schema"] = "ZELVAN_SALE_AGGREGATE";
        payload["version"] = 1;
        payload["aggregateSyncId"] = reference;
        payload["action"] = "sale";
        payload["dateVente"] = date;
        payload["reference"] = reference;
        // A counter sale has no client, so both client fields are present but null.
        payload["clientSyncId"] = nullptr;
        payload["clientNom"] = nullptr;
        payload["modePaiement"] = "ESPECES";
        payload["montantTotal"] = total;
        payload["montantEncaisse"] = total;
        payload["coutTotal"] = cout;
        payload["benefice"] = total - cout;
        payload["nombreArticles"] = 4 * static_cast<qint64>(lignes.size());
        auto json = nlohmann::ordered_json::array();
        int n = 0;
        for (const Ligne& l : lignes) {
            // Line ids extend the sale's reference, and allocation ids extend the line's: the
            // second lot of the third line ends in "-3-2".
            const std::string idLigne = reference + "-" + std::to_string(++n);
            sqlite3_stmt* d = m_s[3];
            sqlite3_bind_int64(d, 1, vente);
            sqlite3_bind_int64(d, 2, l.id);
            sqlite3_bind_text(d, 3, l.nom.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(d, 4, 4);
            sqlite3_bind_int64(d, 5, kQuantiteX2SaleRecording);
            sqlite3_bind_double(d, 6, 3000);
            sqlite3_bind_double(d, 7, 1000);
            sqlite3_bind_text(d, 8, l.code.c_str(), -1, SQLITE_TRANSIENT);
            // Kept for the allocation rows below, which attach to this detail line and not to the
            // sale.
            const qint64 detail = pas(d);
            // The second of the two rows written per line, this one in the ventes table; it
            // carries the header's id, the date and the reference itself.
            sqlite3_stmt* v = m_s[4];
            sqlite3_bind_int64(v, 1, l.id);
            sqlite3_bind_text(v, 2, l.nom.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(v, 3, 4);
            sqlite3_bind_int64(v, 4, kQuantiteX2SaleRecording);
            sqlite3_bind_double(v, 5, 3000);
            sqlite3_bind_double(v, 6, 1000);
            sqlite3_bind_text(v, 7, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(v, 8, vente);
            sqlite3_bind_text(v, 9, reference.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(v, 10, entreprise);
            sqlite3_bind_int64(v, 11, etablissement);
            pas(v);
            // The quantity is bound three times: for each of the two stock columns and for the
            // guard. SQLite evaluates both assignments on the old row, so 20 half units become 12
            // and the stock in units becomes 6.0.
            pas(lier(5,
                     {kQuantiteX2SaleRecording, kQuantiteX2SaleRecording, l.id, kQuantiteX2SaleRecording}));
            auto allocations = nlohmann::ordered_json::array();
            int k = 0;
            for (const Lot& lot : l.lots) {
                // A lot of 6 from which 6 are taken falls to 0 and becomes "epuise"; a lot of 6
                // from which 2 are taken keeps 4, that is 2.0 units, and stays "actif".
                const qint64 resteX2 = lot.x2 - lot.pris;
                sqlite3_stmt* u = m_s[6];
                sqlite3_bind_double(u, 1, resteX2 / 2.0);
                sqlite3_bind_int64(u, 2, resteX2);
                // The status is one of two string literals, which live as long as the program, so
                // SQLite can keep the pointer without a copy.
                sqlite3_bind_text(u, 3, resteX2 == 0 ? "epuise" : "actif", -1, SQLITE_STATIC);
                sqlite3_bind_text(u, 4, date.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(u, 5, lot.id);
                pas(u);
                sqlite3_stmt* a = m_s[7];
                sqlite3_bind_int64(a, 1, detail);
                sqlite3_bind_int64(a, 2, lot.id);
                sqlite3_bind_double(a, 3, lot.pris / 2.0);
                sqlite3_bind_int64(a, 4, lot.pris);
                sqlite3_bind_text(a, 5, lot.numero.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(a, 6, lot.peremption.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(a, 7, date.c_str(), -1, SQLITE_TRANSIENT);
                pas(a);
                nlohmann::ordered_json j;
                j["allocationSyncId"] = idLigne + "-" + std::to_string(++k);
                j["lotSyncId"] = lot.syncId;
                j["numeroLot"] = lot.numero;
                j["quantite"] = lot.pris / 2.0;
                j["quantiteX2"] = lot.pris;
                j["dateEntree"] = lot.entree;
                j["dateFabrication"] = nullptr;
                j["datePeremption"] = lot.peremption;
                j["prixAchat"] = 480.0;
                allocations.push_back(std::move(j));
            }
            sqlite3_stmt* m = m_s[8];
            sqlite3_bind_int64(m, 1, l.id);
            sqlite3_bind_text(m, 2, l.nom.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(m, 3, kQuantiteX2SaleRecording / 2.0);
            // Stock before and after is computed from the value read at the start of the
            // transaction. This matches the updated row because a product appears once in a sale:
            // a Rayon hands out distinct ids.
            sqlite3_bind_double(m, 4, l.stockX2 / 2.0);
            sqlite3_bind_double(m, 5, (l.stockX2 - kQuantiteX2SaleRecording) / 2.0);
            sqlite3_bind_int64(m, 6, kQuantiteX2SaleRecording);
            sqlite3_bind_int64(m, 7, l.stockX2);
            sqlite3_bind_int64(m, 8, l.stockX2 - kQuantiteX2SaleRecording);
            sqlite3_bind_text(m, 9, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(m, 10, reference.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(m, 11, vente);
            sqlite3_bind_text(m, 12, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(m, 13, entreprise);
            sqlite3_bind_int64(m, 14, etablissement);
            pas(m);
            nlohmann::ordered_json jl;
            jl["lineSyncId"] = idLigne;
            jl["productSyncId"] = l.syncId;
            jl["nomProduit"] = l.nom;
            jl["quantite"] = kQuantiteX2SaleRecording / 2.0;
            jl["quantiteX2"] = kQuantiteX2SaleRecording;
            jl["prixAchatUnitaire"] = 500.0;
            jl["prixVenteUnitaire"] = 750.0;
            jl["sousTotal"] = 3000.0;
            jl["beneficeLigne"] = 1000.0;
            // A missing barcode was read as an empty string, and goes into the JSON as null.
            if (l.code.empty())
                jl["codeBarres"] = nullptr;
            else
                jl["codeBarres"] = l.code;
            // The allocations are moved in once the lot loop has filled them, and the finished
            // line is then moved into the array, which spares copying the nested JSON.
            jl["lotAllocations"] = std::move(allocations);
            json.push_back(std::move(jl));
        }
        payload["lines"] = std::move(json);

        // Reads the open register and its balance inside the transaction, so the new balance
        // starts from a value no other writer can change before the commit.
        sqlite3_stmt* c = lier(9, {entreprise, etablissement});
        qint64 caisse = 0;
        double fond = 0;
        if (sqlite3_step(c) == SQLITE_ROW) {
            caisse = sqlite3_column_int64(c, 0);
            fond = sqlite3_column_double(c, 1);
        }
        sqlite3_reset(c);
        sqlite3_stmt* mc = m_s[10];
        sqlite3_bind_int64(mc, 1, caisse);
        sqlite3_bind_text(mc, 2, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(mc, 3, total);
        // The balance after the movement and the register's new balance are the same sum, bound in
        // two statements; they must stay equal for the journal to agree with the register.
        sqlite3_bind_double(mc, 4, fond + total);
        sqlite3_bind_text(mc, 5, reference.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(mc, 6, entreprise);
        sqlite3_bind_int64(mc, 7, etablissement);
        pas(mc);
        sqlite3_stmt* f = m_s[11];
        sqlite3_bind_double(f, 1, fond + total);
        sqlite3_bind_int64(f, 2, caisse);
        pas(f);

        // Serialised once, after the last line is in: the outbox event and the aggregate row
        // receive the same text, and the event id links the two.
        const std::string texteJson = payload.dump();
        const std::string evenement = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        // The revision row is keyed by the sale's reference, with revision 1 and no tombstone, as
        // for an entity just created.
        sqlite3_stmt* r = m_s[12];
        sqlite3_bind_int64(r, 1, entreprise);
        sqlite3_bind_int64(r, 2, etablissement);
        sqlite3_bind_text(r, 3, reference.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(r, 4, utc.c_str(), -1, SQLITE_TRANSIENT);
        pas(r);
        sqlite3_stmt* o = m_s[13];
        sqlite3_bind_text(o, 1, evenement.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(o, 2, reference.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(o, 3, texteJson.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(o, 4, utc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(o, 5, utc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(o, 6, entreprise);
        sqlite3_bind_int64(o, 7, etablissement);
        pas(o);
        sqlite3_stmt* g = m_s[14];
        sqlite3_bind_text(g, 1, reference.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(g, 2, evenement.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(g, 3, texteJson.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(g, 4, utc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(g, 5, entreprise);
        sqlite3_bind_int64(g, 6, etablissement);
        pas(g);
        // With the sale committed here, the audit insert below runs outside a transaction, so
        // SQLite commits it by itself. That second commit is the whole difference between the two
        // bare variants.
        if (auditApres)
            executer("COMMIT");
        const std::string description = "Validation de la vente " + reference;
        // Assembled by hand without escaping, which holds because the reference is made of
        // letters, digits and dashes. A 5-line sale records 20 articles.
        const std::string valeurs = "{\"reference\":\"" + reference +
                                    "\",\"nombreArticles\":" + std::to_string(4 * lignes.size()) + "}";
        sqlite3_stmt* j = m_s[15];
        sqlite3_bind_int64(j, 1, entreprise);
        sqlite3_bind_int64(j, 2, etablissement);
        sqlite3_bind_int64(j, 3, vente);
        sqlite3_bind_text(j, 4, description.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(j, 5, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(j, 6, valeurs.c_str(), -1, SQLITE_TRANSIENT);
        pas(j);
        // In the default variant the audit entry belongs to the sale's transaction, and this one
        // commit covers all the writes.
        if (!auditApres)
            executer("COMMIT");
    }

private:
    // Binds integers from parameter 1 on and returns the statement without stepping it. The
    // statement must have been reset since its last use, as SQLite refuses bindings on a running
    // one; pas does this for the writes and the callers do it for the reads.
    sqlite3_stmt* lier(std::size_t i, std::initializer_list<qint64> valeurs) {
        sqlite3_stmt* st = m_s[i];
        int n = 0;
        for (const qint64 v : valeurs)
            sqlite3_bind_int64(st, ++n, v);
        return st;
    }
    // Runs a write to its end and resets it for the next sale. A returned row counts as a failure
    // too, so the SELECTs do not go through here. The id returned has a meaning after an INSERT;
    // callers ignore it after an UPDATE.
    qint64 pas(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "bare sale: %s: %s\n", sqlite3_sql(st), sqlite3_errmsg(m_db));
            std::exit(3);
        }
        sqlite3_reset(st);
        return sqlite3_last_insert_rowid(m_db);
    }
    // Copies the text at once, because SQLite's pointer is no longer valid after the next step or
    // reset. NULL becomes an empty string.
    static std::string texte(sqlite3_stmt* st, int c) {
        const auto* t = sqlite3_column_text(st, c);
        return t ? reinterpret_cast<const char*>(t) : std::string();
    }
    void executer(const char* sql) { mesure::executerBrut(m_db, sql); }

    // Borrowed from the bench database, which must outlive this object.
    sqlite3* m_db;
    std::vector<sqlite3_stmt*> m_s;
    // Incremented before use, so the first sale is number 1.
    qint64 m_numero = 0;
};

// The statements are prepared on the first call, which the trial sale in the main function makes
// before the benchmarks. The bench database is built while this object is being initialised, so it
// is destroyed after it and the statements are finalized on an open connection.
VenteBrute& venteBrute() {
    static VenteBrute v(bancSaleRecording().brut());
    return v;
}

void BM_BrutVente5(benchmark::State& state) {
    // First half of quarter 2: twelve repetitions of 100 sales of 5 lines use 6 000 of its 12 500
    // products.
    static Rayon rayon(2, 0, kDemiQuart);
    auto& b = bancSaleRecording();
    for (auto _ : state) {
        state.PauseTiming();
        const auto ids = rayon.prendre(5);
        if (epuise(state, ids))
            break;
        // Only the choice of ids is left out of the time; the product and lot reads happen inside
        // the timed transaction.
        state.ResumeTiming();
        venteBrute().vendre(ids, b.entrepriseId(), b.etablissementId());
    }
}

void BM_BrutVente5AuditApres(benchmark::State& state) {
    // Second half of quarter 2, less the ten products kept for the trial sale: 12 490 products, of
    // which 6 000 are used.
    static Rayon rayon(2, kDemiQuart, kQuart - kDemiQuart - kEssai);
    auto& b = bancSaleRecording();
    for (auto _ : state) {
        state.PauseTiming();
        const auto ids = rayon.prendre(5);
        if (epuise(state, ids))
            break;
        state.ResumeTiming();
        venteBrute().vendre(ids, b.entrepriseId(), b.etablissementId(), true);
    }
}

void BM_BrutVente50(benchmark::State& state) {
    // The tightest share: twelve repetitions of 20 sales of 50 lines use 12 000 of 12 500
    // products. Raising either count by one still fits the repetitions only up to 250 sales in
    // all.
    static Rayon rayon(3, 0, kDemiQuart);
    auto& b = bancSaleRecording();
    for (auto _ : state) {
        state.PauseTiming();
        const auto ids = rayon.prendre(50);
        if (epuise(state, ids))
            break;
        state.ResumeTiming();
        venteBrute().vendre(ids, b.entrepriseId(), b.etablissementId());
    }
}

void BM_BrutVente50AuditApres(benchmark::State& state) {
    // Second half of quarter 3, whole because no trial sale is taken from it: again 240 sales out
    // of a possible 250.
    static Rayon rayon(3, kDemiQuart, kQuart - kDemiQuart);
    auto& b = bancSaleRecording();
    for (auto _ : state) {
        state.PauseTiming();
        const auto ids = rayon.prendre(50);
        if (epuise(state, ids))
            break;
        state.ResumeTiming();
        venteBrute().vendre(ids, b.entrepriseId(), b.etablissementId(), true);
    }
}

// The page's SELECT on the bare handle, its extra row included.
void BM_BrutPageSaleRecording(benchmark::State& state) {
    auto& b = bancSaleRecording();
    // Prepared on the first call and kept for the following ones, so the loop measures binding,
    // stepping and reading without the parsing of the SQL.
    static sqlite3_stmt* s = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(b.brut(),
                           "SELECT id, dateVente, montantTotal, benefice, nombreArticles, clientId, "
                           "clientNom, modePaiement, "
                           "reference, statut, dateAnnulation FROM ventes_groupes WHERE entrepriseId = ? AND "
                           "etablissementId = ? "
                           "ORDER BY dateVente DESC, id DESC LIMIT ?",
                           -1, &st, nullptr);
        return st;
    }();
    for (auto _ : state) {
        sqlite3_bind_int64(s, 1, b.entrepriseId());
        sqlite3_bind_int64(s, 2, b.etablissementId());
        // 51 rows for a page of 50: the additional row is what tells whether another page follows.
        sqlite3_bind_int(s, 3, kTaillePageSaleRecording + 1);
        int lignes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            mesure::lireLigne(s);
            ++lignes;
        }
        // Rewinds the statement; without it the next iteration could not bind its parameters.
        sqlite3_reset(s);
        if (lignes != kTaillePageSaleRecording + 1)
            state.SkipWithError("page incomplète");
    }
}

} // namespace

// Each figure is the median of several repetitions, run in a shuffled order (see `main`):
// a sale waits on the disk's sync, and a single run of one side follows whatever else the
// machine does at that moment. The iterations are fixed so that every sale of a side sells
// products never sold before: a 50-line baseline has 250 such sales in its share.
BENCHMARK(BM_SystemeVente5)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(12);
// A fixed iteration count also spares the library's calibration runs, which would consume products
// from the shares.
BENCHMARK(BM_BrutVente5)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(12);
BENCHMARK(BM_BrutVente5AuditApres)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(12);
// The 50-line sales run 20 iterations instead of 100, because each one uses ten times as many
// products.
BENCHMARK(BM_SystemeVente50)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(12);
BENCHMARK(BM_BrutVente50)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(12);
BENCHMARK(BM_BrutVente50AuditApres)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(12);
// Reading a page consumes no products, so the library is free to choose the iteration count here.
BENCHMARK(BM_SystemePageSaleRecording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutPageSaleRecording)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(sale_recording_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    // Installed before the bench database is first asked for, a few lines below.
    mesure::CompteurInstructions::installer();
    // The repetitions of the system and of its baselines alternate in a shuffled order, so
    // that a slow spell of the disk or of the processor falls on both sides alike rather
    // than on whichever ran during it. A flag given on the command line wins.
    std::vector<char*> arguments(argv, argv + argc);
    // A writable array, because the library takes non-const argument pointers.
    char entrelacer[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program's name and ahead of the user's flags: flags are read in
    // order, so a later one replaces this one.
    arguments.insert(arguments.begin() + 1, entrelacer);
    int nombre = static_cast<int>(arguments.size());
    // The library removes the flags it recognises and lowers the count, so it works on the copy
    // and leaves argv as it was.
    benchmark::Initialize(&nombre, arguments.data());
    auto& b = bancSaleRecording();
    // The two rights cover what is measured through the service, recording a sale and reading the
    // history; the session is opened before the first of these calls.
    b.connecter({QStringLiteral("ventes.creer"), QStringLiteral("ventes.voir")});

    // What one sale runs on each side, from products neither benchmark sells.
    static Rayon essai(0, kQuart - kEssai, kEssai);
    // Products 24 991 to 24 995, just after the last one BM_SystemeVente5 can reach. The basket is
    // built outside the counted call, so its own SELECTs do not appear in the system's figures.
    const auto lignes = panierSaleRecording(essai.prendre(5));
    // The same place in quarter 2: products 74 991 to 74 995, past the end of both bare 5-line
    // shares.
    static Rayon essaiBrut(2, kQuart - kEssai, kEssai);
    const auto idsBrut = essaiBrut.prendre(5);
    // Each side records one real sale, which stays in the file; the benchmarks that follow are
    // unaffected because these products lie outside their shares.
    const auto systeme = mesure::CompteurInstructions::relever([&] { vendreSysteme(lignes); });
    const auto brut = mesure::CompteurInstructions::relever(
        [&] { venteBrute().vendre(idsBrut, b.entrepriseId(), b.etablissementId()); });
    // Setting this variable lists the system's statements one by one, each cut at 300 characters;
    // the two summaries are printed in either case.
    if (qEnvironmentVariableIsSet("ZELVAN_BENCH_STATEMENTS"))
        for (const auto& s : systeme)
            std::printf("  system: %.300s\n", s.c_str());
    std::printf("5-line sale, system: %s\n", mesure::CompteurInstructions::resume(systeme).c_str());
    std::printf("5-line sale, bare:   %s\n", mesure::CompteurInstructions::resume(brut).c_str());

    mesure::ReleveRatios releve;
    // The reporter receives the results as they come, so the ratios below can be asked for only
    // after this call.
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("sale_5_lines_fefo_cash_hybrid_vs_bare_sql", "BM_SystemeVente5", "BM_BrutVente5", "1.3");
    // The same bare writes with the audit entry in a second commit of its own: one more
    // sync than the system makes, which writes its audit entry inside the sale's commit.
    releve.ratio("sale_5_lines_vs_bare_sql_with_audit_committed_after", "BM_SystemeVente5",
                 "BM_BrutVente5AuditApres", "1.3");
    releve.ratio("sale_50_lines_vs_bare_sql", "BM_SystemeVente50", "BM_BrutVente50", "1.3");
    releve.ratio("sale_50_lines_vs_bare_sql_with_audit_committed_after", "BM_SystemeVente50",
                 "BM_BrutVente50AuditApres", "1.3");
    // An absolute goal next to the relative ones: the 50-line sale is held against one second,
    // whatever the bare version costs.
    releve.ratioSecondes("sale_50_lines_commit_vs_one_second", "BM_SystemeVente50", 1.0, "1");
    releve.ratio("sales_page_of_50_vs_bare_sql", "BM_SystemePageSaleRecording", "BM_BrutPageSaleRecording",
                 "2");
    benchmark::Shutdown();
    return 0;
}
