#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "core/database_exception.h"
#include "core/operation_annulee_exception.h"
#include "core/permission_refusee_exception.h"
#include "finance/nettoyage_montants.h"
#include "fixture_finance.h"

#include <QHash>
#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <string>
#include <time.h>

namespace zelvan::test {
namespace {

// Runs a block under another local time zone and puts the previous one back.
class FuseauFinance {
public:
    explicit FuseauFinance(const char* zone)
        : m_ancien(qgetenv("TZ")), m_avait(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~FuseauFinance() {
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

QString heureDe(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH"));
}

class TableauFinancierTest : public FinanceTest {
protected:
    void vente(const QString& date, double montant, double cout) {
        db().rawInsert(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                           "nombreArticles, reference, entrepriseId, etablissementId) VALUES (?, ?, "
                           "?, ?, 1, ?, ?, ?)"),
            {date, montant, cout, montant - cout, QStringLiteral("VTE-T-%1").arg(++numero), entrepriseId,
             etablissementId});
    }
    // Every table a read could reach moved aside: a read that ran would fail on it.
    void masquerTables() {
        for (const char* table : {"ventes_groupes", "achats_groupes", "depenses", "mouvements_caisse",
                                  "creances_clients", "dettes_fournisseurs", "pertes_stock", "caisses"})
            db().execute(
                QStringLiteral("ALTER TABLE %1 RENAME TO %1_masquee").arg(QString::fromLatin1(table)));
    }
    int numero = 0;
};

// The synthesis of March set against sums made by hand over the seeded rows: cancelled sales
// and purchases, draft expenses, other establishments, April and the cash movement of
// another type count nowhere; the sale stamped a fraction of a microsecond before April is in.
TEST_F(TableauFinancierTest, TheSynthesisOfAMonthIsTheSumOfItsValidRowsAndThePositionsOfNow) {
    SuiviFinance suivi;
    const SyntheseFinanciere s = tableau().recupererSynthese(jour(2025, 3, 1), jour(2025, 3, 31), &suivi);
    EXPECT_EQ(s.dateDebut, jour(2025, 3, 1));
    EXPECT_EQ(s.dateFin, QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59, 999), Qt::LocalTime));
    EXPECT_DOUBLE_EQ(s.chiffreAffaires, 1500);
    EXPECT_DOUBLE_EQ(s.coutDesVentes, 900);
    EXPECT_DOUBLE_EQ(s.beneficeBrut, 600);
    EXPECT_DOUBLE_EQ(s.totalAchats, 400);
    EXPECT_EQ(s.nombreAchats, 1);
    EXPECT_DOUBLE_EQ(s.totalDepenses, 300);
    EXPECT_DOUBLE_EQ(s.beneficeNet, 600 - 300);
    EXPECT_DOUBLE_EQ(s.totalEncaisse, 150);
    EXPECT_DOUBLE_EQ(s.totalDecaisse, 50);
    EXPECT_TRUE(s.caisseOuverte);
    EXPECT_DOUBLE_EQ(s.soldeCaisseOuverte, -50);
    EXPECT_DOUBLE_EQ(s.creancesClientsActives, 250);
    EXPECT_DOUBLE_EQ(s.dettesFournisseursActives, 150);
    EXPECT_DOUBLE_EQ(s.valeurStock, 200);
    EXPECT_DOUBLE_EQ(s.valeurPertes, 35);
    EXPECT_EQ(s.nombreVentes, 2);
    EXPECT_DOUBLE_EQ(s.ticketMoyen, 750);
    EXPECT_DOUBLE_EQ(s.margeBrute, 40);
    EXPECT_EQ(suivi.etapes.size(), TableauFinancierService::requetesSynthese);
    EXPECT_EQ(suivi.etapes.first(), QStringLiteral("1/10"));
    EXPECT_EQ(suivi.etapes.last(), QStringLiteral("10/10"));

    // A day without activity: no average, no margin, and the same four positions.
    const SyntheseFinanciere vide = tableau().recupererSynthese(jour(2024, 6, 1), jour(2024, 6, 1));
    EXPECT_DOUBLE_EQ(vide.chiffreAffaires, 0);
    EXPECT_EQ(vide.nombreVentes, 0);
    EXPECT_DOUBLE_EQ(vide.ticketMoyen, 0);
    EXPECT_DOUBLE_EQ(vide.margeBrute, 0);
    EXPECT_EQ(vide.caisseOuverte, s.caisseOuverte);
    EXPECT_DOUBLE_EQ(vide.soldeCaisseOuverte, s.soldeCaisseOuverte);
    EXPECT_DOUBLE_EQ(vide.creancesClientsActives, s.creancesClientsActives);
    EXPECT_DOUBLE_EQ(vide.dettesFournisseursActives, s.dettesFournisseursActives);
    EXPECT_DOUBLE_EQ(vide.valeurStock, s.valeurStock);

    // With the register closed there is no balance.
    db().execute(QStringLiteral("UPDATE caisses SET statut = 'cloturee'"));
    const SyntheseFinanciere fermee = tableau().recupererSynthese(jour(2025, 3, 1), jour(2025, 3, 31));
    EXPECT_FALSE(fermee.caisseOuverte);
    EXPECT_DOUBLE_EQ(fermee.soldeCaisseOuverte, 0);
}

// The stock's value is kept between two reads of an unchanged file, and read afresh as soon as
// a product changes, through the program's own connection or another connection to the same
// file.
TEST_F(TableauFinancierTest, TheStockValueIsReadAgainAsSoonAsAProductChanges) {
    ProduitService& produits = services->catalogue().produits();
    const auto synthese = [&] { return tableau().recupererSynthese(jour(2025, 3, 1), jour(2025, 3, 31)); };
    const double avant = synthese().valeurStock;
    EXPECT_DOUBLE_EQ(avant, 200);
    EXPECT_EQ(synthese().valeurStock, avant);
    const ComparaisonFinanciere c = tableau().recupererComparaison(jour(2025, 3, 1), jour(2025, 3, 31),
                                                                   jour(2025, 2, 1), jour(2025, 2, 28));
    EXPECT_EQ(c.actuelle.valeurStock, avant);
    EXPECT_EQ(c.precedente.valeurStock, avant);

    const QVariant id = *db().scalar(
        QStringLiteral("SELECT MIN(id) FROM produits WHERE entrepriseId = ? AND etablissementId = ? AND "
                       "actif = 1 AND stock > 0 AND prixAchat > 0"),
        {entrepriseId, etablissementId});

    // Through the program's connection.
    db().execute(QStringLiteral("UPDATE produits SET prixAchat = prixAchat + 3 WHERE id = ?"), {id});
    const double apresEcriture = synthese().valeurStock;
    EXPECT_GT(apresEcriture, avant);
    EXPECT_EQ(apresEcriture, produits.calculerValeurStock());

    // Through another connection to the same file: its commit moves the pager's version.
    sqlite3* autre = nullptr;
    ASSERT_EQ(sqlite3_open(db().path().toUtf8().constData(), &autre), SQLITE_OK);
    sqlite3_busy_timeout(autre, 5000);
    const std::string sql =
        "UPDATE produits SET prixAchat = prixAchat + 7 WHERE id = " + std::to_string(id.toLongLong());
    EXPECT_EQ(sqlite3_exec(autre, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(autre);
    const double apresAutre = synthese().valeurStock;
    EXPECT_GT(apresAutre, apresEcriture);
    EXPECT_EQ(apresAutre, produits.calculerValeurStock());
}

// The summary keeps its inclusive bounds for the home page, and both forms leave out the
// cancelled purchase; the record prints and hashes over its eight fields.
TEST_F(TableauFinancierTest, TheSummaryCountsNoCancelledPurchaseAndPrintsItsEightFields) {
    const StatistiquesFinancieres inclusive = statistiques().recupererStatistiques(
        jour(2025, 3, 1), QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59, 999), Qt::LocalTime));
    const StatistiquesFinancieres demiOuverte =
        statistiques().recupererStatistiques(PlageFinanciere{jour(2025, 3, 1), jour(2025, 4, 1)});
    EXPECT_EQ(inclusive.nombreAchats, 1);
    EXPECT_EQ(demiOuverte.nombreAchats, 1);
    EXPECT_EQ(demiOuverte.nombreVentes, 2);
    EXPECT_EQ(demiOuverte.nombreDepenses, 1);
    EXPECT_DOUBLE_EQ(demiOuverte.beneficeNet, 300);
    // Past the last millisecond only the half-open range still holds the sale stamped
    // 23:59:59.9999995.
    EXPECT_EQ(inclusive.nombreVentes, 1);
    EXPECT_EQ(statistiques().recupererStatistiques().nombreAchats, 2);

    EXPECT_EQ(
        demiOuverte.texte(),
        QStringLiteral("StatistiquesFinancieres(chiffreAffaires: 1500.0, coutAchats: 900.0, beneficeBrut: "
                       "600.0, totalDepenses: 300.0, beneficeNet: 300.0, nombreVentes: 2, nombreAchats: 1, "
                       "nombreDepenses: 1)"));
    EXPECT_EQ(
        StatistiquesFinancieres::zero().texte(),
        QStringLiteral("StatistiquesFinancieres(chiffreAffaires: 0.0, coutAchats: 0.0, beneficeBrut: 0.0, "
                       "totalDepenses: 0.0, beneficeNet: 0.0, nombreVentes: 0, nombreAchats: 0, "
                       "nombreDepenses: 0)"));
    EXPECT_EQ(texteDecimalCourt(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(texteDecimalCourt(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(texteDecimalCourt(-40), QStringLiteral("-40.0"));

    StatistiquesFinancieres copie = demiOuverte;
    EXPECT_EQ(copie, demiOuverte);
    EXPECT_EQ(qHash(copie), qHash(demiOuverte));
    copie.nombreDepenses = 2;
    EXPECT_NE(copie, demiOuverte);
    EXPECT_NE(qHash(copie), qHash(demiOuverte));
    StatistiquesFinancieres nan;
    nan.chiffreAffaires = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(nan, nan);
}

// Each of the three rights missing in turn: the permission error, and not one statement run
// (every table the reads reach is moved aside, so a read would fail otherwise). A range that
// ends before it starts is refused before any read too.
TEST_F(TableauFinancierTest, AMissingRightOrAReversedRangeStopsEveryReadBeforeItsFirstStatement) {
    masquerTables();
    for (int manquant = 0; manquant < droitsFinance.size(); ++manquant) {
        SCOPED_TRACE(droitsFinance[manquant].toStdString());
        QStringList droits = droitsFinance;
        droits.removeAt(manquant);
        connecter(droits);
        EXPECT_THROW(tableau().recupererSynthese(jour(2025, 3, 1), jour(2025, 3, 31)),
                     PermissionRefuseeException);
        EXPECT_THROW(tableau().recupererComparaison(jour(2025, 3, 1), jour(2025, 3, 31), jour(2025, 2, 1),
                                                    jour(2025, 2, 28)),
                     PermissionRefuseeException);
        EXPECT_THROW(tableau().recupererSerieFinanciere(jour(2025, 3, 1), jour(2025, 3, 31)),
                     PermissionRefuseeException);
    }
    connecter(droitsFinance);
    const auto refus = [](const std::function<void()>& lecture) {
        try {
            lecture();
        } catch (const TableauFinancierException& e) {
            return e.texte();
        }
        return QString();
    };
    const QString message =
        QStringLiteral("La date de fin doit être postérieure ou égale à la date de début.");
    EXPECT_EQ(refus([&] { tableau().recupererSynthese(jour(2025, 3, 2), jour(2025, 3, 1, 23)); }), message);
    EXPECT_EQ(refus([&] { tableau().recupererSerieFinanciere(jour(2025, 3, 2), jour(2025, 3, 1)); }),
              message);
    // The previous range is checked before the selected one is read.
    EXPECT_EQ(refus([&] {
                  tableau().recupererComparaison(jour(2025, 3, 1), jour(2025, 3, 31), jour(2025, 2, 28),
                                                 jour(2025, 2, 1));
              }),
              message);
    // With the rights and a sound range the moved tables are reached: the checks above were
    // not passing for want of a read.
    EXPECT_THROW(tableau().recupererSynthese(jour(2025, 3, 1), jour(2025, 3, 31)), DatabaseException);
}

// A cancelled progress stops the read before its next statement.
TEST_F(TableauFinancierTest, ACancelledProgressStopsTheReadBetweenTwoStatements) {
    SuiviFinance suivi(3);
    EXPECT_THROW(tableau().recupererComparaison(jour(2025, 3, 1), jour(2025, 3, 31), jour(2025, 2, 1),
                                                jour(2025, 2, 28), &suivi),
                 OperationAnnuleeException);
    EXPECT_EQ(suivi.etapes, (QStringList{"1/20", "2/20", "3/20"}));
    SuiviFinance serie(1);
    EXPECT_THROW(tableau().recupererSerieFinanciere(jour(2025, 3, 1), jour(2025, 3, 31), &serie),
                 OperationAnnuleeException);
    EXPECT_EQ(serie.etapes, QStringList{"1/4"});
}

// The ranges a series is cut into, with their first and last interval; the times of day of
// the arguments never count.
TEST_F(TableauFinancierTest, EachRangeLengthHasItsGranularityAndEveryIntervalOfIt) {
    struct Cas {
        const char* nom;
        QDateTime debut;
        QDateTime fin;
        GranulariteFinanciere granularite;
        int points;
        const char* premier;
        const char* dernier;
    };
    const Cas cas[] = {
        {"one day", jour(2025, 3, 15, 18), jour(2025, 3, 15, 8), GranulariteFinanciere::heure, 24,
         "2025-03-15T00", "2025-03-15T23"},
        {"31 days", jour(2025, 3, 1), jour(2025, 3, 31), GranulariteFinanciere::jour, 31, "2025-03-01T00",
         "2025-03-31T00"},
        {"32 days", jour(2025, 3, 1), jour(2025, 4, 1), GranulariteFinanciere::semaine, 6, "2025-02-24T00",
         "2025-03-31T00"},
        {"180 days", jour(2025, 1, 1), jour(2025, 6, 29), GranulariteFinanciere::semaine, 26, "2024-12-30T00",
         "2025-06-23T00"},
        {"181 days", jour(2025, 1, 1), jour(2025, 6, 30), GranulariteFinanciere::mois, 6, "2025-01-01T00",
         "2025-06-01T00"},
        {"December to its last day", jour(2024, 12, 1), jour(2024, 12, 31), GranulariteFinanciere::jour, 31,
         "2024-12-01T00", "2024-12-31T00"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const SerieFinanciereResultat r = tableau().recupererSerieFinanciere(c.debut, c.fin);
        EXPECT_EQ(r.granularite, c.granularite);
        ASSERT_EQ(r.points.size(), c.points);
        EXPECT_EQ(heureDe(r.points.first().debut), QString::fromLatin1(c.premier));
        EXPECT_EQ(heureDe(r.points.last().debut), QString::fromLatin1(c.dernier));
        for (qsizetype i = 1; i < r.points.size(); ++i)
            EXPECT_LT(r.points[i - 1].debut, r.points[i].debut);
    }
}

// The series of March by day: every figure lands on its day, the cancelled and draft rows and
// the other type of cash movement nowhere, the sale of the last instant on the 31st.
TEST_F(TableauFinancierTest, ADailySeriesPutsEachRowOnItsDayAndLeavesTheOthersAtZero) {
    const SerieFinanciereResultat r = tableau().recupererSerieFinanciere(jour(2025, 3, 1), jour(2025, 3, 31));
    ASSERT_EQ(r.points.size(), 31);
    const auto& le = [&](int j) { return r.points[j - 1]; };
    EXPECT_DOUBLE_EQ(le(10).chiffreAffaires, 1000);
    EXPECT_DOUBLE_EQ(le(10).coutDesVentes, 600);
    EXPECT_DOUBLE_EQ(le(10).beneficeBrut, 400);
    EXPECT_DOUBLE_EQ(le(10).encaissements, 120);
    EXPECT_DOUBLE_EQ(le(31).chiffreAffaires, 500);
    EXPECT_DOUBLE_EQ(le(12).chiffreAffaires, 0);
    EXPECT_DOUBLE_EQ(le(12).decaissements, 40);
    EXPECT_DOUBLE_EQ(le(5).achats, 400);
    EXPECT_DOUBLE_EQ(le(6).achats, 0);
    EXPECT_DOUBLE_EQ(le(15).depenses, 300);
    EXPECT_DOUBLE_EQ(le(15).beneficeNet, -300);
    EXPECT_DOUBLE_EQ(le(16).depenses, 0);
    EXPECT_DOUBLE_EQ(le(1).encaissements, 0);
    EXPECT_DOUBLE_EQ(le(11).encaissements, 30);
    EXPECT_DOUBLE_EQ(le(13).decaissements, 10);
    double total = 0;
    for (const auto& p : r.points)
        total += p.chiffreAffaires + p.achats + p.depenses + p.encaissements + p.decaissements;
    EXPECT_DOUBLE_EQ(total, 1500 + 400 + 300 + 150 + 50);
    EXPECT_TRUE(r.contientActivite());
}

// A weekly series that starts on a Thursday begins on the Monday before and sums only from
// the Thursday: the purchase of Wednesday 5 March is out.
TEST_F(TableauFinancierTest, AWeekThatStartsOnAThursdaySumsOnlyTheDaysOfTheRange) {
    const SerieFinanciereResultat r = tableau().recupererSerieFinanciere(jour(2025, 3, 6), jour(2025, 4, 10));
    EXPECT_EQ(r.granularite, GranulariteFinanciere::semaine);
    ASSERT_EQ(r.points.size(), 6);
    EXPECT_EQ(r.points[0].debut, jour(2025, 3, 3));
    EXPECT_DOUBLE_EQ(r.points[0].achats, 0);
    EXPECT_DOUBLE_EQ(r.points[1].chiffreAffaires, 1000);
    EXPECT_DOUBLE_EQ(r.points[1].encaissements, 150);
    EXPECT_DOUBLE_EQ(r.points[1].decaissements, 50);
    EXPECT_DOUBLE_EQ(r.points[1].depenses, 300);
    EXPECT_DOUBLE_EQ(r.points[2].depenses, 0);
    // The sale of 31 March and that of 1 April share the week of Monday 31 March.
    EXPECT_DOUBLE_EQ(r.points[4].chiffreAffaires, 500 + 9000);
}

// An interval whose stored revenue sums below zero shows 0; revenue and profits then need
// not agree. A series whose only figure is a cost of goods has no activity.
TEST_F(TableauFinancierTest, ANegativeIntervalSumCountsZeroAndACostAloneIsNoActivity) {
    vente(QStringLiteral("2024-05-10T10:00:00.000"), -80, 0);
    vente(QStringLiteral("2024-05-10T11:00:00.000"), 30, 10);
    vente(QStringLiteral("2024-05-20T11:00:00.000"), 0, 25);
    const SerieFinanciereResultat r = tableau().recupererSerieFinanciere(jour(2024, 5, 1), jour(2024, 5, 31));
    ASSERT_EQ(r.points.size(), 31);
    EXPECT_DOUBLE_EQ(r.points[9].chiffreAffaires, 0);
    EXPECT_DOUBLE_EQ(r.points[9].coutDesVentes, 10);
    EXPECT_DOUBLE_EQ(r.points[9].beneficeBrut, -10);
    EXPECT_FALSE(r.contientActivite());
    const SerieFinanciereResultat coutSeul =
        tableau().recupererSerieFinanciere(jour(2024, 5, 20), jour(2024, 5, 20));
    EXPECT_DOUBLE_EQ(coutSeul.points[11].coutDesVentes, 25);
    EXPECT_FALSE(coutSeul.contientActivite());
    vente(QStringLiteral("2024-05-20T12:00:00.000"), 5, 0);
    EXPECT_TRUE(tableau().recupererSerieFinanciere(jour(2024, 5, 20), jour(2024, 5, 20)).contientActivite());
}

// The intervals are walked on the wall clock: a monthly walk from 20 January stops with March
// when the range ends on the 10th, and a weekly one starts on the Monday before.
TEST_F(TableauFinancierTest, TheWalkOfIntervalsStartsOnTheirBoundaryAndGivesTheSqlKeys) {
    const auto cles = [](QDateTime i, const QDateTime& fin, GranulariteFinanciere g) {
        QStringList liste;
        for (; i < fin; i = TableauFinancierService::intervalleSuivant(i, g))
            liste << TableauFinancierService::cleIntervalle(i, g);
        return liste;
    };
    const auto mur = [](int a, int m, int j) { return QDateTime(QDate(a, m, j), QTime(0, 0), Qt::UTC); };
    EXPECT_EQ(cles(TableauFinancierService::premierIntervalle(jour(2025, 1, 20), GranulariteFinanciere::mois),
                   mur(2025, 3, 11), GranulariteFinanciere::mois),
              (QStringList{"2025-01", "2025-02", "2025-03"}));
    EXPECT_EQ(
        cles(TableauFinancierService::premierIntervalle(jour(2024, 12, 25), GranulariteFinanciere::semaine),
             mur(2025, 1, 8), GranulariteFinanciere::semaine),
        (QStringList{"2024-12-23", "2024-12-30", "2025-01-06"}));
    EXPECT_EQ(
        cles(TableauFinancierService::premierIntervalle(jour(2024, 12, 30), GranulariteFinanciere::jour),
             mur(2025, 1, 2), GranulariteFinanciere::jour),
        (QStringList{"2024-12-30", "2024-12-31", "2025-01-01"}));
    const QStringList heures =
        cles(TableauFinancierService::premierIntervalle(jour(2025, 3, 15), GranulariteFinanciere::heure),
             mur(2025, 3, 16), GranulariteFinanciere::heure);
    ASSERT_EQ(heures.size(), 24);
    EXPECT_EQ(heures.first(), QStringLiteral("2025-03-15T00"));
    EXPECT_EQ(heures.last(), QStringLiteral("2025-03-15T23"));

    // The SQL key of the same rows, for each granularity.
    vente(QStringLiteral("2025-01-02T14:30:00.000"), 10, 0); // a Thursday
    for (const auto& [g, attendue] : {std::pair{GranulariteFinanciere::heure, "2025-01-02T14"},
                                      std::pair{GranulariteFinanciere::jour, "2025-01-02"},
                                      std::pair{GranulariteFinanciere::semaine, "2024-12-30"},
                                      std::pair{GranulariteFinanciere::mois, "2025-01"}}) {
        const QDateTime i = TableauFinancierService::premierIntervalle(jour(2025, 1, 2, 14), g);
        EXPECT_EQ(TableauFinancierService::cleIntervalle(i, g), QString::fromLatin1(attendue));
    }
}

// Under a zone with summer time, the Sundays the clocks change on are one day each, of 24
// hour points whose keys are the hours the rows carry; the day counts of the ranges that
// span them are right, so 31 days are still cut by day.
TEST_F(TableauFinancierTest, TheDaysTheClocksChangeOnAreWholeDaysOf24HourPoints) {
    FuseauFinance paris("Europe/Paris");
    vente(QStringLiteral("2025-03-30T01:30:00.000"), 11, 0);
    vente(QStringLiteral("2025-03-30T03:30:00.000"), 33, 0);
    vente(QStringLiteral("2025-10-26T02:30:00.000"), 22, 0);
    vente(QStringLiteral("2025-10-26T23:30:00.000"), 23, 0);
    for (const QDate& dimanche : {QDate(2025, 3, 30), QDate(2025, 10, 26)}) {
        SCOPED_TRACE(dimanche.toString(Qt::ISODate).toStdString());
        const QDateTime minuit(dimanche, QTime(0, 0), Qt::LocalTime);
        const SerieFinanciereResultat r = tableau().recupererSerieFinanciere(minuit, minuit);
        EXPECT_EQ(r.granularite, GranulariteFinanciere::heure);
        ASSERT_EQ(r.points.size(), 24);
        EXPECT_EQ(r.points.first().debut, minuit);
        const SyntheseFinanciere s = tableau().recupererSynthese(minuit, minuit);
        EXPECT_EQ(s.dateDebut, minuit);
        EXPECT_EQ(s.dateFin, QDateTime(dimanche, QTime(23, 59, 59, 999), Qt::LocalTime));
        const QStringList heures = [&] {
            QStringList l;
            QDateTime i = TableauFinancierService::premierIntervalle(minuit, GranulariteFinanciere::heure);
            for (int n = 0; n < 24;
                 ++n, i = TableauFinancierService::intervalleSuivant(i, GranulariteFinanciere::heure))
                l << TableauFinancierService::cleIntervalle(i, GranulariteFinanciere::heure);
            return l;
        }();
        EXPECT_EQ(heures.first(), dimanche.toString(Qt::ISODate) + QStringLiteral("T00"));
        EXPECT_EQ(heures[2], dimanche.toString(Qt::ISODate) + QStringLiteral("T02"));
        EXPECT_EQ(heures.last(), dimanche.toString(Qt::ISODate) + QStringLiteral("T23"));
    }
    const SerieFinanciereResultat mars =
        tableau().recupererSerieFinanciere(QDateTime(QDate(2025, 3, 30), QTime(0, 0), Qt::LocalTime),
                                           QDateTime(QDate(2025, 3, 30), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(mars.points[1].chiffreAffaires, 11);
    EXPECT_DOUBLE_EQ(mars.points[2].chiffreAffaires, 0);
    EXPECT_DOUBLE_EQ(mars.points[3].chiffreAffaires, 33);
    const SerieFinanciereResultat octobre = tableau().recupererSerieFinanciere(
        QDateTime(QDate(2025, 10, 26), QTime(0, 0)), QDateTime(QDate(2025, 10, 26), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(octobre.points[2].chiffreAffaires, 22);
    EXPECT_DOUBLE_EQ(octobre.points[23].chiffreAffaires, 23);

    const SerieFinanciereResultat moisDeMars = tableau().recupererSerieFinanciere(
        QDateTime(QDate(2025, 3, 1), QTime(0, 0)), QDateTime(QDate(2025, 3, 31), QTime(0, 0)));
    EXPECT_EQ(moisDeMars.granularite, GranulariteFinanciere::jour);
    EXPECT_EQ(moisDeMars.points.size(), 31);
    EXPECT_EQ(moisDeMars.points.last().debut, QDateTime(QDate(2025, 3, 31), QTime(0, 0)));
    const SerieFinanciereResultat octobreEntier = tableau().recupererSerieFinanciere(
        QDateTime(QDate(2025, 10, 1), QTime(0, 0)), QDateTime(QDate(2025, 10, 31), QTime(0, 0)));
    EXPECT_EQ(octobreEntier.points.size(), 31);
    EXPECT_DOUBLE_EQ(octobreEntier.points[25].chiffreAffaires, 22 + 23);
}

// The reading of a change, one case a line: the threshold of 0.000001 decides "stable" on its
// own, the percentage on the previous value's size.
TEST(VariationFinanciere, EachChangeHasItsDirectionPercentageAndReading) {
    struct Cas {
        const char* nom;
        double actuelle;
        double precedente;
        bool inverse;
        bool neutre;
        double pourcentage;
        TendanceFinanciere tendance;
        EvaluationFinanciere evaluation;
    };
    using T = TendanceFinanciere;
    using E = EvaluationFinanciere;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Cas cas[] = {
        {"0 to 250", 250, 0, false, false, 100, T::augmentation, E::amelioration},
        {"0 to -40", -40, 0, false, false, -100, T::diminution, E::degradation},
        {"0 to 0", 0, 0, false, false, 0, T::stable, E::stable},
        {"net -1000 to +500", 500, -1000, false, false, 150, T::augmentation, E::amelioration},
        {"expenses 100 to 150", 150, 100, true, false, 50, T::augmentation, E::degradation},
        {"expenses 150 to 100", 100, 150, true, false, -100.0 / 3, T::diminution, E::amelioration},
        {"purchases up", 900, 600, false, true, 50, T::augmentation, E::neutre},
        {"purchases down", 300, 600, false, true, -50, T::diminution, E::neutre},
        {"purchases unchanged", 600, 600, false, true, 0, T::stable, E::stable},
        {"a change of 0.0000008", 10.0000008, 10, false, false, 0.000008, T::stable, E::stable},
        {"0.000002 to 0.0000025", 0.0000025, 0.000002, false, false, 25, T::stable, E::stable},
        {"not a number and infinity read as 0", nan, inf, false, false, 0, T::stable, E::stable},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const VariationFinanciere v =
            TableauFinancierService::variation(c.actuelle, c.precedente, c.inverse, c.neutre);
        EXPECT_NEAR(v.pourcentage, c.pourcentage, 1e-6);
        EXPECT_EQ(v.tendance, c.tendance);
        EXPECT_EQ(v.evaluation, c.evaluation);
        EXPECT_TRUE(std::isfinite(v.valeurActuelle) && std::isfinite(v.valeurPrecedente));
    }
}

TEST(VariationFinanciere, TheSentencesRoundToOneDecimalWithACommaAndDropAWholeOne) {
    const auto phrase = [](double pourcentage, TendanceFinanciere t) {
        VariationFinanciere v;
        v.pourcentage = pourcentage;
        v.tendance = t;
        return TableauFinancierService::phraseVariation(QStringLiteral("Le chiffre d’affaires"), v,
                                                        QStringLiteral("recule"), QStringLiteral("progresse"),
                                                        QStringLiteral("reste stable"));
    };
    EXPECT_EQ(phrase(-12.26, TendanceFinanciere::diminution),
              QStringLiteral("Le chiffre d’affaires recule de 12,3 %."));
    EXPECT_EQ(phrase(12.04, TendanceFinanciere::augmentation),
              QStringLiteral("Le chiffre d’affaires progresse de 12,0 %."));
    EXPECT_EQ(phrase(12.5, TendanceFinanciere::augmentation),
              QStringLiteral("Le chiffre d’affaires progresse de 12,5 %."));
    EXPECT_EQ(phrase(-8, TendanceFinanciere::diminution),
              QStringLiteral("Le chiffre d’affaires recule de 8 %."));
    EXPECT_EQ(phrase(25, TendanceFinanciere::stable), QStringLiteral("Le chiffre d’affaires reste stable."));
}

// March beside February: nine variations in the table's order, the purchases neutral, and the
// three sentences; the same range twice is stable throughout.
TEST_F(TableauFinancierTest, TheComparisonSetsNineIndicatorsAndItsSummaryInOrder) {
    const ComparaisonFinanciere c = tableau().recupererComparaison(jour(2025, 3, 1), jour(2025, 3, 31),
                                                                   jour(2025, 2, 1), jour(2025, 2, 28));
    ASSERT_EQ(c.variations.size(), 9);
    for (qsizetype i = 0; i < c.variations.size(); ++i)
        EXPECT_EQ(c.variations[i].first, indicateursFinanciersCompares[static_cast<size_t>(i)]);
    EXPECT_DOUBLE_EQ(c.actuelle.chiffreAffaires, 1500);
    EXPECT_DOUBLE_EQ(c.precedente.totalAchats, 600);
    const VariationFinanciere& achats = c.variation(IndicateurFinancierCompare::achats);
    EXPECT_DOUBLE_EQ(achats.valeurActuelle, 400);
    EXPECT_DOUBLE_EQ(achats.valeurPrecedente, 600);
    EXPECT_EQ(achats.evaluation, EvaluationFinanciere::neutre);
    EXPECT_EQ(c.variation(IndicateurFinancierCompare::depenses).evaluation,
              EvaluationFinanciere::degradation);
    EXPECT_EQ(c.variation(IndicateurFinancierCompare::nombreVentes).pourcentage, 100);
    EXPECT_EQ(c.resume,
              QStringLiteral("Le chiffre d’affaires progresse de 100 %.\nLe bénéfice net augmente de 100 "
                             "%.\nLes dépenses augmentent de 100 %."));

    const ComparaisonFinanciere meme = tableau().recupererComparaison(jour(2025, 3, 1), jour(2025, 3, 31),
                                                                      jour(2025, 3, 1), jour(2025, 3, 31));
    EXPECT_EQ(meme.actuelle, meme.precedente);
    for (const auto& [indicateur, v] : meme.variations)
        EXPECT_EQ(v.evaluation, EvaluationFinanciere::stable);
    EXPECT_EQ(meme.resume,
              QStringLiteral("Le chiffre d’affaires reste stable.\nLe bénéfice net reste stable.\nLes "
                             "dépenses restent stables."));
}

// The cleaners: what a stored amount or count may be, and what it counts as.
TEST(NettoyageMontants, NullNegativeAndNonFiniteValuesCountAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Cas {
        const char* nom;
        QVariant valeur;
        double sain;
        qint64 entier;
    };
    const Cas cas[] = {
        {"null", QVariant(), 0, 0},
        {"negative real", QVariant(-12.5), 0, 0},
        {"negative integer", QVariant(qlonglong(-3)), 0, 0},
        {"NaN", QVariant(nan), 0, 0},
        {"+infinity", QVariant(inf), 0, 0},
        {"-infinity", QVariant(-inf), 0, 0},
        {"zero", QVariant(0.0), 0, 0},
        {"a real", QVariant(7.9), 7.9, 7},
        {"an integer", QVariant(qlonglong(42)), 42, 42},
        {"text", QVariant(QStringLiteral("abc")), 0, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_DOUBLE_EQ(montantSain(c.valeur), c.sain);
        EXPECT_EQ(entierSain(c.valeur), c.entier);
    }
    EXPECT_DOUBLE_EQ(montantSigne(-12.5), -12.5);
    EXPECT_DOUBLE_EQ(montantSigne(nan), 0);
    EXPECT_DOUBLE_EQ(montantSigne(-inf), 0);
}

} // namespace
} // namespace zelvan::test
