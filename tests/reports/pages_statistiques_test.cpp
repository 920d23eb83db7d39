/*
 * Opens the statistics, product statistics, stock valuation and product list pages in a real test
 * window, over the rows seeded by the fixture, and checks what they show. A page loads in the
 * background, so a test opens it, lets the pending tasks finish, then reads its figures, cards and
 * list rows; where overlapping loads matter, the tasks are left pending on purpose. Expected
 * values are either literals that follow from the seeded rows or the result of calling the same
 * service directly. Lists are compared as plain text, one string per card, headings included.
 * Permissions, failures and the two date pickers are exercised through the same pages, while the
 * sorting and filtering functions are also tested alone on handmade lists.
 */
#include "fixture_rapports.h"

#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/ui/catalogue_entries.h"
#include "catalogue/ui/produits_liste_modele.h"
#include "catalogue/ui/produits_page.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "core/statistique_format.h"
#include "core/texte_recherche.h"
#include "reports/ui/colonne_defilante.h"
#include "reports/ui/modele_lignes_calculees.h"
#include "reports/ui/statistique_charts.h"
#include "reports/ui/statistique_kpi_card.h"
#include "reports/ui/statistiques_page.h"
#include "reports/ui/statistiques_produit_page.h"
#include "reports/ui/valorisation_stock_page.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "security/ui/permission_guard.h"
#include "support/fenetre_de_test.h"
#include "support/pages_de_test.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/lists/model_card_list_view.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

using namespace zelvan;

namespace {

// Flattens a card into one comparable string: the title, the badge in brackets, then " |" before
// the joined segments of every line. Title "T", badge "B" and one line made of "a" and "b" give "T
// [B] |ab". No space is added after the bar, so an expected text ending in "| " means a line whose
// own text is a single space.
QString lignesCarte(const ContenuCarte& c) {
    QString texte = c.titre;
    if (c.badge) {
        texte += QStringLiteral(" [") + c.badge->texte + QStringLiteral("]");
    }
    for (const LigneCarte& l : c.lignes) {
        texte += QStringLiteral(" |");
        for (const SegmentCarte& s : l.segments) {
            texte += s.texte;
        }
    }
    return texte;
}

// Row i of the model becomes entry i. Section headings are rows too, which is why the tests find a
// heading at index 0 and the first product or movement at index 1.
QStringList lignesModele(const CardListModel* modele) {
    QStringList r;
    for (int i = 0; i < modele->rowCount(); ++i) {
        r << lignesCarte(modele->contenu(i));
    }
    return r;
}

// Finds the date picker on screen among the top-level windows, or returns null. Visibility is part
// of the test because a closed dialog can stay in that list until it is deleted; without it, the
// start picker could be returned in place of the end picker that follows it.
QDialog* pickerOuvert() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w);
            d && d->objectName() == QStringLiteral("statistics-date-picker") && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

// Joins the seeded database, services and clock of one base to the window of the other. The
// helpers open a page and then drain its tasks, so a test that needs a load still pending must
// call ouvrir itself.
class PagesStatistiquesTest : public test::RapportsTest, public test::FenetreDeTest {
protected:
    // The pages work on the services and the clock of this object, so the window is closed here,
    // while both bases are still whole.
    ~PagesStatistiquesTest() override { fermer(); }

    StatistiquesPage* ouvrirStatistiques() {
        auto* page =
            ouvrir(new StatistiquesPage(statistiques(), services->securite().contexteSecurite(), *horloge));
        test::finirTaches();
        return page;
    }
    // The product is fetched at each opening, so a row updated just before the call is what the
    // page receives. The picture test relies on this.
    StatistiquesProduitPage* ouvrirProduit(qint64 id) {
        auto* page =
            ouvrir(new StatistiquesProduitPage(statistiques(), services->securite().contexteSecurite(),
                                               *horloge, services->catalogue().images(), produit(id)));
        test::finirTaches();
        return page;
    }
    ValorisationStockPage* ouvrirValorisation() {
        auto* page =
            ouvrir(new ValorisationStockPage(services->catalogue().produits(), services->core().reglages(),
                                             services->securite().contexteSecurite()));
        test::finirTaches();
        return page;
    }
};

TEST_F(PagesStatistiquesTest, LeMoisMontreLesChiffresDesVentesValides) {
    StatistiquesPage* page = ouvrirStatistiques();
    ASSERT_TRUE(page->donnees().has_value());
    ASSERT_FALSE(page->chargement());
    // The same load, called directly on the service. Comparing with it checks that each card is
    // wired to the right figure and formatted properly; the literal amounts and counts are what
    // pin the calculation itself.
    const StatistiquesData attendu =
        statistiques().charger(statistiques().plage(PeriodeStatistiques::mois), PeriodeStatistiques::mois);
    const QList<StatistiqueKpiCard*> kpis = page->cartesIndicateurs();
    // Must stay an assertion that stops the test: the cards are read by position below, up to
    // index 9.
    ASSERT_EQ(kpis.size(), 10);
    // The fixture's March: six valid sales worth 11 750, the cancelled one left out.
    EXPECT_EQ(kpis[0]->valeur(), QStringLiteral("11 750 FCFA"));
    EXPECT_EQ(kpis[3]->valeur(), QStringLiteral("6"));
    EXPECT_EQ(kpis[5]->valeur(), formatMontant(attendu.panierMoyen));
    EXPECT_EQ(kpis[8]->valeur(), formatPourcentage(attendu.margeMoyenne));
    EXPECT_TRUE(kpis[0]->puceVisible());
    EXPECT_FALSE(kpis[5]->puceVisible());
    EXPECT_EQ(kpis[9]->sousTitre(), QStringLiteral("%1 rupture(s), %2 faible(s)")
                                        .arg(attendu.nombreRuptures)
                                        .arg(attendu.nombreStockFaible));
    EXPECT_FALSE(page->courbeChiffre()->videAffiche());
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Elements);

    const QStringList lignes = lignesModele(page->modele());
    // The heading and at least one product, since both are indexed next.
    ASSERT_GE(lignes.size(), 2);
    EXPECT_TRUE(lignes[0].startsWith(QStringLiteral("Produits les plus vendus")));
    // A fresh page ranks by quantity, so the first product under the heading must be the first one
    // classer gives for that order.
    const QList<StatistiqueProduit> classes =
        StatistiquesPage::classer(attendu.meilleursProduits, StatistiquesPage::Classement::quantite);
    ASSERT_FALSE(classes.isEmpty());
    EXPECT_TRUE(lignes[1].startsWith(classes.first().nom)) << lignes[1].toStdString();
    // QStringList::contains compares whole entries, not parts of them. The heading must therefore
    // match to the end, with the single space that its one line holds.
    EXPECT_TRUE(lignes.contains(QStringLiteral("RUPTURES (%1) | ").arg(attendu.nombreRuptures)))
        << lignes.join(QLatin1Char('\n')).toStdString();
    test::verifierNomsAccessibles(page);
    test::capturer(fenetre.get(), QStringLiteral("statistiques-mois"));
    // The lower sections, scrolled to.
    auto* colonne = page->findChild<ColonneDefilante*>();
    ASSERT_NE(colonne, nullptr);
    colonne->verticalScrollBar()->setValue(colonne->verticalScrollBar()->maximum() / 2);
    test::capturer(fenetre.get(), QStringLiteral("statistiques-mois-milieu"));
    colonne->verticalScrollBar()->setValue(colonne->verticalScrollBar()->maximum());
    test::capturer(fenetre.get(), QStringLiteral("statistiques-mois-bas"));
}

TEST_F(PagesStatistiquesTest, SeulLeChargementLePlusRecentEstApplique) {
    // Opened without the helper, which would let the first load finish. Here it has to be still
    // unanswered when the next two are asked for.
    auto* page =
        ouvrir(new StatistiquesPage(statistiques(), services->securite().contexteSecurite(), *horloge));
    QSignalSpy appliques(page, &StatistiquesPage::chargementApplique);
    // Two more loads before the first answered: the first two are overtaken.
    page->choisirPeriode(PeriodeStatistiques::annee);
    page->choisirPeriode(PeriodeStatistiques::aujourdHui);
    test::finirTaches();
    // Three requests were made: the opening, the year and today. The request number reaches 3, but
    // one result alone is applied, the last; an older answer must not overwrite the figures of a
    // newer choice.
    EXPECT_EQ(appliques.count(), 1);
    EXPECT_EQ(page->requete(), 3);
    const StatistiquesData aujourdhui = statistiques().charger(
        statistiques().plage(PeriodeStatistiques::aujourdHui), PeriodeStatistiques::aujourdHui);
    ASSERT_TRUE(page->donnees());
    EXPECT_EQ(page->donnees()->nombreVentes, aujourdhui.nombreVentes);
    // A single day is cut into 24 points, although the clock stands at noon: the hours still to
    // come have their place on the curve.
    EXPECT_EQ(page->donnees()->evolution.size(), 24);
    test::capturer(fenetre.get(), QStringLiteral("statistiques-aujourdhui"));

    // A reload keeps the figures and shows the thin bar until it answers.
    page->charger();
    // charger returns before the result is there, so the loading state can be read at once, before
    // the event loop turns.
    EXPECT_TRUE(page->chargement());
    EXPECT_TRUE(page->barreProgression()->isVisibleTo(page));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Elements);
    test::finirTaches();
    EXPECT_FALSE(page->barreProgression()->isVisibleTo(page));
    // The step counts the queries of a load. Once it is over, it must equal the number the service
    // announces, or the progress bar would not end full; a query added to charger has to be added
    // to that constant.
    EXPECT_EQ(page->etapeChargement(), StatistiquesService::requetesCharger);

    // A year reads in months.
    page->choisirPeriode(PeriodeStatistiques::annee);
    test::finirTaches();
    ASSERT_TRUE(page->donnees());
    EXPECT_EQ(page->donnees()->evolution.size(), 12);
    // The twelve months are all plotted, but four labels alone are written under the curve.
    EXPECT_EQ(page->courbeChiffre()->etiquettes().size(), 4);
    test::capturer(fenetre.get(), QStringLiteral("statistiques-annee"));
}

// Periods picked one after the other, each answered while the curves of the one before still
// draw in: the page replaces the curves under way and shows the last period's.
TEST_F(PagesStatistiquesTest, DesPeriodesEnchaineesPendantLeTraceDesCourbesMontrentLaDerniere) {
    StatistiquesPage* page = ouvrirStatistiques();
    // The page opens on the month, so starting with the year and alternating makes every choice a
    // real change of data. The series ends on the month, the period checked after the loop.
    const PeriodeStatistiques suite[] = {PeriodeStatistiques::annee, PeriodeStatistiques::mois,
                                         PeriodeStatistiques::annee, PeriodeStatistiques::mois};
    // The event loop turned without any deferred deletion, as between two frames.
    const auto tourner = [](const std::function<bool()>& fini) {
        QElapsedTimer t;
        t.start();
        // Gives up after 10 seconds without reporting anything, so the caller has to check its
        // condition again, as the assertion on chargement does below. The short sleep leaves
        // processor time to the loading thread.
        while (!fini() && t.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    };
    for (const PeriodeStatistiques periode : suite) {
        page->choisirPeriode(periode);
        tourner([page] { return !page->chargement(); });
        ASSERT_FALSE(page->chargement());
        // A few frames of the new curves' drawing.
        QElapsedTimer trace;
        trace.start();
        // The condition is elapsed time, so this turns the loop for about 40 ms: long enough for
        // the drawing to start, short enough for the next period to arrive while it is under way.
        tourner([&trace] { return trace.elapsed() >= 40; });
    }
    test::finirTaches();
    // Unlike the loop above, qWait also carries out deferred deletions. Curves that were replaced
    // are really destroyed before the page is read, so a leftover use of one of them would show
    // here.
    QTest::qWait(300);
    ASSERT_TRUE(page->donnees());
    EXPECT_EQ(page->periode(), PeriodeStatistiques::mois);
    EXPECT_FALSE(page->courbeChiffre()->videAffiche());
    EXPECT_FALSE(page->courbeVentes()->videAffiche());
}

TEST_F(PagesStatistiquesTest, UnePeriodeSansVenteGardeSesSectionsVides) {
    StatistiquesPage* page = ouvrirStatistiques();
    // Three days in January, before the earliest seeded sale, which is in February.
    page->appliquerDates(QDate(2025, 1, 10), QDate(2025, 1, 12));
    test::finirTaches();
    ASSERT_EQ(page->periode(), PeriodeStatistiques::personnalisee);
    EXPECT_EQ(page->cartesIndicateurs()[0]->valeur(), QStringLiteral("0 FCFA"));
    // With no sale to compare, the change reads as a plain zero rather than the result of a
    // division by zero.
    EXPECT_EQ(page->cartesIndicateurs()[0]->textePuce(), QStringLiteral("+0.0 %"));
    EXPECT_TRUE(page->courbeChiffre()->videAffiche());
    EXPECT_TRUE(page->courbeVentes()->videAffiche());
    EXPECT_TRUE(page->donuts()[0]->videAffiche());
    const QStringList lignes = lignesModele(page->modele());
    // Products exist: the best sellers list them at zero rather than the "no sale" text.
    ASSERT_GE(lignes.size(), 2);
    EXPECT_TRUE(lignes[1].contains(QStringLiteral("0 unité(s) · Bénéfice 0 FCFA")));
    EXPECT_TRUE(lignes.contains(QStringLiteral("Aucune donnée fiable pour cette période. | ")));
    auto* dates = test::trouver<QAbstractButton>(page, QStringLiteral("statistics-custom-range"));
    ASSERT_NE(dates, nullptr);
    EXPECT_EQ(dates->text(), QStringLiteral("10/01/2025 — 12/01/2025"));
    test::capturer(fenetre.get(), QStringLiteral("statistiques-vide"));
}

TEST_F(PagesStatistiquesTest, LaPlagePersonnaliseeSeChoisitEnDeuxCalendriers) {
    StatistiquesPage* page = ouvrirStatistiques();
    // Kept to prove that a cancelled choice starts no load: the request number moves with every
    // load.
    const int avant = page->requete();
    // Cancelling the start picker changes nothing and loads nothing.
    page->choisirPeriode(PeriodeStatistiques::personnalisee);
    // Choosing the custom period opens a dialog and returns at once, without waiting for an
    // answer. The page stays on the month until both dates are confirmed.
    QDialog* debut = pickerOuvert();
    ASSERT_NE(debut, nullptr);
    test::cliquer(debut, QStringLiteral("statistics-date-picker-cancel"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->periode(), PeriodeStatistiques::mois);
    EXPECT_EQ(page->requete(), avant);

    // The second way into the same pair of pickers, this time followed to the end.
    page->choisirDates();
    debut = pickerOuvert();
    ASSERT_NE(debut, nullptr);
    auto* calendrier = debut->findChild<QCalendarWidget*>();
    EXPECT_EQ(calendrier->minimumDate(), QDate(2000, 1, 1));
    // The last day offered is today by the test clock, not by the machine's, so the result does
    // not depend on when the tests run.
    EXPECT_EQ(calendrier->maximumDate(), QDate(2025, 3, 5));
    calendrier->setSelectedDate(QDate(2025, 3, 1));
    test::cliquer(debut, QStringLiteral("statistics-date-picker-confirm"));
    QCoreApplication::processEvents();
    // Confirming the start opens a second dialog for the end. It must be a different object from
    // the first, which is no longer visible.
    QDialog* fin = pickerOuvert();
    ASSERT_NE(fin, nullptr);
    ASSERT_NE(fin, debut);
    auto* calendrierFin = fin->findChild<QCalendarWidget*>();
    // The end picker offers no day before the start.
    EXPECT_EQ(calendrierFin->minimumDate(), QDate(2025, 3, 1));
    calendrierFin->setSelectedDate(QDate(2025, 3, 3));
    test::cliquer(fin, QStringLiteral("statistics-date-picker-confirm"));
    test::finirTaches();
    EXPECT_EQ(page->periode(), PeriodeStatistiques::personnalisee);
    EXPECT_EQ(page->debut(), QDate(2025, 3, 1));
    EXPECT_EQ(page->fin(), QDate(2025, 3, 3));
    // A null QTime gives midnight in this constructor, so the service receives the two chosen days
    // as plain dates, and the page must arrive at the same range.
    const PlageStatistiques plage =
        statistiques().plage(PeriodeStatistiques::personnalisee, QDateTime(QDate(2025, 3, 1), QTime()),
                             QDateTime(QDate(2025, 3, 3), QTime()));
    const StatistiquesData attendu = statistiques().charger(plage, PeriodeStatistiques::personnalisee);
    ASSERT_TRUE(page->donnees());
    EXPECT_EQ(page->donnees()->nombreVentes, attendu.nombreVentes);
    EXPECT_EQ(page->cartesIndicateurs()[0]->valeur(), formatMontant(attendu.chiffreAffaires));
    test::capturer(fenetre.get(), QStringLiteral("statistiques-personnalisee"));
}

TEST_F(PagesStatistiquesTest, LeClassementSeReordonneSansRecharger) {
    StatistiquesPage* page = ouvrirStatistiques();
    // Changing the order works on the result already loaded, so the request number must not move.
    const int avant = page->requete();
    page->setClassement(StatistiquesPage::Classement::benefice);
    EXPECT_EQ(page->requete(), avant);
    const QList<StatistiqueProduit> parBenefice =
        StatistiquesPage::classer(page->donnees()->meilleursProduits, StatistiquesPage::Classement::benefice);
    // Compares each product with the one before it; starting at 1 also makes a list of one product
    // pass without reading outside it.
    for (int i = 1; i < parBenefice.size(); ++i) {
        EXPECT_GE(parBenefice[i - 1].benefice, parBenefice[i].benefice);
    }
    ASSERT_FALSE(parBenefice.isEmpty());
    EXPECT_TRUE(lignesModele(page->modele())[1].startsWith(parBenefice.first().nom));

    // Equal values keep the query's order.
    const QList<StatistiqueProduit> egaux = {{QStringLiteral("A"), {}, 0, 2, 10, 1, 0},
                                             {QStringLiteral("B"), {}, 0, 2, 30, 1, 0},
                                             {QStringLiteral("C"), {}, 0, 5, 20, -4, 0}};
    const auto noms = [](const QList<StatistiqueProduit>& l) {
        QStringList r;
        for (const auto& p : l) {
            r << p.nom;
        }
        return r;
    };
    // Each entry holds a quantity, a revenue and a profit: A is 2, 10, 1; B is 2, 30, 1; C is 5,
    // 20, -4. By quantity C leads and A and B tie, by revenue the order is 30, 20, 10, and by
    // profit A and B tie ahead of the negative C. Both ties must leave A before B, which calls for
    // a stable sort.
    EXPECT_EQ(noms(StatistiquesPage::classer(egaux, StatistiquesPage::Classement::quantite)),
              (QStringList{"C", "A", "B"}));
    EXPECT_EQ(noms(StatistiquesPage::classer(egaux, StatistiquesPage::Classement::chiffreAffaires)),
              (QStringList{"B", "C", "A"}));
    EXPECT_EQ(noms(StatistiquesPage::classer(egaux, StatistiquesPage::Classement::benefice)),
              (QStringList{"A", "B", "C"}));
}

TEST_F(PagesStatistiquesTest, SansLeDroitLaPageEstRefuseeEtNeLitRien) {
    // A session with no permission at all. The page can still be built, but its guard must hide
    // the content.
    connecter({});
    StatistiquesPage* page = ouvrirStatistiques();
    auto* garde = page->findChild<PermissionGuard*>();
    ASSERT_NE(garde, nullptr);
    EXPECT_FALSE(garde->accesAccorde());
    EXPECT_FALSE(page->donnees().has_value());
    // The service refuses too: the failure is what the (hidden) error panel would read.
    ASSERT_TRUE(page->erreur().has_value());
    EXPECT_TRUE(page->erreur()->startsWith(QStringLiteral("Impossible de charger les statistiques : ")));
    test::capturer(fenetre.get(), QStringLiteral("statistiques-refus"));
}

TEST_F(PagesStatistiquesTest, UnEchecSansResultatMontreReessayer) {
    StatistiquesPage* page = ouvrirStatistiques();
    // A failure after a result keeps the figures and shows no error.
    db().execute(QStringLiteral("ALTER TABLE ventes_groupes RENAME TO ventes_groupes_absentes"));
    // The renamed table makes the queries fail. The page already holds a result, so it records the
    // error and leaves the list in place.
    page->charger();
    test::finirTaches();
    ASSERT_TRUE(page->erreur().has_value());
    EXPECT_TRUE(page->donnees().has_value());
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Elements);

    // The same failure on a page that never had a result: with nothing to keep, the list switches
    // to its error state and offers the retry button.
    auto* neuve = ouvrirStatistiques();
    EXPECT_FALSE(neuve->donnees().has_value());
    EXPECT_EQ(neuve->liste()->etat(), ModelCardListView::Etat::Erreur);
    EXPECT_TRUE(neuve->liste()->labelErreur()->text().startsWith(
        QStringLiteral("Impossible de charger les statistiques : ")));
    test::capturer(fenetre.get(), QStringLiteral("statistiques-echec"));
    // The table gets its name back before the click, so the retry itself is what brings the
    // figures in.
    db().execute(QStringLiteral("ALTER TABLE ventes_groupes_absentes RENAME TO ventes_groupes"));
    test::cliquer(neuve->liste(), QStringLiteral("list-retry"));
    test::finirTaches();
    ASSERT_TRUE(neuve->donnees().has_value());
    EXPECT_EQ(neuve->donnees()->nombreVentes, 6);
    EXPECT_EQ(neuve->liste()->etat(), ModelCardListView::Etat::Elements);
}

TEST_F(PagesStatistiquesTest, LeProduitMontreSesChiffresEtSonHistorique) {
    StatistiquesProduitPage* page = ouvrirProduit(jeu.riz);
    ASSERT_TRUE(page->donnees().has_value());
    const StatistiquesProduitData attendu = statistiques().chargerStatistiquesProduit(
        statistiques().plage(PeriodeStatistiques::mois), produit(jeu.riz));
    const QList<StatistiqueKpiCard*> kpis = page->indicateurs();
    ASSERT_EQ(kpis.size(), 8);
    // Stock is shown with one decimal because it can be held in half units, as the oil's 5.5 is.
    EXPECT_EQ(kpis[0]->valeur(), QStringLiteral("5.0"));
    EXPECT_EQ(kpis[2]->valeur(), QString::number(attendu.quantiteVendue));
    // March's valid sales of rice: one unit on the 3rd and one on the 31st.
    EXPECT_EQ(attendu.quantiteVendue, 2);
    // Two units at 2 500 make 5 000. Counting the cancelled sale's 4 units as well would make 15
    // 000.
    EXPECT_EQ(kpis[3]->valeur(), QStringLiteral("5 000 FCFA"));
    EXPECT_EQ(kpis[6]->valeur(), formatPourcentage(attendu.marge));
    const QStringList activite = page->texteActivite();
    ASSERT_EQ(activite.size(), 5);
    EXPECT_EQ(activite[0], QStringLiteral("Nombre de ventes: %1").arg(attendu.nombreVentes));

    const QStringList historique = lignesModele(page->modele());
    // One heading row, then one row per movement.
    ASSERT_EQ(historique.size(), 1 + attendu.mouvements.size());
    EXPECT_TRUE(historique[0].startsWith(QStringLiteral("Historique du produit")));
    // A cancelled sale stays out of the figures but remains in the history, marked by a badge; the
    // brackets searched for are those lignesCarte adds.
    const auto annule = std::find_if(historique.begin(), historique.end(),
                                     [](const QString& l) { return l.contains(QStringLiteral("[ANNULÉ]")); });
    ASSERT_NE(annule, historique.end()) << historique.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(annule->contains(QStringLiteral("4 unité(s) · PU 2 500 FCFA · Moussa")));
    EXPECT_TRUE(annule->contains(QStringLiteral("04/03/2025 à 16:00")));
    // A purchase never shows a profit line.
    for (const QString& l : historique) {
        if (l.startsWith(QStringLiteral("Achat "))) {
            EXPECT_FALSE(l.contains(QStringLiteral("Bénéfice"))) << l.toStdString();
        }
    }
    test::verifierNomsAccessibles(page);
    // No picture path: the product icon stays.
    EXPECT_FALSE(page->imageChargee());
    test::capturer(fenetre.get(), QStringLiteral("statistiques-produit"));

    // A custom range without activity: zero figures, "Aucune" and the empty history.
    page->appliquerDates(QDate(2025, 1, 1), QDate(2025, 1, 31));
    test::finirTaches();
    EXPECT_EQ(page->indicateurs()[2]->valeur(), QStringLiteral("0"));
    EXPECT_EQ(page->texteActivite()[2], QStringLiteral("Dernière vente: Aucune"));
    // value(1) yields an empty string if the row is missing, so the comparison fails with a
    // message instead of reading outside the list. The empty card has three lines of one space,
    // hence the three bars.
    EXPECT_EQ(lignesModele(page->modele()).value(1).toStdString(),
              QStringLiteral("Aucun mouvement pour cette période. |  |  | ").toStdString());
}

TEST_F(PagesStatistiquesTest, LImageDuProduitNeSeLitQueDansSonDossier) {
    const QString dossier = services->catalogue().images().dossier();
    // QImage::save does not create folders, so the pictures folder has to exist first.
    QDir().mkpath(dossier);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString dedans = dossier + QStringLiteral("/riz.png");
    ASSERT_TRUE(image.save(dedans));
    QTemporaryDir ailleurs;
    const QString dehors = ailleurs.path() + QStringLiteral("/riz.png");
    // The same picture under the same file name, readable in both places. A refusal can then come
    // from the folder alone, not from a missing or broken file.
    ASSERT_TRUE(image.save(dehors));

    db().execute(QStringLiteral("UPDATE produits SET imagePath = ? WHERE id = ?"), {dedans, jeu.riz});
    EXPECT_TRUE(ouvrirProduit(jeu.riz)->imageChargee());
    db().execute(QStringLiteral("UPDATE produits SET imagePath = ? WHERE id = ?"), {dehors, jeu.riz});
    EXPECT_FALSE(ouvrirProduit(jeu.riz)->imageChargee());
}

// filtrer, montant and unites are static and need neither a database nor a window, hence a plain
// TEST.
TEST(ValorisationStockPageTest, FiltresEtTrisSurUneListe) {
    // Each entry is a name, a category, a stock, a unit price and their product, such as 40 × 25 =
    // 1000. The values fall from 1000 to 400 in list order, while the stocks do not, so sorting by
    // value and sorting by stock give different results.
    const QList<ValorisationProduit> produits = {
        {QStringLiteral("Écrou 8 mm"), QStringLiteral("Quincaillerie"), 40, 25, 1000},
        {QStringLiteral("Table en BOIS"), QStringLiteral("Meubles"), 2, 400, 800},
        {QStringLiteral("Banane"), QStringLiteral("Fruits"), 30, 20, 600},
        {QStringLiteral("abricot"), QStringLiteral("Fruits"), 10, 50, 500},
        {QStringLiteral("Planche"), QStringLiteral("Bois"), 5, 80, 400},
    };
    using T = ValorisationStockPage::Tri;
    const auto noms = [](const QList<ValorisationProduit>& l) {
        QStringList r;
        for (const auto& p : l) {
            r << p.nom;
        }
        return r;
    };
    // No category means every category, and a search made of spaces counts as no search. A search
    // looks in the name and the category: "bois" finds the table by its name and the board by its
    // category. With a category set as well, both conditions must hold, so the last case keeps
    // nothing.
    const struct {
        QString recherche;
        std::optional<QString> categorie;
        T tri;
        QStringList attendus;
    } cas[] = {
        {{},
         std::nullopt,
         T::valeurDecroissante,
         {"Écrou 8 mm", "Table en BOIS", "Banane", "abricot", "Planche"}},
        {{},
         std::nullopt,
         T::valeurCroissante,
         {"Planche", "abricot", "Banane", "Table en BOIS", "Écrou 8 mm"}},
        // By character code of the lower-cased name: "é" comes after "z".
        {{}, std::nullopt, T::nom, {"abricot", "Banane", "Planche", "Table en BOIS", "Écrou 8 mm"}},
        {{},
         std::nullopt,
         T::stockDecroissant,
         {"Écrou 8 mm", "Banane", "abricot", "Planche", "Table en BOIS"}},
        {{}, QStringLiteral("Fruits"), T::nom, {"abricot", "Banane"}},
        {QStringLiteral("ecrou"), std::nullopt, T::valeurDecroissante, {"Écrou 8 mm"}},
        {QStringLiteral("bois"), std::nullopt, T::valeurDecroissante, {"Table en BOIS", "Planche"}},
        {QStringLiteral("  "),
         std::nullopt,
         T::valeurDecroissante,
         {"Écrou 8 mm", "Table en BOIS", "Banane", "abricot", "Planche"}},
        {QStringLiteral("bois"), QStringLiteral("Fruits"), T::valeurDecroissante, {}},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(noms(ValorisationStockPage::filtrer(produits, c.recherche, c.categorie, c.tri)), c.attendus)
            << c.recherche.toStdString() << " " << static_cast<int>(c.tri);
    }
    // Amounts are rounded to whole units and grouped by thousands, with the sign kept in front of
    // the first group.
    EXPECT_EQ(ValorisationStockPage::montant(1234567.5, QStringLiteral("FCFA")),
              QStringLiteral("1 234 568 FCFA"));
    EXPECT_EQ(ValorisationStockPage::montant(-1234, QStringLiteral("XOF")), QStringLiteral("-1 234 XOF"));
    EXPECT_EQ(ValorisationStockPage::unites(1000000), QStringLiteral("1 000 000"));
}

TEST_F(PagesStatistiquesTest, LaValorisationFiltreUneFoisParChangement) {
    connecter({QStringLiteral("finances.valeur_stock")});
    ValorisationStockPage* page = ouvrirValorisation();
    ASSERT_TRUE(page->analyse().has_value());
    ASSERT_FALSE(page->erreur().has_value());
    // The stock counted in half units: 5 rice at 2 000 and 5.5 litres of oil at 1 000.
    const double total =
        db().firstRow(QStringLiteral("SELECT SUM(prixAchat * stockX2 / 2.0) AS v FROM produits WHERE "
                                     "actif = 1 AND stock > 0 AND etablissementId = ?"),
                      {etablissementId})
            ->value(QStringLiteral("v"))
            .toDouble();
    // The query sees 10 and 11 half units: 2 000 × 10 / 2 + 1 000 × 11 / 2 = 10 000 + 5 500.
    // Products with no stock, negative stock or an inactive state add nothing.
    EXPECT_DOUBLE_EQ(total, 15500);
    EXPECT_EQ(page->textesSynthese().value(1), ValorisationStockPage::montant(total, QStringLiteral("FCFA")));
    EXPECT_EQ(page->cartesCategories().size(), page->analyse()->categories.size());
    test::capturer(fenetre.get(), QStringLiteral("valorisation-reduite"));

    // The product list starts collapsed, and the filter does not run until it is first expanded.
    EXPECT_EQ(page->calculsFiltre(), 0);
    page->basculerProduits();
    EXPECT_EQ(page->calculsFiltre(), 1);
    EXPECT_EQ(page->produitsAffiches().size(), page->analyse()->produits.size());
    test::capturer(fenetre.get(), QStringLiteral("valorisation-complete"));
    page->setRecherche(QStringLiteral("RIZ"));
    EXPECT_EQ(page->calculsFiltre(), 2);
    ASSERT_EQ(page->produitsAffiches().size(), 1);
    EXPECT_EQ(page->produitsAffiches().first().nom, QStringLiteral("Riz 5 kg"));
    test::capturer(fenetre.get(), QStringLiteral("valorisation-filtree"));
    // A search that folds to the same text, and a collapse and expand, filter nothing again.
    page->setRecherche(QStringLiteral("riz "));
    page->basculerProduits();
    page->basculerProduits();
    EXPECT_EQ(page->calculsFiltre(), 2);
    page->setRecherche(QString());
    for (const auto tri : {ValorisationStockPage::Tri::valeurCroissante, ValorisationStockPage::Tri::nom,
                           ValorisationStockPage::Tri::stockDecroissant}) {
        page->setTri(tri);
        test::capturer(fenetre.get(), QStringLiteral("valorisation-tri-%1").arg(static_cast<int>(tri)));
    }
    // Two runs so far, one for clearing the search and one for each of the three orders make 6.
    EXPECT_EQ(page->calculsFiltre(), 6);
    page->setCategorie(QStringLiteral("Épicerie"));
    for (const ValorisationProduit& p : page->produitsAffiches()) {
        EXPECT_EQ(p.categorie, QStringLiteral("Épicerie"));
    }
    // The category disappears on a reload: the filter is cleared.
    db().execute(QStringLiteral("UPDATE produits SET stock = 0, stockX2 = 0 WHERE categorie = 'Épicerie'"));
    // Both stock columns were set to zero, since they hold the same quantity in units and in half
    // units. With no stock left in the category it drops out of the analysis, and a filter kept on
    // it would leave the page on an empty list.
    page->charger();
    test::finirTaches();
    EXPECT_FALSE(page->categorie().has_value());
    test::verifierNomsAccessibles(page);
}

// The page's search scans the folded names and categories of the whole analysis as one text:
// its rows must be those the reference filter keeps, for searches found in a name, in a
// category, in both, nowhere, with accents and case to fold, and across the end of a name and
// the start of its category (which no product holds).
TEST_F(PagesStatistiquesTest, LaRechercheDeLaValorisationRetientCeQueRetientLeFiltre) {
    connecter({QStringLiteral("finances.valeur_stock")});
    ValorisationStockPage* page = ouvrirValorisation();
    ASSERT_TRUE(page->analyse().has_value());
    page->basculerProduits();
    const QList<ValorisationProduit> tous = page->analyse()->produits;
    ASSERT_FALSE(tous.isEmpty());
    // Folded here so that the last search can be cut across the two texts. For "Riz 5 kg" in
    // "Épicerie" it is "kg" followed by "ep", which would match if the names and categories were
    // joined without a separator.
    const QString nom = TexteRecherche::plier(tous.first().nom);
    const QString categorie = TexteRecherche::plier(tous.first().categorie);
    const QStringList recherches{QStringLiteral("RIZ"),
                                 QStringLiteral("épicerie"),
                                 QStringLiteral("e"),
                                 QStringLiteral(" kg "),
                                 QStringLiteral("zzz"),
                                 nom,
                                 categorie,
                                 nom.right(2) + categorie.left(2)};
    const auto noms = [](const QList<ValorisationProduit>& produits) {
        QStringList r;
        for (const ValorisationProduit& p : produits) {
            r << p.nom;
        }
        return r;
    };
    // The whole series runs twice, without a category and then with the first product's, so that
    // the search is also checked combined with that filter.
    for (const std::optional<QString>& filtre :
         {std::optional<QString>(), std::optional(tous.first().categorie)}) {
        page->setCategorie(filtre);
        for (const QString& recherche : recherches) {
            page->setRecherche(recherche);
            // The names are compared in order, using the page's current sort, so a right selection
            // in the wrong order fails too.
            EXPECT_EQ(noms(page->produitsAffiches()),
                      noms(ValorisationStockPage::filtrer(tous, recherche, filtre, page->tri())))
                << recherche.toStdString() << " / " << filtre.value_or(QString()).toStdString();
        }
    }
    // Found in its name and its category alike, a product shows once.
    page->setCategorie(std::nullopt);
    page->setRecherche(categorie.left(3));
    const QStringList montres = noms(page->produitsAffiches());
    // A set drops repeated names, so equal sizes mean that no product was listed twice.
    EXPECT_EQ(montres.size(), QSet<QString>(montres.begin(), montres.end()).size());
}

TEST_F(PagesStatistiquesTest, LaValorisationSansLeDroitEstRefusee) {
    // The fixture's default session may read the statistics but not the stock value, which is why
    // the other valuation tests connect with that permission first.
    ValorisationStockPage* page = ouvrirValorisation();
    auto* garde = page->findChild<PermissionGuard*>();
    ASSERT_NE(garde, nullptr);
    EXPECT_FALSE(garde->accesAccorde());
    ASSERT_TRUE(page->erreur().has_value());
    EXPECT_TRUE(page->erreur()->startsWith(QStringLiteral("Impossible de charger la valorisation : ")));
}

} // namespace

namespace {

class ListeProduitsStatistiquesTest : public PagesStatistiquesTest {
protected:
    // Opens the product list with its statistics hook filled in, so that a click on a card has a
    // page to open. The hook captures this fixture and must not be called once it is gone.
    ProduitsPage* ouvrirListe() {
        ServicesFormulaireProduit s = servicesFormulaireProduit(services.pages());
        s.statistiques = [this](const Produit& p) -> QWidget* {
            return new StatistiquesProduitPage(statistiques(), services->securite().contexteSecurite(),
                                               *horloge, services->catalogue().images(), p);
        };
        auto* page = ouvrir(new ProduitsPage(std::move(s)));
        test::finirTaches();
        return page;
    }
};

TEST_F(ListeProduitsStatistiquesTest, UnClicSurUnProduitOuvreSesStatistiquesPourQuiLesVoit) {
    connecter({QStringLiteral("produits.voir"), QStringLiteral("finances.statistiques")});
    ProduitsPage* liste = ouvrirListe();
    ASSERT_GT(liste->modele()->rowCount(), 0);
    ASSERT_TRUE(liste->modele()->contenu(0).activable);
    const QRect carte = liste->liste()->rectCarte(0);
    // Item views receive the mouse on their viewport, so the click is sent there, at the centre of
    // the first card's rectangle.
    QTest::mouseClick(liste->liste()->vueListe()->viewport(), Qt::LeftButton, {}, carte.center());
    auto* statistiquesProduit = qobject_cast<StatistiquesProduitPage*>(courante());
    ASSERT_NE(statistiquesProduit, nullptr);
    EXPECT_EQ(statistiquesProduit->produit().id, liste->modele()->produit(0).id);
    // Lets the opened page finish its load under the session that allowed it, before the
    // permissions change.
    test::finirTaches();

    // The session loses the statistics permission while the list is still open. Turning the event
    // loop lets the change reach the cards, which must stop being clickable without the list being
    // opened again.
    connecter({QStringLiteral("produits.voir")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(liste->modele()->contenu(0).activable);
    // The permission is checked again in the action itself, so a direct call opens nothing and
    // returns null even without going through a card.
    EXPECT_EQ(liste->ouvrirStatistiques(liste->modele()->produit(0)), nullptr);
}

} // namespace
