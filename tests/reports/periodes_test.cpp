/*
 * Checks the calendar arithmetic behind the statistics and report periods against bounds written
 * out by hand. The fixture owns a fixed clock shared with the test services, so a case sets the
 * clock, asks for a range and compares the bounds in local time. Statistics ranges end at a
 * midnight and are also compared with the range of equal length before them, while report periods
 * end at 23:59:59 or at the clock's own moment. The summer time test runs the same checker under
 * Paris rules, and the test of percentage changes needs neither clock nor services.
 */
#include "reports/periode_helper.h"
#include "reports/statistiques_service.h"
#include "support/horloge_fixe.h"
#include "support/services_de_test.h"

#include <QByteArray>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <time.h>

namespace zelvan::test {
namespace {

// The texts carry no offset, so they are read as local time: the same literal names another
// instant once TZ changes.
QDateTime localPeriodes(const char* texte) {
    return QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate);
}

// Gives wall-clock time to the second, which is what a one-hour shift of a bound would alter
// visibly.
QString textePeriodes(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Runs a block under another local time zone and puts the previous one back.
class FuseauPeriodes {
public:
    // Both members are read before TZ is overwritten. The flag keeps apart a variable that was
    // absent and one that was set to an empty text.
    explicit FuseauPeriodes(const char* zone)
        : m_ancien(qgetenv("TZ")), m_avait(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps the zone it last read; without this call, conversions could go on
        // using the former rules.
        tzset();
    }
    // Runs at scope exit, on an early return or an exception too, so the tests that follow in the
    // same process get their zone back.
    ~FuseauPeriodes() {
        if (m_avait) {
            qputenv("TZ", m_ancien);
        } else {
            // An absent variable is removed again, not set to empty, because an empty TZ is
            // commonly taken as UTC rather than as the system's zone.
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray m_ancien;
    bool m_avait;
};

class PeriodesTest : public ::testing::Test {
protected:
    // The clock counts microseconds and Qt milliseconds, hence the factor: one second after the
    // epoch is 1000 for Qt and 1000000 for the clock.
    void regler(const QDateTime& moment) { horloge->regler(moment.toMSecsSinceEpoch() * 1000); }
    StatistiquesService& statistiques() { return services->rapports().statistiques(); }

    // Must stay declared above the services: members are built in declaration order and the
    // services receive this pointer in their initialiser. Sharing it lets a test move the time
    // after they are built.
    std::shared_ptr<HorlogeFixe> horloge = std::make_shared<HorlogeFixe>();
    // Static because it runs while the fixture is still being built, and it needs nothing but its
    // argument.
    static ServicesDeTest::Options avecHorloge(std::shared_ptr<Horloge> h) {
        ServicesDeTest::Options o;
        o.horloge = std::move(h);
        return o;
    }
    ServicesDeTest services{avecHorloge(horloge)};
};

// One row of a range table. A null debutChoisi means that plage is called without bounds; only
// that field is tested, so a row that sets it must set finChoisie as well.
struct CasPlage {
    const char* maintenant;
    PeriodeStatistiques periode;
    const char* debutChoisi; // personnalisee only
    const char* finChoisie;
    const char* debut;
    const char* fin;
    const char* debutPrecedente;
    // Calendar days between the two bounds: 1 March to 1 April gives 31.
    qint64 jours;
};

// The clock setter is passed in as a function because regler is a protected member of the fixture,
// out of reach of a free function.
void verifierPlages(StatistiquesService& service, const std::function<void(const QDateTime&)>& regler,
                    const std::vector<CasPlage>& cas) {
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.maintenant) + " " + std::to_string(static_cast<int>(c.periode)));
        regler(localPeriodes(c.maintenant));
        const auto p = c.debutChoisi ? service.plage(c.periode, localPeriodes(c.debutChoisi),
                                                     localPeriodes(c.finChoisie))
                                     : service.plage(c.periode);
        EXPECT_EQ(textePeriodes(p.debut).toStdString(), c.debut);
        EXPECT_EQ(textePeriodes(p.fin).toStdString(), c.fin);
        EXPECT_EQ(p.joursEntiers(), c.jours);
        // Goes back by the range's own number of calendar days, not by a calendar unit: for April,
        // 1 April less 30 days is 2 March.
        const auto avant = StatistiquesService::precedente(p);
        EXPECT_EQ(textePeriodes(avant.debut).toStdString(), c.debutPrecedente);
        // The earlier range ends on the very instant the later one starts, so no gap is left
        // between them.
        EXPECT_EQ(avant.fin, p.debut);
    }
}

TEST_F(PeriodesTest, StatisticsRangesAndTheRangeBeforeThem) {
    using P = PeriodeStatistiques;
    // The year row crosses a leap year: 365 days before 1 January 2025 is 2 January 2024, since
    // 2024 has 366 days.
    verifierPlages(statistiques(), [this](const QDateTime& m) { regler(m); },
                   {
                       {"2025-03-05T12:00:00", P::aujourdHui, nullptr, nullptr, "2025-03-05 00:00:00",
                        "2025-03-06 00:00:00", "2025-03-04 00:00:00", 1},
                       // March lasts 31 days: the range before starts 31 days earlier, not on 1 February.
                       {"2025-03-05T12:00:00", P::mois, nullptr, nullptr, "2025-03-01 00:00:00",
                        "2025-04-01 00:00:00", "2025-01-29 00:00:00", 31},
                       {"2025-12-31T23:00:00", P::mois, nullptr, nullptr, "2025-12-01 00:00:00",
                        "2026-01-01 00:00:00", "2025-10-31 00:00:00", 31},
                       // A Sunday belongs to the week that began six days before.
                       {"2025-06-08T18:00:00", P::semaine, nullptr, nullptr, "2025-06-02 00:00:00",
                        "2025-06-09 00:00:00", "2025-05-26 00:00:00", 7},
                       {"2025-06-02T00:00:00", P::semaine, nullptr, nullptr, "2025-06-02 00:00:00",
                        "2025-06-09 00:00:00", "2025-05-26 00:00:00", 7},
                       {"2025-03-05T12:00:00", P::annee, nullptr, nullptr, "2025-01-01 00:00:00",
                        "2026-01-01 00:00:00", "2024-01-02 00:00:00", 365},
                       // Both chosen days whole, whatever their time.
                       {"2025-03-05T12:00:00", P::personnalisee, "2025-03-10T15:30:00", "2025-03-12T08:00:00",
                        "2025-03-10 00:00:00", "2025-03-13 00:00:00", "2025-03-07 00:00:00", 3},
                   });
    // A chosen period has no bounds of its own, so asking for it without any throws instead of
    // falling back to a default range.
    EXPECT_THROW(statistiques().plage(PeriodeStatistiques::personnalisee), ArgumentError);
}

// Across the spring change of summer time (Paris, Sunday 30 March 2025 at 02:00) a day lasts
// 23 hours: the bounds still fall at midnight and the days still count whole.
TEST_F(PeriodesTest, RangesStepByCalendarDaysAcrossASummerTimeChange) {
    // Set before the table is run, so that the literals are parsed and the ranges computed under
    // the Paris rules.
    FuseauPeriodes paris("Europe/Paris");
    using P = PeriodeStatistiques;
    // The week of 24 March lasts 167 hours, which divided by 24 would give 6 whole days instead of
    // 7. Going back 720 hours from 1 April would land on 1 March at 23:00, not on 2 March at
    // midnight.
    verifierPlages(statistiques(), [this](const QDateTime& m) { regler(m); },
                   {
                       {"2025-03-30T12:00:00", P::semaine, nullptr, nullptr, "2025-03-24 00:00:00",
                        "2025-03-31 00:00:00", "2025-03-17 00:00:00", 7},
                       {"2025-03-30T12:00:00", P::mois, nullptr, nullptr, "2025-03-01 00:00:00",
                        "2025-04-01 00:00:00", "2025-01-29 00:00:00", 31},
                       {"2025-04-10T12:00:00", P::mois, nullptr, nullptr, "2025-04-01 00:00:00",
                        "2025-05-01 00:00:00", "2025-03-02 00:00:00", 30},
                       {"2025-03-30T12:00:00", P::aujourdHui, nullptr, nullptr, "2025-03-30 00:00:00",
                        "2025-03-31 00:00:00", "2025-03-29 00:00:00", 1},
                   });
}

TEST(VariationStatistique, AgainstTheFigureBefore) {
    struct Cas {
        double courant, precedent;
        std::optional<double> attendue;
    };
    // The change is divided by the size of the earlier figure without its sign: from -200 to -50
    // is 150 over 200, so 75, where dividing by -200 would give -75. From zero there is no
    // percentage, unless both figures are zero, which counts as no change.
    for (const Cas& c : {Cas{1500, 0, std::nullopt}, Cas{0, 0, 0.0}, Cas{50, 200, -75.0},
                         Cas{-50, -200, 75.0}, Cas{300, 200, 50.0}}) {
        SCOPED_TRACE(c.courant);
        // Compared as optionals, so an absent percentage cannot pass for 0.
        EXPECT_EQ(StatistiquesService::variation(c.courant, c.precedent).valeur, c.attendue);
    }
}

TEST_F(PeriodesTest, TheEightReportPeriods) {
    struct Cas {
        const char* maintenant;
        const char* libelle;
        int annee;
        const char* debut;
        const char* fin; // nullptr: the clock's moment
    };
    // The clock stands notably at the end of a 31-day month, on the last evening of a year and
    // just after midnight on 1 January, whose week began on 29 December. "Personnalisée" and an
    // unknown label give the same range, from the first of the month to the clock's moment.
    const Cas cas[] = {
        {"2025-05-31T12:00:00", "Aujourd'hui", 2025, "2025-05-31 00:00:00", "2025-05-31 23:59:59"},
        {"2025-05-31T12:00:00", "Cette semaine", 2025, "2025-05-26 00:00:00", "2025-06-01 23:59:59"},
        {"2025-05-31T12:00:00", "Ce mois", 2025, "2025-05-01 00:00:00", "2025-05-31 23:59:59"},
        {"2025-05-31T12:00:00", "Cette année", 2025, "2025-01-01 00:00:00", "2025-12-31 23:59:59"},
        // A day past the end of the month lands on its last day.
        {"2025-05-31T12:00:00", "3 derniers mois", 2025, "2025-02-28 00:00:00", nullptr},
        {"2025-05-31T12:00:00", "6 derniers mois", 2025, "2024-11-30 00:00:00", nullptr},
        {"2025-05-31T12:00:00", "L'année dernière", 2025, "2024-01-01 00:00:00", "2024-12-31 23:59:59"},
        {"2025-05-31T12:00:00", "Personnalisée", 2025, "2025-05-01 00:00:00", nullptr},
        {"2025-12-31T20:00:00", "Cette semaine", 2025, "2025-12-29 00:00:00", "2026-01-04 23:59:59"},
        {"2025-12-31T20:00:00", "Ce mois", 2025, "2025-12-01 00:00:00", "2025-12-31 23:59:59"},
        {"2025-12-31T20:00:00", "3 derniers mois", 2025, "2025-09-30 00:00:00", nullptr},
        {"2025-12-31T20:00:00", "6 derniers mois", 2025, "2025-06-30 00:00:00", nullptr},
        {"2025-12-31T20:00:00", "L'année dernière", 2025, "2024-01-01 00:00:00", "2024-12-31 23:59:59"},
        {"2026-01-01T00:30:00", "Aujourd'hui", 2026, "2026-01-01 00:00:00", "2026-01-01 23:59:59"},
        {"2026-01-01T00:30:00", "Cette semaine", 2026, "2025-12-29 00:00:00", "2026-01-04 23:59:59"},
        {"2026-01-01T00:30:00", "Ce mois", 2026, "2026-01-01 00:00:00", "2026-01-31 23:59:59"},
        {"2026-01-01T00:30:00", "3 derniers mois", 2026, "2025-10-01 00:00:00", nullptr},
        {"2026-01-01T00:30:00", "6 derniers mois", 2026, "2025-07-01 00:00:00", nullptr},
        {"2026-01-01T00:30:00", "L'année dernière", 2026, "2025-01-01 00:00:00", "2025-12-31 23:59:59"},
        {"2026-01-01T00:30:00", "Autre chose", 2026, "2026-01-01 00:00:00", nullptr},
        // The selected year, not the clock's.
        {"2025-03-05T12:00:00", "Cette année", 2023, "2023-01-01 00:00:00", "2023-12-31 23:59:59"},
        {"2025-02-15T09:00:00", "3 derniers mois", 2025, "2024-11-15 00:00:00", nullptr},
        {"2025-06-08T09:00:00", "Cette semaine", 2025, "2025-06-02 00:00:00", "2025-06-08 23:59:59"},
        {"2025-06-02T09:00:00", "Cette semaine", 2025, "2025-06-02 00:00:00", "2025-06-08 23:59:59"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.maintenant) + " " + c.libelle);
        const QDateTime maintenant = localPeriodes(c.maintenant);
        regler(maintenant);
        // The labels hold accents and are read as UTF-8; the Latin-1 reading used for the dates
        // would turn "é" into two characters and match no label.
        const PeriodeRapport p =
            PeriodeHelper::obtenirPeriode(QString::fromUtf8(c.libelle), c.annee, *horloge);
        EXPECT_EQ(textePeriodes(p.debut).toStdString(), c.debut);
        // Compared as an instant, not as text, so a fraction of a second on the end would fail
        // here.
        EXPECT_EQ(p.fin, c.fin ? localPeriodes(c.fin) : maintenant);
    }
}

} // namespace
} // namespace zelvan::test
