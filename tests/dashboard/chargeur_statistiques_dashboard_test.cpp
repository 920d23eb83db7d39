/*
 * Loads the dashboard's figures from counting sources and checks both the result and the reads
 * behind it. The fixture fills the sources with a small shop, then charger() passes a set of
 * rights and the session scope to the loader. Tests steer the sources through their public fields:
 * enPanne makes named reads fail, appels counts reads by name, limites and porteeCreances keep
 * what the loader asked with. Counts add up from one load to the next, so a test that loads twice
 * clears appels in between. The last test needs no sources, since it calls the static summary
 * function directly.
 */
#include "dashboard/chargeur_statistiques_dashboard.h"
#include "dashboard/sources_comptees.h"

#include <gtest/gtest.h>

namespace zelvan::test {
namespace {

// The baseline that other cases start from: a test takes one right away from it, so that a change
// in the result can come from that right alone.
DroitsStatistiques tousLesDroits() {
    return {.dashboardVoir = true,
            .achatsVoir = true,
            .prixAchat = true,
            .valeurStock = true,
            .benefices = true,
            .dettesVoir = true,
            .peremptionsVoir = true};
}

// The id is optional because a sale without one is a case of its own. The fixed amount, article
// count and client name are read back by the recent activity test, so a change here must be
// carried over there.
VenteGroupe vente(std::optional<qint64> id, const QString& date,
                  const QString& reference = QStringLiteral("VTE-1")) {
    VenteGroupe v;
    v.id = id;
    v.dateVente = date;
    v.reference = reference;
    v.montantTotal = 1500;
    v.nombreArticles = 3;
    v.clientNom = QStringLiteral("Awa");
    return v;
}

// Only the status and the remaining amount matter to the totals; the other fields keep their
// defaults.
CreanceClient creance(const QString& statut, double resteDu) {
    CreanceClient c;
    c.statut = statut;
    c.resteDu = resteDu;
    return c;
}

DetteFournisseur dette(const QString& statut, double resteDu) {
    DetteFournisseur d;
    d.statut = statut;
    d.resteDu = resteDu;
    return d;
}

// The lot expires at noon, the given number of days from 5 March 2026; a negative number lies in
// the past. The expiry test computes from 08:00 that day, so lotPerime(0) still has four hours to
// run and counts as near expiry, not as expired.
Lot lotPerime(int jours) {
    Lot l;
    l.numeroLot = QStringLiteral("L%1").arg(jours);
    l.quantiteDisponible = 1;
    l.datePeremption = QDateTime(QDate(2026, 3, 5).addDays(jours), QTime(12, 0));
    return l;
}

class ChargeurStatistiquesTest : public ::testing::Test {
protected:
    ChargeurStatistiquesTest() {
        sources.historique = {vente(1, QStringLiteral("2026-03-05T10:00:00.000"))};
        AchatGroupe achat;
        achat.id = 7;
        achat.dateAchat = QStringLiteral("2026-03-04T09:00:00.000");
        achat.reference = QStringLiteral("ACH-7");
        achat.nombreArticles = 2.5;
        achat.montantTotal = 900;
        achat.fournisseurNom = QStringLiteral("Sodeco");
        sources.achatsGroupes = {achat};
        // Open, partly paid and late receivables add up to 300 + 200 + 50 = 550. The settled and
        // cancelled ones carry 999 so that counting either by mistake shows at once in the total.
        sources.creances = {creance(QStringLiteral("OUVERTE"), 300),
                            creance(QStringLiteral("PARTIELLE"), 200),
                            creance(QStringLiteral("EN_RETARD"), 50), creance(QStringLiteral("SOLDEE"), 999),
                            creance(QStringLiteral("ANNULEE"), 999)};
        // The settled debt of 5 must stay out: the expected total is 1000, not 1005.
        sources.dettes = {dette(QStringLiteral("OUVERTE"), 1000), dette(QStringLiteral("SOLDEE"), 5)};
    }

    // The scope is read at the call, so a test may replace portee before loading.
    StatistiquesDashboard charger(const DroitsStatistiques& droits) {
        return chargeur.charger(droits, portee);
    }

    // Declared before the loader, which is built from it; members are initialised in this order.
    // Tests go on changing the sources after construction and expect the next load to see it.
    SourcesComptees sources;
    ChargeurStatistiquesDashboard chargeur{sources};
    // Two different numbers, so that a swap of the pair's halves on the way to the sources would
    // be noticed.
    PorteeSession portee{1, 2};
};

// Which reads a set of rights makes, and what a refusal leaves in place of its figure.
TEST_F(ChargeurStatistiquesTest, TheRightsDecideWhichSourcesAreRead) {
    // nonLus names the reads that must not happen at all. A read missing from it is expected
    // exactly once, so a duplicate read fails the case too.
    struct Cas {
        const char* nom;
        DroitsStatistiques droits;
        QStringList nonLus;
    };
    // Takes a pointer to one of the rights and returns the full set with that one switched off.
    auto sans = [](auto membre) {
        DroitsStatistiques d = tousLesDroits();
        d.*membre = false;
        return d;
    };
    // The two detail reads are left out, because their number depends on the sales and purchases
    // found and not directly on a right.
    const QStringList lectures{QStringLiteral("compterProduits"),
                               QStringLiteral("compterAchats"),
                               QStringLiteral("compterVentes"),
                               QStringLiteral("calculerValeurStock"),
                               QStringLiteral("compterStockFaible"),
                               QStringLiteral("recupererStatistiquesFinancieres"),
                               QStringLiteral("recupererHistoriqueVentes"),
                               QStringLiteral("recupererAchatsGroupes"),
                               QStringLiteral("analyserInsights"),
                               QStringLiteral("chargerDevise"),
                               QStringLiteral("recupererPilotagePeremptions"),
                               QStringLiteral("listerCreances"),
                               QStringLiteral("listerDettes")};
    // One right can stop several reads: without the profits right, neither the financial
    // statistics nor the receivables are read. Without the purchase price right the purchases are
    // still counted, but their list is not read. Without dashboard.voir nothing in the list is
    // read, whatever the other rights say.
    const QList<Cas> cas{
        {"every right", tousLesDroits(), {}},
        {"without finances.benefices",
         sans(&DroitsStatistiques::benefices),
         {QStringLiteral("recupererStatistiquesFinancieres"), QStringLiteral("listerCreances")}},
        {"achats.voir without finances.prix_achat",
         sans(&DroitsStatistiques::prixAchat),
         {QStringLiteral("recupererAchatsGroupes")}},
        {"without achats.voir",
         sans(&DroitsStatistiques::achatsVoir),
         {QStringLiteral("compterAchats"), QStringLiteral("recupererAchatsGroupes")}},
        {"without dettes_fournisseurs.voir",
         sans(&DroitsStatistiques::dettesVoir),
         {QStringLiteral("listerDettes")}},
        {"without finances.valeur_stock",
         sans(&DroitsStatistiques::valeurStock),
         {QStringLiteral("calculerValeurStock")}},
        {"without peremptions.voir",
         sans(&DroitsStatistiques::peremptionsVoir),
         {QStringLiteral("recupererPilotagePeremptions")}},
        {"without dashboard.voir", sans(&DroitsStatistiques::dashboardVoir), lectures},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Without this the second case would see the first one's reads added to its own and expect
        // 1 where 2 stand.
        sources.appels.clear();
        const StatistiquesDashboard s = charger(c.droits);
        for (const QString& lecture : lectures)
            EXPECT_EQ(sources.appels.value(lecture), c.nonLus.contains(lecture) ? 0 : 1)
                << lecture.toStdString();

        // The dashboard right stands before the others, hence its place in the conditions below. A
        // refused figure takes its neutral value: for instance, without the profits right the
        // receivables show 0 instead of 550 while the product count stays 12.
        const bool tout = c.droits.dashboardVoir;
        EXPECT_EQ(s.nombreProduits, tout ? 12 : 0);
        EXPECT_EQ(s.nombreAchats, tout && c.droits.achatsVoir ? 4 : 0);
        EXPECT_EQ(s.valeurStock, tout && c.droits.valeurStock ? 15000 : 0);
        EXPECT_EQ(s.statistiquesFinancieres,
                  tout && c.droits.benefices ? sources.financieres : StatistiquesFinancieres::zero());
        EXPECT_EQ(s.montantCreancesClients, tout && c.droits.benefices ? 550 : 0);
        EXPECT_EQ(s.montantDettesFournisseurs, tout && c.droits.dettesVoir ? 1000 : 0);
        EXPECT_EQ(s.achatsRecents.size(), tout && c.droits.achatsVoir && c.droits.prixAchat ? 1 : 0);
        EXPECT_EQ(s.ventesRecentes.size(), tout ? 1 : 0);
        // The sources answer XAF and the fallback is FCFA, so the two can be told apart.
        EXPECT_EQ(s.devise, tout ? QStringLiteral("XAF") : QStringLiteral("FCFA"));
    }
}

TEST_F(ChargeurStatistiquesTest, GuardedFiguresFallBackAndTheOthersFailTheLoad) {
    {
        SCOPED_TRACE("the guarded sources fail: zeros and an empty list, the rest still loads");
        // The rights are complete here, so the zeros below come from the failed reads and not from
        // a refusal. The product count of 12 shows that the load went on past them.
        sources.enPanne = {QStringLiteral("calculerValeurStock"), QStringLiteral("analyserInsights"),
                           QStringLiteral("recupererPilotagePeremptions"), QStringLiteral("listerCreances"),
                           QStringLiteral("listerDettes")};
        const StatistiquesDashboard s = charger(tousLesDroits());
        EXPECT_EQ(s.valeurStock, 0);
        EXPECT_TRUE(s.insights.isEmpty());
        EXPECT_EQ(s.lotsExpires + s.lotsSous7Jours + s.lotsSous30Jours, 0);
        EXPECT_EQ(s.montantCreancesClients, 0);
        EXPECT_EQ(s.montantDettesFournisseurs, 0);
        EXPECT_EQ(s.nombreProduits, 12);
    }
    for (const QString& source :
         {QStringLiteral("compterProduits"), QStringLiteral("compterAchats"), QStringLiteral("compterVentes"),
          QStringLiteral("compterStockFaible"), QStringLiteral("recupererStatistiquesFinancieres"),
          QStringLiteral("recupererHistoriqueVentes"), QStringLiteral("recupererAchatsGroupes"),
          QStringLiteral("chargerDevise"), QStringLiteral("recupererDetailsVente"),
          QStringLiteral("recupererDetailsAchat")}) {
        SCOPED_TRACE(source.toStdString());
        // The assignment replaces the previous name, so one source fails at a time. The two detail
        // reads are reached only because the fixture holds a sale and a purchase to look into.
        sources.enPanne = {source};
        EXPECT_THROW(charger(tousLesDroits()), std::runtime_error);
    }
}

TEST_F(ChargeurStatistiquesTest, TotalsUseTheSessionScopeAndNeedAnEnterprise) {
    charger(tousLesDroits());
    ASSERT_TRUE(sources.porteeCreances);
    EXPECT_EQ(sources.porteeCreances->first, 1);
    EXPECT_EQ(sources.porteeCreances->second, std::optional<qint64>(2));

    sources.appels.clear();
    // A default scope has no enterprise. The rights stay complete, so it is the scope alone that
    // keeps the receivables and debts from being read and leaves both totals at 0.
    portee = PorteeSession{};
    const StatistiquesDashboard s = charger(tousLesDroits());
    EXPECT_EQ(sources.appels.value(QStringLiteral("listerCreances")), 0);
    EXPECT_EQ(sources.appels.value(QStringLiteral("listerDettes")), 0);
    EXPECT_EQ(s.montantCreancesClients, 0);
    EXPECT_EQ(s.montantDettesFournisseurs, 0);
}

TEST_F(ChargeurStatistiquesTest, ExpiryCountsAndTheFirstFourInsights) {
    // 2 expired, 3 within 7 days, 4 within 30 days, one far away.
    QList<Lot> lots{lotPerime(-3), lotPerime(-1), lotPerime(0), lotPerime(2), lotPerime(6)};
    for (int j : {8, 15, 20, 29})
        lots << lotPerime(j);
    lots << lotPerime(200);
    // Computed at 08:00 on 5 March. The lots at 0, 2 and 6 days fall within 7 days; those at 8,
    // 15, 20 and 29 within 30; the one at 200 days is in no count.
    sources.pilotage = PilotagePeremption::calculer(lots, QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    for (int n = 0; n < 7; ++n)
        sources.insights << AssistantZelvanInsight{QString::number(n), AssistantZelvanInsightType::ventes,
                                                   QStringLiteral("T%1").arg(n), QStringLiteral("M")};
    const StatistiquesDashboard s = charger(tousLesDroits());
    EXPECT_EQ(s.lotsExpires, 2);
    EXPECT_EQ(s.lotsSous7Jours, 3);
    // The 30-day count includes the 7-day one: 3 + 4 = 7. Expired lots are in neither.
    EXPECT_EQ(s.lotsSous30Jours, 7);
    ASSERT_EQ(s.insights.size(), 4);
    EXPECT_EQ(s.insights.first().titre, QStringLiteral("T0"));
    EXPECT_EQ(s.insights.last().titre, QStringLiteral("T3"));
}

TEST_F(ChargeurStatistiquesTest, RecentActivityReadsTheFiveNewestWithTheirLines) {
    sources.historique.clear();
    // Ids run from 100 to 111 and the dates are equal, so the results keep the order of this list
    // and can be checked by index.
    for (int n = 0; n < 12; ++n)
        sources.historique << vente(100 + n, QStringLiteral("2026-03-05T10:00:00.000"),
                                    QStringLiteral("VTE-%1").arg(n));
    // Sale 1 loses its id and sale 2 its date, each to show that the sale stays in the list with a
    // fallback. Sale 0 gets three lines, the middle one with a blank name.
    sources.historique[1].id.reset();
    sources.historique[2].dateVente.clear();
    sources.detailsVentes[100] = {DetailVente{}, DetailVente{}, DetailVente{}};
    sources.detailsVentes[100][0].nomProduit = QStringLiteral("Riz");
    sources.detailsVentes[100][1].nomProduit = QStringLiteral("  ");
    sources.detailsVentes[100][2].nomProduit = QStringLiteral("Huile");

    const StatistiquesDashboard s = charger(tousLesDroits());
    // One limit for the sales and one for the purchases.
    EXPECT_EQ(sources.limites, (QList<int>{5, 5}));
    ASSERT_EQ(s.ventesRecentes.size(), 5);
    // A sale without id has no line to read.
    EXPECT_EQ(sources.appels.value(QStringLiteral("recupererDetailsVente")), 4);
    // The blank name is dropped before counting: Riz and Huile remain, so one other. Sale 1 has no
    // lines to read and shows its reference instead.
    EXPECT_EQ(s.ventesRecentes[0].resume, QStringLiteral("Riz et 1 autre(s)"));
    EXPECT_EQ(s.ventesRecentes[1].resume, QStringLiteral("VTE-1"));
    EXPECT_FALSE(s.ventesRecentes[2].date.has_value());
    EXPECT_EQ(s.ventesRecentes[0].date, QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    EXPECT_EQ(s.ventesRecentes[0].nombreArticles, 3.0);
    EXPECT_EQ(s.ventesRecentes[0].montant, 1500);
    EXPECT_EQ(s.ventesRecentes[0].contrepartie, std::optional<QString>(QStringLiteral("Awa")));
    EXPECT_EQ(s.ventesRecentes[4].resume, QStringLiteral("VTE-4"));

    ASSERT_EQ(s.achatsRecents.size(), 1);
    const ActiviteRecente achat = s.achatsRecents.first();
    EXPECT_EQ(achat.resume, QStringLiteral("ACH-7"));
    EXPECT_EQ(achat.nombreArticles, 2.5);
    EXPECT_EQ(achat.montant, 900);
    EXPECT_EQ(achat.contrepartie, std::optional<QString>(QStringLiteral("Sodeco")));
}

TEST(ResumeProduits, SummarisesTheNamesOrFallsBackToTheReference) {
    struct Cas {
        QStringList noms;
        QString reference;
        QString attendu;
    };
    // Blank names count for nothing, neither as the first name nor among the others: an empty
    // name, Sucre and Huile give Sucre and 1 other. A name that is kept is not trimmed, as the "
    // Riz " case shows. With no usable name the reference is returned, even when it is empty.
    const QList<Cas> cas{
        {{}, QStringLiteral("VTE-9"), QStringLiteral("VTE-9")},
        {{}, QString(), QString()},
        {{QStringLiteral(" "), QString()}, QStringLiteral("VTE-9"), QStringLiteral("VTE-9")},
        {{QStringLiteral(" Riz ")}, QStringLiteral("VTE-9"), QStringLiteral(" Riz ")},
        {{QStringLiteral("Riz"), QStringLiteral("Sucre"), QStringLiteral("Huile")},
         {},
         QStringLiteral("Riz et 2 autre(s)")},
        {{QStringLiteral(""), QStringLiteral("Sucre"), QStringLiteral("Huile")},
         {},
         QStringLiteral("Sucre et 1 autre(s)")},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(ChargeurStatistiquesDashboard::resumeProduits(c.noms, c.reference), c.attendu)
            << c.noms.join('|').toStdString();
}

} // namespace
} // namespace zelvan::test
