#include "core/database_helper.h"
#include "support/test_database.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/server_operation_queue.h"
#include "sync_server/sqlite_synchronisation_server_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace zelvan;
using namespace std::chrono_literals;

namespace {

// A read of the shop's products on the business database's worker, as a page hands it.
std::chrono::milliseconds chargerProduits(DatabaseHelper& commerce) {
    const auto debut = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        commerce.worker().executer([&] {
            return commerce.database()->rawQuery(QStringLiteral("SELECT * FROM produits LIMIT 200")).size();
        });
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - debut);
}

} // namespace

// The server's operations have a worker and a file of their own: a long push from another till
// holds neither the shop's worker nor its database, so the local checkout does not wait for it.
TEST(ServerWorker, ALongServerOperationDoesNotDelayTheShopsReads) {
    zelvan::test::TestDatabase commerce(zelvan::test::TestDatabase::Depart::Modele);
    commerce.db();
    const auto seule = chargerProduits(commerce.helper());

    QTemporaryDir dossier;
    LanServerDatabaseHelper helper(LanServerDatabaseHelper::pathIn(dossier.path()));
    SqliteSynchronisationServerStore store(helper);
    store.initialize();
    DatabaseWorker serveur;
    ServerOperationQueue file(serveur, store);
    std::atomic<bool> commencee{false};
    auto longue = file.submit({}, [&] {
        store.appendChange(ServerChange{0, 1, 1, "product", "p-1", "create", 1, "{}"});
        commencee = true;
        std::this_thread::sleep_for(2s);
    });
    while (!commencee)
        std::this_thread::sleep_for(1ms);
    const auto pendant = chargerProduits(commerce.helper());
    EXPECT_FALSE(longue.isFinished());
    longue.waitForFinished();
    EXPECT_EQ(store.lastCursor(), 1);
    // Waiting behind the server's work would add its two seconds; a second of margin leaves
    // room for a loaded machine.
    EXPECT_LT(pendant, seule + 1s) << "alone " << seule.count() << " ms, beside the server "
                                   << pendant.count() << " ms";
}
