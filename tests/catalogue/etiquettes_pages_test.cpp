/*
 * Drives the label pages of the catalogue in a real window, with the application's own services
 * behind them, and checks what a user would see: button states, message bar texts, counts and the
 * page that opens next. The usual path is product choice or document selection, then
 * configuration, then the sheet preview and its outputs; the later tests enter that path from
 * purchases, receipts, the product list and the product form. Pages hand work to a worker, so a
 * test runs finirTaches(), dessus() or dialogue() before it reads what an action led to. Checks
 * made without that wait are deliberate: they pin down what must hold at once, such as a busy flag
 * or a refused entry. Rights are changed by connecting again with another list, which is how
 * failures and hidden buttons are brought about.
 */
#include "app/entrees_modules_application.h"
#include "app/ouvertures_pages.h"
#include "catalogue/impression_etiquette_depuis_flux_service.h"
#include "catalogue/services_etiquettes.h"
#include "catalogue/ui/ajouter_produit_page.h"
#include "catalogue/ui/apercu_etiquettes_page.h"
#include "catalogue/ui/catalogue_entries.h"
#include "catalogue/ui/configurer_etiquette_produit_page.h"
#include "catalogue/ui/etiquettes_produits_modele.h"
#include "catalogue/ui/etiquettes_produits_page.h"
#include "catalogue/ui/planche_etiquettes_apercu_page.h"
#include "catalogue/ui/produits_page.h"
#include "catalogue/ui/selection_etiquettes_depuis_document_page.h"
#include "catalogue/ui/services_pages_etiquettes.h"
#include "etiquettes_fixture.h"
#include "etiquettes_flux_fixture.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchase_documents/ui/detail_bon_reception_fournisseur_page.h"
#include "purchasing/achat_service.h"
#include "purchasing/services_achats.h"
#include "purchasing/ui/achats_page.h"
#include "purchasing/ui/ajouter_achat_page.h"
#include "purchasing/ui/ajouter_produit_achat_page.h"
#include "purchasing/ui/detail_achat_page.h"
#include "purchasing/ui/detail_fournisseur_page.h"
#include "purchasing/ui/fournisseurs_page.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "support/pages_de_test.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Shared set-up: French texts, a signed-in user holding the label rights, and a loaded context.
// The window and its navigator come from FenetreDeTest, and tests fill the store through donnees.
// A test that needs fewer rights calls donnees.connecter again with a shorter list, then connects
// with droitsEtiquettes() once more if it goes on.
class EtiquettesPagesTest : public ::testing::Test, public FenetreDeTest {
protected:
    EtiquettesPagesTest() : racine(services.racine()), donnees(racine) {
        // One minute, so that a message is still on the bar when barre() reads it after the waits
        // of a test. The other side of this is that an old message also stays, so a test expecting
        // the same text twice has to dismiss the first one.
        MessageBar::setDisplayDurationMs(60000);
        // The expected texts below are the French ones, so the language is fixed here instead of
        // being left to the machine that runs the tests.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        donnees.connecter(droitsEtiquettes());
        racine.core().contexte().charger();
    }
    ~EtiquettesPagesTest() override {
        // Members are destroyed before base classes, so services would be gone by the time
        // FenetreDeTest is torn down. Closing here, while racine still exists, keeps the pages
        // from outliving the services they were built on.
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    // Called with no argument, this gives pages an empty scanner, and the code sheet then leaves
    // scanning out. A test that needs a scan passes its own function, which stands in for the
    // camera.
    ServicesPagesEtiquettes pages(ScannerEtiquette scanner = {}) {
        return servicesPagesEtiquettes(racine.pages(), std::move(scanner));
    }
    // Despite the name nothing is read: the product carries an id and no other value. That is
    // enough because the label service looks the rest up by id; "Huile" in the quantity message of
    // the selection test comes from the store, not from here. Do not use the result where a name
    // or a price is expected.
    Produit relu(qint64 id) {
        Produit p;
        p.id = id;
        return p;
    }
    // The page on top of the window's navigator, as its type.
    template <typename P> P* dessus() {
        // Opening a page may wait for a worker's answer, so pending work is finished before the
        // top page is looked at. The cast gives null when another type of page is on top, which is
        // why callers assert on the pointer before using it.
        finirTaches();
        return qobject_cast<P*>(courante());
    }
    // Waits until a visible top-level widget bears this object name, and returns it as D. The
    // search runs again on each try because a dialog may appear only after a worker has answered.
    // A widget of that name but of another type casts to null, so the wait goes on, and the caller
    // gets null if nothing suitable turns up.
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
    // Builds the line through the same service call the selection page relies on for documents, so
    // that the code, the proposed quantity and the decimal note are worked out by the application
    // and not by the test.
    LigneEtiquetteDepuisDocument ligne(qint64 produitId, double quantite) {
        return racine.etiquettes().flux().preparerLigneDocument(relu(produitId), quantite);
    }

    // The order of these three members matters: racine refers into services and donnees is built
    // from racine, and members are initialised in the order they are declared, whatever the
    // constructor's list says.
    ServicesDeTest services;
    ApplicationServices& racine;
    DonneesEtiquettes donnees;
};

} // namespace

// ---- Product choice ----

TEST_F(EtiquettesPagesTest, ProductChoiceKeepsQuantitiesThroughTheSearch) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz parfumé"));
    const qint64 huile = donnees.produit(QStringLiteral("Huile"));
    // The false makes this product inactive. It is there to be missing: three products are stored
    // and the list must show two.
    donnees.produit(QStringLiteral("Ancien"), false);
    donnees.code(riz, QStringLiteral("4006381333931"), QStringLiteral("EAN13"), true);
    donnees.code(huile, QStringLiteral("HUILE-1"), QStringLiteral("AUTRE"), true);
    // Read before the window shows it: the worker may answer as soon as events run.
    auto* page = new EtiquettesProduitsPage(pages());
    EXPECT_TRUE(page->chargement());
    EXPECT_FALSE(page->boutonContinuer()->isEnabled());
    ouvrir(page);
    finirTaches();
    EtiquettesProduitsModele* m = page->modele();
    ASSERT_EQ(m->rowCount(), 2) << "inactive products are left out";
    capturer(page, QStringLiteral("etiquettes-produits-charges"));
    verifierNomsAccessibles(page);

    // In name order: "Huile" first. Tick, minus back to 0, plus without bound.
    ASSERT_EQ(*m->produit(0).id, huile);
    // Ticking a product at 0 gives it one label. From there minus goes 1 to 0 and stays at 0 on
    // the next press, and twenty presses of plus then give exactly 20.
    m->cocher(0, true);
    EXPECT_EQ(m->quantite(huile), 1);
    m->moins(0);
    EXPECT_EQ(m->quantite(huile), 0);
    m->moins(0);
    EXPECT_EQ(m->quantite(huile), 0) << "minus stops at 0";
    for (int i = 0; i < 20; ++i)
        m->plus(0);
    EXPECT_EQ(m->quantite(huile), 20);

    // Search by code, category or name.
    QLineEdit* saisie = page->recherche()->findChild<QLineEdit*>();
    struct Cas {
        const char* texte;
        int lignes;
    };
    // The cases cover a code typed with spaces around it, a category shared by both products, a
    // name in another letter case, no match, and an empty search that brings both rows back.
    // "HUILE-1" is matched by code, since the name "Huile" does not contain it. The accent in the
    // category is why the text is read as UTF-8.
    for (const Cas c : {Cas{"  HUILE-1 ", 1}, Cas{"épicerie", 2}, Cas{"riz", 1}, Cas{"zzz", 0}, Cas{"", 2}}) {
        saisie->setText(QString::fromUtf8(c.texte));
        EXPECT_EQ(m->rowCount(), c.lignes) << c.texte;
    }
    saisie->setText(QStringLiteral("4006381333931"));
    ASSERT_EQ(m->rowCount(), 1);
    // Row numbers count the filtered rows. Row 0 was the oil in the full list, and under this
    // search it is the rice, so this plus must land on the rice. The quantities are then read by
    // product id, which does not depend on the filter.
    m->plus(0);
    capturer(page, QStringLiteral("etiquettes-produits-filtres"));
    // "Huile" is hidden by this search and keeps its 20.
    EXPECT_EQ(m->quantite(riz), 1);
    EXPECT_EQ(m->quantite(huile), 20);
    saisie->setText(QString());
    capturer(page, QStringLiteral("etiquettes-produits-quantites"));
    // The search is left on "riz" on purpose when continuing. A page that gathered its lines from
    // the visible rows would pass on 1 label, while the expected total is 20 + 1 = 21 over two
    // lines.
    saisie->setText(QStringLiteral("riz"));

    page->continuer();
    auto* config = dessus<ConfigurerEtiquetteProduitPage>();
    ASSERT_NE(config, nullptr) << "the hidden products still get their labels";
    ASSERT_EQ(config->lignes().size(), 2);
    int total = 0;
    for (const LigneEtiquetteProduit& l : config->lignes())
        total += l.quantite;
    EXPECT_EQ(total, 21);
    // These are the settings a fresh configuration starts with when the user comes from the
    // product choice, so a change of default shows up here.
    EXPECT_EQ(config->configuration().format(), QStringLiteral("A4_3"));
    EXPECT_EQ(config->configuration().taille(), QStringLiteral("50x30"));
    EXPECT_TRUE(config->configuration().afficherPrix());
}

TEST_F(EtiquettesPagesTest, ProductChoiceStopsOnAProductWithoutCodeAndRetriesAFailedRead) {
    const qint64 a = donnees.produit(QStringLiteral("A savon"));
    donnees.produit(QStringLiteral("B sans code"));
    donnees.code(a, QStringLiteral("SAVON-1"), QStringLiteral("AUTRE"), true);
    QStringList sansProduits = droitsEtiquettes();
    sansProduits.removeAll(QStringLiteral("produits.voir"));
    // The shorter rights are set before the page is built, because the page starts its reading in
    // its constructor. Without the right to see products that reading fails, and the page must end
    // neither loading nor ready to continue.
    donnees.connecter(sansProduits);
    auto* page = ouvrir(new EtiquettesProduitsPage(pages()));
    finirTaches();
    EXPECT_FALSE(page->chargement());
    EXPECT_FALSE(page->boutonContinuer()->isEnabled()) << "a failed read offers no button that does nothing";
    donnees.connecter(droitsEtiquettes());
    // The signal is emitted by hand, as the list's own retry would do. The rights were restored
    // just before, so the second reading succeeds and the same page becomes usable without being
    // reopened.
    emit page->liste()->reessayer();
    finirTaches();
    ASSERT_EQ(page->modele()->rowCount(), 2);
    EXPECT_TRUE(page->boutonContinuer()->isEnabled());

    page->continuer();
    // An empty choice is refused on the spot, so the bar is read without waiting. The check for
    // missing codes further down needs the store, hence the finirTaches() there.
    EXPECT_EQ(barre(), QStringLiteral("Sélectionnez au moins un produit."));
    page->modele()->cocher(0, true);
    // Rows are in name order, so row 1 is the product without a code. Product A does have one, yet
    // a single missing code stops the whole batch and is reported by product name.
    page->modele()->cocher(1, true);
    page->continuer();
    finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("B sans code ne possède aucun code actif."));
    EXPECT_EQ(courante(), page) << "nothing was opened";
}

// ---- Configuration ----

TEST_F(EtiquettesPagesTest, ConfigurationHoldsThePositionAndOffersAnUnlistedSize) {
    struct Cas {
        const char* texte;
        int position;
    };
    // The start position is held between 1 and 100: 0 and -4 rise to 1, 250 falls to 100, and text
    // that is not a number counts as 1. Spaces around a number are ignored, so " 7 " gives 7.
    for (const Cas c : {Cas{"0", 1}, Cas{"abc", 1}, Cas{"", 1}, Cas{"250", 100}, Cas{" 7 ", 7}, Cas{"-4", 1}})
        EXPECT_EQ(ConfigurerEtiquetteProduitPage::lirePosition(QString::fromUtf8(c.texte)), c.position)
            << c.texte;

    const QList<LigneEtiquetteProduit> lignes{
        ligneEtiquette(QStringLiteral("ZSP-01"), QStringLiteral("INTERNE"), 2)};
    // 40x30 is not among the three sizes the page lists by itself. It is added after them as a
    // fourth entry and selected, so that opening the page with such a size does not silently
    // change it.
    auto* page = ouvrir(new ConfigurerEtiquetteProduitPage(
        pages(), lignes, configurationEtiquettes(QStringLiteral("A4_3"), QStringLiteral("40x30"))));
    QComboBox* tailles = page->champTaille()->comboBox();
    ASSERT_EQ(tailles->count(), 4);
    EXPECT_EQ(tailles->itemText(0), QStringLiteral("Petite — 30 × 20 mm"));
    EXPECT_EQ(tailles->itemText(3), QStringLiteral("40 × 30 mm"));
    EXPECT_EQ(tailles->currentIndex(), 3);
    EXPECT_EQ(page->champSupport()->comboBox()->count(), 5);

    // The bound applies when the configuration is read, not while typing: it says 100 although the
    // field still shows 250. Rewriting the field at each key would get in the way of someone still
    // typing a number.
    page->champPosition()->setText(QStringLiteral("250"));
    EXPECT_EQ(page->configuration().positionDepart(), 100);
    EXPECT_EQ(page->champPosition()->text(), QStringLiteral("250")) << "the field keeps what was typed";
    // The value is set and the signal is then emitted by hand, so that the page reacts as it does
    // to a user's choice. The switch below is driven the same way; switch 2 is the one for the
    // price, as the configuration shows afterwards.
    page->champSupport()->setValeur(QStringLiteral("THERMIQUE_58"));
    emit page->champSupport()->valeurChoisie(QStringLiteral("THERMIQUE_58"));
    page->interrupteur(2)->setChecked(false);
    emit page->interrupteur(2)->bascule(false);
    EXPECT_EQ(page->configuration().format(), QStringLiteral("THERMIQUE_58"));
    EXPECT_FALSE(page->configuration().afficherPrix());
    capturer(page, QStringLiteral("etiquettes-configuration"));
    verifierNomsAccessibles(page);

    page->previsualiser();
    auto* apercu = dessus<PlancheEtiquettesApercuPage>();
    ASSERT_NE(apercu, nullptr);
    // Modify must go back to the very page that opened the preview. The pointer comparison proves
    // it is the same object, so the user's choices are still in it and need no copying back.
    apercu->boutonModifier()->click();
    finirTaches();
    EXPECT_EQ(courante(), page);
    EXPECT_EQ(page->configuration().format(), QStringLiteral("THERMIQUE_58")) << "kept through the preview";
}

// ---- Sheet preview ----

TEST_F(EtiquettesPagesTest, SheetPreviewDrawsUsedLabelAndEmptyCellsPageByPage) {
    const QList<LigneEtiquetteProduit> lignes{
        ligneEtiquette(QStringLiteral("4006381333931"), QStringLiteral("EAN13"), 20),
        ligneEtiquette(QStringLiteral("ZSP-ABCDEFGHIJKLMNOP"), QStringLiteral("INTERNE"), 10)};
    // Starting at position 5 leaves 4 cells unused before the first label. A page of this format
    // holds 27 cells, so 20 + 10 = 30 labels fill 23 cells on page 1 and 7 on page 2. The two
    // pages have 54 cells, and 54 - 4 - 30 leaves the 20 empty ones after the last label.
    auto* page = ouvrir(new PlancheEtiquettesApercuPage(
        pages(), lignes, configurationEtiquettes(QStringLiteral("A4_3"), QStringLiteral("50x30"), 5)));
    finirTaches();
    EXPECT_EQ(page->valeurResume(QStringLiteral("Vides avant")), QStringLiteral("4"));
    EXPECT_EQ(page->valeurResume(QStringLiteral("Vides après")), QStringLiteral("20"));
    EXPECT_EQ(page->valeurResume(QStringLiteral("Pages")), QStringLiteral("2"));
    EXPECT_EQ(page->valeurResume(QStringLiteral("Étiquettes")), QStringLiteral("30"));
    EXPECT_EQ(page->valeurResume(QStringLiteral("Produits distincts")), QStringLiteral("1"))
        << "two lines of one product are one product";
    EXPECT_EQ(page->valeurResume(QStringLiteral("Support")), QStringLiteral("A4 — 3 colonnes"));
    EXPECT_EQ(page->valeurResume(QStringLiteral("Taille")), QStringLiteral("50 × 30 mm"));
    EXPECT_EQ(page->boutonThermique(), nullptr) << "no thermal run on A4";
    EXPECT_TRUE(page->boutonPartager()->isEnabled());

    // Counts the cells of one kind on the page being shown. The grid is read again at each call,
    // so the same helper serves page 1 and page 2 after the change of page.
    const auto compter = [&](CasePlanche::Genre genre) {
        int n = 0;
        for (const CasePlanche& c : page->grille()->cases())
            n += c.genre == genre ? 1 : 0;
        return n;
    };
    EXPECT_EQ(page->pagination()->text(), QStringLiteral("Page 1 sur 2"));
    EXPECT_FALSE(page->pagePrecedente()->isEnabled());
    EXPECT_EQ(compter(CasePlanche::Genre::consommee), 4);
    EXPECT_EQ(compter(CasePlanche::Genre::etiquette), 23);
    // Cells 0 to 3 are the ones already used on the sheet, so the first label is at index 4. It
    // comes from the first line given, since labels follow the order of the lines.
    EXPECT_EQ(page->grille()->cases().at(4).etiquette->code, QStringLiteral("4006381333931"));
    capturer(page, QStringLiteral("etiquettes-planche-a4"));
    verifierNomsAccessibles(page);
    page->changerPage(1);
    EXPECT_EQ(page->pagination()->text(), QStringLiteral("Page 2 sur 2"));
    EXPECT_FALSE(page->pageSuivante()->isEnabled());
    EXPECT_EQ(compter(CasePlanche::Genre::etiquette), 7);
    EXPECT_EQ(compter(CasePlanche::Genre::vide), 20);
    // A short code keeps 14 characters. The first one has 20, so it is cut after "ZSP-ABCDEFGHIJ"
    // and gets an ellipsis; the second has exactly 14 and must come back untouched, which guards
    // against cutting one character too early.
    EXPECT_EQ(PlancheEtiquettesApercuPage::codeCourt(QStringLiteral("ZSP-ABCDEFGHIJKLMNOP")),
              QStringLiteral("ZSP-ABCDEFGHIJ…"));
    EXPECT_EQ(PlancheEtiquettesApercuPage::codeCourt(QStringLiteral("ZSP-ABCDEFGHIJ")),
              QStringLiteral("ZSP-ABCDEFGHIJ"));

    // Narrow, one column; wide, side by side.
    fenetre->resize(800, 700);
    // The layout changes when the resize events are handled, not inside resize(), so the event
    // loop has to turn before coteACote() is read.
    laisserTourner(50);
    EXPECT_FALSE(page->coteACote());
    // The two reference sizes are both past the side-by-side width: the narrow layout is
    // caught at the window's own narrow size.
    if (const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES"); !dossier.isEmpty()) {
        // Reached only when the environment variable names a folder, so an ordinary run writes
        // nothing here. The page's size goes into the file name to tell captures apart.
        QDir().mkpath(dossier);
        page->grab().save(dossier + QStringLiteral("/etiquettes-planche-a4-etroite-%1x%2.png")
                                        .arg(page->width())
                                        .arg(page->height()));
    }
    fenetre->resize(1200, 800);
    laisserTourner(50);
    EXPECT_TRUE(page->coteACote());
}

TEST_F(EtiquettesPagesTest, RollPreviewShowsTheFirstTwentyAndAnErrorDisablesEveryOutput) {
    const QList<LigneEtiquetteProduit> lignes{
        ligneEtiquette(QStringLiteral("ZSP-01"), QStringLiteral("INTERNE"), 25)};
    auto* rouleau = ouvrir(new PlancheEtiquettesApercuPage(
        pages(), lignes, configurationEtiquettes(QStringLiteral("THERMIQUE_58"), QStringLiteral("30x20"))));
    finirTaches();
    ASSERT_NE(rouleau->rouleau(), nullptr);
    // A roll has no pages, so the preview draws at most the first 20 labels and says so in words.
    // With 25 labels asked for, the text must read 20 out of 25; the limit concerns the drawing,
    // and the output stays available.
    EXPECT_EQ(rouleau->rouleau()->nombreDessine(), 20);
    EXPECT_EQ(rouleau->findChild<QLabel*>(QStringLiteral("label-sheet-roll-count"))->text(),
              QStringLiteral("20 affichées sur 25"));
    ASSERT_NE(rouleau->boutonThermique(), nullptr);
    EXPECT_TRUE(rouleau->boutonThermique()->isEnabled());

    // Too wide for the 58 mm roll: the error, the roll still drawn, every output refused.
    auto* large = ouvrir(new PlancheEtiquettesApercuPage(
        pages(), lignes, configurationEtiquettes(QStringLiteral("THERMIQUE_58"), QStringLiteral("60x40"))));
    finirTaches();
    EXPECT_FALSE(large->apercu().valide);
    EXPECT_FALSE(large->erreursAffichees().isEmpty());
    EXPECT_NE(large->rouleau(), nullptr);
    for (ZelvanButton* b : {large->boutonApercuPdf(), large->boutonPartager(), large->boutonImprimerPdf(),
                            large->boutonThermique()})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Going back to change the settings has to stay possible, since that is how the user gets out
    // of the error.
    EXPECT_TRUE(large->boutonModifier()->isEnabled());
    // The whole window: the page follows it, as the bar rearranges its buttons on each size.
    capturer(fenetre.get(), QStringLiteral("etiquettes-planche-rouleau-erreur"));
    // The five outputs show their whole texts: on one row on a wide window, on two at 1024.
    const QList<ZelvanButton*> sorties{large->boutonModifier(), large->boutonApercuPdf(),
                                       large->boutonPartager(), large->boutonImprimerPdf(),
                                       large->boutonThermique()};
    for (const int largeur : {1920, 1024}) {
        fenetre->resize(largeur, 768);
        laisserTourner(50);
        QSet<int> rangees;
        // Buttons on the same row share the same top edge, so the number of different y values is
        // the number of rows. Positions are mapped to the page because each button's own y is
        // relative to its direct parent. The width test catches a button squeezed below what its
        // text needs.
        for (ZelvanButton* b : sorties) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << largeur << " " << b->objectName().toStdString();
            rangees << b->mapTo(large, QPoint()).y();
        }
        EXPECT_EQ(rangees.size(), largeur == 1920 ? 1 : 2) << largeur;
    }
    // The methods are called directly, past the disabled buttons. They have to refuse an invalid
    // sheet themselves: no work starts, the page is not left busy and no document is shared.
    large->partager();
    large->imprimerThermique();
    EXPECT_FALSE(large->occupe());
    EXPECT_TRUE(services.partageDocuments().documents.isEmpty());
}

// The sheet preview says when a code is printed as a QR code rather than in Code 128, and lets
// the labels be printed.
TEST_F(EtiquettesPagesTest, TheSheetPreviewSaysACodeIsPrintedAsAQrCode) {
    auto* page = ouvrir(new PlancheEtiquettesApercuPage(
        pages(), {ligneEtiquette(QStringLiteral("CAFÉ-01"), QStringLiteral("AUTRE"), 2)},
        configurationEtiquettes(QStringLiteral("A4_3"), QStringLiteral("50x30"))));
    finirTaches();
    // The accented letter leads to a warning, not an error. Unlike the label that is too wide for
    // its roll, the sheet stays valid and printing stays enabled; the user is merely told that the
    // printed symbol differs.
    EXPECT_TRUE(page->apercu().valide);
    EXPECT_EQ(page->avertissementsAffiches(),
              QStringList{QStringLiteral(
                  "Code imprimé en QR : il contient des caractères qu’un code-barres 128 ne porte pas.")});
    EXPECT_TRUE(page->boutonImprimerPdf()->isEnabled());
}

TEST_F(EtiquettesPagesTest, SheetOutputsRunOneAtATimeAndSayWhyThermalCannotRun) {
    const QList<LigneEtiquetteProduit> lignes{
        ligneEtiquette(QStringLiteral("ZSP-01"), QStringLiteral("INTERNE"), 3)};
    auto* page = ouvrir(new PlancheEtiquettesApercuPage(
        pages(), lignes, configurationEtiquettes(QStringLiteral("THERMIQUE_80"), QStringLiteral("50x30"))));
    finirTaches();
    // The busy flag must be up as soon as partager() returns, before any event runs. That is what
    // makes the second call, also made before the worker has answered, do nothing, and leaves
    // exactly one shared document at the end.
    page->partager();
    EXPECT_TRUE(page->occupe());
    for (ZelvanButton* b : {page->boutonApercuPdf(), page->boutonPartager(), page->boutonImprimerPdf(),
                            page->boutonThermique()})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    page->partager();
    finirTaches();
    EXPECT_FALSE(page->occupe());
    ASSERT_EQ(services.partageDocuments().documents.size(), 1) << "the second press while busy did nothing";
    EXPECT_TRUE(services.partageDocuments().documents.first().octets.startsWith("%PDF"));

    // No thermal printer is set up in these services, so the run ends with a message. The page
    // must also stop being busy after such a failure, or its outputs would stay disabled for good.
    page->imprimerThermique();
    finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("Aucune imprimante thermique configurée."));
    EXPECT_FALSE(page->occupe());

    page->ouvrirApercuPdf();
    auto* pdf = dessus<ApercuEtiquettesPage>();
    ASSERT_NE(pdf, nullptr);
    // The PDF page builds its document in the background after it opens, so the test waits for the
    // preparation to end before it reads the document or asks for a print.
    ASSERT_TRUE(attendre([&] { return !pdf->enPreparation(); }));
    ASSERT_TRUE(pdf->document().has_value());
    EXPECT_EQ(pdf->document()->nomFichier, QStringLiteral("etiquettes-produits.pdf"));
    capturer(pdf, QStringLiteral("etiquettes-apercu-pdf"));
    verifierNomsAccessibles(pdf);
    pdf->imprimerThermique();
    finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("Aucune imprimante configurée."));
}

TEST_F(EtiquettesPagesTest, PdfPreviewShowsAFailedPreparationInFull) {
    QStringList sansPrix = droitsEtiquettes();
    // Taking away the right to print prices is what makes the preparation fail here. The user may
    // still print labels, so the page opens normally and the refusal comes while the document is
    // being prepared.
    sansPrix.removeAll(QStringLiteral("codes_produits.imprimer_prix"));
    donnees.connecter(sansPrix);
    auto* pdf = new ApercuEtiquettesPage(
        pages(), {ligneEtiquette(QStringLiteral("ZSP-01"), QStringLiteral("INTERNE"), 1)},
        configurationEtiquettes(QStringLiteral("A4_3"), QStringLiteral("50x30")));
    EXPECT_TRUE(pdf->enPreparation());
    ouvrir(pdf);
    // The share is requested straight after opening, with no finirTaches() in between. It has to
    // wait for the preparation's result, then report the same text the page shows and share
    // nothing, instead of being lost or sending an empty document.
    pdf->partager();
    finirTaches();
    EXPECT_FALSE(pdf->document().has_value());
    EXPECT_FALSE(pdf->erreur().isEmpty());
    EXPECT_EQ(barre(), pdf->erreur()) << "a share asked while preparing reports the failure";
    EXPECT_TRUE(services.partageDocuments().documents.isEmpty());
}

// ---- Selection from a document ----

TEST_F(EtiquettesPagesTest, SelectionReadsQuantitiesOnlyOfSelectedLines) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    const qint64 huile = donnees.produit(QStringLiteral("Huile"));
    const qint64 sel = donnees.produit(QStringLiteral("Sel"));
    donnees.code(riz, QStringLiteral("RIZ-1"), QStringLiteral("AUTRE"), true);
    donnees.code(huile, QStringLiteral("HUILE-1"), QStringLiteral("AUTRE"), true);
    auto* page = ouvrir(new SelectionEtiquettesDepuisDocumentPage(
        pages(), QStringLiteral("Étiquettes de l’achat"), QStringLiteral("ACH-0001"),
        {ligne(riz, 2.5), ligne(huile, 12), ligne(sel, 3)}));
    finirTaches();
    EXPECT_TRUE(
        page->sousTitre(0)->text().startsWith(QStringLiteral("Quantité du document : 2,50\nCode : RIZ-1")));
    // A document quantity of 2.5 cannot be a number of labels, so the field proposes 1 and a note
    // explains why. The whole quantity 12 on the next line needs no such note.
    EXPECT_EQ(page->champQuantite(0)->text(), QStringLiteral("1"));
    EXPECT_TRUE(page->noteDecimale(0)->isVisible());
    EXPECT_FALSE(page->noteDecimale(1)->isVisible());
    EXPECT_LE(page->champQuantite(0)->maximumWidth(), 260);
    // A line without code cannot be ticked and offers the code button instead of a quantity.
    EXPECT_FALSE(page->caseLigne(2)->isEnabled());
    EXPECT_FALSE(page->champQuantite(2)->isVisible());
    EXPECT_TRUE(page->boutonAssocier(2)->isVisible());
    EXPECT_TRUE(page->sousTitre(2)->text().endsWith(QStringLiteral("Code : Aucun code actif")));
    capturer(page, QStringLiteral("etiquettes-selection"));
    verifierNomsAccessibles(page);

    // The three values are just below the range, not a number, and just above it. The message
    // names the product because several lines may be ticked, and the page stays on top so the
    // entry can be corrected.
    for (const char* faux : {"0", "x", "10001"}) {
        page->champQuantite(1)->setText(QString::fromLatin1(faux));
        page->continuer();
        EXPECT_EQ(barre(), QStringLiteral("La quantité de Huile doit être un entier entre 1 et 10 000."))
            << faux;
        EXPECT_EQ(courante(), page) << faux;
    }
    // The same text on an unticked line is not read.
    page->cocher(1, false);
    page->selectionnerTout(true);
    EXPECT_FALSE(page->lignes().at(2).selectionne()) << "select all leaves a line without code unticked";
    page->selectionnerTout(false);
    // The field of the oil still holds 10001 at this point. As no line is ticked, that bad value
    // must not be reported; the complaint is about the empty selection.
    page->continuer();
    EXPECT_EQ(barre(), QStringLiteral("Sélectionnez au moins une ligne imprimable."));
    page->cocher(0, true);
    page->champQuantite(0)->setText(QStringLiteral(" 4 "));
    page->continuer();
    // A second press while the configuration is being opened does nothing.
    page->continuer();
    auto* config = dessus<ConfigurerEtiquetteProduitPage>();
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->lignes().size(), 1);
    EXPECT_EQ(config->lignes().first().quantite, 4);
    config->terminer();
    finirTaches();
    EXPECT_EQ(courante(), page);
    // Closing one configuration page would reveal a second one underneath if the double press had
    // opened two. Searching the navigator's children finds such a page even when it is not the one
    // on top.
    EXPECT_EQ(navigateur->findChildren<ConfigurerEtiquetteProduitPage*>().size(), 0)
        << "only one configuration page was opened";
    EXPECT_EQ(page->champQuantite(0)->text(), QStringLiteral(" 4 ")) << "the page keeps its choices";
}

TEST_F(EtiquettesPagesTest, SelectionShowsAFailureToOpenTheConfiguration) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    donnees.code(riz, QStringLiteral("RIZ-1"), QStringLiteral("AUTRE"), true);
    auto* page = ouvrir(new SelectionEtiquettesDepuisDocumentPage(pages(), QStringLiteral("T"),
                                                                  QStringLiteral("R"), {ligne(riz, 1)}));
    QStringList sansImprimer = droitsEtiquettes();
    sansImprimer.removeAll(QStringLiteral("codes_produits.imprimer"));
    // The right is taken away after the line was prepared and the page opened, so the refusal
    // comes from the step that opens the configuration and from nothing earlier.
    donnees.connecter(sansImprimer);
    page->continuer();
    finirTaches();
    EXPECT_FALSE(barre().isEmpty());
    EXPECT_EQ(courante(), page);
    // The same flag that blocks a double press has to be lowered after a failure. If it stayed up,
    // every later press on continue would be ignored.
    EXPECT_FALSE(page->ouvertureEnCours()) << "the button works again";
}

TEST_F(EtiquettesPagesTest, TheCodeSheetOffersByRightAndEveryOutcomeReadsTheLineAgain) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    const qint64 huile = donnees.produit(QStringLiteral("Huile"));
    donnees.code(huile, QStringLiteral("4006381333931"), QStringLiteral("EAN13"), true);
    // The two levels mean different things. The inner optional is the scanner's answer, empty when
    // the user cancels. The outer one says whether the test has prepared an answer at all: if the
    // page scans when it should not, scan.value() throws and the test fails instead of passing as
    // a cancelled scan.
    std::optional<std::optional<ScanCodeProduitResultat>> scan;
    auto* page = ouvrir(new SelectionEtiquettesDepuisDocumentPage(
        pages([&](QWidget*, std::function<void(std::optional<ScanCodeProduitResultat>)> lu) {
            lu(scan.value());
        }),
        QStringLiteral("T"), QStringLiteral("R"), {ligne(riz, 3)}));
    std::optional<ChoixCodeEtiquette> choix;
    std::optional<QString> saisie;
    QList<ChoixCodeEtiquette> offerts;
    // Replaces the two real dialogs with functions that answer at once from choix and saisie. Both
    // are captured by reference, so the test changes the variables between calls to associerCode()
    // and plays a different user each time.
    page->setDialogues({[&](QWidget*, const QList<ChoixCodeEtiquette>& o,
                            std::function<void(std::optional<ChoixCodeEtiquette>)> r) {
                            offerts = o;
                            r(choix);
                        },
                        [&](QWidget*, std::function<void(std::optional<QString>)> r) { r(saisie); }});
    EXPECT_EQ(page->choixOfferts(),
              (QList<ChoixCodeEtiquette>{ChoixCodeEtiquette::generer, ChoixCodeEtiquette::scanner,
                                         ChoixCodeEtiquette::saisir}));
    // Cancelled scan, cancelled entry: read again, still without a code.
    choix = ChoixCodeEtiquette::scanner;
    // This fills the outer optional with an empty inner one, that is, a cancelled scan. Assigning
    // std::nullopt would clear the outer one instead, and the scanner would then throw.
    scan = std::optional<ScanCodeProduitResultat>();
    page->associerCode(0);
    finirTaches();
    EXPECT_FALSE(page->lignes().at(0).codeDisponible());
    EXPECT_FALSE(page->occupe());
    choix = ChoixCodeEtiquette::saisir;
    saisie.reset();
    page->associerCode(0);
    finirTaches();
    EXPECT_FALSE(page->lignes().at(0).codeDisponible());

    // A code held by another product: the refusal, the line unchanged.
    saisie = QStringLiteral("4006381333931");
    page->associerCode(0);
    finirTaches();
    EXPECT_FALSE(barre().isEmpty());
    EXPECT_FALSE(page->lignes().at(0).codeDisponible());

    // A camera read links as "FABRICANT".
    choix = ChoixCodeEtiquette::scanner;
    scan = ScanCodeProduitResultat{QStringLiteral("96385074"), QStringLiteral("EAN8"),
                                   SourceScanProduit::camera};
    page->associerCode(0);
    finirTaches();
    ASSERT_TRUE(page->lignes().at(0).codeDisponible());
    EXPECT_EQ(page->lignes().at(0).code(), QStringLiteral("96385074"));
    // Receiving a code also ticks the line and brings its quantity field into view, so the user
    // can print without another step.
    EXPECT_TRUE(page->lignes().at(0).selectionne());
    EXPECT_TRUE(page->champQuantite(0)->isVisible());
    EXPECT_TRUE(page->champQuantite(0)->isEnabled());
    // The page does not show where a code came from, so the stored row is read directly. It also
    // proves that the scanned code became the product's main one.
    EXPECT_EQ(donnees.db()
                  .scalar(QStringLiteral(
                              "SELECT source FROM codes_produits WHERE produitId = ? AND estPrincipal = 1"),
                          {riz})
                  ->toString(),
              QStringLiteral("FABRICANT"));

    // Without any code right only the first row remains.
    donnees.connecter({QStringLiteral("codes_produits.imprimer"), QStringLiteral("codes_produits.voir")});
    EXPECT_TRUE(page->choixOfferts().isEmpty());
    // A sheet built with no choice must still be a valid dialog: it has its title and no entry,
    // even though the scanner function itself is still present in this test.
    FeuilleCodeEtiquette vide({}, page);
    EXPECT_TRUE(vide.entrees().isEmpty());
    EXPECT_NE(vide.findChild<QLabel*>(QStringLiteral("label-code-sheet-title")), nullptr);
}

TEST_F(EtiquettesPagesTest, GeneratingAnInternalCodeTicksTheLineThroughTheRealSheet) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    auto* page = ouvrir(new SelectionEtiquettesDepuisDocumentPage(
        pages(), QStringLiteral("Étiquettes de l’achat"), QStringLiteral("ACH-0002"), {ligne(riz, 3)}));
    finirTaches();
    page->boutonAssocier(0)->click();
    auto* feuille = dialogue<FeuilleCodeEtiquette>(QStringLiteral("label-code-sheet"));
    ASSERT_NE(feuille, nullptr);
    // This window has no scanner: generating and typing a code are offered, scanning is not.
    EXPECT_EQ(feuille->entrees().size(), 2);
    EXPECT_EQ(feuille->entree(ChoixCodeEtiquette::scanner), nullptr);
    capturer(page, QStringLiteral("etiquettes-feuille-code"), feuille);
    verifierNomsAccessibles(feuille);
    {
        // With a camera and every code right: the three entries.
        FeuilleCodeEtiquette complete(
            {ChoixCodeEtiquette::generer, ChoixCodeEtiquette::scanner, ChoixCodeEtiquette::saisir}, page);
        // Shown without running its own event loop, so the test carries on. The block around it
        // destroys this extra sheet before the real one, still open behind it, receives its click.
        complete.show();
        EXPECT_EQ(complete.entrees().size(), 3);
        capturer(page, QStringLiteral("etiquettes-feuille-code-trois-entrees"), &complete);
        verifierNomsAccessibles(&complete);
    }
    feuille->entree(ChoixCodeEtiquette::generer)->click();
    finirTaches();
    ASSERT_TRUE(page->lignes().at(0).codeDisponible());
    EXPECT_TRUE(page->lignes().at(0).code()->startsWith(QStringLiteral("ZSP-")));
    // The subtitle must contain the code held by the line, so this fails if the line was updated
    // without its text being refreshed.
    EXPECT_TRUE(
        page->sousTitre(0)->text().contains(QStringLiteral("Code : ") + *page->lignes().at(0).code()));
    EXPECT_TRUE(page->caseLigne(0)->isChecked());

    // The typed-code dialog answers the trimmed text.
    SaisieCodeEtiquetteDialog saisie(page);
    saisie.show();
    saisie.champ()->setText(QStringLiteral("  RIZ-42  "));
    capturer(page, QStringLiteral("etiquettes-saisie-code"), &saisie);
    verifierNomsAccessibles(&saisie);
    saisie.valider();
    EXPECT_EQ(saisie.code(), QStringLiteral("RIZ-42"));
    EXPECT_EQ(saisie.result(), QDialog::Accepted);
}

// ---- The places that open the labels ----

TEST_F(EtiquettesPagesTest, PrintAllOpensTheConfigurationOnlyWhenEveryLineHasACode) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    const qint64 huile = donnees.produit(QStringLiteral("Huile"));
    donnees.code(riz, QStringLiteral("RIZ-1"), QStringLiteral("AUTRE"), true);
    // Three purchases for the three outcomes: each line has a code, one of two lines lacks it, and
    // no line has one.
    const qint64 tousCodes = donnees.achat();
    donnees.ligneAchat(tousCodes, riz, 4);
    const qint64 unSansCode = donnees.achat();
    donnees.ligneAchat(unSansCode, riz, 4);
    donnees.ligneAchat(unSansCode, huile, 2);
    const qint64 aucunCode = donnees.achat();
    donnees.ligneAchat(aucunCode, huile, 2);
    const OuvrirEtiquettes ouvrirFlux = ouvertureEtiquettes(pages());
    // Sends a request as a purchase page would: how to prepare the lines, what to do next and
    // whether to stop when nothing is printable. The purchase id is captured by value, so the
    // preparation does not depend on this function's variables after it returns.
    const auto lancer = [&](qint64 achat, bool arret) {
        DemandeEtiquettes d;
        d.titre = QStringLiteral("Étiquettes de l’achat");
        d.reference = QStringLiteral("ACH");
        d.preparer = [achat](ImpressionEtiquetteDepuisFluxService& f) {
            return f.preparerDepuisAchat(achat);
        };
        d.suite = DemandeEtiquettes::Suite::toutImprimer;
        d.arretSansAucunCode = arret;
        ouvrirFlux(courante(), d, {});
        finirTaches();
    };
    // Remembered so that the refused request below can be shown to have left the user where they
    // were.
    QWidget* base = courante();
    lancer(tousCodes, true);
    auto* config = dessus<ConfigurerEtiquetteProduitPage>();
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->lignes().size(), 1);
    EXPECT_EQ(config->lignes().first().quantite, 4);
    config->terminer();
    finirTaches();

    // The stop flag is set here too, but it applies when no line at all has a code. One of the two
    // lines has one, so the request goes on to the selection, where the missing code can be added.
    lancer(unSansCode, true);
    auto* selection = dessus<SelectionEtiquettesDepuisDocumentPage>();
    ASSERT_NE(selection, nullptr) << "a line lacking its code goes to the selection";
    EXPECT_EQ(selection->lignes().size(), 2);
    selection->terminer();
    finirTaches();

    lancer(aucunCode, true);
    EXPECT_EQ(barre(), QStringLiteral("Aucun code actif"));
    EXPECT_EQ(courante(), base);
    // Same purchase, flag off: the selection opens although nothing can be printed yet, because
    // codes can be created from that page.
    lancer(aucunCode, false);
    EXPECT_NE(dessus<SelectionEtiquettesDepuisDocumentPage>(), nullptr)
        << "a receipt settles its codes there";
}

TEST_F(EtiquettesPagesTest, AReceiptOffersItsLabelsOnceValidated) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    donnees.code(riz, QStringLiteral("RIZ-1"), QStringLiteral("AUTRE"), true);
    const qint64 brouillon = donnees.reception({DonneesEtiquettes::ligneReception(riz, 5)}, false);
    // The members are filled by position, so this list has to follow the order of the structure.
    // The last one is what lets the receipt page open the labels.
    ServicesPagesDocumentsAchat s{racine.documentsAchat().commandes(),
                                  racine.documentsAchat().receptions(),
                                  racine.achats().fournisseurs(),
                                  racine.catalogue().produits(),
                                  racine.securite().contexteSecurite(),
                                  racine.horloge(),
                                  &racine.documentsAchat(),
                                  &racine.fournisseurs().dettes(),
                                  &racine.securite().contexteSecurite(),
                                  ouvertureEtiquettes(pages())};
    auto* detail = ouvrir(new DetailBonReceptionFournisseurPage(s, brouillon));
    finirTaches();
    QStringList entrees;
    // Only the value of each menu entry is kept; unlike the displayed text, it does not change
    // with the language.
    for (const auto& [texte, valeur] : detail->entreesMenu())
        entrees << valeur;
    EXPECT_FALSE(entrees.contains(QStringLiteral("etiquettes"))) << "a draft offers no labels";
    detail->boutonValider()->click();
    auto* question = dialogue<ChoiceDialog>(QStringLiteral("reception-etiquettes-question"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->labelTitre()->text(), QStringLiteral("Réception validée"));
    // Choosing to print everything goes straight to the configuration, since the one line has a
    // code, and the 5 received units become 5 labels.
    cliquer(question, QStringLiteral("reception-etiquettes-tout"));
    auto* config = dessus<ConfigurerEtiquetteProduitPage>();
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->lignes().size(), 1);
    EXPECT_EQ(config->lignes().first().quantite, 5);
    config->terminer();
    finirTaches();
    // The page must be free again once the label pages have closed, so that its other actions
    // work. Its menu now holds the labels entry that was absent while the receipt was a draft.
    EXPECT_FALSE(detail->occupe());
    entrees.clear();
    for (const auto& [texte, valeur] : detail->entreesMenu())
        entrees << valeur;
    EXPECT_TRUE(entrees.contains(QStringLiteral("etiquettes")));
}

// The purchase detail reached from the drawer, by the purchase history and by a supplier's
// sheet, as the application wires them: both offer the label button over the same pages.
TEST_F(EtiquettesPagesTest, ThePurchaseDetailOffersItsLabelsFromTheHistoryAndFromASupplierSheet) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    const qint64 huile = donnees.produit(QStringLiteral("Huile"));
    donnees.code(riz, QStringLiteral("RIZ-1"), QStringLiteral("AUTRE"), true);
    const qint64 achat = donnees.achat();
    donnees.ligneAchat(achat, riz, 4);
    donnees.ligneAchat(achat, huile, 2.5);
    const qint64 fournisseur = donnees.fournisseur();
    // The supplier is attached directly in the table so that the purchase also appears on that
    // supplier's sheet, which the second road goes through.
    donnees.db().execute(QStringLiteral("UPDATE achats_groupes SET fournisseurId = ?, fournisseurNom = "
                                        "'Grossiste Central' WHERE id = ?"),
                         {fournisseur, achat});
    const QString reference =
        donnees.db()
            .scalar(QStringLiteral("SELECT reference FROM achats_groupes WHERE id = ?"), {achat})
            ->toString();

    EntreesModules modules;
    enregistrerEntreesModules(modules);
    // Looks a drawer entry up by its identifier and returns a copy, or nothing when it is not
    // registered. The roads turn that nothing into a null page, which the loop reports under the
    // road's name.
    const auto entree = [&](const char* identifiant) -> std::optional<EntreeModule> {
        for (const EntreeModule& e : modules.navigation()) {
            if (e.identifiant == QLatin1String(identifiant))
                return e;
        }
        return std::nullopt;
    };
    // Each road ends on the purchase's detail page.
    struct Chemin {
        const char* nom;
        std::function<DetailAchatPage*()> ouvrirDetail;
    };
    const QList<Chemin> chemins{
        {"history",
         [&]() -> DetailAchatPage* {
             const auto e = entree("drawer-entry-purchases");
             auto* historique = e ? qobject_cast<AchatsPage*>(e->ouvrir(racine.pages(), nullptr)) : nullptr;
             if (!historique)
                 return nullptr;
             ouvrir(historique);
             finirTaches();
             historique->ouvrirDetail(0);
             return qobject_cast<DetailAchatPage*>(courante());
         }},
        {"supplier sheet",
         [&]() -> DetailAchatPage* {
             const auto e = entree("drawer-entry-suppliers");
             auto* liste = e ? qobject_cast<FournisseursPage*>(e->ouvrir(racine.pages(), nullptr)) : nullptr;
             if (!liste)
                 return nullptr;
             ouvrir(liste);
             finirTaches();
             liste->ouvrirFiche(0);
             auto* fiche = dessus<DetailFournisseurPage>();
             if (!fiche)
                 return nullptr;
             // The sheet is open but its list of purchases comes from the store, so the work is
             // finished before row 0 is opened. The detail page that follows is returned as soon
             // as it is on top; the loop below waits for its content.
             finirTaches();
             fiche->ouvrirAchat(0);
             return qobject_cast<DetailAchatPage*>(courante());
         }},
    };
    for (const Chemin& chemin : chemins) {
        SCOPED_TRACE(chemin.nom);
        // The end of the previous round removes the printing right, so the full rights are given
        // back before the next road is taken.
        donnees.connecter(droitsEtiquettes());
        DetailAchatPage* detail = chemin.ouvrirDetail();
        ASSERT_NE(detail, nullptr);
        finirTaches();
        ASSERT_FALSE(detail->chargement());
        ASSERT_TRUE(detail->boutonEtiquettes()->isVisibleTo(detail));
        ASSERT_TRUE(detail->boutonEtiquettes()->isEnabled());
        detail->boutonEtiquettes()->click();
        auto* selection = dessus<SelectionEtiquettesDepuisDocumentPage>();
        ASSERT_NE(selection, nullptr);
        ASSERT_EQ(selection->lignes().size(), 2);
        // For two booleans, different means that exactly one is true. This checks that one line
        // has a code and the other does not, without relying on the order of the lines.
        EXPECT_TRUE(selection->lignes().at(0).codeDisponible() != selection->lignes().at(1).codeDisponible())
            << "the oil has no code";
        QStringList textes;
        for (QLabel* l : selection->findChildren<QLabel*>())
            textes << l->text();
        EXPECT_TRUE(textes.contains(QStringLiteral("Étiquettes de l’achat")))
            << textes.join('|').toStdString();
        EXPECT_TRUE(textes.contains(reference)) << textes.join('|').toStdString();
        selection->terminer();
        finirTaches();
        EXPECT_EQ(courante(), detail);

        // The purchase moved out of the active establishment since the page read it: the bar
        // says so and nothing opens.
        donnees.db().execute(QStringLiteral("UPDATE achats_groupes SET etablissementId = 2 WHERE id = ?"),
                             {achat});
        // Messages stay for a minute in these tests, so the text expected below could still be
        // there from the previous road. Clearing the bar first makes sure the message read is the
        // one this click produced.
        if (MessageBar* bar = MessageBar::of(fenetre.get(), false))
            bar->dismiss();
        detail->boutonEtiquettes()->click();
        finirTaches();
        EXPECT_EQ(barre(), QStringLiteral("Achat introuvable."));
        EXPECT_EQ(courante(), detail);
        // Put back before going on: the page opened just below and the next road both have to find
        // the purchase in the active establishment.
        donnees.db().execute(QStringLiteral("UPDATE achats_groupes SET etablissementId = 1 WHERE id = ?"),
                             {achat});

        // Without the right to print codes the button is not offered.
        QStringList sansImpression = droitsEtiquettes();
        sansImpression.removeAll(QStringLiteral("codes_produits.imprimer"));
        donnees.connecter(sansImpression);
        // The road is taken again from the start so that the page is built under the reduced
        // rights. Visibility is asked relative to the page, so the answer is about the button and
        // not about whether the window is shown.
        DetailAchatPage* sansDroit = chemin.ouvrirDetail();
        ASSERT_NE(sansDroit, nullptr);
        finirTaches();
        EXPECT_FALSE(sansDroit->boutonEtiquettes()->isVisibleTo(sansDroit));
    }
}

// A product created for a purchase has no stock of its own until the purchase is recorded:
// it is asked no label question then, and gets its labels with the purchase's other lines.
TEST_F(EtiquettesPagesTest, AProductCreatedForAPurchaseGetsItsLabelsWithThePurchase) {
    AjouterAchatPage::Ouvertures o = ouverturesAchats(racine.pages()).nouvelAchat;
    // The confirmation is answered yes at once, so save() does not stop at a dialog the test would
    // have to find and click. The other openings are kept as the application provides them.
    o.confirmer = [](QWidget*, const QString&, std::function<void(bool)> valider) { valider(true); };
    auto* achat = ouvrir(new AjouterAchatPage(racine.pages(), o));
    finirTaches();
    achat->nouveauProduit();
    auto* creation = dessus<AjouterProduitAchatPage>();
    ASSERT_NE(creation, nullptr);
    creation->champNom()->setText(QStringLiteral("Sucre en poudre"));
    creation->champPrixAchat()->setText(QStringLiteral("800"));
    creation->champQuantite()->setText(QStringLiteral("3"));
    creation->enregistrer();
    finirTaches();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == QLatin1String("product-label-question"));
    // Saving the product must lead back to the purchase, with the product already in its basket.
    // The bar's text is printed on failure because a refused form would explain itself there.
    ASSERT_EQ(courante(), achat) << barre().toStdString();
    ASSERT_EQ(achat->panier().size(), 1);
    // The id is kept to prove later that the label is for this very product. Its quantity of 3 was
    // typed in the creation form and has to travel through the basket into the configuration.
    const qint64 sucre = *achat->panier().first().produit.id;

    achat->save();
    auto* question = dialogue<ChoiceDialog>(QStringLiteral("achat-etiquettes-question"));
    ASSERT_NE(question, nullptr) << barre().toStdString();
    cliquer(question, QStringLiteral("achat-etiquettes-tout"));
    auto* config = dessus<ConfigurerEtiquetteProduitPage>();
    ASSERT_NE(config, nullptr) << "the new product holds its generated code";
    ASSERT_EQ(config->lignes().size(), 1);
    EXPECT_EQ(config->lignes().first().produit.id, sucre);
    EXPECT_EQ(config->lignes().first().quantite, 3);
    config->terminer();
    finirTaches();
}

TEST_F(EtiquettesPagesTest, TheProductListChecksTheLabelQuantityBeforeTheSelection) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    donnees.code(riz, QStringLiteral("RIZ-1"), QStringLiteral("AUTRE"), true);
    ServicesFormulaireProduit formulaire = servicesFormulaireProduit(racine.pages());
    // Replaces the application's own label opening with one built from this fixture's pages; the
    // rest of the form's services is left as it is.
    formulaire.etiquettes = ouvertureEtiquettes(pages());
    auto* liste = ouvrir(new ProduitsPage(formulaire));
    finirTaches();
    // The bounds are the same as on the selection page, 1 to 10 000, with an empty entry added to
    // the cases. The check is made on the spot, so nothing is waited for before reading the bar.
    for (const char* faux : {"0", "abc", "10001", ""}) {
        liste->poursuivreEtiquettes(relu(riz), QString::fromLatin1(faux));
        EXPECT_EQ(barre(), QStringLiteral("Saisissez un entier entre 1 et 10 000.")) << faux;
        EXPECT_EQ(courante(), liste);
    }
    // The product has a code, yet the selection opens and not the configuration, with the 12 as
    // the proposed quantity.
    liste->poursuivreEtiquettes(relu(riz), QStringLiteral(" 12 "));
    auto* selection = dessus<SelectionEtiquettesDepuisDocumentPage>();
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->lignes().size(), 1);
    EXPECT_EQ(selection->lignes().first().quantiteProposee(), 12);
    selection->terminer();
    finirTaches();
}

TEST_F(EtiquettesPagesTest, ANewProductIsOfferedItsLabelBeforeTheFormCloses) {
    ServicesFormulaireProduit formulaire = servicesFormulaireProduit(racine.pages());
    formulaire.etiquettes = ouvertureEtiquettes(pages());
    struct Cas {
        const char* nom;
        const char* reponse;
        bool selection;
    };
    // The two answers to the question: declining closes the form at once, accepting keeps it open
    // until the selection is finished. Both must end with the saved product as the result.
    for (const Cas c :
         {Cas{"Bougie", "product-label-cancel", false}, Cas{"Savon", "product-label-open", true}}) {
        SCOPED_TRACE(c.nom);
        auto* page = ouvrir(new AjouterProduitPage(formulaire));
        page->champ(QStringLiteral("nom"))->setText(QString::fromLatin1(c.nom));
        page->champ(QStringLiteral("categorie"))->setText(QStringLiteral("Maison"));
        page->champ(QStringLiteral("prixVente"))->setText(QStringLiteral("500"));
        page->champ(QStringLiteral("prixAchat"))->setText(QStringLiteral("300"));
        page->champ(QStringLiteral("quantite"))->setText(QStringLiteral("0"));
        // Once the question is answered the form may finish and be deleted, so the plain pointer
        // must not be used after that. QPointer turns to null when the object goes, which the
        // later checks accept as finished.
        const QPointer<AjouterProduitPage> garde(page);
        page->enregistrer();
        auto* question = dialogue<ChoiceDialog>(QStringLiteral("product-label-question"));
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->labelMessage()->text(),
                  QStringLiteral("Voulez-vous préparer son étiquette maintenant ?"));
        EXPECT_FALSE(page->estTerminee()) << "the form waits for the answer";
        cliquer(question, QString::fromLatin1(c.reponse));
        if (c.selection) {
            auto* selection = dessus<SelectionEtiquettesDepuisDocumentPage>();
            ASSERT_NE(selection, nullptr);
            ASSERT_EQ(selection->lignes().size(), 1);
            EXPECT_EQ(selection->lignes().first().produit().nom, QStringLiteral("Savon"));
            // The product was created with a stock of 0, so the single label proposed does not
            // come from the stock quantity.
            EXPECT_EQ(selection->lignes().first().quantiteProposee(), 1);
            EXPECT_TRUE(selection->lignes().first().codeDisponible()) << "the form gave it an internal code";
            EXPECT_FALSE(garde.isNull() || garde->estTerminee()) << "the form closes after the selection";
            selection->terminer();
        }
        finirTaches();
        EXPECT_TRUE(garde.isNull() || garde->estTerminee());
        ASSERT_TRUE(resultat.has_value());
        // The name is compared with the current case, so a result left over from the first round,
        // "Bougie", cannot pass for the second, "Savon".
        EXPECT_EQ(resultat->value<Produit>().nom, QString::fromLatin1(c.nom));
    }
}
