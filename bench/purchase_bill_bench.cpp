// Purchase bills on 100 000 products and 5 000 validated goods receipts of 20 lines: the
// validation of a 200-line bill of receipt lines with a cash initial payment (purchase
// record, debt with its payment and payable aggregate, cash outflow, bill, receipts' billing
// state, audit) against the same writes made by hand with bare prepared statements in one
// transaction; the billable receipt lines without ids against their bare query; and the PDF
// of a 500-line bill against one second.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "core/enterprise_context_service.h"
#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/language_notifier.h"
#include "platform/fuseau_horaire_processus.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/documents_achat_pdf.h"
#include "purchase_documents/services_documents_achat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <variant>
#include <vector>

using namespace zelvan;

namespace {

// Times service calls and hand-written SQL on one shared database, so what one benchmark bills is
// seen by the next. The main block seeds the receipts once, opens the session, runs the benchmarks
// and then asks for the ratios. Both bill benchmarks take fresh drafts from the same helper
// outside the timed part, then validate them through the service or through a fixed set of
// prepared statements. Each validation uses up received quantity, while the listing and PDF
// benchmarks write nothing to the database.
constexpr int kProduitsPurchaseBill = 100'000;
// 5 000 receipts of 20 lines make 100 000 receipt lines, as many as there are products, so the
// seeding formula gives each product exactly one line.
constexpr int kReceptionsPurchaseBill = 5'000;
constexpr int kLignesReception = 20;
// Must stay a multiple of kLignesReception, since a draft is built from whole receipts: 200 / 20 =
// 10 receipts per bill.
constexpr int kLignesBon = 200;
// Must stay above zero and below the bill total, because the bare SQL writes the partly paid
// states as constants. With 200 lines of one unit at 100 the total is 20 000, which leaves 19 000
// due.
constexpr double kPaiement = 1000;

// The static is built at the first call and lives until the process ends, so the main block and
// the benchmarks all work on the same database.
mesure::BancDonnees& bancPurchaseBill() {
    static mesure::BancDonnees b([] {
        mesure::Volumes v;
        v.produits = kProduitsPurchaseBill;
        v.fondCaisse = 1e12;
        return v;
    }());
    return b;
}

// Runs a statement that must return no row. Any result other than SQLITE_DONE ends the process
// with code 3, so no timing is reported for failed writes. The reset makes the statement ready for
// the next bindings.
void pasPurchaseBill(sqlite3* db, sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) {
        std::fprintf(stderr, "bench: %s: %s\n", sqlite3_sql(s), sqlite3_errmsg(db));
        std::exit(3);
    }
    sqlite3_reset(s);
}

// The supplier and the validated receipts of 20 lines of 10 at 100 each, by bare statements.
void semerReceptions(sqlite3* db, qint64 e, qint64 et) {
    // One transaction covers the 105 001 inserts (1 supplier, 5 000 receipts, 100 000 lines);
    // without it each insert would be a commit of its own.
    mesure::executerBrut(db, "BEGIN");
    sqlite3_stmt* f = nullptr;
    // The supplier's id is fixed at 1 because the receipts, the drafts and the bare statements all
    // refer to it by that number. A second seeding of the same database would collide on it.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO fournisseurs (id, nom, dateCreation, syncId, entrepriseId, etablissementId) "
        "VALUES (1, 'Grossiste du banc', '2026-01-02T09:00:00.000', 's-banc', ?, ?)",
        -1, &f, nullptr);
    sqlite3_bind_int64(f, 1, e);
    sqlite3_bind_int64(f, 2, et);
    pasPurchaseBill(db, f);
    sqlite3_finalize(f);
    sqlite3_stmt* r = nullptr;
    sqlite3_stmt* l = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO bons_reception_fournisseurs (entrepriseId, etablissementId, reference, "
        "fournisseurId, fournisseurNomHistorique, dateReception, statut, createdAt, updatedAt, "
        "dateValidation) VALUES (?, ?, ?, 1, 'Grossiste du banc', ?, 'VALIDE', ?, ?, ?)",
        -1, &r, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO details_bons_reception_fournisseurs (bonReceptionFournisseurId, produitId, "
        "produitNomHistorique, uniteHistorique, quantiteRecue, prixAchatUnitaire, ordre) VALUES "
        "(?, ?, ?, 'u', 10, 100, ?)",
        -1, &l, nullptr);
    // Drafts later use the numbers 1 to 5 000 directly as receipt ids, so the receipts table must
    // be empty before this loop for the generated ids to equal i.
    for (int i = 1; i <= kReceptionsPurchaseBill; ++i) {
        const std::string date = mesure::BancDonnees::dateSemee(i);
        char reference[40];
        std::snprintf(reference, sizeof reference, "BR-F-2026-%06d", i);
        sqlite3_bind_int64(r, 1, e);
        sqlite3_bind_int64(r, 2, et);
        sqlite3_bind_text(r, 3, reference, -1, SQLITE_TRANSIENT);
        // Parameters 4 to 7 are the reception, creation, update and validation dates, which all
        // take the same seeded date.
        for (int c = 4; c <= 7; ++c)
            sqlite3_bind_text(r, c, date.c_str(), -1, SQLITE_TRANSIENT);
        pasPurchaseBill(db, r);
        // Read before the lines go in, since each line insert replaces the last row id.
        const qint64 id = sqlite3_last_insert_rowid(db);
        for (int k = 0; k < kLignesReception; ++k) {
            // Walks through the products in blocks of 20 and wraps at the end: receipt 1 takes
            // products 21 to 40, and receipt 5 000 gives (100 000 + k) % 100 000, so products 1 to
            // 20.
            const qint64 produit = 1 + (i * kLignesReception + k) % kProduitsPurchaseBill;
            const std::string nom = "Produit " + std::to_string(produit);
            sqlite3_bind_int64(l, 1, id);
            sqlite3_bind_int64(l, 2, produit);
            sqlite3_bind_text(l, 3, nom.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(l, 4, k);
            pasPurchaseBill(db, l);
        }
    }
    sqlite3_finalize(r);
    sqlite3_finalize(l);
    mesure::executerBrut(db, "COMMIT");
    // Run after the commit so that the planner's statistics describe the full tables, for the
    // service's queries as well as the bare ones.
    mesure::executerBrut(db, "ANALYZE");
}

// A draft of 200 lines: one unit of each of the next ten receipts' twenty lines.
qint64 preparerBon(int& prochaineReception) {
    auto& bons = bancPurchaseBill().services().documentsAchat().bons();
    QList<qint64> ids;
    // Takes ten consecutive receipts and moves the caller's counter past them. The counter stays
    // within 1 to 5 000: 4 999 is followed by 5 000, then by 1.
    for (int i = 0; i < kLignesBon / kLignesReception; ++i) {
        ids << prochaineReception;
        prochaineReception = prochaineReception % kReceptionsPurchaseBill + 1;
    }
    QList<BonAchatFournisseurLigne> lignes;
    // The draft gets one line for each billable line returned, so it has 200 lines only while all
    // ten receipts still have quantity left to bill.
    for (const auto& l : bons.listerLignesReceptionFacturables(ids)) {
        BonAchatFournisseurLigne b;
        b.produitId = l.produitId;
        b.produitNomHistorique = l.produitNomHistorique;
        b.uniteHistorique = l.uniteHistorique;
        // One unit out of the ten received lets each receipt line be billed ten times. A full
        // round of the receipts gives 500 bills, so the seeded data lasts for 5 000 validated
        // bills, shared by both bill benchmarks.
        b.quantite = 1;
        b.prixAchatUnitaire = l.prixAchatUnitaire;
        b.bonReceptionFournisseurId = l.receptionId;
        b.bonReceptionFournisseurLigneId = l.ligneId;
        lignes << b;
    }
    BonAchatFournisseur bon;
    bon.fournisseurId = 1;
    bon.typeOrigine = BonAchatFournisseur::origineReception();
    return bons.enregistrerBrouillon(bon, std::nullopt, lignes);
}

void BM_SystemeBon200(benchmark::State& state) {
    // The library may call this function several times while it looks for an iteration count. The
    // static counter carries on from the last receipt used instead of drawing on the first ones
    // again.
    static int prochaine = 1;
    auto& bons = bancPurchaseBill().services().documentsAchat().bons();
    for (auto _ : state) {
        // Building and saving the draft is left out of the time; only the validation of an
        // existing draft is measured.
        state.PauseTiming();
        const qint64 id = preparerBon(prochaine);
        state.ResumeTiming();
        bons.validerBonAchatDansTransaction(id, QStringLiteral("ESPECES"), kPaiement);
    }
}

using ValeurPurchaseBill = std::variant<std::nullptr_t, qint64, double, std::string>;

// The same validation by hand: the bill and its lines; per line the receipt line with its
// billed quantity and its order's state; the supplier; the purchase record and its 200
// detail lines (each with its product's stock and price read); the debt, its payment, the
// outbox event and the aggregate copy; the register's balance and outflow; the bill; each
// receipt's billing state; the audit entry.
class ValidationBrutePurchaseBill {
public:
    explicit ValidationBrutePurchaseBill(sqlite3* db) : m_db(db) {
        // The position in this array is the number passed to lier(), from 0 to 17. Inserting or
        // moving a statement means renumbering the calls in valider(), and the order of the
        // question marks must match the order of the values given there.
        const char* sql[] = {
            "SELECT * FROM bons_achat_fournisseurs WHERE id = ? AND entrepriseId = ? AND etablissementId = ?",
            "SELECT * FROM details_bons_achat_fournisseurs WHERE bonAchatFournisseurId = ? ORDER BY ordre, "
            "id",
            "SELECT r.statut, r.fournisseurId, d.quantiteRecue, COALESCE((SELECT SUM(l.quantite) FROM "
            "details_bons_achat_fournisseurs l JOIN bons_achat_fournisseurs b ON b.id = "
            "l.bonAchatFournisseurId "
            "WHERE l.bonReceptionFournisseurLigneId = d.id AND b.statutDocumentaire = 'VALIDE'), 0), "
            "(r.commandeFournisseurId IS NOT NULL AND EXISTS (SELECT 1 FROM bons_achat_fournisseurs bc WHERE "
            "bc.commandeFournisseurId = r.commandeFournisseurId AND bc.statutDocumentaire = 'VALIDE')) FROM "
            "details_bons_reception_fournisseurs d JOIN bons_reception_fournisseurs r ON r.id = "
            "d.bonReceptionFournisseurId WHERE d.id = ? AND r.id = ? AND r.entrepriseId = ? AND "
            "r.etablissementId = ?",
            "SELECT 1 FROM fournisseurs WHERE id = ? AND entrepriseId = ? AND etablissementId = ?",
            "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, "
            "fournisseurNom, "
            "modePaiement, reference, note, montantDecaisse, resteAPayer, entrepriseId, etablissementId) "
            "VALUES "
            "(?, ?, ?, 1, 'Grossiste du banc', 'ESPECES', ?, 'Bon d’achat fournisseur "
            "financier', ?, ?, ?, "
            "?)",
            "SELECT stock, prixAchat FROM produits WHERE id = ? AND entrepriseId = ? AND etablissementId = ?",
            "INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, prixAchatUnitaire, "
            "sousTotal, ancienStock, nouveauStock, ancienPrixAchat, nouveauPrixAchatMoyen, codeBarres) "
            "VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)",
            "INSERT INTO dettes_fournisseurs (reference, achatGroupeId, fournisseurId, fournisseurNom, "
            "achatReference, montantInitial, montantPaye, resteDu, statut, dateCreation, observation, "
            "utilisateurId, utilisateurNom, entrepriseId, etablissementId, createdAt, updatedAt) VALUES (?, "
            "?, 1, "
            "'Grossiste du banc', ?, ?, ?, ?, 'PARTIELLE', ?, '', NULL, 'Caissier du "
            "banc', ?, ?, ?, ?)",
            "INSERT INTO paiements_dettes_fournisseurs (reference, detteFournisseurId, montant, "
            "datePaiement, "
            "modePaiement, observation, utilisateurId, utilisateurNom, entrepriseId, etablissementId, "
            "createdAt) "
            "VALUES (?, ?, ?, ?, 'ESPECES', 'Paiement initial du bon d’achat', NULL, 'Caissier du "
            "banc', ?, "
            "?, ?)",
            "SELECT syncId FROM fournisseurs WHERE id = 1",
            "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, eventId, payload, "
            "appliedAtUtc, "
            "entrepriseId, etablissementId) VALUES ('payableAggregate', ?, NULL, ?, ?, ?, ?)",
            "SELECT id, fondTheorique FROM caisses WHERE statut = 'ouverte' AND entrepriseId = ? AND "
            "etablissementId = ? ORDER BY id DESC LIMIT 1",
            "UPDATE caisses SET fondTheorique = ? WHERE id = ?",
            "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, reference, "
            "description, origine, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES (?, "
            "?, "
            "'sortie', ?, ?, ?, 'Paiement initial bon d’achat fournisseur', 'ACHAT', NULL, 'Caissier du "
            "banc', ?, "
            "?)",
            "UPDATE bons_achat_fournisseurs SET statutDocumentaire = 'VALIDE', etatReglement = "
            "'PARTIELLEMENT_PAYE', sousTotal = ?, remiseGlobale = 0, total = ?, montantPaye = ?, "
            "montantRestant = "
            "?, modePaiement = 'ESPECES', achatGroupeId = ?, detteFournisseurId = ?, utilisateurValidationId "
            "= "
            "NULL, utilisateurValidationNom = 'Caissier du banc', dateValidation = ?, updatedAt "
            "= ? WHERE id "
            "= ? "
            "AND statutDocumentaire = 'BROUILLON'",
            "SELECT d.quantiteRecue, COALESCE((SELECT SUM(l.quantite) FROM details_bons_achat_fournisseurs l "
            "JOIN "
            "bons_achat_fournisseurs b ON b.id = l.bonAchatFournisseurId WHERE "
            "l.bonReceptionFournisseurLigneId = "
            "d.id AND b.statutDocumentaire = 'VALIDE'), 0) FROM details_bons_reception_fournisseurs d WHERE "
            "d.bonReceptionFournisseurId = ?",
            "UPDATE bons_reception_fournisseurs SET etatFacturation = ?, updatedAt = ? WHERE id = ?",
            "INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurId, utilisateurNom, "
            "action, "
            "module, entiteType, entiteId, description, dateHeure, nouvellesValeurs) VALUES (?, ?, 1, "
            "'Caissier "
            "du banc', 'validation', 'bons_achat_fournisseurs', 'bon_achat_fournisseur', ?, "
            "'Validation d’un "
            "bon "
            "d’achat fournisseur', ?, ?)",
        };
        // Everything is compiled here, once, so the timed validations only bind and step. A
        // statement that does not match the schema stops the program with its text and the error.
        for (const char* texte : sql) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, texte, -1, &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "bare validation: %s: %s\n", texte, sqlite3_errmsg(db));
                std::exit(3);
            }
            m_s.push_back(st);
        }
    }
    ~ValidationBrutePurchaseBill() {
        for (auto* st : m_s)
            sqlite3_finalize(st);
    }

    // Plays one validation from start to commit. The bill must exist, still be a draft and fit in
    // the quantities left. A missing row or too little quantity ends the process with code 4, and
    // a failed write with code 3.
    void valider(qint64 id, qint64 e, qint64 et) {
        // Goes into the purchase, debt and payment references, so they differ from one validation
        // to the next for the life of the process.
        static int numero = 0;
        ++numero;
        // The zeros after zzz are literal and pad the milliseconds to six decimals: 45 ms is
        // written as .045000.
        const std::string date =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
        // Takes the write lock before the first read, so no other writer can change the quantities
        // or the register balance between the checks and the updates.
        mesure::executerBrut(m_db, "BEGIN IMMEDIATE");
        sqlite3_stmt* bon = lier(0, {id, e, et});
        if (sqlite3_step(bon) != SQLITE_ROW)
            std::exit(4);
        // Both texts are copied before the reset, which invalidates the pointers SQLite returns
        // for column text.
        const std::string reference = texte(bon, "reference");
        const std::string dateAchat = texte(bon, "dateAchat");
        sqlite3_reset(bon);
        struct Ligne {
            qint64 produit, reception, ligneReception;
            double quantite, prix;
            std::string nom;
        };
        std::vector<Ligne> lignes;
        sqlite3_stmt* l = lier(1, {id});
        while (sqlite3_step(l) == SQLITE_ROW)
            lignes.push_back({sqlite3_column_int64(l, colonne(l, "produitId")),
                              sqlite3_column_int64(l, colonne(l, "bonReceptionFournisseurId")),
                              sqlite3_column_int64(l, colonne(l, "bonReceptionFournisseurLigneId")),
                              sqlite3_column_double(l, colonne(l, "quantite")),
                              sqlite3_column_double(l, colonne(l, "prixAchatUnitaire")),
                              texte(l, "produitNomHistorique")});
        sqlite3_reset(l);
        double total = 0;
        double articles = 0;
        for (const Ligne& ligne : lignes) {
            // Column 2 is the received quantity and column 3 the quantity on validated bills. This
            // bill is still a draft, so its own line is not counted. With 9 of 10 already billed,
            // 10 - 9 = 1 covers the one unit asked; with 10 billed, 0 < 1 stops the run.
            sqlite3_stmt* g = lier(2, {ligne.ligneReception, ligne.reception, e, et});
            if (sqlite3_step(g) != SQLITE_ROW ||
                sqlite3_column_double(g, 2) - sqlite3_column_double(g, 3) < ligne.quantite)
                std::exit(4);
            sqlite3_reset(g);
            total += ligne.quantite * ligne.prix;
            articles += ligne.quantite;
        }
        sqlite3_stmt* f = lier(3, {qint64(1), e, et});
        if (sqlite3_step(f) != SQLITE_ROW)
            std::exit(4);
        sqlite3_reset(f);
        const std::string referenceAchat = reference + "-" + std::to_string(numero);
        pasPurchaseBill(
            m_db, lier(4, {dateAchat, total, articles, referenceAchat, kPaiement, total - kPaiement, e, et}));
        // Kept at once because the detail lines, the debt and the bill all need the purchase id,
        // and the next insert replaces the last row id.
        const qint64 achat = sqlite3_last_insert_rowid(m_db);
        for (const Ligne& ligne : lignes) {
            sqlite3_stmt* p = lier(5, {ligne.produit, e, et});
            if (sqlite3_step(p) != SQLITE_ROW)
                std::exit(4);
            const double stock = sqlite3_column_double(p, 0);
            const double prix = sqlite3_column_double(p, 1);
            sqlite3_reset(p);
            // The old and new stock are the same value, as are the old and new prices: the
            // purchase record only copies the product's figures, and the product row is not
            // updated.
            pasPurchaseBill(m_db, lier(6, {achat, ligne.produit, ligne.nom, ligne.quantite, ligne.prix,
                                           ligne.quantite * ligne.prix, stock, stock, prix, prix}));
        }
        const std::string det = "DET-" + std::to_string(numero) + "-banc";
        // For a total of 20 000 the debt starts with 1 000 paid and 19 000 left. It is dated with
        // the bill's purchase date, while the two technical timestamps take the current time.
        pasPurchaseBill(m_db, lier(7, {det, achat, referenceAchat, total, kPaiement, total - kPaiement,
                                       dateAchat, e, et, date, date}));
        // Read before the payment insert, which needs this id and then replaces the last row id;
        // the bill update uses it too.
        const qint64 dette = sqlite3_last_insert_rowid(m_db);
        pasPurchaseBill(m_db, lier(8, {"PDF-" + std::to_string(numero) + "-banc", dette, kPaiement, dateAchat,
                                       e, et, date}));
        // The supplier's sync id is fetched for the cost of the read alone; its value goes
        // nowhere.
        sqlite3_stmt* s = lier(9, {});
        sqlite3_step(s);
        sqlite3_reset(s);
        // The debt reference doubles as the aggregate's sync id, so the payload and the row's own
        // column must both receive det.
        const std::string charge = "{\"schema\":\"ZELVAN_PAYABLE_AGGREGATE\",\"aggregateSyncId\":\"" + det +
                                   "\",\"originReference\":\"" + referenceAchat + "\"}";
        pasPurchaseBill(m_db, lier(10, {det, charge, date, e, et}));
        // Picks the open register with the highest id. Its id and balance are copied before the
        // reset because the next two statements use them.
        sqlite3_stmt* c = lier(11, {e, et});
        if (sqlite3_step(c) != SQLITE_ROW)
            std::exit(4);
        const qint64 caisse = sqlite3_column_int64(c, 0);
        const double fond = sqlite3_column_double(c, 1);
        sqlite3_reset(c);
        // The balance stored in the register and the one stored with the movement below must come
        // from the same subtraction, or the register and its history would disagree.
        pasPurchaseBill(m_db, lier(12, {fond - kPaiement, caisse}));
        pasPurchaseBill(m_db, lier(13, {caisse, date, kPaiement, fond - kPaiement, reference, e, et}));
        // Must come before the receipts' billing states, because statement 15 only counts bills
        // that are already VALIDE. Placed later, a receipt line with 9 units billed before this
        // bill would show 1 left instead of 0 and its receipt would stay partly billed.
        pasPurchaseBill(m_db,
                        lier(14, {total, total, kPaiement, total - kPaiement, achat, dette, date, date, id}));
        // Reduces the 200 lines to their distinct receipts, in order of first appearance, so each
        // receipt is updated once. A linear search is enough for about ten entries.
        std::vector<qint64> receptions;
        for (const Ligne& ligne : lignes)
            if (std::find(receptions.begin(), receptions.end(), ligne.reception) == receptions.end())
                receptions.push_back(ligne.reception);
        for (const qint64 r : receptions) {
            // A receipt is fully billed only if no line has more than 0.000001 left, a margin that
            // absorbs rounding in the sums. After a first bill, 10 - 1 = 9 gives the partial
            // state; after the tenth, 0 gives the full one.
            bool tout = true;
            sqlite3_stmt* etat = lier(15, {r});
            while (sqlite3_step(etat) == SQLITE_ROW)
                tout = tout && sqlite3_column_double(etat, 0) - sqlite3_column_double(etat, 1) <= 0.000001;
            sqlite3_reset(etat);
            pasPurchaseBill(
                m_db,
                lier(16, {std::string(tout ? "TOTALEMENT_FACTUREE" : "PARTIELLEMENT_FACTUREE"), date, r}));
        }
        pasPurchaseBill(m_db, lier(17, {e, et, id, date, "{\"reference\":\"" + reference + "\"}"}));
        // The commit is part of the measured time.
        mesure::executerBrut(m_db, "COMMIT");
    }

private:
    // Binds the values to parameters 1, 2 and so on, and returns the statement without running it.
    // The statement must have been reset since its last use, as SQLite refuses to bind on one in
    // progress. A reset keeps old bindings, so a call has to pass a value for every parameter.
    sqlite3_stmt* lier(std::size_t i, std::initializer_list<ValeurPurchaseBill> valeurs) {
        sqlite3_stmt* st = m_s[i];
        int n = 0;
        for (const ValeurPurchaseBill& v : valeurs) {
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
    // Looks a column up by name so that the SELECT * statements do not depend on column order in
    // the schema. The comparison is case-sensitive, and an unknown name gives -1.
    static int colonne(sqlite3_stmt* st, const char* nom) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            if (std::string(sqlite3_column_name(st, i)) == nom)
                return i;
        return -1;
    }
    // Returns a copy that stays valid after a reset; a NULL column becomes an empty string.
    static std::string texte(sqlite3_stmt* st, const char* nom) {
        const auto* t = sqlite3_column_text(st, colonne(st, nom));
        return t ? reinterpret_cast<const char*>(t) : std::string();
    }

    // Borrowed from the shared database; this class never closes it.
    sqlite3* m_db;
    // Owned here, in the order of the constructor's array, and finalized by the destructor.
    std::vector<sqlite3_stmt*> m_s;
};

void BM_BrutBon200(benchmark::State& state) {
    // Starts at receipt 2 500, halfway round, so the two bill benchmarks begin on different
    // receipts. The service benchmark reaches this one only with its 250th bill.
    static int prochaine = kReceptionsPurchaseBill / 2;
    // The shared database is fully built while this argument is evaluated, so at exit it is
    // destroyed after this object, and the statements are finalized first.
    static ValidationBrutePurchaseBill brute(bancPurchaseBill().brut());
    auto& b = bancPurchaseBill();
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 id = preparerBon(prochaine);
        state.ResumeTiming();
        brute.valider(id, b.entrepriseId(), b.etablissementId());
    }
}

void BM_SystemeLignesFacturables(benchmark::State& state) {
    // Without ids the call covers the billable lines of all receipts, up to 100 000 of them,
    // including those already billed in part.
    auto& bons = bancPurchaseBill().services().documentsAchat().bons();
    for (auto _ : state)
        benchmark::DoNotOptimize(bons.listerLignesReceptionFacturables());
}

void BM_BrutLignesFacturables(benchmark::State& state) {
    auto& b = bancPurchaseBill();
    static sqlite3_stmt* s = nullptr;
    // Prepared at the first call only and kept for later ones, so compiling the query stays out of
    // the measured loop.
    if (!s)
        sqlite3_prepare_v2(
            b.brut(),
            "SELECT r.id, r.reference, r.fournisseurId, r.fournisseurNomHistorique, d.id, d.produitId, "
            "d.produitNomHistorique, d.uniteHistorique, d.quantiteRecue, d.prixAchatUnitaire, "
            "COALESCE((SELECT "
            "SUM(l.quantite) FROM details_bons_achat_fournisseurs l JOIN bons_achat_fournisseurs b ON b.id = "
            "l.bonAchatFournisseurId WHERE l.bonReceptionFournisseurLigneId = d.id AND b.statutDocumentaire "
            "= "
            "'VALIDE'), 0) AS facturee FROM details_bons_reception_fournisseurs d JOIN "
            "bons_reception_fournisseurs "
            "r ON r.id = d.bonReceptionFournisseurId WHERE r.entrepriseId = ? AND r.etablissementId = ? AND "
            "r.statut = 'VALIDE' AND d.quantiteRecue - facturee > 0.000001 ORDER BY r.dateReception, r.id, "
            "d.ordre, d.id",
            -1, &s, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(s, 1, b.entrepriseId());
        sqlite3_bind_int64(s, 2, b.etablissementId());
        int n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Columns 1 and 6 are the receipt reference and the product name. Reading them makes
            // SQLite produce the text, and DoNotOptimize keeps the compiler from dropping the
            // reads.
            benchmark::DoNotOptimize(sqlite3_column_text(s, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(s, 6));
            ++n;
        }
        // Ends the read, without which the bindings of the next iteration would be refused.
        sqlite3_reset(s);
        benchmark::DoNotOptimize(n);
    }
}

void BM_SystemePdf500(benchmark::State& state) {
    // Declared before the PDF service that receives it, and so destroyed after it.
    LanguageNotifier langue;
    BonAchatFournisseurPdfService pdf(langue);
    BonAchatFournisseurComplet bon;
    bon.bon.reference = QStringLiteral("BA-F-2026-000001");
    bon.bon.fournisseurNomHistorique = QStringLiteral("Grossiste du banc");
    bon.bon.dateAchat = QDateTime::currentDateTime();
    bon.bon.typeOrigine = BonAchatFournisseur::origineReception();
    // The document is built in memory before the timed loop. Quantities cycle from 1 to 7, so the
    // 500 lines add up to 1 994 units, and at 1 234.5 each the subtotal is 2 461 593.
    for (int i = 0; i < 500; ++i) {
        BonAchatFournisseurLigne l;
        l.produitId = i + 1;
        l.produitNomHistorique = QStringLiteral("Produit %1 du banc de mesure").arg(i + 1);
        l.quantite = 1 + i % 7;
        l.prixAchatUnitaire = 1234.5;
        l.totalLigne = l.quantite * l.prixAchatUnitaire;
        bon.bon.sousTotal += l.totalLigne;
        bon.lignes << l;
    }
    bon.bon.total = bon.bon.sousTotal;
    // Nothing is paid on this document, so the whole total remains due.
    bon.bon.montantRestant = bon.bon.total;
    Entreprise entreprise;
    entreprise.raisonSociale = QStringLiteral("Boutique du banc");
    Etablissement etablissement;
    etablissement.nom = QStringLiteral("Centre");
    for (auto _ : state)
        benchmark::DoNotOptimize(pdf.generer(bon, entreprise, etablissement));
}

} // namespace

// Benchmarks run in the order they are registered, so the listing pair comes after the bills and
// reads receipts that already have billed quantities. MinTime(2) sets a duration, not a count: a
// faster validation runs more iterations and uses up more of the receipts.
BENCHMARK(BM_SystemeBon200)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BrutBon200)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SystemeLignesFacturables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrutLignesFacturables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemePdf500)->Unit(benchmark::kMillisecond);

ZELVAN_BANC_PRINCIPAL(purchase_bill_bench) {
    FuseauHoraireProcessus::fixer();
    // Created before any benchmark runs, because Qt's font handling, on which drawing text
    // depends, needs a QGuiApplication.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto& b = bancPurchaseBill();
    // Called once, before the benchmarks, since the drafts rely on supplier 1 and on receipts 1 to
    // 5 000.
    semerReceptions(b.brut(), b.entrepriseId(), b.etablissementId());
    // Opens the session the service calls run under, with rights to view, create, validate and pay
    // purchase bills and to see purchase prices. The bare statements go straight to SQLite and do
    // not depend on it.
    b.connecter({QStringLiteral("bons_achat_fournisseurs.voir"),
                 QStringLiteral("bons_achat_fournisseurs.creer"),
                 QStringLiteral("bons_achat_fournisseurs.valider"),
                 QStringLiteral("bons_achat_fournisseurs.payer_initial"), QStringLiteral("fournisseurs.voir"),
                 QStringLiteral("finances.prix_achat")});

    // Passed to the run as its reporter, so it receives the measurements, and the ratios can only
    // be asked for afterwards. They name the benchmarks by string, so renaming a function means
    // changing its string here too.
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("purchase_bill_200_lines_vs_bare_sql", "BM_SystemeBon200", "BM_BrutBon200", "1.3");
    releve.ratio("billable_lines_vs_bare_sql", "BM_SystemeLignesFacturables", "BM_BrutLignesFacturables",
                 "1.5");
    releve.ratioSecondes("purchase_bill_pdf_500_lines_vs_1s", "BM_SystemePdf500", 1.0, "1");
    benchmark::Shutdown();
    return 0;
}
