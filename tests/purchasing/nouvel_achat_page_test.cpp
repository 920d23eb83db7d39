/*
 * Drives the purchase page, and the product form it can open, against a test database. A test
 * inserts its rows first, because the page loads products and suppliers when it opens, then acts
 * through page methods or named widgets and compares the cart, the message bar and the tables.
 * Doubles stands in for the dialogs and scanners: it keeps the page's callbacks and gives the
 * answers a test has set. Lookups and recordings run in the background, so their results are read
 * only after a wait.
 */
#include "catalogue/produit.h"
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "purchasing/ui/ajouter_achat_page.h"
#include "purchasing/ui/ajouter_produit_achat_page.h"
#include "purchasing/ui/produits_achat_modele.h"
#include "sales/ui/panier_quantity_field.h"
#include "support/pages_de_test.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/page_services.h"
#include "ui/theme/display_formats.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace zelvan;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Dereferences without a check, so a database must be open before any helper below runs.
DatabaseConnection& db() {
    return *test::servicesCourants().database().database();
}

// The defaults describe an active whole-unit product without lots, with a positive margin of 500.
// Tests name just the fields they change; designated initializers must follow the order of
// declaration here, so moving a field breaks those calls.
struct Fiche {
    QString nom = QStringLiteral("Savon");
    double prixAchat = 500;
    double prixVente = 1000;
    bool demi = false;
    bool lots = false;
    bool actif = true;
    QString code;
};

// Inserts a product with 4 units in stock, written twice: stock in units and stockX2 in halves,
// hence 8. The syncId is built from the name, so two products of the same name would share it.
qint64 produit(const Fiche& f) {
    const qint64 id = db().rawInsert(
        QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, codeBarres, "
            "actif, venteDemiUnite, suiviLots, syncId, entrepriseId, etablissementId) "
            "VALUES (?, 'Épicerie', ?, ?, 4, 8, ?, ?, ?, ?, ?, 1, 1)"),
        {f.nom, f.prixAchat, f.prixVente, f.code, f.actif ? 1 : 0, f.demi ? 1 : 0, f.lots ? 1 : 0,
         QStringLiteral("product-") + f.nom});
    // A code goes both into the product row and into codes_produits, where the normalised form is
    // in upper case. An empty code adds no row there.
    if (!f.code.isEmpty()) {
        db().rawInsert(
            QStringLiteral("INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, "
                           "codeNormalise, typeCode, estPrincipal, actif, dateCreation, "
                           "dateModification) VALUES (1, 1, ?, ?, ?, 'CODE128', 1, 1, 'd', 'd')"),
            {id, f.code, f.code.toUpper()});
    }
    return id;
}

// Reads the row afresh, so a test sees what was stored and not what the page holds. The id must
// exist, since the row is dereferenced without a check.
Produit lireProduit(qint64 id) {
    return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
}

// Returns the new id. An empty phone is bound as NULL rather than as an empty text, while spaces
// in a given phone are kept as they are.
qint64 fournisseur(const QString& nom, const QString& telephone = {}) {
    return db().rawInsert(
        QStringLiteral("INSERT INTO fournisseurs (nom, telephone, dateCreation, syncId, "
                       "entrepriseId, etablissementId) VALUES (?, ?, '2026-01-02', ?, 1, 1)"),
        {nom, telephone.isEmpty() ? QVariant() : QVariant(telephone), QStringLiteral("supplier-") + nom});
}

// The query must yield a row, as COUNT(*) does even on an empty table.
qint64 compter(const QString& sql, const QVariantList& args = {}) {
    return db().scalar(sql, args)->toLongLong();
}

// An empty string means either that the page has no bar or that its bar has no message; the tests
// treat both as nothing said.
QString barre(QWidget* page) {
    MessageBar* bar = MessageBar::of(page, false);
    return bar ? bar->message() : QString();
}

// Run before a case acts, so that a sentence left by an earlier step is not taken for the answer
// to this one.
void effacerBarre(QWidget* page) {
    if (MessageBar* bar = MessageBar::of(page, false)) {
        bar->showMessage(QString());
    }
}

// The rights each test starts with. Tests about a missing right publish a shorter list over this
// one.
QStringList droitsMagasinier() {
    return {QStringLiteral("achats.voir"),
            QStringLiteral("achats.creer"),
            QStringLiteral("finances.prix_achat"),
            QStringLiteral("fournisseurs.voir"),
            QStringLiteral("fournisseurs.creer"),
            QStringLiteral("produits.creer"),
            QStringLiteral("codes_produits.voir"),
            QStringLiteral("codes_produits.scanner"),
            QStringLiteral("codes_produits.utiliser_achat"),
            QStringLiteral("produits.voir"),
            QStringLiteral("codes_produits.generer")};
}

// The doubles of what the page opens: each records what it was asked and answers as told.
struct Doubles {
    // Both callbacks stay empty until the page opens the matching scanner. A test then calls them
    // itself to play the part of a read.
    AjouterAchatPage::SurLecture lecture;
    AjouterAchatPage::SurScanContinu onScan;
    // No value plays a dialog that was dismissed, which is distinct from the explicit choice
    // annuler.
    std::optional<ActionCodeProduitInconnu> reponseCodeInconnu;
    int codesInconnus = 0;
    bool peutCreer = false;
    QString codeCreation;
    // Left empty, these two functions play a form closed without creating anything. When set, they
    // run on the worker, so what they write may be read only after the task has ended.
    std::function<std::optional<NouveauProduitAchatResultat>()> creation;
    std::function<bool()> nouveauFournisseur;
    int confirmations = 0;
    bool reponseConfirmation = true;
    QString totalConfirme;
    std::optional<QDate> dateChoisie;
    QDate dateInitiale;

    // One read of the continuous scanner, answered once the page's lookup is back.
    bool lireContinu(const ScanCodeProduitResultat& r) {
        // The optional tells an answer of false from no answer at all. The callback writes into
        // this local by reference, so the tasks have to be finished before the function returns.
        std::optional<bool> trouve;
        onScan(r, [&trouve](bool t) { trouve = t; });
        zelvan::test::finirTaches();
        EXPECT_TRUE(trouve.has_value()) << "the page never answered the read";
        return trouve.value_or(false);
    }

    // Builds the openings handed to the page. The lambdas capture this object, so it must outlive
    // the page that holds them.
    AjouterAchatPage::Ouvertures ouvertures() {
        AjouterAchatPage::Ouvertures o;
        o.scannerCode = [this](QWidget*, AjouterAchatPage::SurLecture l) { lecture = std::move(l); };
        o.scannerContinu = [this](QWidget*, AjouterAchatPage::SurScanContinu s) { onScan = std::move(s); };
        o.codeInconnu = [this](QWidget*, bool creer, const QString&,
                               std::function<void(std::optional<ActionCodeProduitInconnu>)> choix) {
            ++codesInconnus;
            peutCreer = creer;
            // The answer comes before the opening returns, so the page goes on with the chosen
            // action inside its own call. The counter and the right to create are recorded first
            // for that reason.
            choix(reponseCodeInconnu);
        };
        // As the forms they stand for, the doubles read and write on the database worker.
        o.creerProduit = [this](QWidget* depuis, const QString& code,
                                std::function<void(std::optional<NouveauProduitAchatResultat>)> r) {
            codeCreation = code;
            // The creation function is copied when the task is launched, so replacing it later
            // does not affect a task already under way. An exception in it reaches the page as a
            // form closed without a product.
            BackgroundTask::lancer<std::optional<NouveauProduitAchatResultat>>(
                depuis, [creer = creation] { return creer ? creer() : std::nullopt; },
                [r](const std::optional<NouveauProduitAchatResultat>& cree) { r(cree); },
                [r](std::exception_ptr) { r(std::nullopt); });
        };
        o.nouveauFournisseur = [this](QWidget* depuis, std::function<void(bool)> fin) {
            // An unset function, a result of false and an exception all reach the page as false:
            // no supplier was created.
            BackgroundTask::lancer<bool>(
                depuis, [creer = nouveauFournisseur] { return creer && creer(); },
                [fin](const bool& cree) { fin(cree); }, [fin](std::exception_ptr) { fin(false); });
        };
        o.confirmer = [this](QWidget*, const QString& total, std::function<void(bool)> valider) {
            // The count lets a test prove that the confirmation was not even asked, and the kept
            // total that it showed the right amount.
            ++confirmations;
            totalConfirme = total;
            valider(reponseConfirmation);
        };
        o.choisirDate = [this](QWidget*, const QString&, const QDate& initiale,
                               std::function<void(std::optional<QDate>)> date) {
            // The proposed date is recorded even when the answer is empty, so a cancelled picker
            // can still be checked for its starting date.
            dateInitiale = initiale;
            date(dateChoisie);
        };
        return o;
    }
};

class NouvelAchatTest : public ::testing::Test {
protected:
    // Fixes what the comparisons depend on: the language, as sentences are compared in French, and
    // a display time of 60 seconds, so that a message does not run out during a wait. It then
    // inserts a user and publishes a session for that user's id.
    void SetUp() override {
        test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        MessageBar::setDisplayDurationMs(60000);
        // The user needs a role id, so the first existing role is taken. Its rights do not matter
        // here, as publier() passes its own list.
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value_or(QVariant());
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, "
                "actif, doitChangerMotDePasse, dateCreation) VALUES ('u-mag', 1, 1, 'Ali Magasin', "
                "'ali', 'ali', 'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        publier(droitsMagasinier());
    }
    // The page is destroyed before the session is emptied, so it does not have to react to losing
    // its user. A test may also end without ever opening a page.
    void TearDown() override {
        page.reset();
        test::servicesCourants().securite().session().setValue(std::nullopt);
    }
    // Replaces the session with one for the same user and the given rights. Queued events are run
    // at once so that a page already open can take in the change before the next step.
    void publier(const QStringList& droits) {
        test::servicesCourants().securite().session().setValue(
            test::sessionDeTest(1, {1}, droits, utilisateurId));
        QCoreApplication::processEvents();
    }
    // Opens a new page and waits until products and suppliers are both loaded; otherwise affiche()
    // could look into a list that is still empty. Rows inserted after this call are not in the
    // loaded lists.
    AjouterAchatPage& ouvrir(QSize taille = QSize(1200, 800)) {
        // Destroys the old page first. Assigning alone would build the new one while the old one
        // was still alive and listening.
        page.reset();
        page = std::make_unique<AjouterAchatPage>(test::pagesCourantes(), doubles.ouvertures());
        page->resize(taille);
        page->show();
        EXPECT_TRUE(test::attendre(
            [this] { return !page->chargementProduits() && !page->chargementFournisseurs(); }));
        return *page;
    }
    // Gives the product as the page loaded it, which is what add() expects. A missing name is
    // reported as a failure and a default product is returned, so the test goes on and may fail
    // again further down.
    Produit affiche(const QString& nom) {
        for (const Produit& p : page->tousProduits()) {
            if (p.nom == nom) {
                return p;
            }
        }
        ADD_FAILURE() << "no product " << nom.toStdString();
        return {};
    }
    // In units, not halves. No value means that the product has no line, which differs from a line
    // with a quantity of zero.
    std::optional<double> quantite(qint64 id) const {
        for (const LignePanierAchat& l : page->panier()) {
            if (l.produit.id == id) {
                return l.quantiteX2.enUnites();
            }
        }
        return std::nullopt;
    }
    // Throws when there is no line, since a reference needs an object. Callers read one field at
    // once and do not keep the reference across a change of the cart.
    const LignePanierAchat& ligne(qint64 id) const {
        for (const LignePanierAchat& l : page->panier()) {
            if (l.produit.id == id) {
                return l;
            }
        }
        throw std::runtime_error("no line");
    }
    // Finds a widget by object name and type, and gives null when either differs. Names of cart
    // widgets end in the product id, so each line can be reached on its own.
    template <typename T> T* widget(const QString& nom) { return page->findChild<T*>(nom); }
    // Waits for a recording launched on the worker to end.
    bool attendreFin() {
        // True at once when no recording is running, so it is of use only after save() has started
        // one.
        return test::attendre([this] { return !page->enregistrement(); });
    }

    // Members are destroyed in reverse order: the page first, then the doubles its callbacks point
    // to, and the services last. Keep the page at the end.
    test::ServicesDeTest services;
    qint64 utilisateurId = 1;
    Doubles doubles;
    std::unique_ptr<AjouterAchatPage> page;
};

} // namespace

// ---- The cart ----

TEST_F(NouvelAchatTest, CartLinesFollowTheirStepsFieldsAndPrices) {
    // The first three gestures need no text; the other three put their text into the field of that
    // name.
    enum class Geste { Ajouter, Moins, Plus, Quantite, PrixAchat, PrixVente };
    struct Pas {
        Geste geste;
        const char* texte = "";
    };
    // Each case gives the steps and the line expected after them. Added twice, a whole product
    // reaches 2 but one sold by halves reaches 1.5; the minus button stops at 1 for the former and
    // at 0.5 for the latter.
    const struct Cas {
        const char* nom;
        Fiche fiche;
        std::vector<Pas> pas;
        double quantite;
        double prixAchat;
        double prixVente;
        bool venteModifiee;
    } cas[] = {
        {"a whole product added twice", {}, {{Geste::Ajouter}, {Geste::Ajouter}}, 2, 500, 1000, false},
        {"a half product added twice",
         {.demi = true},
         {{Geste::Ajouter}, {Geste::Ajouter}},
         1.5,
         500,
         1000,
         false},
        {"minus at the floor of a whole product",
         {},
         {{Geste::Ajouter}, {Geste::Moins}},
         1,
         500,
         1000,
         false},
        {"minus of a half product down to its floor",
         {.demi = true},
         {{Geste::Ajouter}, {Geste::Moins}, {Geste::Moins}},
         0.5,
         500,
         1000,
         false},
        {"plus", {}, {{Geste::Ajouter}, {Geste::Plus}}, 2, 500, 1000, false},
        // Typed key by key: "2" is taken, "2,5" is refused and the line keeps 2.
        {"2,5 typed for a whole product",
         {},
         {{Geste::Ajouter}, {Geste::Ajouter}, {Geste::Quantite, "2,5"}},
         2,
         500,
         1000,
         false},
        {"2,5 typed for a half product",
         {.demi = true},
         {{Geste::Ajouter}, {Geste::Quantite, "2,5"}},
         2.5,
         500,
         1000,
         false},
        {"12,5 as purchase price", {}, {{Geste::Ajouter}, {Geste::PrixAchat, "12,5"}}, 1, 12.5, 1000, false},
        {"a purchase price with its thousands' blank",
         {},
         {{Geste::Ajouter}, {Geste::PrixAchat, "12 000"}},
         1,
         12000,
         1000,
         false},
        {"a sale price as the field shows it",
         {},
         {{Geste::Ajouter}, {Geste::PrixVente, "1 250,5"}},
         1,
         500,
         1250.5,
         true},
        {"letters, a minus sign and nothing keep the prices",
         {},
         {{Geste::Ajouter},
          {Geste::PrixAchat, "abc"},
          {Geste::PrixAchat, "−3"},
          {Geste::PrixAchat, "-3"},
          {Geste::PrixVente, ""},
          {Geste::PrixVente, "x1"}},
         1,
         500,
         1000,
         false},
        {"a new sale price marks the line",
         {},
         {{Geste::Ajouter}, {Geste::PrixVente, "1200"}},
         1,
         500,
         1200,
         true},
        {"typing the product's own sale price leaves it unmarked",
         {},
         {{Geste::Ajouter}, {Geste::PrixVente, "1200"}, {Geste::PrixVente, "1000,0"}},
         1,
         500,
         1000,
         false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Every case inserts a product of the same name, and affiche() searches by name, so the
        // previous one has to go.
        db().execute(QStringLiteral("DELETE FROM produits"));
        const qint64 id = produit(c.fiche);
        ouvrir();
        for (const Pas& p : c.pas) {
            switch (p.geste) {
            case Geste::Ajouter:
                EXPECT_TRUE(page->add(affiche(QStringLiteral("Savon"))));
                break;
            case Geste::Moins:
                test::cliquer(page.get(), QStringLiteral("achat-diminuer-%1").arg(id));
                break;
            case Geste::Plus:
                test::cliquer(page.get(), QStringLiteral("achat-augmenter-%1").arg(id));
                break;
            case Geste::Quantite: {
                auto* champ = widget<PanierQuantityField>(QStringLiteral("achat-quantite-%1").arg(id));
                ASSERT_NE(champ, nullptr);
                // Selecting everything makes the first key replace the old quantity. Keys are sent
                // one by one because the field judges each intermediate text, unlike the price
                // fields below, which receive their whole text in one change.
                champ->lineEdit()->selectAll();
                QTest::keyClicks(champ->lineEdit(), QString::fromUtf8(p.texte));
                break;
            }
            case Geste::PrixAchat:
            case Geste::PrixVente: {
                auto* champ =
                    widget<TextField>((p.geste == Geste::PrixAchat ? QStringLiteral("achat-prix-achat-%1")
                                                                   : QStringLiteral("achat-prix-vente-%1"))
                                          .arg(id));
                ASSERT_NE(champ, nullptr);
                // A text that is not a valid price leaves the line's price alone, so after \"abc\"
                // or an empty text the line still has its earlier price.
                champ->setText(QString::fromUtf8(p.texte));
                break;
            }
            }
        }
        // Stops the case here if the line is missing, because ligne() would throw.
        ASSERT_EQ(page->panier().size(), 1);
        EXPECT_EQ(quantite(id), c.quantite);
        EXPECT_EQ(ligne(id).prixAchatUnitaire, c.prixAchat);
        EXPECT_EQ(ligne(id).prixVente, c.prixVente);
        EXPECT_EQ(ligne(id).prixVenteModifie, c.venteModifiee);
        // The total is exact while the label is rounded to whole francs: 1 × 12.5 gives a total of
        // 12.5 but the text \"TOTAL 13 FCFA\".
        EXPECT_EQ(page->total(), c.quantite * c.prixAchat);
        EXPECT_EQ(
            page->labelTotal()->text(),
            QStringLiteral("TOTAL %1 FCFA")
                .arg(DisplayFormats::montantGroupe(static_cast<double>(qRound64(c.quantite * c.prixAchat)))));
    }
}

// A line's price fields show the product's prices as a person writes them: grouped
// thousands, no trailing ".0", the decimal comma.
TEST_F(NouvelAchatTest, PriceFieldsShowTheDisplayForm) {
    const struct {
        double prixAchat;
        double prixVente;
        const char* achat;
        const char* vente;
    } cas[] = {
        {800, 1000, "800", "1 000"},
        {12500.5, 15000, "12 500,5", "15 000"},
        {0.25, 2.5, "0,25", "2,5"},
    };
    // The cases cover grouping (1000 becomes \"1 000\"), a fraction together with grouping
    // (12500.5 becomes \"12 500,5\") and a price below one (0.25 becomes \"0,25\").
    for (const auto& c : cas) {
        SCOPED_TRACE(c.achat);
        db().execute(QStringLiteral("DELETE FROM produits"));
        const qint64 id = produit({.prixAchat = c.prixAchat, .prixVente = c.prixVente});
        ouvrir();
        ASSERT_TRUE(page->add(affiche(QStringLiteral("Savon"))));
        auto* achat = widget<TextField>(QStringLiteral("achat-prix-achat-%1").arg(id));
        auto* vente = widget<TextField>(QStringLiteral("achat-prix-vente-%1").arg(id));
        ASSERT_NE(achat, nullptr);
        ASSERT_NE(vente, nullptr);
        EXPECT_EQ(achat->text(), QString::fromUtf8(c.achat));
        EXPECT_EQ(vente->text(), QString::fromUtf8(c.vente));
        // Filling the field must not alter the line: it still holds the number 12500.5, not
        // something read back from the grouped text.
        EXPECT_EQ(ligne(id).prixAchatUnitaire, c.prixAchat);
    }
}

TEST_F(NouvelAchatTest, TheCardShowsItsMarginAndWarnsOfAZeroMarginWithoutBlocking) {
    // The unit margin is 1000 - 800 = 200, and 200 / 800 gives the 25 % shown.
    const qint64 id = produit({.prixAchat = 800, .prixVente = 1000});
    ouvrir();
    page->add(affiche(QStringLiteral("Savon")));
    auto* marge = widget<QLabel>(QStringLiteral("achat-marge-%1").arg(id));
    auto* alerte = widget<QLabel>(QStringLiteral("achat-avertissement-marge-%1").arg(id));
    ASSERT_TRUE(marge && alerte);
    // A card added to the shown page appears one turn of the event loop later.
    test::laisserTourner(30);
    EXPECT_EQ(marge->text(), QStringLiteral("Marge unitaire : 200 FCFA (25 %)"));
    EXPECT_TRUE(marge->isVisibleTo(page.get()));
    EXPECT_FALSE(alerte->isVisibleTo(page.get()));
    // Bringing the sale price down to the purchase price makes the margin exactly zero, the limit
    // at which the warning appears. The line keeps the price all the same.
    widget<TextField>(QStringLiteral("achat-prix-vente-%1").arg(id))->setText(QStringLiteral("800"));
    EXPECT_TRUE(alerte->isVisibleTo(page.get()));
    EXPECT_EQ(alerte->text(),
              QStringLiteral("Attention : ce prix de vente génère une marge nulle ou négative."));
    // With nothing paid the whole sale price of 800 is margin, and a percentage would mean
    // dividing by zero.
    widget<TextField>(QStringLiteral("achat-prix-achat-%1").arg(id))->setText(QStringLiteral("0"));
    EXPECT_EQ(marge->text(), QStringLiteral("Marge unitaire : 800 FCFA")) << "no percentage at a price of 0";
    test::verifierNomsAccessibles(page.get());
    test::capturer(page.get(), QStringLiteral("nouvel-achat-marge"));
}

TEST_F(NouvelAchatTest, ValidationChecksTheCartAndTheLotsBeforeTheConfirmation) {
    const qint64 lot = produit({.nom = QStringLiteral("Vaccin"), .lots = true});
    // The lot number must hold more than spaces, and an expiry is refused only when it is earlier
    // than the manufacture. Equal dates pass, and with a single date there is nothing to compare.
    const struct Cas {
        const char* nom;
        const char* numero;
        std::optional<QDate> fabrication;
        std::optional<QDate> peremption;
        const char* message; // "" : the confirmation is asked
    } cas[] = {
        {"a lot of spaces", "   ", std::nullopt, std::nullopt,
         "Le numéro de lot est obligatoire pour Vaccin."},
        {"expiry before manufacture", "L1", QDate(2026, 5, 2), QDate(2026, 5, 1),
         "La date de péremption de Vaccin doit être postérieure à sa fabrication."},
        {"equal dates", "L1", QDate(2026, 5, 2), QDate(2026, 5, 2), ""},
        {"one date only", "L1", std::nullopt, QDate(2026, 5, 2), ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ouvrir();
        effacerBarre(page.get());
        doubles.confirmations = 0;
        // The confirmation is refused on purpose: a case that passes the checks is counted as
        // asked, yet records no purchase that could disturb the next one.
        doubles.reponseConfirmation = false;
        page->add(affiche(QStringLiteral("Vaccin")));
        widget<TextField>(QStringLiteral("lot-%1").arg(lot))->setText(QString::fromUtf8(c.numero));
        // Dates go through the picker, as a user would set them. The double answers at once, so
        // the line has its date when choisirDateLot() returns; an absent date is not set at all.
        for (const auto& [date, quelle] : {std::pair{c.fabrication, AjouterAchatPage::DateLot::fabrication},
                                           std::pair{c.peremption, AjouterAchatPage::DateLot::peremption}}) {
            if (date) {
                doubles.dateChoisie = date;
                page->choisirDateLot(lot, quelle);
            }
        }
        page->save();
        EXPECT_EQ(barre(page.get()), QString::fromUtf8(c.message));
        // The two outcomes exclude each other: either a sentence explains the refusal, or the
        // confirmation is asked once.
        EXPECT_EQ(doubles.confirmations, QString::fromUtf8(c.message).isEmpty() ? 1 : 0);
        EXPECT_FALSE(page->enregistrement()) << "a refused confirmation changes nothing";
    }
    // The chips: today for the manufacture, 30 days on for the expiry, when the line has none.
    ouvrir();
    page->add(affiche(QStringLiteral("Vaccin")));
    const QDate aujourdhui = test::servicesCourants().horloge().aujourdhui();
    // An empty answer plays a cancelled picker. The starting date is recorded nevertheless, which
    // the next check relies on.
    doubles.dateChoisie.reset();
    page->choisirDateLot(lot, AjouterAchatPage::DateLot::peremption);
    EXPECT_EQ(doubles.dateInitiale, aujourdhui.addDays(30));
    EXPECT_FALSE(ligne(lot).datePeremptionLot) << "a cancelled picker changes nothing";
    doubles.dateChoisie = QDate(2027, 1, 31);
    page->choisirDateLot(lot, AjouterAchatPage::DateLot::peremption);
    EXPECT_EQ(widget<ChampDate>(QStringLiteral("achat-peremption-%1").arg(lot))->texteAffiche(),
              QStringLiteral("31/01/2027"));
    // Clearing goes back to a line without an expiry, not to the proposed date.
    page->effacerDateLot(lot, AjouterAchatPage::DateLot::peremption);
    EXPECT_FALSE(ligne(lot).datePeremptionLot);

    page.reset();
    ouvrir();
    // Nothing was added to the new page, so save() must stop at the empty cart.
    page->save();
    EXPECT_EQ(barre(page.get()), QStringLiteral("Le panier est vide."));
}

// Both modes are stopped by save() itself: the confirmation is never counted and no purchase row
// exists at the end. No supplier is chosen in either case, yet the mixed mode gets its own
// sentence rather than the one about the supplier.
TEST_F(NouvelAchatTest, CreditWithoutSupplierAndMixedAreRefusedBeforeTheConfirmation) {
    produit({});
    const QList<std::pair<const char*, QString>> cas{
        {"CREDIT", QStringLiteral("Choisissez le fournisseur d’un achat à crédit.")},
        {"MIXTE",
         QStringLiteral(
             "Un achat à crédit ou en paiement mixte s’enregistre par un bon d’achat fournisseur.")}};
    for (const auto& [mode, message] : cas) {
        SCOPED_TRACE(mode);
        ouvrir();
        doubles.confirmations = 0;
        page->add(affiche(QStringLiteral("Savon")));
        page->choisirModePaiement(QString::fromLatin1(mode));
        page->save();
        EXPECT_EQ(barre(page.get()), message);
        EXPECT_EQ(doubles.confirmations, 0);
    }
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM achats_groupes")), 0);
}

TEST_F(NouvelAchatTest, ARecordedPurchaseClosesThePageWithTrue) {
    const qint64 id = produit({});
    // Without a mode the purchase is paid without touching the register.
    ouvrir();
    page->add(affiche(QStringLiteral("Savon")));
    // The double accepts at once, and the recording then runs in the background. That is why the
    // total can be compared directly while the end of the page has to be awaited.
    page->save();
    EXPECT_EQ(doubles.totalConfirme, QStringLiteral("500 FCFA"));
    ASSERT_TRUE(test::attendre([this] { return page->estTerminee(); }));
    EXPECT_EQ(page->resultat(), QVariant(true));
    EXPECT_TRUE(page->panier().isEmpty()) << "nothing is left to record twice";
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM achats_groupes WHERE modePaiement IS NULL")), 1);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse")), 0);
    // The product starts with 4 in stock and the purchase brings 1.
    EXPECT_DOUBLE_EQ(lireProduit(id).stock, 5);

    // A cash purchase without an open register is refused with the fixed sentence followed by
    // the register's reason; the cart stays.
    ouvrir();
    page->add(affiche(QStringLiteral("Savon")));
    page->choisirModePaiement(QStringLiteral("ESPECES"));
    page->save();
    // The page does not close after a failure, so the wait is for the end of the recording and not
    // for estTerminee(), which would stay false.
    ASSERT_TRUE(attendreFin());
    EXPECT_FALSE(page->estTerminee());
    EXPECT_EQ(barre(page.get()), QStringLiteral("Échec : aucun changement n’a été enregistré. "
                                                "Aucune caisse n’est ouverte dans cet établissement."));
    // The cart and the chosen mode survive the failure, so the user can open a register and save
    // again without typing anything twice.
    EXPECT_EQ(page->panier().size(), 1);
    EXPECT_EQ(page->modePaiement(), QStringLiteral("ESPECES"));
}

TEST_F(NouvelAchatTest, SuppliersCreatedFromThePageAreSelectedAndVanishedOnesCleared) {
    // The spaces around the phone are deliberate: the option shows the stored text unchanged,
    // which explains the two blanks after the dot in the expected label.
    const qint64 ancien = fournisseur(QStringLiteral("Grossiste"), QStringLiteral(" 77 000 "));
    ouvrir();
    // Two options for one supplier: the entry at index 0 stands for no supplier and has the value
    // 0, so real suppliers start at index 1.
    EXPECT_EQ(page->selecteurFournisseur()->nombreOptions(), 2);
    EXPECT_EQ(page->selecteurFournisseur()->comboBox()->itemText(1), QStringLiteral("Grossiste ·  77 000 "));
    qint64 nouveau = 0;
    // The form answers only true, without an id, so the page has to find the new supplier itself.
    // The id is kept here to compare with its choice, and is written on the worker before the wait
    // ends.
    doubles.nouveauFournisseur = [&nouveau] {
        nouveau = fournisseur(QStringLiteral("Aaa Distribution"));
        return true;
    };
    page->nouveauFournisseur();
    test::finirTaches();
    ASSERT_TRUE(test::attendre([&] { return page->fournisseurId() == nouveau; }));
    EXPECT_EQ(page->fournisseurSelectionne()->nom, QStringLiteral("Aaa Distribution"));

    page->selectionnerFournisseur(ancien);
    // The selected supplier is deleted without the page knowing. Reloading must drop the
    // selection, or a purchase could be saved with an id that has no row any more.
    db().execute(QStringLiteral("DELETE FROM fournisseurs WHERE id = ?"), {ancien});
    page->chargerFournisseurs();
    ASSERT_TRUE(test::attendre([&] { return !page->fournisseurId(); }));
    EXPECT_EQ(page->selecteurFournisseur()->valeur(), QVariant(qlonglong(0)));
}

// ---- Scanning ----

TEST_F(NouvelAchatTest, EachScanResultReachesTheCartOrSaysWhy) {
    // Each case scans one code, twice when deuxFois is set, and expects a quantity, a sentence and
    // a number of unknown-code dialogs. A repeat of a found code is ignored within the delay, but
    // after the answer ressayer the same code is looked up again at once, which gives two dialogs.
    const struct Cas {
        const char* nom;
        const char* code;
        std::optional<ActionCodeProduitInconnu> reponse;
        bool deuxFois;
        std::optional<double> quantite; // of Savon
        const char* message;
        int inconnus;
    } cas[] = {
        {"found, new line", "SAV-1", {}, false, 1, "Savon ajouté — quantité : 1.0.", 0},
        {"found twice within the delay: one unit", "SAV-1", {}, true, 1, "Double détection ignorée.", 0},
        {"inactive", "OLD-1", {}, false, std::nullopt, "Produit inactif : Ancien.", 0},
        {"bad price",
         "BAD-1",
         {},
         false,
         std::nullopt,
         "Prix invalide : vérifiez la fiche du produit avant de l’ajouter.",
         0},
        {"unknown, cancelled", "NOPE-1", ActionCodeProduitInconnu::annuler, false, std::nullopt, "", 1},
        {"unknown, dismissed", "NOPE-1", std::nullopt, false, std::nullopt, "", 1},
        {"unknown, retried: looked up again at once", "NOPE-1", ActionCodeProduitInconnu::ressayer, true,
         std::nullopt, "", 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Names and codes are the same in every case, so both tables are emptied first. The codes
        // go before the products they refer to.
        db().execute(QStringLiteral("DELETE FROM codes_produits"));
        db().execute(QStringLiteral("DELETE FROM produits"));
        produit({.code = QStringLiteral("SAV-1")});
        produit({.nom = QStringLiteral("Ancien"), .actif = false, .code = QStringLiteral("OLD-1")});
        // A negative purchase price makes the code found but the product unfit for the cart.
        produit({.nom = QStringLiteral("Casse"), .prixAchat = -1, .code = QStringLiteral("BAD-1")});
        ouvrir();
        effacerBarre(page.get());
        doubles.codesInconnus = 0;
        doubles.reponseCodeInconnu = c.reponse;
        page->scanResult(QString::fromLatin1(c.code), SourceScanProduit::hid);
        // Lets the lookup end before the second read, so that read meets a settled first result
        // and not one still pending.
        test::finirTaches();
        if (c.deuxFois) {
            page->scanResult(QString::fromLatin1(c.code), SourceScanProduit::hid);
            test::finirTaches();
        }
        // Savon is the only product here that can enter the cart, so the first line is enough. An
        // empty cart gives no value and never calls front().
        const std::optional<double> q =
            page->panier().isEmpty() ? std::nullopt
                                     : std::optional<double>(page->panier().front().quantiteX2.enUnites());
        EXPECT_EQ(q, c.quantite);
        EXPECT_EQ(barre(page.get()), QString::fromUtf8(c.message));
        EXPECT_EQ(doubles.codesInconnus, c.inconnus);
        // A read that added nothing must not leave an addition to undo.
        EXPECT_FALSE(page->dernierAjout().has_value() && !c.quantite);
    }
}

TEST_F(NouvelAchatTest, AnUnknownCodeCreatesAProductOrSearchesTheList) {
    produit({.nom = QStringLiteral("Savon"), .code = QStringLiteral("SAV-1")});
    ouvrir();
    doubles.reponseCodeInconnu = ActionCodeProduitInconnu::rechercherProduit;
    // \"sav\" is not a full code, so it is unknown and the set answer sends it to the search
    // field, which shows it in upper case.
    page->scanResult(QStringLiteral("sav"), SourceScanProduit::hid);
    test::finirTaches();
    EXPECT_EQ(page->recherche()->text(), QStringLiteral("SAV"));
    ASSERT_EQ(page->produitsAffiches().size(), 1)
        << "the list is filtered with the code, without regard to case";
    EXPECT_TRUE(doubles.peutCreer);

    // Inserted after the page loaded its list, so the page first learns of this product from the
    // form's result. The list reaches two products only once it has been reloaded, hence the wait
    // further down.
    const qint64 cree = produit({.nom = QStringLiteral("Nouveau"), .prixAchat = 1500, .prixVente = 1500});
    doubles.reponseCodeInconnu = ActionCodeProduitInconnu::creerProduit;
    // The result carries its own quantity and purchase price, and the cart line takes 3 and 1500
    // from it instead of starting from one unit. The row is read on the worker, like a real form
    // would.
    doubles.creation = [&] { return NouveauProduitAchatResultat{lireProduit(cree), 3, 1500}; };
    page->scanResult(QStringLiteral("NEW-42"), SourceScanProduit::hid);
    test::finirTaches();
    EXPECT_EQ(doubles.codeCreation, QStringLiteral("NEW-42"));
    EXPECT_EQ(quantite(cree), 3);
    EXPECT_EQ(ligne(cree).prixAchatUnitaire, 1500);
    EXPECT_FALSE(page->dernierAjout()) << "a created product is no scan addition";
    ASSERT_TRUE(test::attendre([&] { return page->tousProduits().size() == 2; }));

    // The rights change under the open page, which must go by the current session when it opens
    // the next dialog. Only the offer to create is checked here.
    publier({QStringLiteral("achats.creer"), QStringLiteral("codes_produits.voir")});
    page->scanResult(QStringLiteral("NEW-43"), SourceScanProduit::hid);
    test::finirTaches();
    EXPECT_FALSE(doubles.peutCreer) << "without produits.creer the dialog offers no creation";
}

TEST_F(NouvelAchatTest, UndoTakesBackTheLastScanAddition) {
    const qint64 id = produit({.code = QStringLiteral("SAV-1")});
    ouvrir();
    // After a scan that created the line.
    page->scanResult(QStringLiteral("SAV-1"), SourceScanProduit::hid);
    test::finirTaches();
    EXPECT_TRUE(page->actionAnnulerScan()->isEnabled());
    // The scan had created the line, so undoing it removes the line and leaves nothing more to
    // undo.
    page->annulerDernierScan();
    EXPECT_TRUE(page->panier().isEmpty());
    EXPECT_FALSE(page->actionAnnulerScan()->isEnabled());

    // After 2 -> 3 with 7 typed since.
    page->add(affiche(QStringLiteral("Savon")));
    page->add(affiche(QStringLiteral("Savon")));
    // This read raises the quantity from 2 to 3, so the quantity to go back to is 2.
    page->scanResult(QStringLiteral("SAV-1"), SourceScanProduit::camera);
    test::finirTaches();
    EXPECT_EQ(quantite(id), 3);
    QLineEdit* saisie = widget<PanierQuantityField>(QStringLiteral("achat-quantite-%1").arg(id))->lineEdit();
    saisie->selectAll();
    QTest::keyClicks(saisie, QStringLiteral("7"));
    EXPECT_EQ(quantite(id), 7);
    // Undo restores the quantity from before the scan instead of subtracting one unit: the line
    // goes from 7 to 2, not to 6.
    page->annulerDernierScan();
    EXPECT_EQ(quantite(id), 2);

    // After the line was deleted: nothing, and the undo stays offered.
    QTest::qWait(1250);
    // The wait above outlasts the delay in which a repeated code is ignored. Without it this read
    // might add nothing and there would be no addition to lose.
    page->scanResult(QStringLiteral("SAV-1"), SourceScanProduit::camera);
    test::finirTaches();
    // Removing the line by hand does not touch the remembered scan. Undo then finds no line to
    // change and must not bring one back.
    page->retirer(id);
    page->annulerDernierScan();
    EXPECT_TRUE(page->panier().isEmpty());
    EXPECT_TRUE(page->dernierAjout().has_value());
    EXPECT_TRUE(page->actionAnnulerScan()->isEnabled());
}

TEST_F(NouvelAchatTest, ContinuousScanAnswersWhetherTheProductWasFound) {
    produit({.code = QStringLiteral("SAV-1")});
    produit({.nom = QStringLiteral("Casse"), .prixAchat = -1, .code = QStringLiteral("BAD-1")});
    ouvrir();
    page->scanContinu();
    // The callback has to be there before it is called, since calling an empty std::function
    // throws.
    ASSERT_TRUE(doubles.onScan);
    // Builds a read as the camera would deliver it, with the source set because the page receives
    // it along with the code.
    const auto lu = [](const char* code) {
        ScanCodeProduitResultat r;
        r.code = QString::fromLatin1(code);
        r.source = SourceScanProduit::camera;
        return r;
    };
    EXPECT_TRUE(doubles.lireContinu(lu("SAV-1")));
    EXPECT_TRUE(doubles.lireContinu(lu("BAD-1"))) << "a product refused for its prices was still found";
    // With the dialog cancelled, an unknown code ends as not found, the one case in which the
    // scanner is told false.
    doubles.reponseCodeInconnu = ActionCodeProduitInconnu::annuler;
    EXPECT_FALSE(doubles.lireContinu(lu("NOPE")));
    EXPECT_EQ(page->panier().size(), 1);

    // The single-read scanner uses another callback but the same cart, so a further read of SAV-1
    // adds to the existing line.
    page->scan();
    ASSERT_TRUE(doubles.lecture);
    // SAV-1 was read a moment ago by the continuous scanner. Without this pause the read could be
    // ignored as a repeat and the quantity would stay at 1.
    QTest::qWait(1250);
    doubles.lecture(lu("SAV-1"));
    test::finirTaches();
    EXPECT_EQ(page->panier().front().quantiteX2.enUnites(), 2);
}

TEST_F(NouvelAchatTest, TheWedgeReadsOutsideTextFieldsOnlyAndUnderItsRight) {
    produit({.code = QStringLiteral("SAV-1")});
    ouvrir();
    EXPECT_TRUE(page->lecteurClavier()->actif());
    // The reader tells a scan from typing by the time between keys. The simulated keys below
    // follow each other without a delay, so they stay within this limit.
    EXPECT_EQ(page->lecteurClavier()->delaiMaxEntreTouches(), std::chrono::milliseconds(90));
    // Focus is only effective in an active window, and this test depends on which widget has it.
    page->activateWindow();
    QLineEdit* recherche = page->recherche()->lineEdit();
    recherche->setFocus();
    QTest::keyClicks(recherche, QStringLiteral("SAV-1"));
    QTest::keyClick(recherche, Qt::Key_Return);
    test::finirTaches();
    EXPECT_TRUE(page->panier().isEmpty()) << "in the search field the reader types like a keyboard";
    EXPECT_EQ(recherche->text(), QStringLiteral("SAV-1"));
    EXPECT_EQ(page->produitsAffiches().size(), 1);

    // The same keys sent to a button are gathered as a scan, ended by Return, and add the product.
    // The earlier attempt in the search field added nothing, so the single line comes from here.
    auto* bouton = widget<ZelvanButton>(QStringLiteral("achat-nouveau-produit"));
    bouton->setFocus();
    QTest::keyClicks(bouton, QStringLiteral("SAV-1"));
    QTest::keyClick(bouton, Qt::Key_Return);
    test::finirTaches();
    EXPECT_EQ(page->panier().size(), 1);

    // Neither scanning nor the use of codes in purchases is in this list, and the page opened
    // under it keeps its keyboard reader off.
    publier({QStringLiteral("achats.creer"), QStringLiteral("codes_produits.voir")});
    ouvrir();
    EXPECT_FALSE(page->lecteurClavier()->actif());
}

TEST_F(NouvelAchatTest, ScreenCaptures) {
    // Bought and sold at 800, so its card shows the zero-margin warning in the second picture,
    // next to a card with its lot fields filled.
    produit({.nom = QStringLiteral("Savon de Marseille 400 g"), .prixAchat = 800, .prixVente = 800});
    const qint64 vaccin = produit({.nom = QStringLiteral("Vaccin aviaire 100 doses"), .lots = true});
    fournisseur(QStringLiteral("Grossiste du Plateau"), QStringLiteral("77 123 45 67"));
    ouvrir();
    test::capturer(page.get(), QStringLiteral("nouvel-achat-vide"));
    page->add(affiche(QStringLiteral("Savon de Marseille 400 g")));
    page->add(affiche(QStringLiteral("Vaccin aviaire 100 doses")));
    widget<TextField>(QStringLiteral("lot-%1").arg(vaccin))->setText(QStringLiteral("LOT-2026-07"));
    doubles.dateChoisie = QDate(2027, 6, 30);
    page->choisirDateLot(vaccin, AjouterAchatPage::DateLot::peremption);
    // The accessible names are checked while both kinds of cards are present, so the lot fields
    // are covered as well as the plain ones.
    test::verifierNomsAccessibles(page.get());
    test::capturer(page.get(), QStringLiteral("nouvel-achat-lot-et-marge"));
}

// ---- Product creation from a purchase ----

namespace {

// Adds a window holder to the purchase fixture, so a form can be opened alone and its result
// awaited. The destructor closes the form while the services of the base fixture still exist. Both
// bases have an ouvrir(), so the using declaration is needed to choose the window's one.
class ProduitAchatTest : public NouvelAchatTest, public test::FenetreDeTest {
protected:
    ~ProduitAchatTest() override { fermer(); }
    // Opens a form built with the current services. An empty code plays a creation asked from the
    // page, a filled one a creation that follows an unknown scan.
    AjouterProduitAchatPage* formulaire(const QString& code = {}) {
        PageServices& s = test::pagesCourantes();
        return ouvrir(new AjouterProduitAchatPage(ServicesFormulaireProduit{s.catalogue.produits(),
                                                                            s.catalogue.codesProduits(),
                                                                            s.securite.contexteSecurite(),
                                                                            s.catalogue.images(),
                                                                            s.catalogue.selecteurImage(),
                                                                            {}},
                                                  code));
    }
    using test::FenetreDeTest::ouvrir;
};

} // namespace

TEST_F(ProduitAchatTest, TheFormChecksItsFieldsAndStoresTheProduct) {
    // This product serves twice: as the name that the first case collides with, and as the one row
    // still expected after every refusal.
    produit({.nom = QStringLiteral("Savon")});
    const struct Cas {
        const char* nom;
        const char* saisie;
        const char* categorie;
        const char* prixAchat;
        const char* prixVente;
        const char* quantite;
        // A case expects either a field error, a sentence in the bar, or a stored product. A
        // returned quantity of 0 marks the refusals. The accepted case stores a second product, so
        // it has to stay last, or the count of 1 would fail in the cases after it.
        const char* erreurChamp; // the field's message, "" when every field passes
        const char* barreAttendue;
        double quantiteRendue;
        double prixVenteStocke;
        const char* categorieStockee;
    } cas[] = {
        {"a name equal up to case and spaces", "  sAVON ", "", "100", "", "1", "",
         "Un produit portant ce nom existe déjà.", 0, 0, ""},
        {"a price with two decimal marks", "Riz", "", "1,500,5", "", "1", "Saisissez un prix valide.", "", 0,
         0, ""},
        {"quantity 0", "Riz", "", "100", "", "0", "La quantité doit être supérieure à zéro.", "", 0, 0, ""},
        {"quantity 1,5", "Riz", "", "100", "", "1,5", "La quantité doit être supérieure à zéro.", "", 0, 0,
         ""},
        {"empty quantity", "Riz", "", "100", "", "", "La quantité doit être supérieure à zéro.", "", 0, 0,
         ""},
        {"a sale price of letters", "Riz", "", "100", "abc", "1", "Saisissez un prix valide.", "", 0, 0, ""},
        {"empty sale price and category, 1 500,5", "Riz", "", "1 500,5", "", "3", "", "", 3, 1500.5,
         "Non classé"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        AjouterProduitAchatPage* page = formulaire();
        page->champNom()->setText(QString::fromUtf8(c.saisie));
        page->champCategorie()->setText(QString::fromUtf8(c.categorie));
        page->champPrixAchat()->setText(QString::fromUtf8(c.prixAchat));
        page->champPrixVente()->setText(QString::fromUtf8(c.prixVente));
        page->champQuantite()->setText(QString::fromUtf8(c.quantite));
        // Emptied before saving, so that a result seen below can only come from this case.
        resultat.reset();
        page->enregistrer();
        // All field errors are joined, so a case fails when a second field complains as well, and
        // not only when the expected message is missing.
        QStringList erreurs;
        for (TextField* champ :
             {page->champNom(), page->champPrixAchat(), page->champPrixVente(), page->champQuantite()}) {
            if (!champ->erreur().isEmpty()) {
                erreurs << champ->erreur();
            }
        }
        EXPECT_EQ(erreurs.join(QLatin1Char('|')), QString::fromUtf8(c.erreurChamp));
        // Field errors can be read as soon as enregistrer() returns. The duplicate name is
        // reported in the bar once the recording has ended, so only that case waits.
        if (c.quantiteRendue == 0) {
            if (QString::fromUtf8(c.barreAttendue).size() > 0) {
                ASSERT_TRUE(test::attendre([&] { return !page->enregistrement(); }));
                EXPECT_EQ(::barre(page), QString::fromUtf8(c.barreAttendue));
            }
            EXPECT_FALSE(resultat.has_value());
            EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM produits")), 1);
            continue;
        }
        ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
        // The result travels as a QVariant. Checking its type first matters because value() would
        // silently give a default object for another type.
        ASSERT_TRUE(resultat->canConvert<NouveauProduitAchatResultat>());
        const auto r = resultat->value<NouveauProduitAchatResultat>();
        EXPECT_EQ(r.quantite, c.quantiteRendue);
        EXPECT_EQ(r.prixAchat, 1500.5);
        ASSERT_TRUE(r.produit.id.has_value());
        // Compares the stored row, not the returned product, so a price or category filled in only
        // in memory would be noticed.
        const Produit stocke = lireProduit(*r.produit.id);
        EXPECT_EQ(stocke.prixVente, c.prixVenteStocke) << "an empty sale price takes the purchase price";
        EXPECT_EQ(stocke.categorie, QString::fromUtf8(c.categorieStockee));
        EXPECT_FALSE(stocke.suiviLots || stocke.venteDemiUnite);
        EXPECT_DOUBLE_EQ(stocke.stock, 0) << "the purchase brings the stock, not the creation";
        EXPECT_FALSE(stocke.codeBarres.isEmpty()) << "an empty code gets an internal one";
    }
}

TEST_F(ProduitAchatTest, AScannedCodeFillsTheCodeFieldAndIsStored) {
    // No quantity is given in this test: the form must propose 1 by itself, and that untouched
    // value comes back in the result.
    AjouterProduitAchatPage* page = formulaire(QStringLiteral("CB-778899"));
    EXPECT_EQ(page->champCode()->text(), QStringLiteral("CB-778899"));
    EXPECT_EQ(page->champQuantite()->text(), QStringLiteral("1"));
    page->champNom()->setText(QStringLiteral("Huile 1 L"));
    page->champPrixAchat()->setText(QStringLiteral("1200"));
    test::verifierNomsAccessibles(page);
    test::capturer(page, QStringLiteral("produit-pour-achat"));
    page->enregistrer();
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    const auto r = resultat->value<NouveauProduitAchatResultat>();
    // The scanned code is kept as it is, whereas an empty field gets an internal code in the test
    // above.
    EXPECT_EQ(r.produit.codeBarres, QStringLiteral("CB-778899"));
    EXPECT_EQ(r.quantite, 1);
}
