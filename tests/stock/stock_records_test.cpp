/*
 * Pins how stock movements and lots are converted to and from key-value maps, and how a lot's
 * status is worked out. The record tests need no database: they feed hand-made maps to fromMap,
 * then check the fallbacks, the required product id and the exact set of keys toMap returns. The
 * status test passes a fixed present time, so its results do not depend on the day it runs.
 */
#include "core/zelvan_exception.h"
#include "stock/lot.h"
#include "stock/mouvement_stock.h"
#include "stock/statuts_lot.h"

#include <gtest/gtest.h>

using namespace zelvan;

TEST(MouvementStockRecord, FromMapFallsBackForARemotePayloadWithoutTypeOrDirection) {
    // A whole number held as a double is accepted as an id, and 2 is chosen for the flag because
    // an ordinary truth test would read it as true.
    const MouvementStock m = MouvementStock::fromMap({{"produitId", 7.0}, {"quantite", 2}, {"annule", 2}});
    EXPECT_EQ(m.produitId, 7);
    EXPECT_EQ(m.typeMouvement, QStringLiteral("autre"));
    EXPECT_EQ(m.sens, QStringLiteral("neutre"));
    EXPECT_DOUBLE_EQ(m.quantite, 2.0);
    EXPECT_FALSE(m.annule) << "only the stored number 1 means cancelled";
    EXPECT_FALSE(m.id.has_value());
    EXPECT_FALSE(m.quantiteX2.has_value());
    EXPECT_EQ(m.dateMouvement, QString());
    // The product id has no fallback: a movement that names no product is rejected, unlike one
    // that lacks a type or direction.
    EXPECT_THROW(MouvementStock::fromMap({{"quantite", 1}}), ArgumentError);
}

TEST(MouvementStockRecord, ToMapGivesTheTwentyOneKeysAndSurvivesARoundTrip) {
    MouvementStock m;
    m.produitId = 3;
    m.typeMouvement = QStringLiteral("vente");
    m.sens = QStringLiteral("sortie");
    // The figures agree with each other: 4 - 1.5 = 2.5, and in half units 8 - 3 = 5.
    m.quantite = 1.5;
    m.stockAvant = 4;
    m.stockApres = 2.5;
    m.quantiteX2 = 3;
    m.stockAvantX2 = 8;
    m.stockApresX2 = 5;
    m.dateMouvement = QStringLiteral("2026-03-01T10:00:00.000001");
    m.sourceId = 99;
    m.annule = true;
    const QVariantMap carte = m.toMap();
    EXPECT_EQ(carte.size(), 21);
    for (const auto& champ : MouvementStock::champs())
        EXPECT_TRUE(carte.contains(champ)) << champ.toStdString();
    // Unset optional fields keep their key with a null value, so the map has the same 21 keys
    // whatever is filled in.
    EXPECT_TRUE(carte.value("id").isNull());
    EXPECT_TRUE(carte.value("mouvementLieId").isNull());
    // The flag is written as the number 1, the one value fromMap reads back as cancelled.
    EXPECT_EQ(carte.value("annule"), 1);

    // The movement has no id until copyWith supplies 42, which lets the round trip cover the id as
    // well.
    const MouvementStock relu = MouvementStock::fromMap(m.copyWith(42).toMap());
    EXPECT_EQ(relu.id, 42);
    EXPECT_EQ(relu.stockApresX2, 5);
    EXPECT_EQ(relu.sourceId, 99);
    EXPECT_TRUE(relu.annule);
    EXPECT_EQ(relu.dateMouvement, m.dateMouvement);
    EXPECT_EQ(MouvementStock::typesMouvement().size(), 16);
}

TEST(LotRecord, FromMapReadsDatesWithTheirFallbacks) {
    // Each date takes a different path: unreadable text and the absent dateCreation both give the
    // default date, an empty expiry gives no value, and a plain day is parsed.
    const Lot l = Lot::fromMap({{"produitId", 4},
                                {"numeroLot", QVariant()},
                                {"dateEntree", "pas une date"},
                                {"datePeremption", ""},
                                {"dateFabrication", "2026-01-05"},
                                {"statut", QVariant()},
                                {"quantiteDisponible", 3}});
    EXPECT_EQ(l.dateEntree, Lot::dateParDefaut());
    EXPECT_EQ(l.dateCreation, Lot::dateParDefaut());
    EXPECT_FALSE(l.datePeremption.has_value());
    ASSERT_TRUE(l.dateFabrication.has_value());
    EXPECT_EQ(l.dateFabrication->date(), QDate(2026, 1, 5));
    EXPECT_EQ(l.statut, QStringLiteral("actif"));
    EXPECT_EQ(l.numeroLot, QString());
    EXPECT_FALSE(l.produitNom.has_value());
    EXPECT_DOUBLE_EQ(l.quantiteDisponible, 3.0);
    EXPECT_EQ(Lot::fromMap({{"produitId", 4}, {"produitNom", "Lait"}}).produitNom, QStringLiteral("Lait"));
    EXPECT_THROW(Lot::fromMap({{"numeroLot", "A"}}), ArgumentError);
}

TEST(LotRecord, ToMapHasTwelveKeysAndCopyWithChangesOnlyWhatIsGiven) {
    Lot l = Lot::fromMap({{"id", 9},
                          {"produitId", 4},
                          {"numeroLot", "L-1"},
                          {"quantiteDisponible", 5.5},
                          {"dateEntree", "2026-02-01T08:00:00.000"},
                          {"datePeremption", "2026-06-30"},
                          {"fournisseurId", 2},
                          {"produitNom", "Lait"}});
    const QVariantMap m = l.toMap();
    EXPECT_EQ(m.size(), 12);
    // The product name is set on this lot, yet toMap leaves it out: it is read from a map but not
    // written back.
    EXPECT_FALSE(m.contains("produitNom"));
    EXPECT_FALSE(m.contains("syncId"));
    EXPECT_TRUE(m.value("dateFabrication").isNull());
    EXPECT_EQ(m.value("dateEntree"), QStringLiteral("2026-02-01T08:00:00.000"));
    // A date given without a time comes back as midnight with milliseconds.
    EXPECT_EQ(m.value("datePeremption"), QStringLiteral("2026-06-30T00:00:00.000"));

    // An empty optional leaves its field alone, while 0.0 is a real new value. A copy that took
    // zero for "not given" would keep 5.5.
    const Lot copie = l.copyWith(std::nullopt, 0.0, StatutsLot::epuise());
    EXPECT_DOUBLE_EQ(copie.quantiteDisponible, 0.0);
    EXPECT_EQ(copie.statut, QStringLiteral("epuise"));
    EXPECT_EQ(copie.numeroLot, QStringLiteral("L-1"));
    EXPECT_EQ(copie.id, 9);
    EXPECT_EQ(copie.fournisseurId, 2);
    EXPECT_EQ(copie.datePeremption, l.datePeremption);
    EXPECT_DOUBLE_EQ(l.quantiteDisponible, 5.5) << "the original is unchanged";
}

TEST(StatutsLot, StatusFollowsQuantityThenCalendarDays) {
    // The afternoon hour matters: midnight of 10 May is already past at 14:00, so a comparison of
    // instants instead of days would wrongly call that lot expired.
    const QDateTime maintenant(QDate(2026, 5, 10), QTime(14, 0), Qt::LocalTime);
    const auto jour = [](int j, QTime h = QTime(0, 0)) {
        return std::optional<QDateTime>(QDateTime(QDate(2026, 5, j), h, Qt::LocalTime));
    };
    // The first case meets two conditions at once, no quantity and a past date, and shows that
    // exhaustion wins over expiry.
    const struct {
        const char* cas;
        std::optional<QDateTime> peremption;
        double quantite;
        const char* statut;
    } cas[] = {
        {"empty and expired is exhausted", jour(1), 0, "epuise"},
        {"negative quantity", std::nullopt, -1, "epuise"},
        {"half a unit without expiry", std::nullopt, 0.5, "actif"},
        {"expiry today at midnight", jour(10), 3, "actif"},
        {"expiry today late evening", jour(10, QTime(23, 59)), 3, "actif"},
        {"expiry yesterday late evening", jour(9, QTime(23, 59)), 3, "expire"},
        {"expiry tomorrow", jour(11), 3, "actif"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        EXPECT_EQ(StatutsLot::calculer(c.peremption, c.quantite, maintenant), QString::fromUtf8(c.statut));
    }
    // The next day, a lot expiring today becomes expired.
    EXPECT_EQ(StatutsLot::calculer(jour(10), 3, maintenant.addDays(1)), QStringLiteral("expire"));
    // Without an injected time, the present is used.
    EXPECT_EQ(StatutsLot::calculer(QDateTime::currentDateTime().addDays(-2), 1), QStringLiteral("expire"));
}
