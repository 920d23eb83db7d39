/*
 * Checks how an inventory aggregate is cut into pages for the outbox. The database tests build a
 * JSON inventory, pass it to the journal inside a transaction, then read the outbox rows back in
 * insertion order. The synchronisation mode has to be set before anything is recorded, because it
 * decides whether events are written. A test without a database compares the texts built for
 * sending with the dumps of the same JSON values.
 */
#include "core/format_error.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/sync_aggregate_journal.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync/synchronisation_outbox_service.h"

#include <gtest/gtest.h>

using namespace zelvan;
using Json = nlohmann::ordered_json;

namespace {

// Line i gets the ids "line-i" and "product-i", so no id repeats and a line out of order shows.
// The delta of -1 is countedStock 1 minus referenceStock 2. "lines" is added last, and
// ordered_json keeps that order when dumped.
Json inventaireDe(int lignes) {
    Json a = Json::parse(R"({"schema": "ZELVAN_INVENTORY_AGGREGATE", "version": 1,
        "aggregateSyncId": "inventory-9", "action": "close", "reference": "INV-20260305-0001",
        "openedAt": "2026-03-05T08:00:00", "closedAt": "2026-03-05T10:00:00", "status": "valide",
        "user": "Awa", "observation": null})");
    Json liste = Json::array();
    for (int i = 0; i < lignes; ++i)
        liste.push_back(Json{{"lineSyncId", "line-" + std::to_string(i)},
                             {"productSyncId", "product-" + std::to_string(i)},
                             {"referenceStock", 2},
                             {"countedStock", 1},
                             {"delta", -1},
                             {"lotLines", nullptr}});
    a["lines"] = liste;
    return a;
}

class InventairePagesTest : public zelvan::test::ModeleDatabaseTest {
protected:
    DatabaseConnection& db() { return base.db(); }
    // The key ends in 1.1, matching the 1, 1 that enregistrer passes to the journal. INSERT OR
    // REPLACE lets one test switch modes midway.
    void mode(const char* nom) {
        db().execute(
            QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('synchronisation.mode.1.1', ?, 'd')"),
            {QString::fromUtf8(nom)});
    }
    // Gives back the event id, or nothing when the mode writes no event. An exception from the
    // journal leaves through the transaction to the caller.
    std::optional<QString> enregistrer(const Json& a) {
        return db().transaction([&](DatabaseExecutor& txn) {
            return journal.enregistrer(txn, SyncInventoryAggregate::entityType, a, 1, 1);
        });
    }
    SqlRows evenements() {
        return db().rawQuery(
            QStringLiteral("SELECT eventId, entityId, payload FROM sync_outbox WHERE entityType = "
                           "'inventoryAggregate' ORDER BY id"));
    }

    zelvan::test::AutorisationsDeTest autorisations;
    zelvan::test::HorlogeFixe horloge{1'800'000'000'000'000LL};
    // Members are built in declaration order: the outbox needs the authorisations, and the journal
    // needs the outbox and the clock, so they come after them.
    SynchronisationOutboxService outbox{base.helper(), autorisations};
    SyncAggregateJournal journal{outbox, horloge};
};

TEST_F(InventairePagesTest, LargeInventoryTravelsAsPagesOfOneAggregateInLineOrder) {
    mode("hybride");
    // 1001 is the smallest count that needs a third page: 500 + 500 + 1.
    const Json a = inventaireDe(1001);
    const auto eventId = enregistrer(a);
    ASSERT_TRUE(eventId);
    const SqlRows lignes = evenements();
    ASSERT_EQ(lignes.size(), 3);
    // The first page keeps the aggregate's own id; later pages add "#" and their number, counted
    // from 1.
    const QStringList ids{QStringLiteral("inventory-9"), QStringLiteral("inventory-9#2"),
                          QStringLiteral("inventory-9#3")};
    const int tailles[] = {500, 500, 1};
    Json toutes = Json::array();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lignes.at(k).value(QStringLiteral("entityId")), ids.at(k));
        const Json page = Json::parse(lignes.at(k).value(QStringLiteral("payload")).toString().toStdString());
        // The index starts at 1, so k = 0 expects {"index": 1, "count": 3}. The outer parentheses
        // keep the macro from splitting its arguments at the commas.
        EXPECT_EQ(page["page"], (Json{{"index", k + 1}, {"count", 3}}));
        EXPECT_EQ(page["lines"].size(), std::size_t(tailles[k]));
        EXPECT_EQ(page["reference"], a["reference"]);
        EXPECT_EQ(page["closedAt"], a["closedAt"]);
        // Each page must pass the same validation as a whole aggregate, with its page key and its
        // share of the lines.
        EXPECT_NO_THROW(SyncInventoryAggregate::validate(page));
        for (const auto& l : page["lines"])
            toutes.push_back(l);
    }
    // Joining the pages back together shows that no line was lost, repeated or moved at a page
    // border.
    EXPECT_EQ(toutes, a["lines"]);
    // The aggregate's record keeps the whole inventory and the first page's event.
    EXPECT_EQ(lignes.first().value(QStringLiteral("eventId")), *eventId);
    // Inventories share this table with other aggregates, hence the filter on aggregateType.
    const auto copie = db().firstRow(QStringLiteral("SELECT eventId, payload FROM sync_sale_aggregates WHERE "
                                                    "aggregateType = 'inventoryAggregate'"));
    ASSERT_TRUE(copie);
    EXPECT_EQ(copie->value(QStringLiteral("eventId")), *eventId);
    EXPECT_EQ(Json::parse(copie->value(QStringLiteral("payload")).toString().toStdString())["lines"].size(),
              1001u);
}

TEST_F(InventairePagesTest, FiveHundredLinesOrFewerStayOneEventWithoutPage) {
    mode("hybride");
    // 500 is the largest count that still fits one event; the payload must then equal the input,
    // with no page key added.
    const Json a = inventaireDe(500);
    ASSERT_TRUE(enregistrer(a));
    const SqlRows lignes = evenements();
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes.first().value(QStringLiteral("entityId")), QStringLiteral("inventory-9"));
    EXPECT_EQ(Json::parse(lignes.first().value(QStringLiteral("payload")).toString().toStdString()), a);
    EXPECT_EQ(SyncInventoryAggregate::pages(a).size(), 1);
}

// The texts put together from each line's text are those of the values themselves, for the
// whole and for each page, whatever the keys' order, the texts' escapes or a page key already
// there.
TEST(InventaireTextesTest, WholeAndPageTextsAreTheDumpsOfTheAggregateAndOfItsPages) {
    // Each flag changes one trait of the input: special characters and lots, the place of "lines"
    // among the keys, or a page key present beforehand.
    struct Cas {
        const char* nom;
        int lignes;
        bool echappements;
        bool lignesAuMilieu;
        bool pageDejaLa;
    };
    // 500 and 501 sit on either side of the page limit. 1200 lines give pages of 500, 500 and 200,
    // and 700 give 500 and 200.
    const Cas cas[] = {
        {"one line", 1, false, false, false},
        {"exactly one page", 500, false, false, false},
        {"one line over a page", 501, false, false, false},
        {"three pages, escaped texts and lots", 1001, true, false, false},
        {"lines before the last header keys", 1200, true, true, false},
        {"a page key already in the aggregate", 700, false, false, true},
        {"a page key in a one-page aggregate", 3, false, false, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Json a = inventaireDe(c.lignes);
        if (c.echappements) {
            // Mixes quotes, a real backslash before "nuit", a newline, a tab, a control character
            // and non-ASCII letters. The space after \x01 ends the hexadecimal escape.
            a["observation"] = "Clôture : \"réserve\"\\nuit\n\t\x01 ✓";
            for (int i = 0; i < c.lignes; i += 97) {
                a["lines"][i]["productName"] = "Thé \"vert\" \\ 50 g\n" + std::to_string(i);
                // The figures stay coherent: countedStock 1 minus 2.5 gives -1.5.
                a["lines"][i]["referenceStock"] = 2.5;
                a["lines"][i]["delta"] = -1.5;
                a["lines"][i]["lotLines"] = Json::array({Json{{"lineSyncId", "lot-line-" + std::to_string(i)},
                                                              {"lotSyncId", "lot-é"},
                                                              {"referenceQuantity", 0.1},
                                                              {"countedQuantity", 0.2},
                                                              {"delta", 0.1}}});
            }
        }
        if (c.lignesAuMilieu) {
            // Copies all keys but two, then appends those two, so "lines" is followed by "status"
            // and "user" instead of closing the object.
            Json reordonne = Json::object();
            for (auto it = a.begin(); it != a.end(); ++it)
                if (it.key() != "status" && it.key() != "user")
                    reordonne[it.key()] = it.value();
            reordonne["status"] = a["status"];
            reordonne["user"] = a["user"];
            a = reordonne;
        }
        if (c.pageDejaLa)
            a["page"] = Json{{"index", 1}, {"count", 1}};
        const auto textes = SyncInventoryAggregate::textes(a);
        EXPECT_EQ(textes.entier.toStdString(), a.dump());
        const QList<Json> pages = SyncInventoryAggregate::pages(a);
        // For a single page, pages() still returns one element while textes.pages is empty, so
        // comparing the sizes below would fail.
        if (pages.size() == 1) {
            EXPECT_TRUE(textes.pages.isEmpty());
            continue;
        }
        ASSERT_EQ(textes.pages.size(), pages.size());
        for (qsizetype k = 0; k < pages.size(); ++k)
            EXPECT_EQ(textes.pages.at(k).toStdString(), pages.at(k).dump()) << "page " << k + 1;
    }
}

TEST_F(InventairePagesTest, LocalModeWritesNoPageAndABrokenInventoryFailsTheTransaction) {
    mode("local");
    EXPECT_FALSE(enregistrer(inventaireDe(501)));
    EXPECT_TRUE(evenements().isEmpty());
    mode("hybride");
    Json doublon = inventaireDe(501);
    // Index 500 is the first line of the second page and "line-0" is on the first, so the
    // duplicate shows only when the inventory is checked as a whole.
    doublon["lines"][500]["lineSyncId"] = "line-0";
    EXPECT_THROW(enregistrer(doublon), FormatError);
    EXPECT_TRUE(evenements().isEmpty());
}

} // namespace
