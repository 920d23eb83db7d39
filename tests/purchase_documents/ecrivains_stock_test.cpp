/*
 * Runs the services that move stock against SQLite triggers that abort a write of a lot or of a
 * product's stock unless the text of its statement belongs to the primitives. The verdict comes
 * from an SQL function that looks through the connection's running statements, and the triggers
 * call it in their WHEN clause. The function has to be registered before the test's connection
 * opens, and the test data has to be in place before the triggers exist. One test proves that the
 * triggers refuse, the other that the real operations pass and still change the stock.
 */
#include "catalogue/produit.h"
#include "core/database_connection.h"
#include "purchase_documents/documents_achat_fixture.h"
#include "sales/ligne_panier.h"
#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock_produit.h"
#include "stock/perte_stock_service.h"

#include <functional>
#include <set>
#include <sqlite3.h>
#include <string>

using namespace zelvan;

namespace {

// The texts of the statements the two primitives prepare.
const std::set<std::string>& textesDesPrimitivesStock() {
    // Built once, on the first call, so that judging a written row costs only a lookup.
    static const std::set<std::string> textes = [] {
        std::set<std::string> t;
        for (const QStringList* liste :
             {&MouvementLot::instructions(), &MouvementStockProduit::instructions()})
            for (const QString& texte : *liste)
                t.insert(texte.toStdString());
        return t;
    }();
    return textes;
}

// `ecrit_par_primitive()`: 1 when the statement writing now is one the primitives prepared.
// The statement under way is the one write of the connection that has started and not
// finished; the reads around it are left aside.
void ecritParPrimitiveStock(sqlite3_context* contexte, int, sqlite3_value**) {
    sqlite3* base = sqlite3_context_db_handle(contexte);
    int ecritures = 0;
    bool toutes = true;
    // Passing nullptr gives the connection's first prepared statement, passing a statement gives
    // the one after it, and null ends the walk.
    for (sqlite3_stmt* s = sqlite3_next_stmt(base, nullptr); s; s = sqlite3_next_stmt(base, s)) {
        // A statement that is prepared but idle, or has run to its end, is not busy and does not
        // count as a write.
        if (!sqlite3_stmt_busy(s) || sqlite3_stmt_readonly(s))
            continue;
        ++ecritures;
        // sqlite3_sql gives the text as prepared, with its ? marks and not the bound values, so
        // the match does not depend on the parameters. One foreign write keeps the flag false for
        // the rest of the walk.
        toutes = toutes && textesDesPrimitivesStock().count(sqlite3_sql(s)) == 1;
    }
    // With no write under way the flag is still true; the count makes the answer 0 then.
    sqlite3_result_int(contexte, ecritures > 0 && toutes ? 1 : 0);
}

// SQLite calls this while it opens a connection, and a result other than SQLITE_OK makes that
// opening fail.
int enregistrerEcritParPrimitiveStock(sqlite3* base, char**, const sqlite3_api_routines*) {
    // The function is not declared deterministic, because its answer depends on what the
    // connection is running and must not be reused.
    return sqlite3_create_function_v2(base, "ecrit_par_primitive", 0, SQLITE_UTF8, nullptr,
                                      &ecritParPrimitiveStock, nullptr, nullptr, nullptr);
}

// The sale, its cancellation, the loss, the adjustments, the purchase, the receipt (into a
// new lot), the manual creation and the lot reads, each run against triggers that refuse any write of a lot's
// quantity or status and of a product's stock made by a statement other than the primitives' own.
class EcrivainsStockTest : public test::DocumentsAchatTest {
protected:
    static void SetUpTestSuite() {
        // This reaches only connections opened afterwards, hence the suite-level hook, which runs
        // before a test's fixture is built. The cast fits the parameter type; SQLite calls the
        // entry point with its three real arguments.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&enregistrerEcritParPrimitiveStock));
    }
    static void TearDownTestSuite() {
        // Without this, connections opened by later suites of the same process would get the
        // function too.
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&enregistrerEcritParPrimitiveStock));
    }

    void SetUp() override {
        DocumentsAchatTest::SetUp();
        QStringList droits = droitsDocuments();
        droits << QStringLiteral("ventes.creer") << QStringLiteral("ventes.annuler")
               << QStringLiteral("pertes.creer");
        connecterDans(1, droits);
        for (const char* code : {"lots.voir", "lots.gerer", "inventaires.executer"})
            autorisations.accorder(QString::fromLatin1(code));
        savon = article(QStringLiteral("Savon"), 10.0, 20, 300);
        lait = article(QStringLiteral("Lait"), 10.0, 20, 200, true);
        lotA = lot(lait, QStringLiteral("L-A"), QStringLiteral("batch-a"), QStringLiteral("2026-06-01"), 200);
        lotB = lot(lait, QStringLiteral("L-B"), QStringLiteral("batch-b"), QStringLiteral("2026-09-01"), 200);
        // The triggers come last because the fixture's lot() inserts with a statement of its own,
        // which they would refuse. UPDATE OF fires as soon as a listed column is named in SET,
        // even if its value stays the same.
        for (const char* sql : {
                 "CREATE TRIGGER test_lots_quantite BEFORE UPDATE OF quantiteDisponible, "
                 "quantiteDisponibleX2, "
                 "statut ON lots WHEN NOT ecrit_par_primitive() BEGIN SELECT RAISE(ABORT, 'lot hors "
                 "primitive'); END",
                 "CREATE TRIGGER test_lots_creation BEFORE INSERT ON lots WHEN NOT ecrit_par_primitive() "
                 "BEGIN SELECT RAISE(ABORT, 'lot hors primitive'); END",
                 "CREATE TRIGGER test_produits_stock BEFORE UPDATE OF stock, stockX2 ON produits WHEN NOT "
                 "ecrit_par_primitive() BEGIN SELECT RAISE(ABORT, 'stock hors primitive'); END",
             })
            db().execute(QString::fromLatin1(sql));
    }

    // Every lot's quantities and status and every product's stock, as text.
    QString etatStock() {
        QString texte;
        // The sort by kind and then id makes two snapshots comparable as plain text; the NULL
        // gives products the fifth column that UNION ALL needs.
        for (const auto& l : db().rawQuery(QStringLiteral(
                 "SELECT 'lot', id, quantiteDisponible, quantiteDisponibleX2, statut FROM lots UNION ALL "
                 "SELECT 'produit', id, stock, stockX2, NULL FROM produits ORDER BY 1, 2")))
            for (auto it = l.cbegin(); it != l.cend(); ++it)
                texte += it.value().toString() + QLatin1Char(it == std::prev(l.cend()) ? '\n' : ' ');
        return texte;
    }
    // x2 counts half units, so 12 stands for 6 units.
    LignePanier lignePanier(qint64 id, qint64 x2) { return LignePanier(lu(id), QuantiteX2(x2)); }

    PerteStockService pertes{base.helper(), contexte, securite,     securite,
                             mouvements,    outbox,   journalAudit, horloge};
    qint64 savon = 0;
    qint64 lait = 0;
    qint64 lotA = 0;
    qint64 lotB = 0;
};

TEST_F(EcrivainsStockTest, TheTriggersRefuseAWriteOutsideThePrimitives) {
    // The snapshot shows that the aborted statements left nothing behind.
    const QString avant = etatStock();
    EXPECT_THROW(db().execute(QStringLiteral("UPDATE lots SET statut = 'epuise' WHERE id = ?"), {lotA}),
                 DatabaseException);
    EXPECT_THROW(db().execute(QStringLiteral("UPDATE lots SET quantiteDisponible = 1 WHERE id = ?"), {lotA}),
                 DatabaseException);
    EXPECT_THROW(
        db().execute(QStringLiteral("UPDATE produits SET stockX2 = 2, stock = 1 WHERE id = ?"), {savon}),
        DatabaseException);
    // Covers the insert trigger, the three writes above being updates.
    EXPECT_THROW(lot(lait, QStringLiteral("L-X"), QStringLiteral("batch-x"), QVariant(), 200),
                 DatabaseException);
    EXPECT_EQ(etatStock(), avant);
    // What the primitives own is watched, nothing else.
    EXPECT_NO_THROW(db().execute(QStringLiteral("UPDATE lots SET prixAchat = 210 WHERE id = ?"), {lotA}));
    EXPECT_NO_THROW(
        db().execute(QStringLiteral("UPDATE produits SET prixVente = 1100 WHERE id = ?"), {savon}));
}

// The cases share one database and run in the order of the table: the cancellation needs the id
// that the sale stored.
TEST_F(EcrivainsStockTest, EveryRoadReachesLotsAndStockThroughThePrimitives) {
    std::optional<qint64> venteId;
    struct Cas {
        const char* nom;
        std::function<void()> action;
    };
    const Cas cas[] = {
        {"a sale of a plain and a lot-tracked product",
         [&] {
             horloge.avancer(1000);
             venteId = ventes
                           .enregistrerVenteAvecDetails(std::nullopt, std::nullopt,
                                                        {lignePanier(lait, 12), lignePanier(savon, 2)},
                                                        QStringLiteral("ESPECES"))
                           .id;
         }},
        {"its cancellation", [&] { ventes.annulerVente(*venteId, QStringLiteral("Erreur de caisse")); }},
        {"a loss",
         [&] {
             pertes.enregistrerRetrait(lotA, 1, TypePerteStock::destruction, QStringLiteral("Cassé"),
                                       QString(), QString());
         }},
        {"a lot's adjustment", [&] { lots.ajusterQuantiteLot(lotA, QStringLiteral("Recomptage"), 2); }},
        {"a product's adjustment",
         [&] {
             // This adjustment works inside a transaction its caller has opened, so the case opens
             // one.
             db().transaction([&](DatabaseExecutor& txn) {
                 return ajustements.ajusterDansTransaction(txn, QStringLiteral("Recomptage"), savon, savon,
                                                           QStringLiteral("ajustement_manuel"), 1.5);
             });
         }},
        {"a purchase into a stored lot and of a plain product",
         [&] {
             acheter({ligneAchat(lait, 2, 210, QStringLiteral("L-A")), ligneAchat(savon, 4, 310)});
         }},
        {"a goods receipt",
         [&] {
             // SetUp made no lot numbered L-R, so this road has to pass the insert trigger as
             // well.
             receptions.valider(recevoir(
                 std::nullopt, {ligneLibre(lait, QStringLiteral("Lait"), 3, 250, QStringLiteral("L-R")),
                                ligneLibre(savon, QStringLiteral("Savon"), 2, 300)}));
         }},
        {"a lot created by hand",
         [&] {
             Lot l;
             l.produitId = lait;
             l.numeroLot = QStringLiteral("L-M");
             l.quantiteDisponible = 2;
             l.dateEntree = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::LocalTime);
             lots.ajouterLot(l);
         }},
        {"the lots' list refreshing an expired lot",
         [&] {
             // The expiry date is not a watched column, so this direct update passes. It is not in
             // the snapshot either, so only the status written by the read below can make the
             // case's snapshots differ.
             db().execute(QStringLiteral("UPDATE lots SET datePeremption = '2026-01-01' WHERE id = ?"),
                          {lotB});
             lots.recupererLotsProduit(lait);
         }},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString avant = etatStock();
        // A trigger's refusal appears here as its message, under the name of the case, and the
        // loop goes on to the next one.
        EXPECT_EQ(test::messageErreur(c.action), QStringLiteral("<aucune erreur>"));
        // An action that wrote nothing would pass the triggers without testing them, so a changed
        // snapshot is required.
        EXPECT_NE(etatStock(), avant) << "the road wrote lots or stock";
    }
    EXPECT_EQ(valeur(QStringLiteral("SELECT statut FROM lots WHERE id = ?"), {lotB}).toString(),
              QStringLiteral("expire"));
}

} // namespace
