/*
 * Drives the real dashboard page in a test window over the seeded March rows, and checks what a
 * user would see: cards, charts, chips, messages, dialogs and shared documents. Loads and exports
 * run as tasks, so a test triggers an action, looks at the state while it is pending, then drains
 * the tasks before it checks the result. Failures are provoked by renaming a table and undone by
 * renaming it back before a retry. The page takes 20 March 2025 as its today, which explains why
 * "this month" stops on the 20th throughout.
 */
#include "core/services_core.h"
#include "finance/services_documents_finance.h"
#include "finance/ui/tableau_financier_page.h"
#include "fixture_finance.h"
#include "security/services_securite.h"
#include "support/documents_enregistreurs.h"
#include "support/pages_de_test.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/selecteur_plage_dates.h"
#include "ui/layout/card.h"
#include "ui/layout/responsive_grid.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QToolButton>

namespace zelvan::test {
namespace {

// Adds a window and a page to the finance fixture. The page is not opened in the constructor, so a
// test can first change the language or the rights.
class TableauFinancierPageTest : public FinanceTest {
protected:
    // This body runs before the base fixture is destroyed, so the window closes while the services
    // behind the page still exist.
    ~TableauFinancierPageTest() override { fenetre.fermer(); }

    // Pass `false` when no load is expected to complete, otherwise the wait for a finished load
    // would fail the test.
    TableauFinancierPage* ouvrir(bool attendreChargement = true) {
        auto& racine = services.racine();
        page = fenetre.ouvrir(new TableauFinancierPage(
            TableauFinancierPage::Services{racine.finance().tableauFinancier(),
                                           racine.documentsFinance().excel(), racine.documentsFinance().pdf(),
                                           racine.core().reglages(), racine.securite().contexteSecurite()},
            {}, JeuFinance::maintenant().date()));
        if (attendreChargement) {
            // Both conditions are needed: a page that has not started loading is not loading
            // either, so the counter is what shows that a load has really ended.
            EXPECT_TRUE(attendre([&] { return page->chargementsTermines() > 0 && !page->chargement(); }));
            finirTaches();
        }
        return page;
    }
    // The text of the card titled `titre`.
    QString valeurCarte(const QString& titre) const {
        // The cards share one object name, so they are told apart by their accessible name, with
        // the amount read from the accessible description. Hidden cards are skipped, and an empty
        // string means that no visible card has this title.
        for (auto* carte : page->findChildren<Card*>(QStringLiteral("finance-card"))) {
            if (carte->accessibleName() == titre && carte->isVisibleTo(page)) {
                return carte->accessibleDescription();
            }
        }
        return {};
    }
    static PlageJours jours(int debut, int fin) { return {QDate(2025, 3, debut), QDate(2025, 3, fin)}; }
    // The names of the evolution chart's lines that hold points, that is the ones drawn.
    QStringList lignesTracees() const {
        QStringList noms;
        // A deselected line can stay in the chart without points, so its presence in the series
        // list is not enough to call it drawn.
        for (auto* s : page->graphiqueEvolution()->chart()->series()) {
            auto* aire = qobject_cast<QAreaSeries*>(s);
            if (aire && aire->upperSeries()->count() > 0) {
                noms << s->name();
            }
        }
        return noms;
    }

    FenetreDeTest fenetre{QSize(1024, 768)};
    TableauFinancierPage* page = nullptr;
};

// The page opens on the month to date, with the previous month in full beside it, and with revenue
// and net profit as the two lines.
TEST_F(TableauFinancierPageTest, OuvreSurCeMoisAvecSesCartesEtSesDeuxGraphiques) {
    ouvrir();
    EXPECT_EQ(page->periode(), PeriodeFinanciere::mois);
    EXPECT_EQ(page->plage(), jours(1, 20));
    ASSERT_TRUE(page->comparaison().has_value());
    // The 500 of 31 March is after the 20th, the page's today.
    EXPECT_DOUBLE_EQ(page->comparaison()->actuelle.chiffreAffaires, 1000);
    EXPECT_EQ(valeurCarte(QStringLiteral("Chiffre d’affaires")), QStringLiteral("1 000 FCFA"));
    // Only the validated expense counts: the draft of 200 and the other establishment's 6000 must
    // stay out.
    EXPECT_EQ(valeurCarte(QStringLiteral("Total des dépenses")), QStringLiteral("300 FCFA"));
    EXPECT_EQ(trouver<QLabel>(page, QStringLiteral("finance-range"))->text(),
              QStringLiteral("Du 1 mars 2025 au 20 mars 2025"));
    ASSERT_TRUE(page->serie().has_value());
    // One point per day from the 1st to the 20th, days without activity included.
    EXPECT_EQ(page->serie()->points.size(), 20);
    ASSERT_NE(page->graphiqueEvolution(), nullptr);
    ASSERT_NE(page->graphiqueComparaison(), nullptr);
    EXPECT_EQ(lignesTracees(), (QStringList{"Chiffre d’affaires", "Bénéfice net"}));
    EXPECT_FALSE(page->graphiqueEvolution()->accessibleDescription().isEmpty());
    // The summary names the previous month, the one the figures are compared with.
    auto* resume = trouver<QWidget>(page, QStringLiteral("finance-comparison-summary"));
    ASSERT_NE(resume, nullptr);
    bool fevrier = false;
    for (auto* l : resume->findChildren<QLabel*>()) {
        fevrier = fevrier || l->text() == QStringLiteral("Du 1 février 2025 au 28 février 2025");
    }
    EXPECT_TRUE(fevrier);
    verifierNomsAccessibles(page);
    EXPECT_EQ(trouver<QToolButton>(page, QStringLiteral("finance-export-excel"))->accessibleName(),
              QStringLiteral("Exporter en Excel"));
    // The grid's columns follow the width: three, two, then one.
    auto* grille = page->findChild<ResponsiveGrid*>(QStringLiteral("finance-card-grid"));
    ASSERT_NE(grille, nullptr);
    // Each pair is a minimum width and its number of columns: 700 just reaches three, 600 falls
    // back to the 430 step and gets two, and 420 is below it and gets one.
    EXPECT_EQ(ResponsiveGrid::colonnesPour(700, {{700, 3}, {430, 2}, {0, 1}}, 4), 3);
    EXPECT_EQ(ResponsiveGrid::colonnesPour(600, {{700, 3}, {430, 2}, {0, 1}}, 4), 2);
    EXPECT_EQ(ResponsiveGrid::colonnesPour(420, {{700, 3}, {430, 2}, {0, 1}}, 4), 1);
    laisserTourner(300);
    capturer(fenetre.fenetre.get(), QStringLiteral("tableau-financier-mois"));
    // Narrower than the opening width, so that the capture shows the page once its layout has
    // adapted.
    fenetre.fenetre->resize(520, 900);
    finirTaches();
    capturer(page, QStringLiteral("tableau-financier-etroit"));
}

// Opened in English, the page reads in English throughout: its title, the five chips, the range,
// the cards, the series and the actions' names; a change back to French follows at once.
TEST_F(TableauFinancierPageTest, EnAnglaisLaPageSeLitEnAnglaisPuisRevientAuFrancais) {
    // Set before the page exists, so the first half of the test covers building it in English and
    // the second half covers changing the language of a live page.
    services->core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    finirTaches();
    ouvrir();
    // Looks the buttons up on each call, so it stays valid if the language change rebuilds the
    // chips.
    const auto chips = [&] {
        QStringList textes;
        for (auto* b :
             trouver<QWidget>(page, QStringLiteral("finance-period-chips"))->findChildren<QPushButton*>()) {
            textes << b->text();
        }
        return textes;
    };
    EXPECT_EQ(chips(), (QStringList{"Today", "This week", "This month", "This year", "Custom"}));
    EXPECT_EQ(trouver<QLabel>(page, QStringLiteral("finance-range"))->text(),
              QStringLiteral("From Mar 1, 2025 to Mar 20, 2025"));
    EXPECT_EQ(valeurCarte(QStringLiteral("Revenue")), QStringLiteral("1 000 FCFA"));
    // The helper returns an empty string when no card matches, which shows that the French title
    // is gone and not merely joined by the English one.
    EXPECT_TRUE(valeurCarte(QStringLiteral("Chiffre d’affaires")).isEmpty());
    ASSERT_NE(page->graphiqueEvolution(), nullptr);
    EXPECT_EQ(lignesTracees(), (QStringList{"Revenue", "Net profit"}));
    EXPECT_EQ(trouver<QToolButton>(page, QStringLiteral("finance-export-excel"))->accessibleName(),
              QStringLiteral("Export to Excel"));
    EXPECT_EQ(trouver<QToolButton>(page, QStringLiteral("finance-export-pdf"))->accessibleName(),
              QStringLiteral("Export as PDF"));
    verifierNomsAccessibles(page);
    laisserTourner(300);
    capturer(fenetre.fenetre.get(), QStringLiteral("tableau-financier-mois-en"));

    // The page is not reopened: the same instance must follow the notifier.
    services->core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    finirTaches();
    EXPECT_EQ(chips(),
              (QStringList{"Aujourd’hui", "Cette semaine", "Ce mois", "Cette année", "Personnalisée"}));
    EXPECT_EQ(trouver<QLabel>(page, QStringLiteral("finance-range"))->text(),
              QStringLiteral("Du 1 mars 2025 au 20 mars 2025"));
    EXPECT_EQ(valeurCarte(QStringLiteral("Chiffre d’affaires")), QStringLiteral("1 000 FCFA"));
}

// A chart reload started for one range must not put its series on screen once the period has
// changed. The test starts a reload for 1 to 20 March, then switches to the single day of the 20th
// before any task is drained.
TEST_F(TableauFinancierPageTest,
       UnRechargementDuGraphiqueDepasseParUnChangementDePeriodeNAffichePasLAnciennePlage) {
    ouvrir();
    page->rechargerGraphique();
    EXPECT_TRUE(page->chargementGraphiques());
    page->selectionnerPeriode(PeriodeFinanciere::aujourdHui);
    EXPECT_TRUE(page->chargement());
    // A second page load while one runs is ignored, and so is a period change.
    page->charger();
    page->selectionnerPeriode(PeriodeFinanciere::annee);
    finirTaches();
    // One load from opening and one from the change to today. The chart reload is not a page load,
    // and the two ignored requests add nothing.
    EXPECT_EQ(page->chargementsTermines(), 2);
    EXPECT_EQ(page->periode(), PeriodeFinanciere::aujourdHui);
    EXPECT_EQ(page->plage(), jours(20, 20));
    ASSERT_TRUE(page->serie().has_value());
    // The range kept with the series must be the new day too, or the chart would show the old days
    // under the new heading.
    EXPECT_EQ(page->plageSerie(), jours(20, 20));
    EXPECT_EQ(page->serie()->granularite, GranulariteFinanciere::heure);
    // A single day is cut into hours, hence 24 points where the month had one per day.
    EXPECT_EQ(page->serie()->points.size(), 24);
    EXPECT_EQ(page->comparaison()->actuelle.dateDebut.date(), QDate(2025, 3, 20));
    // The same chip on the same day does not reload; a custom range always does.
    page->selectionnerPeriode(PeriodeFinanciere::aujourdHui);
    EXPECT_FALSE(page->chargement());
    page->appliquerPlage(jours(10, 12));
    EXPECT_TRUE(page->chargement());
    finirTaches();
    EXPECT_EQ(page->periode(), PeriodeFinanciere::personnalisee);
    // A custom range of three days, 10 to 12 March, is compared with the three days before it, 7
    // to 9 March.
    EXPECT_EQ(page->comparaison()->precedente.dateDebut.date(), QDate(2025, 3, 7));
    EXPECT_EQ(page->comparaison()->precedente.dateFin.date(), QDate(2025, 3, 9));
}

// When a load fails, the page shows the newly selected day with an error, but an export must still
// describe the data it really holds, that is the month loaded earlier.
TEST_F(TableauFinancierPageTest, UnExportApresUnChargementEchoueGardeLaPeriodeChargee) {
    ouvrir();
    // With the table renamed, the next read of the sales fails for real, so the error takes the
    // same path as any database failure.
    db().execute(QStringLiteral("ALTER TABLE ventes_groupes RENAME TO ventes_groupes_cachees"));
    page->selectionnerPeriode(PeriodeFinanciere::aujourdHui);
    finirTaches();
    ASSERT_TRUE(page->erreur().has_value());
    EXPECT_TRUE(page->erreur()->startsWith(QStringLiteral("Impossible de charger le tableau financier : ")));
    auto* carte = trouver<QWidget>(page, QStringLiteral("finance-error"));
    ASSERT_NE(carte, nullptr);
    EXPECT_TRUE(carte->isVisibleTo(page));
    // The error card takes the place of the figures, so old amounts are not shown under a new
    // period.
    EXPECT_EQ(trouver<QWidget>(page, QStringLiteral("finance-content")), nullptr);
    capturer(fenetre.fenetre.get(), QStringLiteral("tableau-financier-erreur"));

    // The sales table is still missing here, so the exports can succeed only from the figures
    // loaded before the failure.
    page->exporterExcel();
    EXPECT_TRUE(page->exportExcelEnCours());
    EXPECT_EQ(trouver<QToolButton>(page, QStringLiteral("finance-export-excel"))->toolTip(),
              QStringLiteral("Génération du fichier Excel…"));
    // Started while the Excel export is still pending: the two flags are independent, and one
    // export does not block the other.
    page->exporterPdf();
    EXPECT_TRUE(page->exportPdfEnCours());
    capturer(fenetre.fenetre.get(), QStringLiteral("tableau-financier-exports"));
    finirTaches();
    EXPECT_FALSE(page->exportExcelEnCours());
    EXPECT_FALSE(page->exportPdfEnCours());
    ASSERT_EQ(services.partageDocuments().documents.size(), 2);
    for (const DocumentPartage& d : services.partageDocuments().documents) {
        // Both the subject and the file name carry 1 to 20 March, not the day that was selected
        // when the load failed.
        EXPECT_EQ(d.sujet, QStringLiteral("Tableau financier - Ce mois — Du 1 mars 2025 au 20 mars 2025"));
        EXPECT_TRUE(d.nomFichier.startsWith(QStringLiteral("tableau_financier_2025-03-01_2025-03-20_")));
    }
    EXPECT_EQ(fenetre.barre(), QStringLiteral("Le tableau financier PDF est prêt à être partagé."));
    // One audit row per export, two in all.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE module = 'tableau_financier'"))
            ->toLongLong(),
        2);
    // The table has to be back before the click, or the retry would fail in the same way.
    db().execute(QStringLiteral("ALTER TABLE ventes_groupes_cachees RENAME TO ventes_groupes"));
    // Retry reads the selected day again.
    cliquer(page, QStringLiteral("finance-retry"));
    finirTaches();
    EXPECT_FALSE(page->erreur().has_value());
    EXPECT_EQ(page->comparaison()->actuelle.dateDebut.date(), QDate(2025, 3, 20));
}

// The chart has its own error and its own retry button, so a failed series does not take the rest
// of the page down with it.
TEST_F(TableauFinancierPageTest, LeGraphiqueEchoueSeulEtSeRecharge) {
    ouvrir();
    // Only the series is read again: without the cash movements it fails, the figures stay.
    db().execute(QStringLiteral("ALTER TABLE mouvements_caisse RENAME TO mouvements_caisse_caches"));
    page->rechargerGraphique();
    finirTaches();
    ASSERT_TRUE(page->erreurGraphiques().has_value());
    EXPECT_TRUE(
        page->erreurGraphiques()->startsWith(QStringLiteral("Impossible de charger les graphiques : ")));
    EXPECT_NE(trouver<QWidget>(page, QStringLiteral("finance-chart-retry")), nullptr);
    // The comparison chart survives because it does not depend on the series that failed.
    EXPECT_NE(page->graphiqueComparaison(), nullptr);
    capturer(fenetre.fenetre.get(), QStringLiteral("tableau-financier-graphique-echoue"));
    db().execute(QStringLiteral("ALTER TABLE mouvements_caisse_caches RENAME TO mouvements_caisse"));
    cliquer(page, QStringLiteral("finance-chart-retry"));
    finirTaches();
    // The streamed message is evaluated only if the check fails, and then the optional holds a
    // value, so dereferencing it here is valid.
    EXPECT_FALSE(page->erreurGraphiques().has_value()) << page->erreurGraphiques()->toStdString();
    EXPECT_NE(page->graphiqueEvolution(), nullptr);
}

// A chip toggle redraws the chart on screen in place: the same view, the toggled line filled
// with its figures or emptied, the amounts axis and the text summary following the selection.
TEST_F(TableauFinancierPageTest, UnChangementDeSerieRedessineLeMemeGraphique) {
    ouvrir();
    // Kept so that later checks can compare addresses: the same pointer means the view was redrawn
    // and not rebuilt.
    QChartView* vue = page->graphiqueEvolution();
    ASSERT_NE(vue, nullptr);
    // Fetches the axis again on each call, because a change of selection may replace it.
    const auto axeMontants = [&] {
        const auto axes = vue->chart()->axes(Qt::Vertical);
        return axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(axes.first());
    };
    ASSERT_NE(axeMontants(), nullptr);
    // The top of the axis with revenue and net profit on show, used below as the reference for
    // both later comparisons.
    const double hautAvecChiffre = axeMontants()->max();
    const auto points = [&](const QString& nom) {
        for (auto* s : vue->chart()->series()) {
            if (s->name() == nom) {
                return qobject_cast<QAreaSeries*>(s)->upperSeries()->points();
            }
        }
        return QList<QPointF>();
    };

    // Net profit has to go first: with two series already selected, adding expenses would be
    // refused.
    page->basculerSerie(SerieGraphique::beneficeNet);
    page->basculerSerie(SerieGraphique::depenses);
    EXPECT_EQ(page->graphiqueEvolution(), vue);
    EXPECT_EQ(lignesTracees(), (QStringList{"Chiffre d’affaires", "Dépenses"}));
    const QList<QPointF> depenses = points(QStringLiteral("Dépenses"));
    // Guards the loop below, which reads both lists with the same index.
    ASSERT_EQ(depenses.size(), page->serie()->points.size());
    double total = 0;
    for (qsizetype i = 0; i < depenses.size(); ++i) {
        EXPECT_DOUBLE_EQ(depenses[i].y(), page->serie()->points[i].depenses) << i;
        total += depenses[i].y();
    }
    // The one validated March expense, 300 on the 15th, is the whole total; the other days are 0.
    EXPECT_DOUBLE_EQ(total, 300);

    // Revenue off then on again: it comes second in the summary, as it was marked last.
    page->basculerSerie(SerieGraphique::chiffreAffaires);
    EXPECT_EQ(lignesTracees(), QStringList{"Dépenses"});
    EXPECT_EQ(vue->accessibleDescription(), QStringLiteral("Dépenses : 300 FCFA"));
    // Only the 300 of expenses left: the axis no longer reaches the revenue's 1 000.
    EXPECT_LT(axeMontants()->max(), hautAvecChiffre);
    page->basculerSerie(SerieGraphique::chiffreAffaires);
    EXPECT_EQ(page->graphiqueEvolution(), vue);
    EXPECT_EQ(vue->accessibleDescription(),
              QStringLiteral("Dépenses : 300 FCFA ; Chiffre d’affaires : 1 000 FCFA"));
    // The axis comes back to exactly the same top although expenses have replaced net profit:
    // revenue is the highest line in both selections.
    EXPECT_DOUBLE_EQ(axeMontants()->max(), hautAvecChiffre);

    // A load brings another series, the same days included, and another chart.
    page->appliquerPlage(jours(1, 20));
    // The old chart is still there when the load starts, so the wait needs the load to be over as
    // well as a chart to be present.
    EXPECT_TRUE(attendre([&] { return !page->chargement() && page->graphiqueEvolution() != nullptr; }));
    finirTaches();
    ASSERT_NE(page->graphiqueEvolution(), nullptr);
    // `vue` is only compared here, not dereferenced, as the load may have destroyed the view it
    // pointed to.
    EXPECT_NE(page->graphiqueEvolution(), vue);
}

// The selection holds one or two series, and each refused toggle explains itself in the message
// bar and leaves the selection as it was.
TEST_F(TableauFinancierPageTest, LesSeriesSeChoisissentUneOuDeuxDansLOrdre) {
    ouvrir();
    page->basculerSerie(SerieGraphique::depenses);
    EXPECT_EQ(fenetre.barre(), QStringLiteral("Deux séries maximum peuvent être affichées."));
    page->basculerSerie(SerieGraphique::beneficeNet);
    page->basculerSerie(SerieGraphique::depenses);
    EXPECT_EQ(lignesTracees(), (QStringList{"Chiffre d’affaires", "Dépenses"}));
    // The chip's object name ends with the numeric value of the enum, so reordering the enum
    // changes which chip a name designates.
    auto* chip = trouver<QAbstractButton>(
        page, QStringLiteral("finance-series-%1").arg(static_cast<int>(SerieGraphique::depenses)));
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isChecked());
    page->basculerSerie(SerieGraphique::chiffreAffaires);
    // Expenses are now the only series left, so this toggle is refused.
    page->basculerSerie(SerieGraphique::depenses);
    EXPECT_EQ(fenetre.barre(), QStringLiteral("Sélectionnez au moins une série."));
    EXPECT_EQ(page->selection().series(), QList<SerieGraphique>{SerieGraphique::depenses});
    // The chip must stay checked after the refusal, or the button would contradict the selection
    // that was kept.
    EXPECT_TRUE(chip->isChecked());
    capturer(fenetre.fenetre.get(), QStringLiteral("tableau-financier-une-serie"));
    // A day without activity draws no chart, only its sentence.
    page->appliquerPlage({QDate(2025, 1, 10), QDate(2025, 1, 10)});
    finirTaches();
    // No seeded row falls on 10 January, so there is no chart object at all, and callers of this
    // getter must expect a null pointer.
    EXPECT_EQ(page->graphiqueEvolution(), nullptr);
    EXPECT_NE(trouver<QWidget>(page, QStringLiteral("finance-chart-empty")), nullptr);
    EXPECT_NE(trouver<QWidget>(page, QStringLiteral("finance-empty-note")), nullptr);
    capturer(fenetre.fenetre.get(), QStringLiteral("tableau-financier-sans-donnees"));
}

// Choosing the custom period opens a dialog and returns at once. The period and range change only
// when a valid range is applied.
TEST_F(TableauFinancierPageTest, LaPeriodePersonnaliseeSeChoisitDansSonDialogue) {
    ouvrir();
    // Searches the page each time, because each opening may create another dialog and a closed one
    // must not be reached through an old pointer.
    const auto dialogue = [&] {
        return page->findChild<SelecteurPlageDates*>(QStringLiteral("date-range-dialog"));
    };
    // Dismissed: nothing changes, nothing reloads.
    page->selectionnerPeriode(PeriodeFinanciere::personnalisee);
    ASSERT_NE(dialogue(), nullptr);
    EXPECT_EQ(dialogue()->windowTitle(), QStringLiteral("Sélectionner une période"));
    // The dialog starts from the range on screen, and its end cannot go past the page's today, 20
    // March.
    EXPECT_EQ(dialogue()->champDebut()->date(), QDate(2025, 3, 1));
    EXPECT_EQ(dialogue()->champFin()->maximum(), QDate(2025, 3, 20));
    EXPECT_EQ(dialogue()->champDebut()->minimum(), QDate(2000, 1, 1));
    capturer(dialogue(), QStringLiteral("tableau-financier-dialogue-periode"));
    cliquer(dialogue(), QStringLiteral("date-range-cancel"));
    // Lets the event loop run, so that a reload wrongly started by the cancellation would have
    // time to show.
    laisserTourner(50);
    EXPECT_EQ(page->periode(), PeriodeFinanciere::mois);
    EXPECT_FALSE(page->chargement());
    // An end before the start is refused in the dialog; a range in order reloads.
    page->selectionnerPeriode(PeriodeFinanciere::personnalisee);
    ASSERT_NE(dialogue(), nullptr);
    dialogue()->champDebut()->setDate(QDate(2025, 3, 12));
    dialogue()->champFin()->setDate(QDate(2025, 3, 10));
    cliquer(dialogue(), QStringLiteral("date-range-apply"));
    // The refused range leaves the dialog open with its error, so the user can correct it instead
    // of starting again.
    ASSERT_NE(dialogue(), nullptr);
    EXPECT_TRUE(dialogue()->erreur()->isVisibleTo(dialogue()));
    // Only the start is corrected. The end keeps the 10 March entered before, which gives the
    // range of 1 to 10 March checked below.
    dialogue()->champDebut()->setDate(QDate(2025, 3, 1));
    cliquer(dialogue(), QStringLiteral("date-range-apply"));
    finirTaches();
    EXPECT_EQ(page->periode(), PeriodeFinanciere::personnalisee);
    EXPECT_EQ(page->plage(), jours(1, 10));
    EXPECT_EQ(page->libelleExport(), QStringLiteral("Personnalisée — Du 1 mars 2025 au 10 mars 2025"));
}

// The page needs the three rights together: with two of them it loads nothing, not even the
// figures those two would cover.
TEST_F(TableauFinancierPageTest, SansLaValeurDuStockLaGardeRefuseEtRienNeSeCharge) {
    // Must come before the page is opened, as the constructor of the fixture has already signed in
    // with the three rights. The third one, for the stock value, is left out.
    connecter({droitsFinance[0], droitsFinance[1]});
    ouvrir(false);
    // There is no event to wait for when nothing should happen, so the test gives an unwanted load
    // time to start before it checks the counter.
    laisserTourner(200);
    finirTaches();
    EXPECT_EQ(page->chargementsTermines(), 0);
    EXPECT_FALSE(page->comparaison().has_value());
    auto* scroll = trouver<QWidget>(page, QStringLiteral("finance-scroll"));
    ASSERT_NE(scroll, nullptr);
    // The content area is built but hidden, so the check is on its visibility and not on its
    // absence.
    EXPECT_FALSE(scroll->isVisibleTo(page));
    capturer(fenetre.fenetre.get(), QStringLiteral("tableau-financier-refus"));
}

} // namespace
} // namespace zelvan::test
