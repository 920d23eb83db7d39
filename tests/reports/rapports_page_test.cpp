/*
 * Drives the reports page in a test window on the fixture's shop, with document sharing replaced
 * by a recorder. Loads and exports finish later than the call that starts them, so a test acts on
 * the page, reads its busy state if needed, lets the tasks end or waits for a signal, then reads
 * the widgets. Expected figures come from the report service itself, so what is checked is their
 * display and not their calculation. The session's rights must be set before the page opens. The
 * chart's captions are tested at the end without a page.
 */
#include "fixture_rapports.h"

#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "reports/periode_helper.h"
#include "reports/rapport_pdf_service.h"
#include "reports/services_documents_rapports.h"
#include "reports/ui/colonne_defilante.h"
#include "reports/ui/rapport_widgets.h"
#include "reports/ui/rapports_page.h"
#include "reports/ui/statistique_kpi_card.h"
#include "security/services_securite.h"
#include "support/documents_enregistreurs.h"
#include "support/fenetre_de_test.h"
#include "support/pages_de_test.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>

using namespace zelvan;

namespace {

// The export right is listed apart from the two reading rights, so a test can sign in without it
// and still load figures.
const QStringList droitsRapports = {QStringLiteral("rapports.voir"), QStringLiteral("finances.statistiques"),
                                    QStringLiteral("rapports.exporter")};

class RapportsPageTest : public test::RapportsTest, public test::FenetreDeTest {
protected:
    // Signs in before a page can exist; a test that needs other rights calls connecter again
    // before ouvrirPage.
    RapportsPageTest() { connecter(droitsRapports); }
    // The page uses the services and its callback captures this fixture, so the window is closed
    // while both are still alive.
    ~RapportsPageTest() override { fermer(); }

    // Returns a settled page: its first load has ended, with figures or with an error.
    RapportsPage* ouvrirPage() {
        auto* page =
            ouvrir(new RapportsPage(RapportsPage::Services{rapports(), services->documentsRapports().pdf(),
                                                           services->documentsRapports().excel(),
                                                           services->securite().contexteSecurite(), *horloge},
                                    [this]() -> QWidget* {
                                        // Stands in for the real expiry page: the counter is the
                                        // proof that the page asked for it.
                                        ++peremptionsOuvertes;
                                        return new QWidget;
                                    }));
        test::finirTaches();
        return page;
    }
    // Builds the expected report from the same helper, clock and service, so it follows the
    // fixture's data without copied figures.
    Rapport attendu(const QString& periode, int annee = 2025) {
        const PeriodeRapport p = PeriodeHelper::obtenirPeriode(periode, annee, *horloge);
        return rapports().genererRapport(p.debut, p.fin);
    }
    static QStringList valeurs(const QList<StatistiqueKpiCard*>& cartes) {
        QStringList r;
        for (auto* c : cartes) {
            r << c->valeur();
        }
        return r;
    }
    // Limited to the reports module, so entries written elsewhere under the same action do not
    // disturb the count.
    qint64 audits(const QString& action) {
        return db()
            .scalar(
                QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = ? AND module = 'rapports'"),
                {action})
            ->toLongLong();
    }

    // With ZELVAN_CAPTURES set, also the page's whole column, as tall as its content.
    static void capturerColonne(RapportsPage* page, const QString& nom) {
        const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
        auto* colonne = page->findChild<ColonneDefilante*>();
        // Without the variable or the column this does nothing, so captures do not decide whether
        // a test passes.
        if (dossier.isEmpty() || !colonne || !colonne->widget()) {
            return;
        }
        // Saving an image does not create its folder, so the whole path is made first.
        QDir().mkpath(dossier);
        // Grabs the inner widget rather than the scrolling area around it, so the part out of view
        // is in the image too.
        colonne->widget()->grab().save(dossier + QStringLiteral("/%1-colonne.png").arg(nom));
    }

    int peremptionsOuvertes = 0;
};

TEST_F(RapportsPageTest, LaPeriodeChoisieMontreSesHuitChiffresEtLaDerniereDemandeGagne) {
    RapportsPage* page = ouvrirPage();
    // Stops the test here if there is no report, because the next lines dereference it.
    ASSERT_TRUE(page->rapportCharge().has_value());
    EXPECT_EQ(page->rapportCharge()->periode, QStringLiteral("Aujourd'hui"));
    EXPECT_EQ(page->rapportCharge()->granularite, QStringLiteral("heure"));
    EXPECT_EQ(page->annee(), 2025);

    // Two periods asked one after the other: only the second is shown, once.
    QSignalSpy appliques(page, &RapportsPage::chargementApplique);
    // The test lets no task finish between the two calls, so the week's load is overtaken while
    // still pending. The spy was attached after opening and does not count the first load.
    page->choisirPeriode(QStringLiteral("Cette semaine"));
    page->choisirPeriode(QStringLiteral("Ce mois"));
    // Read before the tasks are finished: the page must show itself busy as soon as the choice is
    // made.
    EXPECT_TRUE(page->chargement());
    EXPECT_TRUE(page->texteProgression()->isVisibleTo(page));
    EXPECT_TRUE(page->texteProgression()->text().startsWith(QStringLiteral("Chargement… ")));
    // The total matches the report's eight steps. The step reached depends on timing, so only the
    // two ends of the text are checked.
    EXPECT_TRUE(page->texteProgression()->text().endsWith(QStringLiteral(" / 8")));
    test::finirTaches();
    // One signal for two requests: the overtaken result is dropped, not shown and then replaced.
    EXPECT_EQ(appliques.count(), 1);
    ASSERT_TRUE(page->rapportCharge().has_value());
    EXPECT_EQ(page->rapportCharge()->periode, QStringLiteral("Ce mois"));
    const Rapport r = attendu(QStringLiteral("Ce mois"));
    // Keeps the comparison below meaningful, since cards full of zeros could match without proving
    // that the month was loaded.
    EXPECT_GT(r.nombreVentes, 0);
    // The cards must write amounts as the PDF does, so the expected texts go through its
    // formatter.
    const auto fcfa = [](double v) { return RapportPdfService::montant(v); };
    EXPECT_EQ(
        valeurs(page->cartesResume()),
        (QStringList{QString::number(r.nombreProduits), QString::number(r.nombreAchats),
                     QString::number(r.nombreVentes), QString::number(r.nombreStockFaible),
                     fcfa(r.valeurStock), fcfa(r.montantAchats), fcfa(r.chiffreAffaires), fcfa(r.benefice)}));
    EXPECT_EQ(valeurs(page->cartesStatistiques()),
              (QStringList{fcfa(r.chiffreAffaires), fcfa(r.montantAchats), fcfa(r.benefice),
                           QString::number(r.nombreProduits)}));
    EXPECT_FALSE(page->graphique()->videAffiche());
    // The page's own function gives the margin; what is fixed here is the form, with one decimal
    // and a space before the percent sign.
    EXPECT_EQ(page->cartesAnalyse().at(0)->valeur(),
              QString::number(RapportsPage::margePourcentage(r), 'f', 1) + QStringLiteral(" %"));
    EXPECT_FALSE(page->texteProgression()->isVisibleTo(page));
    test::verifierNomsAccessibles(page);
    EXPECT_EQ(page->champPeriode()->comboBox()->accessibleName(), QStringLiteral("Choisir une période"));
    test::capturer(fenetre.get(), QStringLiteral("rapports-ce-mois"));
    capturerColonne(page, QStringLiteral("rapports-ce-mois"));
    // In English every text follows, the cards' captions included.
    services->core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    test::finirTaches();
    // This is still the page opened in French, so its texts have to change in place, without
    // reopening.
    EXPECT_EQ(page->boutonPdf()->text(), QStringLiteral("Export as PDF"));
    EXPECT_EQ(page->champPeriode()->comboBox()->accessibleName(), QStringLiteral("Choose a period"));
    EXPECT_EQ(page->cartesStatistiques().at(0)->libelle(), QStringLiteral("Total sales"));
    test::capturer(fenetre.get(), QStringLiteral("rapports-ce-mois-en"));
    capturerColonne(page, QStringLiteral("rapports-ce-mois-en"));
    services->core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    test::finirTaches();
    for (const QString& periode : {QStringLiteral("Aujourd'hui"), QStringLiteral("Cette semaine")}) {
        page->choisirPeriode(periode);
        test::finirTaches();
        // Spaces and apostrophes become hyphens in the file name: "Cette semaine" is saved under
        // rapports-Cette-semaine.
        test::capturer(fenetre.get(),
                       QStringLiteral("rapports-") + QString(periode).replace('\'', '-').replace(' ', '-'));
    }

    // The card is found by a fixed name, which does not vary with the language or the caption.
    test::cliquer(page, QStringLiteral("reports-expiry-card"));
    EXPECT_EQ(peremptionsOuvertes, 1);
}

TEST_F(RapportsPageTest, LAnneeNeSeChoisitQuePourCetteAnneeParmiLesAnneesActives) {
    RapportsPage* page = ouvrirPage();
    const QList<int> annees = rapports().recupererAnneesDisponibles();
    // With no active year the page would offer the current one by itself, and the comparison that
    // follows would no longer hold.
    ASSERT_FALSE(annees.isEmpty());
    EXPECT_EQ(page->annees(), annees);
    // isVisibleTo asks whether the field would show with its page, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(page->champAnnee()->isVisibleTo(page));
    page->choisirPeriode(QStringLiteral("Cette année"));
    test::finirTaches();
    EXPECT_TRUE(page->champAnnee()->isVisibleTo(page));
    EXPECT_EQ(page->champAnnee()->nombreOptions(), annees.size());
    EXPECT_EQ(page->champAnnee()->comboBox()->accessibleName(), QStringLiteral("Choisir une année"));
    // The grouping follows the length of the period: months for a year, where today's report uses
    // hours.
    EXPECT_EQ(page->rapportCharge()->granularite, QStringLiteral("mois"));
    // The label carries the year here, while "Ce mois" stands alone; the same words return in the
    // subject of an export.
    EXPECT_EQ(page->rapportCharge()->libelle(), QStringLiteral("Cette année 2025"));
    EXPECT_EQ(page->rapportCharge()->bornes.debut.date(), QDate(2025, 1, 1));
    test::capturer(fenetre.get(), QStringLiteral("rapports-cette-annee"));
    page->choisirPeriode(QStringLiteral("Ce mois"));
    test::finirTaches();
    // The field must hide again on leaving the year period, not just start hidden.
    EXPECT_FALSE(page->champAnnee()->isVisibleTo(page));
}

TEST_F(RapportsPageTest, SansAucuneActiviteLAnneeCouranteEstSeuleOfferte) {
    // The context's sales and purchases go (their lines and what else points at them with them).
    db().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db().execute(QStringLiteral("DELETE FROM ventes_groupes"));
    db().execute(QStringLiteral("DELETE FROM achats_groupes"));
    // Enforcement is back on before the page opens, so its load runs under the usual setting.
    db().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    RapportsPage* page = ouvrirPage();
    // The service has no year to give here, so the page supplies the one of the clock.
    EXPECT_EQ(page->annees(), QList<int>{2025});
    EXPECT_EQ(page->annee(), 2025);
    EXPECT_TRUE(page->graphique()->videAffiche());
    // Turnover is zero, so a margin taken as a share of it cannot be divided out; the page shows
    // 0.0 instead.
    EXPECT_EQ(page->cartesAnalyse().at(0)->valeur(), QStringLiteral("0.0 %"));
}

TEST_F(RapportsPageTest, UnExportDemandePendantUnChargementAttendEtPorteLaPeriodeChargee) {
    RapportsPage* page = ouvrirPage();
    QSignalSpy fins(page, &RapportsPage::exportTermine);
    page->choisirPeriode(QStringLiteral("Ce mois"));
    // Asked while the month is still loading: the export has to wait for those figures rather than
    // use today's, which were on the page before.
    page->exporterPdf();
    // A repeated request during an export is ignored, as the single PDF document and the single
    // audit entry below show.
    page->exporterPdf();
    EXPECT_TRUE(page->exportPdfEnCours());
    EXPECT_EQ(page->boutonPdf()->text(), QStringLiteral("Préparation du PDF…"));
    EXPECT_EQ(page->boutonPdf()->accessibleName(), QStringLiteral("Préparation du PDF…"));
    // The selector moves on while the export waits; the export keeps the figures it waited for.
    page->exporterExcel();
    // The Excel export starts while the PDF is still being prepared: each has its own busy state
    // and neither blocks the other.
    EXPECT_EQ(page->boutonExcel()->text(), QStringLiteral("Préparation du fichier Excel…"));
    test::capturerEnAttente(fenetre.get(), QStringLiteral("rapports-exports-occupes"));
    capturerColonne(page, QStringLiteral("rapports-exports-occupes"));
    // One end is expected for each kind of export; a third would mean that the repeated PDF
    // request had also run.
    ASSERT_TRUE(test::attendre([&] { return fins.count() == 2; }));
    test::finirTaches();
    EXPECT_FALSE(page->exportPdfEnCours());
    EXPECT_FALSE(page->exportExcelEnCours());
    EXPECT_EQ(page->boutonPdf()->text(), QStringLiteral("Exporter en PDF"));
    // Kept as a reference, so the document added by the later year export is visible through it at
    // the end of the test.
    const auto& documents = services.partageDocuments().documents;
    ASSERT_EQ(documents.size(), 2);
    QStringList sujets;
    for (const auto& d : documents) {
        sujets << d.sujet;
    }
    // The two exports may end in either order, so the subjects are sorted before they are
    // compared.
    sujets.sort();
    EXPECT_EQ(sujets, (QStringList{"Rapport - Ce mois", "Rapport Premium - Ce mois"}));
    EXPECT_EQ(audits(QStringLiteral("export_pdf")), 1);
    EXPECT_EQ(audits(QStringLiteral("export_excel")), 1);
    EXPECT_EQ(fins.at(0).at(1).toBool(), true);
    // In the signal, position 1 holds the success and position 2 the message. The bar shows the
    // message of the export that ended last.
    EXPECT_EQ(barre(), fins.last().at(2).toString());

    // A year export carries the year of the figures, whatever the selector shows next.
    page->choisirPeriode(QStringLiteral("Cette année"));
    test::finirTaches();
    page->exporterPdf();
    // The period changes once the export has been asked, so a subject read from the selector at
    // the end would say "Aujourd'hui".
    page->choisirPeriode(QStringLiteral("Aujourd'hui"));
    // The spy keeps counting from the start of the test, hence 3 for this one export.
    ASSERT_TRUE(test::attendre([&] { return fins.count() == 3; }));
    test::finirTaches();
    EXPECT_EQ(documents.last().sujet, QStringLiteral("Rapport - Cette année 2025"));
}

TEST_F(RapportsPageTest, UnExportRefuseMontreLeMessageDeLaRaisonSeule) {
    RapportsPage* page = ouvrirPage();
    QSignalSpy fins(page, &RapportsPage::exportTermine);
    // Set once the page has loaded, so the failure belongs to the export and not to the figures.
    services.partageDocuments().echoue = true;
    page->exporterExcel();
    ASSERT_TRUE(test::attendre([&] { return fins.count() == 1; }));
    test::finirTaches();
    EXPECT_FALSE(fins.at(0).at(1).toBool());
    EXPECT_EQ(barre(), fins.at(0).at(2).toString());
    EXPECT_FALSE(barre().isEmpty());
    // The bar gives the reason by itself, without the "Bad state" prefix in front of it.
    EXPECT_FALSE(barre().startsWith(QStringLiteral("Bad state")));
    // A document that was not handed over leaves no audit entry.
    EXPECT_EQ(audits(QStringLiteral("export_excel")), 0);
    // The busy state must end after a failure too, or the button would stay on its waiting text.
    EXPECT_FALSE(page->exportExcelEnCours());
}

TEST_F(RapportsPageTest, SansLeDroitDExporterAucunBoutonDExport) {
    // Replaces the session opened by the constructor, before the page is built and decides on its
    // buttons.
    connecter({QStringLiteral("rapports.voir"), QStringLiteral("finances.statistiques")});
    RapportsPage* page = ouvrirPage();
    EXPECT_FALSE(page->boutonPdf()->isVisibleTo(page));
    EXPECT_FALSE(page->boutonExcel()->isVisibleTo(page));
    // The missing right removes the export buttons and nothing else: the figures still load.
    EXPECT_TRUE(page->rapportCharge().has_value());
}

TEST_F(RapportsPageTest, UnChargementEchoueMontreSonMessageEtReessayerRecharge) {
    // Hiding the table makes the sales queries fail with a real database error while the rows stay
    // intact, so renaming it back is enough for the retry to succeed.
    db().execute(QStringLiteral("ALTER TABLE ventes_groupes RENAME TO ventes_groupes_cachees"));
    RapportsPage* page = ouvrirPage();
    // Asserted because the message is dereferenced a few lines below.
    ASSERT_TRUE(page->erreur().has_value());
    EXPECT_FALSE(page->rapportCharge().has_value());
    EXPECT_TRUE(page->texteErreur()->isVisibleTo(page));
    EXPECT_EQ(page->texteErreur()->text(), *page->erreur());
    EXPECT_FALSE(page->texteErreur()->text().startsWith(QStringLiteral("Bad state")));
    EXPECT_TRUE(page->boutonReessayer()->isVisibleTo(page));
    EXPECT_EQ(page->boutonReessayer()->text(), QStringLiteral("Réessayer"));
    // The cards are hidden after a failed first load, so empty figures cannot be taken for
    // results.
    EXPECT_FALSE(page->cartesStatistiques().first()->isVisibleTo(page));
    test::capturer(fenetre.get(), QStringLiteral("rapports-echec"));

    db().execute(QStringLiteral("ALTER TABLE ventes_groupes_cachees RENAME TO ventes_groupes"));
    test::cliquer(page, QStringLiteral("reports-retry"));
    test::finirTaches();
    // A successful retry has to clear the earlier error as well as store the report, otherwise the
    // message would remain beside the new figures.
    EXPECT_FALSE(page->erreur().has_value());
    EXPECT_TRUE(page->rapportCharge().has_value());
    EXPECT_FALSE(page->texteErreur()->isVisibleTo(page));
}

TEST(EvolutionRapportChart, LegendesDesPointsEtDesValeurs) {
    const struct {
        int n;
        QList<int> indices;
    } pas[] = {{8, {0, 2, 4, 6, 7}}, {1, {0}}, {5, {0, 1, 2, 3, 4}}, {11, {0, 3, 6, 9, 10}}, {0, {}}};
    // The expected positions fit a step of n divided by five, rounded up, with the last point
    // added when the step misses it: 11 points give a step of 3, so 0, 3, 6, 9 and then 10. Up to
    // five points each has its caption, and none gives an empty list.
    for (const auto& k : pas) {
        EXPECT_EQ(EvolutionRapportChart::indicesLegendes(k.n), k.indices) << k.n;
    }
    const struct {
        double valeur;
        const char* texte;
    } valeurs[] = {{2600, "3 k"}, {-1200, "-1 k"}, {999, "999"}, {1000, "1 k"}, {0, "0"}, {-999.4, "-999"}};
    // From 1000 upwards, whatever the sign, values are written in rounded thousands: 2600 becomes
    // "3 k" and -1200 "-1 k". Below that they are rounded to a whole number, so -999.4 stays
    // "-999".
    for (const auto& k : valeurs) {
        EXPECT_EQ(EvolutionRapportChart::legendeValeur(k.valeur), QString::fromUtf8(k.texte)) << k.valeur;
    }
    const struct {
        const char* cle;
        const char* granularite;
        const char* texte;
    } points[] = {{"09", "heure", "09 h"},
                  {"2025-03", "mois", "Mars"},
                  {"2025-02", "mois", "Fév."},
                  {"2025-xx", "mois", "2025-xx"},
                  {"2025-03-05", "jour", "05/03"}};
    // The grouping decides how a key is read: "2025-03" becomes a short French month name and a
    // day becomes day/month. A key whose month cannot be read is shown as it is.
    for (const auto& k : points) {
        EXPECT_EQ(
            EvolutionRapportChart::legendePoint(QString::fromUtf8(k.cle), QString::fromUtf8(k.granularite)),
            QString::fromUtf8(k.texte))
            << k.cle;
    }
    EvolutionRapportChart chart;
    QList<PointEvolutionRapport> huit;
    for (int i = 0; i < 8; ++i) {
        // The pattern writes the zero itself, so it yields valid days for one-digit numbers only;
        // the loop stops at 8.
        huit << PointEvolutionRapport{QStringLiteral("2025-03-0%1").arg(i + 1), 1000.0 * i, 100.0 * i};
    }
    chart.setPoints(huit, QStringLiteral("jour"));
    EXPECT_FALSE(chart.videAffiche());
    // Eight points take positions 0, 2, 4, 6 and 7, which are the 1st, 3rd, 5th, 7th and 8th of
    // March.
    EXPECT_EQ(chart.legendes(), (QStringList{"01/03", "03/03", "05/03", "07/03", "08/03"}));
    // The same chart is used again, so this also shows that an empty list removes the points set
    // before.
    chart.setPoints({}, QStringLiteral("jour"));
    EXPECT_TRUE(chart.videAffiche());
}

} // namespace
