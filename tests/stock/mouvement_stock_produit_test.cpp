/*
 * Runs the product stock write against a database and checks the product row and the journal
 * afterwards. A test creates a product, describes a change or a target figure, runs the primitive
 * inside a transaction, then reads the two stock columns back. `stockX2` holds the stock in half
 * units and `stock` the same stock in units, so 10 goes with 5.0 and the two have to move
 * together. A guard that does not hold gives an empty result, while an invalid argument throws;
 * either way the stock and the journal stay as they were.
 */
#include "core/argument_invalide_error.h"
#include "core/database_connection.h"
#include "stock/mouvement_stock_produit.h"
#include "stock/stock_fixture.h"

#include <optional>

using namespace zelvan;

namespace {

// The helpers read the tables with plain SQL instead of asking the primitive, so a wrong write
// cannot be masked by what the primitive itself reports.
class StockProduit : public zelvan::test::StockTest {
protected:
    // Both columns are kept as raw variants: a null `stockX2` stays null here, which the tests on
    // rows without half units depend on.
    StockProduitLu stocke(qint64 produitId) {
        const SqlRow l =
            ligne(QStringLiteral("SELECT stock, stockX2 FROM produits WHERE id = ?"), {produitId});
        return {l.value(QStringLiteral("stock")), l.value(QStringLiteral("stockX2"))};
    }
    // COUNT gives a row even when no movement matches, so the result can be dereferenced directly
    // and a product without movements gives 0.
    qint64 mouvementsDe(qint64 produitId) {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE produitId = ?"), {produitId})
            ->toLongLong();
    }
    // `lu` is the stock the caller claims to have read and may differ on purpose from the stored
    // one. `variationX2` is signed and in half units: -3 takes out 1.5 units. The direction,
    // quantity and before/after stocks are left unset because the primitive derives them from the
    // change.
    static ChangementStockProduit changement(qint64 produitId, const StockProduitLu& lu, qint64 variationX2,
                                             GardeStock garde) {
        ChangementStockProduit c;
        c.produitId = produitId;
        c.lu = lu;
        c.variationX2 = variationX2;
        c.garde = garde;
        c.mouvement.produitNom = QStringLiteral("Sucre");
        c.mouvement.typeMouvement = QStringLiteral("inventaire");
        c.mouvement.dateMouvement = QStringLiteral("2026-03-05T10:00:00.000123");
        c.mouvement.dateCreation = QStringLiteral("2026-03-05T10:00:00.000123");
        c.mouvement.reference = QStringLiteral("INV-1");
        c.mouvement.sourceType = QStringLiteral("inventaire");
        c.mouvement.sourceId = 42;
        c.mouvement.motif = QStringLiteral("Recomptage");
        c.mouvement.observation = QStringLiteral("Rayon 3");
        c.mouvement.utilisateur = QStringLiteral("Awa Test");
        return c;
    }
    // Each call commits its own transaction, so a later read sees the result. An empty optional
    // means that nothing was written; an exception goes through the transaction and undoes what it
    // had done. The first id of the pair is fixed at 1, the second can be changed by the caller.
    std::optional<MouvementStock> appliquer(const ChangementStockProduit& c, qint64 etablissementId = 1) {
        return db().transaction([&](DatabaseExecutor& txn) {
            return primitive.appliquerDansTransaction(txn, 1, etablissementId, c);
        });
    }

    MouvementStockProduit primitive{mouvements};
};

// The guard is checked against the row as it is when written; the write itself starts from
// the stored stock, so that a road without an "unchanged" guard never overwrites another's
// change.
TEST_F(StockProduit, EachGuardWritesOrRefusesAgainstTheStoredStock) {
    // `stock` and `stockX2` are what the row holds and `lu` is what the caller read earlier; where
    // they differ, another writer came in between. `apresX2` is the expected stored figure, equal
    // to the starting one when the guard refuses.
    struct Cas {
        const char* nom;
        double stock;
        qint64 stockX2;
        StockProduitLu lu;
        qint64 variationX2;
        GardeStock garde;
        bool ecrit;
        qint64 apresX2;
    };
    // The stale sale shows which figure counts: 10 was read but 8 is stored, so taking 4 has to
    // leave 4, not the 6 that the old read would give. With only 2 stored, the same sale is
    // refused although the 10 read would have covered it.
    const Cas cas[] = {
        {"sale covered", 5.0, 10, {5.0, 10}, -4, GardeStock::Suffisant, true, 6},
        {"sale of the whole stock", 2.0, 4, {2.0, 4}, -4, GardeStock::Suffisant, true, 0},
        {"sale short of stock", 1.5, 3, {1.5, 3}, -4, GardeStock::Suffisant, false, 3},
        {"sale after another writer, still covered", 4.0, 8, {5.0, 10}, -4, GardeStock::Suffisant, true, 4},
        {"sale after another writer, no longer covered",
         1.0,
         2,
         {5.0, 10},
         -4,
         GardeStock::Suffisant,
         false,
         2},
        {"adjustment on what was read", 5.0, 10, {5.0, 10}, 3, GardeStock::InchangeDepuisLecture, true, 13},
        {"adjustment after a change", 4.5, 9, {5.0, 10}, 3, GardeStock::InchangeDepuisLecture, false, 9},
        {"loss on what was read", 3.0, 6, {3.0, 6}, -2, GardeStock::InchangeEtSuffisant, true, 4},
        {"loss above the stock read", 1.0, 2, {1.0, 2}, -4, GardeStock::InchangeEtSuffisant, false, 2},
        {"loss after a change", 2.5, 5, {3.0, 6}, -2, GardeStock::InchangeEtSuffisant, false, 5},
        {"return on a stale read", 2.0, 4, {5.0, 10}, 2, GardeStock::Aucune, true, 6},
        {"withdrawal without guard", 3.0, 6, {3.0, 6}, -2, GardeStock::Aucune, true, 4},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new product for each case keeps the movement count at 0 or 1, whatever the earlier
        // cases wrote.
        const qint64 p = produit(QString::fromLatin1(c.nom), c.stock, c.stockX2);
        // `c.lu` is passed in place of a new read; reading the row here would make the stale cases
        // impossible.
        const auto ecrit = appliquer(changement(p, c.lu, c.variationX2, c.garde));
        EXPECT_EQ(ecrit.has_value(), c.ecrit);
        const StockProduitLu apres = stocke(p);
        EXPECT_EQ(apres.stockX2.toLongLong(), c.apresX2);
        EXPECT_DOUBLE_EQ(apres.stock.toDouble(), c.apresX2 / 2.0) << "the legacy column follows";
        // A refusal must leave no trace in the journal either, or the movements would no longer
        // add up to the stock.
        EXPECT_EQ(mouvementsDe(p), c.ecrit ? 1 : 0);
    }
}

TEST_F(StockProduit, UnchangedGuardAlsoSeesTheLegacyColumnAloneChange) {
    // Another writer that moved only `stock` still changed what the adjustment computed from.
    const qint64 p = produit(QStringLiteral("Riz"), 5.0, 10);
    // The read has to come before the update below, since it plays the part of the adjustment's
    // outdated figure.
    const StockProduitLu lu = stocke(p);
    db().execute(QStringLiteral("UPDATE produits SET stock = 4.0 WHERE id = ?"), {p});
    // The row now holds 4.0 and 10 against the 5.0 and 10 that were read. A guard comparing
    // `stockX2` alone would find no difference and let the adjustment through.
    EXPECT_FALSE(appliquer(changement(p, lu, 2, GardeStock::InchangeDepuisLecture)));
    EXPECT_EQ(mouvementsDe(p), 0);
    // Back in step for the fixture's checks, then the same read succeeds once it holds again.
    db().execute(QStringLiteral("UPDATE produits SET stock = 5.0 WHERE id = ?"), {p});
    // The refusal left nothing behind, so the very same read is accepted as soon as the row
    // matches it: 10 + 2 gives the 12 expected below.
    EXPECT_TRUE(appliquer(changement(p, lu, 2, GardeStock::InchangeDepuisLecture)));
    EXPECT_EQ(stocke(p).stockX2.toLongLong(), 12);
}

TEST_F(StockProduit, HalfUnitsAndRowsWithoutHalfUnitsKeepBothColumnsInStep) {
    struct Cas {
        const char* nom;
        double stock;
        // No value stores the row without a half-unit figure, so its stock is known from `stock`
        // alone.
        std::optional<qint64> stockX2;
        qint64 variationX2;
        GardeStock garde;
        // For a row without half units this is twice `stock`: 3.0 units count as 6, and taking out
        // one half unit leaves 5.
        qint64 avantX2;
        qint64 apresX2;
    };
    const Cas cas[] = {
        {"half a unit out", 2.5, 5, -1, GardeStock::Suffisant, 5, 4},
        {"half a unit in", 2.5, 5, 1, GardeStock::Aucune, 5, 6},
        {"row without half units, out", 3.0, std::nullopt, -1, GardeStock::Suffisant, 6, 5},
        {"row without half units, unchanged guard", 3.0, std::nullopt, 3, GardeStock::InchangeDepuisLecture,
         6, 9},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const qint64 p = produit(QString::fromLatin1(c.nom), c.stock, c.stockX2);
        const StockProduitLu lu = stocke(p);
        // `x2()` has to fall back on `stock` when the half-unit figure is null, otherwise the 3.0
        // row would read as empty.
        EXPECT_EQ(lu.x2(), c.avantX2);
        const auto ecrit = appliquer(changement(p, lu, c.variationX2, c.garde));
        // The lines below dereference the result, so a refusal has to end the test here.
        ASSERT_TRUE(ecrit);
        EXPECT_EQ(ecrit->stockAvantX2, c.avantX2);
        EXPECT_EQ(ecrit->stockApresX2, c.apresX2);
        const StockProduitLu apres = stocke(p);
        // A row that started without half units has a real figure after the write: the change
        // fills the column in.
        EXPECT_EQ(apres.stockX2.toLongLong(), c.apresX2);
        EXPECT_DOUBLE_EQ(apres.stock.toDouble(), c.apresX2 / 2.0);
        // `apres` works out the next state without the database, so a caller can chain changes
        // from it. It must agree with the row just written: a read of 5 with -1 gives 4.
        EXPECT_EQ(lu.apres(c.variationX2).x2(), c.apresX2) << "what a new read gives";
    }
}

TEST_F(StockProduit, TheMovementIsTheWritersWithTheQuantitiesOfTheChange) {
    const qint64 p = produit(QStringLiteral("Sucre"), 5.0, 10);
    const auto sortie = appliquer(changement(p, stocke(p), -3, GardeStock::Suffisant));
    // The id is checked together with the result because the row is looked up by it next.
    ASSERT_TRUE(sortie && sortie->id);
    const SqlRow m = ligne(QStringLiteral("SELECT * FROM mouvements_stock WHERE id = ?"), {*sortie->id});
    EXPECT_EQ(m.value(QStringLiteral("produitId")).toLongLong(), p);
    // The sign of the change becomes the direction and the quantity is stored positive: -3 gives
    // "sortie" with 1.5 units, or 3 half units.
    EXPECT_EQ(m.value(QStringLiteral("sens")).toString(), QStringLiteral("sortie"));
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("quantite")).toDouble(), 1.5);
    EXPECT_EQ(m.value(QStringLiteral("quantiteX2")).toLongLong(), 3);
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("stockAvant")).toDouble(), 5.0);
    // The stock after is the one before plus the change: 10 - 3 = 7 half units, so 3.5 units.
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("stockApres")).toDouble(), 3.5);
    EXPECT_EQ(m.value(QStringLiteral("stockAvantX2")).toLongLong(), 10);
    EXPECT_EQ(m.value(QStringLiteral("stockApresX2")).toLongLong(), 7);
    // From here to the date, the values are those set in `changement`; the primitive has to carry
    // them over untouched.
    EXPECT_EQ(m.value(QStringLiteral("produitNom")).toString(), QStringLiteral("Sucre"));
    EXPECT_EQ(m.value(QStringLiteral("typeMouvement")).toString(), QStringLiteral("inventaire"));
    EXPECT_EQ(m.value(QStringLiteral("reference")).toString(), QStringLiteral("INV-1"));
    EXPECT_EQ(m.value(QStringLiteral("sourceType")).toString(), QStringLiteral("inventaire"));
    EXPECT_EQ(m.value(QStringLiteral("sourceId")).toLongLong(), 42);
    EXPECT_EQ(m.value(QStringLiteral("motif")).toString(), QStringLiteral("Recomptage"));
    EXPECT_EQ(m.value(QStringLiteral("observation")).toString(), QStringLiteral("Rayon 3"));
    EXPECT_EQ(m.value(QStringLiteral("utilisateur")).toString(), QStringLiteral("Awa Test"));
    EXPECT_EQ(m.value(QStringLiteral("dateMouvement")).toString(),
              QStringLiteral("2026-03-05T10:00:00.000123"));
    // The movement given by the caller names no pair, so these two ids come from the arguments of
    // the call.
    EXPECT_EQ(m.value(QStringLiteral("entrepriseId")).toLongLong(), 1);
    EXPECT_EQ(m.value(QStringLiteral("etablissementId")).toLongLong(), 1);

    // The second change starts from the 7 left by the first: 7 + 4 = 11 half units, hence 3.5
    // before and 5.5 after. This time the returned movement is checked instead of the stored row.
    const auto entree = appliquer(changement(p, stocke(p), 4, GardeStock::Aucune));
    ASSERT_TRUE(entree);
    EXPECT_EQ(entree->sens, QStringLiteral("entree"));
    EXPECT_DOUBLE_EQ(entree->quantite, 2.0);
    EXPECT_DOUBLE_EQ(entree->stockAvant, 3.5);
    EXPECT_DOUBLE_EQ(entree->stockApres, 5.5);
}

TEST_F(StockProduit, RefusalsAndFailuresLeaveTheStockAsItWas) {
    // The product belongs to a second establishment while `appliquer` works for establishment 1 by
    // default.
    const qint64 ailleurs =
        produit(QStringLiteral("Ailleurs"), 5.0, 10, false, nouvelEtablissement(QStringLiteral("B")));
    EXPECT_FALSE(appliquer(changement(ailleurs, stocke(ailleurs), 2, GardeStock::Aucune)))
        << "a product of another establishment is not this pair's";
    EXPECT_EQ(stocke(ailleurs).stockX2.toLongLong(), 10);

    const qint64 p = produit(QStringLiteral("Sel"), 5.0, 10);
    // A change of zero counts as a wrong argument, not as a refused guard, so it throws instead of
    // giving an empty result.
    EXPECT_THROW(appliquer(changement(p, stocke(p), 0, GardeStock::Aucune)), ArgumentInvalideError);
    // A movement the journal refuses fails after the write: the caller's transaction takes
    // the write back with it.
    ChangementStockProduit invalide = changement(p, stocke(p), -2, GardeStock::Suffisant);
    // The guard holds here, 2 out of 10, so the failure can only come from the unknown type.
    invalide.mouvement.typeMouvement = QStringLiteral("inconnu");
    EXPECT_THROW(appliquer(invalide), ArgumentInvalideError);
    // Still 10: the 8 written before the failure did not outlive the transaction.
    EXPECT_EQ(stocke(p).stockX2.toLongLong(), 10);
    // This counts the whole journal, so it covers the three calls of the test at once.
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0);
}

// A count or a figure from another device sets the stock: the movement carries the real
// difference from what the row held, and a stock already right writes nothing at all.
TEST_F(StockProduit, SettingTheStockToAFigureWritesTheRealDifference) {
    struct Cas {
        const char* nom;
        double stock;
        // -1 marks a row without half units and is turned into an empty optional when the product
        // is created.
        qint64 stockX2;
        qint64 cibleX2;
        const char* sens; // none: no movement
        double quantite;
    };
    const Cas cas[] = {
        {"10 to 12", 10.0, 20, 24, "entree", 2.0},
        {"10 to 10", 10.0, 20, 20, nullptr, 0.0},
        {"10 to 7.5 on a half-unit product", 10.0, 20, 15, "sortie", 2.5},
        {"a row without half units to 0", 3.0, -1, 0, "sortie", 3.0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The sentinel must not reach the database, where -1 would be a stock of its own.
        const qint64 p = produit(QString::fromLatin1(c.nom), c.stock,
                                 c.stockX2 < 0 ? std::nullopt : std::optional<qint64>(c.stockX2));
        FixationStockProduit fixation;
        fixation.produitId = p;
        fixation.cibleX2 = c.cibleX2;
        // Only the descriptive movement is taken from `changement`; the empty read, the change of
        // 1 and the guard are dropped, since setting a figure needs none of them.
        fixation.mouvement = changement(p, {}, 1, GardeStock::Aucune).mouvement;
        const StockFixe fixe = db().transaction(
            [&](DatabaseExecutor& txn) { return primitive.fixerDansTransaction(txn, 1, 1, fixation); });
        // `trouve` tells that the product exists for the pair, not that something was written: it
        // is true for "10 to 10" as well.
        EXPECT_TRUE(fixe.trouve);
        EXPECT_DOUBLE_EQ(fixe.avant.stock.toDouble(), c.stock);
        const StockProduitLu apres = stocke(p);
        EXPECT_DOUBLE_EQ(apres.stock.toDouble(), c.cibleX2 / 2.0);
        // Null is mapped to -1 so that it can be compared. Without a movement the column must be
        // as it started; with one it holds the target, even 0 on a row that had no half units.
        EXPECT_EQ(apres.stockX2.isNull() ? -1 : apres.stockX2.toLongLong(),
                  c.sens ? c.cibleX2 : (c.stockX2 < 0 ? -1 : c.stockX2));
        EXPECT_EQ(mouvementsDe(p), c.sens ? 1 : 0);
        EXPECT_EQ(fixe.mouvement.has_value(), c.sens != nullptr);
        if (!c.sens)
            continue;
        const SqlRow m = ligne(QStringLiteral("SELECT * FROM mouvements_stock WHERE produitId = ?"), {p});
        EXPECT_EQ(m.value(QStringLiteral("sens")).toString(), QString::fromLatin1(c.sens));
        // The quantity is the size of the difference: from 20 to 15 is 5 half units, so 2.5 units
        // out.
        EXPECT_DOUBLE_EQ(m.value(QStringLiteral("quantite")).toDouble(), c.quantite);
        EXPECT_DOUBLE_EQ(m.value(QStringLiteral("stockAvant")).toDouble(), c.stock);
        EXPECT_EQ(m.value(QStringLiteral("stockApresX2")).toLongLong(), c.cibleX2);
        EXPECT_EQ(m.value(QStringLiteral("typeMouvement")).toString(), QStringLiteral("inventaire"));
    }
}

TEST_F(StockProduit, SettingTheStockRefusesANegativeFigureAndAnotherPairsProduct) {
    const qint64 ailleurs =
        produit(QStringLiteral("Ailleurs"), 5.0, 10, false, nouvelEtablissement(QStringLiteral("B")));
    const qint64 p = produit(QStringLiteral("Sel"), 5.0, 10);
    // Returns the whole result, so that a product not found can be told from a target refused by
    // an exception.
    const auto fixer = [&](qint64 produitId, qint64 cibleX2) {
        FixationStockProduit fixation;
        fixation.produitId = produitId;
        fixation.cibleX2 = cibleX2;
        fixation.mouvement = changement(produitId, {}, 1, GardeStock::Aucune).mouvement;
        return db().transaction(
            [&](DatabaseExecutor& txn) { return primitive.fixerDansTransaction(txn, 1, 1, fixation); });
    };
    // Another establishment's product is reported as not found and does not throw, unlike the
    // negative target below.
    EXPECT_FALSE(fixer(ailleurs, 2).trouve);
    EXPECT_EQ(stocke(ailleurs).stockX2.toLongLong(), 10);
    // A target of 0 is a valid figure; -1 is the first one below the limit.
    EXPECT_THROW(fixer(p, -1), ArgumentInvalideError);
    EXPECT_EQ(stocke(p).stockX2.toLongLong(), 10);
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0);
}

} // namespace
