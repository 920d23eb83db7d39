// Customer documents on 100 000 documents of five lines: the list with a three-letter search
// and a type against the same query stepped bare and a bare loop over the same folded keys;
// and a draft of 50 lines, numbering included, against the same statements bare in one
// transaction.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "core/texte_recherche.h"
#include "customers/document_client_service.h"
#include "customers/services_clients.h"
#include "platform/fuseau_horaire_processus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

using mesure::arreter;
using mesure::lierTexte;
using mesure::pas;
using mesure::preparer;

// The number of documents asked of the test database. The list benchmarks go through its invoices,
// so their times depend on it.
constexpr int kDocuments = 100'000;
// Used by the service's draft and by the bare inserts alike, including the bare header's totals,
// so both sides stay at the same size when it changes.
constexpr int kLignesCustomerDocuments = 50;

// The database is described by the volumes below and built on the first call. The main function
// makes that call before the run, which keeps the filling out of the timings.
mesure::BancDonnees& bancCustomerDocuments() {
    static mesure::BancDonnees b([] {
        mesure::Volumes v;
        v.produits = 100;
        v.clients = 2'000;
        v.documentsClients = kDocuments;
        v.lignesParDocument = 5;
        return v;
    }());
    return b;
}

// Copies the column, because SQLite's pointer stops being valid at the next step or reset. A NULL
// column gives an empty string. The byte count is asked for after the text, as the reading may
// convert the value and change its length.
QString texte(sqlite3_stmt* st, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(st, i)) : QString();
}

// Given as it is to the service, while the bare loop folds it itself.
const QString kRechercheCustomerDocuments = QStringLiteral("eco");

void BM_SystemeListeCustomerDocuments(benchmark::State& state) {
    DocumentClientService& documents = bancCustomerDocuments().services().clients().documents();
    FiltreDocumentsClients filtre;
    filtre.recherche = kRechercheCustomerDocuments;
    filtre.type = TypeDocumentClient::facture;
    for (auto _ : state) {
        const QList<DocumentClient> liste = documents.lister(filtre);
        benchmark::DoNotOptimize(liste.size());
    }
}

// The same rows stepped bare, the three keys folded by the same function, the kept rows
// read into plain values.
struct DocumentBrut {
    // The order of the fields matters: the bare list fills them by position with a braced list.
    // The date stays text and is not parsed.
    sqlite3_int64 id, clientId;
    QString reference, nom, statut, date, notes;
    double total, resteDu;
};

void BM_BrutListeCustomerDocuments(benchmark::State& state) {
    auto& b = bancCustomerDocuments();
    sqlite3* db = b.brut();
    // SQL narrows by company, establishment and type only. The search relies on
    // TexteRecherche::plier, a C++ function, so it is applied to each row after the step. The id
    // settles the order of documents sharing a date.
    sqlite3_stmt* st = preparer(
        db,
        "SELECT id, clientId, reference, clientNomHistorique, statut, dateDocument, notes, total, resteDu "
        "FROM documents_clients WHERE entrepriseId = ? AND etablissementId = ? AND type = ? ORDER BY "
        "dateDocument DESC, id DESC");
    // Folded once for all the rows, outside the timed loop.
    const QString cherche = TexteRecherche::plier(kRechercheCustomerDocuments);
    for (auto _ : state) {
        std::vector<DocumentBrut> gardes;
        sqlite3_bind_int64(st, 1, b.entrepriseId());
        sqlite3_bind_int64(st, 2, b.etablissementId());
        lierTexte(st, 3, "facture");
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString reference = texte(st, 2);
            const QString nom = texte(st, 3);
            const QString notes = texte(st, 6);
            // A row is dropped only when none of the three keys contains the search. The test
            // stops at the first match, so a hit in the reference spares folding the name and the
            // notes.
            if (!TexteRecherche::plier(reference).contains(cherche) &&
                !TexteRecherche::plier(nom).contains(cherche) &&
                !TexteRecherche::plier(notes).contains(cherche))
                continue;
            // The remaining columns are read for kept rows only.
            gardes.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), reference, nom,
                              texte(st, 4), texte(st, 5), notes, sqlite3_column_double(st, 7),
                              sqlite3_column_double(st, 8)});
        }
        // Needed before the next round, since SQLite refuses to bind values to a statement that
        // has been stepped and not reset.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(gardes.size());
    }
    sqlite3_finalize(st);
}

// These values are repeated as literals in the bare inserts (quantity 1.5, price 1000, line total
// 1500), so a change here must be made there too. The product ids run from 1 to 50.
BrouillonDocumentClient brouillon() {
    BrouillonDocumentClient b;
    b.clientId = 1;
    b.type = TypeDocumentClient::proforma;
    for (int i = 0; i < kLignesCustomerDocuments; ++i) {
        DocumentClientLigne l;
        l.produitId = 1 + i % 100;
        l.produitNomHistorique = QStringLiteral("Produit %1").arg(1 + i % 100);
        l.quantite = 1.5;
        l.prixUnitaire = 1000;
        l.totalLigne = 1500;
        b.lignes << l;
    }
    return b;
}

// The draft is built once and only read. Each iteration creates a new document from it, so the
// stored data grows during the run.
void BM_SystemeBrouillon(benchmark::State& state) {
    DocumentClientService& documents = bancCustomerDocuments().services().clients().documents();
    const BrouillonDocumentClient b = brouillon();
    for (auto _ : state) {
        const DocumentClient d = documents.creerBrouillon(b);
        benchmark::DoNotOptimize(d.id);
    }
}

// The customer read, the counter read and raised, the header and the 50 lines.
void BM_BrutBrouillon(benchmark::State& state) {
    auto& b = bancCustomerDocuments();
    sqlite3* db = b.brut();
    sqlite3_stmt* client = preparer(db, "SELECT * FROM clients WHERE id = ? AND entrepriseId = ? AND "
                                        "etablissementId = ? LIMIT 1");
    // Two scalar subqueries give one row even when nothing matches, with NULL in place of the
    // missing value. The result is not used: the number comes from numero, and the query is there
    // for its cost.
    sqlite3_stmt* compteur = preparer(
        db, "SELECT (SELECT dernierNumero FROM compteurs_references WHERE serie = ?), (SELECT reference "
            "FROM documents_clients WHERE entrepriseId = ? AND etablissementId = ? AND type = ? AND "
            "reference >= ? AND reference < ? ORDER BY reference DESC LIMIT 1)");
    // Inserts the series the first time and overwrites its number afterwards. The number is the
    // bound value, not an increment made by SQL.
    sqlite3_stmt* leve =
        preparer(db, "INSERT INTO compteurs_references (serie, dernierNumero) VALUES (?, ?) ON "
                     "CONFLICT(serie) DO UPDATE SET dernierNumero = excluded.dernierNumero");
    sqlite3_stmt* entete = preparer(
        db,
        "INSERT INTO documents_clients (entrepriseId, etablissementId, clientId, clientNomHistorique, "
        "clientTelephoneHistorique, clientEmailHistorique, clientAdresseHistorique, type, reference, "
        "dateDocument, statut, devise, sousTotal, remise, taxe, total, montantPaye, resteDu, utilisateurId, "
        "utilisateurNom, notes, conditions, motifAnnulation, createdAt, updatedAt) VALUES (?, ?, ?, ?, '', "
        "'', '', 'proforma', ?, ?, 'BROUILLON', 'FCFA', ?, 0, 0, ?, 0, ?, 1, 'Caissier du "
        "banc', '', '', '', "
        "?, ?)");
    // The 3 near the end is twice the quantity 1.5, so the two literals must change together.
    sqlite3_stmt* ligne = preparer(
        db,
        "INSERT INTO details_documents_clients (documentClientId, produitId, produitNomHistorique, "
        "codeProduitHistorique, uniteHistorique, quantite, quantiteLivree, prixUnitaire, remise, taxe, "
        "totalLigne, ordre, quantiteX2, quantiteLivreeX2) VALUES (?, ?, ?, '', '', 1.5, 0, 1000, 0, 0, 1500, "
        "?, 3, 0)");
    const std::string serie = "documents_clients/bare/PRO-2026-";
    // Kept across the runs the library makes of this function: each draft takes a new number.
    static qint64 numero = 0;
    for (auto _ : state) {
        // The format ends in three literal zeros after the milliseconds: 5.123 seconds is written
        // 05.123000.
        const std::string maintenant =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
        sqlite3_bind_int64(client, 1, 1);
        sqlite3_bind_int64(client, 2, b.entrepriseId());
        sqlite3_bind_int64(client, 3, b.etablissementId());
        if (sqlite3_step(client) != SQLITE_ROW)
            arreter(db, "customer");
        // Column 1 of a SELECT * is the second column of clients, so this depends on the table's
        // column order. The name is copied before the reset, which would invalidate the pointer.
        const std::string nom = reinterpret_cast<const char*>(sqlite3_column_text(client, 1));
        sqlite3_reset(client);
        // Takes the write lock at once, so no other writer can slip in between reading the counter
        // and raising it. The 53 statements that follow share a single commit.
        mesure::executerBrut(db, "BEGIN IMMEDIATE");
        lierTexte(compteur, 1, serie);
        sqlite3_bind_int64(compteur, 2, b.entrepriseId());
        sqlite3_bind_int64(compteur, 3, b.etablissementId());
        lierTexte(compteur, 4, "proforma");
        // The dot comes right after the hyphen in ASCII, so the range from "PRB-2026-" up to
        // "PRB-2026." holds exactly the references starting with that prefix.
        lierTexte(compteur, 5, "PRB-2026-");
        lierTexte(compteur, 6, "PRB-2026.");
        pas(db, compteur);
        char reference[32];
        // Raised before use, so the first draft is PRB-2026-000001, and the counter saved next
        // holds the number just given.
        std::snprintf(reference, sizeof reference, "PRB-2026-%06lld", static_cast<long long>(++numero));
        lierTexte(leve, 1, serie);
        sqlite3_bind_int64(leve, 2, numero);
        pas(db, leve);
        sqlite3_bind_int64(entete, 1, b.entrepriseId());
        sqlite3_bind_int64(entete, 2, b.etablissementId());
        sqlite3_bind_int64(entete, 3, 1);
        lierTexte(entete, 4, nom);
        lierTexte(entete, 5, reference);
        lierTexte(entete, 6, maintenant);
        // Subtotal, total and amount due are all 1500 × 50 = 75 000, because discount, tax and
        // payments are literal zeros in the statement.
        sqlite3_bind_double(entete, 7, 1500.0 * kLignesCustomerDocuments);
        sqlite3_bind_double(entete, 8, 1500.0 * kLignesCustomerDocuments);
        sqlite3_bind_double(entete, 9, 1500.0 * kLignesCustomerDocuments);
        lierTexte(entete, 10, maintenant);
        lierTexte(entete, 11, maintenant);
        pas(db, entete);
        // Must be read before the lines go in, as each insert replaces the last row id.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        for (int i = 0; i < kLignesCustomerDocuments; ++i) {
            sqlite3_bind_int64(ligne, 1, id);
            sqlite3_bind_int64(ligne, 2, 1 + i % 100);
            lierTexte(ligne, 3, "Produit " + std::to_string(1 + i % 100));
            sqlite3_bind_int64(ligne, 4, i);
            pas(db, ligne);
        }
        // Inside the timed loop, so the cost of committing counts in every draft.
        mesure::executerBrut(db, "COMMIT");
    }
    for (auto* st : {client, compteur, leve, entete, ligne})
        sqlite3_finalize(st);
}

// The list benchmarks are registered ahead of the drafts, and the library runs them in that order
// by default. The drafts are proformas in any case, which the invoice filter leaves out.
BENCHMARK(BM_SystemeListeCustomerDocuments)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BrutListeCustomerDocuments)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SystemeBrouillon)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BrutBrouillon)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

ZELVAN_BANC_PRINCIPAL(customer_documents_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // First use of the database, so it is filled here, ahead of the run. The session is opened
    // with the rights to view and create customer documents, the two things the service is asked
    // to do.
    bancCustomerDocuments().connecter(
        {QStringLiteral("documents_clients.voir"), QStringLiteral("documents_clients.creer")});

    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("customer_documents_list_vs_bare_sql", "BM_SystemeListeCustomerDocuments",
                 "BM_BrutListeCustomerDocuments", "2");
    releve.ratio("customer_document_draft_50_lines_vs_bare_sql", "BM_SystemeBrouillon", "BM_BrutBrouillon",
                 "1.3");
    benchmark::Shutdown();
    return 0;
}
