/*
 * Checks the report service on the fixture's shop: the figures of a period, their evolution by
 * hour, day or month, and the years that have activity. Some expected values are written out and
 * others are recomputed by plain SQL on the tables, so that the service's result is reached by a
 * second route. A recorder passed to the reads collects the steps they announce, which shows how
 * far a read went before a refusal or a cancellation. Several tests change rows through db()
 * midway, so the order of their statements matters.
 */
#include "core/operation_annulee_exception.h"
#include "core/permission_refusee_exception.h"
#include "fixture_rapports.h"
#include "reports/periode_helper.h"

#include <functional>
#include <gtest/gtest.h>

namespace zelvan::test {
namespace {

using RapportServiceTest = RapportsTest;

// Keeps the keys in the order received, so a comparison also fixes the sorting and shows that no
// empty point was added.
QStringList clesEvolution(const QList<PointEvolutionRapport>& points) {
    QStringList cles;
    for (const auto& p : points)
        cles << p.periode;
    return cles;
}

TEST_F(RapportServiceTest, TheMonthsEightFiguresCountValidRowsOfItsDays) {
    const PeriodeRapport mois = PeriodeHelper::obtenirPeriode(QStringLiteral("Ce mois"), 2025, *horloge);
    SuiviEnregistre suivi;
    // The period ends at 23:59:59 without a fraction, yet the sale 999 milliseconds later is
    // expected in the count: the service must take the end bound as covering at least its whole
    // second.
    const Rapport r = rapports().genererRapport(mois.debut, mois.fin, &suivi);
    EXPECT_EQ(r.nombreProduits, 5);
    // At most 5 on the decimal stock: 5, 0 and -2, not 5.5.
    EXPECT_EQ(r.nombreStockFaible, 3);
    // Purchase price times stock over the shop's products, the negative stock counted with its
    // sign; the SQL sum at the end of the test follows the same rule.
    EXPECT_DOUBLE_EQ(r.valeurStock, 30900);
    EXPECT_EQ(r.nombreAchats, 3);
    EXPECT_DOUBLE_EQ(r.montantAchats, 26400);
    // The sale at 23:59:59.999 of the last day counts, that of 1 April at midnight does not.
    EXPECT_EQ(r.nombreVentes, 6);
    EXPECT_DOUBLE_EQ(r.chiffreAffaires, 11750);
    EXPECT_DOUBLE_EQ(r.benefice, 2850);
    EXPECT_EQ(suivi.etapes, (QStringList{"1/8", "2/8", "3/8", "4/8", "5/8", "6/8", "7/8", "8/8"}));

    // The same figures as the tables read directly.
    const auto ventes = db().firstRow(
        QStringLiteral(
            "SELECT COUNT(*) AS n, SUM(montantTotal) AS ca, SUM(benefice) AS b FROM ventes_groupes "
            "WHERE substr(dateVente, 1, 10) BETWEEN '2025-03-01' AND '2025-03-31' AND "
            "COALESCE(statut, 'VALIDE') <> 'ANNULEE' AND etablissementId = ?"),
        {etablissementId});
    // The query cuts the date to its first ten characters, so the last day counts whole whatever
    // the time, and its COALESCE treats a sale without a status as valid.
    EXPECT_EQ(ventes->value(QStringLiteral("n")).toLongLong(), r.nombreVentes);
    EXPECT_DOUBLE_EQ(ventes->value(QStringLiteral("ca")).toDouble(), r.chiffreAffaires);
    EXPECT_DOUBLE_EQ(ventes->value(QStringLiteral("b")).toDouble(), r.benefice);

    // A period without rows gives zeros, not absent values.
    const Rapport vide =
        rapports().genererRapport(local("2020-01-01T00:00:00"), local("2020-01-31T23:59:59"));
    // In SQL a SUM over no rows is NULL; the report must hand it on as 0.
    EXPECT_EQ(vide.nombreVentes, 0);
    EXPECT_DOUBLE_EQ(vide.chiffreAffaires, 0);
    EXPECT_DOUBLE_EQ(vide.montantAchats, 0);
    // The product figures describe the present stock, not the period, so even January 2020 gives
    // 5.
    EXPECT_EQ(vide.nombreProduits, 5);

    // The product figures of an unchanged file are kept from one report to the next, still
    // announced as their three steps; a product that changes counts at once.
    SuiviEnregistre encore;
    EXPECT_EQ(rapports().genererRapport(mois.debut, mois.fin, &encore).nombreStockFaible, 3);
    EXPECT_EQ(encore.etapes, suivi.etapes);
    // Moving 5.5 down to 4 brings a fourth product under the limit of 5. If the kept figures were
    // served again, the count would remain at 3.
    db().execute(QStringLiteral("UPDATE produits SET stock = 4 WHERE stock = 5.5"));
    const Rapport apres = rapports().genererRapport(mois.debut, mois.fin);
    EXPECT_EQ(apres.nombreStockFaible, 4);
    EXPECT_EQ(
        apres.valeurStock,
        db().scalar(QStringLiteral("SELECT SUM(prixAchat * stock) FROM produits WHERE etablissementId = ?"),
                    {etablissementId})
            ->toDouble());
    // Shows that the update really moved the value, so the equality above is not met by the old
    // figure.
    EXPECT_NE(apres.valeurStock, r.valeurStock);
}

TEST_F(RapportServiceTest, EvolutionByHourDayAndMonthListsOnlyKeysWithSales) {
    const QDateTime debut = local("2025-03-01T00:00:00");
    const QDateTime fin = local("2025-03-31T23:59:59");
    // 09:10 and 09:50 fall into one hour; the cancelled 16:00 sale leaves no point.
    const auto heures = rapports().recupererEvolutionRapport(debut, fin, QStringLiteral("heure"));
    // The key is the hour alone, without its day, so over a month the sales of several days at the
    // same hour share one point. Two digits make text order and time order agree.
    EXPECT_EQ(clesEvolution(heures), (QStringList{"08", "09", "10", "14", "23"}));
    // Index 1 is the key "09"; an hour without sales listed before it would shift these checks to
    // another point.
    EXPECT_DOUBLE_EQ(heures[1].chiffreAffaires, 6250);
    EXPECT_DOUBLE_EQ(heures[1].benefice, 1350);
    const auto jours = rapports().recupererEvolutionRapport(debut, fin, QStringLiteral("jour"));
    EXPECT_EQ(clesEvolution(jours), (QStringList{"2025-03-03", "2025-03-04", "2025-03-05", "2025-03-31"}));
    // Index 2 is 5 March in the list of keys just checked.
    EXPECT_DOUBLE_EQ(jours[2].chiffreAffaires, 1500);
    EXPECT_DOUBLE_EQ(jours[2].benefice, 400);
    const auto mois = rapports().recupererEvolutionRapport(
        local("2025-02-01T00:00:00"), local("2025-04-30T23:59:59"), QStringLiteral("mois"));
    EXPECT_EQ(clesEvolution(mois), (QStringList{"2025-02", "2025-03", "2025-04"}));
    // March's point among its neighbours equals the turnover that the month's own report gives, so
    // the two reads agree on which sales count.
    EXPECT_DOUBLE_EQ(mois[1].chiffreAffaires, 11750);
    EXPECT_EQ(mois[1].toMap().value(QStringLiteral("periode")), QStringLiteral("2025-03"));
    // A word that is neither gives days; nothing of it reaches the statement.
    EXPECT_EQ(
        clesEvolution(rapports().recupererEvolutionRapport(debut, fin, QStringLiteral("mois' OR 1=1 --"))),
        clesEvolution(jours));
}

TEST_F(RapportServiceTest, YearsWithActivityMostRecentFirst) {
    const auto vente = [&](const QString& date, qint64 etablissement) {
        db().rawInsert(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                           "nombreArticles, reference, entrepriseId, etablissementId) VALUES (?, 1, 0, 1, "
                           "1, ?, ?, ?)"),
            {date, QStringLiteral("VTE-AN-") + date, entrepriseId, etablissement});
    };
    // 2025 is the fixture's; 2023 and 2019 come from purchases and sales written here.
    vente(QStringLiteral("2019-06-01T10:00:00.000000"), etablissementId);
    // A second sale in 2019 must not list that year twice.
    vente(QStringLiteral("2019-12-31T10:00:00.000000"), etablissementId);
    // 2023 exists as a purchase and not as a sale, so it is missing from the answer if the
    // purchases are not read.
    db().rawInsert(
        QStringLiteral("INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, reference, "
                       "entrepriseId, etablissementId) VALUES ('2023-02-01T08:00:00.000', 1, 1, "
                       "'ACH-AN-1', ?, ?)"),
        {entrepriseId, etablissementId});
    // Texts that name no year, each of a way the probe must step over.
    for (const char* texte : {"20x5-01-01", "201", "2-05", "hier", " 2021-01-01", "2:00"})
        vente(QString::fromLatin1(texte), etablissementId);
    // Another establishment's year stays out.
    vente(QStringLiteral("2017-01-01T10:00:00.000000"), jeu.autreEtablissement);
    SuiviEnregistre suivi;
    // The malformed dates add nothing: "201" is too short, "20x5" holds a letter and " 202" starts
    // with a space, so none gives four digits.
    EXPECT_EQ(rapports().recupererAnneesDisponibles(&suivi), (QList<int>{2025, 2023, 2019}));
    EXPECT_EQ(suivi.etapes, (QStringList{"1/2", "2/2"}));
    // The same years as reading every date.
    const auto toutes = db().rawQuery(
        QStringLiteral("SELECT DISTINCT substr(d, 1, 4) AS annee FROM (SELECT dateVente AS d FROM "
                       "ventes_groupes WHERE etablissementId = ?1 UNION SELECT dateAchat FROM "
                       "achats_groupes WHERE etablissementId = ?1) WHERE substr(d, 1, 4) GLOB "
                       "'[0-9][0-9][0-9][0-9]' ORDER BY annee DESC"),
        {etablissementId});
    // This reference list comes from a query that reads all the shop's dates and keeps those whose
    // first four characters are digits, the slow way to the same answer.
    QList<int> attendues;
    for (const auto& l : toutes)
        attendues << l.value(QStringLiteral("annee")).toInt();
    // Asked again without a recorder: following the progress must not change the result.
    EXPECT_EQ(rapports().recupererAnneesDisponibles(), attendues);
}

TEST_F(RapportServiceTest, AContextWithoutSalesOrPurchasesHasNoYear) {
    // The lines are deleted before the sales and purchases they belong to, since a foreign key
    // could refuse the reverse order.
    db().execute(QStringLiteral("DELETE FROM details_ventes"));
    db().execute(QStringLiteral("DELETE FROM details_achats"));
    db().execute(QStringLiteral("DELETE FROM ventes_groupes"));
    db().execute(QStringLiteral("DELETE FROM achats_groupes"));
    // An empty list is a valid answer here, not an error; choosing a year to offer instead is left
    // to the caller.
    EXPECT_TRUE(rapports().recupererAnneesDisponibles().isEmpty());
}

// Without "finances.statistiques" none of the five reads announces a step: the refusal comes
// before the first statement.
TEST_F(RapportServiceTest, EachReadRequiresTheStatisticsRight) {
    // Two other rights are granted, so the refusal comes from the missing one and not from a
    // session without any rights.
    connecter({QStringLiteral("rapports.voir"), QStringLiteral("finances.benefices")});
    // Computing a range is not one of the guarded reads: it still answers under this session, and
    // the reads below need its bounds.
    const auto plage = statistiques().plage(PeriodeStatistiques::mois);
    const QDateTime debut = plage.debut, fin = plage.fin;
    const Produit riz = produit(jeu.riz);
    // Wraps calls with different parameters into one shape that takes only the recorder, so a
    // single loop can apply the same two checks to them. The name serves the trace.
    const std::vector<std::pair<const char*, std::function<void(SuiviProgression*)>>> lectures{
        {"charger",
         [&](SuiviProgression* s) { statistiques().charger(plage, PeriodeStatistiques::mois, s); }},
        {"chargerStatistiquesProduit",
         [&](SuiviProgression* s) { statistiques().chargerStatistiquesProduit(plage, riz, s); }},
        {"genererRapport", [&](SuiviProgression* s) { rapports().genererRapport(debut, fin, s); }},
        {"recupererEvolutionRapport",
         [&](SuiviProgression* s) {
             rapports().recupererEvolutionRapport(debut, fin, QStringLiteral("jour"), s);
         }},
        {"recupererAnneesDisponibles",
         [&](SuiviProgression* s) { rapports().recupererAnneesDisponibles(s); }},
    };
    for (const auto& [nom, lecture] : lectures) {
        SCOPED_TRACE(nom);
        // A fresh recorder for each read, so that a step announced by one cannot be blamed on the
        // next.
        SuiviEnregistre suivi;
        EXPECT_THROW(lecture(&suivi), PermissionRefuseeException);
        EXPECT_TRUE(suivi.etapes.isEmpty());
    }
}

TEST_F(RapportServiceTest, ACancelledReportStopsBeforeItsNextStatement) {
    // With 2, the recorder lets two steps be noted and then has the operation cancelled.
    SuiviEnregistre suivi(2);
    EXPECT_THROW(
        rapports().genererRapport(local("2025-03-01T00:00:00"), local("2025-03-31T23:59:59"), &suivi),
        OperationAnnuleeException);
    // The absence of "3/8" shows that the cancellation is heeded between steps, not once the whole
    // report is done.
    EXPECT_EQ(suivi.etapes, (QStringList{"1/8", "2/8"}));
}

} // namespace
} // namespace zelvan::test
