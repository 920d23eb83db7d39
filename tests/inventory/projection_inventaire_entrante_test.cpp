// Inventories closed on another device, pulled as pages of one aggregate and applied on a
// real database file inside one transaction.

#include "core/enterprise_context_service.h"
#include "core/zelvan_exception.h"
#include "inventory/projection_inventaire_entrante.h"
#include "security/auth_session_notifier.h"
#include "stock/mouvement_stock_service.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/sync_inventory_aggregate.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace zelvan {
namespace {

using nlohmann::ordered_json;

// Joins the movement service and the projection on the test database. A test creates products with
// produits, builds a payload with inventaire and feeds it through appliquer; the sync ids
// product-1, product-2 and so on tie the two together.
class ProjectionInventaireTest : public test::DatabaseTest {
protected:
    DatabaseConnection& db() { return base.db(); }
    QVariant valeur(const QString& sql, const QVariantList& a = {}) {
        return db().scalar(sql, a).value_or(QVariant());
    }

    // Every product starts at stock 10 with stockX2 20, the same quantity doubled, which agrees
    // with the referenceStock of 10 that inventaire writes. A test that changes one of these
    // stocks makes the reference stale.
    void produits(int n) {
        db().transaction([&](DatabaseExecutor& txn) {
            for (int i = 1; i <= n; ++i)
                txn.rawInsert(
                    "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, syncId, "
                    "entrepriseId, etablissementId) VALUES (?, 'x', 1, 2, 10, 20, ?, 1, 1)",
                    {QStringLiteral("P%1").arg(i), QStringLiteral("product-%1").arg(i)});
            return 0;
        });
    }
    // An inventory of `n` lines: each product counted 10, the first one 7.
    static ordered_json inventaire(int n) {
        ordered_json lignes = ordered_json::array();
        for (int i = 1; i <= n; ++i) {
            const double compte = i == 1 ? 7 : 10;
            lignes.push_back({{"lineSyncId", "line-" + std::to_string(i)},
                              {"productSyncId", "product-" + std::to_string(i)},
                              {"productName", "P" + std::to_string(i)},
                              {"referenceStock", 10},
                              {"countedStock", compte},
                              {"delta", compte - 10}});
        }
        return {{"schema", "ZELVAN_INVENTORY_AGGREGATE"},
                {"version", 1},
                {"aggregateSyncId", "INV-B-1"},
                {"action", "close"},
                {"reference", "INV-2026-000001"},
                {"openedAt", "2026-03-05T08:00:00.000"},
                {"closedAt", "2026-03-05T09:00:00.000"},
                {"user", "Awa"},
                {"lines", lignes}};
    }
    // Wraps a page as a pulled change and applies it in a transaction of its own, so the pages of
    // one inventory land in separate transactions. An exception from the projection leaves through
    // the transaction and reaches the test.
    void appliquer(const ordered_json& page, bool stock = true) {
        SyncRemoteChange c;
        c.entityType = "inventoryAggregate";
        int index = 1;
        // A payload without a page block, such as the raw result of inventaire, goes under index
        // 1.
        if (page.contains("page"))
            index = page["page"]["index"].get<int>();
        c.entityId = SyncInventoryAggregate::entityIdDePage("INV-B-1", index);
        c.data = QJsonDocument::fromJson(QByteArray::fromStdString(page.dump())).toVariant().toMap();
        db().transaction([&](DatabaseExecutor& txn) {
            projection.appliquerDansTransaction(txn, c, 1, 1, stock);
            return 0;
        });
    }

    // Members are built in this order and depend on it: contexte takes session and horloge,
    // mouvements takes contexte, projection takes mouvements. Moving one above what it takes would
    // hand over an object not yet constructed.
    AuthSessionNotifier session;
    test::AutorisationsDeTest autorisations{{}};
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime)};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    MouvementStockService mouvements{base.helper(), contexte, autorisations, horloge};
    ProjectionInventaireEntrante projection{mouvements, horloge};
};

TEST_F(ProjectionInventaireTest, A501LineInventoryLandsAsOneInventoryFromTwoPages) {
    produits(501);
    const auto pages = SyncInventoryAggregate::pages(inventaire(501));
    ASSERT_EQ(pages.size(), 2);
    for (const auto& page : pages)
        appliquer(page);
    // A page pulled again adds nothing.
    appliquer(pages.last());

    EXPECT_EQ(valeur("SELECT COUNT(*) FROM inventaires").toLongLong(), 1);
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM details_inventaire").toLongLong(), 501);
    EXPECT_EQ(valeur("SELECT COUNT(DISTINCT lineSyncId) FROM details_inventaire").toLongLong(), 501);
    // Counted at 7, so 14 once doubled: the delta of -3 was applied a single time, 20 - 6.
    EXPECT_EQ(valeur("SELECT stockX2 FROM produits WHERE syncId = 'product-1'").toLongLong(), 14);
    // Only the line counted off its reference is journalled.
    EXPECT_EQ(
        valeur("SELECT group_concat(typeMouvement || ' ' || sens || ' ' || quantite) FROM mouvements_stock")
            .toString(),
        "inventaire sortie 3.0");
}

TEST_F(ProjectionInventaireTest, AStockThatMovedSinceTheCountIsRefusedAndARefusedCountIsUndone) {
    produits(2);
    db().execute("UPDATE produits SET stock = 9, stockX2 = 18 WHERE syncId = 'product-2'");
    try {
        appliquer(inventaire(2));
        ADD_FAILURE() << "accepted";
    } catch (const ZelvanException& e) {
        EXPECT_EQ(e.message(), "Référence de stock distante obsolète.");
    }
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM inventaires").toLongLong(), 0);
    EXPECT_EQ(valeur("SELECT stockX2 FROM produits WHERE syncId = 'product-1'").toLongLong(), 20);

    // This device's own count of product 1 at 7, refused by the server: back to 10.
    db().execute("UPDATE produits SET stock = 7, stockX2 = 14 WHERE syncId = 'product-1'");
    // The payload holds product 1 alone: reference 10, counted 7, delta -3. Taking that count back
    // brings stockX2 from 14 to 20.
    const QVariantMap local =
        QJsonDocument::fromJson(QByteArray::fromStdString(inventaire(1).dump())).toVariant().toMap();
    db().transaction([&](DatabaseExecutor& txn) {
        projection.garderServeurDansTransaction(txn, "INV-B-1", local, std::nullopt, 1, 1);
        return 0;
    });
    EXPECT_EQ(valeur("SELECT stockX2 FROM produits WHERE syncId = 'product-1'").toLongLong(), 20);
}

} // namespace
} // namespace zelvan
