/*
 * Pins down how lots are sorted into expiry categories and how those categories are totalled,
 * using a fixed "today" so that the results don't depend on the day the tests run. The sorting
 * rule is tried alone first, with days, status and quantity given directly. Then whole lists of
 * lots go through calculer(), which derives the days left from the dates, stores the category and
 * status on its own copy of the lot, and adds quantity and value to that category's summary. The
 * last test changes the process time zone to prove that days are counted on the calendar and not
 * as 24-hour blocks.
 */
#include "stock/pilotage_peremption.h"

#include <QByteArray>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Mid-afternoon on purpose: a lot dated the day before at 23:59 is only 14 h 31 min old, which a
// truncated division by 24 hours would count as 0 days instead of -1.
const QDateTime kAujourdhui(QDate(2026, 12, 15), QTime(14, 30), Qt::LocalTime);

// Without a number of days the lot keeps its expiry date unset, which is how the tests build a lot
// that has no date at all.
Lot lotExpirant(std::optional<int> jours, double quantite, double prix = 0,
                const QString& statut = QStringLiteral("actif")) {
    Lot lot;
    lot.id = 1;
    lot.produitId = 1;
    lot.numeroLot = QStringLiteral("L");
    lot.quantiteDisponible = quantite;
    lot.prixAchat = prix;
    lot.statut = statut;
    if (jours) {
        // Late in the day, so that only the calendar day can give the expected count.
        lot.datePeremption = QDateTime(kAujourdhui.date().addDays(*jours), QTime(23, 59), Qt::LocalTime);
    }
    return lot;
}

// Runs a block under another local time zone and puts the previous one back.
class FuseauHoraire {
public:
    // The old value is saved before TZ is overwritten, and tzset() then makes the C library reread
    // the variable.
    explicit FuseauHoraire(const char* zone)
        : m_ancien(qgetenv("TZ")), m_avait(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~FuseauHoraire() {
        if (m_avait) {
            qputenv("TZ", m_ancien);
        } else {
            // Removes the variable when there was none before, since an empty TZ is not the same
            // setting as an absent one.
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray m_ancien;
    bool m_avait;
};

} // namespace

TEST(PilotagePeremption, CategoriesFollowDaysLeftStatusAndQuantity) {
    struct Cas {
        std::optional<int> jours;
        QString statut;
        double quantite;
        CategoriePeremption attendue;
    };
    const QString actif = QStringLiteral("actif");
    // Both sides of each limit are listed: 7 and 8, 30 and 31, 90 and 91, plus -1 and 0 around the
    // expiry day itself, which still counts as critical.
    const Cas cas[] = {
        {-1, actif, 1, CategoriePeremption::expire},
        {0, actif, 1, CategoriePeremption::critique},
        {7, actif, 1, CategoriePeremption::critique},
        {8, actif, 1, CategoriePeremption::surveiller},
        {30, actif, 1, CategoriePeremption::surveiller},
        {31, actif, 1, CategoriePeremption::moyenne},
        {90, actif, 1, CategoriePeremption::moyenne},
        {91, actif, 1, CategoriePeremption::sain},
        {std::nullopt, actif, 1, CategoriePeremption::sansDate},
        // No units wins over everything, even a lot long expired.
        {-400, QStringLiteral("expire"), 0, CategoriePeremption::epuise},
        {std::nullopt, actif, 0, CategoriePeremption::epuise},
        {10, QStringLiteral("epuise"), 3, CategoriePeremption::epuise},
        // A stored "expire" counts even when the days say otherwise.
        {10, QStringLiteral("expire"), 3, CategoriePeremption::expire},
    };
    for (const Cas& c : cas) {
        // The 9999 only labels a missing date in the failure text; categoriser() receives the real
        // optional.
        SCOPED_TRACE(testing::Message() << "jours " << (c.jours ? *c.jours : 9999) << " statut "
                                        << c.statut.toStdString() << " quantite " << c.quantite);
        EXPECT_EQ(PilotagePeremption::categoriser(c.jours, c.statut, c.quantite), c.attendue);
    }
}

TEST(PilotagePeremption, CalculerCountsCalendarDaysAndSumsEachCategory) {
    const QList<Lot> lots{lotExpirant(0, 3, 200), lotExpirant(-1, 2, 50), lotExpirant(5, 1.5, 1000),
                          lotExpirant(std::nullopt, 4, 10), lotExpirant(-30, 0, 10)};
    const PilotagePeremption p = PilotagePeremption::calculer(lots, kAujourdhui);

    // Stops the test here if the size is wrong, because the lines below index into the list.
    ASSERT_EQ(p.lots.size(), 5);
    EXPECT_EQ(p.lots[0].joursRestants, 0);
    EXPECT_EQ(p.lots[0].lot.statut, QStringLiteral("actif"));
    EXPECT_EQ(p.lots[1].joursRestants, -1);
    EXPECT_EQ(p.lots[1].categorie, CategoriePeremption::expire);
    // The status carried is the one computed for today, not the stored "actif".
    EXPECT_EQ(p.lots[1].lot.statut, QStringLiteral("expire"));
    EXPECT_EQ(p.lots[3].joursRestants, std::nullopt);
    EXPECT_EQ(p.lots[4].categorie, CategoriePeremption::epuise);

    // The lots at 0 and 5 days land here: 3 + 1.5 = 4.5 units, worth 3 × 200 + 1.5 × 1000 = 2100.
    EXPECT_EQ(p.synthese(CategoriePeremption::critique), (SynthesePeremption{2, 4.5, 2100.0}));
    EXPECT_EQ(p.synthese(CategoriePeremption::expire), (SynthesePeremption{1, 2.0, 100.0}));
    EXPECT_EQ(p.synthese(CategoriePeremption::sain), SynthesePeremption{});
    // Checked after the lookup above, so it also shows that asking for an absent category returns
    // a zero summary without inserting one.
    EXPECT_FALSE(p.syntheses.contains(CategoriePeremption::sain));
}

TEST(PilotagePeremption, EmptyListGivesEmptySummaries) {
    const PilotagePeremption p = PilotagePeremption::calculer({}, kAujourdhui);
    EXPECT_TRUE(p.lots.isEmpty());
    EXPECT_TRUE(p.syntheses.isEmpty());
    EXPECT_EQ(p.synthese(CategoriePeremption::expire), SynthesePeremption{});
}

TEST(PilotagePeremption, DayLeftAcrossSpringForwardNightIsOneDay) {
    // Paris moves its clocks forward in the night of 28 to 29 March 2027: from one midnight
    // to the next is 23 hours, which a division by 24 hours would count as 0 days.
    FuseauHoraire paris("Europe/Paris");
    // Built after the zone switch, because a local time is converted with the zone in force.
    const QDateTime minuit(QDate(2027, 3, 28), QTime(0, 0), Qt::LocalTime);
    const QDateTime demain(QDate(2027, 3, 29), QTime(0, 0), Qt::LocalTime);
    ASSERT_EQ(minuit.secsTo(demain), 23 * 3600) << "the test time zone has no change that night";

    EXPECT_EQ(PilotagePeremption::joursAvantPeremption(demain, minuit), 1);
    EXPECT_EQ(PilotagePeremption::joursAvantPeremption(std::nullopt, minuit), std::nullopt);
    Lot lot = lotExpirant(std::nullopt, 1);
    lot.datePeremption = demain;
    // Ten hours after that midnight only 13 hours remain before the expiry date, yet the answer is
    // still one day.
    const auto p = PilotagePeremption::calculer({lot}, minuit.addSecs(10 * 3600));
    EXPECT_EQ(p.lots[0].joursRestants, 1);
    EXPECT_EQ(p.lots[0].categorie, CategoriePeremption::critique);
}
