/*
 * Runs the statistics service against the fixture's database and compares its results with worked
 * totals, direct SQL or a second load. plage() turns a period into a date range, charger() or
 * chargerStatistiquesProduit() reads that range, and an optional recorder notes each step and can
 * stop the load. Tests that need more rows insert them before loading, under the fixture's company
 * and establishment ids. The row readers and the restock amount are checked at the end without a
 * database.
 */
#include "core/date_iso.h"
#include "core/operation_annulee_exception.h"
#include "core/zelvan_exception.h"
#include "fixture_rapports.h"

#include <gtest/gtest.h>

namespace zelvan::test {
namespace {

using StatistiquesServiceTest = RapportsTest;

// The order is kept, so comparing two name lists also checks the ranking.
QStringList nomsProduits(const QList<StatistiqueProduit>& liste) {
    QStringList noms;
    for (const auto& p : liste)
        noms << p.nom;
    return noms;
}

// What the fixture's March holds once the cancelled sale and purchase, April, February and
// the other establishment are left out.
TEST_F(StatistiquesServiceTest, TheMonthsFiguresLeaveOutCancelledRowsAndOtherRanges) {
    // The expected figures belong to March 2025, so the fixture's current date has to fall in that
    // month.
    const auto plage = statistiques().plage(PeriodeStatistiques::mois);
    SuiviEnregistre suivi;
    const StatistiquesData d = statistiques().charger(plage, PeriodeStatistiques::mois, &suivi);

    EXPECT_DOUBLE_EQ(d.chiffreAffaires, 11750);
    EXPECT_DOUBLE_EQ(d.beneficeBrut, 2850);
    EXPECT_DOUBLE_EQ(d.depensesAchats, 26400);
    EXPECT_EQ(d.nombreVentes, 6);
    // 21 half units (one row without its twin counts its articles twice): 11 articles.
    EXPECT_EQ(d.quantiteVendue, 11);
    // The average divides the revenue by the 6 sales, not by the 11 articles, and the margin is a
    // percentage of revenue, about 24.26.
    EXPECT_DOUBLE_EQ(d.panierMoyen, 11750.0 / 6);
    EXPECT_DOUBLE_EQ(d.margeMoyenne, 2850.0 / 11750 * 100);
    // Every product of the context, inactive and negative ones included.
    EXPECT_DOUBLE_EQ(d.valeurStockAchat, 30900);
    EXPECT_DOUBLE_EQ(d.valeurStockVente, 42650);
    EXPECT_EQ(d.nombreRuptures, 1);
    EXPECT_EQ(d.nombreStockFaible, 1);
    EXPECT_EQ(d.seuilStockFaible, 5);

    // The range before is [29 January, 1 March): February's one sale of 2 articles.
    QStringList cles;
    // The keys come out in the order the service adds them. A container sorted by key would put
    // "benefice" before "ca".
    for (const auto& [cle, v] : d.variations)
        cles << cle;
    EXPECT_EQ(cles, (QStringList{"ca", "benefice", "depenses", "ventes", "quantite"}));
    // A missing key reads as -1, while a variation without a percentage stays nullopt. Without
    // that substitute, a missing "depenses" entry would pass for new spending.
    const auto variation = [&](const char* cle) {
        return d.variation(QString::fromLatin1(cle)).value_or(VariationStatistique{-1.0}).valeur;
    };
    // February brought 5 000, so (11 750 - 5 000) / 5 000 gives 135 %. Likewise articles go from 2
    // to 11, which is 450 %.
    EXPECT_NEAR(variation("ca").value_or(0), 135, 1e-9);
    EXPECT_NEAR(variation("benefice").value_or(0), 185, 1e-9);
    // Nothing bought in February: the spending is new, without a percentage.
    EXPECT_EQ(variation("depenses"), std::nullopt);
    EXPECT_NEAR(variation("ventes").value_or(0), 500, 1e-9);
    EXPECT_NEAR(variation("quantite").value_or(0), 450, 1e-9);

    // One step is reported per statement, so a query added to charger() has to be counted in
    // requetesCharger too.
    EXPECT_EQ(suivi.etapes.size(), StatistiquesService::requetesCharger);
    EXPECT_EQ(suivi.etapes.first(), QStringLiteral("1/15"));
    EXPECT_EQ(suivi.etapes.last(), QStringLiteral("15/15"));

    // The counts agree with the table read directly.
    const auto direct = db().firstRow(
        QStringLiteral(
            "SELECT COUNT(*) AS n, SUM(montantTotal) AS ca, SUM(benefice) AS b FROM ventes_groupes "
            "WHERE dateVente >= '2025-03-01' AND dateVente < '2025-04-01' AND "
            "COALESCE(statut, 'VALIDE') <> 'ANNULEE' AND etablissementId = ?"),
        {etablissementId});
    // COUNT and SUM without GROUP BY return one row even when nothing matches, so there is a row
    // to read here. The exclusive upper bound keeps the sale at 23:59:59.999 on 31 March.
    EXPECT_EQ(direct->value(QStringLiteral("n")).toLongLong(), d.nombreVentes);
    EXPECT_DOUBLE_EQ(direct->value(QStringLiteral("ca")).toDouble(), d.chiffreAffaires);
    EXPECT_DOUBLE_EQ(direct->value(QStringLiteral("b")).toDouble(), d.beneficeBrut);
}

TEST_F(StatistiquesServiceTest, RankingsStockListsBreakdownsAndPartners) {
    const StatistiquesData d =
        statistiques().charger(statistiques().plage(PeriodeStatistiques::mois), PeriodeStatistiques::mois);

    // Best sellers by quantity then amount; every product of the context, sold or not.
    EXPECT_EQ(nomsProduits(d.meilleursProduits),
              (QStringList{"Sucre", "Savon", "Riz 5 kg", "Huile 1 L", "Lait"}));
    // Sucre and Savon both sold 3. The amount breaks the tie, 2 700 against 1 500.
    const StatistiqueProduit& sucre = d.meilleursProduits.first();
    EXPECT_EQ(sucre.quantite, 3);
    EXPECT_DOUBLE_EQ(sucre.chiffreAffaires, 2700);
    EXPECT_DOUBLE_EQ(sucre.benefice, 600);
    EXPECT_EQ(sucre.categorie, QStringLiteral("Épicerie"));
    // The cancelled sale of four bags leaves the rice at two.
    EXPECT_EQ(d.meilleursProduits[2].quantite, 2);
    // A product without a category gets this label, which also serves as its group in the
    // breakdowns.
    EXPECT_EQ(d.meilleursProduits[3].categorie, QStringLiteral("Sans catégorie"));
    EXPECT_EQ(d.meilleursProduits[3].stock, 5);
    // The least sold by quantity then name, without what has no stock left to sell.
    EXPECT_EQ(nomsProduits(d.produitsPeuVendus), (QStringList{"Huile 1 L", "Lait", "Riz 5 kg"}));

    EXPECT_EQ(nomsProduits(d.produitsEnRupture), QStringList{"Sucre"});
    // The threshold of 5 is inclusive, so the rice with exactly 5 is listed. The oil also reads 5,
    // but its stock is worth 5 500 at 1 000 a unit: five and a half units, above the threshold.
    ASSERT_EQ(d.produitsStockFaible.size(), 1);
    EXPECT_EQ(d.produitsStockFaible[0].nom, QStringLiteral("Riz 5 kg"));
    // The rice sold 2 in this range, yet the stock lists leave the sales figures at zero. Sales
    // have to be read from the rankings.
    EXPECT_EQ(d.produitsStockFaible[0].quantite, 0);
    EXPECT_DOUBLE_EQ(d.produitsStockFaible[0].chiffreAffaires, 0);

    struct Categorie {
        const char* nom;
        double valeur;
        qint64 quantite, nombre;
    };
    const auto verifier = [](const QList<StatistiqueCategorie>& liste,
                             const std::vector<Categorie>& attendues) {
        // A failed ASSERT leaves only this lambda, before any index past the end of the list. The
        // test then goes on with the next breakdown.
        ASSERT_EQ(liste.size(), static_cast<qsizetype>(attendues.size()));
        for (size_t i = 0; i < attendues.size(); ++i) {
            SCOPED_TRACE(attendues[i].nom);
            EXPECT_EQ(liste[i].nom, QString::fromUtf8(attendues[i].nom));
            EXPECT_DOUBLE_EQ(liste[i].valeur, attendues[i].valeur);
            EXPECT_EQ(liste[i].quantite, attendues[i].quantite);
            EXPECT_EQ(liste[i].nombre, attendues[i].nombre);
        }
    };
    // The quantities add up to 10 and not to the summary's 11, because the oil's one and a half
    // units read as 1 here. The counts add up to 7 for 6 sales, since one sale can count more than
    // once. The amounts do add up to 11 750.
    verifier(d.ventesParCategorie, {{"Épicerie", 7700, 5, 4},
                                    {"Sans catégorie", 1950, 1, 1},
                                    {"Hygiène", 1500, 3, 1},
                                    {"Frais", 600, 1, 1}});
    // This list is sorted by profit, so Hygiène with 600 passes ahead of "Sans catégorie" with
    // 450, although it brought in less revenue.
    verifier(d.beneficesParCategorie, {{"Épicerie", 1600, 5, 4},
                                       {"Hygiène", 600, 3, 1},
                                       {"Sans catégorie", 450, 1, 1},
                                       {"Frais", 200, 1, 1}});
    // A negative stock value keeps its category off the list.
    verifier(d.stockParCategorie,
             {{"Frais", 16000, 40, 1}, {"Épicerie", 10000, 5, 2}, {"Sans catégorie", 5500, 5, 1}});

    // "  Awa " and "Awa" are one customer; counter sales form one line.
    ASSERT_EQ(d.meilleursClients.size(), 3);
    // The ranking is by amount, not by number of sales. Awa's two sales make 5 950, while the
    // three counter sales share the remaining 5 200 once Moussa's 600 is taken off.
    EXPECT_EQ(d.meilleursClients[0].nom, QStringLiteral("Awa"));
    EXPECT_EQ(d.meilleursClients[0].nombre, 2);
    EXPECT_DOUBLE_EQ(d.meilleursClients[0].montant, 5950);
    // The date is the later of Awa's two sales, kept as the database's text and not converted to a
    // QDateTime.
    EXPECT_EQ(d.meilleursClients[0].derniere, QStringLiteral("2025-03-04T14:30:00.000000"));
    EXPECT_EQ(d.meilleursClients[1].nom, QStringLiteral("Ventes comptoir"));
    EXPECT_EQ(d.meilleursClients[1].nombre, 3);
    EXPECT_EQ(d.meilleursClients[2].nom, QStringLiteral("Moussa"));
    EXPECT_DOUBLE_EQ(d.meilleursClients[2].montant, 600);
    // The market purchase has no supplier record; the cancelled one is left out.
    ASSERT_EQ(d.principauxFournisseurs.size(), 2);
    // The market purchase still shows in the oil's own history, under the name "Marché". Only this
    // ranking needs a supplier record.
    EXPECT_EQ(d.principauxFournisseurs[0].nom, QStringLiteral("Grossiste Central"));
    EXPECT_EQ(d.principauxFournisseurs[0].nombre, 1);
    EXPECT_DOUBLE_EQ(d.principauxFournisseurs[0].montant, 20000);
    EXPECT_EQ(d.principauxFournisseurs[1].nom, QStringLiteral("Import Sud"));
}

// Hourly for today (24 points), daily up to 62 days, monthly from 63 days and for the year.
TEST_F(StatistiquesServiceTest, EvolutionBucketsFollowThePeriodAndTheLength) {
    using P = PeriodeStatistiques;
    // Without a start the period defines its own range. A start needs an end as well, because both
    // are converted together.
    const auto points = [&](P periode, const char* debut = nullptr, const char* fin = nullptr) {
        const auto plage =
            debut ? statistiques().plage(periode, local(debut), local(fin)) : statistiques().plage(periode);
        return statistiques().charger(plage, periode).evolution;
    };
    // Hours without sales still produce a point with zero, so the index is the hour itself.
    const auto aujourdhui = points(P::aujourdHui);
    ASSERT_EQ(aujourdhui.size(), 24);
    EXPECT_EQ(aujourdhui[8].libelle, QStringLiteral("08 h"));
    EXPECT_DOUBLE_EQ(aujourdhui[8].chiffreAffaires, 600);
    EXPECT_DOUBLE_EQ(aujourdhui[10].chiffreAffaires, 900);
    EXPECT_DOUBLE_EQ(aujourdhui[9].chiffreAffaires, 0);

    // The index is the day minus one. Days still to come are present too, so the list has the
    // month's full length.
    const auto mois = points(P::mois);
    ASSERT_EQ(mois.size(), 31);
    EXPECT_EQ(mois[2].libelle, QStringLiteral("03/03"));
    EXPECT_DOUBLE_EQ(mois[2].chiffreAffaires, 6250);
    EXPECT_DOUBLE_EQ(mois[2].benefice, 1350);
    EXPECT_DOUBLE_EQ(mois[3].chiffreAffaires, 1500);
    // The sale at 23:59:59.999 on the 31st belongs to the last day, which the range must include
    // to its end.
    EXPECT_DOUBLE_EQ(mois[30].chiffreAffaires, 2500);
    EXPECT_DOUBLE_EQ(mois[0].chiffreAffaires, 0);

    // One custom day is one daily point, not 24 hours.
    EXPECT_EQ(points(P::personnalisee, "2025-03-04T00:00:00", "2025-03-04T00:00:00").size(), 1);
    // 62 days are daily, 63 monthly; the first month covers from the 15th.
    EXPECT_EQ(points(P::personnalisee, "2025-01-15T00:00:00", "2025-03-17T00:00:00").size(), 62);
    // The end date is included: 17 days of January, 28 of February and 18 of March make 63, the
    // first length that switches to months.
    const auto mensuel = points(P::personnalisee, "2025-01-15T00:00:00", "2025-03-18T00:00:00");
    ASSERT_EQ(mensuel.size(), 3);
    EXPECT_EQ(mensuel[0].libelle, QStringLiteral("01"));
    EXPECT_DOUBLE_EQ(mensuel[1].chiffreAffaires, 5000);
    // March stops at the 18th here, so the 2 500 sold on the 31st drops out of its monthly point.
    EXPECT_DOUBLE_EQ(mensuel[2].chiffreAffaires, 11750 - 2500);
    const auto annee = points(P::annee);
    ASSERT_EQ(annee.size(), 12);
    EXPECT_EQ(annee[3].libelle, QStringLiteral("04"));
    EXPECT_DOUBLE_EQ(annee[3].chiffreAffaires, 2500);
}

// 25 products and 12 customers: rankings stop at 20 rows, partners at 10.
TEST_F(StatistiquesServiceTest, RankingsHoldTwentyProductsAndPartnersTen) {
    for (int i = 0; i < 20; ++i) {
        // A stock of 3 keeps these products eligible for the least-sold list, which drops those
        // with less than one unit.
        const qint64 produit = db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, entrepriseId, "
                           "etablissementId) VALUES (?, 'Lot', 10, 20, 3, ?, ?)"),
            {QStringLiteral("Article %1").arg(i, 2, 10, QLatin1Char('0')), entrepriseId, etablissementId});
        const qint64 vente = db().rawInsert(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                           "nombreArticles, clientNom, reference, entrepriseId, etablissementId) VALUES "
                           "('2025-03-02T10:00:00.000000', ?, 0, 0, 1, ?, ?, ?, ?)"),
            {100 + i, QStringLiteral("Client %1").arg(i), QStringLiteral("VTE-CL-%1").arg(i), entrepriseId,
             etablissementId});
        // Nine units each beat the fixture's best of 3, so these twenty products fill the ranking
        // alone. Their amounts run from 100 to 119, and that breaks the tie in favour of "Article
        // 19".
        db().rawInsert(
            QStringLiteral("INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, "
                           "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne) VALUES (?, ?, "
                           "'x', 9, 10, 20, ?, 0)"),
            {vente, produit, 100 + i});
    }
    const StatistiquesData d =
        statistiques().charger(statistiques().plage(PeriodeStatistiques::mois), PeriodeStatistiques::mois);
    ASSERT_EQ(d.meilleursProduits.size(), 20);
    EXPECT_EQ(d.meilleursProduits[0].nom, QStringLiteral("Article 19"));
    EXPECT_EQ(d.meilleursProduits[0].quantite, 9);
    // Of the 20 least sold the five of the fixture come first; two of them have no stock.
    EXPECT_EQ(d.produitsPeuVendus.size(), 18);
    EXPECT_EQ(d.meilleursClients.size(), 10);
    EXPECT_EQ(d.meilleursClients[0].nom, QStringLiteral("Awa"));
    // Awa, the counter sales and Moussa take the first three places. Clients 19 down to 13 fill
    // the other seven, so index 9 is "Client 13".
    EXPECT_EQ(d.meilleursClients[9].nom, QStringLiteral("Client 13"));
}

// The rankings start from the range's lines and only then add the products that sold nothing:
// they must read exactly as a ranking of every product of the context would, ties, products
// that sold nothing and the other establishment's products included.
TEST_F(StatistiquesServiceTest, RankingsEqualARankingOfEveryProduct) {
    // Forty-five more products: names out of id order, one in three sold once or twice, a few
    // with the same figures, some with no stock; and five in the other establishment.
    for (int i = 0; i < 45; ++i) {
        // 7 and 45 share no factor, so each name from 00 to 44 appears once, out of step with the
        // ids. A tie broken by id instead of name would therefore show. One product in four has no
        // stock.
        const qint64 produit = db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, entrepriseId, "
                           "etablissementId) VALUES (?, 'Lot', 10, 20, ?, ?, ?)"),
            {QStringLiteral("Article %1").arg((i * 7) % 45, 2, 10, QLatin1Char('0')), i % 4, entrepriseId,
             etablissementId});
        if (i % 3 != 0)
            continue;
        const qint64 vente = db().rawInsert(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                           "nombreArticles, reference, entrepriseId, etablissementId) VALUES "
                           "('2025-03-03T10:00:00.000000', 40, 0, 0, 1, ?, ?, ?)"),
            {QStringLiteral("VTE-RK-%1").arg(i), entrepriseId, etablissementId});
        // Quantities are 1 or 2 at 20 each, so whole groups tie on both quantity and amount, and
        // only the id separates them.
        db().rawInsert(
            QStringLiteral("INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, "
                           "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne) VALUES "
                           "(?, ?, 'x', ?, 10, 20, ?, 0)"),
            {vente, produit, 1 + i % 2, 20 * (1 + i % 2)});
    }
    // With stock, no sales and a name that sorts before "Article", these products would head the
    // least-sold list if the establishment filter were lost.
    for (int i = 0; i < 5; ++i)
        db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, "
                           "entrepriseId, etablissementId) VALUES ('A autre', 'Lot', 1, 2, 9, ?, ?)"),
            {entrepriseId, etablissementId + 1000});

    const PlageStatistiques plage = statistiques().plage(PeriodeStatistiques::mois);
    const StatistiquesData d = statistiques().charger(plage, PeriodeStatistiques::mois);
    // The sort expression is joined into the statement because a bound value cannot stand for one.
    // Its opening text also decides whether the stock filter below applies, so rewording the
    // ascending order in the call would turn that filter off.
    const auto reference = [&](const char* ordre) {
        QStringList noms;
        // The conditions on the sale sit in the join and not in WHERE. In WHERE they would remove
        // the products that sold nothing, whose sums must stay and read as 0 through COALESCE.
        for (const auto& l : db().rawQuery(
                 QStringLiteral(
                     "SELECT p.nom AS nom, p.stock AS stock FROM produits p LEFT JOIN (details_ventes l "
                     "JOIN ventes_groupes v ON v.id = l.venteId AND v.dateVente >= ? AND v.dateVente "
                     "< ? AND v.entrepriseId = ? AND v.etablissementId = ? AND COALESCE(v.statut, "
                     "'VALIDE') <> 'ANNULEE') ON l.produitId = p.id WHERE p.entrepriseId = ? AND "
                     "p.etablissementId = ? GROUP BY p.id ORDER BY ") +
                     QLatin1String(ordre) + QStringLiteral(" LIMIT 20"),
                 {DateIso::local(plage.debut), DateIso::local(plage.fin), entrepriseId, etablissementId,
                  entrepriseId, etablissementId})) {
            // The least sold leave out what has nothing left, as the service does.
            if (QByteArray(ordre).startsWith("COALESCE(SUM(l.quantite), 0) ASC") &&
                l.value(QStringLiteral("stock")).toDouble() < 1)
                continue;
            // Rows are dropped after LIMIT 20 has been applied, so this list can be shorter than
            // 20, just like the service's.
            noms << l.value(QStringLiteral("nom")).toString();
        }
        return noms;
    };
    EXPECT_EQ(nomsProduits(d.meilleursProduits),
              reference("COALESCE(SUM(l.quantite), 0) DESC, COALESCE(SUM(l.sousTotal), 0) DESC, p.id"));
    // Thirty of the new products sold nothing, more than the limit, so this list is settled by
    // name alone before the stock filter.
    EXPECT_EQ(nomsProduits(d.produitsPeuVendus),
              reference("COALESCE(SUM(l.quantite), 0) ASC, p.nom ASC, p.id"));
    EXPECT_EQ(d.meilleursProduits.size(), 20);
}

// A reader that asks for some sections gets those figures as a whole load gives them, and
// nothing of the others.
TEST_F(StatistiquesServiceTest, ASectionReadGivesItsFiguresAndLeavesTheOthersEmpty) {
    const PlageStatistiques plage = statistiques().plage(PeriodeStatistiques::mois);
    const StatistiquesData tout = statistiques().charger(plage, PeriodeStatistiques::mois);
    SuiviEnregistre suivi;
    // The sections are flags combined with |. Leaving the argument out loads everything, as the
    // call above does.
    const StatistiquesData partiel = statistiques().charger(plage, PeriodeStatistiques::mois, &suivi,
                                                            sectionResume | sectionMeilleursProduits);
    // Exact equality is intended, even for doubles: both loads should compute the same values from
    // the same rows.
    EXPECT_EQ(partiel.chiffreAffaires, tout.chiffreAffaires);
    EXPECT_EQ(partiel.beneficeBrut, tout.beneficeBrut);
    EXPECT_EQ(partiel.nombreVentes, tout.nombreVentes);
    EXPECT_EQ(partiel.depensesAchats, tout.depensesAchats);
    ASSERT_TRUE(partiel.variation(QStringLiteral("ca")).has_value());
    EXPECT_EQ(partiel.variation(QStringLiteral("ca"))->valeur, tout.variation(QStringLiteral("ca"))->valeur);
    EXPECT_EQ(nomsProduits(partiel.meilleursProduits), nomsProduits(tout.meilleursProduits));
    // The whole load must hold something here, otherwise an empty list in the partial load would
    // prove nothing.
    ASSERT_FALSE(tout.produitsPeuVendus.isEmpty());
    EXPECT_TRUE(partiel.produitsPeuVendus.isEmpty());
    EXPECT_TRUE(partiel.evolution.isEmpty());
    EXPECT_TRUE(partiel.ventesParCategorie.isEmpty());
    EXPECT_TRUE(partiel.meilleursClients.isEmpty());
    EXPECT_EQ(partiel.valeurStockAchat, 0);
    // Four statements of the two summaries, one of the ranking.
    EXPECT_EQ(suivi.etapes.size(), 5);
}

TEST_F(StatistiquesServiceTest, OneProductsFiguresAndItsHistory) {
    const auto plage = statistiques().plage(PeriodeStatistiques::mois);
    SuiviEnregistre suivi;
    const StatistiquesProduitData riz =
        statistiques().chargerStatistiquesProduit(plage, produit(jeu.riz), &suivi);
    // A product load counts its own four steps, separately from the 15 of charger().
    EXPECT_EQ(suivi.etapes, (QStringList{"1/4", "2/4", "3/4", "4/4"}));
    EXPECT_DOUBLE_EQ(riz.stock, 5);
    EXPECT_DOUBLE_EQ(riz.valeurStock, 10000);
    EXPECT_EQ(riz.quantiteVendue, 2);
    EXPECT_DOUBLE_EQ(riz.chiffreAffaires, 5000);
    EXPECT_DOUBLE_EQ(riz.coutVendu, 4000);
    EXPECT_DOUBLE_EQ(riz.benefice, 1000);
    // The margin is profit over revenue: 1 000 / 5 000 is 20 %. The cancelled sale of four bags
    // enters none of these figures.
    EXPECT_DOUBLE_EQ(riz.marge, 20);
    EXPECT_EQ(riz.nombreVentes, 2);
    EXPECT_EQ(riz.quantiteAchetee, 10);
    EXPECT_DOUBLE_EQ(riz.montantAchats, 20000);
    EXPECT_EQ(riz.nombreAchats, 1);
    EXPECT_EQ(riz.derniereVente, local("2025-03-31T23:59:59.999"));
    EXPECT_EQ(riz.dernierAchat, local("2025-03-03T08:00:00"));
    // The cancelled sale stays in the history, marked, newest first.
    ASSERT_EQ(riz.mouvements.size(), 4);
    EXPECT_EQ(riz.mouvements[0].date, local("2025-03-31T23:59:59.999"));
    EXPECT_EQ(riz.mouvements[1].quantite, 4);
    EXPECT_TRUE(riz.mouvements[1].annule);
    EXPECT_EQ(riz.mouvements[1].tiers, QStringLiteral("Moussa"));
    EXPECT_FALSE(riz.mouvements[2].annule);
    EXPECT_EQ(riz.mouvements[2].tiers, QStringLiteral("Awa"));
    EXPECT_EQ(riz.mouvements[2].benefice, 500.0);
    EXPECT_EQ(riz.mouvements[3].type, TypeMouvementProduitStatistique::achat);
    // A purchase has no profit, which is nullopt and not zero, so a reader can tell it from a sale
    // made at cost.
    EXPECT_EQ(riz.mouvements[3].benefice, std::nullopt);
    EXPECT_EQ(riz.mouvements[3].quantite, 10);
    EXPECT_EQ(riz.mouvements[3].tiers, QStringLiteral("Grossiste Central"));

    // Half units: 3 sold make 2, a purchase of 2.5 without its twin rounds to 5 half units, 3 units.
    const auto huile = statistiques().chargerStatistiquesProduit(plage, produit(jeu.huile));
    EXPECT_EQ(huile.quantiteVendue, 2);
    // The cost comes from the exact half units, 1.5 at 1 000, and not from the rounded quantity,
    // which would give 2 000.
    EXPECT_DOUBLE_EQ(huile.coutVendu, 1500);
    EXPECT_EQ(huile.quantiteAchetee, 3);
    EXPECT_EQ(huile.mouvements[0].tiers, QStringLiteral("Marché"));
    EXPECT_EQ(huile.mouvements[0].quantite, 3);
    // Only a cancelled purchase: none in the figures, one in the history.
    const auto sucre = statistiques().chargerStatistiquesProduit(plage, produit(jeu.sucre));
    EXPECT_EQ(sucre.quantiteVendue, 3);
    EXPECT_DOUBLE_EQ(sucre.coutVendu, 2100);
    EXPECT_EQ(sucre.nombreAchats, 0);
    // The cancelled purchase gives no last purchase date either, although it appears among the
    // movements below.
    EXPECT_EQ(sucre.dernierAchat, std::nullopt);
    ASSERT_EQ(sucre.mouvements.size(), 3);
    EXPECT_TRUE(sucre.mouvements[1].annule);
    EXPECT_EQ(sucre.mouvements[1].type, TypeMouvementProduitStatistique::achat);

    // Nothing in the range: zeros and no dates.
    const auto vide = statistiques().chargerStatistiquesProduit(
        statistiques().plage(PeriodeStatistiques::personnalisee, local("2020-01-01T00:00:00"),
                             local("2020-01-31T00:00:00")),
        produit(jeu.riz));
    EXPECT_EQ(vide.quantiteVendue, 0);
    // Without revenue the margin is set to 0 and not divided by zero.
    EXPECT_DOUBLE_EQ(vide.marge, 0);
    EXPECT_EQ(vide.derniereVente, std::nullopt);
    EXPECT_TRUE(vide.mouvements.isEmpty());

    Produit nouveau;
    nouveau.nom = QStringLiteral("Pas encore enregistré");
    // The try block lets the message be checked as well as the type. If nothing is thrown,
    // ADD_FAILURE() fails the test.
    try {
        statistiques().chargerStatistiquesProduit(plage, nouveau);
        ADD_FAILURE() << "a product without id was read";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Le produit doit être enregistré."));
    }
}

// Values of an unexpected type or format give a default instead of an error. lireEntier() cuts
// decimals towards zero, accepts text only if it is a whole number, and reads a byte array as 0
// even when it holds digits.
TEST(MouvementProduitStatistique, ReadersTakeWhateverTheDatabaseReturns) {
    using M = MouvementProduitStatistique;
    EXPECT_EQ(M::lireEntier(QVariant(7.9)), 7);
    EXPECT_EQ(M::lireEntier(QVariant(-7.9)), -7);
    EXPECT_EQ(M::lireEntier(QVariant(qlonglong(12))), 12);
    EXPECT_EQ(M::lireEntier(QVariant(QStringLiteral("42"))), 42);
    EXPECT_EQ(M::lireEntier(QVariant(QStringLiteral("4.5"))), 0);
    EXPECT_EQ(M::lireEntier(QVariant()), 0);
    EXPECT_EQ(M::lireEntier(QVariant(QByteArray("12"))), 0);
    EXPECT_DOUBLE_EQ(M::lireDecimal(QVariant(QStringLiteral("2.5"))), 2.5);
    EXPECT_DOUBLE_EQ(M::lireDecimal(QVariant(QStringLiteral("abc"))), 0);
    EXPECT_EQ(M::lireDecimalNullable(QVariant()), std::nullopt);
    EXPECT_EQ(M::lireDecimalNullable(QVariant(QStringLiteral("x"))), std::nullopt);
    EXPECT_EQ(M::lireDecimalNullable(QVariant(qlonglong(3))), 3.0);
    EXPECT_EQ(M::lireTexte(QVariant(qlonglong(15))), QStringLiteral("15"));
    // A double keeps its decimal point in text, where QVariant's own conversion would give "12".
    EXPECT_EQ(M::lireTexte(QVariant(12.0)), QStringLiteral("12.0"));
    EXPECT_EQ(M::lireTexte(QVariant()), QString());
    EXPECT_EQ(M::lireTexte(QVariant(QStringLiteral(" a "))), QStringLiteral(" a "));
    // Only the nullable reader trims, and blank text becomes nullopt there. lireTexte() returns
    // the spaces unchanged.
    EXPECT_EQ(M::lireTexteNullable(QVariant(QStringLiteral("  "))), std::nullopt);
    EXPECT_EQ(M::lireTexteNullable(QVariant(QStringLiteral(" Awa "))), QStringLiteral("Awa"));
    EXPECT_EQ(M::lireTexteNullable(QVariant()), std::nullopt);
    EXPECT_EQ(M::lireDate(QVariant(QStringLiteral("2025-03-05T10:00:00.000000"))),
              QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::LocalTime));
    // An unreadable date becomes the epoch. Comparing milliseconds keeps the check independent of
    // the time zone.
    EXPECT_EQ(M::lireDate(QVariant(QStringLiteral("hier"))).toMSecsSinceEpoch(), 0);
    EXPECT_EQ(M::lireDate(QVariant()).toMSecsSinceEpoch(), 0);

    // A purchase row never carries a profit, whatever its keys say.
    const QVariantMap ligne{{"reference", "ACH-1"}, {"date", "2025-03-05T09:00:00.000"},
                            {"quantiteX2", 5},      {"prixUnitaire", "300"},
                            {"montant", 1500.0},    {"benefice", 99},
                            {"tiers", "  "},        {"modePaiement", "ESPECES"},
                            {"statut", "ANNULE"}};
    const M achat = M::fromAchatMap(ligne);
    // Five half units are 2.5, rounded up to 3.
    EXPECT_EQ(achat.quantite, 3);
    EXPECT_DOUBLE_EQ(achat.prixUnitaire, 300);
    EXPECT_EQ(achat.benefice, std::nullopt);
    EXPECT_EQ(achat.tiers, std::nullopt);
    EXPECT_TRUE(achat.annule);
    const M vente = M::fromVenteMap(ligne);
    EXPECT_EQ(vente.benefice, 99.0);
    // The same row is cancelled as a purchase but not as a sale, because purchases are marked
    // "ANNULE" and sales "ANNULEE". Sharing one constant between the two would break one side.
    EXPECT_FALSE(vente.annule);
}

// q = seuil − stock + 1 units at purchase price, held within 0..999 999.
TEST(StatistiqueProduit, RestockAmountIsHeldWithinItsBounds) {
    struct Cas {
        qint64 stock;
        int seuil;
        double attendu;
    };
    // A stock equal to the threshold still orders one unit: 5 - 5 + 1. A stock of 9 gives -3, held
    // at 0, and -2 000 000 gives 2 000 006, held at 999 999.
    for (const Cas& c : {Cas{0, 5, 6 * 250.0}, Cas{3, 5, 3 * 250.0}, Cas{5, 5, 250.0}, Cas{9, 5, 0},
                         Cas{-2'000'000, 5, 999'999 * 250.0}}) {
        SCOPED_TRACE(c.stock);
        StatistiqueProduit p;
        p.stock = c.stock;
        p.prixAchat = 250;
        EXPECT_DOUBLE_EQ(p.montantReapprovisionnement(c.seuil), c.attendu);
    }
}

// A caller that no longer wants the figures stops the load between two statements.
TEST_F(StatistiquesServiceTest, ACancelledLoadStopsBetweenStatements) {
    SuiviEnregistre suivi(3);
    EXPECT_THROW(statistiques().charger(statistiques().plage(PeriodeStatistiques::mois),
                                        PeriodeStatistiques::mois, &suivi),
                 OperationAnnuleeException);
    // The third step is recorded before the load stops, and the fourth is never announced.
    EXPECT_EQ(suivi.etapes, (QStringList{"1/15", "2/15", "3/15"}));
}

} // namespace
} // namespace zelvan::test
