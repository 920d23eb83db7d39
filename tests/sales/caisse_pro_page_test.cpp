/*
 * Drives the checkout page as a cashier would, from filling the cart to the recorded sale, and
 * checks the widgets, the messages and the database rows after each step. The fixture opens the
 * page on real services and a test database, while the pages it would open are replaced by doubles
 * that record the request and give a scripted answer. Much of the work runs on a database worker,
 * so tests finish the pending tasks before they look at a result. A sale passes through checks, a
 * confirmation, an optional QR step, the recording and an after-sale question, and tests cut in
 * between these steps to make one fail. The remaining tests exercise the panels alone or the page
 * on a real navigator.
 */
#include "app/ouvertures_pages.h"
#include "cash/caisse_service.h"
#include "cash/ui/caisse_page.h"
#include "catalogue/produit.h"
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "catalogue/ui/scanner_code_produit_page.h"
#include "core/app_settings_service.h"
#include "core/database_exception.h"
#include "core/journal_tentatives.h"
#include "core/services_core.h"
#include "core/zelvan_exception.h"
#include "customers/client.h"
#include "customers/client_service.h"
#include "customers/ui/ajouter_client_page.h"
#include "payments/modes_paiement.h"
#include "sales/ui/ajouter_vente_page.h"
#include "sales/ui/caisse_pro_entete.h"
#include "sales/ui/caisse_pro_panier_panel.h"
#include "sales/ui/caisse_pro_produits_panel.h"
#include "sales/ui/detail_vente_page.h"
#include "sales/ui/etat_vide_produits.h"
#include "sales/ui/image_produit.h"
#include "sales/ui/ligne_caisse_pro_panier.h"
#include "sales/ui/panier_quantity_field.h"
#include "sales/ui/selection_lots_vente_page.h"
#include "sales/ui/ventes_page.h"
#include "support/pages_de_test.h"
#include "support/vfs_de_panne.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"
#include "ui/page_services.h"
#include "ui/tiles/tile_grid_model.h"
#include "ui/tiles/tile_grid_view.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace zelvan;

// A case names only the fields of the product sheet it changes; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Asks the current services for the connection on each call instead of keeping it, so the result
// stays right after a test closes and reopens the database. Don't hold the reference across such a
// reopening.
DatabaseConnection& db() {
    return *test::servicesCourants().database().database();
}

QStringList droitsCaissier() {
    // What a cashier needs to sell, scan and add customers. Creating products and changing
    // settings are left out: tests that need those rights append them, and others remove a right
    // from this list to see what disappears.
    return {QStringLiteral("ventes.voir"),
            QStringLiteral("ventes.creer"),
            QStringLiteral("codes_produits.voir"),
            QStringLiteral("codes_produits.utiliser_vente"),
            QStringLiteral("codes_produits.scanner"),
            QStringLiteral("clients.voir"),
            QStringLiteral("clients.creer"),
            QStringLiteral("produits.voir")};
}

struct FicheProduit {
    // The defaults describe an active, whole-unit product that can be sold at once, so a test
    // names just what differs. Designated initialisers must follow the order of these fields.
    QString nom = QStringLiteral("Savon");
    double stock = 10;
    bool venteDemiUnite = false;
    bool actif = true;
    double prixVente = 1500;
    QString codeBarres;
    bool suiviLots = false;
};

// Writes the stock twice, in units and in half units: 10 gives a stockX2 of 20, 2.5 gives 5. Code
// that changes the stock by SQL later has to update both columns, as the tests below do.
qint64 produit(const FicheProduit& f) {
    const qint64 id = db().rawInsert(
        QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, codeBarres, actif, "
            "venteDemiUnite, suiviLots, entrepriseId, etablissementId) "
            "VALUES (?, 'Épicerie', 500, ?, ?, ?, ?, ?, ?, ?, 1, 1)"),
        {f.nom, f.prixVente, f.stock, qRound64(f.stock * 2), f.codeBarres, f.actif ? 1 : 0,
         f.venteDemiUnite ? 1 : 0, f.suiviLots ? 1 : 0});
    // A barcode also gets its own active, main entry in codes_produits. The type is EAN13 whatever
    // the text, even for a code such as ABC-42.
    if (!f.codeBarres.isEmpty()) {
        db().rawInsert(
            QStringLiteral("INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, "
                           "codeNormalise, typeCode, estPrincipal, actif, dateCreation, dateModification) "
                           "VALUES (1, 1, ?, ?, ?, 'EAN13', 1, 1, 'd', 'd')"),
            {id, f.codeBarres, f.codeBarres});
    }
    return id;
}

Produit lireProduit(qint64 id) {
    // The id must exist, since the row is dereferenced without a check. The product is a snapshot:
    // a price changed in the database afterwards does not reach a cart line built from it, which
    // the price test makes use of.
    return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
}

qint64 client(const QString& nom, const QString& telephone = {}) {
    // An empty phone is stored as NULL. The sync id is made from the name, so customers within one
    // test need different names to keep theirs distinct.
    return db().rawInsert(
        QStringLiteral("INSERT INTO clients (nom, telephone, syncId, dateCreation, entrepriseId, "
                       "etablissementId) VALUES (?, ?, ?, '2026-03-05', 1, 1)"),
        {nom, telephone.isEmpty() ? QVariant() : QVariant(telephone), QStringLiteral("client-") + nom});
}

qint64 compter(const QString& table) {
    // A table name cannot be bound as a parameter, so it is put into the text; callers pass fixed
    // names.
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
}

// With ZELVAN_CAPTURES set, saves `widget` as it stands (a dialog at its own size).
void capturerTel(QWidget* widget, const QString& nom) {
    // With the variable unset this does nothing, so captures cost an ordinary run no waiting time.
    const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
    if (!dossier.isEmpty()) {
        QDir().mkpath(dossier);
        test::laisserTourner(150);
        widget->grab().save(dossier + QStringLiteral("/%1.png").arg(nom));
    }
}

QString barre(QWidget* page) {
    // No bar and a bar without text both give an empty string, so a test expecting "" checks that
    // nothing is being said, not that the bar is gone.
    MessageBar* bar = MessageBar::of(page, false);
    return bar ? bar->message() : QString();
}

MessageBar::Kind couleur(QWidget* page) {
    // Info stands in for a missing bar. Tests look for Error or Warning, so an absent bar fails
    // them instead of passing unnoticed.
    MessageBar* bar = MessageBar::of(page, false);
    return bar ? bar->kind() : MessageBar::Kind::Info;
}

void cliquer(QWidget* racine, const QString& nom) {
    // A fatal assertion in a helper leaves the helper, not the test: the caller carries on after a
    // failed click, and its later checks may fail too. The name in the message tells which button
    // was at fault.
    ASSERT_NE(racine, nullptr) << nom.toStdString();
    auto* bouton = racine->findChild<QAbstractButton*>(nom);
    ASSERT_NE(bouton, nullptr) << nom.toStdString();
    // Qt drops a mouse click on a disabled button without a word, so the state is checked first to
    // give a clear failure.
    ASSERT_TRUE(bouton->isEnabled()) << nom.toStdString();
    QTest::mouseClick(bouton, Qt::LeftButton);
}

// The doubles of the pages the checkout waits on: each remembers what it was asked and
// answers when the test says so (or at once with a preset answer).
struct Doubles {
    // Empty until the page opens the single-read scanner. Tests call it to play a read, or check
    // that it is still empty to prove that no scanner was opened.
    AjouterVentePage::SurLecture lecture;
    ScannerCodeProduitPage::OnScan onScan;
    // No value means that the question was dismissed without choosing.
    std::optional<ActionCodeProduitInconnu> reponseCodeInconnu;
    int codesInconnus = 0;
    bool dernierPeutCreer = false;
    std::optional<Produit> produitCree;
    QString codeCreation;
    // Left unset, or returning nothing, it acts as a cashier who leaves the lot page without
    // choosing.
    std::function<std::optional<QList<LotConsomme>>(const LignePanier&)> lots;
    std::function<bool()> nouveauClient;
    int caissesOuvertes = 0;
    std::optional<VenteGroupe> detail;
    // The detail double stays open until the test calls this, which lets a test check that the
    // checkout waits for it.
    std::function<void()> finDetail;
    std::optional<ActionDocumentVente> actionDetail;
    // Thrown by the detail page when set.
    std::function<void()> echecDetail;
    // The QR payment step: what it was asked, and its answer (run when it opens).
    int qrOuvertes = 0;
    QString qrMode;
    double qrMontant = 0;
    QString qrReference;
    // true is a payment received, false a cancellation, and no value the back arrow; an unset
    // function also counts as the back arrow.
    std::function<std::optional<bool>()> reponseQr;

    // One read of the continuous scanner, answered once the page's lookup is back.
    bool lireContinu(const ScanCodeProduitResultat& r) {
        // Kept optional to tell a page that answered false from a page that never answered. The
        // lookup runs on the worker, so its tasks are finished before the value is read.
        std::optional<bool> trouve;
        onScan(r, [&trouve](bool t) { trouve = t; });
        zelvan::test::finirTaches();
        EXPECT_TRUE(trouve.has_value()) << "the page never answered the read";
        return trouve.value_or(false);
    }

    // The lambdas capture this, so the Doubles object must outlive any page built with them. In
    // the fixture it is declared before the page and is therefore destroyed after it.
    AjouterVentePage::Ouvertures ouvertures() {
        AjouterVentePage::Ouvertures o;
        // Both scanner doubles only store the page's callback and return; the test plays the reads
        // later, as many as it likes.
        o.scannerCode = [this](QWidget*, AjouterVentePage::SurLecture l) { lecture = std::move(l); };
        o.scannerContinu = [this](QWidget*, ScannerCodeProduitPage::OnScan s) { onScan = std::move(s); };
        o.codeInconnu = [this](QWidget*, bool peutCreer, const QString&,
                               std::function<void(std::optional<ActionCodeProduitInconnu>)> choix) {
            // The answer is given within the call itself, so a page has to cope with a reply that
            // arrives before its own request has returned.
            ++codesInconnus;
            dernierPeutCreer = peutCreer;
            choix(reponseCodeInconnu);
        };
        o.creerProduit = [this](QWidget*, const QString& code,
                                std::function<void(std::optional<Produit>)> rendu) {
            codeCreation = code;
            rendu(produitCree);
        };
        o.choisirLots = [this](QWidget*, const LignePanier& ligne,
                               std::function<void(std::optional<QList<LotConsomme>>)> rendu) {
            rendu(lots ? lots(ligne) : std::nullopt);
        };
        // As the customer form does, the double writes on the database worker.
        o.nouveauClient = [this](QWidget* depuis, std::function<void(bool)> rendu) {
            // The function is copied into the task, so the worker does not read the Doubles
            // object. An exception in it is reported as a customer that was not saved.
            BackgroundTask::lancer<bool>(
                depuis, [creer = nouveauClient] { return creer && creer(); },
                [rendu](const bool& cree) { rendu(cree); }, [rendu](std::exception_ptr) { rendu(false); });
        };
        o.ouvrirCaisse = [this](QWidget*) { ++caissesOuvertes; };
        // The answer is made on the database worker: a test's answer may change the database, as
        // the QR page's own reads do there.
        o.paiementQrMobile = [this](QWidget* depuis, const QString& mode, double montant,
                                    const QString& reference,
                                    std::function<void(std::optional<bool>)> resultat) {
            // The request is noted before the answer is prepared, so the tests can check mode,
            // amount and reference whatever the outcome.
            ++qrOuvertes;
            qrMode = mode;
            qrMontant = montant;
            qrReference = reference;
            // An exception thrown by the answer arrives as no value, the same as the back arrow.
            BackgroundTask::lancer<std::optional<bool>>(
                depuis, [repondre = reponseQr] { return repondre ? repondre() : std::nullopt; },
                [resultat](const std::optional<bool>& r) { resultat(r); },
                [resultat](std::exception_ptr) { resultat(std::nullopt); });
        };
        o.detailVente = [this](QWidget*, const VenteGroupe& vente, std::optional<ActionDocumentVente> action,
                               std::function<void()> fin) {
            // Thrown before anything is noted, so after a failing detail page the detail field is
            // still empty.
            if (echecDetail) {
                echecDetail();
            }
            detail = vente;
            actionDetail = action;
            finDetail = std::move(fin);
        };
        return o;
    }
};

class CaisseProTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected messages are in French, so the language is set explicitly and not inherited
        // from a test that switched it to English. The long display time keeps a message on screen
        // until it has been checked.
        test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        MessageBar::setDisplayDurationMs(60000);
        // A real account: the register and the sale keep who did them.
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value_or(QVariant());
        // The returned id goes into the session built by publier, so that the rows written for the
        // register and the sale refer to an existing account.
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-caisse', 1, 1, 'Awa Caisse', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        publier(droitsCaissier());
    }
    // Replaces the whole session, so the list given is the complete set of rights and not an
    // addition. Events are then processed, letting open widgets react before the test goes on.
    void publier(const QStringList& droits) {
        test::servicesCourants().securite().session().setValue(
            test::sessionDeTest(1, {1}, droits, utilisateurId));
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The page goes first, so that it is no longer there to react when the session ends.
        page.reset();
        test::servicesCourants().securite().session().setValue(std::nullopt);
    }
    // Replaces any page already open and returns once the catalogue and the other pending tasks
    // are done. Products must be inserted before the call to be listed; those added later need a
    // reload.
    AjouterVentePage& ouvrir(QSize taille = QSize(1200, 800)) {
        page = std::make_unique<AjouterVentePage>(test::pagesCourantes(), ImagesProduits(services.dossier()),
                                                  doubles.ouvertures());
        page->resize(taille);
        page->show();
        // The catalogue arrives from the database worker.
        EXPECT_TRUE(test::attendre([this] { return !page->chargementProduits(); }));
        test::finirTaches();
        return *page;
    }
    // Finishes the pending checks and then looks the dialog up by object name. It returns null
    // when there is none, which refusal tests expect.
    ChoiceDialog* dialogue(const QString& nom) {
        // The confirmation follows the checks on the worker, the after-sale question the reading
        // of the sales-document settings.
        test::finirTaches();
        if (nom == QLatin1String("caisse-pro-apres-vente")) {
            // Only this question is polled for, because reading the settings puts it one step
            // later. The others are looked up once, so a test that expects none does not sit
            // through a timeout.
            test::attendre([&] { return page->findChild<ChoiceDialog*>(nom) != nullptr; });
        }
        return page->findChild<ChoiceDialog*>(nom);
    }
    LigneCaisseProPanier* carte(qint64 produitId) {
        // Found by product id and not by position, so a card can still be reached after the lines
        // above it are removed. Null when the cart has no such card.
        return qobject_cast<LigneCaisseProPanier*>(page->panneauPanier()->carte(produitId));
    }
    // Needed before a cash sale, which the page refuses while no register is open. The other
    // payment modes do without it.
    void ouvrirCaisse() { test::servicesCourants().caisse().caisse().ouvrirCaisse(QString(), 5000); }

    // Declared first, so it is built before the doubles and the page and destroyed after them.
    test::ServicesDeTest services;
    qint64 utilisateurId = 1;
    Doubles doubles;
    std::unique_ptr<AjouterVentePage> page;
    // What the page closed with: true after a recorded sale, false when the cart was abandoned.
    std::optional<bool> resultat() const {
        // Three outcomes: no value while the page is open, then true or false. Comparing with
        // false therefore also proves that the page has closed.
        if (!page || !page->estTerminee()) {
            return std::nullopt;
        }
        return page->resultat().toBool();
    }
};

// ---- Cart rules: each operation reaches the cart and shows its answer ----
// (the rules themselves, case by case, are the cart's own test)

enum class Geste { Toucher, Taper, Moins, Plus };
struct Pas {
    // texte matters for Taper alone; the other gestures leave it empty.
    Geste geste;
    const char* texte = "";
};

TEST_F(CaisseProTest, CartOperationsShowTheirRefusals) {
    // quantite is what the cart holds and champ what the field shows, and the two can differ:
    // typing 1.5 gives a quantity shown as 1,5 while the field keeps the dot. A half product moves
    // by 0.5, so three taps give 1, 1.5, 2 and a minus returns to 1.5. At 1 the minus leaves the
    // line as it is. Typing 0,3 is no valid quantity, and the field returns to 1 when it loses the
    // focus.
    const struct Cas {
        const char* nom;
        FicheProduit fiche;
        std::vector<Pas> pas;
        const char* quantite; // "" : no line
        const char* champ;
        const char* message;
    } cas[] = {
        {"second add of a half product",
         {.venteDemiUnite = true},
         {{Geste::Toucher}, {Geste::Toucher}},
         "1,5",
         "1,5",
         ""},
        {"add at the stock limit",
         {.stock = 2},
         {{Geste::Toucher}, {Geste::Toucher}, {Geste::Toucher}},
         "2",
         "2",
         "Stock insuffisant pour Savon."},
        {"plus at the stock limit",
         {.stock = 1},
         {{Geste::Toucher}, {Geste::Plus}},
         "1",
         "1",
         "Stock disponible insuffisant : 1.0."},
        {"typed 1,5 for a whole product", {}, {{Geste::Toucher}, {Geste::Taper, "1,5"}}, "1", "1", ""},
        {"typed 1.5 for a half product",
         {.venteDemiUnite = true},
         {{Geste::Toucher}, {Geste::Taper, "1.5"}},
         "1,5",
         "1.5",
         ""},
        {"typed 0,3 then left",
         {.venteDemiUnite = true},
         {{Geste::Toucher}, {Geste::Taper, "0,3"}},
         "1",
         "1",
         ""},
        {"typed above the stock",
         {.stock = 3},
         {{Geste::Toucher}, {Geste::Taper, "4"}},
         "1",
         "1",
         "Stock disponible insuffisant : 3.0."},
        {"minus at 1", {.venteDemiUnite = true}, {{Geste::Toucher}, {Geste::Moins}}, "1", "1", ""},
        {"minus of a half product",
         {.venteDemiUnite = true},
         {{Geste::Toucher}, {Geste::Toucher}, {Geste::Toucher}, {Geste::Moins}},
         "1,5",
         "1,5",
         ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The table is emptied so that each case has one product and the tap can take the first of
        // the catalogue.
        db().execute(QStringLiteral("DELETE FROM produits"));
        const qint64 id = produit(c.fiche);
        ouvrir();
        ASSERT_EQ(page->tousProduits().size(), 1);
        for (const Pas& p : c.pas) {
            switch (p.geste) {
            case Geste::Toucher:
                page->ajouterProduit(page->tousProduits().first());
                break;
            case Geste::Plus:
                QTest::mouseClick(carte(id)->boutonPlus(), Qt::LeftButton);
                break;
            case Geste::Moins:
                QTest::mouseClick(carte(id)->boutonMoins(), Qt::LeftButton);
                break;
            case Geste::Taper: {
                // Focus comes before the typing because the field treats text differently while it
                // is being edited. The keys arrive one at a time, so intermediate texts such as 1,
                // are handled as well.
                QLineEdit* champ = carte(id)->champQuantite()->lineEdit();
                champ->setFocus();
                QCoreApplication::processEvents();
                champ->selectAll();
                QTest::keyClicks(champ, QString::fromUtf8(p.texte));
                // Leaving the field makes it put back the last good quantity if the text is not
                // one.
                champ->clearFocus();
                break;
            }
            }
        }
        if (QString::fromUtf8(c.quantite).isEmpty()) {
            EXPECT_TRUE(page->panier().isEmpty());
        } else {
            ASSERT_EQ(page->panier().size(), 1);
            EXPECT_EQ(page->panier().first().quantiteFormatee(), QString::fromUtf8(c.quantite));
            EXPECT_EQ(carte(id)->champQuantite()->lineEdit()->text(), QString::fromUtf8(c.champ));
        }
        EXPECT_EQ(barre(page.get()), QString::fromUtf8(c.message));
        if (MessageBar* bar = MessageBar::of(page.get(), false)) {
            bar->dismiss();
        }
        page.reset();
    }
}

TEST_F(CaisseProTest, CartRefusalsSpeakTheActiveLanguage) {
    test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    const qint64 id = produit({.stock = 1});
    ouvrir();
    // With a stock of 1 the first tap is taken and the second refused; the return value says
    // which, next to the message.
    EXPECT_TRUE(page->ajouterProduit(lireProduit(id)));
    EXPECT_FALSE(page->ajouterProduit(lireProduit(id)));
    EXPECT_EQ(barre(page.get()), QStringLiteral("Insufficient stock for Savon."));
    EXPECT_EQ(couleur(page.get()), MessageBar::Kind::Error);
}

TEST_F(CaisseProTest, CountsTotalsAndTheLotBoxFollowTheCart) {
    // One product sold by halves and one tracked by lots, so that a single cart shows a fractional
    // count and a lot box.
    const qint64 savon = produit({.nom = QStringLiteral("Savon"), .venteDemiUnite = true, .prixVente = 1000});
    const qint64 riz = produit({.nom = QStringLiteral("Riz"), .prixVente = 5000, .suiviLots = true});
    ouvrir();
    page->ajouterProduit(lireProduit(savon));
    page->definirQuantite(0, 2.5);
    page->ajouterProduit(lireProduit(riz));
    page->definirQuantite(1, 2);
    // 2,5 + 2 units: 4,5 in the cart panel, 5 articles in the header; 2500 + 10000.
    EXPECT_EQ(page->panneauPanier()->labelNombre()->text(), QStringLiteral("4,5 article(s)"));
    EXPECT_EQ(page->entete()->labelSousTitre()->text(), QStringLiteral("5 article(s) dans le panier"));
    EXPECT_EQ(page->panneauPanier()->labelTotal()->text(), QStringLiteral("12 500 FCFA"));
    EXPECT_EQ(page->entete()->labelTotal()->text(), QStringLiteral("12 500 FCFA"));
    EXPECT_EQ(page->boutonValider()->text(), QStringLiteral("Encaisser 12 500 FCFA"));
    EXPECT_EQ(carte(savon)->labelPrix()->text(), QStringLiteral("1 000 FCFA × 2,5"));
    EXPECT_EQ(carte(savon)->labelMontant()->text(), QStringLiteral("2 500 FCFA"));
    EXPECT_EQ(carte(savon)->labelStock()->text(), QStringLiteral("Stock : 10"));
    EXPECT_EQ(carte(savon)->champQuantite()->objectName(), QStringLiteral("vente-quantite-%1").arg(savon));
    // Compared against the page and not with isVisible(), so the answer does not depend on whether
    // the window itself is on screen.
    EXPECT_FALSE(carte(savon)->boiteLots()->isVisibleTo(page.get()));
    ASSERT_TRUE(page->panier()[1].produit.suiviLots);
    ASSERT_TRUE(carte(riz)->boiteLots()->isVisibleTo(carte(riz)));
    ASSERT_TRUE(carte(riz)->boiteLots()->isVisibleTo(page.get()));
    EXPECT_TRUE(carte(riz)->choixFefo()->isChecked());
    EXPECT_FALSE(carte(riz)->labelLots()->isVisibleTo(page.get()));

    // Leaving the lot page without a choice keeps FEFO; a choice turns the line manual.
    QTest::mouseClick(carte(riz)->choixManuel(), Qt::LeftButton);
    EXPECT_TRUE(carte(riz)->choixFefo()->isChecked());
    // From here on the lot double answers with one unit from each of two lots, which covers the
    // line's 2 units.
    doubles.lots = [](const LignePanier&) {
        return QList<LotConsomme>{{1, 1, QStringLiteral("L-1"), std::nullopt},
                                  {2, 1, QStringLiteral("L-2"), std::nullopt}};
    };
    QTest::mouseClick(carte(riz)->choixManuel(), Qt::LeftButton);
    EXPECT_EQ(page->panier()[1].modeSelectionLots, ModeSelectionLots::manuel);
    EXPECT_TRUE(carte(riz)->choixManuel()->isChecked());
    EXPECT_EQ(carte(riz)->labelLots()->text(), QStringLiteral("2 lot(s) sélectionné(s)"));
    EXPECT_EQ(carte(riz)->boutonModifierLots()->icone(), Glyphes::Glyphe::Modifier)
        << "\"Modifier\" with its edit icon";
    test::capturer(page.get(), QStringLiteral("caisse-pro-lot-manuel"));
    // Back to FEFO by the radio, then manual again.
    QTest::mouseClick(carte(riz)->choixFefo(), Qt::LeftButton);
    // Going back to FEFO also has to empty the chosen lots; a leftover list would disagree with
    // the mode.
    EXPECT_EQ(page->panier()[1].modeSelectionLots, ModeSelectionLots::fefo);
    EXPECT_TRUE(page->panier()[1].lotsSelectionnes.isEmpty());
    EXPECT_TRUE(carte(riz)->choixFefo()->isChecked());
    QTest::mouseClick(carte(riz)->choixManuel(), Qt::LeftButton);
    ASSERT_EQ(page->panier()[1].modeSelectionLots, ModeSelectionLots::manuel);
    // A new quantity drops the hand-made choice.
    QTest::mouseClick(carte(riz)->boutonPlus(), Qt::LeftButton);
    EXPECT_EQ(page->panier()[1].modeSelectionLots, ModeSelectionLots::fefo);
    EXPECT_TRUE(carte(riz)->choixFefo()->isChecked());

    // Removing the first line moves the second up; its card, and its field, stay its own.
    QLineEdit* champRiz = carte(riz)->champQuantite()->lineEdit();
    QTest::mouseClick(carte(savon)->boutonRetirer(), Qt::LeftButton);
    ASSERT_EQ(page->panier().size(), 1);
    EXPECT_EQ(carte(riz)->champQuantite()->lineEdit(), champRiz);
    // The tab counts lines, not units: the one line left holds 3 units after the plus.
    EXPECT_EQ(page->onglets()->tabText(1), QStringLiteral("Panier (1)"));
    test::verifierNomsAccessibles(page.get());
}

TEST_F(CaisseProTest, EveryCartOperationIsRefusedWhileRecording) {
    // A product with a barcode, so that the cart is filled by a tap and then a scan. The scan
    // leaves something to undo, without which the undo call further down would prove nothing.
    const qint64 id = produit({.codeBarres = QStringLiteral("3017620422003")});
    client(QStringLiteral("Awa"));
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    page->ajouterProduitDepuisCode(QStringLiteral("3017620422003"), SourceScanProduit::manuel);
    test::finirTaches();
    ASSERT_EQ(page->panier().first().quantiteFormatee(), QStringLiteral("2"));
    page->choisirModePaiement(QStringLiteral("CARTE_BANCAIRE"));
    page->confirmerEtValider();
    test::finirTaches();
    // Recording counts as begun once the confirmation is open, not only after it is accepted. That
    // closes the cart while the question shows its figures.
    ASSERT_TRUE(page->enregistrementEnCours());
    ASSERT_NE(dialogue(QStringLiteral("caisse-pro-confirmation")), nullptr);

    // The methods are called directly, past the disabled widgets, so each has to refuse by itself.
    // The widgets are checked further down.
    EXPECT_FALSE(page->ajouterProduit(lireProduit(id)));
    EXPECT_FALSE(page->definirQuantite(0, 1));
    page->modifierQuantite(0, -1);
    page->retirerLigne(0);
    page->annulerDernierScan();
    page->ajouterProduitDepuisCode(QStringLiteral("3017620422003"), SourceScanProduit::hid);
    test::finirTaches();
    page->scannerCode();
    page->annulerVente();
    EXPECT_EQ(page->panier().size(), 1);
    EXPECT_EQ(page->panier().first().quantiteFormatee(), QStringLiteral("2"));
    // Still empty, so scannerCode() opened no scanner.
    EXPECT_FALSE(doubles.lecture);
    EXPECT_EQ(dialogue(QStringLiteral("caisse-pro-abandon")), nullptr);
    EXPECT_FALSE(page->boutonValider()->isEnabled());
    EXPECT_EQ(page->boutonValider()->text(), QStringLiteral("Validation en cours"));
    EXPECT_FALSE(carte(id)->boutonPlus()->isEnabled());
    EXPECT_FALSE(carte(id)->champQuantite()->lineEdit()->isEnabled());
    EXPECT_FALSE(page->selecteurClient()->isEnabled());
    EXPECT_FALSE(page->selecteurPaiement()->isEnabled());
    EXPECT_FALSE(page->boutonNouveauClient()->isEnabled());
    EXPECT_FALSE(page->entete()->boutonAnnulerVente()->isEnabled());
    EXPECT_FALSE(page->panneauProduits()->recherche()->isEnabled());
    EXPECT_FALSE(page->lecteurClavier()->actif());
    // Leaving is refused as well while the question is open.
    page->retour();
    EXPECT_FALSE(page->estFermee());
}

// ---- Scanning ----

TEST_F(CaisseProTest, UndoAfterACreatingAndARaisingScan) {
    const qint64 id = produit({.codeBarres = QStringLiteral("3017620422003")});
    ouvrir();
    EXPECT_FALSE(page->entete()->boutonAnnulerDernierScan()->isEnabled());
    // This scan creates the line, so undoing it removes the line altogether; a scan that raises a
    // line, as below, restores the earlier quantity.
    page->ajouterProduitDepuisCode(QStringLiteral("3017620422003"), SourceScanProduit::manuel);
    test::finirTaches();
    ASSERT_EQ(page->panier().size(), 1);
    EXPECT_EQ(barre(page.get()), QStringLiteral("Savon ajouté — quantité : 1.0."));
    ASSERT_TRUE(page->entete()->boutonAnnulerDernierScan()->isEnabled());
    QTest::mouseClick(page->entete()->boutonAnnulerDernierScan(), Qt::LeftButton);
    EXPECT_TRUE(page->panier().isEmpty());
    EXPECT_FALSE(page->entete()->boutonAnnulerDernierScan()->isEnabled());

    // Taps neither record nor clear the last scan; a scan raising 2 to 3 goes back to 2.
    page->ajouterProduit(lireProduit(id));
    page->ajouterProduit(lireProduit(id));
    EXPECT_FALSE(page->dernierAjout().has_value());
    // The camera is a different source from the first read, so the rule against repeated reads
    // does not apply here.
    page->ajouterProduitDepuisCode(QStringLiteral("3017620422003"), SourceScanProduit::camera);
    test::finirTaches();
    EXPECT_EQ(page->panier().first().quantiteFormatee(), QStringLiteral("3"));
    EXPECT_EQ(barre(page.get()), QStringLiteral("Savon ajouté — quantité : 3.0."));
    // A tap after the scan brings the line to 4. The undo goes back to the 2 recorded before the
    // scan, so it drops this tap as well.
    page->ajouterProduit(lireProduit(id));
    ASSERT_TRUE(page->dernierAjout().has_value());
    EXPECT_EQ(page->dernierAjout()->quantiteAvant, 2.0);
    page->annulerDernierScan();
    EXPECT_EQ(page->panier().first().quantiteFormatee(), QStringLiteral("2"));
    EXPECT_FALSE(page->dernierAjout().has_value());
    // A scan can be undone once: with nothing recorded, the second call leaves the 2 units alone.
    page->annulerDernierScan();
    EXPECT_EQ(page->panier().first().quantiteFormatee(), QStringLiteral("2"));
}

TEST_F(CaisseProTest, ARepeatedReadAddsOnceAndSaysSo) {
    produit({.codeBarres = QStringLiteral("3017620422003")});
    ouvrir();
    // Two reads with the same code and the same source, one right after the other, count as one.
    page->ajouterProduitDepuisCode(QStringLiteral("3017620422003"), SourceScanProduit::hid);
    test::finirTaches();
    page->ajouterProduitDepuisCode(QStringLiteral("3017620422003"), SourceScanProduit::hid);
    test::finirTaches();
    ASSERT_EQ(page->panier().size(), 1);
    EXPECT_EQ(page->panier().first().quantiteFormatee(), QStringLiteral("1"));
    EXPECT_EQ(barre(page.get()), QStringLiteral("Double détection ignorée."));
    // Another source is another read.
    page->ajouterProduitDepuisCode(QStringLiteral("3017620422003"), SourceScanProduit::camera);
    test::finirTaches();
    EXPECT_EQ(page->panier().first().quantiteFormatee(), QStringLiteral("2"));
}

TEST_F(CaisseProTest, ScannedRefusalsShowTheSessionsWords) {
    // One product cannot be sold because it is inactive and the other because it has no stock; the
    // third case is a blank code that never names a product. The codes all differ, so none is
    // taken for a repeated read.
    produit({.nom = QStringLiteral("Ancien"), .actif = false, .codeBarres = QStringLiteral("111111")});
    produit({.nom = QStringLiteral("Vide"), .stock = 0, .codeBarres = QStringLiteral("222222")});
    ouvrir();
    const struct {
        const char* code;
        const char* message;
    } cas[] = {
        {"111111", "Produit inactif : Ancien."},
        {"222222", "Le produit Vide est en rupture de stock."},
        {"  ", "Le code est vide ou invalide."},
    };
    for (const auto& c : cas) {
        page->ajouterProduitDepuisCode(QString::fromUtf8(c.code), SourceScanProduit::manuel);
        test::finirTaches();
        EXPECT_EQ(barre(page.get()), QString::fromUtf8(c.message)) << c.code;
        EXPECT_TRUE(page->panier().isEmpty());
    }
}

TEST_F(CaisseProTest, EachAnswerToAnUnknownCode) {
    // The scanned code is nobody's barcode, yet a text search for it finds both products: one by
    // its name, the other because its barcode starts with it.
    produit({.nom = QStringLiteral("Lait 998877"), .codeBarres = QStringLiteral("123")});
    produit({.nom = QStringLiteral("Sucre"), .codeBarres = QStringLiteral("99887766")});
    const QString code = QStringLiteral("998877");
    // relitAussitot says whether the same code, read again at once, brings the question up a
    // second time.
    const struct {
        const char* nom;
        std::optional<ActionCodeProduitInconnu> reponse;
        const char* message;
        int produitsAffiches;
        bool relitAussitot;
    } cas[] = {
        {"cancel", ActionCodeProduitInconnu::annuler, "Aucun produit ne correspond à ce code.", 2, false},
        {"dismissed", std::nullopt, "Aucun produit ne correspond à ce code.", 2, false},
        {"search", ActionCodeProduitInconnu::rechercherProduit, "", 2, false},
        {"retry", ActionCodeProduitInconnu::ressayer, "", 2, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        doubles.reponseCodeInconnu = c.reponse;
        doubles.codesInconnus = 0;
        ouvrir();
        // Narrow the list first, so that a search for the code has to show both matches.
        page->panneauProduits()->setTexteRecherche(QStringLiteral("zzz"));
        ASSERT_TRUE(page->produitsAffiches().isEmpty());
        // For the search answer the filter stays on, so both products can appear only if the page
        // itself searches for the code. In the other cases it is cleared and the list must stay at
        // two.
        if (c.reponse != ActionCodeProduitInconnu::rechercherProduit) {
            page->panneauProduits()->setTexteRecherche(QString());
        }
        page->ajouterProduitDepuisCode(code, SourceScanProduit::hid);
        test::finirTaches();
        EXPECT_EQ(doubles.codesInconnus, 1);
        EXPECT_EQ(barre(page.get()), QString::fromUtf8(c.message));
        EXPECT_EQ(page->produitsAffiches().size(), c.produitsAffiches);
        if (c.reponse == ActionCodeProduitInconnu::rechercherProduit) {
            EXPECT_EQ(page->panneauProduits()->texteRecherche(), code);
        }
        // A retry forgets the read: the same code is looked up again at once.
        page->ajouterProduitDepuisCode(code, SourceScanProduit::hid);
        test::finirTaches();
        // After most answers the second read is taken as a repeat and asks nothing. After a retry
        // it is looked up anew, which makes two questions.
        EXPECT_EQ(doubles.codesInconnus, c.relitAussitot ? 2 : 1);
        if (MessageBar* bar = MessageBar::of(page.get(), false)) {
            bar->dismiss();
        }
        page.reset();
    }
}

// The product panel shows its indicator until the worker hands it the catalogue.
TEST_F(CaisseProTest, ProductsShowTheirLoadingStateUntilTheWorkerAnswers) {
    produit({.nom = QStringLiteral("Riz")});
    // Built directly and not through ouvrir(), which returns only when the catalogue has arrived
    // and would miss the loading state.
    AjouterVentePage caisse(test::pagesCourantes(), ImagesProduits(services.dossier()), doubles.ouvertures());
    caisse.resize(1200, 800);
    caisse.show();
    // The test does not turn the event loop between show() and these checks, so the page is seen
    // before it has handled the worker's answer.
    EXPECT_TRUE(caisse.chargementProduits());
    EXPECT_TRUE(caisse.panneauProduits()->chargementAffiche());
    test::capturerEnAttente(&caisse, QStringLiteral("caisse-pro-loading"));
    ASSERT_TRUE(test::attendre([&] { return !caisse.chargementProduits(); }));
    EXPECT_FALSE(caisse.panneauProduits()->chargementAffiche());
    EXPECT_EQ(caisse.tousProduits().size(), 1);
    // The grid, built after the first frame, is the one shown, with its tile and its name.
    QCoreApplication::processEvents();
    TileGridView* grille = caisse.panneauProduits()->grille();
    EXPECT_TRUE(grille->isVisible());
    EXPECT_FALSE(caisse.panneauProduits()->videAffiche());
    EXPECT_FALSE(grille->rectTuile(0).isEmpty());
    EXPECT_EQ(grille->accessibleName(), QStringLiteral("Produits"));
    // The empty state, built when a search first finds nothing, says so in the page's language.
    caisse.rechercherProduit(QStringLiteral("introuvable"));
    EXPECT_TRUE(caisse.panneauProduits()->videAffiche());
    EXPECT_TRUE(caisse.panneauProduits()->etatVide()->isVisible());
    EXPECT_EQ(caisse.panneauProduits()->etatVide()->labelTitre()->text(),
              QStringLiteral("Aucun produit trouvé."));
    caisse.rechercherProduit(QString());
    EXPECT_TRUE(grille->isVisible());
}

TEST_F(CaisseProTest, CreatingAProductFromAnUnknownCodeAddsIt) {
    doubles.reponseCodeInconnu = ActionCodeProduitInconnu::creerProduit;
    ouvrir();
    // The catalogue starts empty, so the sizes of 1 and 2 further down count just the created
    // products.
    EXPECT_FALSE(page->tousProduits().size());
    // Created meanwhile by the product page.
    const qint64 id = produit({.nom = QStringLiteral("Nouveau"), .codeBarres = QStringLiteral("555555")});
    doubles.produitCree = lireProduit(id);
    // The scanned text differs from the stored barcode by its suffix. The code is therefore
    // unknown although the product already exists, and the product double has something to return.
    page->ajouterProduitDepuisCode(QStringLiteral("555555-X"), SourceScanProduit::hid);
    test::finirTaches();
    EXPECT_EQ(doubles.codeCreation, QStringLiteral("555555-X"));
    // The cashier lacks the creation right, and the question is told so. The double answers with a
    // creation anyway, to follow that path.
    EXPECT_FALSE(doubles.dernierPeutCreer);
    // The reload comes back from the database worker.
    test::attendre([this] { return page->tousProduits().size() == 1; });
    EXPECT_EQ(page->tousProduits().size(), 1);
    ASSERT_EQ(page->panier().size(), 1);
    EXPECT_EQ(page->panier().first().produit.id, id);

    // Created but inactive: reloaded, not added. With the right, creation is offered.
    publier(droitsCaissier() << QStringLiteral("produits.creer"));
    // The double's copy is turned into a second, inactive product. The catalogue grows to 2 since
    // it lists inactive products too, while the cart keeps its single line.
    doubles.produitCree->actif = false;
    doubles.produitCree->id = produit({.nom = QStringLiteral("Inactif"), .actif = false});
    page->ajouterProduitDepuisCode(QStringLiteral("777777"), SourceScanProduit::hid);
    test::finirTaches();
    EXPECT_TRUE(doubles.dernierPeutCreer);
    test::attendre([this] { return page->tousProduits().size() == 2; });
    EXPECT_EQ(page->tousProduits().size(), 2);
    EXPECT_EQ(page->panier().size(), 1);
}

TEST_F(CaisseProTest, SearchByNameAndBarcode) {
    // Inserted out of alphabetical order, so the expected lists also check the sorting by name.
    produit({.nom = QStringLiteral("Savon Lux"), .codeBarres = QStringLiteral("3017620422003")});
    produit({.nom = QStringLiteral("Riz parfumé"), .codeBarres = QStringLiteral("6001234000019")});
    produit({.nom = QStringLiteral("Huile"), .codeBarres = QStringLiteral("ABC-42")});
    ouvrir();
    // The search ignores case and surrounding spaces and looks for the text anywhere in a name or
    // barcode. A single 0 matches two barcodes but not ABC-42.
    const struct {
        const char* requete;
        QStringList noms;
    } cas[] = {
        {"", {QStringLiteral("Huile"), QStringLiteral("Riz parfumé"), QStringLiteral("Savon Lux")}},
        {"  SAVON ", {QStringLiteral("Savon Lux")}},
        {"parf", {QStringLiteral("Riz parfumé")}},
        {"60012", {QStringLiteral("Riz parfumé")}},
        {"abc", {QStringLiteral("Huile")}},
        {"0", {QStringLiteral("Riz parfumé"), QStringLiteral("Savon Lux")}},
        {"introuvable", {}},
    };
    for (const auto& c : cas) {
        QTest::keyClick(page->panneauProduits()->recherche()->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        page->panneauProduits()->recherche()->lineEdit()->clear();
        QTest::keyClicks(page->panneauProduits()->recherche()->lineEdit(), QString::fromUtf8(c.requete));
        QStringList noms;
        for (const Produit& p : page->produitsAffiches()) {
            noms << p.nom;
        }
        EXPECT_EQ(noms, c.noms) << c.requete;
        EXPECT_EQ(page->panneauProduits()->videAffiche(), c.noms.isEmpty()) << c.requete;
    }
    // A reload shows every product again.
    page->chargerProduits();
    ASSERT_TRUE(test::attendre([this] { return page->produitsAffiches().size() == 3; }));
    EXPECT_EQ(page->produitsAffiches().size(), 3);
}

TEST_F(CaisseProTest, KeyboardWedgeCodesNeedTheirRightAndNoTextFocus) {
    produit({.codeBarres = QStringLiteral("3017620422003")});
    // The same keys are sent each time; what changes is the right to use codes in a sale and the
    // widget that receives them.
    const struct {
        const char* nom;
        bool droit;
        bool focusRecherche;
        int lignes;
    } cas[] = {
        {"with the right", true, false, 1},
        {"without the right", false, false, 0},
        // In the search field the code finds its product, and Enter adds it as a click would.
        {"typed into the search field", true, true, 1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        QStringList droits = droitsCaissier();
        if (!c.droit) {
            droits.removeAll(QStringLiteral("codes_produits.utiliser_vente"));
        }
        publier(droits);
        ouvrir();
        // Keyboard focus needs an active window, so the page is activated before the focus is set.
        page->activateWindow();
        // A button, so the keys go to a widget that takes no text and the code can be recognised
        // as coming from a scanner.
        QWidget* cible = page->entete()->boutonAnnulerVente();
        if (c.focusRecherche) {
            cible = page->panneauProduits()->recherche()->lineEdit();
        }
        cible->setFocus();
        QTest::keyClicks(cible, QStringLiteral("3017620422003"));
        QTest::keyClick(cible, Qt::Key_Return);
        test::finirTaches();
        EXPECT_EQ(page->panier().size(), c.lignes);
        if (c.focusRecherche) {
            // The field is emptied for the next product and keeps the focus.
            EXPECT_EQ(page->panneauProduits()->texteRecherche(), QString());
            EXPECT_EQ(QApplication::focusWidget(), page->panneauProduits()->recherche()->lineEdit());
        }
        page.reset();
    }
}

TEST_F(CaisseProTest, CameraSingleAndContinuous) {
    // With a stock of 1 the camera read below takes the last unit, so the next read of the code
    // finds the product but cannot add it.
    produit({.stock = 1, .codeBarres = QStringLiteral("3017620422003")});
    ouvrir();
    QTest::mouseClick(page->panneauProduits()->boutonScanner(), Qt::LeftButton);
    ASSERT_TRUE(doubles.lecture);
    doubles.lecture(ScanCodeProduitResultat{QStringLiteral("3017620422003"), QStringLiteral("EAN13"),
                                            SourceScanProduit::camera});
    test::finirTaches();
    EXPECT_EQ(page->panier().size(), 1);
    // No value is a camera closed without reading; the cart must stay as it was.
    doubles.lecture(std::nullopt);
    test::finirTaches();
    EXPECT_EQ(page->panier().size(), 1);

    // The continuous scanner needs an answer for each read, to tell the cashier whether the code
    // is known. The answer is about finding the product, not about adding it.
    QTest::mouseClick(page->entete()->boutonScanContinu(), Qt::LeftButton);
    ASSERT_TRUE(doubles.onScan);
    doubles.reponseCodeInconnu = ActionCodeProduitInconnu::annuler;
    // A found product that the stock refuses still counts as read; an unknown code does not.
    EXPECT_TRUE(doubles.lireContinu(
        {QStringLiteral("3017620422003"), QStringLiteral("EAN13"), SourceScanProduit::manuel}));
    EXPECT_EQ(page->panier().first().quantiteFormatee(), QStringLiteral("1"));
    EXPECT_FALSE(
        doubles.lireContinu({QStringLiteral("000000"), QStringLiteral("AUTRE"), SourceScanProduit::camera}));
}

// ---- Customers ----

TEST_F(CaisseProTest, CustomersListAVanishedChoiceAndTheNewCustomer) {
    const qint64 awa = client(QStringLiteral("Awa"), QStringLiteral("690000000"));
    const qint64 ben = client(QStringLiteral("Ben"));
    ouvrir();
    QComboBox* liste = page->selecteurClient()->comboBox();
    ASSERT_EQ(liste->count(), 3);
    EXPECT_EQ(liste->itemText(0), QStringLiteral("Aucun client"));
    EXPECT_EQ(liste->itemText(1), QStringLiteral("Awa · 690000000"));
    EXPECT_EQ(liste->itemText(2), QStringLiteral("Ben"));
    EXPECT_EQ(liste->currentIndex(), 0);
    liste->setCurrentIndex(2);
    // Changing the index from code is not a choice made by the user, so the test emits the field's
    // signal itself.
    emit page->selecteurClient()->valeurChoisie(liste->currentData());
    EXPECT_EQ(page->clientSelectionneId(), ben);

    // Removed elsewhere: the reload drops the choice.
    db().execute(QStringLiteral("DELETE FROM clients WHERE id = ?"), {ben});
    page->chargerClients();
    test::finirTaches();
    EXPECT_FALSE(page->clientSelectionneId().has_value());
    EXPECT_EQ(liste->currentIndex(), 0);

    // A customer saved from the checkout becomes the selected one.
    doubles.nouveauClient = [] {
        client(QStringLiteral("Zoé"));
        return true;
    };
    QTest::mouseClick(page->boutonNouveauClient(), Qt::LeftButton);
    test::finirTaches();
    ASSERT_TRUE(page->clientSelectionne().has_value());
    EXPECT_EQ(page->clientSelectionne()->nom, QStringLiteral("Zoé"));
    EXPECT_EQ(liste->currentText(), QStringLiteral("Zoé"));
    // Left without saving: the choice stays.
    doubles.nouveauClient = [] { return false; };
    // A customer is selected before the form is opened and left, to show that leaving without
    // saving does not reset the choice.
    page->selectionnerClient(awa);
    QTest::mouseClick(page->boutonNouveauClient(), Qt::LeftButton);
    test::finirTaches();
    EXPECT_EQ(page->clientSelectionneId(), awa);
}

// ---- Leaving ----

TEST_F(CaisseProTest, BackGuardAndAbandon) {
    const qint64 id = produit({});
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    // A cart with a line turns the way back into a question. Continuing keeps both page and cart;
    // abandoning closes with false and records nothing.
    page->retour();
    ChoiceDialog* question = dialogue(QStringLiteral("caisse-pro-abandon"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->labelTitre()->text(), QStringLiteral("Annuler cette vente ?"));
    EXPECT_EQ(question->labelMessage()->text(),
              QStringLiteral("Le panier a été abandonné sans enregistrement."));
    cliquer(question, QStringLiteral("caisse-pro-continuer"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->estFermee());
    EXPECT_EQ(page->panier().size(), 1);

    QTest::mouseClick(page->entete()->boutonAnnulerVente(), Qt::LeftButton);
    cliquer(dialogue(QStringLiteral("caisse-pro-abandon")), QStringLiteral("caisse-pro-abandonner"));
    EXPECT_TRUE(page->estFermee());
    EXPECT_EQ(resultat(), false);
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 0);
    // The ended session refuses later reads.
    EXPECT_TRUE(page->sessionScan().estTermine());
}

TEST_F(CaisseProTest, EmptyCartLeavesAtOnce) {
    produit({.nom = QStringLiteral("Savon de Marseille"), .codeBarres = QStringLiteral("3017620422003")});
    produit({.nom = QStringLiteral("Riz parfumé 5 kg"), .stock = 0});
    ouvrir();
    // With nothing to lose, the page closes at once and no question is asked.
    EXPECT_TRUE(page->panneauPanier()->videAffiche());
    EXPECT_FALSE(page->boutonValider()->isEnabled());
    EXPECT_EQ(page->boutonValider()->text(), QStringLiteral("Encaisser 0 FCFA"));
    test::verifierNomsAccessibles(page.get());
    test::capturer(page.get(), QStringLiteral("caisse-pro-vide"));
    page->retour();
    EXPECT_TRUE(page->estFermee());
    EXPECT_EQ(dialogue(QStringLiteral("caisse-pro-abandon")), nullptr);
}

// ---- Layout ----

TEST_F(CaisseProTest, SideBySideFromNineHundredTabsBelowFooterRowFromSevenSixty) {
    const qint64 id = produit({});
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    // The widths sit on either side of each limit: 900 and 899 for the two panels, 760 and 759 for
    // the footer.
    const struct {
        int largeur;
        bool coteACote;
        bool uneLigne;
    } cas[] = {
        {1200, true, true}, {900, true, true}, {899, false, true}, {760, false, true}, {759, false, false}};
    for (const auto& c : cas) {
        page->resize(c.largeur, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(page->coteACote(), c.coteACote) << c.largeur;
        EXPECT_EQ(page->onglets()->isVisible(), !c.coteACote) << c.largeur;
        EXPECT_EQ(page->piedSurUneLigne(), c.uneLigne) << c.largeur;
        if (c.coteACote) {
            EXPECT_TRUE(page->panneauProduits()->isVisible());
            EXPECT_TRUE(page->panneauPanier()->isVisible());
            // Side by side, the products get the larger share of the width.
            EXPECT_GT(page->panneauProduits()->width(), page->panneauPanier()->width());
        } else {
            // Below the limit the tabs show one panel at a time. The test returns to the first tab
            // so that the next width starts from the products.
            page->onglets()->setCurrentIndex(1);
            EXPECT_FALSE(page->panneauProduits()->isVisible());
            EXPECT_TRUE(page->panneauPanier()->isVisible());
            page->onglets()->setCurrentIndex(0);
            EXPECT_TRUE(page->panneauProduits()->isVisible());
        }
        if (c.uneLigne) {
            EXPECT_GE(page->boutonValider()->width(), AjouterVentePage::largeurMinValider);
            // On one row the fields line up at the bottom; on two rows the customer comes above
            // the payment.
            EXPECT_EQ(page->selecteurClient()->geometry().bottom(),
                      page->selecteurPaiement()->geometry().bottom());
        } else {
            EXPECT_LT(page->selecteurClient()->y(), page->selecteurPaiement()->y());
        }
    }
    EXPECT_EQ(page->onglets()->tabText(0), QStringLiteral("Produits"));
    EXPECT_EQ(page->onglets()->tabText(1), QStringLiteral("Panier (1)"));
    page->resize(820, 768);
    capturerTel(page.get(), QStringLiteral("caisse-pro-onglets-produits-820x768"));
    page->onglets()->setCurrentIndex(1);
    capturerTel(page.get(), QStringLiteral("caisse-pro-onglets-panier-820x768"));
    page->resize(600, 768);
    capturerTel(page.get(), QStringLiteral("caisse-pro-onglets-panier-600x768"));
}

TEST_F(CaisseProTest, PaymentSelectorOffersTheEightModesInOrderWithTheirLabels) {
    ouvrir();
    QComboBox* modes = page->selecteurPaiement()->comboBox();
    QStringList libelles;
    QStringList codes;
    for (int i = 0; i < modes->count(); ++i) {
        libelles << modes->itemText(i);
        codes << modes->itemData(i).toString();
    }
    EXPECT_EQ(codes, ModesPaiement::tous());
    EXPECT_EQ(libelles, (QStringList{QStringLiteral("Espèces"), QStringLiteral("Orange Money"),
                                     QStringLiteral("MTN Mobile Money"), QStringLiteral("Carte bancaire"),
                                     QStringLiteral("Virement bancaire"), QStringLiteral("Chèque"),
                                     QStringLiteral("Crédit"), QStringLiteral("Paiement mixte")}));
    // No mode is chosen in advance.
    EXPECT_EQ(modes->currentIndex(), -1);
    // A known code is recognised despite case and spaces; a text that is no known code is shown
    // unchanged.
    EXPECT_EQ(AjouterVentePage::libelleModePaiement(QStringLiteral(" orange_money ")),
              QStringLiteral("Orange Money"));
    EXPECT_EQ(AjouterVentePage::libelleModePaiement(QStringLiteral("Bon d'achat")),
              QStringLiteral("Bon d'achat"));
}

// ---- Validation ----

TEST_F(CaisseProTest, RefusalsBeforeTheConfirmation) {
    const qint64 id = produit({});
    // No register is opened in this test, which is what makes the cash case fail. The empty cart
    // uses a card payment so that its refusal can come from nothing but the cart.
    const struct {
        const char* nom;
        bool panier;
        const char* mode;
        const char* message;
    } cas[] = {
        {"empty cart", false, "CARTE_BANCAIRE", "Le panier est vide"},
        {"cash without a register", true, "ESPECES",
         "Une caisse ouverte est requise pour un paiement en espèces."},
        {"credit without a customer", true, "CREDIT",
         "Un client doit être sélectionné pour effectuer une vente à crédit."},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ouvrir();
        if (c.panier) {
            page->ajouterProduit(lireProduit(id));
        }
        page->choisirModePaiement(QString::fromUtf8(c.mode));
        page->confirmerEtValider();
        test::finirTaches();
        EXPECT_EQ(barre(page.get()), QString::fromUtf8(c.message));
        EXPECT_EQ(couleur(page.get()), MessageBar::Kind::Error);
        EXPECT_EQ(dialogue(QStringLiteral("caisse-pro-confirmation")), nullptr);
        // The refusal must leave the recording state, so that the cashier can correct the sale and
        // try again.
        EXPECT_FALSE(page->enregistrementEnCours());
        EXPECT_EQ(page->panier().size(), c.panier ? 1 : 0);
        // Only the register refusal offers the way to the register.
        MessageBar* bar = MessageBar::of(page.get(), false);
        ASSERT_NE(bar, nullptr);
        const bool caisse = QString::fromUtf8(c.mode) == QStringLiteral("ESPECES");
        EXPECT_EQ(bar->actionText(), caisse ? QStringLiteral("Ouvrir la caisse") : QString());
        if (caisse) {
            QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
            // One case pays in cash, so the counter, which is not reset between cases, ends at 1.
            EXPECT_EQ(doubles.caissesOuvertes, 1);
        }
        page.reset();
    }
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 0);
}

TEST_F(CaisseProTest, TilesAddTheirProductAndRefuseAnInactiveOne) {
    produit({.nom = QStringLiteral("Ancien"), .actif = false});
    produit({.nom = QStringLiteral("Savon")});
    produit({.nom = QStringLiteral("Vide"), .stock = 0});
    ouvrir();
    // The tiles follow the names: Ancien is 0, Savon 1 and Vide 2. The rectangles serve as
    // viewport positions, which is why the clicks go to the viewport.
    TileGridView* grille = page->panneauProduits()->grille();
    ASSERT_EQ(grille->model()->rowCount(), 3);
    QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, grille->rectTuile(1).center());
    ASSERT_EQ(page->panier().size(), 1);
    EXPECT_EQ(page->panier().first().produit.nom, QStringLiteral("Savon"));
    // The action area on the tile adds as the tile itself does, and a click there must count once,
    // not twice.
    QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, grille->rectAction(1).center());
    EXPECT_EQ(page->panier().first().quantiteFormatee(), QStringLiteral("2"));
    QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, grille->rectTuile(0).center());
    EXPECT_EQ(barre(page.get()), QStringLiteral("Produit inactif : Ancien."));
    // An out-of-stock tile does not react at all.
    MessageBar::of(page.get())->dismiss();
    QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, grille->rectTuile(2).center());
    EXPECT_EQ(page->panier().size(), 1);
    EXPECT_EQ(barre(page.get()), QString());
    EXPECT_EQ(page->panneauProduits()->labelNombre()->text(), QStringLiteral("3"));
}

TEST_F(CaisseProTest, RetourKeepsTheCartAndOtherModesNeedNoRegister) {
    const qint64 id = produit({});
    // The empty text stands for a cashier who picks no mode at all; the sale still gets as far as
    // the confirmation.
    for (const char* mode : {"", "CARTE_BANCAIRE", "VIREMENT_BANCAIRE", "CHEQUE", "MIXTE"}) {
        SCOPED_TRACE(mode);
        ouvrir();
        page->ajouterProduit(lireProduit(id));
        if (*mode) {
            page->choisirModePaiement(QString::fromUtf8(mode));
        }
        QTest::mouseClick(page->boutonValider(), Qt::LeftButton);
        ChoiceDialog* confirmation = dialogue(QStringLiteral("caisse-pro-confirmation"));
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(confirmation->labelMessage()->text(),
                  QStringLiteral("Confirmer cette vente de 1 article(s) pour 1 500 FCFA ?"));
        EXPECT_EQ(confirmation->findChild<QWidget*>(QStringLiteral("caisse-pro-peremption")), nullptr);
        cliquer(confirmation, QStringLiteral("caisse-pro-retour"));
        // Going back gives the page its controls again and leaves the cart untouched.
        QCoreApplication::processEvents();
        EXPECT_FALSE(page->enregistrementEnCours());
        EXPECT_EQ(page->panier().size(), 1);
        EXPECT_TRUE(page->boutonValider()->isEnabled());
        page.reset();
    }
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 0);
}

TEST_F(CaisseProTest, AThreeLineCashSaleByKeyboardAlone) {
    const qint64 savon = produit({.nom = QStringLiteral("Savon"), .prixVente = 1500});
    const qint64 riz = produit(
        {.nom = QStringLiteral("Riz"), .prixVente = 12000, .codeBarres = QStringLiteral("3017620422003")});
    const qint64 lait = produit({.nom = QStringLiteral("Lait"), .prixVente = 800});
    // The sale is paid in cash, so the register must be open before it is validated.
    ouvrirCaisse();
    ouvrir();
    page->activateWindow();
    // Focus checks mean nothing in an inactive window, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QLineEdit* recherche = page->panneauProduits()->recherche()->lineEdit();
    ASSERT_EQ(QApplication::focusWidget(), recherche) << "the checkout opens in its search field";
    // Keys go to whatever holds the focus, not to the search field by name, so a product that
    // fails to give the focus back upsets the next entry.
    const auto taper = [](const QString& texte, int touche) {
        QTest::keyClicks(QApplication::focusWidget(), texte);
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(touche));
        test::finirTaches();
    };
    // A name, a code, then a partial name whose first match is highlighted.
    taper(QStringLiteral("savon"), Qt::Key_Return);
    taper(QStringLiteral("3017620422003"), Qt::Key_Enter);
    taper(QStringLiteral("lai"), Qt::Key_Return);
    ASSERT_EQ(page->panier().size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), recherche) << "each addition gives the focus back";
    EXPECT_EQ(page->panneauProduits()->texteRecherche(), QString());
    // Enter in a field that shows every product, none highlighted, adds nothing.
    taper(QString(), Qt::Key_Return);
    EXPECT_EQ(page->panier().size(), 3);
    test::capturer(page.get(), QStringLiteral("caisse-pro-trois-lignes-fr"));
    // Switched while the page is open, to check that its texts follow without reopening it.
    test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    EXPECT_EQ(page->panneauPanier()->labelNombre()->text(), QStringLiteral("3 item(s)"));
    test::capturer(page.get(), QStringLiteral("caisse-pro-trois-lignes-en"));
    test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    // Puts the start of the Tab walk at a known place after the captures and the language changes.
    recherche->setFocus();

    // Tab walks the screen in its order; Down picks the first mode, "Espèces".
    QList<QWidget*> parcours;
    QComboBox* paiement = page->selecteurPaiement()->comboBox();
    // The bound ends the loop if the focus chain never reaches the payment field; the assertion
    // after it then reports the failure.
    for (int i = 0; i < 60 && QApplication::focusWidget() != paiement; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        parcours << QApplication::focusWidget();
    }
    ASSERT_EQ(QApplication::focusWidget(), paiement);
    const qsizetype grille = parcours.indexOf(page->panneauProduits()->grille());
    const qsizetype client = parcours.indexOf(page->selecteurClient()->comboBox());
    // indexOf gives -1 for a widget the walk missed, which would make the order comparisons below
    // pass or fail for the wrong reason.
    ASSERT_GE(grille, 0);
    ASSERT_GE(client, 0);
    EXPECT_LT(grille, client);
    EXPECT_FALSE(parcours.contains(page->boutonValider())) << "the walk went round past Encaisser";
    // The cart's buttons come between the products and the customer, line after line.
    qsizetype precedent = grille;
    for (const qint64 id : {savon, riz, lait}) {
        QWidget* carte = page->panneauPanier()->carte(id);
        ASSERT_NE(carte, nullptr);
        // Takes the first widget of the card that the walk reached. Its place must come after the
        // previous card's and before the customer field.
        const auto dansLaCarte = std::find_if(parcours.cbegin(), parcours.cend(),
                                              [carte](QWidget* w) { return carte->isAncestorOf(w); });
        ASSERT_NE(dansLaCarte, parcours.cend()) << id;
        const qsizetype rang = dansLaCarte - parcours.cbegin();
        EXPECT_GT(rang, precedent) << id;
        EXPECT_LT(rang, client) << id;
        precedent = rang;
    }
    // No mode is selected at first, so one press of Down lands on the first entry.
    QTest::keyClick(paiement, Qt::Key_Down);
    EXPECT_EQ(page->modePaiement(), QStringLiteral("ESPECES"));
    for (int i = 0; i < 10 && QApplication::focusWidget() != page->boutonValider(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), page->boutonValider());
    // 1500 + 12000 + 800 = 14300, one unit of each product.
    EXPECT_EQ(page->boutonValider()->text(), QStringLiteral("Encaisser 14 300 FCFA"));

    QTest::keyClick(page->boutonValider(), Qt::Key_Return);
    ChoiceDialog* confirmation = dialogue(QStringLiteral("caisse-pro-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    ASSERT_NE(confirmation->focusWidget(), nullptr);
    // Return goes to the widget the dialog focuses by itself, so this also checks that the dialog
    // opens ready to confirm.
    QTest::keyClick(confirmation->focusWidget(), Qt::Key_Return);
    test::finirTaches();
    QCoreApplication::processEvents();

    ASSERT_EQ(compter(QStringLiteral("ventes_groupes")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT modePaiement FROM ventes_groupes"))->toString(),
              QStringLiteral("ESPECES"));
    QStringList lignes;
    for (const QVariantMap& l :
         db().rawQuery(QStringLiteral("SELECT produitId, quantite FROM ventes ORDER BY produitId"))) {
        // Written as product×quantity, so that one comparison covers which products were sold, how
        // many of each, and that no further line exists. The order by id is the order of
        // insertion.
        lignes << QStringLiteral("%1×%2")
                      .arg(l.value(QStringLiteral("produitId")).toLongLong())
                      .arg(l.value(QStringLiteral("quantite")).toDouble());
    }
    EXPECT_EQ(lignes, (QStringList{QStringLiteral("%1×1").arg(savon), QStringLiteral("%1×1").arg(riz),
                                   QStringLiteral("%1×1").arg(lait)}));
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse WHERE montant = 14300"))->toInt(),
        1);
}

// Left and Right from the search field move the grid's highlight once the cursor stands at
// that end of the text; inside the text they move the cursor.
TEST_F(CaisseProTest, LeftAndRightFromTheSearchFieldMoveTheHighlightAtTheEdgeOfTheText) {
    // The three names all contain av, so the grid still has tiles to move between once that text
    // is typed.
    produit({.nom = QStringLiteral("Savon")});
    produit({.nom = QStringLiteral("Lavande")});
    produit({.nom = QStringLiteral("Cavalier")});
    ouvrir();
    QLineEdit* recherche = page->panneauProduits()->recherche()->lineEdit();
    recherche->setFocus();
    TileGridView* grille = page->panneauProduits()->grille();
    QTest::keyClick(recherche, Qt::Key_Right);
    // The first Right may only select a tile or may already move, depending on whether one was
    // highlighted. The second press makes sure that one is, and the comparisons are relative to
    // it.
    if (!grille->currentIndex().isValid()) {
        QTest::keyClick(recherche, Qt::Key_Right);
    }
    ASSERT_TRUE(grille->currentIndex().isValid());
    const int depart = grille->currentIndex().row();
    // The field is empty, so the cursor stands at both ends and either arrow moves the highlight.
    QTest::keyClick(recherche, Qt::Key_Right);
    EXPECT_EQ(grille->currentIndex().row(), depart + 1);
    QTest::keyClick(recherche, Qt::Key_Left);
    EXPECT_EQ(grille->currentIndex().row(), depart);
    EXPECT_EQ(QApplication::focusWidget(), recherche);

    QTest::keyClicks(recherche, QStringLiteral("av"));
    test::finirTaches();
    ASSERT_GE(grille->model()->rowCount(), 2);
    // Typing leaves the cursor at position 2, the end. The highlight is set to 0 so that the steps
    // below start from known places.
    grille->setCurrentIndex(grille->model()->index(0, 0));
    // The cursor is not at the start, so Left moves it from 2 to 1 and the grid does not move. The
    // first Right brings it back to 2, and only the second moves the highlight.
    QTest::keyClick(recherche, Qt::Key_Left);
    EXPECT_EQ(recherche->cursorPosition(), 1);
    EXPECT_EQ(grille->currentIndex().row(), 0);
    QTest::keyClick(recherche, Qt::Key_Right);
    EXPECT_EQ(recherche->cursorPosition(), 2);
    EXPECT_EQ(grille->currentIndex().row(), 0);
    QTest::keyClick(recherche, Qt::Key_Right);
    EXPECT_EQ(grille->currentIndex().row(), 1);
    EXPECT_EQ(recherche->text(), QStringLiteral("av"));
}

TEST_F(CaisseProTest, ARecordedCashSaleClearsTheCartReachesTheDetailAndCloses) {
    const qint64 id = produit({.codeBarres = QStringLiteral("3017620422003")});
    ouvrirCaisse();
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    // 3 × 1500 = 4500, the amount expected in the question and in the register movement.
    page->definirQuantite(0, 3);
    page->choisirModePaiement(QStringLiteral("ESPECES"));
    QTest::mouseClick(page->boutonValider(), Qt::LeftButton);
    ChoiceDialog* confirmation = dialogue(QStringLiteral("caisse-pro-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    // One line of three units: one article in the question, three in the header.
    EXPECT_EQ(confirmation->labelMessage()->text(),
              QStringLiteral("Confirmer cette vente de 1 article(s) pour 4 500 FCFA ?"));
    cliquer(confirmation, QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    QCoreApplication::processEvents();

    EXPECT_TRUE(page->panier().isEmpty());
    // The cart is empty but the page still counts as recording: nothing new can be started until
    // the after-sale question is answered.
    EXPECT_TRUE(page->enregistrementEnCours());
    ASSERT_EQ(compter(QStringLiteral("ventes_groupes")), 1);
    const QString reference = db().scalar(QStringLiteral("SELECT reference FROM ventes_groupes"))->toString();
    EXPECT_EQ(barre(page.get()), QStringLiteral("Vente %1 enregistrée.").arg(reference));
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse WHERE montant = 4500"))->toInt(),
        1);
    ChoiceDialog* apres = dialogue(QStringLiteral("caisse-pro-apres-vente"));
    ASSERT_NE(apres, nullptr);
    EXPECT_EQ(apres->labelTitre()->text(), QStringLiteral("Vente enregistrée"));
    EXPECT_EQ(apres->labelMessage()->text(),
              QStringLiteral("Vente enregistrée. Action suivante : %1").arg(reference));
    QStringList boutons;
    for (auto* b : apres->findChildren<ZelvanButton*>()) {
        boutons << b->text();
    }
    EXPECT_EQ(boutons, (QStringList{QStringLiteral("Voir le reçu"), QStringLiteral("Partager"),
                                    QStringLiteral("Imprimer"), QStringLiteral("Terminer")}));
    // Enter and the key focus both name "Terminer".
    auto* terminer = apres->findChild<ZelvanButton*>(QStringLiteral("caisse-pro-terminer"));
    ASSERT_NE(terminer, nullptr);
    EXPECT_TRUE(terminer->isDefault());
    // The dialog must open on the choice that does nothing further, so a stray Return neither
    // prints nor shares.
    EXPECT_EQ(apres->focusWidget(), terminer);
    test::capturer(page.get(), QStringLiteral("caisse-pro-apres-vente"), apres);
    cliquer(apres, QStringLiteral("caisse-pro-voir-recu"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(doubles.detail.has_value());
    EXPECT_EQ(doubles.detail->reference, reference);
    // The checkout stays open behind the receipt and closes only when the detail page reports that
    // it is finished.
    EXPECT_FALSE(page->estFermee());
    doubles.finDetail();
    EXPECT_TRUE(page->estFermee());
    EXPECT_EQ(resultat(), true);
}

TEST_F(CaisseProTest, FinishClosesWithTrueAndTheCreditSaleKeepsItsCustomer) {
    const qint64 id = produit({});
    const qint64 awa = client(QStringLiteral("Awa"));
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    page->selectionnerClient(awa);
    // A credit sale needs a customer and no register. It has to leave a debt in creances_clients
    // besides the sale.
    page->choisirModePaiement(QStringLiteral("CREDIT"));
    page->confirmerEtValider();
    test::finirTaches();
    cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    QCoreApplication::processEvents();
    cliquer(dialogue(QStringLiteral("caisse-pro-apres-vente")), QStringLiteral("caisse-pro-terminer"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->estFermee());
    EXPECT_EQ(resultat(), true);
    // Finishing opens no detail page, so the double was never asked.
    EXPECT_FALSE(doubles.detail.has_value());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT clientNom FROM ventes_groupes"))->toString(),
              QStringLiteral("Awa"));
    EXPECT_EQ(compter(QStringLiteral("creances_clients")), 1);
}

TEST_F(CaisseProTest, ConfirmationListsNearExpiryWarnings) {
    const qint64 id = produit({.nom = QStringLiteral("Yaourt"), .suiviLots = true});
    // Three days ahead, counted from the current date, so that the lot stays close to its expiry
    // whenever the test runs.
    const QString demain = QDate::currentDate().addDays(3).toString(Qt::ISODate);
    // The lot holds 10 units, written as 20 half units, which matches the product's default stock.
    db().rawInsert(
        QStringLiteral("INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, dateEntree, "
                       "datePeremption, prixAchat, statut, dateCreation, dateModification, entrepriseId, "
                       "etablissementId, quantiteDisponibleX2) VALUES ('lot-1', ?, 'L-07', 10, '2026-01-10', "
                       "?, 500, 'actif', '2026-01-10', '2026-01-10', 1, 1, 20)"),
        {id, demain});
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    page->choisirModePaiement(QStringLiteral("CARTE_BANCAIRE"));
    page->confirmerEtValider();
    test::finirTaches();
    ChoiceDialog* confirmation = dialogue(QStringLiteral("caisse-pro-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    ASSERT_NE(confirmation->findChild<QWidget*>(QStringLiteral("caisse-pro-peremption")), nullptr);
    const auto lignes = confirmation->findChildren<QLabel*>(QStringLiteral("caisse-pro-peremption-ligne"));
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_TRUE(lignes.first()->text().startsWith(QStringLiteral("• ")));
    EXPECT_TRUE(lignes.first()->text().contains(QStringLiteral("L-07")));
    // Plain text, so that markup characters in a product or lot name are shown as they are and not
    // interpreted.
    EXPECT_EQ(lignes.first()->textFormat(), Qt::PlainText);
    capturerTel(confirmation, QStringLiteral("caisse-pro-confirmation-avertissements"));
    cliquer(confirmation, QStringLiteral("caisse-pro-retour"));
}

TEST_F(CaisseProTest, RecordingFailuresShowTheRefusalOrTheFixedText) {
    const qint64 id = produit({});
    // A refusal by the sale service shows its own sentence. An unexpected database error shows a
    // fixed text, and the trigger's words do not reach the cashier.
    const struct {
        const char* nom;
        std::function<void()> saboter;
        const char* message;
    } cas[] = {
        {"a refusal of the sale service",
         [id] {
             db().execute(QStringLiteral("UPDATE produits SET stock = 0, stockX2 = 0 WHERE id = ?"), {id});
         },
         "Stock insuffisant pour Savon (disponible : 0.0)."},
        {"any other failure",
         [] {
             db().execute(QStringLiteral("CREATE TRIGGER panne BEFORE INSERT ON details_ventes "
                                         "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
         },
         "Échec de l’enregistrement de la vente ; le stock n’a pas été modifié."},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Undoes the previous case: the stock goes back to 10 units, in both columns, and the
        // trigger is removed before the page is opened.
        db().execute(QStringLiteral("UPDATE produits SET stock = 10, stockX2 = 20"));
        db().execute(QStringLiteral("DROP TRIGGER IF EXISTS panne"));
        ouvrir();
        page->ajouterProduit(lireProduit(id));
        page->choisirModePaiement(QStringLiteral("CARTE_BANCAIRE"));
        page->confirmerEtValider();
        test::finirTaches();
        ChoiceDialog* confirmation = dialogue(QStringLiteral("caisse-pro-confirmation"));
        ASSERT_NE(confirmation, nullptr);
        // Sold out, or broken, while the question was on screen.
        c.saboter();
        cliquer(confirmation, QStringLiteral("caisse-pro-confirmer"));
        test::finirTaches();
        QCoreApplication::processEvents();
        EXPECT_EQ(barre(page.get()), QString::fromUtf8(c.message));
        EXPECT_EQ(couleur(page.get()), MessageBar::Kind::Error);
        EXPECT_FALSE(page->enregistrementEnCours());
        // The cart survives a failed recording, so the cashier can try again without entering it
        // anew.
        EXPECT_EQ(page->panier().size(), 1);
        EXPECT_FALSE(page->estFermee());
        EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 0);
        page.reset();
    }
    db().execute(QStringLiteral("DROP TRIGGER IF EXISTS panne"));
}

TEST_F(CaisseProTest, APriceChangedUnderTheCartIsRefusedAndTheLineTakesTheStoredPrice) {
    const qint64 id = produit({});
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    page->definirQuantite(0, 2);
    page->choisirModePaiement(QStringLiteral("CARTE_BANCAIRE"));
    // The cart line still holds 1500 from the product read earlier, so the check before the
    // confirmation finds a difference.
    db().execute(QStringLiteral("UPDATE produits SET prixVente = 1750 WHERE id = ?"), {id});
    page->confirmerEtValider();
    test::finirTaches();
    EXPECT_EQ(barre(page.get()),
              QStringLiteral("Le prix de Savon a changé : 1500 → 1750. Vérifiez le panier."));
    EXPECT_EQ(couleur(page.get()), MessageBar::Kind::Error);
    EXPECT_EQ(dialogue(QStringLiteral("caisse-pro-confirmation")), nullptr);
    ASSERT_EQ(page->panier().size(), 1);
    // The line takes the stored price and keeps its quantity of 2 units, which is 4 half units.
    // The refusal thus corrects the cart, and the cashier only has to look and validate again.
    EXPECT_EQ(page->panier().first().produit.prixVente, 1750.0);
    EXPECT_EQ(page->panier().first().quantiteX2.valeurX2, 4);
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 0);

    // Validated again, the sale goes through at the stored price.
    page->confirmerEtValider();
    test::finirTaches();
    cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    QCoreApplication::processEvents();
    // 2 × 1750 = 3500, so the sale uses the new price.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT montantTotal FROM ventes_groupes"))->toDouble(), 3500.0);
}

TEST_F(CaisseProTest, TwoActivationsOfTheConfirmationRecordOneSale) {
    const qint64 id = produit({});
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    page->choisirModePaiement(QStringLiteral("CARTE_BANCAIRE"));
    page->confirmerEtValider();
    test::finirTaches();
    ChoiceDialog* confirmation = dialogue(QStringLiteral("caisse-pro-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    auto* bouton = confirmation->findChild<QAbstractButton*>(QStringLiteral("caisse-pro-confirmer"));
    ASSERT_NE(bouton, nullptr);
    // What a key repeat or an accessibility action does: two presses before the dialog goes.
    bouton->click();
    bouton->click();
    QCoreApplication::processEvents();
    test::finirTaches();
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 1);
    // One stock movement as well as one sale: the second press must not take the stock twice.
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 1);
}

TEST_F(CaisseProTest, AFailureAfterTheRecordingSaysTheSaleIsSavedInOrange) {
    const qint64 id = produit({});
    // The raw database text, kept in a variable so that the test can check that it never appears
    // on screen.
    const QString sqlite = QStringLiteral("no such table: recus");
    const struct {
        const char* nom;
        const char* langue;
        std::function<void()> echec;
        const char* message;
    } cas[] = {
        {"the database, in French", "fr", [sqlite] { throw DatabaseException(sqlite, 1); },
         "Vente %1 enregistrée, mais l’étape suivante a échoué : La base de données est momentanément "
         "indisponible. Réessayez."},
        {"the database, in English", "en", [sqlite] { throw DatabaseException(sqlite, 1); },
         "Sale %1 saved, but the next step failed: The database is temporarily unavailable. Try again."},
        {"a failure of this system keeps its sentence", "fr",
         [] { throw StateError(QStringLiteral("Le reçu est indisponible.")); },
         "Vente %1 enregistrée, mais l’étape suivante a échoué : Le reçu est indisponible."},
        {"a foreign failure says nothing of its text", "fr",
         [] { throw std::runtime_error("page introuvable"); },
         "Vente %1 enregistrée, mais l’étape suivante a échoué : L’opération a échoué. Aucune modification "
         "non validée n’a été enregistrée. Réessayez."},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        test::servicesCourants().core().reglages().languageNotifier().setValue(QString::fromUtf8(c.langue));
        // The detail double throws this when the receipt is opened, which is after the sale has
        // been stored.
        doubles.echecDetail = c.echec;

        ouvrir();
        page->ajouterProduit(lireProduit(id));
        page->choisirModePaiement(QStringLiteral("CHEQUE"));
        page->confirmerEtValider();
        test::finirTaches();
        cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
        test::finirTaches();
        QCoreApplication::processEvents();
        cliquer(dialogue(QStringLiteral("caisse-pro-apres-vente")), QStringLiteral("caisse-pro-voir-recu"));
        QCoreApplication::processEvents();
        // Each case records a sale of its own in the same database, so the latest one is read.
        const QString reference =
            db().scalar(QStringLiteral("SELECT reference FROM ventes_groupes ORDER BY id DESC LIMIT 1"))
                ->toString();
        EXPECT_EQ(barre(page.get()), QString::fromUtf8(c.message).arg(reference));
        EXPECT_FALSE(barre(page.get()).contains(sqlite));
        EXPECT_EQ(couleur(page.get()), MessageBar::Kind::Warning);
        // The sale exists, so the page closes with true in spite of the failure; staying open
        // would invite the cashier to sell the same cart again.
        EXPECT_TRUE(page->estFermee());
        EXPECT_EQ(resultat(), true);
        if (MessageBar* bar = MessageBar::of(page.get(), false)) {
            bar->dismiss();
        }
        page.reset();
    }
}

// ---- Panels on their own ----

TEST(PanierQuantityField, ReadsAndWritesHalfUnits) {
    // No value means that the text is not a quantity to sell: zero, a negative number, 0,3 or a
    // lone comma. An unfinished 1, reads as 1, so typing on towards 1,5 is not interrupted.
    const struct {
        const char* texte;
        std::optional<double> quantite;
    } cas[] = {{"1,5", 1.5},        {"1.5", 1.5},          {"2", 2.0},         {"0,5", 0.5},
               {"0", std::nullopt}, {"0,3", std::nullopt}, {"", std::nullopt}, {"1,", 1.0},
               {",", std::nullopt}, {"-1", std::nullopt}};
    for (const auto& c : cas) {
        EXPECT_EQ(PanierQuantityField::lireQuantite(QString::fromUtf8(c.texte)), c.quantite) << c.texte;
    }
    // Whole numbers are shown without decimals, and halves with a comma.
    EXPECT_EQ(PanierQuantityField::texteQuantite(2), QStringLiteral("2"));
    EXPECT_EQ(PanierQuantityField::texteQuantite(2.5), QStringLiteral("2,5"));
}

TEST(PanierQuantityField, KeepsWhatIsTypedWhileFocusedAndRestoresOnRefusal) {
    QWidget fenetre;
    // A second field that can take the focus, since the tested field restores its text on losing
    // it.
    auto* autre = new QLineEdit(&fenetre);
    QList<double> proposees;
    // The callback records each proposal and accepts up to 5, so 4,5 is taken and 9 is refused.
    auto* champ = new PanierQuantityField(
        2,
        [&](double q) {
            proposees << q;
            return q <= 5;
        },
        true, &fenetre);
    champ->move(0, 40);
    fenetre.show();
    fenetre.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));
    QLineEdit* edit = champ->lineEdit();
    EXPECT_EQ(edit->objectName(), QStringLiteral("panier-quantity-field"));
    EXPECT_EQ(edit->text(), QStringLiteral("2"));
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("4a,5"));
    EXPECT_EQ(edit->text(), QStringLiteral("4,5"));
    // "4," already reads as 4; the refused letter never reaches the text.
    EXPECT_EQ(proposees, (QList<double>{4, 4, 4.5}));
    // A new value from outside while typing leaves the text alone.
    champ->setValeur(4.5);
    // Puts an unfinished text in the focused field; the new value of 3 must be kept without
    // overwriting it.
    edit->setText(QStringLiteral("4,"));
    champ->setValeur(3);
    EXPECT_EQ(edit->text(), QStringLiteral("4,"));
    edit->clear();
    // 9 is above the limit and is refused, so the field goes back to the current value, the 3 set
    // from outside.
    QTest::keyClicks(edit, QStringLiteral("9"));
    EXPECT_EQ(edit->text(), QStringLiteral("3"));
    edit->clear();
    // 0,3 is left in place while the field has the focus, as the start of something longer
    // perhaps. Moving the focus away restores 3.
    QTest::keyClicks(edit, QStringLiteral("0,3"));
    EXPECT_EQ(edit->text(), QStringLiteral("0,3"));
    autre->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("3"));
    // Without the focus, a value from outside shows at once.
    champ->setValeur(1.5);
    EXPECT_EQ(edit->text(), QStringLiteral("1,5"));
    champ->setModifiable(false);
    EXPECT_FALSE(edit->isEnabled());
}

TEST(CaisseProPanierPanel, EmptyViewTextsAndItsShortForm) {
    CaisseProPanierPanel panneau(ImagesProduits(QDir::tempPath()), {});
    panneau.resize(400, 500);
    // isVisible() is false for children of a hidden window, so the panel has to be shown first.
    panneau.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panneau.videAffiche());
    EXPECT_EQ(panneau.labelNombre()->text(), QStringLiteral("0 article(s)"));
    EXPECT_EQ(panneau.labelTotal()->text(), QStringLiteral("0 FCFA"));
    EXPECT_TRUE(panneau.findChild<QLabel*>(QStringLiteral("panier-vide-titre"))->isVisible());
    EXPECT_FALSE(panneau.findChild<QLabel*>(QStringLiteral("panier-vide-court"))->isVisible());
    // At this height the panel swaps the title for the single short line.
    panneau.resize(400, 230);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panneau.findChild<QLabel*>(QStringLiteral("panier-vide-titre"))->isVisible());
    EXPECT_EQ(panneau.findChild<QLabel*>(QStringLiteral("panier-vide-court"))->text(),
              QStringLiteral("Vider le panier"));
    EXPECT_TRUE(panneau.findChild<QLabel*>(QStringLiteral("panier-vide-court"))->isVisible());
}

TEST(CaisseProPanierPanel, FiguresOfTheLines) {
    Produit p;
    p.prixVente = 1000;
    p.stock = 7.5;
    // The quantities are in half units: 2 + 1 + 4 = 7 halves, or 3.5 articles, and 25 halves are
    // 12.5. At 1000 each that gives 3500 and 12500.
    const struct {
        QList<qint64> demiUnites;
        const char* nombre;
        const char* total;
    } cas[] = {{{2, 1, 4}, "3,5", "3 500 FCFA"}, {{25}, "12,5", "12 500 FCFA"}, {{}, "0", "0 FCFA"}};
    for (const auto& c : cas) {
        QList<LignePanier> lignes;
        double total = 0;
        for (int i = 0; i < c.demiUnites.size(); ++i) {
            p.id = i + 1;
            lignes << LignePanier(p, QuantiteX2(c.demiUnites[i]));
            total += lignes.last().sousTotal();
        }
        EXPECT_EQ(CaisseProPanierPanel::texteNombreArticles(lignes), QString::fromUtf8(c.nombre));
        EXPECT_EQ(CaisseProPanierPanel::texteTotal(total), QString::fromUtf8(c.total));
    }
    // The stock text keeps one decimal and a dot, unlike the article count, which uses a comma and
    // drops a zero decimal.
    EXPECT_EQ(CaisseProPanierPanel::texteStock(12), QStringLiteral("12.0"));
    EXPECT_EQ(CaisseProPanierPanel::texteStock(7.5), QStringLiteral("7.5"));
}

TEST(ImageProduit, CoversWithAStoredPictureAndFallsBackOtherwise) {
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("savon.png"));
    // A wide picture for a square view. To cover 58 × 58, its height of 40 is scaled by 1.45,
    // which makes it 174 wide, and the sides are cut.
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(chemin));
    // Three ways to have no picture: an empty path, a file removed after it was saved, and a file
    // that exists but holds no image.
    const QString supprime = dossier.filePath(QStringLiteral("parti.png"));
    ASSERT_TRUE(image.save(supprime));
    QFile::remove(supprime);
    const QString abime = dossier.filePath(QStringLiteral("abime.png"));
    QFile f(abime);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pas une image");
    f.close();
    const ImagesProduits images(dossier.path());
    const struct {
        QString chemin;
        bool image;
    } cas[] = {{chemin, true}, {QString(), false}, {supprime, false}, {abime, false}};
    for (const auto& c : cas) {
        Produit p;
        p.imagePath = c.chemin;
        ImageProduit vue(p, images);
        EXPECT_EQ(vue.afficheImage(), c.image) << c.chemin.toStdString();
        EXPECT_EQ(vue.size(), QSize(58, 58));
        if (c.image) {
            // Cropped to fill: the corners' inner pixels are the picture's, not the background.
            const QImage rendu = vue.grab().toImage();
            // Points near the top and bottom edges. A picture fitted inside the square would be
            // about 19 high and leave the background showing here.
            EXPECT_EQ(QColor(rendu.pixel(29, 4)), QColor(Qt::red));
            EXPECT_EQ(QColor(rendu.pixel(29, 53)), QColor(Qt::red));
        }
    }
}

TEST(CaisseProEntete, TextsActionsAndLayout) {
    int scans = 0;
    int annulations = 0;
    CaisseProEntete entete(
        {.onScanContinu = [&] { ++scans; }, .onAnnulerDernierScan = [&] { ++annulations; }});
    entete.resize(800, 80);
    entete.show();
    // The header shows what it is given and computes nothing: the state carries count, total and
    // flags.
    entete.setEtat({.nombreArticles = 1, .total = 1234567, .peutAnnulerDernierScan = false});
    EXPECT_EQ(entete.labelSousTitre()->text(), QStringLiteral("1 article(s) dans le panier"));
    EXPECT_EQ(entete.labelTotal()->text(), QStringLiteral("1 234 567 FCFA"));
    EXPECT_FALSE(entete.boutonAnnulerDernierScan()->isEnabled());
    EXPECT_FALSE(entete.indicateur()->isVisible());
    EXPECT_TRUE(entete.surUneLigne());
    QTest::mouseClick(entete.boutonScanContinu(), Qt::LeftButton);
    EXPECT_EQ(scans, 1);
    // An undo is available, yet recording takes precedence and both buttons are disabled.
    entete.setEtat(
        {.nombreArticles = 0, .total = 0, .enregistrementEnCours = true, .peutAnnulerDernierScan = true});
    EXPECT_EQ(entete.labelTotal()->text(), QStringLiteral("0 FCFA"));
    EXPECT_FALSE(entete.boutonScanContinu()->isEnabled());
    EXPECT_FALSE(entete.boutonAnnulerDernierScan()->isEnabled());
    EXPECT_TRUE(entete.indicateur()->isVisible());
    // The fields not named return to their defaults, which ends the recording state and makes the
    // undo button usable.
    entete.setEtat({.peutAnnulerDernierScan = true});
    QTest::mouseClick(entete.boutonAnnulerDernierScan(), Qt::LeftButton);
    EXPECT_EQ(annulations, 1);
    entete.resize(600, 120);
    QCoreApplication::processEvents();
    // Too narrow for one line, the buttons still need to say what they do, hence the tooltip and
    // the accessible names.
    EXPECT_FALSE(entete.surUneLigne());
    EXPECT_EQ(entete.boutonScanContinu()->toolTip(), QStringLiteral("Scan continu"));
    EXPECT_EQ(entete.boutonAnnulerDernierScan()->accessibleName(), QStringLiteral("Annuler le dernier scan"));
    EXPECT_EQ(entete.boutonAnnulerVente()->accessibleName(), QStringLiteral("Annuler la vente"));
}

TEST_F(CaisseProTest, OwnPagesOpenOnTheNavigator) {
    const qint64 riz = produit({.nom = QStringLiteral("Riz"), .suiviLots = true});
    QStackedWidget pile;
    Navigator navigateur(&pile);
    // A blank first page, so the checkout has something beneath it and the final depth of 1 means
    // that it alone was closed.
    navigateur.push(new QWidget);
    // Uses the real openings instead of the doubles, so the pages pushed on the navigator are the
    // ones the program shows.
    auto* caisse = new AjouterVentePage(test::pagesCourantes(), ImagesProduits(services.dossier()),
                                        ouverturesCaissePro(test::pagesCourantes()));
    // Filled when the checkout closes. It stays empty as long as the page is open, even beneath
    // another page.
    std::optional<QVariant> rendu;
    navigateur.push(caisse, [&](const QVariant& r) { rendu = r; });
    pile.resize(1200, 800);
    pile.show();
    QCoreApplication::processEvents();
    caisse->ajouterProduit(lireProduit(riz));

    // Lots, new customer, register: each its own page; going back changes nothing.
    caisse->choisirLotsManuellement(0);
    EXPECT_NE(qobject_cast<SelectionLotsVentePage*>(navigateur.current()), nullptr);
    navigateur.pop();
    // Leaving the lot page without a choice keeps the automatic selection.
    EXPECT_EQ(caisse->panier().first().modeSelectionLots, ModeSelectionLots::fefo);
    caisse->ajouterNouveauClient();
    test::finirTaches();
    EXPECT_NE(qobject_cast<AjouterClientPage*>(navigateur.current()), nullptr);
    navigateur.pop();
    EXPECT_FALSE(caisse->clientSelectionneId().has_value());
    caisse->choisirModePaiement(QStringLiteral("ESPECES"));
    caisse->confirmerEtValider();
    test::finirTaches();
    // No register is open, so the cash sale is refused with a bar whose button leads to the
    // register page.
    QTest::mouseClick(MessageBar::of(caisse)->actionButton(), Qt::LeftButton);
    EXPECT_NE(qobject_cast<CaissePage*>(navigateur.current()), nullptr);
    navigateur.pop();

    // A lot-tracked product without lots is refused before any question.
    caisse->choisirModePaiement(QStringLiteral("CARTE_BANCAIRE"));
    caisse->confirmerEtValider();
    test::finirTaches();
    EXPECT_TRUE(barre(caisse).startsWith(QStringLiteral("Impossible de vendre Riz")))
        << barre(caisse).toStdString();
    EXPECT_EQ(caisse->dialogueConfirmation(), nullptr);

    // A recorded sale shows its detail, and leaving it closes the checkout with true.
    caisse->retirerLigne(0);
    // Replaced by a product without lot tracking, which can be sold with the stock it has.
    caisse->ajouterProduit(lireProduit(produit({})));
    caisse->confirmerEtValider();
    test::finirTaches();
    cliquer(caisse->dialogueConfirmation(), QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    test::attendre([&] { return caisse->dialogueApresVente() != nullptr; });
    cliquer(caisse->dialogueApresVente(), QStringLiteral("caisse-pro-voir-recu"));
    QCoreApplication::processEvents();
    auto* detail = qobject_cast<DetailVentePage*>(navigateur.current());
    ASSERT_NE(detail, nullptr);
    // The detail page is on top and the sale is recorded, but the checkout has not yet given its
    // result.
    EXPECT_FALSE(rendu.has_value());
    detail->fermer();
    test::attendre([&] { return rendu.has_value(); });
    ASSERT_TRUE(rendu.has_value());
    EXPECT_EQ(*rendu, QVariant(true));
    EXPECT_EQ(navigateur.depth(), 1);
}

// ---- The sales list's way in ----

TEST_F(CaisseProTest, SalesListOpensTheCheckoutUnderItsRightAndReloadsAfterASale) {
    const qint64 id = produit({});
    // The case without the right comes first and ends at the hidden button, so the single sale
    // counted at the end comes from the second pass.
    for (const bool droit : {false, true}) {
        QStringList droits = droitsCaissier();
        if (!droit) {
            droits.removeAll(QStringLiteral("ventes.creer"));
        }
        publier(droits);
        QStackedWidget pile;
        Navigator navigateur(&pile);
        auto* liste = new VentesPage(test::servicesCourants().ventes().ventes(),
                                     test::servicesCourants().securite().contexteSecurite());
        // Set by the factory, which runs when the button is clicked; still null afterwards would
        // mean that the button opened nothing.
        AjouterVentePage* caisse = nullptr;
        liste->setFabriqueCaissePro([&]() -> QWidget* {
            caisse = new AjouterVentePage(test::pagesCourantes(), ImagesProduits(services.dossier()),
                                          doubles.ouvertures());
            return caisse;
        });
        navigateur.push(liste);
        pile.resize(1024, 768);
        pile.show();
        QCoreApplication::processEvents();
        ASSERT_NE(liste->boutonCaissePro(), nullptr);
        EXPECT_EQ(liste->boutonCaissePro()->isVisible(), droit);
        if (!droit) {
            continue;
        }
        EXPECT_EQ(liste->boutonCaissePro()->text(), QStringLiteral("Caisse Pro"));
        test::capturer(&pile, QStringLiteral("ventes-caisse-pro"));
        QTest::mouseClick(liste->boutonCaissePro(), Qt::LeftButton);
        ASSERT_NE(caisse, nullptr);
        ASSERT_EQ(navigateur.depth(), 2);
        caisse->ajouterProduit(lireProduit(id));
        caisse->choisirModePaiement(QStringLiteral("CARTE_BANCAIRE"));
        caisse->confirmerEtValider();
        test::finirTaches();
        cliquer(caisse->dialogueConfirmation(), QStringLiteral("caisse-pro-confirmer"));
        test::finirTaches();
        test::attendre([&] { return caisse->dialogueApresVente() != nullptr; });
        cliquer(caisse->dialogueApresVente(), QStringLiteral("caisse-pro-terminer"));
        // Waits for both the return to the list and the end of its reload; checking the depth
        // alone could read the list before the new sale is in it.
        ASSERT_TRUE(test::attendre([&] { return navigateur.depth() == 1 && !liste->chargement(); }));
        EXPECT_EQ(liste->ventes().size(), 1);
    }
}

} // namespace

TEST_F(CaisseProTest, AfterTheSaleTheDocumentActionFollowsTheSettingsOrTheCashiersAnswer) {
    const qint64 id = produit({});
    // bouton is null when the settings skip the question. action is what the detail page is told
    // to do by itself, and detail says whether that page opens at all.
    struct Cas {
        const char* nom;
        bool rapide;
        const char* bouton;
        std::optional<ActionDocumentVente> action;
        bool detail;
    };
    const std::vector<Cas> cas{
        {"both quick-print switches on", true, nullptr, ActionDocumentVente::imprimerThermique, true},
        {"view the receipt", false, "caisse-pro-voir-recu", std::nullopt, true},
        {"share", false, "caisse-pro-partager", ActionDocumentVente::partager, true},
        {"print", false, "caisse-pro-imprimer", ActionDocumentVente::imprimer, true},
        {"finish", false, "caisse-pro-terminer", std::nullopt, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        DocumentVenteSettings reglages;
        reglages.utiliserThermiqueParDefaut = c.rapide;
        reglages.impressionRapideApresVente = c.rapide;
        // The saver asks for the settings right; the cashier sells without it.
        publier(droitsCaissier() + QStringList{QStringLiteral("parametres.modifier")});
        test::servicesCourants().core().reglages().enregistrerDocumentVente(reglages);
        publier(droitsCaissier());
        // The doubles belong to the fixture and live through the whole loop, so the previous
        // case's answers are cleared before they can satisfy this one.
        doubles.detail.reset();
        doubles.actionDetail.reset();
        ouvrir();
        page->ajouterProduit(lireProduit(id));
        page->choisirModePaiement(QStringLiteral("CHEQUE"));
        page->confirmerEtValider();
        test::finirTaches();
        cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
        test::finirTaches();
        if (c.bouton) {
            cliquer(dialogue(QStringLiteral("caisse-pro-apres-vente")), QString::fromLatin1(c.bouton));
        }
        // Either outcome ends the wait: the detail page was opened, or the checkout closed without
        // it.
        ASSERT_TRUE(test::attendre([&] { return doubles.detail.has_value() || page->estFermee(); }));
        EXPECT_EQ(doubles.detail.has_value(), c.detail);
        EXPECT_EQ(doubles.actionDetail, c.action);
        if (c.rapide) {
            EXPECT_EQ(page->dialogueApresVente(), nullptr);
        }
        // finDetail is not reset between cases. In the last one it still holds the callback of an
        // earlier page that has been destroyed, so c.detail has to decide whether it is called.
        if (doubles.finDetail && c.detail) {
            doubles.finDetail();
        }
        EXPECT_TRUE(page->estFermee());
        EXPECT_EQ(resultat(), true);
        page.reset();
    }
}

// ---- Mobile money: the QR step between the confirmation and the recording ----

namespace {

// The condition is placed in the query as it stands, so callers pass fixed SQL; the default counts
// all rows.
qint64 compterPaiements(const QString& condition = QStringLiteral("1")) {
    return db()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM paiements_electroniques WHERE %1").arg(condition))
        ->toLongLong();
}

} // namespace

TEST_F(CaisseProTest, OnlyAConfirmedQrPaymentRecordsTheSaleAndItsPayment) {
    // The successful answer comes last, because the first two cases expect empty tables and would
    // find its sale.
    const struct {
        const char* cas;
        std::optional<bool> reponse;
    } cas[] = {{"back arrow", std::nullopt}, {"cancel", false}, {"payment received", true}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        const qint64 id = produit({.prixVente = 5000});
        ouvrir();
        page->ajouterProduit(lireProduit(id));
        page->definirQuantite(0, 2);
        page->choisirModePaiement(ModesPaiement::mtnMobileMoney);
        doubles.qrOuvertes = 0;
        // The case is captured by reference and read on the worker; finishing the tasks inside the
        // loop body keeps it alive until then.
        doubles.reponseQr = [&c] { return c.reponse; };
        page->confirmerEtValider();
        cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
        test::finirTaches();
        EXPECT_EQ(doubles.qrOuvertes, 1);
        EXPECT_EQ(doubles.qrMode, ModesPaiement::mtnMobileMoney);
        EXPECT_DOUBLE_EQ(doubles.qrMontant, 10000);
        // The sale has no reference of its own at the QR step, so a provisional text is passed.
        EXPECT_EQ(doubles.qrReference, QStringLiteral("VENTE-EN-COURS"));
        // The comparison is with an optional: no value and false both differ from true, so the
        // back arrow and the cancellation share this branch.
        if (c.reponse != true) {
            EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 0);
            EXPECT_EQ(compterPaiements(), 0);
            EXPECT_EQ(page->panier().size(), 1);
            EXPECT_FALSE(page->enregistrementEnCours());
            page.reset();
            continue;
        }
        ASSERT_EQ(compter(QStringLiteral("ventes_groupes")), 1);
        const QString vente = db().scalar(QStringLiteral("SELECT reference FROM ventes_groupes"))->toString();
        const auto ligne = db().firstRow(QStringLiteral("SELECT * FROM paiements_electroniques")).value();
        // The payment's reference is built from the sale's, followed by sixteen digits. The sale's
        // reference is escaped because it is placed inside a pattern.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^PAY-%1-[0-9]{16}$").arg(QRegularExpression::escape(vente)))
                .match(ligne.value(QStringLiteral("reference")).toString())
                .hasMatch())
            << ligne.value(QStringLiteral("reference")).toString().toStdString();
        EXPECT_EQ(ligne.value(QStringLiteral("venteReference")).toString(), vente);
        EXPECT_EQ(ligne.value(QStringLiteral("statut")).toString(), QStringLiteral("reussi"));
        EXPECT_DOUBLE_EQ(ligne.value(QStringLiteral("montant")).toDouble(), 10000);
        EXPECT_EQ(ligne.value(QStringLiteral("canalPaiement")).toString(), QStringLiteral("QR"));
        EXPECT_EQ(ligne.value(QStringLiteral("devise")).toString(), QStringLiteral("FCFA"));
        // The signed-in user's name as the session holds it, trimmed.
        EXPECT_EQ(ligne.value(QStringLiteral("utilisateurNom")).toString(), QStringLiteral("Awa Test"));
        // Mobile money does not pass through the register, so no register movement is expected.
        EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
        EXPECT_NE(dialogue(QStringLiteral("caisse-pro-apres-vente")), nullptr);
    }
}

TEST_F(CaisseProTest, StockSoldElsewhereDuringTheConfirmationStopsBeforeTheQrStep) {
    const qint64 id = produit({.stock = 1});
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    page->choisirModePaiement(ModesPaiement::orangeMoney);
    // The double would accept the payment, so only a check made before the QR step can keep the
    // sale from being stored.
    doubles.reponseQr = [] { return std::optional<bool>(true); };
    page->confirmerEtValider();
    ChoiceDialog* confirmation = dialogue(QStringLiteral("caisse-pro-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    // The last unit goes while the question is on screen, after the first checks have passed.
    db().execute(QStringLiteral("UPDATE produits SET stock = 0, stockX2 = 0 WHERE id = ?"), {id});
    cliquer(confirmation, QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    // The customer must not be asked to pay for goods that can no longer be sold.
    EXPECT_EQ(doubles.qrOuvertes, 0);
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 0);
    EXPECT_EQ(couleur(page.get()), MessageBar::Kind::Error);
    EXPECT_FALSE(page->enregistrementEnCours());
}

TEST_F(CaisseProTest, AReceivedPaymentWhoseSaleFailsIsKeptPending) {
    const qint64 id = produit({.prixVente = 2500});
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    page->choisirModePaiement(ModesPaiement::mtnMobileMoney);
    doubles.reponseQr = [] {
        // The sale's write fails after the cashier saw the money arrive.
        db().execute(QStringLiteral("CREATE TRIGGER vente_refusee BEFORE INSERT ON ventes_groupes BEGIN "
                                    "SELECT RAISE(ABORT, 'disque plein'); END"));
        return std::optional<bool>(true);
    };
    page->confirmerEtValider();
    cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 0);
    ASSERT_EQ(compterPaiements(), 1);
    const auto ligne = db().firstRow(QStringLiteral("SELECT * FROM paiements_electroniques")).value();
    // The money has arrived without a sale to attach it to, so the payment is kept as pending,
    // with a note and the provisional reference.
    EXPECT_EQ(ligne.value(QStringLiteral("statut")).toString(), QStringLiteral("en_attente"));
    EXPECT_EQ(ligne.value(QStringLiteral("observation")).toString(),
              QStringLiteral("paiement reçu, vente non enregistrée"));
    EXPECT_EQ(ligne.value(QStringLiteral("venteReference")).toString(), QStringLiteral("VENTE-EN-COURS"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^PAY-VENTE-EN-COURS-[0-9]{16}$"))
                    .match(ligne.value(QStringLiteral("reference")).toString())
                    .hasMatch());
    // The cart is kept too, and the message is a warning rather than an error because part of the
    // operation did succeed.
    EXPECT_EQ(page->panier().size(), 1);
    EXPECT_EQ(couleur(page.get()), MessageBar::Kind::Warning);
    EXPECT_TRUE(barre(page.get()).startsWith(QStringLiteral("Paiement reçu, vente non enregistrée : ")))
        << barre(page.get()).toStdString();
    EXPECT_TRUE(barre(page.get())
                    .endsWith(QStringLiteral(
                        "Le paiement est gardé « en attente » dans l’historique des paiements.")));
    // The failure's own sentence sits inside the text without doubling its stop.
    EXPECT_FALSE(barre(page.get()).contains(QStringLiteral(".."))) << barre(page.get()).toStdString();

    // When the pending payment cannot be written either, the text names both failures.
    db().execute(
        QStringLiteral("CREATE TRIGGER paiement_refuse BEFORE INSERT ON paiements_electroniques BEGIN "
                       "SELECT RAISE(ABORT, 'disque plein'); END"));
    // A new answer is needed: the first would try to create the same trigger again, fail, and be
    // taken for the back arrow. That trigger is still in place, so the sale fails once more.
    doubles.reponseQr = [] { return std::optional<bool>(true); };
    page->confirmerEtValider();
    cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    // Still the payment from the first attempt; the second could not be written.
    EXPECT_EQ(compterPaiements(), 1);
    EXPECT_TRUE(barre(page.get()).contains(QStringLiteral("Le paiement n’a pas pu être gardé")))
        << barre(page.get()).toStdString();
}

TEST_F(CaisseProTest, ARetryThatFindsTheMobileMoneySaleStoredStillRecordsItsPayment) {
    const qint64 id = produit({.prixVente = 2500});
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    page->choisirModePaiement(ModesPaiement::mtnMobileMoney);
    doubles.reponseQr = [] { return std::optional<bool>(true); };

    // The commit's sync fails and the connection cannot be opened again to look the sale up:
    // its outcome is unknown, and the attempt's entry stays in the journal with its key. The
    // sale's connection is opened anew so that it writes through the failing file layer.
    DatabaseHelper& helper = test::servicesCourants().database();
    // Optional so that the failing file layer can be taken away in the middle of the test.
    std::optional<test::VfsDePanne> disque;
    disque.emplace();
    // The layer is installed before the database is reopened, since a connection that is already
    // open would go on using the former one.
    helper.fermerPourMaintenance();
    helper.rouvrirApresMaintenance();
    disque->echouerSyncJournal();
    disque->echouerOuverture();
    page->confirmerEtValider();
    cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    // Two faults at least, the failed sync and the failed opening; with fewer, the test would not
    // have reached the uncertain outcome it is about.
    EXPECT_GE(disque->pannesDonnees(), 2) << "the faults were never hit";
    // The connection is closed before the layer is removed and reopened after it, so no open file
    // depends on a layer that is gone.
    helper.fermerPourMaintenance();
    disque.reset();
    helper.rouvrirApresMaintenance();
    ASSERT_EQ(page->panier().size(), 1);
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 0);
    const QList<JournalTentatives::Entree> entrees =
        JournalTentatives::pourBase(helper.cheminBase()).entrees();
    // One attempt is left in the journal. Its key lets a later try recognise the sale.
    ASSERT_EQ(entrees.size(), 1);
    ASSERT_TRUE(entrees.first().tentative.has_value());
    // What the disk held after all: the sale under the attempt's key.
    const QString vente = entrees.first().tentative->cle;
    // Stores the sale through the service under that key, to play the case where the commit had
    // reached the disk after all. The service writes no successful payment, as the next check
    // shows.
    test::servicesCourants().ventes().ventes().enregistrerVenteAvecDetails(
        std::nullopt, std::nullopt, page->panier(), ModesPaiement::mtnMobileMoney, vente);
    EXPECT_EQ(compterPaiements(QStringLiteral("statut = 'reussi'")), 0);

    // The cashier tries the same cart again: the sale is found, not recorded twice, and the
    // payment the customer made gets its successful row under the stored sale.
    page->confirmerEtValider();
    cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 1);
    // 10 − 1 = 9: the stock fell once, for the sale stored above, and the retry took nothing more.
    EXPECT_DOUBLE_EQ(lireProduit(id).stock, 9);
    ASSERT_EQ(compterPaiements(QStringLiteral("statut = 'reussi'")), 1);
    const auto reussi =
        db().firstRow(QStringLiteral("SELECT * FROM paiements_electroniques WHERE statut = 'reussi'"))
            .value();
    // The payment is attached to the sale found under the key, not to a new reference.
    EXPECT_EQ(reussi.value(QStringLiteral("venteReference")).toString(), vente);
    EXPECT_DOUBLE_EQ(reussi.value(QStringLiteral("montant")).toDouble(), 2500);
    EXPECT_TRUE(page->panier().isEmpty());
}

TEST_F(CaisseProTest, AFailedPaymentRecordAfterTheSaleSaysSoInOrangeAndCloses) {
    const qint64 id = produit({});
    // Blocks the payment table from the start, so the sale goes through and only the payment
    // record fails.
    db().execute(
        QStringLiteral("CREATE TRIGGER paiement_refuse BEFORE INSERT ON paiements_electroniques BEGIN "
                       "SELECT RAISE(ABORT, 'disque plein'); END"));
    ouvrir();
    page->ajouterProduit(lireProduit(id));
    page->choisirModePaiement(ModesPaiement::orangeMoney);
    doubles.reponseQr = [] { return std::optional<bool>(true); };
    page->confirmerEtValider();
    cliquer(dialogue(QStringLiteral("caisse-pro-confirmation")), QStringLiteral("caisse-pro-confirmer"));
    test::finirTaches();
    // The sale stays although its payment could not be recorded; the two are not undone together.
    EXPECT_EQ(compter(QStringLiteral("ventes_groupes")), 1);
    EXPECT_EQ(compterPaiements(), 0);
    EXPECT_EQ(couleur(page.get()), MessageBar::Kind::Warning);
    EXPECT_TRUE(barre(page.get())
                    .startsWith(QStringLiteral(
                        "Vente enregistrée, mais l’historique des paiements n’a pas pu être mis à jour : ")))
        << barre(page.get()).toStdString();
    // The page has closed with true, because the sale is stored; the warning is what tells the
    // cashier about the missing payment record.
    EXPECT_EQ(resultat(), true);
}
