// Recording a direct purchase on 100 000 products and 100 000 purchases, in hybrid
// synchronisation mode: a 50-line cash purchase whose every other product follows lots
// (each such line grows the product's one lot), with its stock movements, cash outflow,
// outbox event, aggregate row and audit entry, against the same reads and writes made by
// hand with bare prepared statements in one transaction; the history's first and twentieth
// page of 50 against their bare SELECT.
#include "banc.h"
#include "banc_donnees.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "catalogue/produit.h"
#include "core/database_connection.h"
#include "platform/fuseau_horaire_processus.h"
#include "purchasing/achat_service.h"
#include "purchasing/services_achats.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>
#include <variant>
#include <vector>

using namespace zelvan;

namespace {

// This is both the size of the seeded catalogue and the point where prendrePurchaseRecording goes
// back to id 1. Both benchmarks and the sample purchases in the main block derive their starting
// ids from it, so the seeded ids have to run from 1 to this value without a gap.
constexpr int kProduitsPurchaseRecording = 100'000;
constexpr int kAchats = 100'000;
constexpr int kLignesPurchaseRecording = 50;
constexpr int kTaillePagePurchaseRecording = 50;
// Quantities marked X2 count half units, which keeps a half-unit sale in whole numbers. 20 here is
// therefore 10.0 once divided by 2.0, and the two forms must be bound to their own columns and
// never mixed.
constexpr qint64 kQuantiteX2PurchaseRecording = 20; // 10 units a line
constexpr double kPrixPurchaseRecording = 520;

// The static is built on the first call and then shared by the main block and the four benchmarks,
// so the seeding is paid once. The cash fund has to outlast the run: a purchase takes 10 × 520 ×
// 50 = 260 000 from the register, so 1e12 covers more than 3.8 million of them.
mesure::BancDonnees& bancPurchaseRecording() {
    static mesure::BancDonnees b([] {
        mesure::Volumes v;
        v.produits = kProduitsPurchaseRecording;
        v.lotsParProduit = 1;
        v.achats = kAchats;
        v.fondCaisse = 1e12;
        v.modeSynchronisation = QStringLiteral("hybride");
        return v;
    }());
    return b;
}

// Every other product follows lots: its one seeded lot is the one each purchase grows.
bool suiviPurchaseRecording(qint64 id) {
    // The rule is odd ids, and the main block applies the same parity when it clears the flag and
    // deletes the lots of even ids. If one side changed alone, carts would name lots for products
    // that keep none.
    return id % 2 == 1;
}

// Product 7 gives "L7-0". The text has to equal the number the seeding gave the product's single
// lot, since the cart line carries this number to designate the lot to grow.
std::string numeroLotPurchaseRecording(qint64 id) {
    return "L" + std::to_string(id) + "-0";
}

// Hands out 50 products in turn; a purchase only adds stock, so they can come round again.
std::vector<qint64> prendrePurchaseRecording(qint64& suivant) {
    // The caller owns the cursor and it is advanced in place. The wrap is tested before each id
    // rather than once per call, so a batch may straddle the end: starting at 99 981 it yields 99
    // 981 to 100 000, then 1 to 30, and leaves the cursor at 31.
    std::vector<qint64> ids;
    for (int i = 0; i < kLignesPurchaseRecording; ++i) {
        if (suivant > kProduitsPurchaseRecording)
            suivant = 1;
        ids.push_back(suivant++);
    }
    return ids;
}

QList<LignePanierAchat> panierPurchaseRecording(const std::vector<qint64>& ids) {
    // Each line costs one SELECT, which is why callers build the cart outside whatever they
    // measure. Products are read afresh for each cart because earlier purchases have changed their
    // stock and average cost.
    QList<LignePanierAchat> lignes;
    for (const qint64 id : ids) {
        // The row is dereferenced directly below, so the id must belong to a seeded product; the
        // ids from prendrePurchaseRecording stay within that range.
        const auto ligne = bancPurchaseRecording().db().firstRow(
            QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id});
        LignePanierAchat::Options o;
        o.quantiteX2 = QuantiteX2(kQuantiteX2PurchaseRecording);
        // Only a product that follows lots gets a lot number. For the others the option keeps its
        // default, so a 50-line cart, made of consecutive ids, holds 25 lines of each kind.
        if (suiviPurchaseRecording(id))
            o.numeroLot = QString::fromStdString(numeroLotPurchaseRecording(id));
        lignes << LignePanierAchat::creer(Produit::fromMap(*ligne), std::nullopt, kPrixPurchaseRecording, o);
    }
    return lignes;
}

void acheterSysteme(const QList<LignePanierAchat>& lignes) {
    // Handing the result to DoNotOptimize keeps the compiler from discarding it. The two empty
    // optionals leave the supplier out, as the bare side does with its NULL supplier columns, and
    // the payment mode is the same "ESPECES".
    benchmark::DoNotOptimize(bancPurchaseRecording().services().achats().achats().enregistrerAchatAvecDetails(
        std::nullopt, std::nullopt, lignes, QStringLiteral("ESPECES")));
}

void BM_SystemeAchat50(benchmark::State& state) {
    // The library may call this function several times while it searches for an iteration count.
    // Being static, the cursor carries on from the previous call instead of buying the same first
    // products again.
    static qint64 suivant = 1;
    for (auto _ : state) {
        // Building the cart reads 50 products, work that is not part of recording a purchase, so
        // the clock is stopped for it and restarted just before the service call.
        state.PauseTiming();
        const auto lignes = panierPurchaseRecording(prendrePurchaseRecording(suivant));
        state.ResumeTiming();
        acheterSysteme(lignes);
    }
}

using ValeurPurchaseRecording = std::variant<std::nullptr_t, qint64, double, std::string>;

// The same purchase written by hand on the bare connection, in one transaction: each
// product checked, then read with its stock and price, the header, per line its detail and
// legacy rows, the stock and average cost written, the movement, the lot grown and read
// back; the cash outflow and the register's balance; the entity revision, the outbox event
// and the aggregate row carrying the same JSON; the audit entry. Every statement is
// prepared once.
class AchatBrut {
public:
    // The order of this array is a contract: lier addresses a statement by its position. 0 and 1
    // read the product, 2 to 4 insert the header, detail and legacy rows, 5 to 7 write stock, cost
    // and movement, 8 to 10 handle the lot, 11 to 13 the register, 14 to 16 the synchronisation
    // rows and 17 the audit entry. Inserting a statement in the middle shifts the numbers used in
    // acheter.
    explicit AchatBrut(sqlite3* db) : m_db(db) {
        const char* sql[] = {
            "SELECT id, nom, suiviLots, venteDemiUnite FROM produits WHERE id = ? AND entrepriseId = ? AND "
            "etablissementId = ?",
            "SELECT id, nom, codeBarres, stock, stockX2, prixAchat, suiviLots, venteDemiUnite, syncId FROM "
            "produits "
            "WHERE id = ? AND entrepriseId = ? AND etablissementId = ?",
            "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, "
            "fournisseurNom, "
            "modePaiement, montantDecaisse, resteAPayer, reference, entrepriseId, etablissementId) VALUES "
            "(?, ?, ?, "
            "NULL, NULL, 'ESPECES', ?, 0, ?, ?, ?)",
            "INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, quantiteX2, "
            "prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, ancienStockX2, nouveauStockX2, "
            "ancienPrixAchat, nouveauPrixAchatMoyen, codeBarres) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?)",
            "INSERT INTO achats (produitId, produitNom, fournisseur, adresse, telephone, quantite, "
            "quantiteX2, "
            "prixAchat, date, achatGroupeId, reference, entrepriseId, etablissementId) VALUES (?, ?, '', '', "
            "'', ?, "
            "?, ?, ?, ?, ?, ?, ?)",
            "UPDATE produits SET stockX2 = stockX2 + ?, stock = (stockX2 + ?) / 2.0 WHERE id = ? AND "
            "entrepriseId = "
            "? AND etablissementId = ?",
            "UPDATE produits SET prixAchat = ? WHERE id = ? AND entrepriseId = ? AND etablissementId = ?",
            "INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, quantite, stockAvant, "
            "stockApres, quantiteX2, stockAvantX2, stockApresX2, dateMouvement, reference, sourceType, "
            "sourceId, "
            "motif, observation, utilisateur, annule, dateCreation, entrepriseId, etablissementId) VALUES "
            "(?, ?, "
            "'achat', 'entree', ?, ?, ?, ?, ?, ?, ?, ?, 'achat', ?, 'Achat fournisseur', '', 'Caissier du "
            "banc', 0, "
            "?, ?, ?)",
            "SELECT id, syncId, numeroLot, quantiteDisponible, datePeremption FROM lots "
            "WHERE produitId = ? "
            "AND "
            "entrepriseId = ? AND etablissementId = ? ORDER BY id",
            "UPDATE lots SET quantiteDisponible = ?, quantiteDisponibleX2 = ?, prixAchat = ?, statut = "
            "'actif', "
            "dateModification = ? WHERE id = ?",
            "SELECT id, syncId, numeroLot, dateEntree, dateFabrication, datePeremption, "
            "prixAchat FROM lots "
            "WHERE "
            "produitId = ? AND entrepriseId = ? AND etablissementId = ? ORDER BY id",
            "SELECT id, fondTheorique FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut "
            "= "
            "'ouverte' LIMIT 1",
            "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, reference, "
            "description, origine, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES (?, "
            "?, "
            "'sortie', ?, ?, ?, 'Achat comptant', 'ACHAT', 1, 'Caissier du banc', ?, ?)",
            "UPDATE caisses SET fondTheorique = ? WHERE id = ?",
            "INSERT OR REPLACE INTO sync_local_entity_state (entrepriseId, etablissementId, entityType, "
            "entityId, "
            "localRevision, tombstone, updatedAtUtc) VALUES (?, ?, 'purchaseAggregate', ?, 1, 0, ?)",
            "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
            "attemptCount, "
            "createdAtUtc, updatedAtUtc, sourceDeviceId, scope, entrepriseId, etablissementId, userId, "
            "localVersion) VALUES (?, 'purchaseAggregate', ?, 'create', ?, 'pending', 0, ?, ?, "
            "'banc-appareil', "
            "'establishment', ?, ?, 1, 1)",
            "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, eventId, payload, "
            "appliedAtUtc, "
            "entrepriseId, etablissementId) VALUES ('purchaseAggregate', ?, ?, ?, ?, ?, ?)",
            "INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurId, utilisateurNom, "
            "action, "
            "module, entiteType, entiteId, description, dateHeure, nouvellesValeurs) VALUES (?, ?, 1, "
            "'Caissier "
            "du banc', 'validation', 'achats', 'achat', ?, ?, ?, ?)",
        };
        // A statement is appended only once it has been prepared, so its index in m_s equals its
        // place in the array. The first failure ends the process with code 3, since a benchmark
        // lacking one statement would compare unequal work.
        for (const char* texte : sql) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, texte, -1, &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "bare purchase: %s: %s\n", texte, sqlite3_errmsg(db));
                std::exit(3);
            }
            m_s.push_back(st);
        }
    }
    // The statements must be finalized while the connection is still open. The only instance is a
    // static whose construction first builds the data bench, and statics are destroyed in reverse
    // order, so this runs before the bench is torn down.
    ~AchatBrut() {
        for (auto* st : m_s)
            sqlite3_finalize(st);
    }

    // Runs one whole purchase. The order matters in three places: the header comes before the
    // lines, which need its rowid; each product is read before its stock is changed; and the JSON
    // is complete before the outbox and aggregate rows that store it.
    void acheter(const std::vector<qint64>& produits, qint64 e, qint64 et) {
        // Qt supplies milliseconds and the three literal zeros pad them to six digits, so 42 ms is
        // written as ".042000". One value is taken for the whole purchase, which gives its header,
        // lines, movements and audit entry the same time.
        const std::string date =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
        const std::string utc = QDateTime::currentDateTimeUtc()
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"))
                                    .toStdString();
        // The counter tells apart two purchases made within the same millisecond. That matters
        // because the reference also serves as the entity id in the state and outbox rows and as
        // the aggregate's identifier, and as the prefix of the line ids.
        const std::string reference =
            "ACH-B" + std::to_string(++m_numero) + "-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
        // With 20 half units, w is 10 units; for 50 products the total is 10 × 520 × 50 = 260 000
        // and the article count 10 × 50 = 500. The count adds up units, not lines.
        const double w = kQuantiteX2PurchaseRecording / 2.0;
        const double total = w * kPrixPurchaseRecording * static_cast<double>(produits.size());
        const double articles = w * static_cast<double>(produits.size());
        // IMMEDIATE takes SQLite's write lock at once instead of at the first INSERT, so the stock
        // and balance read below cannot be changed by another connection before they are written
        // back. It also makes the whole purchase wait for a single commit.
        executer("BEGIN IMMEDIATE");
        // All the products are checked in a pass of their own before the first write. The row is
        // not used here: the step is run for its cost, and the reset leaves the statement ready to
        // be bound for the next product.
        for (const qint64 id : produits) {
            sqlite3_stmt* c = lier(0, {id, e, et});
            sqlite3_step(c);
            sqlite3_reset(c);
        }
        // The returned rowid links the detail rows, the legacy rows, the stock movements and the
        // audit entry to this header. The total is bound twice, as amount due and as amount paid
        // out, because a cash purchase leaves nothing owing.
        const qint64 achat = pas(lier(2, {date, total, articles, total, reference, e, et}));
        auto lignes = nlohmann::ordered_json::array();
        int n = 0;
        for (const qint64 id : produits) {
            sqlite3_stmt* p = lier(1, {id, e, et});
            std::string nom, code, syncId;
            qint64 a = 0;
            double u = 0;
            bool lots = false;
            // Everything needed is copied out here, because the text pointers returned by SQLite
            // stop being valid at the reset below. Columns are read by position in statement 1: 4
            // is the stock in half units, 5 the current average cost, 8 the synchronisation id.
            if (sqlite3_step(p) == SQLITE_ROW) {
                nom = texte(p, 1);
                code = texte(p, 2);
                a = sqlite3_column_int64(p, 4);
                u = sqlite3_column_double(p, 5);
                lots = sqlite3_column_int(p, 6) == 1;
                syncId = texte(p, 8);
            }
            sqlite3_reset(p);
            // The new cost is the average weighted by quantity. With a = 60, v is 30 units; at an
            // old cost of 500 the result is (500 × 30 + 520 × 10) / 40 = 505. When stock is zero
            // or negative there is nothing to average with, and the purchase price is taken as it
            // is.
            const double v = a / 2.0;
            const double prix =
                v > 0 ? (u * v + w * kPrixPurchaseRecording) / (v + w) : kPrixPurchaseRecording;
            // The detail row keeps the stock before and after in both scales. For a = 60 that is
            // 30 and 40 in units, 60 and 80 in half units, followed by the old cost and the new
            // average.
            pas(lier(3, {achat, id, nom, w, kQuantiteX2PurchaseRecording, kPrixPurchaseRecording,
                         w * kPrixPurchaseRecording, v, (a + kQuantiteX2PurchaseRecording) / 2.0, a,
                         a + kQuantiteX2PurchaseRecording, u, prix, code}));
            pas(lier(4, {id, nom, w, kQuantiteX2PurchaseRecording, kPrixPurchaseRecording, date, achat,
                         reference, e, et}));
            // The quantity is bound twice because SQLite evaluates each right-hand side against
            // the old row: stock cannot reuse the new stockX2 and adds the quantity itself. From
            // 60 half units, stockX2 becomes 80 and stock (60 + 20) / 2.0 = 40.
            pas(lier(5, {kQuantiteX2PurchaseRecording, kQuantiteX2PurchaseRecording, id, e, et}));
            pas(lier(6, {prix, id, e, et}));
            pas(lier(7,
                     {id, nom, w, v, (a + kQuantiteX2PurchaseRecording) / 2.0, kQuantiteX2PurchaseRecording,
                      a, a + kQuantiteX2PurchaseRecording, date, reference, achat, date, e, et}));
            // Line ids are the purchase reference plus a rank starting at 1, so they are distinct
            // within the purchase. The lot allocation further down appends another "-1" to the
            // same id.
            const std::string idLigne = reference + "-" + std::to_string(++n);
            // The ordered variant of the JSON type writes keys in the order they are inserted,
            // whereas the default one sorts them. The sequence of assignments is therefore the
            // layout of the stored text.
            nlohmann::ordered_json l;
            l["lineSyncId"] = idLigne;
            l["productSyncId"] = syncId;
            l["nomProduit"] = nom;
            l["quantite"] = w;
            l["prixAchatUnitaire"] = kPrixPurchaseRecording;
            l["sousTotal"] = w * kPrixPurchaseRecording;
            l["codeBarres"] = code;
            l["suiviLots"] = lots;
            if (lots) {
                sqlite3_stmt* q = lier(8, {id, e, et});
                qint64 lot = 0;
                double quantite = 0;
                // Only the first row, the lowest lot id, is used. That is enough because the
                // seeding gives one lot per product and a purchase grows that lot instead of
                // adding another.
                if (sqlite3_step(q) == SQLITE_ROW) {
                    lot = sqlite3_column_int64(q, 0);
                    quantite = sqlite3_column_double(q, 3);
                }
                sqlite3_reset(q);
                // The lot is stored in both scales as well: 12.5 units on hand plus 10 gives 22.5,
                // hence 45 half units. Quantities are multiples of one half, so the conversion to
                // an integer loses nothing.
                pas(lier(9, {quantite + w, static_cast<qint64>((quantite + w) * 2), kPrixPurchaseRecording,
                             date, lot}));
                // The lot is read again after its update, so the price placed in the JSON is the
                // 520 just written. The allocation's quantity is w, the part brought by this
                // purchase, not the lot's new total.
                sqlite3_stmt* r = lier(10, {id, e, et});
                nlohmann::ordered_json j;
                if (sqlite3_step(r) == SQLITE_ROW) {
                    j["allocationSyncId"] = idLigne + "-1";
                    j["lotSyncId"] = texte(r, 1);
                    j["numeroLot"] = texte(r, 2);
                    j["quantite"] = w;
                    j["dateEntree"] = texte(r, 3);
                    j["dateFabrication"] = nullptr;
                    j["datePeremption"] = texte(r, 5);
                    j["prixAchat"] = sqlite3_column_double(r, 6);
                }
                sqlite3_reset(r);
                l["lotAllocations"] = nlohmann::ordered_json::array({j});
            }
            lignes.push_back(std::move(l));
        }
        sqlite3_stmt* c = lier(11, {e, et});
        qint64 caisse = 0;
        double fond = 0;
        if (sqlite3_step(c) == SQLITE_ROW) {
            caisse = sqlite3_column_int64(c, 0);
            fond = sqlite3_column_double(c, 1);
        }
        sqlite3_reset(c);
        // The movement records the balance after the outflow and the next statement stores that
        // same figure on the register. Starting from 1e12, one purchase leaves 999 999 740 000;
        // the two values have to stay equal for the cash history to agree with the register.
        pas(lier(12, {caisse, date, total, fond - total, reference, e, et}));
        pas(lier(13, {fond - total, caisse}));

        nlohmann::ordered_json payload;
        payload["schema"] = "ZELVAN_PURCHASE_AGGREGATE";
        payload["version"] = 1;
        payload["aggregateSyncId"] = reference;
        payload["action"] = "purchase";
        payload["dateAchat"] = date;
        payload["reference"] = reference;
        payload["supplierSyncId"] = nullptr;
        payload["fournisseurNom"] = nullptr;
        payload["modePaiement"] = "ESPECES";
        payload["montantTotal"] = total;
        payload["montantDecaisse"] = total;
        payload["resteAPayer"] = 0.0;
        payload["nombreArticles"] = articles;
        payload["lines"] = std::move(lignes);
        // The document is serialised once and the same text is bound to the outbox event and to
        // the aggregate row, so the two copies cannot differ. The lines were moved into it, so
        // lignes must not be read after that.
        const std::string json = payload.dump();
        const std::string evenement = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        // The reference is new for each purchase, so the INSERT OR REPLACE adds a row rather than
        // replacing one, and revision 1 is right for an entity seen for the first time. The
        // aggregate row carries the event's id to tie it to the outbox.
        pas(lier(14, {e, et, reference, utc}));
        pas(lier(15, {evenement, reference, json, utc, utc, e, et}));
        pas(lier(16, {reference, evenement, json, utc, e, et}));
        pas(lier(17, {e, et, achat, "Validation de l’achat " + reference, date,
                      "{\"reference\":\"" + reference + "\",\"nombreArticles\":" + std::to_string(articles) +
                          "}"}));
        executer("COMMIT");
    }

private:
    // Binds the values from parameter 1 upward, in list order, and leaves stepping to the caller.
    // The statement must have been reset, as SQLite refuses to bind one that is still running.
    // SQLITE_TRANSIENT makes SQLite copy the text, since the strings in the list are temporaries
    // that die before the binding does.
    sqlite3_stmt* lier(std::size_t i, std::initializer_list<ValeurPurchaseRecording> valeurs) {
        sqlite3_stmt* st = m_s[i];
        int n = 0;
        for (const ValeurPurchaseRecording& v : valeurs) {
            ++n;
            if (const auto* entier = std::get_if<qint64>(&v))
                sqlite3_bind_int64(st, n, *entier);
            else if (const auto* reel = std::get_if<double>(&v))
                sqlite3_bind_double(st, n, *reel);
            else if (const auto* t = std::get_if<std::string>(&v))
                sqlite3_bind_text(st, n, t->c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, n);
        }
        return st;
    }
    // Meant for statements that return no row: anything but SQLITE_DONE, a row included, ends the
    // process. The returned rowid means something only after an INSERT; after an UPDATE it is
    // still that of an earlier insertion, and callers ignore it.
    qint64 pas(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "bare purchase: %s: %s\n", sqlite3_sql(st), sqlite3_errmsg(m_db));
            std::exit(3);
        }
        sqlite3_reset(st);
        return sqlite3_last_insert_rowid(m_db);
    }
    static std::string texte(sqlite3_stmt* st, int c) {
        const auto* t = sqlite3_column_text(st, c);
        return t ? reinterpret_cast<const char*>(t) : std::string();
    }
    void executer(const char* sql) { mesure::executerBrut(m_db, sql); }

    sqlite3* m_db;
    std::vector<sqlite3_stmt*> m_s;
    qint64 m_numero = 0;
};

AchatBrut& achatBrut() {
    // Built on first use, which is the sample purchase in the main block, so preparing the
    // eighteen statements is over before the timed runs begin.
    static AchatBrut a(bancPurchaseRecording().brut());
    return a;
}

void BM_BrutAchat50(benchmark::State& state) {
    // Starting halfway through the catalogue keeps this side on other products than the system
    // side, which starts at 1, until one of the two has gone through about 1 000 purchases.
    static qint64 suivant = kProduitsPurchaseRecording / 2;
    auto& b = bancPurchaseRecording();
    for (auto _ : state) {
        state.PauseTiming();
        const auto ids = prendrePurchaseRecording(suivant);
        state.ResumeTiming();
        achatBrut().acheter(ids, b.entrepriseId(), b.etablissementId());
    }
}

// Where the twentieth page starts: after the 950 newest seeded purchases.
CurseurAchat& curseurPage20() {
    // The main block fills this once, before the benchmarks run. Both page benchmarks read it,
    // which makes them start from the same row.
    static CurseurAchat c;
    return c;
}

void BM_SystemePagePurchaseRecording(benchmark::State& state) {
    auto& achats = bancPurchaseRecording().services().achats().achats();
    // The benchmark's argument is the page number: 1 passes no cursor, and the other registered
    // value, 20, passes the saved one.
    const std::optional<CurseurAchat> apres =
        state.range(0) == 1 ? std::nullopt : std::optional<CurseurAchat>(curseurPage20());
    for (auto _ : state) {
        const PageAchats page = achats.recupererPageAchats(kTaillePagePurchaseRecording, apres);
        // A short page, or one without a successor, would be quicker to read and would flatter the
        // ratio, so it is reported as an error instead of being timed as a normal page.
        if (page.achats.size() != kTaillePagePurchaseRecording || !page.suivant)
            state.SkipWithError("page incomplète");
        benchmark::DoNotOptimize(page);
    }
}

// The page's SELECT on the bare handle, its extra row included.
void BM_BrutPagePurchaseRecording(benchmark::State& state) {
    auto& b = bancPurchaseRecording();
    static sqlite3_stmt* premiere = nullptr;
    static sqlite3_stmt* suivante = nullptr;
    const char* colonnes =
        "SELECT id, dateAchat, montantTotal, nombreArticles, fournisseurNom, reference, "
        "modePaiement, statut, dateAnnulation FROM achats_groupes WHERE entrepriseId = ? AND "
        "etablissementId = ?";
    // Both statements are prepared together on the first call and kept for later ones, so testing
    // one pointer is enough. The second continues strictly after the cursor in descending order:
    // with a cursor at id 500, a purchase of the same date with id 499 is returned and 500 itself
    // is not.
    if (!premiere) {
        sqlite3_prepare_v2(b.brut(),
                           (std::string(colonnes) + " ORDER BY dateAchat DESC, id DESC LIMIT ?").c_str(), -1,
                           &premiere, nullptr);
        sqlite3_prepare_v2(b.brut(),
                           (std::string(colonnes) +
                            " AND (dateAchat < ? OR (dateAchat = ? AND id < ?)) ORDER BY "
                            "dateAchat DESC, id DESC LIMIT ?")
                               .c_str(),
                           -1, &suivante, nullptr);
    }
    const bool page1 = state.range(0) == 1;
    sqlite3_stmt* s = page1 ? premiere : suivante;
    const std::string date = curseurPage20().dateAchat.toStdString();
    for (auto _ : state) {
        sqlite3_bind_int64(s, 1, b.entrepriseId());
        sqlite3_bind_int64(s, 2, b.etablissementId());
        if (page1) {
            // The limit is 51 because the row after the page shows whether another page follows.
            // Its parameter position changes with the statement: third here, sixth once the date,
            // bound twice, and the id come before it.
            sqlite3_bind_int(s, 3, kTaillePagePurchaseRecording + 1);
        } else {
            sqlite3_bind_text(s, 3, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 4, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 5, curseurPage20().id);
            sqlite3_bind_int(s, 6, kTaillePagePurchaseRecording + 1);
        }
        int lignes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            mesure::lireLigne(s);
            ++lignes;
        }
        sqlite3_reset(s);
        if (lignes != kTaillePagePurchaseRecording + 1)
            state.SkipWithError("page incomplète");
    }
}

} // namespace

BENCHMARK(BM_SystemeAchat50)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BrutAchat50)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SystemePagePurchaseRecording)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutPagePurchaseRecording)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(purchase_recording_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    mesure::CompteurInstructions::installer();
    benchmark::Initialize(&argc, argv);
    auto& b = bancPurchaseRecording();
    // Half the products follow lots, the other half keep none.
    mesure::executerBrut(b.brut(), "UPDATE produits SET suiviLots = 0 WHERE id % 2 = 0");
    // This keeps the data in step with suiviPurchaseRecording: an even id has neither the flag nor
    // a lot, so the bare purchase skips its lot statements for it, and the cart names no lot.
    mesure::executerBrut(b.brut(), "DELETE FROM lots WHERE produitId % 2 = 0");
    b.connecter({QStringLiteral("achats.creer"), QStringLiteral("achats.voir"),
                 QStringLiteral("finances.prix_achat")});

    // The twentieth page's start, read through the service before any purchase is added.
    {
        auto& achats = b.services().achats().achats();
        std::optional<CurseurAchat> apres;
        // Each call hands back the cursor where the next page starts, so 19 pages of 50 lead past
        // 950 purchases. The value is dereferenced afterwards, which relies on the nineteenth page
        // having a successor; 100 000 seeded purchases provide it.
        for (int i = 0; i < 19; ++i)
            apres = achats.recupererPageAchats(kTaillePagePurchaseRecording, apres).suivant;
        curseurPage20() = *apres;
    }

    // What one purchase runs on each side.
    qint64 essai = kProduitsPurchaseRecording - 2 * kLignesPurchaseRecording;
    // The cursor starts at 100 000 − 100 = 99 900, so the system buys 99 900 to 99 949 and the
    // bare side 99 950 to 99 999. The two samples share no product and hold 25 lot lines each, and
    // both selections are made before counting starts.
    const auto lignes = panierPurchaseRecording(prendrePurchaseRecording(essai));
    const auto idsBrut = prendrePurchaseRecording(essai);
    const auto systeme = mesure::CompteurInstructions::relever([&] { acheterSysteme(lignes); });
    const auto brut = mesure::CompteurInstructions::relever(
        [&] { achatBrut().acheter(idsBrut, b.entrepriseId(), b.etablissementId()); });
    if (qEnvironmentVariableIsSet("ZELVAN_BENCH_STATEMENTS"))
        for (const auto& s : systeme)
            std::printf("  system: %.300s\n", s.c_str());
    std::printf("50-line purchase, system: %s\n", mesure::CompteurInstructions::resume(systeme).c_str());
    std::printf("50-line purchase, bare:   %s\n", mesure::CompteurInstructions::resume(brut).c_str());

    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("purchase_50_lines_vs_bare_sql", "BM_SystemeAchat50", "BM_BrutAchat50", "1.3");
    // The suffixes /1 and /20 are the arguments given at registration. Each page is compared with
    // the bare run of the same page, as the two use different statements.
    releve.ratio("purchase_history_page_vs_bare_sql", "BM_SystemePagePurchaseRecording/1",
                 "BM_BrutPagePurchaseRecording/1", "2");
    releve.ratio("purchase_history_page_20_vs_bare_sql", "BM_SystemePagePurchaseRecording/20",
                 "BM_BrutPagePurchaseRecording/20", "2");
    benchmark::Shutdown();
    return 0;
}
