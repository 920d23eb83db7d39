/*
 * Checks the pure rules behind the dashboard's periods: which days a period covers, which days it
 * is compared with, how both are worded, which one or two series are selected, and how chart axes
 * are labelled. Dates are passed in as arguments, so the results do not depend on the day the
 * tests run. The range tests go through tables of cases under a chosen time zone, which a scope
 * guard sets and then puts back. The guard changes the environment of the whole process, so it
 * should live no longer than the block that needs it.
 */
#include "finance/periode_financiere.h"

#include <gtest/gtest.h>
#include <time.h>

namespace zelvan::test {
namespace {

using P = PeriodeFinanciere;
using R = ReglesPeriodeFinanciere;

QDate j(int a, int m, int d) {
    return QDate(a, m, d);
}

// Under another local time zone for the block, the previous one put back after.
class FuseauPeriode {
public:
    // The initializers save the old state before the body overwrites it. The flag is needed
    // because qgetenv returns an empty array both for an unset variable and for an empty one.
    // tzset then makes the C library read TZ again.
    explicit FuseauPeriode(const char* zone)
        : m_ancien(qgetenv("TZ")), m_avait(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // Puts back the old value, or removes the variable if there was none, since an empty TZ is not
    // the same as no TZ.
    ~FuseauPeriode() {
        if (m_avait) {
            qputenv("TZ", m_ancien);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray m_ancien;
    bool m_avait;
};

// The current period runs from its first day to today, while the previous one is complete. On 2
// March 2026 the month is 1 to 2 March, compared with 1 to 28 February, not with two days.
TEST(PeriodeFinanciere, PlagesEtPlagesPrecedentesParJoursCalendaires) {
    const struct {
        QDate aujourdhui;
        P periode;
        PlageJours plage;
        PlageJours precedente;
    } cas[] = {
        // Monday 2 March 2026: the week is today alone, compared with the whole week before.
        {j(2026, 3, 2), P::aujourdHui, {j(2026, 3, 2), j(2026, 3, 2)}, {j(2026, 3, 1), j(2026, 3, 1)}},
        {j(2026, 3, 2), P::semaine, {j(2026, 3, 2), j(2026, 3, 2)}, {j(2026, 2, 23), j(2026, 3, 1)}},
        {j(2026, 3, 2), P::mois, {j(2026, 3, 1), j(2026, 3, 2)}, {j(2026, 2, 1), j(2026, 2, 28)}},
        {j(2026, 3, 2), P::annee, {j(2026, 1, 1), j(2026, 3, 2)}, {j(2025, 1, 1), j(2025, 12, 31)}},
        // Sunday 8 March: the week runs from Monday the 2nd.
        {j(2026, 3, 8), P::semaine, {j(2026, 3, 2), j(2026, 3, 8)}, {j(2026, 2, 23), j(2026, 3, 1)}},
        // 1 January: the year is that one day, the day before is in the previous year.
        {j(2026, 1, 1), P::annee, {j(2026, 1, 1), j(2026, 1, 1)}, {j(2025, 1, 1), j(2025, 12, 31)}},
        {j(2026, 1, 1), P::aujourdHui, {j(2026, 1, 1), j(2026, 1, 1)}, {j(2025, 12, 31), j(2025, 12, 31)}},
        {j(2026, 1, 1), P::mois, {j(2026, 1, 1), j(2026, 1, 1)}, {j(2025, 12, 1), j(2025, 12, 31)}},
        // 31 March: the previous month is February's 28 days.
        {j(2026, 3, 31), P::mois, {j(2026, 3, 1), j(2026, 3, 31)}, {j(2026, 2, 1), j(2026, 2, 28)}},
        {j(2026, 3, 31), P::semaine, {j(2026, 3, 30), j(2026, 3, 31)}, {j(2026, 3, 23), j(2026, 3, 29)}},
        // The Sundays summer time starts and ends in Paris, and the Monday after.
        {j(2026, 3, 29), P::aujourdHui, {j(2026, 3, 29), j(2026, 3, 29)}, {j(2026, 3, 28), j(2026, 3, 28)}},
        {j(2026, 3, 30), P::aujourdHui, {j(2026, 3, 30), j(2026, 3, 30)}, {j(2026, 3, 29), j(2026, 3, 29)}},
        {j(2026, 10, 25), P::semaine, {j(2026, 10, 19), j(2026, 10, 25)}, {j(2026, 10, 12), j(2026, 10, 18)}},
        {j(2026, 10, 26),
         P::aujourdHui,
         {j(2026, 10, 26), j(2026, 10, 26)},
         {j(2026, 10, 25), j(2026, 10, 25)}},
    };
    // Paris changes its clocks and Douala does not, yet both must give the same days. A rule that
    // subtracted 24-hour blocks could be an hour off around 29 March or 25 October and land on the
    // wrong date.
    for (const char* zone : {"Europe/Paris", "Africa/Douala"}) {
        FuseauPeriode fuseau(zone);
        for (const auto& k : cas) {
            // Names the zone, day and period in a failure message, as the loops share the same two
            // checks.
            SCOPED_TRACE(std::string(zone) + " " + k.aujourdhui.toString(Qt::ISODate).toStdString() + " " +
                         R::libelle(k.periode, true).toStdString());
            const PlageJours plage = R::plagePeriode(k.periode, k.aujourdhui);
            EXPECT_EQ(plage, k.plage);
            // Takes the range just computed instead of the expected one, so the two rules are
            // tested chained together.
            EXPECT_EQ(R::periodePrecedente(k.periode, plage.debut, plage.fin), k.precedente);
        }
    }
}

// A custom range of n days is compared with the n days that end on the eve of its start: 10 to 12
// March is three days, hence 7 to 9 March.
TEST(PeriodeFinanciere, UnePlagePersonnaliseeSeCompareAuxMemesJoursQuiLaPrecedent) {
    const struct {
        PlageJours plage;
        PlageJours precedente;
    } cas[] = {
        {{j(2026, 3, 10), j(2026, 3, 12)}, {j(2026, 3, 7), j(2026, 3, 9)}},
        {{j(2026, 5, 1), j(2026, 5, 10)}, {j(2026, 4, 21), j(2026, 4, 30)}},
        {{j(2026, 3, 5), j(2026, 3, 5)}, {j(2026, 3, 4), j(2026, 3, 4)}},
        // Across the spring change of the clocks: still ten calendar days.
        {{j(2026, 3, 30), j(2026, 4, 8)}, {j(2026, 3, 20), j(2026, 3, 29)}},
    };
    // The last case needs a zone that changes its clocks: in Paris, 20 to 29 March 2026 is ten
    // calendar days but only 239 hours.
    FuseauPeriode paris("Europe/Paris");
    for (const auto& k : cas) {
        const PlageJours p = R::periodePrecedente(P::personnalisee, k.plage.debut, k.plage.fin);
        EXPECT_EQ(p, k.precedente) << k.plage.debut.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(p.jours(), k.plage.jours());
    }
}

TEST(PeriodeFinanciere, LibellesDuSelecteurEtDeLExport) {
    const PlageJours plage{j(2026, 3, 1), j(2026, 3, 10)};
    EXPECT_EQ(R::libelleExport(P::personnalisee, plage, true),
              QStringLiteral("Personnalisée — Du 1 mars 2026 au 10 mars 2026"));
    // The dates come from the range passed in, so "This month" is followed by 1 to 10 March here,
    // and the flag switches both the wording and the date format to English.
    EXPECT_EQ(R::libelleExport(P::mois, plage, false),
              QStringLiteral("This month — From Mar 1, 2026 to Mar 10, 2026"));
    QStringList chips;
    // Walks the shared list of periods, so the order of the selector is checked along with its
    // texts.
    for (const P p : periodesFinancieres) {
        chips << R::libelle(p, true);
    }
    EXPECT_EQ(chips,
              (QStringList{"Aujourd’hui", "Cette semaine", "Ce mois", "Cette année", "Personnalisée"}));
    // The first and last minutes of one date match, whereas midnight of the next date does not:
    // the calendar day decides, not the elapsed time.
    EXPECT_TRUE(R::memeJour(QDateTime(j(2026, 3, 5), QTime(0, 0)), QDateTime(j(2026, 3, 5), QTime(23, 59))));
    EXPECT_FALSE(R::memeJour(QDateTime(j(2026, 3, 5), QTime(0, 0)), QDateTime(j(2026, 3, 6), QTime(0, 0))));
}

TEST(PeriodeFinanciere, SelectionDeUneOuDeuxSeriesDansLOrdreOuElleFutFaite) {
    using S = SerieGraphique;
    // A default selection already holds two series, which is why marking a third is refused
    // straight away. A refusal returns a message, and an accepted toggle returns nullopt.
    SelectionSeries s;
    EXPECT_EQ(s.series(), (QList<S>{S::chiffreAffaires, S::beneficeNet}));
    // A third one is refused, and nothing changes.
    EXPECT_EQ(s.basculer(S::depenses, true), SelectionSeries::messageDeuxMaximum(true));
    EXPECT_EQ(s.series(), (QList<S>{S::chiffreAffaires, S::beneficeNet}));
    // Unmark then mark: the new one comes last.
    EXPECT_EQ(s.basculer(S::beneficeNet, true), std::nullopt);
    EXPECT_EQ(s.basculer(S::depenses, true), std::nullopt);
    EXPECT_EQ(s.series(), (QList<S>{S::chiffreAffaires, S::depenses}));
    // Two toggles of the same series are not neutral: the first removes it and the second appends
    // it, so it moves from first to last.
    EXPECT_EQ(s.basculer(S::chiffreAffaires, true), std::nullopt);
    EXPECT_EQ(s.basculer(S::chiffreAffaires, true), std::nullopt);
    EXPECT_EQ(s.series(), (QList<S>{S::depenses, S::chiffreAffaires}));
    // The last one stays.
    SelectionSeries seule({S::depenses});
    // With `false` the message comes in English. The selection must keep its one series after the
    // refusal, as an empty selection is not allowed.
    EXPECT_EQ(seule.basculer(S::depenses, false), QStringLiteral("Select at least one series."));
    EXPECT_EQ(seule.series(), QList<S>{S::depenses});
}

TEST(PeriodeFinanciere, EtiquettesDesAxes) {
    // 24 hourly points: step 5 plus the last; 12 monthly: step 3 plus the last.
    EXPECT_EQ(R::positionsEtiquettes(24), (QList<int>{0, 5, 10, 15, 20, 23}));
    EXPECT_EQ(R::positionsEtiquettes(12), (QList<int>{0, 3, 6, 9, 11}));
    EXPECT_EQ(R::positionsEtiquettes(1), QList<int>{0});
    // With five points each one is labelled, and the last index, already in the list, is not added
    // twice.
    EXPECT_EQ(R::positionsEtiquettes(5), (QList<int>{0, 1, 2, 3, 4}));
    // No points means no labels, so a last index of -1 must not slip in.
    EXPECT_TRUE(R::positionsEtiquettes(0).isEmpty());
    QStringList heures;
    for (const int i : R::positionsEtiquettes(24)) {
        heures << R::libellePoint(QDateTime(j(2026, 3, 5), QTime(i, 0)), GranulariteFinanciere::heure);
    }
    EXPECT_EQ(heures, (QStringList{"0 h", "5 h", "10 h", "15 h", "20 h", "23 h"}));
    EXPECT_EQ(R::libellePoint(QDateTime(j(2026, 3, 5), QTime(0, 0)), GranulariteFinanciere::jour),
              QStringLiteral("5/3"));
    EXPECT_EQ(R::libellePoint(QDateTime(j(2026, 3, 2), QTime(0, 0)), GranulariteFinanciere::semaine),
              QStringLiteral("2/3"));
    // The month is padded to two digits but the year is not: 2005 gives "5", where 2025 gives
    // "25".
    EXPECT_EQ(R::libellePoint(QDateTime(j(2005, 3, 1), QTime(0, 0)), GranulariteFinanciere::mois),
              QStringLiteral("03/5"));
    EXPECT_EQ(R::libellePoint(QDateTime(j(2025, 3, 1), QTime(0, 0)), GranulariteFinanciere::mois),
              QStringLiteral("03/25"));
    // Amounts under 1000 in size stay whole, thousands are rounded to a unit and millions keep one
    // decimal: 45600 reads "46 k" and 2340000 reads "2.3 M". The size decides, not the sign, and
    // halves round away from zero, so -2500 reads "-3 k".
    const struct {
        double valeur;
        const char* texte;
    } montants[] = {{999, "999"},       {1000, "1 k"},   {1500000, "1.5 M"}, {-2500, "-3 k"},
                    {2340000, "2.3 M"}, {45600, "46 k"}, {-800, "-800"},     {0, "0"}};
    for (const auto& m : montants) {
        EXPECT_EQ(R::montantCourt(m.valeur), QString::fromUtf8(m.texte)) << m.valeur;
    }
}

} // namespace
} // namespace zelvan::test
