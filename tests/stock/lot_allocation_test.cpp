/*
 * Checks how lots are chosen for a sale, consumed and given back, against the database set up by
 * LotsFixture. The FEFO and manual strategies turn a requested quantity into a list of
 * LotConsomme. consommerAllocationsDansTransaction takes that list out of the lots and writes a
 * trace in details_vente_lots, from which restaurerLotsDansTransaction later refills the lots of a
 * sale. These calls run inside a transaction that the caller opens, so a LotException leaving the
 * block undoes its writes. Refusals are compared by their full message, which is what tells one
 * case from another.
 */
#include "lots_fixture.h"

#include "core/database_connection.h"
#include "stock/fefo_lot_selection_strategy.h"
#include "stock/lot_exception.h"
#include "stock/manual_lot_selection_strategy.h"

using namespace zelvan;

namespace {

// Gives the tests short calls that open the transaction the service and strategies need. The
// database, clock, context and lot service come from the base fixture.
class LotAllocation : public zelvan::test::LotsFixture {
protected:
    // Returns the allocation without consuming any stock. It isn't read-only, though: a lot past
    // its date can get its new status stored along the way, and the commit keeps it.
    QList<AllocationLotFefo> fefo(qint64 produitId, double quantite) {
        return base.db().transaction([&](DatabaseExecutor& tx) {
            return lots.preparerAllocationFefoDansTransaction(tx, produitId, QStringLiteral("Lait"),
                                                              quantite);
        });
    }
    // Returns an empty string when the request is accepted. The expected messages aren't empty, so
    // an unexpected success shows up as a mismatch.
    QString refusFefo(qint64 produitId, double quantite) {
        try {
            fefo(produitId, quantite);
        } catch (const LotException& e) {
            return e.message();
        }
        return {};
    }
    // Lets a LotException through, unlike refusFefo, so a caller expecting a refusal has to catch
    // it.
    QList<LotConsomme> manuel(qint64 produitId, const QList<LotConsomme>& choix, double quantite) {
        ManualLotSelectionStrategy strategie(contexte, horlogeLots);
        return base.db().transaction([&](DatabaseExecutor& tx) {
            return strategie.selectionnerLots(tx, produitId, QStringLiteral("Lait"), choix, quantite);
        });
    }
};

} // namespace

// A request of 4 takes 2 from B (3 days), 1 from A (10 days) and the last 1 from the undated C,
// leaving 4 there.
TEST_F(LotAllocation, FefoTakesTheSoonestDatedLotsFirstThenUndatedOnes) {
    const qint64 p = produit(QStringLiteral("Lait"), 8);
    // After the number come the quantity and the expiry offset in days, with nullopt for an
    // undated lot. A is created before B, so the expected order can't come from creation order.
    const qint64 a = lot(p, QStringLiteral("A"), 1, 10);
    const qint64 b = lot(p, QStringLiteral("B"), 2, 3);
    const qint64 c = lot(p, QStringLiteral("C"), 5, std::nullopt);

    FefoLotSelectionStrategy strategie(lots);
    const QList<LotConsomme> choix = base.db().transaction([&](DatabaseExecutor& tx) {
        // The hand-picked list is ignored by FEFO.
        return strategie.selectionnerLots(tx, p, QStringLiteral("Lait"), {LotConsomme{c, 4, {}, {}}}, 4);
    });
    ASSERT_EQ(choix.size(), 3);
    EXPECT_EQ(choix[0].lotId, b);
    EXPECT_DOUBLE_EQ(choix[0].quantite, 2);
    EXPECT_EQ(choix[0].numeroLot, QStringLiteral("B"));
    ASSERT_TRUE(choix[0].datePeremption.has_value());
    // Offsets count from the fixture's clock, not the machine's, so the expected date has to be
    // built from maintenant().
    EXPECT_EQ(choix[0].datePeremption->date(), maintenant().date().addDays(3));
    EXPECT_EQ(choix[1].lotId, a);
    EXPECT_DOUBLE_EQ(choix[1].quantite, 1);
    EXPECT_EQ(choix[2].lotId, c);
    EXPECT_DOUBLE_EQ(choix[2].quantite, 1);
    EXPECT_FALSE(choix[2].datePeremption.has_value());
}

// The three lots share an expiry day, so the entry date has to decide, and then the id for the two
// that also share their entry date.
TEST_F(LotAllocation, FefoBreaksTiesByEntryDateThenId) {
    const qint64 p = produit(QStringLiteral("Lait"), 8);
    // The latest entry is created first and so has the lowest id. Sorting by id alone would
    // wrongly put it in front.
    const qint64 tardif = lot(p, QStringLiteral("T"), 1, 5, QStringLiteral("2026-12-10T08:00:00.000"));
    const qint64 premier = lot(p, QStringLiteral("P1"), 1, 5, QStringLiteral("2026-12-02T08:00:00.000"));
    const qint64 second = lot(p, QStringLiteral("P2"), 1, 5, QStringLiteral("2026-12-02T08:00:00.000"));
    // Asking for 3 from three lots of 1 forces each of them into the result and shows the full
    // order.
    const auto allocations = fefo(p, 3);
    ASSERT_EQ(allocations.size(), 3);
    EXPECT_EQ(allocations[0].lot.id, premier);
    EXPECT_EQ(allocations[1].lot.id, second);
    EXPECT_EQ(allocations[2].lot.id, tardif);
}

// A lot can still be sold on its expiry day and is excluded from the day after.
TEST_F(LotAllocation, FefoUsesTodaysLotAndStoresYesterdaysAsExpired) {
    const qint64 p = produit(QStringLiteral("Lait"), 4);
    const qint64 hier = lot(p, QStringLiteral("H"), 2, -1);
    const qint64 aujourdhui = lot(p, QStringLiteral("J"), 2, 0);
    // Yesterday's lot has the earlier date and would be taken first if expired lots weren't left
    // out.
    const auto allocations = fefo(p, 2);
    ASSERT_EQ(allocations.size(), 1);
    EXPECT_EQ(allocations[0].lot.id, aujourdhui);
    EXPECT_EQ(allocations[0].lot.statut, QStringLiteral("actif"));
    // The allocation itself stored this status. The quantity stays at 2: expiring a lot doesn't
    // remove its units.
    EXPECT_EQ(statutLot(hier), QStringLiteral("expire"));
    EXPECT_DOUBLE_EQ(quantiteLot(hier), 2);
}

// Empty lots don't count, so the first case reads as "all expired" although a lot with a later
// date exists at quantity 0. Without units anywhere, the message says that no valid lot is
// available.
TEST_F(LotAllocation, FefoRefusalsNameTheCaseAndItsQuantities) {
    struct Cas {
        const char* nom;
        QList<std::pair<double, std::optional<int>>> stock; // quantity, expiry offset
        double demande;
        QString message;
    };
    // The quantity reported as available covers valid lots: 1 + 0.5 gives 1.50, leaving out the 4
    // expired units. Whole quantities are printed without decimals and others with two, as in "1"
    // against "2.50".
    const Cas cas[] = {
        {"only expired lots hold units",
         {{2, -3}, {0, 10}},
         1,
         QStringLiteral("Impossible de vendre Lait : tous les lots disponibles sont expirés.")},
        {"no lot holds units",
         {{0, 10}},
         1,
         QStringLiteral("Impossible de vendre Lait : aucun lot valide disponible.")},
        {"no lot at all", {}, 1, QStringLiteral("Impossible de vendre Lait : aucun lot valide disponible.")},
        {"valid lots hold too little",
         {{1, 10}, {0.5, std::nullopt}, {4, -1}},
         2,
         QStringLiteral(
             "Stock disponible par lots insuffisant pour le produit Lait. Disponible : 1.50. Demandé : 2.")},
        {"fractional request",
         {{1, 10}},
         2.5,
         QStringLiteral(
             "Stock disponible par lots insuffisant pour le produit Lait. Disponible : 1. Demandé : 2.50.")},
        {"nothing asked", {{1, 10}}, 0, QStringLiteral("La quantité à consommer doit être positive.")},
    };
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new product for each case keeps the lots of earlier cases out of the count. The
        // messages still say "Lait" and not "Lait 1", because they use the name passed to the
        // call, not the stored one.
        const qint64 p = produit(QStringLiteral("Lait %1").arg(++n), 10);
        int i = 0;
        for (const auto& [quantite, peremption] : c.stock) {
            lot(p, QStringLiteral("L%1").arg(++i), quantite, peremption);
        }
        EXPECT_EQ(refusFefo(p, c.demande), c.message);
    }
}

TEST_F(LotAllocation, FefoAcceptsARequestWithinTheTolerance) {
    const qint64 p = produit(QStringLiteral("Lait"), 4);
    lot(p, QStringLiteral("A"), 1.5, 2);
    lot(p, QStringLiteral("B"), 0.5, 4);
    // The request exceeds the 2 units held by 0.0000005 and still passes. The allocations add up
    // to what the lots hold, 1.5 + 0.5, not to the requested figure.
    const auto allocations = fefo(p, 2.0000005);
    ASSERT_EQ(allocations.size(), 2);
    EXPECT_DOUBLE_EQ(allocations[0].quantite, 1.5);
    EXPECT_DOUBLE_EQ(allocations[1].quantite, 0.5);
}

// Several choices break more than one rule, and the expected message shows which check comes
// first. Moving a check in the strategy can therefore change what the seller reads, even if the
// same choices are refused.
TEST_F(LotAllocation, ManualChoiceRefusalsComeInOrder) {
    const qint64 p = produit(QStringLiteral("Lait"), 20);
    const qint64 autre = produit(QStringLiteral("Eau"), 20);
    const qint64 a = lot(p, QStringLiteral("A"), 3, 10);
    const qint64 expire = lot(p, QStringLiteral("X"), 3, -2);
    const qint64 vide = lot(p, QStringLiteral("V"), 0, 5);
    const qint64 videExpire = lot(p, QStringLiteral("VX"), 0, -5);
    const qint64 ailleurs = lot(autre, QStringLiteral("E"), 3, 10);
    struct Cas {
        const char* nom;
        QList<LotConsomme> choix;
        double quantite;
        QString message;
    };
    // Leaves the lot number and the date empty, as the strategy looks the lot up by id and fills
    // in the number itself.
    const auto pris = [](qint64 id, double q) { return LotConsomme{id, q, {}, {}}; };
    // The choice 0.3 + 0.7 adds up to 1 and includes an expired lot, yet the half-unit message
    // wins, so the grid is checked before the lot's state. The 3.5 case is on the grid and matches
    // its sum, so it gets as far as the comparison with the 3 units held. A lot of another product
    // is reported like one that no longer exists.
    const Cas cas[] = {
        {"empty", {}, 1, QStringLiteral("Sélectionnez au moins un lot.")},
        {"zero quantity before the duplicate",
         {pris(a, 0), pris(a, 1)},
         1,
         QStringLiteral("Une quantité de lot est invalide.")},
        {"off the half-unit grid even when the sum matches",
         {pris(a, 0.3), pris(expire, 0.7)},
         1,
         QStringLiteral("Une quantité de lot doit être un multiple de 0,5.")},
        {"duplicate even when the sum matches",
         {pris(a, 1), pris(a, 1)},
         2,
         QStringLiteral("Un même lot ne peut être sélectionné deux fois.")},
        {"sum differs",
         {pris(a, 1)},
         2,
         QStringLiteral("La somme des lots sélectionnés ne correspond plus à la quantité vendue pour Lait.")},
        {"lot of another product",
         {pris(ailleurs, 1)},
         1,
         QStringLiteral("Un lot sélectionné n’existe plus. Recommencez la sélection.")},
        {"expired", {pris(expire, 1)}, 1, QStringLiteral("Le lot X est expiré.")},
        {"exhausted", {pris(vide, 1)}, 1, QStringLiteral("Le lot V est épuisé.")},
        {"exhausted and expired reads as exhausted",
         {pris(videExpire, 1)},
         1,
         QStringLiteral("Le lot VX est épuisé.")},
        {"more than the lot holds",
         {pris(a, 3.5)},
         3.5,
         QStringLiteral("La quantité disponible du lot A a changé (disponible : 3.0).")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        try {
            manuel(p, c.choix, c.quantite);
            // Reached when nothing was thrown. ADD_FAILURE records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "accepted";
        } catch (const LotException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    const auto ok = manuel(p, {pris(a, 2.5)}, 2.5);
    ASSERT_EQ(ok.size(), 1);
    EXPECT_EQ(ok[0].numeroLot, QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(ok[0].quantite, 2.5);
    EXPECT_DOUBLE_EQ(quantiteLot(a), 3) << "the manual check writes nothing";
}

// Consumption has three effects: it lowers the quantity with its half-unit twin, marks an emptied
// lot "epuise", and writes one trace row for each lot used.
TEST_F(LotAllocation, ConsumptionToExactlyZeroExhaustsTheLotAndKeepsTheTrace) {
    const qint64 p = produit(QStringLiteral("Lait"), 4);
    // The spaces around this number matter below: the trace is expected to hold it trimmed, as
    // "A".
    const qint64 a = lot(p, QStringLiteral(" A "), 2, 10);
    // Taking 1 leaves 0.0000004, a rest small enough to count as nothing.
    const qint64 b = lot(p, QStringLiteral("B"), 1.0000004, 20);
    const QList<qint64> lignes = vente(p, {3});
    base.db().transaction([&](DatabaseExecutor& tx) {
        // The allocated quantities must add up to the line's quantity, here 2 + 1 = 3, or the call
        // is refused.
        lots.consommerAllocationsDansTransaction(tx, {LotConsomme{a, 2, {}, {}}, LotConsomme{b, 1, {}, {}}},
                                                 lignes[0], 3);
    });
    const SqlRow lotA = ligne(QStringLiteral("SELECT * FROM lots WHERE id = ?"), {a});
    EXPECT_EQ(lotA.value(QStringLiteral("quantiteDisponible")).toDouble(), 0.0);
    EXPECT_EQ(lotA.value(QStringLiteral("quantiteDisponibleX2")).toLongLong(), 0);
    EXPECT_EQ(lotA.value(QStringLiteral("statut")).toString(), QStringLiteral("epuise"));
    // A rest within the tolerance is stored as exactly 0.
    EXPECT_EQ(quantiteLot(b), 0.0);
    const SqlRows trace = base.db().rawQuery(QStringLiteral(
        "SELECT lotId, quantite, quantiteX2, numeroLot, datePeremption FROM details_vente_lots ORDER BY id"));
    ASSERT_EQ(trace.size(), 2);
    EXPECT_EQ(trace[0].value(QStringLiteral("numeroLot")).toString(), QStringLiteral("A"));
    // The twin column counts half units, so the 2 units taken are stored as 4.
    EXPECT_EQ(trace[0].value(QStringLiteral("quantiteX2")).toLongLong(), 4);
    // The trace keeps the lot's expiry date although the allocation passed none, so it was read
    // from the lot.
    EXPECT_TRUE(trace[0].value(QStringLiteral("datePeremption")).toString().startsWith(jour(10)));
}

TEST_F(LotAllocation, ConsumptionRefusalsRollTheWholeLineBack) {
    const qint64 p = produit(QStringLiteral("Lait"), 4);
    const qint64 a = lot(p, QStringLiteral("A"), 2, 10);
    const qint64 expire = lot(p, QStringLiteral("X"), 2, -1);
    // One sale line serves every case, which works because a refused consumption leaves no trace
    // row on it.
    const qint64 ligneVente = vente(p, {2})[0];
    struct Cas {
        const char* nom;
        QList<LotConsomme> allocations;
        double quantite;
        QString message;
    };
    // The "zero" case passes 0 as the line's quantity too, so the sum matches and the check on the
    // single quantity has to refuse it. In the same way 2.5 against 2.5 passes the sum and fails
    // on the 2 units that the lot holds.
    const Cas cas[] = {
        {"sum below the line",
         {LotConsomme{a, 1, {}, {}}},
         2,
         QStringLiteral("La consommation des lots est incomplète.")},
        {"empty list for a line", {}, 2, QStringLiteral("La consommation des lots est incomplète.")},
        {"more than the lot", {LotConsomme{a, 2.5, {}, {}}}, 2.5, QStringLiteral("Le lot A serait négatif.")},
        {"expired since the choice",
         {LotConsomme{expire, 1, {}, {}}},
         1,
         QStringLiteral("Le lot X n’est plus disponible.")},
        {"gone", {LotConsomme{9999, 1, {}, {}}}, 1, QStringLiteral("Un lot sélectionné n’existe plus.")},
        {"zero", {LotConsomme{a, 0, {}, {}}}, 0, QStringLiteral("Une quantité de lot est invalide.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        try {
            base.db().transaction([&](DatabaseExecutor& tx) {
                lots.consommerAllocationsDansTransaction(tx, c.allocations, ligneVente, c.quantite);
            });
            ADD_FAILURE() << "accepted";
        } catch (const LotException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // Checked after every case, not just at the end, so a partial write is pinned to the case
        // that caused it.
        EXPECT_DOUBLE_EQ(quantiteLot(a), 2);
        EXPECT_EQ(compter(QStringLiteral("details_vente_lots")), 0);
    }
}

// The first line takes 2 from A, the second takes 1 from A and 1 from B, which makes three trace
// rows for two lots. The restore has to add up the rows of a lot before it writes.
TEST_F(LotAllocation, RestoreGivesEachLotBackWhatTheSaleTookInOneUpdate) {
    const qint64 p = produit(QStringLiteral("Lait"), 10);
    const qint64 a = lot(p, QStringLiteral("A"), 3, 5);
    const qint64 b = lot(p, QStringLiteral("B"), 1, 20);
    qint64 venteId = 0;
    const QList<qint64> lignes = vente(p, {2, 2}, &venteId);
    base.db().transaction([&](DatabaseExecutor& tx) {
        lots.consommerAllocationsDansTransaction(tx, {LotConsomme{a, 2, {}, {}}}, lignes[0], 2);
        lots.consommerAllocationsDansTransaction(tx, {LotConsomme{a, 1, {}, {}}, LotConsomme{b, 1, {}, {}}},
                                                 lignes[1], 2);
    });
    // Confirms the starting point: 2 + 1 used up the 3 units of A, so the restore also has to
    // bring its status back.
    ASSERT_DOUBLE_EQ(quantiteLot(a), 0);
    // One of the trace rows lost its half-unit twin, as rows of older versions have.
    base.db().execute(
        QStringLiteral("UPDATE details_vente_lots SET quantiteX2 = NULL WHERE venteDetailId = ?"),
        {lignes[1]});
    // Count the updates of lot A: one per lot, not one per line.
    base.db().execute(QStringLiteral("CREATE TEMP TABLE compte (n INTEGER)"));
    // The trigger adds a row to compte whenever lot A's quantity is updated, so restoring line by
    // line would leave two rows instead of one. The id is joined into the text because SQLite
    // doesn't accept bound parameters inside a trigger.
    base.db().execute(
        QStringLiteral("CREATE TEMP TRIGGER compter_maj AFTER UPDATE OF quantiteDisponible ON lots "
                       "WHEN NEW.id = ") +
        QString::number(a) + QStringLiteral(" BEGIN INSERT INTO compte VALUES (1); END"));

    base.db().transaction([&](DatabaseExecutor& tx) { lots.restaurerLotsDansTransaction(tx, venteId); });

    // Reaching 3 takes 2 from the first line and 1 from the row whose quantiteX2 was set to NULL,
    // so the restore must fall back on quantite there.
    EXPECT_DOUBLE_EQ(quantiteLot(a), 3);
    EXPECT_EQ(ligne(QStringLiteral("SELECT quantiteDisponibleX2 FROM lots WHERE id = ?"), {a})
                  .value(QStringLiteral("quantiteDisponibleX2"))
                  .toLongLong(),
              6);
    EXPECT_EQ(statutLot(a), QStringLiteral("actif"));
    EXPECT_DOUBLE_EQ(quantiteLot(b), 1);
    EXPECT_EQ(compter(QStringLiteral("compte")), 1);
    EXPECT_EQ(compter(QStringLiteral("details_vente_lots")), 3) << "the trace stays";
}

TEST_F(LotAllocation, RestoreRefusesALotThatNoLongerExistsInTheContext) {
    const qint64 p = produit(QStringLiteral("Lait"), 10);
    const qint64 a = lot(p, QStringLiteral("A"), 3, 5);
    qint64 venteId = 0;
    const QList<qint64> lignes = vente(p, {1}, &venteId);
    base.db().transaction([&](DatabaseExecutor& tx) {
        lots.consommerAllocationsDansTransaction(tx, {LotConsomme{a, 1, {}, {}}}, lignes[0], 1);
    });
    // The lot moved to another establishment: the restore must not touch it.
    base.db().execute(QStringLiteral("UPDATE lots SET etablissementId = 99 WHERE id = ?"), {a});
    // The restore looks lots up within the current establishment, so a lot moved elsewhere is
    // treated as missing, and the message gives its id.
    try {
        base.db().transaction([&](DatabaseExecutor& tx) { lots.restaurerLotsDansTransaction(tx, venteId); });
        ADD_FAILURE() << "accepted";
    } catch (const LotException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Le lot n°%1 utilisé par cette vente est introuvable.").arg(a));
    }
    // 3 less the 1 sold: the refused restore added nothing back.
    EXPECT_DOUBLE_EQ(quantiteLot(a), 2);
}

TEST_F(LotAllocation, FefoConsumptionThenRestoreLeavesEveryLotAsItStarted) {
    const qint64 p = produit(QStringLiteral("Lait"), 8);
    const qint64 a = lot(p, QStringLiteral("A"), 1, 10);
    const qint64 b = lot(p, QStringLiteral("B"), 2, 3);
    const qint64 c = lot(p, QStringLiteral("C"), 5, std::nullopt);
    qint64 venteId = 0;
    const QList<qint64> lignes = vente(p, {3, 1}, &venteId);
    FefoLotSelectionStrategy strategie(lots);
    base.db().transaction([&](DatabaseExecutor& tx) {
        // Lines one after the other: the second sees what the first left.
        const double quantites[] = {3, 1};
        // Choosing and consuming must alternate. The first line takes B's 2 and A's 1, so the
        // second finds both empty and takes 1 from C; choosing for both lines beforehand would
        // hand B out twice.
        for (int i = 0; i < 2; ++i) {
            const auto choix = strategie.selectionnerLots(tx, p, QStringLiteral("Lait"), {}, quantites[i]);
            lots.consommerAllocationsDansTransaction(tx, choix, lignes[i], quantites[i]);
        }
    });
    EXPECT_DOUBLE_EQ(quantiteLot(b), 0);
    EXPECT_DOUBLE_EQ(quantiteLot(a), 0);
    EXPECT_DOUBLE_EQ(quantiteLot(c), 4);

    base.db().transaction([&](DatabaseExecutor& tx) { lots.restaurerLotsDansTransaction(tx, venteId); });
    EXPECT_DOUBLE_EQ(quantiteLot(a), 1);
    EXPECT_DOUBLE_EQ(quantiteLot(b), 2);
    EXPECT_DOUBLE_EQ(quantiteLot(c), 5);
    // A and B had become exhausted and must return to "actif" along with their units. C kept stock
    // throughout.
    for (const qint64 id : {a, b, c}) {
        EXPECT_EQ(statutLot(id), QStringLiteral("actif"));
    }
}
