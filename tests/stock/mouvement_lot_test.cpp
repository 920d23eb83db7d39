/*
 * Checks the primitive that changes or creates one lot row, reading the row back from the database
 * after each call. Changes are counted in half units and carry both the quantity the writer read
 * and a guard that decides whether a lot altered since then may still be written. A refused change
 * either returns an empty optional or throws, and the row must then be exactly as before.
 * Table-driven cases cover changes and creations, and a separate test covers half units and lots
 * outside the caller's scope.
 */
#include "core/database_connection.h"
#include "core/date_iso.h"
#include "stock/lot_exception.h"
#include "stock/lots_fixture.h"
#include "stock/mouvement_lot.h"

#include <optional>

using namespace zelvan;

namespace {

// Adds to the fixture a way to build a change, apply it in its own transaction and take a snapshot
// of the row.
class MouvementLotTest : public zelvan::test::LotsFixture {
protected:
    // Quantities stay QVariant so that a NULL can be told from 0. The defaulted comparison covers
    // all four columns, so "nothing written" includes the status and the modification date.
    struct LotStocke {
        QVariant quantite;
        QVariant quantiteX2;
        QString statut;
        QString modification;
        bool operator==(const LotStocke&) const = default;
    };
    LotStocke stocke(qint64 lotId) {
        const SqlRow l = ligne(QStringLiteral("SELECT quantiteDisponible, quantiteDisponibleX2, statut, "
                                              "dateModification FROM lots WHERE id = ?"),
                               {lotId});
        return {l.value(QStringLiteral("quantiteDisponible")),
                l.value(QStringLiteral("quantiteDisponibleX2")), l.value(QStringLiteral("statut")).toString(),
                l.value(QStringLiteral("dateModification")).toString()};
    }
    // `variationX2` is in half units, so -4 takes 2 units. `produitId` keeps its default unless a
    // test sets it. `instant` and `horodatage` give the same moment, and the latter is what the
    // row should show as its modification date.
    ChangementLot changementDe(qint64 lotId, const QVariant& lu, qint64 variationX2, GardeLot garde,
                               std::optional<int> peremption = std::nullopt) {
        ChangementLot c;
        c.lotId = lotId;
        c.quantiteLue = lu;
        c.variationX2 = variationX2;
        c.garde = garde;
        c.demiUnitesAdmises = true;
        if (peremption)
            c.datePeremption = DateIso::lire(jour(*peremption));
        c.instant = maintenant();
        c.horodatage = QStringLiteral("2026-12-15T14:30:00.000");
        return c;
    }
    // Acts for enterprise 1 and establishment 1. An empty result means that no row was written; an
    // exception passes through to the test.
    std::optional<LotApresChangement> appliquer(const ChangementLot& c) {
        return base.db().transaction(
            [&](DatabaseExecutor& txn) { return primitive.appliquerDansTransaction(txn, 1, 1, c); });
    }

    MouvementLot primitive;
};

// Each road's change as a table: what the lot held, what the writer read, the change and its
// guard; what the lot holds after, or that nothing was written.
TEST_F(MouvementLotTest, EachChangeWritesFromTheStoredQuantityOrWritesNothing) {
    // `stockee` is what the row holds and `lue` what the writer believes it holds; a difference
    // between them plays the part of another writer. `apres` is in units, unlike `variationX2`.
    struct Cas {
        const char* nom;
        double stockee;
        double lue;
        qint64 variationX2;
        GardeLot garde;
        std::optional<int> peremption;
        bool ecrit;
        double apres;
        const char* statut;
    };
    // The guards part ways when the row holds 4 but 5 was read. Suffisant takes 2 units from the
    // stored 4 and leaves 2, not the 3 that the read figure would give; InchangeDepuisLecture
    // writes nothing. With only 1 stored, Suffisant refuses as well. The last case changes nothing
    // yet moves 2.3 to 2.5, since 4.6 half units round to 5.
    const Cas cas[] = {
        {"a sale taking all of the lot", 5, 5, -10, GardeLot::Suffisant, 30, true, 0, "epuise"},
        {"a sale taking part of it", 5, 5, -4, GardeLot::Suffisant, 30, true, 3, "actif"},
        {"a sale of half a unit", 2.5, 2.5, -1, GardeLot::Suffisant, std::nullopt, true, 2, "actif"},
        {"a sale of more than it holds", 2, 2, -6, GardeLot::Suffisant, 30, false, 2, "actif"},
        {"a sale after another writer, still covered", 4, 5, -4, GardeLot::Suffisant, 30, true, 2, "actif"},
        {"a sale after another writer, no longer covered", 1, 5, -4, GardeLot::Suffisant, 30, false, 1,
         "actif"},
        {"a cancellation giving units back to an expired lot", 0, 0, 4, GardeLot::Suffisant, -2, true, 2,
         "expire"},
        {"an adjustment on what was read", 5, 5, 3, GardeLot::InchangeDepuisLecture, 30, true, 6.5, "actif"},
        {"an adjustment whose lot changed since it was read", 4, 5, 3, GardeLot::InchangeDepuisLecture, 30,
         false, 4, "actif"},
        {"an adjustment to nothing", 3, 3, -6, GardeLot::InchangeDepuisLecture, 30, true, 0, "epuise"},
        {"a lot an older version left off the grid", 2.3, 2.3, 0, GardeLot::InchangeDepuisLecture, 30, true,
         2.5, "actif"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new product for each case keeps the lots apart, although all are numbered L1 in one
        // database.
        const qint64 p = produit(QString::fromLatin1(c.nom), c.stockee);
        const qint64 l = lot(p, QStringLiteral("L1"), c.stockee, c.peremption);
        const LotStocke avant = stocke(l);
        // The change carries the same expiry date as the stored lot. This is how 2 units given
        // back to a lot two days past its date end as "expire" and not "actif".
        const auto ecrit = appliquer(changementDe(l, c.lue, c.variationX2, c.garde, c.peremption));
        EXPECT_EQ(ecrit.has_value(), c.ecrit);
        const LotStocke apres = stocke(l);
        if (!c.ecrit) {
            EXPECT_EQ(apres, avant) << "nothing written";
            continue;
        }
        EXPECT_DOUBLE_EQ(apres.quantite.toDouble(), c.apres);
        // For 6.5 units the doubled column must be 13.
        EXPECT_EQ(apres.quantiteX2.toLongLong(), qRound64(c.apres * 2)) << "both columns move together";
        EXPECT_EQ(apres.statut, QString::fromLatin1(c.statut));
        EXPECT_EQ(apres.modification, QStringLiteral("2026-12-15T14:30:00.000"));
        EXPECT_EQ(ecrit->statut, apres.statut);
        // The result is computed from what was read; here the read was the stored figure.
        if (c.stockee == c.lue) {
            EXPECT_DOUBLE_EQ(ecrit->quantite, c.apres);
            EXPECT_EQ(ecrit->apresX2, qRound64(c.apres * 2));
        }
    }
}

TEST_F(MouvementLotTest, RefusesAHalfUnitOfAWholeUnitProductAndAnotherProductsLot) {
    const qint64 p = produit(QStringLiteral("Savon"), 4);
    const qint64 l = lot(p, QStringLiteral("L1"), 4, 30);
    const LotStocke avant = stocke(l);
    // Half a unit, on a product that the next line declares sold by whole units.
    ChangementLot demi = changementDe(l, 4.0, -1, GardeLot::Suffisant);
    demi.demiUnitesAdmises = false;
    EXPECT_THROW(appliquer(demi), LotException);
    // The exception must leave the row untouched, its modification date included.
    EXPECT_EQ(stocke(l), avant);
    // Two half units make a whole one, so the same change now passes and the lot goes from 4 to 3.
    demi.variationX2 = -2;
    EXPECT_TRUE(appliquer(demi)) << "a whole unit of the same product goes";

    // The quantity read, 3, matches the row and covers the sale, so the wrong product id is the
    // sole ground for refusal. It gives an empty result, not an exception.
    ChangementLot autreProduit = changementDe(l, 3.0, -2, GardeLot::Suffisant);
    autreProduit.produitId = p + 1;
    EXPECT_FALSE(appliquer(autreProduit));
    // The final argument puts the lot in establishment 2, while `appliquer` acts for establishment
    // 1.
    const qint64 ailleurs = lot(produit(QStringLiteral("Ailleurs"), 2), QStringLiteral("L9"), 2, 30,
                                QStringLiteral("2026-12-01T08:00:00.000"), 100, 2);
    EXPECT_FALSE(appliquer(changementDe(ailleurs, 2.0, -2, GardeLot::Suffisant)))
        << "a lot of another establishment is not this pair's";
    // Still 3: of the changes tried on this lot, just the whole unit went through.
    EXPECT_DOUBLE_EQ(stocke(l).quantite.toDouble(), 3.0);
}

TEST_F(MouvementLotTest, ACreatedLotTakesTheStatusOfItsQuantityAndAnEmptyOneNoTwin) {
    const qint64 p = produit(QStringLiteral("Lait"), 0);
    struct Cas {
        const char* numero;
        double quantite;
        std::optional<int> peremption;
        const char* statut;
        QVariant x2;
    };
    // An empty lot gets NULL in the doubled column, not 0, and is "epuise" despite its future
    // date. 3.5 gives 7. A lot that expired yesterday starts as "expire" although it holds 2
    // units.
    const Cas cas[] = {
        {"VIDE", 0, 30, "epuise", QVariant()},
        {"PLEIN", 3.5, 30, "actif", QVariant(qint64(7))},
        {"PERIME", 2, -1, "expire", QVariant(qint64(4))},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.numero);
        NouveauLot n;
        n.syncId = QStringLiteral("batch-") + QString::fromLatin1(c.numero);
        n.produitId = p;
        n.numeroLot = QString::fromLatin1(c.numero);
        n.quantite = c.quantite;
        n.dateEntree = QStringLiteral("2026-12-15T14:30:00.000");
        if (c.peremption)
            n.datePeremption = DateIso::lire(jour(*c.peremption));
        n.dateCreation = n.dateModification = n.dateEntree;
        n.entrepriseId = 1;
        n.etablissementId = 1;
        // The reference moment for expiry; an offset of -1 day falls before it.
        n.instant = maintenant();
        const qint64 id = base.db().transaction(
            [&](DatabaseExecutor& txn) { return primitive.creerDansTransaction(txn, n); });
        const LotStocke cree = stocke(id);
        EXPECT_DOUBLE_EQ(cree.quantite.toDouble(), c.quantite);
        // Compared as QVariant, because converting to a number would turn the expected NULL into
        // 0.
        EXPECT_EQ(cree.quantiteX2, c.x2);
        EXPECT_EQ(cree.statut, QString::fromLatin1(c.statut));
    }
}

} // namespace
