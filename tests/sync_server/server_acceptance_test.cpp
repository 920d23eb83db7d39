/*
 * Pushes business aggregates to a test server and checks how it applies or refuses them: account
 * payments, inventories and stock adjustments. The JSON builders at the top make well-formed
 * payloads, and table-driven cases vary one condition at a time against a fresh server. An
 * accepted push must move the stored entities and publish the resulting figures in the aggregate;
 * a refused one must return a single conflict with its message and leave the figures as they were.
 * One further test sends an inventory large enough to be split into pages.
 */
#include "support_serveur.h"

#include "sync/sync_inventory_aggregate.h"

#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test_serveur;

namespace {

const QString P = QStringLiteral("product");
const QString B = QStringLiteral("batch");
const QString R = QStringLiteral("receivableAggregate");
const QString I = QStringLiteral("inventoryAggregate");
const QString Aj = QStringLiteral("stockAdjustmentAggregate");
const auto Create = SyncOperation::Create;

// The account and the aggregate that creates it share one id, which is why a payment later names
// its account by the creation's id.
Json jCompte(const QString& id, double solde) {
    return Json{{"schema", "ZELVAN_RECEIVABLE_AGGREGATE"},
                {"version", 1},
                {"aggregateSyncId", id.toStdString()},
                {"action", "create"},
                {"accountSyncId", id.toStdString()},
                {"initialAmount", solde},
                {"paidAmount", 0},
                {"balance", solde},
                {"status", "OUVERTE"}};
}

// A non-empty annule turns the payment into a cancellation of the payment with that id. The
// aggregate id doubles as the payment id, so a cancellation pushed as r-1 can name r-0 directly.
Json jReglement(const QString& id, const QString& compte, double montant, const QString& annule = {}) {
    Json r{{"schema", "ZELVAN_RECEIVABLE_AGGREGATE"},
           {"version", 1},
           {"aggregateSyncId", id.toStdString()},
           {"action", annule.isEmpty() ? "payment" : "paymentCancellation"},
           {"accountSyncId", compte.toStdString()},
           {"paymentSyncId", id.toStdString()},
           {"paymentAmount", montant}};
    if (!annule.isEmpty())
        r["compensatesPaymentSyncId"] = annule.toStdString();
    return r;
}

// An empty lotId means a line without a lot; the defaults let a case give just the product, its
// reference and its count.
struct LigneInventaire {
    QString produitId;
    double reference;
    double compte;
    QString lotId = {};
    double referenceLot = 0;
    double compteLot = 0;
};

Json jInventaire(const QString& id, const std::vector<LigneInventaire>& lignes) {
    Json inv{{"schema", "ZELVAN_INVENTORY_AGGREGATE"}, {"version", 1},
             {"aggregateSyncId", id.toStdString()},    {"action", "close"},
             {"reference", "INV-" + id.toStdString()}, {"closedAt", "2026-03-12T18:00:00"}};
    Json ls = Json::array();
    int n = 0;
    for (const auto& l : lignes) {
        // Line ids count from 1 within the inventory: inv-1-1, inv-1-2. The delta is derived from
        // the two figures, so a product at 10 counted at 7 carries -3.
        Json j{{"lineSyncId", id.toStdString() + "-" + std::to_string(++n)},
               {"productSyncId", l.produitId.toStdString()},
               {"referenceStock", l.reference},
               {"countedStock", l.compte},
               {"delta", l.compte - l.reference}};
        // The lot line carries its own reference and delta, independent of the product's, so a
        // case can make one stale while the other holds.
        if (!l.lotId.isEmpty())
            j["lotLines"] = Json::array({Json{{"lineSyncId", j["lineSyncId"].get<std::string>() + "-lot"},
                                              {"lotSyncId", l.lotId.toStdString()},
                                              {"referenceQuantity", l.referenceLot},
                                              {"countedQuantity", l.compteLot},
                                              {"delta", l.compteLot - l.referenceLot}}});
        ls.push_back(j);
    }
    inv["lines"] = ls;
    return inv;
}

Json jAjustement(const QString& id, const QString& produitId, double reference, double delta,
                 const std::optional<QString>& lotId = std::nullopt, double referenceLot = 0) {
    Json a{{"schema", "ZELVAN_STOCK_ADJUSTMENT_AGGREGATE"},
           {"version", 1},
           {"aggregateSyncId", id.toStdString()},
           {"action", "adjustment"},
           {"reference", "AJU-" + id.toStdString()},
           {"productSyncId", produitId.toStdString()},
           {"referenceStock", reference},
           {"delta", delta},
           {"reason", "casse"},
           {"occurredAt", "2026-03-12T12:00:00"}};
    // Tests presence, not content: nullopt leaves both lot fields out, while an empty id is still
    // written and must be refused by the server.
    if (lotId) {
        a["lotSyncId"] = lotId->toStdString();
        a["referenceLotQuantity"] = referenceLot;
    }
    return a;
}

// The message of the one conflict of a push, or empty when it was accepted.
Json conflit(const SyncPushResult& r) {
    // Any count other than one gives a null Json, so the text comparisons that follow fail instead
    // of reading a conflict that isn't there.
    if (r.conflicts.size() != 1)
        return Json();
    return Json::parse(r.conflicts.first().message->toStdString());
}

} // namespace

TEST(ServerAcceptance, PaymentsMoveTheAccountsBalanceAndStatus) {
    // For a refused case, paye and solde are the figures the account must still have, and statut
    // is not read.
    struct Cas {
        const char* nom;
        QList<Json> avant; // pushed first, each accepted
        Json reglement;
        // Empty: accepted with these figures.
        QString refus;
        double paye, solde;
        const char* statut;
    };
    // The account always starts at 1000. An excess of 0.0000005 is tolerated and settles it with a
    // slightly negative balance, while 0.00001 is refused. After a first payment of 700, another
    // 400 would reach 1100, so the account stays at 700 paid and 300 left. Cancelling c-1 fails
    // because that id belongs to the creation, not to a payment.
    const QList<Cas> cas{
        {"partial", {}, jReglement("r-1", "c-1", 400), {}, 400, 600, "PARTIELLE"},
        {"settled", {}, jReglement("r-1", "c-1", 1000), {}, 1000, 0, "SOLDEE"},
        {"within the margin",
         {},
         jReglement("r-1", "c-1", 1000.0000005),
         {},
         1000.0000005,
         -0.0000005,
         "SOLDEE"},
        {"over-payment",
         {},
         jReglement("r-1", "c-1", 1000.00001),
         "Le règlement dépasse le solde restant.",
         0,
         1000,
         nullptr},
        {"second payment over what is left",
         {jReglement("r-0", "c-1", 700)},
         jReglement("r-1", "c-1", 400),
         "Le règlement dépasse le solde restant.",
         700,
         300,
         nullptr},
        {"cancellation",
         {jReglement("r-0", "c-1", 400)},
         jReglement("r-1", "c-1", 400, "r-0"),
         {},
         0,
         1000,
         "OUVERTE"},
        {"second cancellation",
         {jReglement("r-0", "c-1", 400), jReglement("r-a", "c-1", 400, "r-0")},
         jReglement("r-1", "c-1", 400, "r-0"),
         "Ce règlement est déjà annulé.",
         0,
         1000,
         nullptr},
        {"cancellation of the creation",
         {},
         jReglement("r-1", "c-1", 400, "c-1"),
         "Règlement d’origine introuvable.",
         0,
         1000,
         nullptr},
        {"unknown account",
         {},
         jReglement("r-1", "c-9", 400),
         "Compte financier d’origine introuvable.",
         0,
         1000,
         nullptr},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new server for each case lets them all reuse the same entity and event ids without
        // being taken for replays.
        auto s = serveurMemoire();
        ASSERT_EQ(s->pousser({evt("e-c", R, "c-1", Create, jCompte("c-1", 1000))}).accepted.size(), 1);
        int n = 0;
        for (const Json& avant : c.avant) {
            const QString id = QString::fromStdString(avant["aggregateSyncId"].get<std::string>());
            ASSERT_EQ(
                s->pousser({evt("e-avant-" + QString::number(++n), R, id, Create, avant)}).accepted.size(),
                1);
        }
        const SyncPushResult r = s->pousser({evt("e-r", R, "r-1", Create, c.reglement)});
        const Json compte = s->donnees(R, "c-1");
        if (c.refus.isEmpty()) {
            ASSERT_EQ(r.accepted.size(), 1);
            // The 1e-9 tolerance absorbs floating-point noise yet is finer than the 0.0000005
            // margin, so a balance clamped to 0 would fail the case that expects -0.0000005.
            EXPECT_NEAR(compte["serverPaidAfter"].get<double>(), c.paye, 1e-9);
            EXPECT_NEAR(compte["serverBalanceAfter"].get<double>(), c.solde, 1e-9);
            EXPECT_EQ(compte["serverStatusAfter"], c.statut);
            // The same figures travel with the payment.
            const Json publie = s->donnees(R, "r-1");
            EXPECT_EQ(publie["serverBalanceAfter"], compte["serverBalanceAfter"]);
            EXPECT_EQ(publie["serverStatusAfter"], c.statut);
        } else {
            Json m = conflit(r);
            EXPECT_EQ(m["businessConflict"], "financial");
            EXPECT_EQ(m["message"], c.refus.toStdString());
            // The device learns where the account stands on the server.
            if (c.reglement["accountSyncId"] == "c-1") {
                EXPECT_NEAR(m["serverPaidAfter"].get<double>(), c.paye, 1e-9);
                EXPECT_NEAR(m["serverBalanceAfter"].get<double>(), c.solde, 1e-9);
            }
            // A refused payment must not be stored, or a later cancellation could find it.
            EXPECT_FALSE(s->version(R, "r-1").has_value());
        }
    }
}

TEST(ServerAcceptance, InventoriesSetTheCountedFiguresOnlyWhenEveryReferenceHolds) {
    struct Cas {
        const char* nom;
        std::vector<LigneInventaire> lignes;
        QString refus;
    };
    // In both stale cases a valid line comes first, so a server that applied lines as it read them
    // would already have moved a stock. The product reference 5.000002 is off by 0.000002, which
    // is enough to be refused.
    const QList<Cas> cas{
        {"counted", {{"p-1", 10, 7, "l-1", 4, 1}, {"p-2", 5, 9}}, {}},
        {"stale product reference", {{"p-1", 10, 7}, {"p-2", 5.000002, 9}}, "Référence de stock obsolète."},
        {"stale lot reference", {{"p-2", 5, 9}, {"p-1", 10, 7, "l-1", 3, 1}}, "Référence de lot obsolète."},
        {"lot of another product", {{"p-2", 5, 9, "l-1", 4, 1}}, "Le lot appartient à un autre produit."},
        {"unknown product", {{"p-9", 0, 1}}, "Produit de l’inventaire introuvable."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        auto s = serveurMemoire();
        s->pousser({evt("e-1", P, "p-1", Create, jProduit("p-1", 10)),
                    evt("e-2", P, "p-2", Create, jProduit("p-2", 5)),
                    evt("e-3", B, "l-1", Create, jLot("l-1", "p-1", 4))});
        const SyncPushResult r = s->pousser({evt("e-i", I, "inv-1", Create, jInventaire("inv-1", c.lignes))});
        if (c.refus.isEmpty()) {
            ASSERT_EQ(r.accepted.size(), 1);
            EXPECT_EQ(s->donnees(P, "p-1")["stock"], 7);
            EXPECT_EQ(s->donnees(P, "p-2")["stock"], 9);
            EXPECT_EQ(s->donnees(B, "l-1")["quantiteDisponible"], 1);
            // The lot is dated by the inventory's closedAt, not by the time of the push.
            EXPECT_EQ(s->donnees(B, "l-1")["dateModification"], "2026-03-12T18:00:00");
            const Json publie = s->donnees(I, "inv-1");
            EXPECT_EQ(publie["lines"][0]["serverStockAfter"], 7);
            EXPECT_EQ(publie["lines"][0]["lotLines"][0]["serverQuantityAfter"], 1);
        } else {
            Json m = conflit(r);
            EXPECT_EQ(m["businessConflict"], "inventory");
            EXPECT_EQ(m["message"], c.refus.toStdString());
            // Nothing moved, including the products and lots whose own line was valid.
            EXPECT_EQ(s->donnees(P, "p-1")["stock"], 10);
            EXPECT_EQ(s->donnees(P, "p-2")["stock"], 5);
            EXPECT_EQ(s->donnees(B, "l-1")["quantiteDisponible"], 4);
        }
    }
}

TEST(ServerAcceptance, ALargeInventoryIsAcceptedPageByPage) {
    auto s = serveurSqlite();
    std::vector<LigneInventaire> lignes;
    QList<SyncOutboxEvent> produits;
    // 501 lines make two pages. The counts i % 7 differ between neighbours, so a line applied to
    // the wrong product shows: product 500 must end at 3 and product 501 at 4.
    for (int i = 1; i <= 501; ++i) {
        const QString id = QStringLiteral("p-%1").arg(i);
        produits << evt("e-p" + QString::number(i), P, id, Create, jProduit(id, 2));
        lignes.push_back({id, 2, double(i % 7)});
    }
    // mid() clips at the end of the list, so the sixth batch holds the one product left after five
    // batches of 100.
    for (qsizetype i = 0; i < produits.size(); i += 100)
        s->pousser(produits.mid(i, 100));
    const QList<Json> pages = SyncInventoryAggregate::pages(jInventaire("inv-1", lignes));
    ASSERT_EQ(pages.size(), 2);
    QList<SyncOutboxEvent> events;
    // Page numbers start at 1 while the list index starts at 0; the entity id must use the page
    // number.
    for (int k = 0; k < pages.size(); ++k)
        events << evt("e-page-" + QString::number(k + 1), I,
                      SyncInventoryAggregate::entityIdDePage("inv-1", k + 1), Create, pages[k]);
    EXPECT_EQ(s->pousser(events).accepted.size(), 2);
    for (const int i : {1, 500, 501})
        EXPECT_EQ(s->donnees(P, QStringLiteral("p-%1").arg(i))["stock"], i % 7);
    // Each page is an aggregate of its own; a replayed page is answered without a second write.
    EXPECT_TRUE(s->store->aggregateProcessed({1, I, "inv-1"}));
    EXPECT_TRUE(s->store->aggregateProcessed({1, I, SyncInventoryAggregate::entityIdDePage("inv-1", 2)}));
    // The cursor is read before the replay: an answer with version 1 alone would not show that
    // nothing was written again.
    const qint64 curseur = s->store->lastCursor();
    EXPECT_EQ(s->pousser({events[1]}).accepted.first().serverVersion, 1);
    EXPECT_EQ(s->store->lastCursor(), curseur);
}

TEST(ServerAcceptance, AdjustmentsMoveStockAndLotByTheirDelta) {
    struct Cas {
        const char* nom;
        double stockServeur;
        Json ajustement;
        QString refus;
        double stockApres, lotApres;
    };
    // The delta is added to the server's own stock, not to the reference: 4.9999995 with -5 gives
    // -0.0000005, where the reference 5 would give 0. That gap of 0.0000005 is tolerated, but
    // 5.000002 against 5 is stale. With a lot, the same delta moves both figures: 5 - 3 = 2 for
    // the product and 4 - 3 = 1 for the lot.
    const QList<Cas> cas{
        {"down to zero", 5, jAjustement("a-1", "p-1", 5, -5), {}, 0, 4},
        {"within the margin below zero", 4.9999995, jAjustement("a-1", "p-1", 5, -5), {}, -0.0000005, 4},
        {"with its lot", 5, jAjustement("a-1", "p-1", 5, -3, QStringLiteral("l-1"), 4), {}, 2, 1},
        {"stale reference", 5.000002, jAjustement("a-1", "p-1", 5, -1), "Référence de stock obsolète.",
         5.000002, 4},
        {"stale lot reference", 5, jAjustement("a-1", "p-1", 5, -1, QStringLiteral("l-1"), 3),
         "Référence de lot obsolète.", 5, 4},
        {"empty lot id", 5, jAjustement("a-1", "p-1", 5, 1, QString(""), 0), "Lot introuvable.", 5, 4},
        {"unknown product", 5, jAjustement("a-1", "p-9", 5, -1), "Produit introuvable.", 5, 4},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        auto s = serveurMemoire();
        s->pousser({evt("e-1", P, "p-1", Create, jProduit("p-1", c.stockServeur)),
                    evt("e-2", B, "l-1", Create, jLot("l-1", "p-1", 4))});
        const SyncPushResult r = s->pousser({evt("e-a", Aj, "a-1", Create, c.ajustement)});
        if (c.refus.isEmpty()) {
            // On failure the conflict's own message is printed, since the count alone would not
            // tell why the server refused.
            ASSERT_EQ(r.accepted.size(), 1)
                << (r.conflicts.isEmpty() ? QString() : *r.conflicts[0].message).toStdString();
            EXPECT_NEAR(s->donnees(Aj, "a-1")["serverStockAfter"].get<double>(), c.stockApres, 1e-9);
        } else {
            Json m = conflit(r);
            EXPECT_EQ(m["businessConflict"], "stockAdjustment");
            EXPECT_EQ(m["message"], c.refus.toStdString());
        }
        // Runs for both outcomes: in refused cases the expected figures are the starting ones, so
        // this also proves that nothing moved.
        EXPECT_NEAR(s->donnees(P, "p-1")["stock"].get<double>(), c.stockApres, 1e-9);
        EXPECT_NEAR(s->donnees(B, "l-1")["quantiteDisponible"].get<double>(), c.lotApres, 1e-9);
    }
}
