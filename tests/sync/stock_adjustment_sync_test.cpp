/*
 * Covers the path of a stock adjustment towards the outbox: generated identifiers, the registry's
 * field lists, the contract of the aggregate, and the row written to sync_outbox. The contract
 * tests start from agregatValide(), change it and compare the resulting message. The outbox tests
 * then enqueue payloads inside a database transaction and read the stored text back by eventId.
 * Two kinds of payload behave differently throughout: aggregates are stored whole in the order
 * given, while registry types such as product are cut down to their listed fields.
 */
#include "core/format_error.h"
#include "core/zelvan_exception.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_id_generator.h"
#include "sync/sync_payload_builder.h"
#include "sync/sync_stock_adjustment_aggregate.h"
#include "sync/synchronisation_outbox_service.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace zelvan;
using Json = nlohmann::ordered_json;

namespace {

// Builds a new payload on each call, so a test may alter its copy freely. The numbers agree with
// each other: a reference stock of 4.0 plus a delta of 0.5 gives the 4.5 in serverStockAfter.
// There is no lot, so the lot fields are null.
Json agregatValide() {
    return Json{{"schema", "ZELVAN_STOCK_ADJUSTMENT_AGGREGATE"},
                {"version", 1},
                {"aggregateSyncId", "stock-adjustment-1"},
                {"action", "adjustment"},
                {"reference", "AJU-1765000000000000"},
                {"productSyncId", "product-1"},
                {"lotSyncId", nullptr},
                {"referenceStock", 4.0},
                {"referenceLotQuantity", nullptr},
                {"delta", 0.5},
                {"reason", "Recomptage"},
                {"observation", ""},
                {"user", ""},
                {"occurredAt", "2026-03-01T10:00:00.000001"},
                {"lossType", nullptr},
                {"serverStockAfter", 4.5},
                {"serverLotQuantityAfter", nullptr}};
}

// Turns the outcome of validate into one comparable string: the message of the FormatError, or
// "valide" when nothing is thrown. An exception of another type is not caught, so it fails the
// calling test instead of passing for a refusal.
QString messageDe(const Json& agregat) {
    try {
        SyncStockAdjustmentAggregate::validate(agregat);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("valide");
}

} // namespace

TEST(SyncIdGenerator, MakesDistinctVersionFourIdentifiersAfterTheKind) {
    // The fixed 4 is the UUID version digit and [89ab] the variant digit, as a random UUID
    // requires. The anchors also refuse anything before the kind or after the last group, and
    // uppercase hex digits do not match.
    const QRegularExpression forme(QStringLiteral(
        "^stock-adjustment-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> vus;
    for (int i = 0; i < 200; ++i) {
        const QString id = SyncIdGenerator::generate(QStringLiteral("stock-adjustment"));
        ASSERT_TRUE(forme.match(id).hasMatch()) << id.toStdString();
        vus.insert(id);
    }
    // A set drops duplicates, so a size of 200 means that the 200 draws were all different.
    EXPECT_EQ(vus.size(), 200);
    EXPECT_TRUE(SyncIdGenerator::generate(QStringLiteral("batch")).startsWith(QStringLiteral("batch-")));
    // Drawn on two threads at once, past several draws of the generator each: still distinct.
    QList<QString> autres[2];
    // Each thread appends only to its own list, so the lists need no lock and the generator is the
    // only thing the two threads share. The format checks wait until after the joins, because a
    // fatal ASSERT in a thread would only leave that thread's function.
    std::thread t1([&] {
        for (int i = 0; i < 200; ++i)
            autres[0] << SyncIdGenerator::generate(QStringLiteral("stock-adjustment"));
    });
    std::thread t2([&] {
        for (int i = 0; i < 200; ++i)
            autres[1] << SyncIdGenerator::generate(QStringLiteral("stock-adjustment"));
    });
    // Both joins must come before the lists are read; otherwise the loop below would race with the
    // appends.
    t1.join();
    t2.join();
    for (const auto& liste : autres)
        for (const QString& id : liste) {
            ASSERT_TRUE(forme.match(id).hasMatch()) << id.toStdString();
            vus.insert(id);
        }
    // The set still holds the first 200, so 200 + 2 x 200 = 600 also rules out a clash between the
    // threads and the earlier draws.
    EXPECT_EQ(vus.size(), 600);
}

TEST(SyncEntityRegistry, ProductCarriesHalfUnitSalesButNotTheLocalTwin) {
    const auto& produit = SyncEntityRegistry::definition(QStringLiteral("product"));
    EXPECT_EQ(produit.table, QStringLiteral("produits"));
    EXPECT_EQ(produit.keyColumn, QStringLiteral("syncId"));
    EXPECT_TRUE(produit.establishmentScoped);
    EXPECT_EQ(produit.fields.size(), 18);
    // Seven keys go in and five come out: stockX2 and imagePath are not fields of the product, so
    // they are dropped. The expected text also has its keys in alphabetical order, not in the
    // order given here.
    const QString texte = SyncPayloadBuilder::build(QStringLiteral("product"), {{"syncId", "product-1"},
                                                                                {"nom", "Riz"},
                                                                                {"stock", 4.5},
                                                                                {"stockX2", 9},
                                                                                {"venteDemiUnite", 1},
                                                                                {"imagePath", "/local.png"},
                                                                                {"entrepriseId", 1}});
    EXPECT_EQ(texte,
              QStringLiteral(
                  R"({"entrepriseId":1,"nom":"Riz","stock":4.5,"syncId":"product-1","venteDemiUnite":1})"));
    EXPECT_EQ(SyncEntityRegistry::definition(QStringLiteral("productCode")).fields.size(), 13);
    EXPECT_TRUE(
        SyncEntityRegistry::definition(QStringLiteral("productCode")).fields.contains("produitSyncId"));
    const auto& lot = SyncEntityRegistry::definition(QStringLiteral("batch"));
    EXPECT_EQ(lot.table, QStringLiteral("lots"));
    EXPECT_EQ(lot.fields.size(), 14);
    EXPECT_FALSE(lot.fields.contains(QStringLiteral("quantiteDisponibleX2")));
    // The adjustment aggregate travels whole, with exactly its contract's keys.
    const auto& ajustement = SyncEntityRegistry::definition(QStringLiteral("stockAdjustmentAggregate"));
    // payloadWhole marks a type whose payload is not filtered by field. Comparing fields with
    // cles() keeps the registry and the validator on one list, so a key added to one alone fails
    // here.
    EXPECT_TRUE(ajustement.payloadWhole);
    EXPECT_EQ(ajustement.fields, SyncStockAdjustmentAggregate::cles());
}

TEST(SyncStockAdjustmentAggregate, RulesOfTheContract) {
    const QString contrat = SyncStockAdjustmentAggregate::messageContrat();
    const QString perte = SyncStockAdjustmentAggregate::messagePerte();
    const QString lot = SyncStockAdjustmentAggregate::messageLot();
    const QString valide = QStringLiteral("valide");
    // Each row changes one valid payload and names the message it must give. The stock bound is
    // inclusive: 4.0 - 4.0 = 0 passes, while 4.0 - 4.5 = -0.5 is refused. In the passing row
    // serverStockAfter is still 4.5, so validate does not compare it with that sum. The last two
    // rows separate kind from value: a text in referenceLotQuantity is refused even without a lot,
    // but -10.0 is ignored there.
    const struct {
        const char* cas;
        std::function<void(Json&)> changer;
        QString attendu;
    } cas[] = {
        {"as built", [](Json&) {}, valide},
        {"keys may be missing",
         [](Json& a) {
             // Optional keys may be absent as well as null or empty; a required one such as
             // productSyncId may not, as a later row shows.
             a.erase("observation");
             a.erase("lossType");
         },
         valide},
        {"an extra key", [](Json& a) { a["extra"] = 1; }, contrat},
        {"version 2", [](Json& a) { a["version"] = 2; }, contrat},
        {"another schema", [](Json& a) { a["schema"] = "ZELVAN_SALE_AGGREGATE"; }, contrat},
        {"blank reference", [](Json& a) { a["reference"] = "   "; }, contrat},
        {"missing product", [](Json& a) { a.erase("productSyncId"); }, contrat},
        {"unknown action", [](Json& a) { a["action"] = "transfer"; }, contrat},
        {"delta zero", [](Json& a) { a["delta"] = 0.0; }, contrat},
        {"delta as text", [](Json& a) { a["delta"] = "0.5"; }, contrat},
        {"no reference stock", [](Json& a) { a["referenceStock"] = nullptr; }, contrat},
        {"negative reference stock", [](Json& a) { a["referenceStock"] = -1.0; }, contrat},
        {"stock would go below zero", [](Json& a) { a["delta"] = -4.5; }, contrat},
        {"stock to exactly zero", [](Json& a) { a["delta"] = -4.0; }, valide},
        {"blank reason", [](Json& a) { a["reason"] = " "; }, contrat},
        {"loss with positive delta",
         [](Json& a) {
             // The delta stays at the 0.5 of the valid payload. Lot and loss type are filled in
             // correctly, so the sign is the only thing left to refuse.
             a["action"] = "loss";
             a["lossType"] = "peremption";
             a["lotSyncId"] = "batch-1";
             a["referenceLotQuantity"] = 2.0;
         },
         perte},
        {"loss of unknown type",
         [](Json& a) {
             a["action"] = "loss";
             a["delta"] = -1.0;
             // Sign and lot are right here, so the refusal can only come from this loss type.
             a["lossType"] = "vol";
             a["lotSyncId"] = "batch-1";
             a["referenceLotQuantity"] = 2.0;
         },
         perte},
        {"loss without lot",
         [](Json& a) {
             // lotSyncId stays null. A loss needs a lot, and its absence gives the loss message,
             // not the lot message.
             a["action"] = "loss";
             a["delta"] = -1.0;
             a["lossType"] = "destruction";
         },
         perte},
        {"valid loss",
         [](Json& a) {
             a["action"] = "loss";
             a["delta"] = -1.0;
             a["lossType"] = "destruction";
             a["lotSyncId"] = "batch-1";
             // The loss takes the whole lot: 1.0 - 1.0 = 0, and the stock goes from 4.0 to 3.0. A
             // lot may therefore reach exactly zero, like the stock.
             a["referenceLotQuantity"] = 1.0;
         },
         valide},
        {"lot without its quantity", [](Json& a) { a["lotSyncId"] = "batch-1"; }, lot},
        {"lot would go below zero",
         [](Json& a) {
             a["lotSyncId"] = "batch-1";
             a["referenceLotQuantity"] = 1.0;
             // The stock itself would stay positive, 4.0 - 2.0 = 2.0, but the lot would end at 1.0
             // - 2.0 = -1.0. Only the lot rule is broken, hence its own message.
             a["delta"] = -2.0;
         },
         lot},
        {"lot quantity of another kind", [](Json& a) { a["referenceLotQuantity"] = "x"; }, contrat},
        {"lot values ignored without a lot", [](Json& a) { a["referenceLotQuantity"] = -10.0; }, valide},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // Rebuilt for each row, so no change leaks into the next one.
        Json a = agregatValide();
        c.changer(a);
        EXPECT_EQ(messageDe(a), c.attendu);
    }
}

namespace {

class OutboxAgregat : public zelvan::test::DatabaseTest {
protected:
    // Runs the enqueue in a transaction of its own, as a caller writing business data would, and
    // returns the event id used to find the row. A FormatError thrown inside passes through
    // transaction() to the test.
    std::optional<QString> enqueue(const QString& type, const Json& payload) {
        return base.db().transaction([&](DatabaseExecutor& txn) {
            return service.enqueue(QStringLiteral("stock-adjustment-1"), type, 1, 1, txn,
                                   SyncOperation::Create, payload);
        });
    }
    zelvan::test::AutorisationsDeTest autorisations;
    // Built from autorisations, so it must stay declared after it.
    SynchronisationOutboxService service{base.helper(), autorisations};
};

} // namespace

TEST_F(OutboxAgregat, StoresTheJsonPayloadAsItsTextInTheGivenOrder) {
    // The key ends in the same pair 1, 1 that the enqueue helper passes.
    base.db().execute(
        QStringLiteral("INSERT INTO parametres VALUES ('synchronisation.mode.1.1', 'hybride', 'd')"));
    const Json agregat = agregatValide();
    const auto id = enqueue(QStringLiteral("stockAdjustmentAggregate"), agregat);
    // Fatal on purpose: the query below dereferences the id.
    ASSERT_TRUE(id);
    const auto stocke =
        base.db()
            .scalar(QStringLiteral("SELECT payload FROM sync_outbox WHERE eventId = ?"), {*id})
            ->toString();
    // ordered_json keeps insertion order and writes the double 4.0 as 4.0, so the stored text can
    // be compared character by character with dump().
    EXPECT_EQ(stocke, QString::fromStdString(agregat.dump()));
    EXPECT_TRUE(
        stocke.startsWith(QStringLiteral(R"({"schema":"ZELVAN_STOCK_ADJUSTMENT_AGGREGATE","version":1,)")));
    EXPECT_TRUE(stocke.contains(QStringLiteral(R"("referenceStock":4.0)")));

    // Another aggregate's payload is kept as given; a registry type keeps only its fields.
    const Json vente{{"zeta", 1}, {"alpha", 2.0}};
    // zeta comes before alpha on purpose: if the keys were sorted on the way, the stored text
    // would differ.
    const auto idVente = enqueue(QStringLiteral("payableAggregate"), vente);
    EXPECT_EQ(base.db()
                  .scalar(QStringLiteral("SELECT payload FROM sync_outbox WHERE eventId = ?"), {*idVente})
                  ->toString(),
              QStringLiteral(R"({"zeta":1,"alpha":2.0})"));
    // Here stockX2 is dropped and the remaining keys come out sorted, so id precedes nom although
    // it was given last.
    const auto idProduit =
        enqueue(QStringLiteral("product"), Json{{"stockX2", 9}, {"nom", "Riz"}, {"id", 3}});
    EXPECT_EQ(base.db()
                  .scalar(QStringLiteral("SELECT payload FROM sync_outbox WHERE eventId = ?"), {*idProduit})
                  ->toString(),
              QStringLiteral(R"({"id":3,"nom":"Riz"})"));
}

TEST_F(OutboxAgregat, ABrokenStockAggregateFailsTheTransactionInEveryMode) {
    Json agregat = agregatValide();
    agregat["version"] = 2;
    // Tried before this test writes a mode setting, then again under 'hybride'. The check must not
    // depend on the mode, or a broken aggregate would go unnoticed until the mode changed.
    EXPECT_THROW(enqueue(QStringLiteral("stockAdjustmentAggregate"), agregat), FormatError);
    base.db().execute(
        QStringLiteral("INSERT INTO parametres VALUES ('synchronisation.mode.1.1', 'hybride', 'd')"));
    EXPECT_THROW(enqueue(QStringLiteral("stockAdjustmentAggregate"), agregat), FormatError);
    // Counts the rows after both refusals: neither attempt may leave one behind.
    EXPECT_EQ(base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox"))->toInt(), 0);
}

TEST_F(OutboxAgregat, ATextAlreadyMadeIsStoredAsGivenAndTheContractStillHolds) {
    base.db().execute(
        QStringLiteral("INSERT INTO parametres VALUES ('synchronisation.mode.1.1', 'hybride', 'd')"));
    Json casse = agregatValide();
    casse["version"] = 2;
    struct Cas {
        const char* cas;
        QString type;
        Json payload;
        QString texte;
        // Tells enqueueCreation whether the caller has already checked the contract. The third row
        // passes false with a version of 2, and the check then made refuses it.
        bool contratVerifie;
        QString stocke; // empty: refused
    };
    // The second row shows that a given text is not trusted for a registry type: its text still
    // holds stockX2, yet the stored one is rebuilt without it.
    const Cas cas[] = {
        {"a whole payload keeps the caller's text", QStringLiteral("payableAggregate"), Json{{"zeta", 1}},
         QStringLiteral(R"({"zeta":1})"), true, QStringLiteral(R"({"zeta":1})")},
        {"a registry type is still cut down to its fields", QStringLiteral("product"),
         Json{{"stockX2", 9}, {"nom", "Riz"}, {"id", 3}},
         QStringLiteral(R"({"stockX2":9,"nom":"Riz","id":3})"), false,
         QStringLiteral(R"({"id":3,"nom":"Riz"})")},
        {"an unchecked aggregate is checked", QStringLiteral("stockAdjustmentAggregate"), casse,
         QString::fromStdString(casse.dump()), false, QString()},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // Wrapped in a lambda so that the same write can run either inside EXPECT_THROW or for its
        // returned id.
        const auto ecrire = [&] {
            return base.db().transaction([&](DatabaseExecutor& txn) {
                return service.enqueueCreation(QStringLiteral("agregat-1"), c.type, 1, 1, txn, c.payload,
                                               c.texte, c.contratVerifie);
            });
        };
        if (c.stocke.isEmpty()) {
            EXPECT_THROW(ecrire(), FormatError);
            continue;
        }
        const auto id = ecrire();
        ASSERT_TRUE(id);
        EXPECT_EQ(base.db()
                      .scalar(QStringLiteral("SELECT payload FROM sync_outbox WHERE eventId = ?"), {*id})
                      ->toString(),
                  c.stocke);
    }
    // Three cases, two rows: the refused aggregate wrote nothing.
    EXPECT_EQ(base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox"))->toInt(), 2);
}
