// Validating a 5 000-line physical inventory on 100 000 products, a fifth of them tracked by
// 10 lots each, in hybrid synchronisation mode: one line in five is lot-tracked and a third
// of the lines are left uncounted and counted at zero. The validation (the uncounted lines
// settled, the stale-reference guard, the lots spread, the stock set and journalled, the
// status, the aggregate with its outbox event and local copy, the audit entry) is measured
// against the same reads and writes made by hand with bare prepared statements in one
// transaction, and against three seconds; one count written into that draft against its bare
// guarded update; the draft's 5 000 lines read against their bare SELECT.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_inventaire.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

using namespace zelvan;

namespace {

// The product range bounds how often a validation can run. Each validation uses up 5,000 products,
// so the system side has room for ten drafts (the tenth covers 45,001 to 50,000) and the bare side
// for nine (the ninth covers 90,001 to 95,000) before they reach the next range.
constexpr int kProduitsInventaire = 100'000;
constexpr int kLignesInventaire = 5'000;
// The drafts of the system start at product 1, those of the bare side at 50 001; the draft
// the counts and reads use holds the last 5 000 products.
constexpr qint64 kDebutBrutInventaire = 50'001;
// The + 1 makes the range hold exactly 5,000 products: 100,000 - 5,000 + 1 = 95,001, up to and
// including 100,000.
constexpr qint64 kDebutLectureInventaire = kProduitsInventaire - kLignesInventaire + 1;

// Dropped before the application ends, its folder and workers with it: destroyed at exit,
// after the application, its services would wait for an event loop that is gone.
std::unique_ptr<mesure::BancDonnees> g_bancInventaire;

// Built on the first call, which main makes after the application object exists and before any
// timing. A call after main has dropped the data would build a second set.
mesure::BancDonnees& bancInventaire() {
    if (!g_bancInventaire)
        g_bancInventaire = std::make_unique<mesure::BancDonnees>([] {
            mesure::Volumes v;
            v.produits = kProduitsInventaire;
            // Ten lots are asked for per product; main then deletes those of four products in
            // five, so the volume measured is smaller than this figure suggests.
            v.lotsParProduit = 10;
            v.modeSynchronisation = QStringLiteral("hybride");
            return v;
        }());
    return *g_bancInventaire;
}

// Local time as text with six decimals: Qt gives three digits of milliseconds and the literal 000
// pads them, so 123 ms is written .123000.
std::string maintenantInventaire() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
}

// A draft over 5 000 consecutive products, written with bare statements: each line frozen at
// the product's stock, counted one unit short, except one line in three left uncounted.
qint64 brouillonInventaire(qint64 premier) {
    // Kept across calls so that each draft of the run gets its own reference and sync id,
    // whichever side it is written for: INV-BANC-1, then INV-BANC-2, and so on.
    static int numero = 0;
    auto& b = bancInventaire();
    sqlite3* db = b.brut();
    const std::string n = std::to_string(++numero);
    const std::string date = maintenantInventaire();
    mesure::executerBrut(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* entete = mesure::preparer(
        db, "INSERT INTO inventaires (reference, dateInventaire, statut, dateCreation, dateModification, "
            "aggregateSyncId, entrepriseId, etablissementId) VALUES (?, ?, 'brouillon', ?, ?, ?, ?, ?)");
    mesure::lierTexte(entete, 1, "INV-BANC-" + n);
    // Parameters 2 to 4 are the inventory date, the creation date and the modification date. The
    // status between them is a literal in the SQL and takes no number.
    for (int i = 2; i <= 4; ++i)
        mesure::lierTexte(entete, i, date);
    mesure::lierTexte(entete, 5, "inventory-banc-" + n);
    sqlite3_bind_int64(entete, 6, b.entrepriseId());
    sqlite3_bind_int64(entete, 7, b.etablissementId());
    mesure::pas(db, entete);
    sqlite3_finalize(entete);
    // Read before the lines are inserted: their own inserts would replace the connection's last
    // row id, and the lines need the header's.
    const qint64 id = sqlite3_last_insert_rowid(db);
    // The X2 columns hold twice the quantity, so that half units stay whole numbers. A product
    // with stockX2 = 20 is frozen at 10, counted at 18 / 2.0 = 9, with a gap of -1.0 and -2
    // doubled. When the id is a multiple of 3, all four count and gap columns are NULL, which is
    // what marks the line as uncounted; a zero there would mean a real count of nothing.
    sqlite3_stmt* lignes = mesure::preparer(
        db,
        "INSERT INTO details_inventaire (inventaireId, produitId, produitNom, stockTheorique, "
        "stockTheoriqueX2, "
        "stockPhysique, stockPhysiqueX2, ecart, ecartX2, dateCreation, dateModification, lineSyncId, "
        "produitSyncId) SELECT ?1, id, nom, stock, stockX2, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE (stockX2 - 2) / 2.0 END, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE stockX2 - 2 END, CASE WHEN id % 3 = 0 THEN NULL ELSE -1.0 END, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE -2 END, ?2, ?2, 'inventory-line-banc-' || ?1 || '-' || id, "
        "syncId "
        "FROM produits WHERE id BETWEEN ?3 AND ?4");
    sqlite3_bind_int64(lignes, 1, id);
    mesure::lierTexte(lignes, 2, date);
    sqlite3_bind_int64(lignes, 3, premier);
    // BETWEEN includes both ends, hence the - 1: a draft starting at 1 covers 1 to 5,000 and the
    // next one starts at 5,001.
    sqlite3_bind_int64(lignes, 4, premier + kLignesInventaire - 1);
    mesure::pas(db, lignes);
    sqlite3_finalize(lignes);
    mesure::executerBrut(db, "COMMIT");
    return id;
}

// Writing the draft happens with the timer paused, so only the service call is measured. The
// starting product is static and moves on by 5,000 each time (1, 5,001, 10,001), because a
// validation changes the stock of its products and a second draft over them would not start from
// the same state.
void BM_SystemeValidationInventaire(benchmark::State& state) {
    static qint64 suivant = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 id = brouillonInventaire(suivant);
        suivant += kLignesInventaire;
        state.ResumeTiming();
        bancInventaire().services().inventaire().inventaires().validerInventaire(
            id, QStringLiteral("Banc"), StrategieProduitsNonComptes::considererZero);
    }
}

using ValeurInventaire = std::variant<std::nullptr_t, qint64, double, std::string>;

// The same validation written by hand on the bare connection, in one transaction, every
// statement prepared once: the draft, its lines, per line the strategy's write, the product,
// its lot lines and its lots in the order they are sold from, the lots spread and their lot
// lines, the stock and its movement; the status, the aggregate read back and turned into
// JSON, the entity revision, the outbox event, the local copy and the audit entry.
class ValidationBruteInventaire {
public:
    explicit ValidationBruteInventaire(sqlite3* db) : m_db(db) {
        // The position of a statement in this array is the number given to lier(), from 0 to 16.
        // Inserting or moving one shifts all those after it, and the calls in valider() and
        // repartir() must follow. The updates of lots, products and the inventory header carry the
        // value read earlier in their WHERE clause, so they match only a row that still holds it.
        const char* sql[] = {
            // 0
            "SELECT reference, dateInventaire, statut, observation, utilisateur, dateCreation, "
            "aggregateSyncId "
            "FROM inventaires WHERE id = ? AND entrepriseId = ? AND etablissementId = ?",
            "SELECT id, produitId, produitNom, stockTheorique, stockTheoriqueX2, stockPhysique, "
            "stockPhysiqueX2, "
            "ecart, observation FROM details_inventaire WHERE inventaireId = ? ORDER BY id",
            "UPDATE details_inventaire SET stockPhysique = ?, ecart = ?, stockPhysiqueX2 = ?, ecartX2 = ?, "
            "dateModification = ? WHERE id = ? AND inventaireId = ?",
            "SELECT stock, stockX2, suiviLots FROM produits WHERE id = ? AND entrepriseId = ? AND "
            "etablissementId = ?",
            "SELECT detailInventaireId, lotId, quantiteTheorique, quantitePhysique, quantitePhysiqueX2, "
            "ecart FROM "
            "details_inventaire_lots WHERE inventaireId = ? ORDER BY detailInventaireId, id",
            // 5
            "SELECT id, syncId, quantiteDisponible FROM lots WHERE produitId = ? AND entrepriseId = ? AND "
            "etablissementId = ? ORDER BY datePeremption IS NULL, datePeremption, dateEntree, id",
            "UPDATE lots SET quantiteDisponible = ?, quantiteDisponibleX2 = ?, statut = ?, dateModification "
            "= ? "
            "WHERE id = ? AND quantiteDisponible = ? AND entrepriseId = ? AND etablissementId = ?",
            "INSERT INTO details_inventaire_lots (inventaireId, detailInventaireId, lineSyncId, lotId, "
            "lotSyncId, "
            "quantiteTheorique, quantitePhysique, ecart, dateCreation, quantiteTheoriqueX2, "
            "quantitePhysiqueX2, "
            "ecartX2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            "UPDATE produits SET stock = ?, stockX2 = ? WHERE id = ? AND entrepriseId = ? AND "
            "etablissementId = ? "
            "AND stockX2 = ?",
            "INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, quantite, stockAvant, "
            "stockApres, quantiteX2, stockAvantX2, stockApresX2, dateMouvement, reference, sourceType, "
            "sourceId, "
            "motif, observation, utilisateur, annule, dateCreation, entrepriseId, etablissementId) VALUES "
            "(?, ?, "
            "'inventaire', ?, ?, ?, ?, ?, ?, ?, ?, ?, 'inventaire', ?, 'Validation d’inventaire physique', "
            "?, "
            "'Caissier du banc', 0, ?, ?, ?)",
            // 10
            "UPDATE inventaires SET statut = 'valide', observation = ?, utilisateur = 'Caissier du banc', "
            "dateModification = ?, dateCloture = ? WHERE id = ? AND statut = 'brouillon' AND entrepriseId = "
            "? AND "
            "etablissementId = ?",
            "SELECT detailInventaireId, lineSyncId, lotSyncId, quantiteTheorique, quantitePhysique, ecart "
            "FROM "
            "details_inventaire_lots WHERE inventaireId = ? ORDER BY detailInventaireId, id",
            "SELECT id, lineSyncId, produitSyncId, produitNom, stockTheorique, stockPhysique FROM "
            "details_inventaire WHERE inventaireId = ? ORDER BY id",
            "INSERT OR REPLACE INTO sync_local_entity_state (entrepriseId, etablissementId, entityType, "
            "entityId, "
            "localRevision, tombstone, updatedAtUtc) VALUES (?, ?, 'inventoryAggregate', ?, 1, 0, ?)",
            "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
            "attemptCount, "
            "createdAtUtc, updatedAtUtc, sourceDeviceId, scope, entrepriseId, etablissementId, userId, "
            "localVersion) VALUES (?, 'inventoryAggregate', ?, 'create', ?, 'pending', 0, ?, ?, "
            "'banc-appareil', "
            "'establishment', ?, ?, 1, 1)",
            // 15
            "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, eventId, payload, "
            "appliedAtUtc, "
            "entrepriseId, etablissementId) VALUES ('inventoryAggregate', ?, ?, ?, ?, ?, ?)",
            "INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurId, utilisateurNom, "
            "action, "
            "module, entiteType, entiteId, description, dateHeure) VALUES (?, ?, 1, 'Caissier du banc', "
            "'validation', 'inventaires', 'inventaire', ?, 'Validation d’un inventaire physique · Considérer "
            "les "
            "produits comme nuls', ?)",
        };
        for (const char* texte : sql)
            m_s.push_back(mesure::preparer(db, texte));
    }
    // Runs when the benchmark function returns, while the data set and its connection are still
    // open; SQLite needs its statements finalised before a connection can be closed.
    ~ValidationBruteInventaire() {
        for (auto* st : m_s)
            sqlite3_finalize(st);
    }

    // Works in three passes inside one transaction: read the draft into memory, settle each line
    // with its lots, stock and movement, then close the draft and read it back to build the
    // aggregate. The read-back has to come last, since it must see the zeros given to uncounted
    // lines and the lot lines just inserted.
    void valider(qint64 id, qint64 e, qint64 et) {
        const std::string date = maintenantInventaire();
        // The sync tables take UTC times ending in Z, while the inventory, movement and audit rows
        // take the local time above.
        const std::string utc = QDateTime::currentDateTimeUtc()
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"))
                                    .toStdString();
        mesure::executerBrut(m_db, "BEGIN IMMEDIATE");
        sqlite3_stmt* inv = lier(0, {id, e, et});
        std::string reference, creation, aggregateSyncId;
        if (sqlite3_step(inv) == SQLITE_ROW) {
            reference = texte(inv, 0);
            creation = texte(inv, 5);
            aggregateSyncId = texte(inv, 6);
        }
        sqlite3_reset(inv);
        // compte is kept apart from compteX2 because SQLite reads a NULL as 0: without it an
        // uncounted line would look like one counted at zero. The members are filled by position
        // from columns 0, 1, 4, 6, 2, 3 and 5, so their order here and in the push_back below must
        // stay the same.
        struct Ligne {
            qint64 id, produitId, figeX2, compteX2;
            std::string nom;
            double theorique;
            bool compte;
        };
        // The lines are loaded in full before any is settled, because the loop below updates the
        // very table this SELECT walks.
        std::vector<Ligne> lignes;
        sqlite3_stmt* l = lier(1, {id});
        while (sqlite3_step(l) == SQLITE_ROW)
            lignes.push_back({sqlite3_column_int64(l, 0), sqlite3_column_int64(l, 1),
                              sqlite3_column_int64(l, 4), sqlite3_column_int64(l, 6), texte(l, 2),
                              sqlite3_column_double(l, 3), sqlite3_column_type(l, 5) != SQLITE_NULL});
        sqlite3_reset(l);
        // Holds the lines that already have lot lines, which repartir() leaves alone. The object
        // serves several drafts, so the set is emptied for each. The drafts written by
        // brouillonInventaire() have no lot lines, so here the query is paid for but finds
        // nothing.
        m_recues.clear();
        sqlite3_stmt* recues = lier(4, {id});
        while (sqlite3_step(recues) == SQLITE_ROW)
            m_recues.insert(sqlite3_column_int64(recues, 0));
        sqlite3_reset(recues);
        for (Ligne& ligne : lignes) {
            // The zero strategy: a line frozen at 10 and left uncounted becomes a count of 0 with
            // a gap of -10, or 0 and -20 in the doubled columns. The copy in memory is set too,
            // since the stock and lot steps below work from it.
            if (!ligne.compte) {
                ligne.compteX2 = 0;
                pas(lier(2, {0.0, -ligne.theorique, qint64{0}, -ligne.figeX2, date, ligne.id, id}));
            }
            sqlite3_stmt* p = lier(3, {ligne.produitId, e, et});
            qint64 actuelX2 = 0;
            double stock = 0;
            bool suivi = false;
            if (sqlite3_step(p) == SQLITE_ROW) {
                stock = sqlite3_column_double(p, 0);
                actuelX2 = sqlite3_column_int64(p, 1);
                suivi = sqlite3_column_int(p, 2) == 1;
            }
            // Reset before the next line binds new values: SQLite refuses to bind on a statement
            // that has been stepped and not reset.
            sqlite3_reset(p);
            // Done before the test on the variation, so a tracked product whose stock already
            // equals its count still has its lots brought down to that count.
            if (suivi)
                repartir(id, ligne.id, ligne.produitId, ligne.compteX2, date, e, et);
            // The change is taken from the stock as it is now, not from the frozen one. Counted 9
            // (18) with 10 in stock (20) gives -2, an outgoing movement of 1 unit. When the two
            // agree, neither a stock write nor a movement is made.
            const qint64 variation = ligne.compteX2 - actuelX2;
            if (variation == 0)
                continue;
            pas(lier(8, {ligne.compteX2 / 2.0, ligne.compteX2, ligne.produitId, e, et, actuelX2}));
            // The gap compares the count with the frozen stock, and may differ from the movement:
            // frozen at 10, now at 12 and counted 9, the gap is -1 while the movement takes out 3.
            const double ecart = ligne.compteX2 / 2.0 - ligne.theorique;
            const std::string observation = "Stock théorique figé : " + std::to_string(ligne.theorique) +
                                            " · Écart inventaire : " + std::to_string(ecart);
            // The quantity is written without its sign; the direction is carried by entree or
            // sortie. The values follow the placeholders in order, with the date given twice, for
            // the movement and for the creation of its row.
            pas(lier(9, {ligne.produitId, ligne.nom, std::string(variation > 0 ? "entree" : "sortie"),
                         std::llabs(variation) / 2.0, stock, ligne.compteX2 / 2.0, std::llabs(variation),
                         actuelX2, ligne.compteX2, date, reference, id, observation, date, e, et}));
        }
        // One text used twice, in the closed header and in the aggregate's observation, so that
        // both say the same.
        const std::string cloture = "Clôture : Considérer les produits comme nuls\nBanc";
        pas(lier(10, {cloture, date, date, id, e, et}));

        // The lot lines are read in one query and grouped by the id of their inventory line, which
        // saves a query per line when the aggregate is built.
        std::unordered_map<qint64, nlohmann::ordered_json> lots;
        sqlite3_stmt* ll = lier(11, {id});
        while (sqlite3_step(ll) == SQLITE_ROW) {
            nlohmann::ordered_json j;
            j["lineSyncId"] = texte(ll, 1);
            j["lotSyncId"] = texte(ll, 2);
            j["referenceQuantity"] = sqlite3_column_double(ll, 3);
            j["countedQuantity"] = sqlite3_column_double(ll, 4);
            j["delta"] = sqlite3_column_double(ll, 5);
            // The same column as countedQuantity: repartir() sets the lot to the quantity it
            // records as counted, so that is also what remains after the validation.
            j["serverQuantityAfter"] = sqlite3_column_double(ll, 4);
            auto& liste = lots[sqlite3_column_int64(ll, 0)];
            // The map creates a null value for a line's first lot; it is turned into an array
            // before anything is appended.
            if (liste.is_null())
                liste = nlohmann::ordered_json::array();
            liste.push_back(std::move(j));
        }
        sqlite3_reset(ll);
        auto json = nlohmann::ordered_json::array();
        sqlite3_stmt* d = lier(12, {id});
        while (sqlite3_step(d) == SQLITE_ROW) {
            nlohmann::ordered_json j;
            j["lineSyncId"] = texte(d, 1);
            j["productSyncId"] = texte(d, 2);
            j["productName"] = texte(d, 3);
            j["referenceStock"] = sqlite3_column_double(d, 4);
            // Readable as a number for the whole draft, since the uncounted lines were given a
            // zero earlier in this transaction.
            j["countedStock"] = sqlite3_column_double(d, 5);
            j["delta"] = sqlite3_column_double(d, 5) - sqlite3_column_double(d, 4);
            j["serverStockAfter"] = sqlite3_column_double(d, 5);
            // find() rather than the index operator, so a line without lots adds nothing to the
            // map and gets an empty array: the lotLines key is present in both cases. Moving the
            // list out is fine because each line id comes up once.
            const auto trouve = lots.find(sqlite3_column_int64(d, 0));
            j["lotLines"] =
                trouve == lots.end() ? nlohmann::ordered_json::array() : std::move(trouve->second);
            json.push_back(std::move(j));
        }
        sqlite3_reset(d);
        // ordered_json writes its keys in the order they are assigned, so the order of these lines
        // is the order in the payload.
        nlohmann::ordered_json a;
        a["schema"] = "ZELVAN_INVENTORY_AGGREGATE";
        a["version"] = 1;
        a["aggregateSyncId"] = aggregateSyncId;
        a["action"] = "close";
        a["reference"] = reference;
        a["openedAt"] = creation;
        a["closedAt"] = date;
        a["status"] = "valide";
        a["user"] = "Caissier du banc";
        a["observation"] = cloture;
        a["lines"] = std::move(json);
        // Serialised once. The outbox event and the local copy receive the same text and the same
        // event id, so the copy can be matched to the event that carried it.
        const std::string texteJson = a.dump();
        const std::string evenement = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        pas(lier(13, {e, et, aggregateSyncId, utc}));
        pas(lier(14, {evenement, aggregateSyncId, texteJson, utc, utc, e, et}));
        pas(lier(15, {aggregateSyncId, evenement, texteJson, utc, e, et}));
        pas(lier(16, {e, et, id, date}));
        mesure::executerBrut(m_db, "COMMIT");
    }

private:
    // A shortfall taken from the lots in the order they are sold from, one lot line per lot.
    void repartir(qint64 inventaire, qint64 ligne, qint64 produit, qint64 compteX2, const std::string& date,
                  qint64 e, qint64 et) {
        // Lot lines that already exist for this line are kept as they are, and its lots are not
        // drawn on again.
        if (m_recues.count(ligne))
            return;
        struct Lot {
            qint64 id, avantX2;
            double quantite;
            std::string syncId;
        };
        std::vector<Lot> lots;
        qint64 totalX2 = 0;
        sqlite3_stmt* q = lier(5, {produit, e, et});
        while (sqlite3_step(q) == SQLITE_ROW) {
            const double quantite = sqlite3_column_double(q, 2);
            // Quantities are turned into whole halves before any sum (2.5 becomes 5), which keeps
            // the subtraction below exact. The quantity as read is kept as well, because the
            // update's guard compares it with the stored column.
            lots.push_back({sqlite3_column_int64(q, 0), std::llround(quantite * 2), quantite, texte(q, 1)});
            totalX2 += lots.back().avantX2;
        }
        sqlite3_reset(q);
        // What the lots hold beyond the count. With three lots of 2 units (4, 4, 4) and a count of
        // 3.5 (7), 12 - 7 = 5 is to be taken. When the lots hold no more than the count, nothing
        // is written to them.
        qint64 reste = totalX2 - compteX2;
        if (reste <= 0)
            return;
        // In that example the first lot gives 4 and becomes epuise, the second gives 1 and keeps
        // 3, and the third gives 0. The loop does not stop once the shortfall is covered: the
        // third lot is not updated but still gets its lot line, with a gap of zero.
        for (const Lot& lot : lots) {
            const qint64 prise = std::min(reste, lot.avantX2);
            reste -= prise;
            const qint64 apres = lot.avantX2 - prise;
            if (prise > 0)
                pas(lier(6, {apres / 2.0, apres, std::string(apres > 0 ? "actif" : "epuise"), date, lot.id,
                             lot.quantite, e, et}));
            pas(lier(7, {inventaire, ligne, "inventory-lot-line-banc-" + std::to_string(++m_numero), lot.id,
                         lot.syncId, lot.avantX2 / 2.0, apres / 2.0, -prise / 2.0, date, lot.avantX2, apres,
                         -prise}));
        }
    }
    // Binds the values by position, starting at 1, and returns the statement ready to be stepped.
    // The list must fill all the placeholders: SQLite keeps bindings through a reset, so a value
    // left out would be the one from the previous use. Text is bound as SQLITE_TRANSIENT, which
    // makes SQLite copy it, because the list is gone once the calling expression ends.
    sqlite3_stmt* lier(std::size_t i, std::initializer_list<ValeurInventaire> valeurs) {
        sqlite3_stmt* st = m_s[i];
        int n = 0;
        for (const ValeurInventaire& v : valeurs) {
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
    void pas(sqlite3_stmt* st) { mesure::pas(m_db, st); }
    // A NULL column gives an empty string. The text is copied because SQLite's pointer is valid
    // only until the statement is stepped or reset.
    static std::string texte(sqlite3_stmt* st, int c) {
        const auto* t = sqlite3_column_text(st, c);
        return t ? reinterpret_cast<const char*>(t) : std::string();
    }

    sqlite3* m_db;
    std::vector<sqlite3_stmt*> m_s;
    std::unordered_set<qint64> m_recues;
    // Numbers the lot lines across all the drafts this object validates; unlike m_recues it is not
    // cleared, so their sync ids do not repeat.
    qint64 m_numero = 0;
};

void BM_BrutValidationInventaire(benchmark::State& state) {
    // Its statements are made once for the run and finalised before the data is dropped.
    ValidationBruteInventaire brute(bancInventaire().brut());
    // Starts at 50,001 and advances as on the system side, with drafts from the same writer, so
    // both sides validate equal loads on separate products.
    static qint64 suivant = kDebutBrutInventaire;
    auto& b = bancInventaire();
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 id = brouillonInventaire(suivant);
        suivant += kLignesInventaire;
        state.ResumeTiming();
        brute.valider(id, b.entrepriseId(), b.etablissementId());
    }
}

// Zero until main stores the draft's id, which it does before the benchmarks run.
qint64& brouillonLectureInventaire() {
    static qint64 id = 0;
    return id;
}

// The rank counts from 0 in id order and must stay below 5,000, since the result is used without
// checking that a row came back. The two count benchmarks ask for ranks 1 and 2, so they write to
// different lines of one draft.
qint64 ligneLectureInventaire(int rang) {
    return bancInventaire()
        .db()
        .scalar(QStringLiteral("SELECT id FROM details_inventaire WHERE inventaireId = ? ORDER BY id LIMIT 1 "
                               "OFFSET ?"),
                {brouillonLectureInventaire(), rang})
        ->toLongLong();
}

// One count, alternating between two figures so that each write changes the line.
void BM_SystemeComptageInventaire(benchmark::State& state) {
    // Looked up before the loop, so this query is not part of the measured write.
    const qint64 ligne = ligneLectureInventaire(1);
    const double stock = mesure::BancDonnees::stockInitialX2() / 2.0;
    // ++n % 2 gives 1, 0, 1, so the counts written are one below the stock, the stock itself, then
    // one below again.
    int n = 0;
    for (auto _ : state)
        bancInventaire().services().inventaire().inventaires().modifierComptage(ligne, stock - (++n % 2));
}

// The count as three statements in one transaction: read the line with its header and product,
// write the count and its gaps, then touch the header's modification date. They are prepared
// before the loop and finalised after it, so only binding and running them is timed.
void BM_BrutComptageInventaire(benchmark::State& state) {
    auto& b = bancInventaire();
    sqlite3* db = b.brut();
    const qint64 ligne = ligneLectureInventaire(2);
    const double stock = mesure::BancDonnees::stockInitialX2() / 2.0;
    sqlite3_stmt* lecture = mesure::preparer(
        db, "SELECT d.inventaireId, d.stockTheorique, d.stockTheoriqueX2, i.statut, p.venteDemiUnite FROM "
            "details_inventaire d JOIN inventaires i ON i.id = d.inventaireId JOIN produits p ON p.id = "
            "d.produitId "
            "WHERE d.id = ? AND i.entrepriseId = ? AND i.etablissementId = ?");
    sqlite3_stmt* ecriture = mesure::preparer(
        db, "UPDATE details_inventaire SET stockPhysique = ?, ecart = ?, stockPhysiqueX2 = ?, ecartX2 = ?, "
            "observation = NULL, dateModification = ? WHERE id = ?");
    sqlite3_stmt* toucher = mesure::preparer(db, "UPDATE inventaires SET dateModification = ? WHERE id = ? "
                                                 "AND entrepriseId = ? AND etablissementId = ?");
    int n = 0;
    for (auto _ : state) {
        const double compte = stock - (++n % 2);
        const std::string date = maintenantInventaire();
        mesure::executerBrut(db, "BEGIN IMMEDIATE");
        sqlite3_bind_int64(lecture, 1, ligne);
        sqlite3_bind_int64(lecture, 2, b.entrepriseId());
        sqlite3_bind_int64(lecture, 3, b.etablissementId());
        qint64 inventaire = 0, theoriqueX2 = 0;
        double theorique = 0;
        if (sqlite3_step(lecture) == SQLITE_ROW) {
            inventaire = sqlite3_column_int64(lecture, 0);
            theorique = sqlite3_column_double(lecture, 1);
            theoriqueX2 = sqlite3_column_int64(lecture, 2);
        }
        sqlite3_reset(lecture);
        sqlite3_bind_double(ecriture, 1, compte);
        sqlite3_bind_double(ecriture, 2, compte - theorique);
        // The doubled gap is worked out from whole numbers: counted 9 against 10 frozen gives 18 -
        // 20 = -2, next to -1.0 in the plain column.
        sqlite3_bind_int64(ecriture, 3, std::llround(compte * 2));
        sqlite3_bind_int64(ecriture, 4, std::llround(compte * 2) - theoriqueX2);
        mesure::lierTexte(ecriture, 5, date);
        sqlite3_bind_int64(ecriture, 6, ligne);
        mesure::pas(db, ecriture);
        mesure::lierTexte(toucher, 1, date);
        // The header's id comes from the row just read, not from the caller, which knows only the
        // line.
        sqlite3_bind_int64(toucher, 2, inventaire);
        sqlite3_bind_int64(toucher, 3, b.entrepriseId());
        sqlite3_bind_int64(toucher, 4, b.etablissementId());
        mesure::pas(db, toucher);
        mesure::executerBrut(db, "COMMIT");
    }
    sqlite3_finalize(lecture);
    sqlite3_finalize(ecriture);
    sqlite3_finalize(toucher);
}

void BM_SystemeLectureInventaire(benchmark::State& state) {
    for (auto _ : state) {
        const auto lignes = bancInventaire().services().inventaire().inventaires().recupererDetails(
            brouillonLectureInventaire());
        // A read that returned fewer lines would look faster than it is; the error keeps such a
        // run from passing as a valid time.
        if (lignes.size() != kLignesInventaire)
            state.SkipWithError("the draft does not hold its lines");
        benchmark::DoNotOptimize(lignes.size());
    }
}

// The same rows read into the same fields.
void BM_BrutLectureInventaire(benchmark::State& state) {
    auto& b = bancInventaire();
    sqlite3* db = b.brut();
    sqlite3_stmt* st = mesure::preparer(
        db,
        "SELECT d.id, d.inventaireId, d.produitId, d.produitNom, d.unite, d.stockTheorique, d.stockPhysique, "
        "d.ecart, d.observation, d.dateCreation, d.dateModification FROM details_inventaire d JOIN "
        "inventaires i "
        "ON i.id = d.inventaireId WHERE d.inventaireId = ? AND i.entrepriseId = ? AND i.etablissementId = ? "
        "ORDER BY d.produitNom COLLATE NOCASE ASC");
    // The members are grouped by type, not in column order, so the push_back takes columns 3, 4,
    // 8, 9 and 10 for the texts and then 5, 6 and 7 for the figures. An uncounted line's NULL
    // count is read as 0.0.
    struct Ligne {
        qint64 id, inventaireId, produitId;
        std::string nom, unite, observation, creation, modification;
        double theorique, physique, ecart;
    };
    for (auto _ : state) {
        std::vector<Ligne> lignes;
        sqlite3_bind_int64(st, 1, brouillonLectureInventaire());
        sqlite3_bind_int64(st, 2, b.entrepriseId());
        sqlite3_bind_int64(st, 3, b.etablissementId());
        auto texte = [&](int c) {
            const auto* t = sqlite3_column_text(st, c);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        while (sqlite3_step(st) == SQLITE_ROW)
            lignes.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                              sqlite3_column_int64(st, 2), texte(3), texte(4), texte(8), texte(9), texte(10),
                              sqlite3_column_double(st, 5), sqlite3_column_double(st, 6),
                              sqlite3_column_double(st, 7)});
        sqlite3_reset(st);
        if (lignes.size() != kLignesInventaire)
            state.SkipWithError("the draft does not hold its lines");
        benchmark::DoNotOptimize(lignes.data());
    }
    sqlite3_finalize(st);
}

} // namespace

// Fixed at three because each pass uses up 5,000 fresh products; left to choose its own count, the
// library could run past the range set aside for a side.
BENCHMARK(BM_SystemeValidationInventaire)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BrutValidationInventaire)->Unit(benchmark::kMillisecond)->Iterations(3);
// No fixed count from here on: the counts rewrite one line and the reads change nothing, so they
// can be repeated as often as the library needs.
BENCHMARK(BM_SystemeComptageInventaire)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutComptageInventaire)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemeLectureInventaire)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutLectureInventaire)->Unit(benchmark::kMillisecond);

ZELVAN_BANC_PRINCIPAL(inventory_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto& b = bancInventaire();
    // One product in five follows its ten lots; the others keep none.
    mesure::executerBrut(b.brut(), "UPDATE produits SET suiviLots = 0 WHERE id % 5 <> 0");
    // The condition must match the update above, or untracked products would keep lots. In the
    // draft over 1 to 5,000 this leaves 1,000 tracked lines, 333 of them also uncounted (multiples
    // of 15), whose lots are all emptied.
    mesure::executerBrut(b.brut(), "DELETE FROM lots WHERE produitId % 5 <> 0");
    // The session the service calls run under. The bare side goes straight to the connection and
    // does not use it.
    b.connecter({InventaireService::permissionExecuter(), InventaireService::permissionVoir()});
    // Written before the run because the count and read benchmarks fetch this id as soon as they
    // start.
    brouillonLectureInventaire() = brouillonInventaire(kDebutLectureInventaire);

    // Passed to the run as its reporter, then asked for the ratios. It is given the benchmarks'
    // names as text, so renaming one of the functions means changing its name here too.
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("inventory_validation_5000_lines_vs_bare_sql", "BM_SystemeValidationInventaire",
                 "BM_BrutValidationInventaire", "1.5");
    releve.ratioSecondes("inventory_validation_5000_lines_vs_3s", "BM_SystemeValidationInventaire", 3.0, "1");
    releve.ratio("inventory_count_write_vs_bare_sql", "BM_SystemeComptageInventaire",
                 "BM_BrutComptageInventaire", "1.5");
    releve.ratio("inventory_lines_read_vs_bare_sql", "BM_SystemeLectureInventaire",
                 "BM_BrutLectureInventaire", "1.3");
    std::fflush(stdout);
    // Every benchmark has finalised its statements by now, and the application is still alive for
    // the services to stop. The reference b refers to nothing after this line.
    g_bancInventaire.reset();
    benchmark::Shutdown();
    return 0;
}
