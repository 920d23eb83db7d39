// Validating a goods receipt on 100 000 products, 20 000 purchase orders and 50 000 goods
// receipts of the year: a 200-line receipt of one order, every other product following lots
// (each such line grows the product's one lot), with the over-receipt guard and the order's
// received quantities, stock, average cost, movements, the order's state, the status and the
// audit entry, against the same reads and writes made by hand with bare prepared statements
// in one transaction; and the reference of a new draft among the year's receipts against the
// bare indexed read of the latest one.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "core/permission_refusee_exception.h"
#include "platform/fuseau_horaire_processus.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/reference_document_achat.h"
#include "purchase_documents/services_documents_achat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <variant>
#include <vector>

using namespace zelvan;

namespace {

// Product ids are taken to run from 1 to this count: the order seeding and prendreGoodsReceipt
// both compute ids in that range without looking them up.
constexpr int kProduitsGoodsReceipt = 100'000;
constexpr int kCommandes = 20'000;
// More receipts than orders, so each seeded order is named by two or three of them.
constexpr int kReceptionsGoodsReceipt = 50'000;
constexpr int kLignesGoodsReceipt = 200;
// A whole number whose double is also exact, so the half-unit stock columns (X2) receive 8 for 4
// without rounding.
constexpr double kQuantite = 4;
constexpr double kPrixGoodsReceipt = 520;

// Built on the first call and shared by the whole program, so what one benchmark writes is still
// there for the next. The main function makes that first call, which keeps the seeding of products
// out of the timings.
mesure::BancDonnees& bancGoodsReceipt() {
    static mesure::BancDonnees b([] {
        mesure::Volumes v;
        v.produits = kProduitsGoodsReceipt;
        v.lotsParProduit = 1;
        return v;
    }());
    return b;
}

// Odd ids follow lots. This must agree with the two statements on even ids in the main function,
// which clear suiviLots and delete the lots: changing one side alone would give lot numbers to
// products without lots, or none to products that need them.
bool suiviGoodsReceipt(qint64 id) {
    return id % 2 == 1;
}

// Product 7 gives "L7-0". The bare validation finds the lot to grow by comparing this text with
// numeroLot, so it has to stay equal to the number the product's lot was seeded with.
QString numeroLotGoodsReceipt(qint64 id) {
    return QStringLiteral("L%1-0").arg(id);
}

// The seeded references, the generated ones and the LIKE pattern of the bare read all take their
// year from here, which puts them in the same yearly series.
int annee() {
    return QDate::currentDate().year();
}

// Seeds the orders (two lines each, fully received) and the year's validated receipts with
// bare statements, as an older history would hold them.
void semerDocuments(sqlite3* db, qint64 e, qint64 et) {
    // One transaction around all the inserts: left to themselves, the 110 001 rows would each be
    // committed separately.
    mesure::executerBrut(db, "BEGIN");
    // The supplier gets the fixed id 1 because the orders and receipts below, and the drafts of
    // preparerReception, refer to it by that literal.
    sqlite3_stmt* fournisseur = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO fournisseurs (id, nom, dateCreation, syncId, entrepriseId, etablissementId) "
        "VALUES (1, 'Grossiste du banc', '2026-01-02T09:00:00.000', 's-banc', ?, ?)",
        -1, &fournisseur, nullptr);
    sqlite3_bind_int64(fournisseur, 1, e);
    sqlite3_bind_int64(fournisseur, 2, et);
    // An insert that works ends with SQLITE_DONE. Anything else stops the program, so no figure is
    // measured on a partly filled database.
    if (sqlite3_step(fournisseur) != SQLITE_DONE) {
        std::fprintf(stderr, "seeding: %s\n", sqlite3_errmsg(db));
        std::exit(3);
    }
    sqlite3_finalize(fournisseur);
    sqlite3_stmt* commande = nullptr;
    sqlite3_stmt* ligne = nullptr;
    sqlite3_stmt* reception = nullptr;
    // The total of 1000 is that of the two lines inserted for each order, 1 x 500 each, and the
    // reception state agrees with their received quantity of 1 out of 1.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO commandes_fournisseurs (entrepriseId, etablissementId, fournisseurId, "
        "fournisseurNomHistorique, reference, dateCommande, statut, sousTotal, total, createdAt, "
        "updatedAt, etatReception) VALUES (?, ?, 1, 'Grossiste du banc', ?, ?, 'BROUILLON', "
        "1000, "
        "1000, ?, ?, 'TOTALEMENT_RECUE')",
        -1, &commande, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO details_commandes_fournisseurs (commandeFournisseurId, produitId, "
        "produitNomHistorique, quantite, prixAchatPrevu, totalLigne, ordre, quantiteRecue) VALUES "
        "(?, ?, 'Produit', 1, 500, 500, ?, 1)",
        -1, &ligne, nullptr);
    // Only the receipt headers are seeded, without detail lines: they give the reference search
    // its volume.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO bons_reception_fournisseurs (entrepriseId, etablissementId, reference, "
        "commandeFournisseurId, commandeFournisseurReference, fournisseurId, fournisseurNomHistorique, "
        "dateReception, statut, createdAt, updatedAt, dateValidation) VALUES (?, ?, ?, ?, ?, 1, "
        "'Grossiste du banc', ?, 'VALIDE', ?, ?, ?)",
        -1, &reception, nullptr);
    // SQLITE_TRANSIENT makes SQLite take its own copy. It is needed because a char array passed
    // here becomes a temporary string that is gone before the statement is stepped.
    const auto texte = [](sqlite3_stmt* s, int i, const std::string& t) {
        sqlite3_bind_text(s, i, t.c_str(), -1, SQLITE_TRANSIENT);
    };
    // Runs one insert and resets the statement for the next row. A reset keeps the old bindings,
    // so the loops bind each parameter again. The returned rowid only serves for the orders, whose
    // lines need it.
    const auto pas = [db](sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) {
            std::fprintf(stderr, "seeding: %s\n", sqlite3_errmsg(db));
            std::exit(3);
        }
        sqlite3_reset(s);
        return sqlite3_last_insert_rowid(db);
    };
    const std::string an = std::to_string(annee());
    for (int c = 1; c <= kCommandes; ++c) {
        const std::string date = mesure::BancDonnees::dateSemee(c);
        char reference[40];
        // Padded to six digits: order 42 ends in "-000042".
        std::snprintf(reference, sizeof reference, "CMD-F-%s-%06d", an.c_str(), c);
        sqlite3_bind_int64(commande, 1, e);
        sqlite3_bind_int64(commande, 2, et);
        texte(commande, 3, reference);
        texte(commande, 4, date);
        texte(commande, 5, date);
        texte(commande, 6, date);
        const qint64 id = pas(commande);
        for (int l = 0; l < 2; ++l) {
            sqlite3_bind_int64(ligne, 1, id);
            // Order 1 takes products 3 and 4, and order 20 000 takes 40 001 and 40 002, so the
            // modulo does not wrap at these volumes. It keeps the ids within the products if the
            // number of orders is raised.
            sqlite3_bind_int64(ligne, 2, 1 + (c * 2 + l) % kProduitsGoodsReceipt);
            sqlite3_bind_int(ligne, 3, l);
            pas(ligne);
        }
    }
    for (int r = 1; r <= kReceptionsGoodsReceipt; ++r) {
        const std::string date = mesure::BancDonnees::dateSemee(r);
        char reference[40];
        std::snprintf(reference, sizeof reference, "BR-F-%s-%06d", an.c_str(), r);
        char commandeReference[40];
        // Receipt 1 goes to order 2 and receipt 20 000 to order 1. The value serves both as the
        // order's id and as the number in its reference, which relies on the orders having been
        // given the ids 1 to 20 000 in insertion order, in a table that was empty.
        const int c = 1 + r % kCommandes;
        std::snprintf(commandeReference, sizeof commandeReference, "CMD-F-%s-%06d", an.c_str(), c);
        sqlite3_bind_int64(reception, 1, e);
        sqlite3_bind_int64(reception, 2, et);
        texte(reception, 3, reference);
        sqlite3_bind_int64(reception, 4, c);
        texte(reception, 5, commandeReference);
        texte(reception, 6, date);
        texte(reception, 7, date);
        texte(reception, 8, date);
        texte(reception, 9, date);
        pas(reception);
    }
    sqlite3_finalize(commande);
    sqlite3_finalize(ligne);
    sqlite3_finalize(reception);
    mesure::executerBrut(db, "COMMIT");
    // Gives SQLite's query planner statistics on the filled tables; run before the rows were in,
    // it would describe other volumes.
    mesure::executerBrut(db, "ANALYZE");
}

// Hands out 200 products in turn; a receipt only adds stock, so they can come round again.
std::vector<qint64> prendreGoodsReceipt(qint64& suivant) {
    // The caller's cursor moves on with each batch. From 99 901, a batch holds 99 901 to 100 000,
    // then 1 to 100. As a batch is far smaller than the number of products, no product appears
    // twice in one receipt.
    std::vector<qint64> ids;
    for (int i = 0; i < kLignesGoodsReceipt; ++i) {
        if (suivant > kProduitsGoodsReceipt)
            suivant = 1;
        ids.push_back(suivant++);
    }
    return ids;
}

// A 200-line order and its receipt draft for all of it, through the services.
qint64 preparerReception(const std::vector<qint64>& ids) {
    auto& s = bancGoodsReceipt().services().documentsAchat();
    QList<CommandeFournisseurLigne> lignes;
    for (const qint64 id : ids) {
        CommandeFournisseurLigne l;
        l.produitId = id;
        l.produitNomHistorique = QStringLiteral("Produit %1").arg(id);
        l.quantite = kQuantite;
        l.prixAchatPrevu = kPrixGoodsReceipt;
        l.totalLigne = kQuantite * kPrixGoodsReceipt;
        lignes << l;
    }
    // The supplier is the seeded one, id 1.
    const auto commande = s.commandes().creerBrouillon(std::nullopt, 1, lignes, QString(), 0);
    // The order is read back because each receipt line must carry the id of the order line it
    // fulfils, and the lines built above have none yet.
    const auto lue = *s.commandes().recupererParId(*commande.id);
    QList<BonReceptionFournisseurLigne> recues;
    for (const auto& l : lue.lignes) {
        BonReceptionFournisseurLigne r;
        r.commandeFournisseurLigneId = l.id;
        r.produitId = *l.produitId;
        r.produitNomHistorique = l.produitNomHistorique;
        r.quantiteCommandee = l.quantite;
        // The order is new, so nothing has been received and the whole quantity is still due.
        // Receiving exactly 4 of 4 stays within the over-receipt guard and leaves the order fully
        // received.
        r.quantiteDejaRecue = 0;
        r.quantiteRecue = l.quantite;
        r.prixAchatUnitaire = l.prixAchatPrevu;
        // Products that do not follow lots keep an empty lot number.
        if (suiviGoodsReceipt(*l.produitId))
            r.numeroLot = numeroLotGoodsReceipt(*l.produitId);
        recues << r;
    }
    // The receipt is still a draft here, the state from which the bare validation's status update
    // starts (statut = 'BROUILLON').
    return *s.receptions().creerBrouillon(commande.id, 1, recues, QString()).id;
}

void BM_SystemeReception200(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the number
    // of iterations: the cursor then goes on instead of starting again from product 1.
    static qint64 suivant = 1;
    auto& receptions = bancGoodsReceipt().services().documentsAchat().receptions();
    for (auto _ : state) {
        // A draft can be validated once, so each iteration needs a new one. Creating the order and
        // the draft stays off the clock.
        state.PauseTiming();
        const qint64 id = preparerReception(prendreGoodsReceipt(suivant));
        state.ResumeTiming();
        receptions.valider(id);
    }
}

using ValeurGoodsReceipt = std::variant<std::nullptr_t, qint64, double, std::string>;

// The same validation by hand on the bare connection, in one transaction: the receipt and
// its lines; per line the order line joined to its order, its guarded cumulation, the
// product, its stock and average cost, the movement, and for a product that follows lots
// its lots read and the matching one grown; the order's lines and state; the status; the
// audit entry. Every statement is prepared once.
class ValidationBruteGoodsReceipt {
public:
    explicit ValidationBruteGoodsReceipt(sqlite3* db) : m_db(db) {
        // The position in this array is the number passed to lier in valider: 0 reads the receipt,
        // 13 writes the audit entry. A statement inserted in the middle shifts all the following
        // numbers. The order of the question marks must likewise match the values given there.
        const char* sql[] = {
            "SELECT * FROM bons_reception_fournisseurs WHERE id = ? AND entrepriseId = ? AND etablissementId "
            "= ?",
            "SELECT * FROM details_bons_reception_fournisseurs WHERE bonReceptionFournisseurId = ? ORDER BY "
            "ordre, id",
            "SELECT d.quantite, d.quantiteRecue FROM details_commandes_fournisseurs d JOIN "
            "commandes_fournisseurs "
            "c ON c.id = d.commandeFournisseurId WHERE d.id = ? AND c.id = ? AND c.entrepriseId = ? AND "
            "c.etablissementId = ?",
            "UPDATE details_commandes_fournisseurs SET quantiteRecue = ? WHERE id = ? AND quantiteRecue IS ?",
            "SELECT * FROM produits WHERE id = ? AND entrepriseId = ? AND etablissementId = ?",
            "UPDATE produits SET stockX2 = ?, stock = ? WHERE id = ? AND entrepriseId = ? AND "
            "etablissementId = ?",
            "UPDATE produits SET prixAchat = ? WHERE id = ? AND entrepriseId = ? AND etablissementId = ?",
            "INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, quantite, stockAvant, "
            "stockApres, quantiteX2, stockAvantX2, stockApresX2, dateMouvement, reference, sourceType, "
            "sourceId, "
            "motif, observation, utilisateur, annule, dateCreation, entrepriseId, etablissementId) VALUES "
            "(?, ?, "
            "'achat', 'entree', ?, ?, ?, ?, ?, ?, ?, ?, 'reception_fournisseur', ?, 'Entrée fournisseur', ?, "
            "'Caissier du banc', 0, ?, ?, ?)",
            "SELECT id, numeroLot, quantiteDisponible, quantiteDisponibleX2 FROM lots WHERE "
            "produitId = ? "
            "AND "
            "entrepriseId = ? AND etablissementId = ? ORDER BY id",
            "UPDATE lots SET quantiteDisponible = ?, quantiteDisponibleX2 = ?, prixAchat = ?, statut = "
            "'actif', "
            "dateModification = ? WHERE id = ?",
            "SELECT quantite, COALESCE(quantiteRecue, 0) FROM details_commandes_fournisseurs WHERE "
            "commandeFournisseurId = ?",
            "UPDATE commandes_fournisseurs SET etatReception = ?, updatedAt = ? WHERE id = ?",
            "UPDATE bons_reception_fournisseurs SET statut = 'VALIDE', utilisateurValidationId = 1, "
            "utilisateurValidationNom = 'Caissier du banc', dateValidation = ?, updatedAt = ? "
            "WHERE id = ? "
            "AND "
            "statut = 'BROUILLON'",
            "INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurId, utilisateurNom, "
            "action, "
            "module, entiteType, entiteId, description, dateHeure, nouvellesValeurs) VALUES (?, ?, 1, "
            "'Caissier du banc', 'validation', 'receptions_fournisseurs', "
            "'bon_reception_fournisseur', ?, ?, "
            "?, "
            "?)",
        };
        // A statement that does not compile against the schema ends the program here, before any
        // timing.
        for (const char* texte : sql) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, texte, -1, &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "bare validation: %s: %s\n", texte, sqlite3_errmsg(db));
                std::exit(3);
            }
            m_s.push_back(st);
        }
    }
    ~ValidationBruteGoodsReceipt() {
        for (auto* st : m_s)
            sqlite3_finalize(st);
    }

    // Expects the id of an existing draft linked to an order. A missing receipt, order line or
    // product ends the program with code 4, and a write that fails ends it with code 3, so a
    // timing never covers a validation cut short.
    void valider(qint64 id, qint64 e, qint64 et) {
        // The literal 000 after the milliseconds gives a six-digit fraction: 07.042 seconds is
        // written 07.042000. The same text is used for all the rows of one validation.
        const std::string date =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
        // Takes the write lock at the start, so that no other connection can change the quantities
        // and stocks between their reading and their update.
        mesure::executerBrut(m_db, "BEGIN IMMEDIATE");
        sqlite3_stmt* bon = lier(0, {id, e, et});
        if (sqlite3_step(bon) != SQLITE_ROW)
            std::exit(4);
        // Copied into our own variables before the reset, after which the column values are no
        // longer valid.
        const std::string reference = colonneTexte(bon, "reference");
        const qint64 commandeId = sqlite3_column_int64(bon, colonne(bon, "commandeFournisseurId"));
        sqlite3_reset(bon);
        struct Ligne {
            qint64 commandeLigne;
            qint64 produit;
            double quantite;
            double prix;
            std::string lot;
        };
        // The lines are all read and the cursor reset before the first write, so the loop below
        // works from memory.
        std::vector<Ligne> lignes;
        sqlite3_stmt* l = lier(1, {id});
        while (sqlite3_step(l) == SQLITE_ROW)
            lignes.push_back({sqlite3_column_int64(l, colonne(l, "commandeFournisseurLigneId")),
                              sqlite3_column_int64(l, colonne(l, "produitId")),
                              sqlite3_column_double(l, colonne(l, "quantiteRecue")),
                              sqlite3_column_double(l, colonne(l, "prixAchatUnitaire")),
                              colonneTexte(l, "numeroLot")});
        sqlite3_reset(l);
        for (const Ligne& ligne : lignes) {
            // The join only returns a row if the order line belongs to this order, and the order
            // to this company and establishment.
            sqlite3_stmt* garde = lier(2, {ligne.commandeLigne, commandeId, e, et});
            if (sqlite3_step(garde) != SQLITE_ROW)
                std::exit(4);
            const double recue = sqlite3_column_double(garde, 1);
            sqlite3_reset(garde);
            // The last value is the quantity just read: the update applies only while the stored
            // one is still the same. IS rather than = would also match a NULL. For a new order, 0
            // becomes 4.
            pas(lier(3, {recue + ligne.quantite, ligne.commandeLigne, recue}));
            sqlite3_stmt* p = lier(4, {ligne.produit, e, et});
            if (sqlite3_step(p) != SQLITE_ROW)
                std::exit(4);
            const std::string nom = colonneTexte(p, "nom");
            const qint64 avantX2 = sqlite3_column_int64(p, colonne(p, "stockX2"));
            const double prixAvant = sqlite3_column_double(p, colonne(p, "prixAchat"));
            const bool lots = sqlite3_column_int(p, colonne(p, "suiviLots")) == 1;
            sqlite3_reset(p);
            // Stock is kept as a whole number of halves next to its decimal value: a quantity of 4
            // adds 8, and a stock of 21 halves reads as 10.5.
            const qint64 q = static_cast<qint64>(ligne.quantite * 2);
            const double v = avantX2 / 2.0;
            // Average weighted by quantity, from the stock before this receipt. With 16 units at
            // 500 and 4 received at 520: (8000 + 2080) / 20 = 504. With an empty stock, the result
            // is the receipt's price.
            const double nouveauPrix = (prixAvant * v + ligne.quantite * ligne.prix) / (v + ligne.quantite);
            pas(lier(5, {avantX2 + q, (avantX2 + q) / 2.0, ligne.produit, e, et}));
            pas(lier(6, {nouveauPrix, ligne.produit, e, et}));
            // Quantity, stock before and stock after are given twice, first in units and then in
            // halves, in the order of the insert's columns: 4, 16, 20, then 8, 32, 40.
            pas(lier(7, {ligne.produit, nom, ligne.quantite, v, (avantX2 + q) / 2.0, q, avantX2, avantX2 + q,
                         date, reference, id, std::string("Grossiste du banc"), date, e, et}));
            if (lots) {
                sqlite3_stmt* s = lier(8, {ligne.produit, e, et});
                qint64 lotId = 0;
                double disponible = 0;
                qint64 disponibleX2 = 0;
                // The match is made on the text here rather than in the query, and the rows are
                // read to the end: if several bore the number, the one with the highest id would
                // be kept.
                while (sqlite3_step(s) == SQLITE_ROW)
                    if (colonneTexte(s, "numeroLot") == ligne.lot) {
                        lotId = sqlite3_column_int64(s, 0);
                        disponible = sqlite3_column_double(s, 2);
                        disponibleX2 = sqlite3_column_int64(s, 3);
                    }
                sqlite3_reset(s);
                pas(lier(9, {disponible + ligne.quantite, disponibleX2 + q, ligne.prix, date, lotId}));
            }
        }
        // Read after the line updates and in the same transaction, so it sees the new quantities.
        // One line still owing more than the tolerance makes the order partial: 4 - 4 passes, 4 -
        // 3 does not. The tolerance absorbs rounding in the decimal quantities.
        bool tout = true;
        sqlite3_stmt* etat = lier(10, {commandeId});
        while (sqlite3_step(etat) == SQLITE_ROW)
            tout = tout && sqlite3_column_double(etat, 0) - sqlite3_column_double(etat, 1) <= 0.000001;
        sqlite3_reset(etat);
        pas(lier(11, {std::string(tout ? "TOTALEMENT_RECUE" : "PARTIELLEMENT_RECUE"), date, commandeId}));
        pas(lier(12, {date, date, id}));
        pas(lier(13, {e, et, id, "Validation du bon de réception " + reference, date,
                      "{\"reference\":\"" + reference + "\"}"}));
        mesure::executerBrut(m_db, "COMMIT");
    }

private:
    // Binds the values in order, from parameter 1, with the SQLite type following the C++ one. The
    // statement must have been reset since its last run, as SQLite refuses to bind on one that is
    // still running; that is why each read in valider ends with a reset. The caller steps the
    // statement.
    sqlite3_stmt* lier(std::size_t i, std::initializer_list<ValeurGoodsReceipt> valeurs) {
        sqlite3_stmt* st = m_s[i];
        int n = 0;
        for (const ValeurGoodsReceipt& v : valeurs) {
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
    // For writes only: a SELECT that returns a row gives SQLITE_ROW, which would be taken here for
    // a failure.
    void pas(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "bare validation: %s: %s\n", sqlite3_sql(st), sqlite3_errmsg(m_db));
            std::exit(3);
        }
        sqlite3_reset(st);
    }
    // The SELECT * statements have no positions written down, so columns are found by name with a
    // linear scan, repeated at each read and counted in the bare side's time. Gives -1 for an
    // unknown name.
    static int colonne(sqlite3_stmt* st, const char* nom) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            if (std::string(sqlite3_column_name(st, i)) == nom)
                return i;
        return -1;
    }
    // A NULL becomes an empty string, since building a std::string from a null pointer is not
    // allowed.
    static std::string colonneTexte(sqlite3_stmt* st, const char* nom) {
        const auto* t = sqlite3_column_text(st, colonne(st, nom));
        return t ? reinterpret_cast<const char*>(t) : std::string();
    }

    // Borrowed from the bench, which must outlive this object: the destructor finalizes the
    // statements but leaves the connection open.
    sqlite3* m_db;
    std::vector<sqlite3_stmt*> m_s;
};

void BM_BrutReception200(benchmark::State& state) {
    // Starts halfway through the products, so that both sides begin on different ones; each cursor
    // then wraps on its own.
    static qint64 suivant = kProduitsGoodsReceipt / 2;
    // The bench is complete before this static is built, so it is destroyed after it, and the
    // statements are finalized while the connection still exists.
    static ValidationBruteGoodsReceipt brute(bancGoodsReceipt().brut());
    auto& b = bancGoodsReceipt();
    for (auto _ : state) {
        state.PauseTiming();
        // The draft is prepared through the services on this side too, so the two benchmarks
        // differ only in the validation being timed.
        const qint64 id = preparerReception(prendreGoodsReceipt(suivant));
        state.ResumeTiming();
        brute.valider(id, b.entrepriseId(), b.etablissementId());
    }
}

// The reference of a new draft, inside a creating transaction, among the year's 50 000.
void BM_SystemeReference(benchmark::State& state) {
    auto& b = bancGoodsReceipt();
    // One transaction holds all the iterations, which leaves its opening and its commit out of the
    // time per reference. No receipt is inserted between two calls, so the table keeps its size.
    b.db().transaction([&](DatabaseExecutor& txn) {
        for (auto _ : state)
            benchmark::DoNotOptimize(ReferenceDocumentAchat::generer(
                txn, QStringLiteral("bons_reception_fournisseurs"),
                ReferenceDocumentAchat::prefixeReception(), b.entrepriseId(), b.etablissementId(), annee()));
    });
}

// The latest reference of the year by the bare indexed read, in a transaction as well.
void BM_BrutReference(benchmark::State& state) {
    auto& b = bancGoodsReceipt();
    // Kept from one call of this function to the next, so that preparing it is not part of the
    // loop.
    static sqlite3_stmt* s = nullptr;
    if (!s)
        sqlite3_prepare_v2(b.brut(),
                           "SELECT reference FROM bons_reception_fournisseurs WHERE entrepriseId = ? AND "
                           "etablissementId = ? AND reference LIKE ? ORDER BY id DESC LIMIT 1",
                           -1, &s, nullptr);
    const std::string motif = "BR-F-" + std::to_string(annee()) + "-%";
    // Opened and closed outside the loop, as on the services' side.
    mesure::executerBrut(b.brut(), "BEGIN IMMEDIATE");
    for (auto _ : state) {
        sqlite3_bind_int64(s, 1, b.entrepriseId());
        sqlite3_bind_int64(s, 2, b.etablissementId());
        sqlite3_bind_text(s, 3, motif.c_str(), -1, SQLITE_TRANSIENT);
        // The seeded receipts of the year guarantee a row; without one the measure would be of an
        // empty search.
        if (sqlite3_step(s) != SQLITE_ROW)
            state.SkipWithError("no reference");
        // The text belongs to the statement and must be used before the reset below.
        benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
        sqlite3_reset(s);
    }
    mesure::executerBrut(b.brut(), "COMMIT");
}

} // namespace

// The benchmarks are registered under their function names, which the ratios in the main function
// repeat as text: renaming one means changing both.
BENCHMARK(BM_SystemeReception200)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BrutReception200)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SystemeReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutReference)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(goods_receipt_bench) {
    // Called before the application and the bench are created, and so ahead of the dates they
    // produce.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto& b = bancGoodsReceipt();
    // Half the products follow lots, the other half keep none.
    mesure::executerBrut(b.brut(), "UPDATE produits SET suiviLots = 0 WHERE id % 2 = 0");
    // Goes with the update above: an even product must have neither the flag nor a lot left, as
    // suiviGoodsReceipt assumes for both sides.
    mesure::executerBrut(b.brut(), "DELETE FROM lots WHERE produitId % 2 = 0");
    // Must come before the runs: it creates supplier 1, without which preparerReception would have
    // no supplier to name.
    semerDocuments(b.brut(), b.entrepriseId(), b.etablissementId());
    // The session is opened before the first service call, with rights that cover what
    // preparerReception and valider do: creating and reading orders and receipts, validating, and
    // handling purchase prices.
    b.connecter(
        {QStringLiteral("commandes_fournisseurs.creer"), QStringLiteral("commandes_fournisseurs.voir"),
         QStringLiteral("receptions_fournisseurs.creer"), QStringLiteral("receptions_fournisseurs.voir"),
         QStringLiteral("receptions_fournisseurs.valider"), QStringLiteral("fournisseurs.voir"),
         QStringLiteral("finances.prix_achat")});
    // The series' counter is met once before the runs, as it is after the first draft.
    b.db().transaction([&](DatabaseExecutor& txn) {
        ReferenceDocumentAchat::generer(txn, QStringLiteral("bons_reception_fournisseurs"),
                                        ReferenceDocumentAchat::prefixeReception(), b.entrepriseId(),
                                        b.etablissementId(), annee());
    });

    // Passed to the run as its reporter, it receives the timings from which the ratios below are
    // drawn, so these can only be asked for afterwards.
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    // Services' time over bare time, followed by the goal: at 1.3, a bare validation of 10 ms
    // would allow 13 ms through the services.
    releve.ratio("goods_receipt_200_lines_vs_bare_sql", "BM_SystemeReception200", "BM_BrutReception200",
                 "1.3");
    releve.ratio("receipt_reference_vs_bare_sql", "BM_SystemeReference", "BM_BrutReference", "1.5");
    benchmark::Shutdown();
    return 0;
}
