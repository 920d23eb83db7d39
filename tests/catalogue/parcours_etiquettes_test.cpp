/*
 * Drives the label printing journey through its real pages, then runs the same kind of printing
 * through a separate command-line tool. Products chosen in a page flow through the configuration
 * to a preview, and from there to a shared PDF or a thermal print job. The output is judged by
 * what can be read back: barcodes are decoded from the rendered PDF pages, and the bytes sent to a
 * fake network printer are captured in a file. Pages, printing and child processes work
 * asynchronously, so the tests wait for a condition before they look at a result.
 */
#include "app/entrees_modules_application.h"
#include "app/ouvertures_pages.h"
#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/planche_etiquettes_service.h"
#include "catalogue/ui/configurer_etiquette_produit_page.h"
#include "catalogue/ui/etiquettes_produits_modele.h"
#include "catalogue/ui/etiquettes_produits_page.h"
#include "catalogue/ui/planche_etiquettes_apercu_page.h"
#include "catalogue/ui/selection_etiquettes_depuis_document_page.h"
#include "etiquettes_flux_fixture.h"
#include "platform/decodeur_codes_barres.h"
#include "printing/imprimante_service.h"
#include "printing/lecture_pdf.h"
#include "printing/services_impression.h"
#include "purchasing/ui/ajouter_achat_page.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/module_entries.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Signs a user in with the label rights and offers helpers to reach the current page, an open
// dialog or a database value.
class ParcoursEtiquettesTest : public ::testing::Test, public FenetreDeTest {
protected:
    // The message bar is kept for a minute so that a message is still there when a test looks at
    // it. French is set because the tests find summary values and titles by their French text. The
    // session is opened before the context is loaded.
    ParcoursEtiquettesTest() : racine(services.racine()), donnees(racine) {
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        donnees.connecter(droitsEtiquettes());
        racine.core().contexte().charger();
    }
    // Closes the window while the session is still open, and only then clears the session.
    ~ParcoursEtiquettesTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }
    // Lets pending work finish first, since a click may open the next page later. The result is
    // null if the current page is of another type, so callers assert on it.
    template <typename P> P* dessus() {
        finirTaches();
        return qobject_cast<P*>(courante());
    }
    // Searches the visible top-level windows by object name until one matches. It returns null if
    // none appears in time or if the window found is not of type D.
    template <typename D> D* dialogue(const QString& nom) {
        D* d = nullptr;
        attendre([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == nom && w->isVisible())
                    d = qobject_cast<D*>(w);
            }
            return d != nullptr;
        });
        return d;
    }
    // Sets the value and then emits the signal by hand, so the slots that react to a user's choice
    // run with the new value in place.
    static void choisir(SelectField* champ, const QString& valeur) {
        champ->setValeur(valeur);
        emit champ->valeurChoisie(valeur);
    }
    // A query without a result gives an empty string, which cannot pass for a generated code.
    QString scalaire(const QString& sql, const QVariantList& args = {}) {
        const auto v = donnees.db().scalar(sql, args);
        return v ? v->toString() : QString();
    }

    // Declaration order is construction order: racine refers into services, and donnees is built
    // on racine.
    ServicesDeTest services;
    ApplicationServices& racine;
    DonneesEtiquettes donnees;
};

} // namespace

// A storekeeper prints two products' labels on a partly used A4 sheet, then on the thermal
// roll of the default printer, and after a purchase of a product without code gives it an
// internal code on the way to the configuration.
TEST_F(ParcoursEtiquettesTest, LabelsFromTheDrawerThenFromAPurchase) {
    const qint64 cafe = donnees.produit(QStringLiteral("Café moulu"));
    const qint64 the = donnees.produit(QStringLiteral("Thé vert"));
    donnees.code(cafe, QStringLiteral("4006381333931"), QStringLiteral("EAN13"), true);
    donnees.code(the, QStringLiteral("96385074"), QStringLiteral("EAN8"), true);

    // "Étiquettes produits" from the drawer's entries.
    EntreesModules modules;
    enregistrerEntreesModules(modules);
    std::optional<EntreeModule> entree;
    // Looks the entry up by its identifier, so its position in the menu does not matter; entree
    // stays empty if it is not there.
    for (const EntreeModule& e : modules.navigation()) {
        if (e.identifiant == QLatin1String("drawer-entry-product-labels"))
            entree = e;
    }
    ASSERT_TRUE(entree);
    EXPECT_EQ(entree->titreFr, QStringLiteral("Étiquettes produits"));
    EXPECT_EQ(entree->permissions, QStringList{QStringLiteral("codes_produits.imprimer")});
    auto* choix = qobject_cast<EtiquettesProduitsPage*>(entree->ouvrir(racine.pages(), nullptr));
    ASSERT_NE(choix, nullptr);
    ouvrir(choix);
    finirTaches();
    EtiquettesProduitsModele* m = choix->modele();
    ASSERT_EQ(m->rowCount(), 2);
    // In name order: "Café moulu" 5, "Thé vert" 20.
    m->cocher(0, true);
    m->cocher(1, true);
    // Ticking a product already counts one label, so four more steps make 5, and nineteen more
    // make 20 for the second product.
    for (int i = 1; i < 5; ++i)
        m->plus(0);
    for (int i = 1; i < 20; ++i)
        m->plus(1);
    cliquer(choix, QStringLiteral("label-products-continue"));
    auto* config = dessus<ConfigurerEtiquetteProduitPage>();
    ASSERT_NE(config, nullptr);
    choisir(config->champSupport(), QStringLiteral("A4_3"));
    choisir(config->champTaille(), QStringLiteral("50x30"));
    // Starting at the fifth cell leaves four cells empty. With the 25 labels that makes 29 cells,
    // which the preview must report as two pages.
    config->champPosition()->setText(QStringLiteral("5"));
    cliquer(config, QStringLiteral("label-config-preview"));
    auto* planche = dessus<PlancheEtiquettesApercuPage>();
    ASSERT_NE(planche, nullptr);
    EXPECT_EQ(planche->valeurResume(QStringLiteral("Vides avant")), QStringLiteral("4"));
    EXPECT_EQ(planche->valeurResume(QStringLiteral("Pages")), QStringLiteral("2"));
    EXPECT_EQ(planche->valeurResume(QStringLiteral("Étiquettes")), QStringLiteral("25"));
    cliquer(planche, QStringLiteral("label-sheet-share"));
    finirTaches();
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    // Copied here because the same bytes are checked now and kept with the journey's results at
    // the end.
    const QByteArray pdf = services.partageDocuments().documents.first().octets;
    const LecturePdf lecture(pdf);
    EXPECT_EQ(lecture.pages(), 2);
    // Every label read back from the printed pages, each cell alone as a scanner held over
    // one label reads it: the coffee's 5 and the tea's 20, nothing in the 4 empty cells.
    const PlancheEtiquettesApercu& plan = planche->apercu();
    using C = ConfigurationEtiquetteProduit;
    // Counts readings by their text, so a missing, doubled or misread label changes the map and
    // fails the comparison.
    QMap<QString, int> lus;
    for (int page = 1; page <= plan.nombrePages; ++page) {
        const QImage image = lecture.image(page, 200);
        // An A4 page is 210 mm wide, which turns the image width into a scale for the millimetre
        // positions below.
        const double pxParMm = image.width() / 210.0;
        for (int rang = 0; rang < plan.lignes; ++rang) {
            for (int colonne = 0; colonne < plan.colonnes; ++colonne) {
                // A cell starts at the margin plus its index times the label size and the gap.
                // Column 2 with 50 mm labels thus starts 100 mm and two gaps after the left
                // margin.
                const QRectF cellule(
                    (C::margeHorizontaleMm + colonne * (plan.largeurMm + C::espacementMm)) * pxParMm,
                    (C::margeVerticaleMm + rang * (plan.hauteurMm + C::espacementMm)) * pxParMm,
                    plan.largeurMm * pxParMm, plan.hauteurMm * pxParMm);
                // Only this cell is cut out of the page, so a neighbour's barcode cannot stand in
                // for one that does not read.
                for (const DetectionCodeBarres& d : decoderCodesBarres(image.copy(cellule.toRect())))
                    ++lus[d.texte];
            }
        }
    }
    EXPECT_EQ(lus,
              (QMap<QString, int>{{QStringLiteral("4006381333931"), 5}, {QStringLiteral("96385074"), 20}}));

    // The thermal roll on the default printer, the fake network printer.
    QTemporaryDir dossier;
    const QString capture = dossier.filePath(QStringLiteral("capture.bin"));
    const quint16 port = test::portLibre();
    QProcess ecoute;
    ecoute.start(QStringLiteral(ZELVAN_IMPRIMANTE_FACTICE), {QString::number(port), capture});
    // The first output of the fake printer is the sign that it has started; nothing is sent to it
    // before that.
    ASSERT_TRUE(ecoute.waitForReadyRead(10000)) << ecoute.readAllStandardError().toStdString();
    ImprimanteConfiguree imprimante;
    imprimante.id = QStringLiteral("printer-labels");
    imprimante.nom = QStringLiteral("Étiqueteuse");
    imprimante.typeConnexion = TypeConnexionImprimante::reseau;
    imprimante.adresseIp = QStringLiteral("127.0.0.1");
    imprimante.port = port;
    imprimante.largeurPapierMm = 58;
    // The thermal button is given no printer by the test, so this flag is what leads the job to
    // the fake one.
    imprimante.estImprimanteParDefaut = true;
    racine.impression().imprimantes().enregistrerImprimante(imprimante);

    cliquer(planche, QStringLiteral("label-sheet-edit"));
    // Must be the same page object as before, which shows that editing goes back to the existing
    // configuration instead of opening a new one.
    ASSERT_EQ(dessus<ConfigurerEtiquetteProduitPage>(), config);
    choisir(config->champSupport(), QStringLiteral("THERMIQUE_58"));
    choisir(config->champTaille(), QStringLiteral("30x20"));
    cliquer(config, QStringLiteral("label-config-preview"));
    auto* rouleau = dessus<PlancheEtiquettesApercuPage>();
    ASSERT_NE(rouleau, nullptr);
    ASSERT_NE(rouleau->boutonThermique(), nullptr);
    cliquer(rouleau, QStringLiteral("label-sheet-thermal"));
    // Printing runs in the background, and the page stays busy until the job has ended.
    ASSERT_TRUE(attendre([&] { return !rouleau->occupe(); }, 30000));
    EXPECT_FALSE(barre().isEmpty());
    QByteArray octets;
    ASSERT_TRUE(attendre(
        [&] {
            QFile f(capture);
            // The file is reopened at each attempt because another process is still writing to it.
            // The three-byte sequence is expected 25 times, once for each of the 5 + 20 labels.
            octets = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            return octets.count(QByteArray("\x1B\x64\x02", 3)) == 25;
        },
        15000))
        << octets.count(QByteArray("\x1B\x64\x02", 3));
    // Stopped only after all the labels have arrived, as killing it earlier could cut the capture
    // short.
    ecoute.kill();
    ecoute.waitForFinished(5000);

    // A purchase of two products, one without code, then "Tout imprimer".
    const qint64 bougie = donnees.produit(QStringLiteral("Bougie"));
    AjouterAchatPage::Ouvertures o = ouverturesAchats(racine.pages()).nouvelAchat;
    // Answers yes at once in place of the confirmation dialog, so that save() can go on without a
    // user.
    o.confirmer = [](QWidget*, const QString&, std::function<void(bool)> valider) { valider(true); };
    auto* achat = ouvrir(new AjouterAchatPage(racine.pages(), o));
    // The product list is loaded in the background, and the loop below would find nothing to add
    // before it is there.
    ASSERT_TRUE(attendre([&] { return !achat->chargementProduits(); }));
    for (const Produit& p : achat->tousProduits()) {
        if (p.id == cafe || p.id == bougie) {
            ASSERT_TRUE(achat->add(p));
        }
    }
    ASSERT_EQ(achat->panier().size(), 2);
    achat->save();
    auto* question = dialogue<ChoiceDialog>(QStringLiteral("achat-etiquettes-question"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->labelTitre()->text(), QStringLiteral("Achat validé"));
    cliquer(question, QStringLiteral("achat-etiquettes-tout"));
    auto* selection = dessus<SelectionEtiquettesDepuisDocumentPage>();
    ASSERT_NE(selection, nullptr) << "a line lacking its code opens the selection";
    ASSERT_EQ(selection->lignes().size(), 2);
    // The position is searched for instead of assumed, since the order of the lines is not what
    // this test is about.
    int sansCode = -1;
    for (int i = 0; i < selection->lignes().size(); ++i) {
        if (!selection->lignes().at(i).codeDisponible())
            sansCode = i;
    }
    ASSERT_GE(sansCode, 0);
    EXPECT_EQ(selection->lignes().at(sansCode).produit().id, bougie);
    selection->boutonAssocier(sansCode)->click();
    auto* feuille = dialogue<FeuilleCodeEtiquette>(QStringLiteral("label-code-sheet"));
    ASSERT_NE(feuille, nullptr);
    cliquer(feuille, QStringLiteral("label-code-generate"));
    finirTaches();
    // Has to hold before the code is dereferenced two lines further down.
    ASSERT_TRUE(selection->lignes().at(sansCode).codeDisponible());
    // Getting a code also ticks the line, so the product goes on to the configuration without
    // another click.
    EXPECT_TRUE(selection->caseLigne(sansCode)->isChecked());
    const QString genere = *selection->lignes().at(sansCode).code();

    // What sqlite3 shows: the new principal code and the product's barcode holding it.
    EXPECT_EQ(
        scalaire(QStringLiteral("SELECT code FROM codes_produits WHERE produitId = ? AND estPrincipal = 1 "
                                "AND actif = 1 AND typeCode = 'INTERNE'"),
                 {bougie}),
        genere);
    EXPECT_EQ(scalaire(QStringLiteral("SELECT codeBarres FROM produits WHERE id = ?"), {bougie}), genere);

    cliquer(selection, QStringLiteral("label-selection-continue"));
    auto* configAchat = dessus<ConfigurerEtiquetteProduitPage>();
    ASSERT_NE(configAchat, nullptr);
    // Both products arrive: the one that had its code from the start and the one that just
    // received it.
    EXPECT_EQ(configAchat->lignes().size(), 2);

    QFile f(capture);
    // The capture is read now because its temporary folder disappears when the test ends.
    garderParcours(
        racine.database().cheminBase(),
        {{QStringLiteral("etiquettes-produits.pdf"), pdf},
         {QStringLiteral("rouleau.bin"), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()}});
}

// The labels driver on the test's file: a code of another kind holding an accented letter
// comes out of the PDF and of the thermal run as a QR code that reads back as the code itself.
TEST_F(ParcoursEtiquettesTest, TheLabelsDriverPrintsACodeCode128CannotCarryAsAQrCode) {
    // The tool runs as a separate process, so it is given the path of the database file this test
    // uses.
    const QString base = racine.database().cheminBase();
    const QString cafe = QStringLiteral("CAFÉ-01");
    // Has to run first: this step puts the accented code into the database, and the later calls
    // print it.
    EXPECT_TRUE(lancerOutil(QStringLiteral(ZELVAN_SCENARIOS_ETIQUETTES), base, {QStringLiteral("preparer")})
                    .contains(QStringLiteral("AUTRE ") + cafe));
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("etiquettes.pdf"));
    const QString sortie =
        lancerOutil(QStringLiteral(ZELVAN_SCENARIOS_ETIQUETTES), base,
                    {QStringLiteral("pdf"), QStringLiteral("A4_3"), QStringLiteral("50x30"),
                     QStringLiteral("1"), QStringLiteral("4"), chemin});
    // The switch to a QR code must be announced to the user, not made silently.
    EXPECT_TRUE(sortie.contains(QStringLiteral("avertissement : ") +
                                PlancheEtiquettesService::messageCodeImprimeEnQr()))
        << sortie.toStdString();
    QFile fichier(chemin);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    const LecturePdf lu(fichier.readAll());
    const QImage page = lu.image(1, 300);
    // The fourth label, alone: second row, first column.
    const double pxParMm = page.width() / 210.0;
    // The second row starts one label height and one gap below the first, 30 + 2 = 32 mm, after
    // the 5 mm margin. The first column starts at the margin itself.
    const QRectF cellule(5 * pxParMm, (5 + 32.0) * pxParMm, 50 * pxParMm, 30 * pxParMm);
    const QList<DetectionCodeBarres> lus = decoderCodesBarres(page.copy(cellule.toRect()));
    // Exactly one reading, so the label does not carry a second barcode beside the QR code.
    ASSERT_EQ(lus.size(), 1);
    EXPECT_EQ(lus.first().texte, cafe);
    EXPECT_EQ(lus.first().format, FormatCodeBarres::qr);

    // The thermal run sends the same code as QR data, in Latin-1 as every QR of the run.
    const quint16 port = portLibre();
    const QString capture = dossier.filePath(QStringLiteral("capture.bin"));
    QProcess imprimante;
    imprimante.start(QStringLiteral(ZELVAN_IMPRIMANTE_FACTICE), {QString::number(port), capture});
    ASSERT_TRUE(imprimante.waitForReadyRead(10000)) << imprimante.readAllStandardError().toStdString();
    lancerOutil(QStringLiteral(ZELVAN_SCENARIOS_ETIQUETTES), base,
                {QStringLiteral("thermique"), QStringLiteral("THERMIQUE_80"), QStringLiteral("40x25"),
                 QString::number(port), QStringLiteral("80"), QStringLiteral("1")});
    QByteArray octets;
    // Waits for a closing byte sequence in the capture. If it does not come in time, the check on
    // the content below reports the bytes received.
    attendre([&] {
        QFile f(capture);
        octets = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return octets.contains(QByteArray("\x1D\x56\x30", 3));
    });
    imprimante.kill();
    imprimante.waitForFinished(5000);
    // In Latin-1 the accented letter is the single byte C9, where UTF-8 would need two. The escape
    // ends at the dash, which is not a hexadecimal digit.
    EXPECT_TRUE(octets.contains(QByteArray("1P0CAF\xC9-01"))) << octets.toHex().toStdString();
    // A question mark in that place would mean the letter had been replaced during the conversion.
    EXPECT_FALSE(octets.contains(QByteArray("CAF?-01")));
}
