// The copy of a pulled aggregate that this device keeps: the JSON the contracts read, made from
// the map the wire gave, and the row written from it.

#include "support/test_database.h"
#include "sync/agregats_appliques.h"
#include "sync/sync_wire.h"

#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

struct Cas {
    const char* nom;
    QVariantMap donnees;
    const char* attendu;
};

// What the device reads: numbers as a JSON text of them reads them (a whole decimal is an
// integer), keys in their order, nested lines whole, and no `eventId`.
TEST(AgregatsAppliques, ThePulledMapBecomesTheJsonItsTextWouldGive) {
    const QVariantMap ligne{{"lineSyncId", "V-1-l"},
                            {"quantite", 1.5},
                            {"quantiteX2", 3.0},
                            {"codeBarres", QVariant()},
                            {"lotAllocations", QVariantList{QVariantMap{{"quantite", 1.0}}}}};
    const Cas cas[] = {
        {"whole decimals read as integers, fractions kept",
         {{"montantTotal", 1500.0}, {"remise", 0.25}, {"nombreArticles", qint64(2)}},
         R"({"montantTotal":1500,"nombreArticles":2,"remise":0.25})"},
        {"negative zero, negative whole, beyond the exact doubles",
         {{"a", -0.0}, {"b", -42.0}, {"c", 1e16}, {"d", qint64(9007199254740993)}},
         R"({"a":0,"b":-42,"c":1e+16,"d":9007199254740993})"},
        {"not a number is null, texts, flags and nulls kept",
         {{"n", std::numeric_limits<double>::quiet_NaN()},
          {"s", QStringLiteral("Crème \"brûlée\"")},
          {"t", true},
          {"z", QVariant()},
          {"vide", QString()}},
         R"({"n":null,"s":"Crème \"brûlée\"","t":true,"vide":"","z":null})"},
        {"lines and allocations whole",
         {{"lines", QVariantList{ligne}}, {"reference", "V-1"}},
         R"({"lines":[{"codeBarres":null,"lineSyncId":"V-1-l","lotAllocations":[{"quantite":1}],)"
         R"("quantite":1.5,"quantiteX2":3}],"reference":"V-1"})"},
        {"the server's event id is taken out",
         {{"eventId", "evt-7"}, {"reference", "V-2"}},
         R"({"reference":"V-2"})"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const nlohmann::ordered_json json = AgregatsAppliques::json(c.donnees);
        EXPECT_EQ(json.dump(), c.attendu);
        // The same text as a JSON document of the map (the way it was read before) gives.
        QVariantMap sansEvenement = c.donnees;
        sansEvenement.remove(QStringLiteral("eventId"));
        const auto parDocument = nlohmann::ordered_json::parse(
            QJsonDocument::fromVariant(sansEvenement).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(json, parDocument);
        EXPECT_EQ(json.dump(), parDocument.dump());
    }
    EXPECT_TRUE(AgregatsAppliques::json({{"quantiteX2", 4.0}})["quantiteX2"].is_number_integer());

    std::optional<QString> eventId = QStringLiteral("avant");
    AgregatsAppliques::json({{"eventId", "evt-9"}, {"reference", "V-3"}}, &eventId);
    EXPECT_EQ(eventId, QStringLiteral("evt-9"));
    AgregatsAppliques::json({{"eventId", QVariant()}, {"reference", "V-3"}}, &eventId);
    EXPECT_EQ(eventId, std::nullopt);
    eventId = QStringLiteral("avant");
    AgregatsAppliques::json({{"reference", "V-3"}}, &eventId);
    EXPECT_EQ(eventId, std::nullopt);
}

class AgregatsAppliquesBase : public test::ModeleDatabaseTest {
protected:
    DatabaseConnection& db() { return base.db(); }
};

// A sale as the principal device sends it in a pull page, read by the wire, kept on this
// device: the stored payload is the server's aggregate, its numbers as the server wrote them
// and without the event id, and it reads back as the device's copy of another device's sale.
TEST_F(AgregatsAppliquesBase, APulledSaleIsKeptAsTheServerWroteIt) {
    const std::string vente =
        R"({"schema":"ZELVAN_SALE_AGGREGATE","version":1,"aggregateSyncId":"VTE-1","action":"sale",)"
        R"("reference":"VTE-1","clientNom":null,"montantTotal":750.0,"benefice":250,"lines":[{"lineSyncId":)"
        R"("VTE-1-l","productSyncId":"product-1","quantite":0.5,"quantiteX2":1,"serverStockAfter":9.5}]})";
    const auto page = SyncPullResult::fromJson(nlohmann::ordered_json::parse(
        R"({"changes":[{"entityType":"saleAggregate","entityId":"VTE-1","operation":"create",)"
        R"("serverVersion":1,"data":)" +
        vente.substr(0, vente.size() - 1) + R"(,"eventId":"evt-b-1"}}],"cursor":"1","hasMore":false})"));
    ASSERT_EQ(page.changes.size(), 1);

    std::optional<QString> eventId;
    const nlohmann::ordered_json agregat = AgregatsAppliques::json(page.changes[0].data, &eventId);
    EXPECT_EQ(eventId, QStringLiteral("evt-b-1"));
    db().transaction([&](DatabaseExecutor& t) {
        AgregatsAppliques::enregistrer(t, QStringLiteral("saleAggregate"), QStringLiteral("VTE-1"), agregat,
                                       1, 1);
        return 0;
    });

    const auto lu =
        AgregatsAppliques::lire(db(), QStringLiteral("saleAggregate"), QStringLiteral("VTE-1"), 1, 1);
    ASSERT_TRUE(lu);
    EXPECT_FALSE(lu->eventId) << "another device's sale";
    EXPECT_EQ(lu->payload.toStdString(),
              R"({"action":"sale","aggregateSyncId":"VTE-1","benefice":250,"clientNom":null,"lines":[{)"
              R"("lineSyncId":"VTE-1-l","productSyncId":"product-1","quantite":0.5,"quantiteX2":1,)"
              R"("serverStockAfter":9.5}],"montantTotal":750,"reference":"VTE-1","schema":)"
              R"("ZELVAN_SALE_AGGREGATE","version":1})");
    EXPECT_EQ(nlohmann::ordered_json::parse(lu->payload.toStdString()), agregat);
    EXPECT_FALSE(
        AgregatsAppliques::lire(db(), QStringLiteral("saleAggregate"), QStringLiteral("VTE-1"), 1, 2))
        << "another establishment holds no copy";
}

} // namespace
