/*
 * Drives the product form and the product list as a user would, against services backed by a test
 * database, and checks both what the widgets show and what the tables hold. The fixture signs a
 * user in with catalogue rights and builds the pages from shared services, a recording image
 * picker and a queue of scan results. Loading and saving run as background tasks, so a test acts,
 * waits with finirTaches, and then reads the page or the database. Rights, language and picker
 * answers that a page reads while it is being built have to be set before that.
 */
#include "catalogue/code_produit_service.h"
#include "catalogue/produit_service.h"
#include "catalogue/ui/ajouter_produit_page.h"
#include "catalogue/ui/catalogue_entries.h"
#include "catalogue/ui/produits_liste_modele.h"
#include "catalogue/ui/produits_page.h"
#include "core/app_settings_service.h"
#include "platform/images_produits.h"
#include "platform/selecteur_image_enregistreur.h"
#include "support/pages_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/chargeur_vignettes.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/display_formats.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::publierDroits;

namespace {

// The rights a test starts with. Tests about a restricted user take one out or publish a shorter
// list.
QStringList droitsCatalogue() {
    return {QStringLiteral("produits.voir"),
            QStringLiteral("produits.creer"),
            QStringLiteral("produits.modifier"),
            QStringLiteral("produits.supprimer"),
            QStringLiteral("finances.prix_achat"),
            QStringLiteral("codes_produits.voir"),
            QStringLiteral("codes_produits.voir_historique"),
            QStringLiteral("codes_produits.creer"),
            QStringLiteral("codes_produits.modifier"),
            QStringLiteral("codes_produits.desactiver"),
            QStringLiteral("codes_produits.generer"),
            QStringLiteral("mouvements.voir")};
}

// The pages are locals of the test bodies, so they are destroyed before these members. The scan
// callback relies on that, as it reaches lectures through the fixture.
class ProductPages : public ::testing::Test {
protected:
    zelvan::test::ServicesDeTest services;
    // A folder apart from the application's own, for pictures the application must copy or refuse
    // to open.
    QTemporaryDir ailleurs;
    // Shared with the form, so a test can still change the picker's answer after the page has been
    // built.
    std::shared_ptr<SelecteurImageEnregistreur> selecteur = std::make_shared<SelecteurImageEnregistreur>();
    // Scan results waiting to be delivered, taken from the front, one for each scan request.
    QList<ScanCodeProduitResultat> lectures;

    void SetUp() override {
        // Keeps a message up for a minute, so that it cannot disappear between the action and the
        // check that reads it.
        MessageBar::setDisplayDurationMs(60000);
        // The expected sentences are in French unless a test sets another language before it
        // builds its page.
        services->core().reglages().enregistrerLangue(QStringLiteral("fr"));
        // The code rows name the user who made them: the signed-in user must exist.
        services.db().execute(QStringLiteral(
            "INSERT INTO utilisateurs (id, uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
            "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, dateCreation) SELECT 1, "
            "'u-1', 1, "
            "1, 'Awa Test', 'awa', 'awa', 'x', 'x', id, 1, '2026-01-01T08:00:00.000' "
            "FROM roles WHERE entrepriseId = 1 ORDER BY id LIMIT 1"));
        publierDroits(droitsCatalogue());
    }

    QString dossierImages() const { return services.dossier() + QStringLiteral("/images_produits"); }

    // The values are matched by position. Each call builds a new set around the same services and
    // the same picker, so two pages in a test see the same data.
    ServicesFormulaireProduit collaborateurs() {
        return {services->catalogue().produits(),
                services->catalogue().codesProduits(),
                services->securite().contexteSecurite(),
                ImagesProduits(dossierImages()),
                selecteur,
                [this](QWidget*, std::function<void(const ScanCodeProduitResultat&)> retour) {
                    // With no result queued the callback is never called, as when a scan is
                    // abandoned.
                    if (!lectures.isEmpty()) {
                        retour(lectures.takeFirst());
                    }
                }};
    }

    // Without a product the form creates one, with a product it edits that one. A code fills the
    // code field in advance, as after a scan.
    std::unique_ptr<AjouterProduitPage> formulaire(std::optional<Produit> produit = std::nullopt,
                                                   const QString& code = {}) {
        auto page = std::make_unique<AjouterProduitPage>(collaborateurs(), std::move(produit), code);
        page->resize(1024, 768);
        page->show();
        QCoreApplication::processEvents();
        // A product's codes arrive from the database worker.
        zelvan::test::finirTaches();
        return page;
    }

    void saisir(AjouterProduitPage& page, const char* champ, const QString& texte) {
        page.champ(QString::fromLatin1(champ))->setText(texte);
    }

    // Stores a product through the service, bypassing the form. The fixed prices, 700 bought and
    // 1000 sold, are the figures later tests look for.
    Produit creer(const QString& nom, double stock, qint64 minimum = 0, bool actif = true,
                  const QString& code = {}) {
        Produit p;
        p.nom = nom;
        p.stock = stock;
        p.stockMinimum = minimum;
        p.actif = actif;
        p.prixAchat = 700;
        p.prixVente = 1000;
        p.codeBarres = code;
        return services->catalogue().produits().ajouterProduit(p);
    }

    // A missing row or an empty result counts as 0.
    qint64 compter(const QString& sql) { return services.db().scalar(sql).value_or(0).toLongLong(); }

    // Writes a small picture that can really be decoded and returns its path, so the call can
    // stand where a path is wanted. The folder must already exist.
    QString png(const QString& chemin) {
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        EXPECT_TRUE(image.save(chemin, "PNG"));
        return chemin;
    }

    // Returns an empty string when the page has no bar, so a check on the text fails with a
    // readable difference rather than on a null pointer.
    static QString messageBar(QWidget* w) {
        MessageBar* barre = MessageBar::of(w, false);
        return barre ? barre->message() : QString();
    }
};

} // namespace

// "Riz", quantity 3, price 1000, empty code: an internal code, six half units and one
// initial-stock movement; the page hands the stored product back.
TEST_F(ProductPages, CreationWithAnEmptyCode) {
    // The code field is left untouched, which is what makes the save produce an internal code.
    auto page = formulaire();
    EXPECT_EQ(page->champ(QStringLiteral("stockMinimum"))->text(), QStringLiteral("0"));
    saisir(*page, "nom", QStringLiteral("Riz"));
    saisir(*page, "quantite", QStringLiteral("3"));
    saisir(*page, "prixVente", QStringLiteral("1000"));
    saisir(*page, "prixAchat", QStringLiteral("0"));
    page->boutonEnregistrer()->click();
    zelvan::test::finirTaches();

    // The optional is dereferenced next, so the test must stop here if nothing was saved. The
    // bar's text is printed because it gives the reason.
    ASSERT_TRUE(page->produitRendu().has_value()) << messageBar(page.get()).toStdString();
    const Produit rendu = *page->produitRendu();
    ASSERT_TRUE(rendu.id.has_value());
    // Reads the table itself and not the product handed back, to prove what was stored. If no row
    // is found, the empty one fails the checks below.
    const SqlRow ligne =
        services.db()
            .firstRow(QStringLiteral("SELECT codeBarres, stockX2 FROM produits WHERE id = ?"), {*rendu.id})
            .value_or(SqlRow());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZSP-[0-9A-F]{32}$"))
                    .match(ligne.value(QStringLiteral("codeBarres")).toString())
                    .hasMatch());
    // Stock is kept in half units, so a quantity of 3 is stored as 6 and a half can be held as an
    // integer.
    EXPECT_EQ(ligne.value(QStringLiteral("stockX2")).toLongLong(), 6);
    EXPECT_EQ(compter(QStringLiteral(
                  "SELECT COUNT(*) FROM mouvements_stock WHERE typeMouvement = 'stock_initial'")),
              1);
    EXPECT_EQ(messageBar(page.get()), QStringLiteral("Produit enregistré"));

    // A second press (a double click, a press after a failed later step) creates nothing more.
    page->enregistrer();
    zelvan::test::finirTaches();
    // The first repeat called the method directly. This one goes through the button, so both ways
    // in are covered.
    page->boutonEnregistrer()->click();
    zelvan::test::finirTaches();
    // Counts the whole table: the test database starts without products, so 1 means this form's
    // product alone.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM produits")), 1);
    EXPECT_EQ(page->produitRendu()->id, rendu.id);
    zelvan::test::verifierNomsAccessibles(page.get());
}

// A creation opened with a scanned EAN-13 shows its type before any typing; verifying it
// says it is valid, and a code another product holds is refused.
TEST_F(ProductPages, ScannedEan13AndVerify) {
    // The code is given at opening and no field is edited, so the detected type can only come from
    // the initial value.
    auto page = formulaire(std::nullopt, QStringLiteral("4006381333931"));
    EXPECT_EQ(page->typeDetecte(), QStringLiteral("EAN13"));
    EXPECT_EQ(page->labelType()->text(), QStringLiteral("Type détecté : EAN13"));
    page->bouton(QStringLiteral("product-code-verify"))->click();
    zelvan::test::finirTaches();
    EXPECT_EQ(messageBar(page.get()), QStringLiteral("Code valide · EAN13"));

    // Another product takes the code while the form stays open. The second verification must
    // therefore ask the database again and not reuse its first answer.
    creer(QStringLiteral("Autre"), 0, 0, true, QStringLiteral("4006381333931"));
    page->verifierCode();
    zelvan::test::finirTaches();
    EXPECT_EQ(messageBar(page.get()), QStringLiteral("Ce code est déjà lié à un autre produit."));

    page->bouton(QStringLiteral("product-code-copy"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("4006381333931"));
    // Generating replaces the code already in the field, and the detected type has to follow the
    // new text.
    page->bouton(QStringLiteral("product-code-generate"))->click();
    zelvan::test::finirTaches();
    EXPECT_TRUE(page->champ(QStringLiteral("code"))->text().startsWith(QStringLiteral("ZSP-")));
    EXPECT_EQ(page->typeDetecte(), QStringLiteral("INTERNE"));

    // Must be queued before the click, because the callback takes its result at the moment the
    // scan is requested.
    lectures << ScanCodeProduitResultat{QStringLiteral("3017620422003"), QStringLiteral("EAN13"),
                                        SourceScanProduit::camera};
    page->bouton(QStringLiteral("product-code-scan"))->click();
    zelvan::test::finirTaches();
    EXPECT_EQ(page->champ(QStringLiteral("code"))->text(), QStringLiteral("3017620422003"));
    zelvan::test::capturer(page.get(), QStringLiteral("produit_creation"));
}

// How the fields are read: one row per case, the product saved or not, and where the
// message shows.
TEST_F(ProductPages, ParseRules) {
    // stock is the stored quantity, or nothing when the save must be refused. sousLeChamp is the
    // text expected under the quantity field, and an empty one means no error there, even for a
    // refused save.
    const struct {
        const char* cas;
        const char* quantite;
        const char* prix;
        bool suiviLots;
        std::optional<double> stock;
        const char* sousLeChamp;
    } cas[] = {
        {"comma in the quantity", "2,5", "1000", false, 2.5, ""},
        {"not a whole number of half units", "2.3", "1000", false, std::nullopt,
         "La quantité doit être un nombre entier ou un nombre entier et demi (0,5 ; 1 ; 1,5…)."},
        {"empty quantity", "", "1000", false, std::nullopt, ""},
        {"empty quantity under lot tracking", "", "1000", true, 0.0, ""},
        {"comma in a price, the decimal mark", "1", "1000,5", false, 1.0, ""},
        {"two decimal marks in a price", "1", "1,000,5", false, std::nullopt, ""},
    };
    int n = 0;
    // 2.5 is five half units and passes, while 2.3 would be 4.6 and is refused. In a price,
    // "1000,5" is read with a decimal comma, but "1,000,5" holds two marks and cannot be read.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        auto page = formulaire();
        // The database lasts through the whole loop, so each case gets its own product name.
        saisir(*page, "nom", QStringLiteral("Produit %1").arg(++n));
        saisir(*page, "quantite", QString::fromUtf8(c.quantite));
        saisir(*page, "prixVente", QString::fromUtf8(c.prix));
        saisir(*page, "prixAchat", QStringLiteral("0"));
        if (c.suiviLots) {
            // Switching lot tracking on writes 0 over the empty quantity and locks the field. That
            // is why this empty quantity can be saved when the previous case cannot.
            page->suiviLots()->interrupteur()->click();
            EXPECT_EQ(page->champ(QStringLiteral("quantite"))->text(), QStringLiteral("0"));
            EXPECT_TRUE(page->champ(QStringLiteral("quantite"))->lineEdit()->isReadOnly());
        }
        // Earlier cases have already stored products, so a refusal is checked against the count
        // just before the save, not against zero.
        const qint64 avant = compter(QStringLiteral("SELECT COUNT(*) FROM produits"));
        page->enregistrer();
        zelvan::test::finirTaches();
        // An empty quantity and an unreadable price leave this field without an error; their
        // refusal shows in the message bar alone.
        EXPECT_EQ(page->champ(QStringLiteral("quantite"))->erreur(), QString::fromUtf8(c.sousLeChamp));
        if (c.stock) {
            ASSERT_TRUE(page->produitRendu().has_value()) << messageBar(page.get()).toStdString();
            // Exact equality holds here, since 2.5, 0 and 1 are all represented exactly as
            // doubles.
            EXPECT_EQ(page->produitRendu()->stock, *c.stock);
        } else {
            EXPECT_FALSE(page->produitRendu().has_value());
            EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM produits")), avant);
            EXPECT_TRUE(messageBar(page.get()).startsWith(QStringLiteral("Erreur : ")))
                << messageBar(page.get()).toStdString();
            // After a refusal the button must work again, or the user could not correct the field
            // and retry.
            EXPECT_TRUE(page->boutonEnregistrer()->isEnabled());
        }
    }
}

// An edited product shows its prices and stock as a person writes them, in the language's
// form, and reads back what is typed with or without the thousands' blank.
TEST_F(ProductPages, PricesShowAndReadTheDisplayForm) {
    // prixMontre and stockMontre are what the form displays on opening, tape is typed into the
    // sale price, and lu is the number that must be stored. Thousands are parted by a blank in
    // both languages, and a comma typed in English is still a decimal mark: "2,5" is 2.5, not 25.
    const struct {
        const char* langue;
        double prix;
        double stock;
        const char* prixMontre;
        const char* stockMontre;
        const char* tape;
        double lu;
    } cas[] = {
        {"fr", 800, 24, "800", "24", "12 000", 12000},
        {"fr", 12500.5, 2.5, "12 500,5", "2,5", "12000", 12000},
        {"en", 12500.5, 2.5, "12 500.5", "2.5", "2,5", 2.5},
        {"en", 1000, 0, "1 000", "0", "1 250.75", 1250.75},
    };
    int n = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.langue) + " " + c.prixMontre);
        // Set before the form is built, because the fields are filled in the language's form as it
        // opens.
        services->core().reglages().enregistrerLangue(QString::fromLatin1(c.langue));
        Produit p;
        p.nom = QStringLiteral("Article %1").arg(++n);
        p.stock = c.stock;
        p.prixAchat = c.prix;
        p.prixVente = c.prix;
        const Produit stocke = services->catalogue().produits().ajouterProduit(p);
        auto page = formulaire(stocke);
        EXPECT_EQ(page->champ(QStringLiteral("prixAchat"))->text(), QString::fromUtf8(c.prixMontre));
        EXPECT_EQ(page->champ(QStringLiteral("prixVente"))->text(), QString::fromUtf8(c.prixMontre));
        EXPECT_EQ(page->champ(QStringLiteral("quantite"))->text(), QString::fromUtf8(c.stockMontre));
        // Only the sale price is retyped. The purchase price is saved from its displayed text, so
        // the last check proves that "12 500,5" comes back as 12500.5.
        saisir(*page, "prixVente", QString::fromUtf8(c.tape));
        page->enregistrer();
        zelvan::test::finirTaches();
        ASSERT_TRUE(page->produitRendu().has_value()) << messageBar(page.get()).toStdString();
        EXPECT_DOUBLE_EQ(page->produitRendu()->prixVente, c.lu);
        EXPECT_DOUBLE_EQ(page->produitRendu()->prixAchat, c.prix);
    }
}

// In English the half-unit refusal under the quantity is in English too.
TEST_F(ProductPages, HalfUnitRefusalFollowsTheLanguage) {
    // Replaces the French chosen in SetUp, before the page exists. The refused value, 2.3, is the
    // one used in ParseRules, so the language is what differs.
    services->core().reglages().enregistrerLangue(QStringLiteral("en"));
    auto page = formulaire();
    saisir(*page, "nom", QStringLiteral("Produit demi"));
    saisir(*page, "quantite", QStringLiteral("2.3"));
    saisir(*page, "prixVente", QStringLiteral("1000"));
    saisir(*page, "prixAchat", QStringLiteral("0"));
    page->enregistrer();
    zelvan::test::finirTaches();
    EXPECT_EQ(
        page->champ(QStringLiteral("quantite"))->erreur(),
        QStringLiteral("The quantity must be a whole number or a whole number and a half (0.5, 1, 1.5…)."));
    EXPECT_FALSE(page->produitRendu().has_value());
}

// An edit by a user without "finances.prix_achat" hides the purchase price and keeps it;
// "Définir comme principal" puts that code in the code field.
TEST_F(ProductPages, EditKeepsHiddenPurchasePriceAndSetsPrimary) {
    const Produit produit = creer(QStringLiteral("Huile"), 2, 0, true, QStringLiteral("4006381333931"));
    // A second code on the same product, needed so that there is another one to make principal.
    const CodeProduit second = services->catalogue().codesProduits().associerCodeProduit(
        QStringLiteral("3017620422003"), *produit.id, QStringLiteral("EAN13"));
    QStringList droits = droitsCatalogue();
    droits.removeAll(QStringLiteral("finances.prix_achat"));
    // The right is withdrawn before the form is built, so the form opens already restricted.
    publierDroits(droits);

    auto page = formulaire(produit);
    // isHidden looks at the field itself, whatever the visibility of the widgets around it.
    EXPECT_TRUE(page->champ(QStringLiteral("prixAchat"))->isHidden());
    EXPECT_EQ(page->champ(QStringLiteral("prixVente"))->text(), QStringLiteral("1 000"));
    // When editing, the quantity is shown but cannot be typed over.
    EXPECT_TRUE(page->champ(QStringLiteral("quantite"))->lineEdit()->isReadOnly());
    ASSERT_EQ(page->codes().size(), 2);
    // Takes the identifier of the code, not its text. Afterwards the field, the principal mark and
    // the order of the list must all agree, with the new principal first.
    page->definirPrincipal(*second.id);
    zelvan::test::finirTaches();
    EXPECT_EQ(page->champ(QStringLiteral("code"))->text(), QStringLiteral("3017620422003"));
    EXPECT_TRUE(page->codes().first().estPrincipal);
    EXPECT_EQ(page->codes().first().code, QStringLiteral("3017620422003"));
    zelvan::test::capturer(page.get(), QStringLiteral("produit_modification"));

    saisir(*page, "nom", QStringLiteral("Huile de palme"));
    page->enregistrer();
    zelvan::test::finirTaches();
    ASSERT_TRUE(page->produitRendu().has_value()) << messageBar(page.get()).toStdString();
    // Read from the table, since the user may not see this price in the form. A save that took the
    // hidden field for an empty or zero price would show up here as something other than 700.
    const SqlRow ligne =
        services.db()
            .firstRow(QStringLiteral("SELECT nom, prixAchat FROM produits WHERE id = ?"), {*produit.id})
            .value_or(SqlRow());
    EXPECT_EQ(ligne.value(QStringLiteral("nom")).toString(), QStringLiteral("Huile de palme"));
    EXPECT_EQ(ligne.value(QStringLiteral("prixAchat")).toDouble(), 700.0);
}

// A picked picture is copied into the application's folder under a new name; a stored path
// outside it, a network path or a URL is never opened.
TEST_F(ProductPages, PicturesStayInTheirFolder) {
    const QString dehors = png(ailleurs.filePath(QStringLiteral("photo.png")));
    // Text under a .png name: the refusal has to come from reading the content, since the
    // extension looks right.
    QFile faux(ailleurs.filePath(QStringLiteral("faux.png")));
    ASSERT_TRUE(faux.open(QIODevice::WriteOnly));
    faux.write("pas une image");
    // Closed before it is offered to the form, so that the bytes are written out.
    faux.close();

    auto page = formulaire();
    selecteur->reponse = dehors;
    page->choisirImage(false);
    // Kept for two later checks: a refused pick must leave this picture in place, and this path is
    // the one the table expects to open.
    const QString copie = page->imagePath();
    EXPECT_TRUE(copie.startsWith(dossierImages() + QLatin1Char('/'))) << copie.toStdString();
    EXPECT_NE(QFileInfo(copie).fileName(), QStringLiteral("photo.png"));
    EXPECT_TRUE(page->apercuAffiche());
    // The quality asked of the picker, as recorded in its last request.
    EXPECT_EQ(selecteur->qualites.constLast(), 85);

    selecteur->reponse = faux.fileName();
    page->choisirImage(false);
    // A failed pick changes nothing: the earlier picture stays attached to the product.
    EXPECT_EQ(page->imagePath(), copie);
    EXPECT_EQ(messageBar(page.get()), QStringLiteral("Ce fichier n’est pas une image lisible."));

    // Makes the picker itself fail, which has a message of its own, different from the one for an
    // unreadable file.
    selecteur->echouer = true;
    page->choisirImage(true);
    EXPECT_EQ(messageBar(page.get()), QStringLiteral("Impossible d’ouvrir la caméra ou la galerie."));

    const ImagesProduits images(dossierImages());
    // The file behind "a file elsewhere" exists and is readable, so it is refused for its place
    // and not for being absent. The path with .. begins with the permitted folder, so comparing
    // beginnings alone would let it through.
    const struct {
        const char* cas;
        QString chemin;
        bool ouvert;
    } cas[] = {
        {"the application's copy", copie, true},
        {"a file elsewhere", dehors, false},
        {"a way out through ..", dossierImages() + QStringLiteral("/../") + QFileInfo(dehors).fileName(),
         false},
        {"a network path", QStringLiteral("\\\\serveur\\partage\\photo.png"), false},
        {"a network path with slashes", QStringLiteral("//serveur/partage/photo.png"), false},
        {"a URL", QStringLiteral("file://") + dehors, false},
        {"a web address", QStringLiteral("http://127.0.0.1/photo.png"), false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // The permission, the reading and the form's preview are checked separately, because a
        // path refused by one must not be opened through another.
        EXPECT_EQ(images.estAutorise(c.chemin), c.ouvert);
        EXPECT_EQ(!images.lire(c.chemin, 48).isNull(), c.ouvert);
        // This product is never stored. The identifier only makes the form open for editing with
        // the given path, as it would on a row whose path came from elsewhere.
        Produit p;
        p.id = 1;
        p.nom = QStringLiteral("x");
        p.imagePath = c.chemin;
        auto edition = formulaire(p);
        EXPECT_EQ(edition->apercuAffiche(), c.ouvert);
    }
}

// The form opened from the products entry keeps its pictures beside the database the root
// was given, whatever the user's own data folder, and chooses them with the root's picker.
TEST_F(ProductPages, EntryPicturesFollowTheDatabase) {
    // Uses the entry's own function in place of the fixture's collaborateurs, since the wiring
    // done there is what is being tested.
    ServicesFormulaireProduit entree = servicesFormulaireProduit(services.pages());
    const QString base = QFileInfo(services->database().cheminBase()).absolutePath();
    EXPECT_EQ(entree.images.dossier(), base + QStringLiteral("/images_produits"));
    // Compares addresses: it must be the very picker the root owns, not another one that behaves
    // alike.
    EXPECT_EQ(entree.selecteur.get(), &services.selecteurImage());

    // entree is moved from here and must not be read again, which is why its checks come first.
    AjouterProduitPage page(std::move(entree));
    page.show();
    QCoreApplication::processEvents();
    // The answer is set on the root's picker. The fixture's selecteur plays no part in this test.
    services.selecteurImage().reponse = png(ailleurs.filePath(QStringLiteral("photo.png")));
    page.choisirImage(false);
    EXPECT_TRUE(page.imagePath().startsWith(base + QStringLiteral("/images_produits/")))
        << page.imagePath().toStdString();
    EXPECT_EQ(services.selecteurImage().demandes.size(), 1);
}

// "Prendre une photo" is offered only where a camera exists.
TEST_F(ProductPages, CameraChoiceOnlyWithACamera) {
    for (const bool camera : {false, true}) {
        SCOPED_TRACE(camera);
        // Set before the form is built and the sheet opened, so the choice is offered according to
        // this value.
        selecteur->camera = camera;
        auto page = formulaire();
        page->ouvrirChoixImage();
        QWidget* feuille = page->findChild<QWidget*>(QStringLiteral("product-image-sheet"));
        ASSERT_NE(feuille, nullptr);
        EXPECT_NE(feuille->findChild<QWidget*>(QStringLiteral("product-image-gallery")), nullptr);
        // The gallery is required in both passes, while the camera entry must be absent, not
        // merely disabled, when there is no camera.
        EXPECT_EQ(feuille->findChild<QWidget*>(QStringLiteral("product-image-camera")) != nullptr, camera);
        feuille->close();
    }
}

// The list's search and segments over loaded products.
TEST_F(ProductPages, ListSearchAndSegments) {
    // The lower-case name shows that sorting ignores case: "Riz blanc" comes before "riz parfumé",
    // although a plain comparison of characters would reverse them.
    const Produit riz = creer(QStringLiteral("riz parfumé"), 10, 2, true, QStringLiteral("RIZ-001"));
    creer(QStringLiteral("Riz blanc"), 10, 2);
    // Inactive, with a stock of 0 and a minimum of 0. It still counts as low stock, so the
    // threshold includes equality.
    creer(QStringLiteral("Sucre"), 0, 0, false);
    creer(QStringLiteral("Huile"), 3, 5);
    // A second code, which the list's search is expected not to find.
    services->catalogue().codesProduits().associerCodeProduit(QStringLiteral("AUTRE-77"), *riz.id,
                                                              QStringLiteral("CODE128"));

    ProduitsListeModele modele;
    modele.setProduits(services->catalogue().produits().recupererProduits());
    // Applies a search and a segment, then returns the names in display order. Each call replaces
    // the previous filter, so the cases do not depend on one another.
    const auto noms = [&](const QString& recherche, FiltreProduit filtre) {
        modele.appliquerFiltres(recherche, filtre);
        QStringList n;
        for (const Produit& p : modele.produitsAffiches()) {
            n << p.nom;
        }
        return n;
    };
    // "riz-0" finds RIZ-001 by a part of the code in another case. AUTRE-77 finds nothing, as the
    // list searches the product's own code and not the others linked to it.
    const struct {
        const char* cas;
        const char* recherche;
        FiltreProduit filtre;
        QStringList attendu;
    } cas[] = {
        {"active by name", "", FiltreProduit::actifs, {"Huile", "Riz blanc", "riz parfumé"}},
        {"capitals", "RIZ", FiltreProduit::actifs, {"Riz blanc", "riz parfumé"}},
        {"own code", "riz-0", FiltreProduit::tous, {"riz parfumé"}},
        {"a code held only among the other codes", "AUTRE-77", FiltreProduit::tous, {}},
        {"inactive", "", FiltreProduit::inactifs, {"Sucre"}},
        {"low stock, inactive included", "", FiltreProduit::stockFaible, {"Huile", "Sucre"}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        EXPECT_EQ(noms(QString::fromUtf8(c.recherche), c.filtre), c.attendu);
    }
}

// The three stock alerts, and the row buttons under their codes.
TEST_F(ProductPages, RowAlertsAndButtons) {
    // The initials fix the row order, since the list is sorted by name. With a minimum of 5,
    // stocks of 0, 3 and 6 give the out-of-stock alert, the low alert and none.
    creer(QStringLiteral("A rupture"), 0, 5);
    creer(QStringLiteral("B faible"), 3, 5);
    creer(QStringLiteral("C normal"), 6, 5);
    ProduitsPage page(collaborateurs());
    page.resize(1024, 768);
    page.show();
    zelvan::test::finirTaches();
    ASSERT_EQ(page.modele()->rowCount(), 3);
    // Without an alert the third line holds a blank and is not left out, so a row has the same
    // number of lines in the three states.
    const QStringList alertes{"Rupture de stock", "Stock faible", " "};
    for (int i = 0; i < 3; ++i) {
        const ContenuCarte c = page.modele()->contenu(i);
        EXPECT_EQ(c.lignes.at(2).segments.first().texte, alertes.at(i)) << i;
        EXPECT_EQ(c.lignes.at(1).segments.first().texte.trimmed(),
                  QStringLiteral("Stock : ") + (QStringList{"0", "3", "6"}.at(i)));
        EXPECT_EQ(c.actions.size(), 2);
    }
    EXPECT_FALSE(page.boutonAjouter()->isHidden());
    zelvan::test::verifierNomsAccessibles(&page);
    zelvan::test::capturer(&page, QStringLiteral("produits"));

    // Only "produits.voir": the list, the search and the segments, no button.
    publierDroits({QStringLiteral("produits.voir")});
    // The page is already open and nothing is reloaded: the new rights must take effect at once on
    // the buttons, while the rows stay.
    EXPECT_TRUE(page.boutonAjouter()->isHidden());
    EXPECT_TRUE(page.modele()->contenu(0).actions.isEmpty());
    EXPECT_EQ(page.modele()->rowCount(), 3);
}

// A product that still has stock is not deleted: the service's message shows and the row
// stays. One without stock or history goes.
TEST_F(ProductPages, DeletionRefusedKeepsItsRow) {
    // By name this is row 0 and "Vide" row 1, which the indexes below rely on.
    creer(QStringLiteral("Avec stock"), 4);
    creer(QStringLiteral("Vide"), 0);
    ProduitsPage page(collaborateurs());
    page.resize(1024, 768);
    page.show();
    zelvan::test::finirTaches();
    ASSERT_EQ(page.modele()->rowCount(), 2);
    // The row's buttons are areas in the list and not widgets of their own, so the click is sent
    // to the viewport at the centre of the delete area.
    const QRect bouton = page.liste()->rectAction(0, ProduitsListeModele::idSupprimer());
    QTest::mouseClick(page.liste()->vueListe()->viewport(), Qt::LeftButton, {}, bouton.center());
    auto* dialogue = page.findChild<ConfirmationDialog*>();
    ASSERT_NE(dialogue, nullptr);
    zelvan::test::capturer(dialogue, QStringLiteral("produit_suppression"));
    // The refusal comes after the confirmation, from the service, so the dialog has to be accepted
    // to reach it.
    dialogue->boutonConfirmer()->click();
    zelvan::test::finirTaches();
    EXPECT_EQ(page.modele()->rowCount(), 2);
    // The exact wording is left open: there must be a message, and it must not announce a
    // deletion.
    EXPECT_FALSE(messageBar(&page).isEmpty());
    EXPECT_NE(messageBar(&page), QStringLiteral("Avec stock supprimé"));

    // Row 1 is still "Vide" because the first deletion was refused. This time the page's method is
    // called directly.
    page.supprimerProduit(page.modele()->produit(1));
    auto dialogues = page.findChildren<ConfirmationDialog*>();
    ASSERT_FALSE(dialogues.isEmpty());
    // The earlier dialog may still be among the page's children, so the last one found is taken as
    // the one just opened.
    dialogues.constLast()->boutonConfirmer()->click();
    zelvan::test::finirTaches();
    EXPECT_EQ(page.modele()->rowCount(), 1);
    EXPECT_EQ(messageBar(&page), QStringLiteral("Vide supprimé"));
}

// A failed load shows the error state with "Réessayer", which loads again.
TEST_F(ProductPages, FailedLoadOffersRetry) {
    // Stored while the session is still good, so that the retry has a row to show.
    creer(QStringLiteral("Riz"), 1);
    // A signed-in user of an enterprise the file does not hold: the context cannot resolve.
    zelvan::test::servicesCourants().securite().session().setValue(
        zelvan::test::sessionDeTest(77, {77}, droitsCatalogue()));
    ProduitsPage page(collaborateurs());
    page.resize(1024, 768);
    page.show();
    zelvan::test::finirTaches();
    // A load that failed must be told apart from an empty list, so both the stored error and the
    // view's state are checked.
    ASSERT_TRUE(page.erreurChargement());
    EXPECT_EQ(page.liste()->etat(), ModelCardListView::Etat::Erreur);
    EXPECT_EQ(page.liste()->boutonReessayer()->text(), QStringLiteral("Réessayer"));
    // The page's sentence, then the reason the context gave.
    const QString texte = page.liste()->labelErreur()->text();
    EXPECT_TRUE(texte.startsWith(QStringLiteral("Impossible de charger les produits. ")))
        << texte.toStdString();
    // At least four characters must follow the page's sentence, so that a reason is really shown
    // without fixing its words.
    EXPECT_GT(texte.size(), QStringLiteral("Impossible de charger les produits. ").size() + 3);

    // Puts back a session the context can resolve. The page is expected to recover through its
    // retry button.
    publierDroits(droitsCatalogue());
    page.liste()->boutonReessayer()->click();
    zelvan::test::finirTaches();
    EXPECT_EQ(page.liste()->etat(), ModelCardListView::Etat::Elements);
    EXPECT_EQ(page.modele()->rowCount(), 1);
}

// Thumbnails are decoded off the UI thread for the rows asked, once, and cached.
TEST_F(ProductPages, ThumbnailsDecodedOnceAndCached) {
    // Saving a picture does not create its folder, so the folder is made first.
    QDir().mkpath(dossierImages());
    const QString chemin = png(dossierImages() + QStringLiteral("/a.png"));
    ChargeurVignettes chargeur(ImagesProduits(dossierImages()), 48);
    // No value means the answer is not known yet. The second request comes while the first is
    // pending and must not start another decoding.
    EXPECT_FALSE(chargeur.vignette(chemin).has_value());
    EXPECT_FALSE(chargeur.vignette(chemin).has_value());
    ASSERT_TRUE(zelvan::test::attendre([&] { return chargeur.vignette(chemin).has_value(); }));
    EXPECT_FALSE(chargeur.vignette(chemin)->isNull());
    // The wait above asked again and again, so a count of 1 shows that repeated requests share one
    // decoding.
    EXPECT_EQ(chargeur.decodagesLances(), 1);
    const QString dehors = png(ailleurs.filePath(QStringLiteral("b.png")));
    // A refused path does get an answer, a null image. Without it the caller could not tell
    // "nothing to show" from "not ready" and would go on waiting.
    ASSERT_TRUE(zelvan::test::attendre([&] { return chargeur.vignette(dehors).has_value(); }));
    EXPECT_TRUE(chargeur.vignette(dehors)->isNull());
}
