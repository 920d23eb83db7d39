/*
 * Runs one set of tests against both the in-memory and the SQLite synchronisation server store, so
 * that a difference in behaviour shows up as a failure under one name only. The test parameter is
 * a function that builds a store, and the fixture calls it before a test body runs, so cursors
 * start again from 0 in each test. The tests write through the abstract store interface and read
 * back through it: entities by key, processed records, the change log by cursor, and snapshots by
 * position. The last ones throw inside an operation and check that nothing of it stays, and for
 * SQLite that a second store over the same file finds what was committed.
 */
#include "core/format_error.h"
#include "sync/sync_outbox_event.h"
#include "sync_server/in_memory_synchronisation_server_store.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/sqlite_synchronisation_server_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvan;

namespace {

// One contract, two stores: the memory double of the logic's tests cannot drift from the
// store the program writes with.
struct Magasin {
    // The order of these members matters. They are destroyed from last to first, so the store goes
    // before the helper it was built on, and the helper before the temporary directory that holds
    // the file.
    std::unique_ptr<QTemporaryDir> dossier;
    std::unique_ptr<LanServerDatabaseHelper> helper;
    std::unique_ptr<SynchronisationServerStore> store;
    // A second store over the same file, as after a restart; none for the memory store.
    std::function<std::unique_ptr<SynchronisationServerStore>()> rouvrir;
};

// Leaves rouvrir empty, which is how a test knows that there is nothing to reopen.
Magasin memoire() {
    Magasin m;
    m.store = std::make_unique<InMemorySynchronisationServerStore>();
    return m;
}

// Builds the store over a file in its own temporary directory. The helper is held by pointer, so
// the reference the store was built with stays good when the Magasin is moved.
Magasin sqlite() {
    Magasin m;
    m.dossier = std::make_unique<QTemporaryDir>();
    const QString chemin = LanServerDatabaseHelper::pathIn(m.dossier->path());
    m.helper = std::make_unique<LanServerDatabaseHelper>(chemin);
    // Kept under its concrete type until initialize() has been called, then moved into the
    // interface pointer.
    auto store = std::make_unique<SqliteSynchronisationServerStore>(*m.helper);
    store->initialize();
    m.store = std::move(store);
    // std::function needs a copyable callable, hence a shared_ptr for the helper. The lambda keeps
    // its own share in h, so the helper is still there when the reopened store's base destructor
    // runs, which is after the member garde has been released.
    m.rouvrir = [chemin, h = std::shared_ptr<LanServerDatabaseHelper>()]() mutable {
        h = std::make_shared<LanServerDatabaseHelper>(chemin);
        struct AvecHelper : SqliteSynchronisationServerStore {
            std::shared_ptr<LanServerDatabaseHelper> garde;
            // The base is built before garde, so *h is read while the parameter still owns the
            // helper, and only then is it moved from.
            explicit AvecHelper(std::shared_ptr<LanServerDatabaseHelper> h)
                : SqliteSynchronisationServerStore(*h), garde(std::move(h)) {}
        };
        // Unlike the first opening, this one does not call initialize(): the reopened store works
        // with what the file already holds.
        return std::unique_ptr<SynchronisationServerStore>(std::make_unique<AvecHelper>(h));
    };
    return m;
}

// The parameter is a plain function pointer because a Magasin holds unique_ptrs and cannot be
// copied into a list of test values.
class ServerStoreContract : public ::testing::TestWithParam<Magasin (*)()> {
protected:
    void SetUp() override { m = GetParam()(); }
    SynchronisationServerStore& store() { return *m.store; }
    Magasin m;
};

// The payload is built from the id alone, so two calls with the same arguments compare equal, and
// a test can write one and expect the other. Version 1 in establishment 1 is the default.
ServerEntity produit(const QString& id, qint64 version = 1, qint64 etablissement = 1) {
    return ServerEntity{1, etablissement, "product", id, version, false, "{\"syncId\":\"" + id + "\"}"};
}

// The leading 0 stands where the cursor goes. The store chooses the cursor itself and returns it
// from appendChange.
ServerChange changement(const QString& id, qint64 etablissement = 1) {
    return ServerChange{0, 1, etablissement, "product", id, "update", 1, "{}"};
}

} // namespace

TEST_P(ServerStoreContract, EntitiesAreReadByKeyAndReplaced) {
    EXPECT_EQ(store().entity(1, 1, "product", "p-1"), std::nullopt);
    store().upsertEntity(produit("p-1"));
    EXPECT_EQ(store().entity(1, 1, "product", "p-1"), produit("p-1"));
    // A deletion is a row like another: it replaces the live version and is read back with its
    // flag set, not as an absent entity.
    ServerEntity supprime = produit("p-1", 2);
    supprime.deleted = true;
    store().upsertEntity(supprime);
    EXPECT_EQ(store().entity(1, 1, "product", "p-1"), supprime);
    // The key is the context, the type and the id together.
    EXPECT_EQ(store().entity(1, 2, "product", "p-1"), std::nullopt);
    EXPECT_EQ(store().entity(1, 1, "client", "p-1"), std::nullopt);
    // Version 0 is refused by both stores. Only the throw is part of the contract here, not its
    // type.
    EXPECT_ANY_THROW(store().upsertEntity(produit("p-2", 0)));
}

TEST_P(ServerStoreContract, ProcessedRecordsAreKeptOnceEach) {
    const ServerAggregateKey vente{1, "saleAggregate", "VTE-1"};
    // Same type and same id under another first number, to show that this number is part of the
    // key.
    const ServerAggregateKey autre{2, "saleAggregate", "VTE-1"};
    EXPECT_FALSE(store().eventProcessed("evt-1"));
    EXPECT_FALSE(store().aggregateProcessed(vente));
    store().recordEvent("evt-1", "2026-03-05T10:00:00.000Z");
    // Recording an event again, even with another time, must be accepted silently and not fail on
    // a duplicate key.
    store().recordEvent("evt-1", "2026-03-05T10:00:01.000Z");
    store().recordAggregate(vente);
    store().recordLine(vente, "VTE-1-1");
    store().recordAllocation(vente, "VTE-1-1-1");
    EXPECT_TRUE(store().eventProcessed("evt-1"));
    EXPECT_TRUE(store().aggregateProcessed(vente));
    EXPECT_FALSE(store().aggregateProcessed(autre));
    EXPECT_TRUE(store().lineProcessed(vente, "VTE-1-1"));
    EXPECT_FALSE(store().lineProcessed(vente, "VTE-1-2"));
    EXPECT_FALSE(store().lineProcessed(autre, "VTE-1-1"));
    EXPECT_TRUE(store().allocationProcessed(vente, "VTE-1-1-1"));
    // Lines and allocations are kept apart: "VTE-1-1" was recorded as a line and must not be found
    // as an allocation.
    EXPECT_FALSE(store().allocationProcessed(vente, "VTE-1-1"));

    EXPECT_FALSE(store().tenantKnown(1));
    store().recordTenant(1);
    store().recordTenant(1);
    EXPECT_TRUE(store().tenantKnown(1));
    EXPECT_FALSE(store().bootstrapPageAccepted("s:product:0"));
    store().recordBootstrapPage("s:product:0", "t");
    EXPECT_TRUE(store().bootstrapPageAccepted("s:product:0"));
    // A revision that was never set is nullopt, which a caller can tell from a revision of 0.
    EXPECT_EQ(store().securityRevision(1), std::nullopt);
    store().setSecurityRevision(1, 4);
    EXPECT_EQ(store().securityRevision(1), 4);
    EXPECT_EQ(store().securityRevision(2), std::nullopt);
}

TEST_P(ServerStoreContract, ChangesArePagedByCursorPerContext) {
    EXPECT_EQ(store().lastCursor(), 0);
    for (int i = 1; i <= 5; ++i) {
        // One sequence numbers the changes of both establishments. Appending in turn gives the odd
        // cursors to establishment 1 and the even ones to establishment 2: for i = 3 they are 5
        // and 6.
        EXPECT_EQ(store().appendChange(changement(QString("p-%1").arg(i))), 2 * i - 1);
        EXPECT_EQ(store().appendChange(changement(QString("q-%1").arg(i), 2)), 2 * i);
    }
    EXPECT_EQ(store().lastCursor(), 10);
    // The limit counts the rows of the asked context only: three rows of establishment 1 are
    // cursors 1, 3 and 5, with 2 and 4 passed over.
    const auto page = store().changesAfter(1, 1, 0, 3);
    ASSERT_EQ(page.size(), 3);
    EXPECT_EQ(page[0].cursor, 1);
    EXPECT_EQ(page[0].entityId, "p-1");
    EXPECT_EQ(page[0].operation, "update");
    EXPECT_EQ(page[2].cursor, 5);
    // The cursor given is excluded, so a reader passes the last one it saw: after 5 come 7 and 9,
    // and after 9 nothing, though the log goes on to 10 in establishment 2.
    const auto suite = store().changesAfter(1, 1, page.last().cursor, 3);
    ASSERT_EQ(suite.size(), 2);
    EXPECT_EQ(suite[0].cursor, 7);
    EXPECT_EQ(suite[1].cursor, 9);
    EXPECT_TRUE(store().changesAfter(1, 1, 9, 3).isEmpty());
    EXPECT_EQ(store().changesAfter(1, 2, 0, 100).size(), 5);
}

// A pull reads the same rows with each payload left as its UTF-8 text: types that change from
// row to row (a page shares one text per run of a type), each operation, texts past ASCII.
TEST_P(ServerStoreContract, PulledChangesAreTheLogsRowsWithTheirPayloadAsText) {
    // The third row belongs to establishment 2, so establishment 1 has seven of the eight, with
    // cursors 1, 2, 4, 5, 6, 7 and 8.
    const QList<ServerChange> ecrits = {
        {0, 1, 1, "product", "p-1", "create", 1, R"({"nom":"Crème brûlée","prix":1500})"},
        {0, 1, 1, "product", "p-2", "update", 2, R"({"nom":"Thé"})"},
        {0, 1, 2, "product", "p-9", "create", 1, "{}"},
        {0, 1, 1, "client", "c-1", "create", 1, R"({"nom":"Aïcha 😀"})"},
        {0, 1, 1, "product", "p-1", "delete", 3, "{}"},
        {0, 1, 1, "saleAggregate", "VTE-1", "create", 1, R"({"lines":[]})"},
        {0, 1, 1, "saleAggregate", "ANN-VTE-1", "create", 1, R"({"action":"cancellation"})"},
        {0, 1, 1, "product", "p-3", "update", 1, R"({"a":"b"})"},
    };
    for (const ServerChange& c : ecrits)
        store().appendChange(c);
    // The plain read of the log serves as the reference for the pulled one, so the two ways of
    // reading are held to the same rows in the same order.
    const auto attendus = store().changesAfter(1, 1, 0, 100);
    ASSERT_EQ(attendus.size(), 7);
    // Compares a page with the reference rows starting at debut. The callers assert the page's
    // size first, since a short page would pass here unnoticed.
    const auto comparer = [&](const QList<ServerPulledChange>& lus, qsizetype debut) {
        for (qsizetype i = 0; i < lus.size(); ++i) {
            const ServerChange& a = attendus[debut + i];
            EXPECT_EQ(lus[i].cursor, a.cursor);
            EXPECT_EQ(lus[i].entityType, a.entityType) << a.cursor;
            EXPECT_EQ(lus[i].entityId, a.entityId);
            EXPECT_EQ(lus[i].operation, syncOperationDeNom(a.operation)) << a.cursor;
            EXPECT_EQ(lus[i].serverVersion, a.serverVersion);
            EXPECT_EQ(lus[i].payload, a.payload.toUtf8()) << a.cursor;
        }
    };
    const auto tout = store().pulledChangesAfter(1, 1, 0, 100);
    ASSERT_EQ(tout.size(), 7);
    comparer(tout, 0);
    // Pages of three chain by cursor, whatever type a page starts on.
    const auto page = store().pulledChangesAfter(1, 1, 0, 3);
    ASSERT_EQ(page.size(), 3);
    comparer(page, 0);
    // The first page ends at cursor 4, past the gap left by establishment 2. This one holds 5, 6
    // and 7 and leaves only 8 for the last.
    const auto suite = store().pulledChangesAfter(1, 1, page.last().cursor, 3);
    ASSERT_EQ(suite.size(), 3);
    comparer(suite, 3);
    EXPECT_EQ(store().pulledChangesAfter(1, 1, suite.last().cursor, 3).size(), 1);
    EXPECT_EQ(store().pulledChangesAfter(1, 2, 0, 100).size(), 1);
    EXPECT_TRUE(store().pulledChangesAfter(2, 1, 0, 100).isEmpty());

    // A row of an operation this program does not know fails the read, as the outbox's does.
    store().appendChange({0, 1, 1, "product", "p-4", "merge", 1, "{}"});
    // The append above takes "merge" without complaint, as the log stores the operation by name.
    // It is the conversion on reading that throws, and the valid rows before it are not returned
    // either.
    EXPECT_THROW(store().pulledChangesAfter(1, 1, 0, 100), FormatError);
}

// Entities come ordered by type, then by id, whatever order they were written in: c-1 is a client
// and precedes the products, and p-9 of establishment 2 is left out.
TEST_P(ServerStoreContract, SnapshotPagesWalkTheContextsEntities) {
    for (const char* id : {"p-3", "p-1", "p-2"})
        store().upsertEntity(produit(id));
    store().upsertEntity(ServerEntity{1, 1, "client", "c-1", 1, false, "{}"});
    store().upsertEntity(produit("p-9", 1, 2));
    const auto premiere = store().snapshotPage(1, 1, std::nullopt, 2);
    ASSERT_EQ(premiere.size(), 2);
    EXPECT_EQ(premiere[0].entityId, "c-1");
    EXPECT_EQ(premiere[1].entityId, "p-1");
    // The position is the type and id of the last entity seen, itself excluded, so a page can end
    // in one type and the next go on in another.
    const auto seconde =
        store().snapshotPage(1, 1, std::pair{premiere.last().entityType, premiere.last().entityId}, 2);
    ASSERT_EQ(seconde.size(), 2);
    EXPECT_EQ(seconde[0].entityId, "p-2");
    EXPECT_EQ(seconde[1].entityId, "p-3");
    EXPECT_TRUE(store().snapshotPage(1, 1, std::pair{QString("product"), QString("p-3")}, 2).isEmpty());
}

TEST_P(ServerStoreContract, AnOperationKeepsAllOrNothing) {
    store().operation([&] {
        store().upsertEntity(produit("p-1"));
        store().appendChange(changement("p-1"));
        store().recordEvent("evt-1", "t");
    });
    EXPECT_THROW(store().operation([&] {
        store().upsertEntity(produit("p-2"));
        store().appendChange(changement("p-2"));
        store().recordEvent("evt-2", "t");
        throw std::runtime_error("refus");
    }),
                 std::runtime_error);
    // The failed operation had appended a change of its own. Its cursor is given back, so the log
    // shows no gap and the next append gets 2.
    EXPECT_EQ(store().lastCursor(), 1);
    EXPECT_EQ(store().changesAfter(1, 1, 0, 10).size(), 1);
    EXPECT_FALSE(store().eventProcessed("evt-2"));
    EXPECT_EQ(store().entity(1, 1, "product", "p-2"), std::nullopt);
    EXPECT_TRUE(store().eventProcessed("evt-1"));
    // The next operation takes the next cursor.
    store().operation([&] { EXPECT_EQ(store().appendChange(changement("p-3")), 2); });

    // Only the SQLite store goes through here. The first store is destroyed before the file is
    // opened again, so the answers cannot come from anything it held in memory.
    if (m.rouvrir) {
        // What was committed is what a restart finds.
        m.store.reset();
        auto rouvert = m.rouvrir();
        EXPECT_EQ(rouvert->lastCursor(), 2);
        EXPECT_TRUE(rouvert->eventProcessed("evt-1"));
        EXPECT_FALSE(rouvert->eventProcessed("evt-2"));
        EXPECT_EQ(rouvert->entity(1, 1, "product", "p-1"), produit("p-1"));
    }
}

// Every kind of record written by a failed operation is gone afterwards, and what it replaced
// is back, whatever order the writes came in.
TEST_P(ServerStoreContract, AFailedOperationLeavesEveryRecordAsItWas) {
    const ServerAggregateKey vente{1, "saleAggregate", "v-1"};
    const ServerAggregateKey achat{1, "purchaseAggregate", "a-1"};
    // A committed state to return to: the failed operation below both repeats some of these
    // records and adds new ones beside them.
    store().operation([&] {
        store().upsertEntity(produit("p-1"));
        store().recordAggregate(vente);
        store().recordLine(vente, "l-1");
        store().recordAllocation(vente, "al-1");
        store().recordTenant(1);
        store().recordBootstrapPage("page-1", "t");
        store().setSecurityRevision(1, 4);
    });
    EXPECT_THROW(store().operation([&] {
        // p-1 goes from version 1 to 2 and then 3, with p-2 written in between. Undoing must end
        // at version 1, not at the 2 that the last write replaced.
        store().upsertEntity(produit("p-1", 2));
        store().upsertEntity(produit("p-2"));
        store().upsertEntity(produit("p-1", 3));
        // This aggregate was already recorded before the operation, so undoing must not take it
        // away, while the one on the next line must go.
        store().recordAggregate(vente);
        store().recordAggregate(achat);
        store().recordLine(vente, "l-2");
        store().recordAllocation(achat, "al-2");
        store().recordTenant(2);
        store().recordBootstrapPage("page-2", "t");
        store().setSecurityRevision(1, 5);
        store().setSecurityRevision(2, 1);
        store().appendChange(changement("p-1"));
        store().appendChange(changement("p-2"));
        throw std::runtime_error("refus");
    }),
                 std::runtime_error);
    EXPECT_EQ(store().entity(1, 1, "product", "p-1"), produit("p-1"));
    EXPECT_EQ(store().entity(1, 1, "product", "p-2"), std::nullopt);
    EXPECT_TRUE(store().aggregateProcessed(vente));
    EXPECT_FALSE(store().aggregateProcessed(achat));
    EXPECT_TRUE(store().lineProcessed(vente, "l-1"));
    EXPECT_FALSE(store().lineProcessed(vente, "l-2"));
    EXPECT_TRUE(store().allocationProcessed(vente, "al-1"));
    EXPECT_FALSE(store().allocationProcessed(achat, "al-2"));
    EXPECT_TRUE(store().tenantKnown(1));
    EXPECT_FALSE(store().tenantKnown(2));
    EXPECT_TRUE(store().bootstrapPageAccepted("page-1"));
    EXPECT_FALSE(store().bootstrapPageAccepted("page-2"));
    EXPECT_EQ(store().securityRevision(1), 4);
    EXPECT_EQ(store().securityRevision(2), std::nullopt);
    // Two changes were appended and then undone, so the log is back at 0 and the next operation
    // gets cursor 1.
    EXPECT_EQ(store().lastCursor(), 0);
    EXPECT_TRUE(store().changesAfter(1, 1, 0, 10).isEmpty());
    // The next operation starts from the state the failed one found.
    store().operation([&] {
        EXPECT_EQ(store().appendChange(changement("p-3")), 1);
        store().upsertEntity(produit("p-2"));
    });
    EXPECT_EQ(store().entity(1, 1, "product", "p-2"), produit("p-2"));
    EXPECT_EQ(store().changesAfter(1, 1, 0, 10).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerStoreContract, ::testing::Values(&memoire, &sqlite),
                         [](const ::testing::TestParamInfo<Magasin (*)()>& info) {
                             // The index follows the order of the values above: 0 is memoire, 1 is
                             // sqlite. Changing that order without changing this swaps the names
                             // in the reports.
                             return info.index == 0 ? std::string("Memoire") : std::string("Sqlite");
                         });
