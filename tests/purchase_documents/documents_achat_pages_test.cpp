/*
 * Exercises the supplier order and goods receipt pages with GoogleTest, opening them in a test
 * window on real services and a real database. The fixture signs in a user and seeds one supplier
 * and two products, A without lots and B tracked by lot, which the tests share through its
 * members. A typical test creates an order or a receipt draft, opens a page with ouvrirEtAttendre,
 * acts on its fields and buttons, then waits on a condition before checking the page, the message
 * bar or the stored data. Rights come from the session, so connecter has to run before the page
 * under test is opened or reloaded.
 */
#include "catalogue/produit_service.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchase_documents/ui/ajouter_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/ajouter_commande_fournisseur_page.h"
#include "purchase_documents/ui/bons_reception_fournisseurs_page.h"
#include "purchase_documents/ui/choix_produit_page.h"
#include "purchase_documents/ui/commandes_fournisseurs_page.h"
#include "purchase_documents/ui/detail_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/detail_commande_fournisseur_page.h"
#include "purchase_documents/ui/documents_achat_modeles.h"
#include "purchase_documents/ui/purchase_documents_entries.h"
#include "purchasing/achat_service.h"
#include "purchasing/services_achats.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/theme/styled_label.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Full set of rights, signed in by the constructor. The menu tests expect it to yield the
// reception, modifier and supprimer entries, and finances.prix_achat is what separates it from the
// read-only set when prices are checked.
const QStringList kAdministrateur{"commandes_fournisseurs.voir",
                                  "commandes_fournisseurs.creer",
                                  "commandes_fournisseurs.modifier",
                                  "commandes_fournisseurs.supprimer_brouillon",
                                  "receptions_fournisseurs.voir",
                                  "receptions_fournisseurs.creer",
                                  "receptions_fournisseurs.modifier",
                                  "receptions_fournisseurs.supprimer_brouillon",
                                  "receptions_fournisseurs.valider",
                                  "fournisseurs.voir",
                                  "produits.voir",
                                  "finances.prix_achat"};
// Reading rights alone, with no finances.prix_achat: pages opened under it must show neither
// amounts nor editing entries. The menu test appends one right to this list to isolate its effect.
const QStringList kLectureSeule{"commandes_fournisseurs.voir", "receptions_fournisseurs.voir",
                                "fournisseurs.voir", "produits.voir"};

// Builds the state each test starts from: GoogleTest creates a new fixture object per test, so
// rows, session and window are not carried over from one test to the next.
class DocumentsAchatPagesTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    // The steps depend on each other: the user row needs a role, the session needs the user's id,
    // and the tests need the supplier and both products. Everything is written by plain SQL, so a
    // failure in the pages under test cannot disturb the setup.
    DocumentsAchatPagesTest() : racine(services.racine()) {
        // One minute on screen keeps a message readable by barre() even when a test waits for
        // other things before checking it.
        MessageBar::setDisplayDurationMs(60000);
        // The expected texts below are written in French, so the language is fixed rather than
        // left to the machine's settings.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // The result is dereferenced without a check, so the new database must already hold at
        // least one role. The lowest id is taken, which role it is does not matter here because
        // the rights come from the session.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-admin', 1, 1, 'Awa Admin', 'admin', "
                "'admin', 'h', 's', ?, 1, 0, '2026-03-05T08:00:00.000')"),
            {roleId});
        // Must follow the insertion above, since connecter puts utilisateurId into the session.
        connecter(kAdministrateur);
        fournisseurId = db().rawInsert(QStringLiteral(
            "INSERT INTO fournisseurs (nom, telephone, dateCreation, syncId, entrepriseId, "
            "etablissementId) VALUES ('Grossiste Central', '699 00 11 22', '2026-01-02T09:00:00.000', "
            "'s-1', 1, 1)"));
        // A is received without a lot while B asks for one. Many tests rely on this difference,
        // and on A coming before B in the orders they create.
        a = produit(QStringLiteral("A"), false);
        b = produit(QStringLiteral("B"), true);
    }
    // Pages are closed while the session still exists, and only then is the session emptied, so no
    // open page sees its user disappear.
    ~DocumentsAchatPagesTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    // Replaces the session with one holding exactly the given rights for the same user. Calling it
    // again in the middle of a test changes the rights without changing the author of the actions.
    void connecter(const QStringList& droits) {
        AuthResult r = test::sessionDeTest(1, {1}, droits, utilisateurId);
        // The same full name as in the user's row, because the receipt detail and the stored
        // validation are later compared with it.
        r.utilisateur.nomComplet = QStringLiteral("Awa Admin");
        racine.securite().session().setValue(r);
        // Lets whatever the session change has queued run before the caller opens a page.
        QCoreApplication::processEvents();
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    CommandeFournisseurService& commandes() { return racine.documentsAchat().commandes(); }
    BonReceptionFournisseurService& receptions() { return racine.documentsAchat().receptions(); }
    // Built anew on each call and handed to each page constructor. The services are those the
    // tests also call directly, so what a page saves can be read back at once through commandes()
    // and receptions().
    ServicesPagesDocumentsAchat pages() {
        return {commandes(),
                receptions(),
                racine.achats().fournisseurs(),
                racine.catalogue().produits(),
                racine.securite().contexteSecurite(),
                racine.horloge(),
                nullptr,
                nullptr,
                nullptr};
    }
    // Inserts a product with no stock, so the quantities found after a receipt come from that
    // receipt alone. The purchase price of 1500 is also what the order form proposes when the
    // product is picked.
    qint64 produit(const QString& nom, bool suiviLots) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, "
                "unite, entrepriseId, etablissementId) VALUES (?, 'Épicerie', 1500, 2500, 0, 0, ?, "
                "'sac', 1, 1)"),
            {nom, suiviLots ? 1 : 0});
    }
    // Fills an order line as the service expects it, with the product's name and unit copied into
    // the line. The total is computed without discount: 10 at 1500 gives 15000.
    static CommandeFournisseurLigne ligne(qint64 produitId, const QString& nom, double quantite,
                                          double prix) {
        CommandeFournisseurLigne l;
        l.produitId = produitId;
        l.produitNomHistorique = nom;
        l.uniteHistorique = QStringLiteral("sac");
        l.quantite = quantite;
        l.prixAchatPrevu = prix;
        l.totalLigne = quantite * prix;
        return l;
    }
    CommandeFournisseur commandeAB() {
        return commandes().creerBrouillon(
            std::nullopt, fournisseurId,
            {ligne(a, QStringLiteral("A"), 10, 1500), ligne(b, QStringLiteral("B"), 5, 800)},
            QStringLiteral("Livrer avant midi"), 0);
    }
    // Opens a page and returns it once its first load has ended, whether that load succeeded or
    // failed. EXPECT is used because ASSERT cannot leave a function that returns a value; a
    // timeout is therefore reported and the test goes on with the page.
    template <typename P> P* ouvrirEtAttendre(P* page) {
        ouvrir(page);
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        // Gives the event loop a little more time after the load, so work queued by its end can
        // run before the caller looks at the widgets.
        test::laisserTourner(30);
        return page;
    }
    // Whether the page closed; it is deleted once popped, so it is watched through a guard.
    static bool fermee(Page* page) {
        const QPointer<Page> garde(page);
        return test::attendre([&] { return !garde || garde->estTerminee(); });
    }
    // Keeps the second member of each pair, the entry's identifier, so menu checks do not depend
    // on the displayed text. The order is preserved and the comparisons rely on it.
    static QStringList valeurs(const QList<QPair<QString, QString>>& entrees) {
        QStringList v;
        for (const auto& [texte, valeur] : entrees)
            v << valeur;
        return v;
    }

    // Declared before racine on purpose: members are initialised in declaration order, and racine
    // is a reference obtained from this object.
    test::ServicesDeTest services;
    ApplicationServices& racine;
    qint64 utilisateurId = 0;
    qint64 fournisseurId = 0;
    qint64 a = 0;
    qint64 b = 0;
};

} // namespace

// Checks the rights at two levels: the permissions declared by the navigation entries, then what
// the pages offer to three kinds of user.
TEST_F(DocumentsAchatPagesTest, DrawerAndMenuEntriesFollowTheRights) {
    EntreesModules modules;
    enregistrerEntreesDocumentsAchat(modules);
    // Indexed by identifier so the check does not depend on the order of registration. An entry
    // that was never registered gives an empty list, which also fails the comparison.
    QMap<QString, QStringList> droits;
    for (const auto& e : modules.navigation())
        droits.insert(e.identifiant, e.permissions);
    EXPECT_EQ(droits.value(QStringLiteral("drawer-entry-purchase-orders")),
              QStringList{QStringLiteral("commandes_fournisseurs.voir")});
    EXPECT_EQ(droits.value(QStringLiteral("drawer-entry-goods-receipts")),
              QStringList{QStringLiteral("receptions_fournisseurs.voir")});

    // Created while the fixture's full rights are still in the session, since two of the users
    // below could not create it.
    const auto commande = commandeAB();
    struct Cas {
        const char* nom;
        QStringList droits;
        QStringList menuCommande;
        bool nouveau;
    };
    const QList<Cas> cas{
        {"administrator", kAdministrateur, {"reception", "modifier", "supprimer"}, true},
        {"read only", kLectureSeule, {}, false},
        {"receives but does not edit",
         kLectureSeule + QStringList{"receptions_fournisseurs.creer"},
         {"reception"},
         false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The rights are set before the pages are constructed, so each turn of the loop opens new
        // pages rather than reusing those of the previous user.
        connecter(c.droits);
        auto* liste = ouvrirEtAttendre(new CommandesFournisseursPage(pages()));
        EXPECT_EQ(liste->boutonNouveau() != nullptr, c.nouveau);
        auto* detail = ouvrirEtAttendre(new DetailCommandeFournisseurPage(pages(), *commande.id));
        EXPECT_EQ(valeurs(detail->entreesMenu()), c.menuCommande);
        test::verifierNomsAccessibles(detail);
    }
}

// Follows the receipt form for a partly received order: which lines it shows, what it prefills,
// what it refuses and what it finally saves. The same form is reused throughout, so a refusal must
// leave it open and usable.
TEST_F(DocumentsAchatPagesTest, TheReceiptFormTakesWhatRemainsAndChecksWhatIsTyped) {
    const qint64 c = produit(QStringLiteral("C"), false);
    const auto commande = commandes().creerBrouillon(std::nullopt, fournisseurId,
                                                     {ligne(a, QStringLiteral("A"), 10, 1500),
                                                      ligne(b, QStringLiteral("B"), 5, 800),
                                                      ligne(c, QStringLiteral("C"), 3, 100)},
                                                     {}, 0);
    // C arrives whole before the form opens: its line is left out.
    const auto lue = *commandes().recupererParId(*commande.id);
    // The receipt line is tied to the order line by its id, which is why the order is read back
    // first. 3 ordered, 0 already received and 3 received now leave nothing for C.
    BonReceptionFournisseurLigne toutC;
    toutC.commandeFournisseurLigneId = lue.lignes.at(2).id;
    toutC.produitId = c;
    toutC.produitNomHistorique = QStringLiteral("C");
    toutC.quantiteCommandee = 3;
    toutC.quantiteDejaRecue = 0;
    toutC.quantiteRecue = 3;
    toutC.prixAchatUnitaire = 100;
    // The draft has to be validated, not merely saved, to count as received. The form below would
    // otherwise still list C.
    receptions().valider(*receptions().creerBrouillon(commande.id, fournisseurId, {toutC}, {}).id);

    auto* form = ouvrirEtAttendre(new AjouterBonReceptionFournisseurPage(pages(), commande.id, std::nullopt));
    // Asserted before anything else because the line ids and fields used next suppose that A and B
    // are the two lines left.
    ASSERT_EQ(form->lignes().size(), 2);
    // Fields are looked up by the id of the order line, not by position or product, so these two
    // ids serve the rest of the test.
    const qint64 ligneA = *lue.lignes.at(0).id;
    const qint64 ligneB = *lue.lignes.at(1).id;
    // Nothing of A or B has come in yet, so the prefilled quantities are the full 10 and 5.
    EXPECT_EQ(form->champQuantiteLigne(ligneA)->text(), QStringLiteral("10"));
    EXPECT_EQ(form->champQuantiteLigne(ligneB)->text(), QStringLiteral("5"));
    // A receipt made from an order shows the order's information, hides the section for free lines
    // and locks the supplier, which is the order's own.
    EXPECT_FALSE(form->sectionLibre()->isVisible());
    EXPECT_TRUE(form->carteInformation()->isVisible());
    EXPECT_FALSE(form->fournisseur()->isEnabled());
    // Only the lot-tracked line asks for a lot.
    EXPECT_EQ(form->champLotLigne(ligneA), nullptr);
    ASSERT_NE(form->champLotLigne(ligneB), nullptr);
    EXPECT_NE(form->champExpirationLigne(ligneB), nullptr);
    test::verifierNomsAccessibles(form);

    struct Cas {
        const char* nom;
        QString quantiteA;
        QString quantiteB;
        QString lotB;
        QString message; // empty: accepted
    };
    // Each case changes one thing that matters. A lot of blanks alone counts as missing, a
    // negative quantity gets the same message as text, and in the last case B needs no lot because
    // none of it is received.
    const QList<Cas> cas{
        {"more than remains", "12", "5", "LB-1", AjouterBonReceptionFournisseurPage::messageDepasse("A", 10)},
        {"not a number", "dix", "5", "LB-1",
         AjouterBonReceptionFournisseurPage::messageQuantiteInvalide("A")},
        {"negative", "-1", "5", "LB-1", AjouterBonReceptionFournisseurPage::messageQuantiteInvalide("A")},
        {"every line at zero", "0", "0", "LB-1", AjouterBonReceptionFournisseurPage::messageAucuneQuantite()},
        {"a lot-tracked line without lot", "10", "2", "  ", AchatService::messageNumeroLot("B")},
        {"2,5 where 10 remain", "2,5", "0", "", {}},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        // All three fields are rewritten on each turn, so no case inherits a value from the one
        // before.
        form->champQuantiteLigne(ligneA)->setText(k.quantiteA);
        form->champQuantiteLigne(ligneB)->setText(k.quantiteB);
        form->champLotLigne(ligneB)->setText(k.lotB);
        QString message;
        try {
            // Throws StateError on a refused entry, which skips the two checks after it. They
            // therefore run for the accepted case: 2.5 for A, and one line in all because B at
            // zero is left out. If a bad entry were accepted, message would stay empty and the
            // comparison below would fail.
            const auto lignes = form->lignesAEnregistrer();
            EXPECT_DOUBLE_EQ(lignes.at(0).quantiteRecue, 2.5);
            EXPECT_EQ(lignes.size(), 1);
        } catch (const StateError& e) {
            message = e.message();
        }
        EXPECT_EQ(message, k.message);
    }
    // A draft takes a quantity that is no whole number of half units, of a product sold whole
    // too: only the validation refuses it.
    form->champQuantiteLigne(ligneA)->setText(QStringLiteral("2,3"));
    form->champQuantiteLigne(ligneB)->setText(QStringLiteral("1,5"));
    form->champLotLigne(ligneB)->setText(QStringLiteral("LB-1"));
    {
        // The lines are only computed here, nothing is saved; the braces keep the name free for
        // later use. Both quantities must come through unrounded.
        const auto lignes = form->lignesAEnregistrer();
        ASSERT_EQ(lignes.size(), 2);
        EXPECT_DOUBLE_EQ(lignes.at(0).quantiteRecue, 2.3);
        EXPECT_DOUBLE_EQ(lignes.at(1).quantiteRecue, 1.5);
    }
    // The refusal reaches the bar as its message alone.
    form->champQuantiteLigne(ligneA)->setText(QStringLiteral("12"));
    // The same refusal as in the first case, this time through the button. The form stays open,
    // and the test goes on typing into it.
    form->boutonEnregistrer()->click();
    EXPECT_EQ(barre(), AjouterBonReceptionFournisseurPage::messageDepasse("A", 10));

    // A draft for 10 A and 2 B with its lot, saved and closed.
    form->champQuantiteLigne(ligneA)->setText(QStringLiteral("10"));
    form->champQuantiteLigne(ligneB)->setText(QStringLiteral("2"));
    form->champLotLigne(ligneB)->setText(QStringLiteral("LB-1"));
    form->boutonEnregistrer()->click();
    ASSERT_TRUE(fermee(form)) << barre().toStdString();
    // The receipt of C is already validated, so filtering on drafts leaves just the one saved by
    // the form.
    const auto bons = receptions().lister(QString(), BonReceptionFournisseur::brouillon());
    ASSERT_EQ(bons.size(), 1);
    // Read again by id to check the stored lines, which keep the order of the form: A first, then
    // B with its lot.
    const auto brouillon = *receptions().recupererParId(*bons.at(0).id);
    ASSERT_EQ(brouillon.lignes.size(), 2);
    EXPECT_EQ(brouillon.lignes.at(1).numeroLot, QStringLiteral("LB-1"));
    EXPECT_DOUBLE_EQ(brouillon.lignes.at(1).quantiteRecue, 2);
}

// Receives a whole order through one receipt validated from its detail page, then checks that both
// the receipt and the order have lost the actions that no longer apply.
TEST_F(DocumentsAchatPagesTest, ADetailValidatesOnceAndTheOrderOffersNoReceiptWhenAllCameIn) {
    const auto commande = commandeAB();
    auto lignes = *commandes().recupererParId(*commande.id);
    QList<BonReceptionFournisseurLigne> tout;
    // Copies each order line into a receipt line with the received quantity equal to the ordered
    // one. produitId is dereferenced, which holds here because neither product has been deleted.
    for (const auto& l : lignes.lignes) {
        BonReceptionFournisseurLigne r;
        r.commandeFournisseurLigneId = l.id;
        r.produitId = *l.produitId;
        r.produitNomHistorique = l.produitNomHistorique;
        r.quantiteCommandee = l.quantite;
        r.quantiteDejaRecue = 0;
        r.quantiteRecue = l.quantite;
        r.prixAchatUnitaire = l.prixAchatPrevu;
        // Only B carries a lot number, as it is the product tracked by lot.
        r.numeroLot = l.produitId == b ? QStringLiteral("LB-1") : QString();
        tout << r;
    }
    const qint64 bon = *receptions().creerBrouillon(commande.id, fournisseurId, tout, {}).id;
    auto* detail = ouvrirEtAttendre(new DetailBonReceptionFournisseurPage(pages(), bon));
    ASSERT_TRUE(detail->boutonValider()->isVisible());
    // A draft can still be edited and deleted. The same menu must be empty once the receipt is
    // validated.
    EXPECT_EQ(valeurs(detail->entreesMenu()), (QStringList{"modifier", "supprimer"}));
    detail->boutonValider()->click();
    // Waits for both the end of the action and the updated receipt. Checking occupe() alone would
    // not prove that the page now holds the validated version.
    ASSERT_TRUE(
        test::attendre([&] { return !detail->occupe() && detail->bon() && detail->bon()->bon.estValide(); }));
    EXPECT_FALSE(detail->boutonValider()->isVisible());
    EXPECT_TRUE(valeurs(detail->entreesMenu()).isEmpty());
    const QStringList textes = detail->textes();
    // Stops the test before the indexed reads below if the page shows fewer texts than expected.
    ASSERT_GE(textes.size(), 4);
    EXPECT_EQ(textes.at(2), QStringLiteral("Commande : ") + commande.reference);
    // The moment of validation stands between the two fixed parts, so only the beginning and the
    // end of the text are compared.
    EXPECT_TRUE(textes.at(3).startsWith(QStringLiteral("Validé le : "))) << textes.at(3).toStdString();
    EXPECT_TRUE(textes.at(3).endsWith(QStringLiteral(" par Awa Admin"))) << textes.at(3).toStdString();

    auto* commandeDetail = ouvrirEtAttendre(new DetailCommandeFournisseurPage(pages(), *commande.id));
    // 10 of 10 A and 5 of 5 B came in, so the order's reception state is complete.
    EXPECT_EQ(commandeDetail->commande()->commande.etatReception, CommandeFournisseur::totalementRecue());
    // Taken over by a receipt, the order keeps its entries but refuses the edit.
    EXPECT_FALSE(valeurs(commandeDetail->entreesMenu()).contains(QStringLiteral("reception")));
    // Called directly on the page to check the refusal itself. The message must reach the bar and
    // the page must stay open, since the order still exists.
    commandeDetail->supprimer();
    ASSERT_TRUE(test::attendre([&] { return !commandeDetail->occupe(); }));
    EXPECT_EQ(barre(), CommandeFournisseurService::messageDocumentRepris());
    EXPECT_FALSE(commandeDetail->estTerminee());
}

// Looks for amounts in the list and in the detail under read-only rights, then reloads the same
// detail with full rights to show that the total appears when allowed.
TEST_F(DocumentsAchatPagesTest, PricesStayHiddenFromReadOnlyUsers) {
    const auto commande = commandeAB();
    connecter(kLectureSeule);
    auto* liste = ouvrirEtAttendre(new CommandesFournisseursPage(pages()));
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    // The card's content is read from the model, so every line and segment can be searched without
    // relying on how the card is painted.
    const ContenuCarte carte = liste->modele()->contenu(0);
    EXPECT_FALSE(carte.badge.has_value());
    for (const auto& l : carte.lignes)
        for (const auto& s : l.segments)
            EXPECT_FALSE(s.texte.contains(QStringLiteral("FCFA"))) << s.texte.toStdString();
    auto* detail = ouvrirEtAttendre(new DetailCommandeFournisseurPage(pages(), *commande.id));
    // Searches all labels below the page's content, at any depth, so an amount placed in a nested
    // card would be found too.
    for (auto* label : detail->contenu()->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("FCFA")) ||
                     label->text().contains(QStringLiteral("1500")))
            << label->text().toStdString();

    connecter(kAdministrateur);
    // The page is reloaded explicitly and not reopened, to check that a load applies the rights of
    // the current session.
    detail->charger();
    // The total's label does not exist until the page has been rebuilt with prices, so its
    // presence is part of the wait and makes the lookup after it valid.
    ASSERT_TRUE(
        test::attendre([&] { return !detail->chargement() && detail->findChild<QLabel*>("order-total"); }));
    // 10 at 1500 plus 5 at 800, that is 15000 + 4000.
    EXPECT_EQ(detail->findChild<QLabel*>("order-total")->text(), QStringLiteral("TOTAL : 19 000 FCFA"));
}

// Covers the receipts list with its status chips and search, then the orders list when its load
// fails and is tried again.
TEST_F(DocumentsAchatPagesTest, ListsSearchFilterAndShowAFailedLoadWithRetry) {
    const auto commande = commandeAB();
    // A draft with no order behind it. The lambda is called on the spot to build the single line
    // inside the argument list.
    receptions().creerBrouillon(std::nullopt, fournisseurId, {[&] {
                                    BonReceptionFournisseurLigne l;
                                    l.produitId = a;
                                    l.produitNomHistorique = QStringLiteral("A");
                                    l.quantiteRecue = 1;
                                    l.prixAchatUnitaire = 1500;
                                    return l;
                                }()},
                                {});
    auto* liste = ouvrirEtAttendre(new BonsReceptionFournisseursPage(pages()));
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    // With no order to name, the second line of the card says that the receipt is free.
    EXPECT_EQ(liste->modele()->contenu(0).lignes.at(1).segments.at(0).texte,
              QStringLiteral("Réception libre"));
    // The only receipt is a draft, so filtering on validated ones empties the list, which must
    // then report an empty state and not an error.
    liste->statuts()->chip(BonReceptionFournisseur::valide())->click();
    ASSERT_TRUE(test::attendre([&] { return liste->modele()->rowCount() == 0; }));
    EXPECT_EQ(liste->liste()->etat(), ModelCardListView::Etat::Vide);
    liste->statuts()->chip(QString())->click();
    // The two texts are set with no wait between them. The wait below ends once the draft is
    // listed again.
    liste->recherche()->setText(QStringLiteral("BRF"));
    liste->recherche()->setText(QStringLiteral("br-f"));
    ASSERT_TRUE(test::attendre([&] { return liste->modele()->rowCount() == 1; }));

    // Without the right to read, the list says why and offers to try again.
    connecter({QStringLiteral("fournisseurs.voir")});
    auto* commandesListe = ouvrirEtAttendre(new CommandesFournisseursPage(pages()));
    // A refused read ends the loading like any other, so opening the page does not time out. The
    // cause is kept in erreur() and shown by the list.
    ASSERT_TRUE(commandesListe->erreur().has_value());
    EXPECT_EQ(commandesListe->liste()->etat(), ModelCardListView::Etat::Erreur);
    EXPECT_EQ(commandesListe->liste()->labelErreur()->text(),
              QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."));
    connecter(kAdministrateur);
    // The retry runs on the same page with the rights just restored, and must replace the error by
    // the order created at the start.
    commandesListe->liste()->boutonReessayer()->click();
    ASSERT_TRUE(test::attendre([&] { return commandesListe->modele()->rowCount() == 1; }));
    EXPECT_EQ(commandesListe->modele()->commandes().at(0).reference, commande.reference);
}

// Checks the order form in two situations: editing an order after one of its products has
// vanished, then typing new lines into an empty form.
TEST_F(DocumentsAchatPagesTest, AnOrderEditKeepsALineWhoseProductWasDeleted) {
    const qint64 d = produit(QStringLiteral("D"), false);
    const auto commande = commandes().creerBrouillon(
        std::nullopt, fournisseurId,
        {ligne(a, QStringLiteral("A"), 2, 1500), ligne(d, QStringLiteral("D"), 1, 100)}, {}, 0);
    // Deleted directly in the database after the order was created, so the order line outlives its
    // product.
    db().execute(QStringLiteral("DELETE FROM produits WHERE id = ?"), {d});
    auto* form = ouvrirEtAttendre(new AjouterCommandeFournisseurPage(pages(), commande.id));
    ASSERT_EQ(form->lignes().size(), 2);
    // The line is still loaded, but without a product; its label says so instead of the line being
    // dropped.
    EXPECT_FALSE(form->lignes().at(1).produit.has_value());
    QStringList textes;
    for (auto* label : form->zoneLignes()->findChildren<QLabel*>())
        textes << label->text();
    EXPECT_TRUE(textes.contains(QStringLiteral("Produit supprimé")));
    EXPECT_FALSE(form->fournisseur()->isEnabled());
    // Saved without touching anything. The second line must come back with its name from the time
    // of the order and with no product id.
    form->boutonEnregistrer()->click();
    ASSERT_TRUE(fermee(form)) << barre().toStdString();
    const auto apres = *commandes().recupererParId(*commande.id);
    ASSERT_EQ(apres.lignes.size(), 2);
    EXPECT_EQ(apres.lignes.at(1).produitNomHistorique, QStringLiteral("D"));
    EXPECT_FALSE(apres.lignes.at(1).produitId.has_value());

    // Adding a line: refused without a product, then accepted and the fields reset.
    auto* nouveau = ouvrirEtAttendre(new AjouterCommandeFournisseurPage(pages()));
    // Nothing has been picked yet, so the click must give a message and add no line.
    nouveau->boutonAjouter()->click();
    EXPECT_EQ(barre(), AjouterCommandeFournisseurPage::messageEntreeInvalide());
    // Picking a product fills in its purchase price, 1500 in the fixture, written with a blank
    // between thousands.
    nouveau->choisirProduit(a);
    EXPECT_EQ(nouveau->champPrix()->text(), QStringLiteral("1 500"));
    // The price is typed as the field shows one, with the thousands' blank.
    nouveau->champPrix()->setText(QStringLiteral("12 000"));
    nouveau->champQuantite()->setText(QStringLiteral("1,5"));
    // An emptied discount is accepted as none. Once the line is added the field is back at 0, the
    // quantity at 1 and the price empty.
    nouveau->champRemise()->setText(QString());
    nouveau->boutonAjouter()->click();
    ASSERT_EQ(nouveau->lignes().size(), 1);
    EXPECT_DOUBLE_EQ(nouveau->lignes().at(0).quantite, 1.5);
    EXPECT_DOUBLE_EQ(nouveau->lignes().at(0).prix, 12000);
    EXPECT_EQ(nouveau->champQuantite()->text(), QStringLiteral("1"));
    EXPECT_EQ(nouveau->champRemise()->text(), QStringLiteral("0"));
    EXPECT_TRUE(nouveau->champPrix()->text().isEmpty());
    // The same product again is a line of its own at its own price, and an order takes any
    // decimal quantity, whatever the product sells by.
    nouveau->choisirProduit(a);
    nouveau->champPrix()->setText(QStringLiteral("11 000"));
    nouveau->champQuantite()->setText(QStringLiteral("2,3"));
    nouveau->boutonAjouter()->click();
    // Two lines and not one of 3.8: the first keeps its quantity of 1.5 after the second is added.
    ASSERT_EQ(nouveau->lignes().size(), 2);
    EXPECT_DOUBLE_EQ(nouveau->lignes().at(0).quantite, 1.5);
    EXPECT_DOUBLE_EQ(nouveau->lignes().at(1).quantite, 2.3);
    EXPECT_DOUBLE_EQ(nouveau->lignes().at(1).prix, 11000);
    // No supplier chosen: saving does nothing.
    nouveau->fournisseur()->setValeur(QVariant());
    nouveau->boutonEnregistrer()->click();
    // A click that does nothing gives no condition to wait for, so the event loop is given some
    // time before checking that the form is still open.
    test::laisserTourner(50);
    EXPECT_FALSE(nouveau->estTerminee());
}

// Walks through the pages in the order of a normal purchase and captures each state. The
// accessible names are checked along the way, and the steps are asserted because each capture
// depends on the one before.
TEST_F(DocumentsAchatPagesTest, ScreenCaptures) {
    const auto commande = commandeAB();
    // A second order, so the list is captured with more than one card.
    commandes().creerBrouillon(std::nullopt, fournisseurId, {ligne(a, QStringLiteral("A"), 4, 1500)}, {}, 0);
    auto* listeCommandes = ouvrirEtAttendre(new CommandesFournisseursPage(pages()));
    test::verifierNomsAccessibles(listeCommandes);
    test::capturer(fenetre.get(), QStringLiteral("commandes-fournisseurs-liste"));
    auto* form = ouvrirEtAttendre(new AjouterCommandeFournisseurPage(pages(), commande.id));
    test::verifierNomsAccessibles(form);
    test::capturer(fenetre.get(), QStringLiteral("commande-fournisseur-formulaire"));
    auto* detail = ouvrirEtAttendre(new DetailCommandeFournisseurPage(pages(), *commande.id));
    test::verifierNomsAccessibles(detail);
    test::capturer(fenetre.get(), QStringLiteral("commande-fournisseur-detail"));

    auto* reception =
        ouvrirEtAttendre(new AjouterBonReceptionFournisseurPage(pages(), commande.id, std::nullopt));
    test::capturer(fenetre.get(), QStringLiteral("bon-reception-formulaire-commande"));
    const auto lue = *commandes().recupererParId(*commande.id);
    // Only the line of B is changed, to 2 with a lot. A keeps its prefilled quantity, so the draft
    // covers both products.
    reception->champQuantiteLigne(*lue.lignes.at(1).id)->setText(QStringLiteral("2"));
    reception->champLotLigne(*lue.lignes.at(1).id)->setText(QStringLiteral("LB-1"));
    reception->boutonEnregistrer()->click();
    ASSERT_TRUE(fermee(reception)) << barre().toStdString();
    // This test creates a single receipt, so the first one listed is the draft just saved.
    const qint64 bon = *receptions().lister(QString()).at(0).id;
    auto* brouillon = ouvrirEtAttendre(new DetailBonReceptionFournisseurPage(pages(), bon));
    test::verifierNomsAccessibles(brouillon);
    test::capturer(fenetre.get(), QStringLiteral("bon-reception-brouillon"));
    brouillon->valider();
    ASSERT_TRUE(test::attendre([&] { return brouillon->bon() && brouillon->bon()->bon.estValide(); }));
    // The receipt may be valid before the widgets are redrawn, hence a little more time before the
    // capture.
    test::laisserTourner(30);
    test::capturer(fenetre.get(), QStringLiteral("bon-reception-valide"));
    auto* listeBons = ouvrirEtAttendre(new BonsReceptionFournisseursPage(pages()));
    test::verifierNomsAccessibles(listeBons);
    test::capturer(fenetre.get(), QStringLiteral("bons-reception-liste"));
    // This page receives products that have already been read, so it is opened without waiting for
    // a load.
    auto* choix = ouvrir(
        new ChoixProduitPage(racine.catalogue().produits().recupererProduits(), FiltreProduit::actifs));
    test::verifierNomsAccessibles(choix);
    test::capturer(fenetre.get(), QStringLiteral("documents-choix-produit"));
}

// Opens the order form from a proposal of products to restock, and checks which lines are kept, at
// which price, and when a supplier is selected.
TEST_F(DocumentsAchatPagesTest, ARestockingProposalFillsTheOrderForm) {
    const qint64 inactif = produit(QStringLiteral("Inactif"), false);
    db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE id = ?"), {inactif});
    using Proposition = AssistantZelvanPreparationReapprovisionnement;
    // Hides the fixture's function of the same name within this test. The price of 1200 differs
    // from the products' own 1500, so the check below shows that the proposal's price is used.
    const auto ligne = [](qint64 produitId, qint64 quantite, std::optional<qint64> fournisseur) {
        Proposition::Ligne l;
        l.produitId = produitId;
        l.quantiteSuggeree = quantite;
        l.prixAchat = 1200;
        l.fournisseurId = fournisseur;
        return l;
    };
    // One supplier for every line: chosen; inactive, unknown and empty lines left out.
    auto* form = ouvrirEtAttendre(new AjouterCommandeFournisseurPage(
        pages(), std::nullopt,
        Proposition{{ligne(a, 6, fournisseurId), ligne(inactif, 2, fournisseurId),
                     ligne(9999, 1, fournisseurId), ligne(b, 0, fournisseurId),
                     ligne(b, 3, fournisseurId)}}));
    EXPECT_EQ(form->fournisseurChoisi(), fournisseurId);
    // Five lines are proposed and two remain, 6 A and 3 B. B appears twice, with 0 and with 3: the
    // empty line is dropped on its own, without excluding the product.
    ASSERT_EQ(form->lignes().size(), 2);
    EXPECT_DOUBLE_EQ(form->lignes().at(0).quantite, 6);
    EXPECT_DOUBLE_EQ(form->lignes().at(0).prix, 1200);
    EXPECT_EQ(form->lignes().at(1).nom, QStringLiteral("B"));
    // Two suppliers: none is chosen.
    auto* deux = ouvrirEtAttendre(new AjouterCommandeFournisseurPage(
        pages(), std::nullopt, Proposition{{ligne(a, 1, fournisseurId), ligne(b, 1, fournisseurId + 1)}}));
    // What matters is that the two ids differ. The lines are kept all the same, and the supplier
    // is left for the user to choose.
    EXPECT_FALSE(deux->fournisseurChoisi().has_value());
    EXPECT_EQ(deux->lignes().size(), 2);
}

// The whole road on the pages an administrator uses, on the database file: an order of 10 A
// and 5 lot-tracked B; 10 and 2 received from the order's detail (lot "LB-1" with an
// expiry) and validated; two drafts for the 3 B left, the first validated, the second
// refused; the order then offers no receipt. The file is then read with sqlite3.
TEST_F(DocumentsAchatPagesTest, AnOrderIsReceivedInTwoValidationsAndTheThirdDraftIsRefused) {
    const auto sql = [&](const QString& requete) {
        return test::lireSqlite3(racine.database().cheminBase(), requete);
    };
    // Waits until the current page is of the wanted type and returns it, or null after a timeout,
    // which is why callers test the result. The unused null argument only serves to deduce the
    // type. The requires clause skips the wait for pages that have no chargement().
    const auto attendreCourante = [&]<typename P>(P*) {
        P* page = nullptr;
        EXPECT_TRUE(test::attendre([&] { return (page = qobject_cast<P*>(courante())) != nullptr; }));
        if constexpr (requires { page->chargement(); }) {
            if (page) {
                EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
            }
        }
        return page;
    };
    // Counted before anything is done and compared at the end, because receiving goods must add
    // neither a grouped purchase nor a cash movement.
    const QString achatsAvant = sql(QStringLiteral("SELECT COUNT(*) FROM achats_groupes"));
    const QString caisseAvant = sql(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse"));

    // The order, typed in the form opened from the list; each product picked by a search.
    auto* commandesListe = ouvrirEtAttendre(new CommandesFournisseursPage(pages()));
    commandesListe->boutonNouveau()->click();
    auto* form = attendreCourante(static_cast<AjouterCommandeFournisseurPage*>(nullptr));
    ASSERT_TRUE(form);
    form->fournisseur()->setValeur(fournisseurId);
    // ASSERT inside a lambda leaves only the lambda, so a failed search does not stop the test
    // here. The count of lines checked after both calls does.
    const auto commander = [&](const QString& nom, const QString& quantite, const QString& prix) {
        form->boutonProduit()->click();
        auto* choix = attendreCourante(static_cast<ChoixProduitPage*>(nullptr));
        ASSERT_TRUE(choix);
        choix->recherche()->setText(nom);
        // The wait for exactly one row makes choisir(0) take the product searched for and not the
        // first of an unfiltered list.
        ASSERT_TRUE(test::attendre([&] { return choix->modele()->rowCount() == 1; }));
        choix->choisir(0);
        ASSERT_TRUE(fermee(choix));
        form->champQuantite()->setText(quantite);
        // Typed after the choice, because picking a product fills in its own price: B would
        // otherwise keep 1500 instead of 800.
        form->champPrix()->setText(prix);
        form->boutonAjouter()->click();
    };
    commander(QStringLiteral("A"), QStringLiteral("10"), QStringLiteral("1500"));
    commander(QStringLiteral("B"), QStringLiteral("5"), QStringLiteral("800"));
    ASSERT_EQ(form->lignes().size(), 2);
    form->boutonEnregistrer()->click();
    ASSERT_TRUE(fermee(form)) << barre().toStdString();
    // The list opened at the start is still there and must refresh itself after the form closes,
    // showing the new order.
    ASSERT_TRUE(test::attendre(
        [&] { return !commandesListe->chargement() && commandesListe->modele()->rowCount() == 1; }));
    const qint64 commandeId = *commandesListe->modele()->commandes().at(0).id;
    const auto commande = *commandes().recupererParId(commandeId);
    ASSERT_EQ(commande.lignes.size(), 2);
    const qint64 ligneA = *commande.lignes.at(0).id;
    const qint64 ligneB = *commande.lignes.at(1).id;

    // From the order's detail, the receipt of 10 A and 2 B with its lot and expiry.
    commandesListe->ouvrirDetail(0);
    // Captured by reference in the lambda below, so giving it a new page later makes the next
    // receipts start from that page.
    auto* detailCommande = attendreCourante(static_cast<DetailCommandeFournisseurPage*>(nullptr));
    ASSERT_TRUE(detailCommande);
    // Creates one draft from the order's menu. Leaving quantiteA empty states that A is fully
    // received, and the form must then have no field for it; with a value, the field must exist.
    const auto recevoir = [&](std::optional<QString> quantiteA, const QString& quantiteB,
                              std::optional<QDate> expiration) {
        QStringList textes;
        for (const auto& [texte, valeur] : detailCommande->entreesMenu())
            textes << texte;
        ASSERT_TRUE(textes.contains(QStringLiteral("Créer un bon de réception")))
            << textes.join(", ").toStdString();
        detailCommande->executerEntree(QStringLiteral("reception"));
        auto* reception = attendreCourante(static_cast<AjouterBonReceptionFournisseurPage*>(nullptr));
        ASSERT_TRUE(reception);
        ASSERT_EQ(reception->champQuantiteLigne(ligneA) != nullptr, quantiteA.has_value());
        if (quantiteA)
            reception->champQuantiteLigne(ligneA)->setText(*quantiteA);
        ASSERT_NE(reception->champLotLigne(ligneB), nullptr);
        reception->champQuantiteLigne(ligneB)->setText(quantiteB);
        reception->champLotLigne(ligneB)->setText(QStringLiteral("LB-1"));
        // The date goes through the calendar and its confirmation button, as a user would enter
        // it, and is then read back from the field.
        if (expiration) {
            ChampDate* champ = reception->champExpirationLigne(ligneB);
            ASSERT_NE(champ, nullptr);
            champ->ouvrirCalendrier();
            ASSERT_NE(champ->calendrier(), nullptr);
            champ->calendrier()->setSelectedDate(*expiration);
            test::cliquer(champ->calendrierOuvert(), QStringLiteral("date-picker-ok"));
            EXPECT_EQ(champ->date(), expiration);
        }
        reception->boutonEnregistrer()->click();
        ASSERT_TRUE(fermee(reception)) << barre().toStdString();
        // The order's detail must be current again and reloaded before the next call reads its
        // menu.
        ASSERT_TRUE(
            test::attendre([&] { return courante() == detailCommande && !detailCommande->chargement(); }));
    };
    // The drafts are validated from their own details, reached through the receipts list.
    const auto valider = [&](qint64 bonId) {
        auto* liste = ouvrirEtAttendre(new BonsReceptionFournisseursPage(pages()));
        int rang = -1;
        for (int i = 0; i < liste->modele()->bons().size(); ++i)
            if (liste->modele()->bons().at(i).id == bonId)
                rang = i;
        EXPECT_GE(rang, 0);
        liste->ouvrirDetail(rang);
        auto* detail = attendreCourante(static_cast<DetailBonReceptionFournisseurPage*>(nullptr));
        EXPECT_TRUE(detail && detail->boutonValider()->isVisible());
        if (!detail)
            return QString();
        // The button starts an action that ends later. The result is an empty string if the
        // receipt became valid, otherwise the message shown in the bar, so one comparison covers
        // success and refusal.
        detail->boutonValider()->click();
        EXPECT_TRUE(test::attendre([&] { return !detail->occupe(); }));
        return detail->bon() && detail->bon()->bon.estValide() ? QString() : barre();
    };
    const auto brouillons = [&] {
        QList<qint64> ids;
        // Each id is put in front, which reverses the order of the list. The tests below need the
        // oldest draft first.
        for (const auto& b : receptions().lister(QString(), BonReceptionFournisseur::brouillon()))
            ids.prepend(*b.id);
        return ids;
    };

    recevoir(QStringLiteral("10"), QStringLiteral("2"), QDate(2027, 6, 30));
    ASSERT_EQ(brouillons().size(), 1);
    const qint64 premier = brouillons().at(0);
    EXPECT_EQ(valider(premier), QString());

    // Opened again so that its menu and the receipts made from it reflect the validation just
    // done.
    detailCommande = ouvrirEtAttendre(new DetailCommandeFournisseurPage(pages(), commandeId));
    // After 2 of the 5 B, 3 remain. Both drafts can be saved for 3 because a draft takes nothing
    // from the remainder; only a validation does.
    recevoir(std::nullopt, QStringLiteral("3"), std::nullopt);
    recevoir(std::nullopt, QStringLiteral("3"), std::nullopt);
    const QList<qint64> deux = brouillons();
    ASSERT_EQ(deux.size(), 2);
    EXPECT_EQ(valider(deux.at(0)), QString());
    // The first of the two brought B to 5 of 5, so 3 more would make 8 and the validation is
    // refused with the product's name.
    EXPECT_EQ(valider(deux.at(1)), QStringLiteral("Sur-réception interdite pour B."));

    detailCommande = ouvrirEtAttendre(new DetailCommandeFournisseurPage(pages(), commandeId));
    for (const auto& [texte, valeur] : detailCommande->entreesMenu())
        EXPECT_NE(texte, QStringLiteral("Créer un bon de réception"));
    test::garderParcours(racine.database().cheminBase());

    // What the database file holds, as sqlite3 reads it.
    const QString recus = QStringLiteral("(%1, %2)").arg(premier).arg(deux.at(0));
    // The order lines add up the validated receipts: 10 for A, and 2 + 3 = 5 for B. The 3 of the
    // refused draft would have shown as 8. The inner ORDER BY fixes the order in which the values
    // are joined.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(quantiteRecue, ' ') FROM (SELECT quantiteRecue FROM "
                           "details_commandes_fournisseurs WHERE commandeFournisseurId = %1 ORDER BY ordre)")
                .arg(commandeId)),
        QStringLiteral("10.0 5.0"));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT etatReception FROM commandes_fournisseurs WHERE id = %1").arg(commandeId)),
        QStringLiteral("TOTALEMENT_RECUE"));
    // The refused receipt must still be a draft with no validator's name, a refusal leaving no
    // half-done validation behind.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT id, statut, utilisateurValidationNom FROM bons_reception_fournisseurs "
                           "ORDER BY id")),
        QStringLiteral("%1|VALIDE|Awa Admin\n%2|VALIDE|Awa Admin\n%3|BROUILLON|")
            .arg(premier)
            .arg(deux.at(0))
            .arg(deux.at(1)));
    // Three movements (A, B, then B), each dated when its receipt was validated, to the
    // millisecond.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT COUNT(*), SUM(substr(m.dateMouvement, 1, 23) = substr(b.dateValidation, "
                           "1, 23)) FROM mouvements_stock m JOIN bons_reception_fournisseurs b ON b.id = "
                           "m.sourceId WHERE m.sourceType = 'reception_fournisseur' AND b.id IN %1")
                .arg(recus)),
        QStringLiteral("3|3"));
    // The refused validation must not have moved any stock.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE sourceType = "
                                 "'reception_fournisseur' AND sourceId = %1")
                      .arg(deux.at(1))),
              QStringLiteral("0"));
    // Both receipts of B used the same lot number and must share one row holding 2 + 3 = 5. The
    // expiry given with the first remains, although none was entered for the second.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT numeroLot, quantiteDisponible, substr(datePeremption, 1, 10) FROM lots")),
        QStringLiteral("LB-1|5.0|2027-06-30"));
    // One audit entry for each successful validation, in the order they were made, and none for
    // the refused one.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(entiteId, ' ') FROM (SELECT entiteId FROM journal_audit "
                           "WHERE module = 'receptions_fournisseurs' AND action = 'validation' ORDER BY "
                           "id)")),
        QStringLiteral("%1 %2").arg(premier).arg(deux.at(0)));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM achats_groupes")), achatsAvant);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse")), caisseAvant);
    // The stock invariants: each product's stock is its journal's first level plus its
    // signed movements, and a lot-tracked product's stock is the sum of its lots.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT p.id FROM produits p WHERE EXISTS (SELECT 1 FROM mouvements_stock m WHERE "
                  "m.produitId = p.id) AND p.stockX2 <> (SELECT m.stockAvantX2 FROM mouvements_stock m WHERE "
                  "m.produitId = p.id ORDER BY m.id LIMIT 1) + (SELECT SUM(CASE m.sens WHEN 'entree' THEN "
                  "m.quantiteX2 ELSE -m.quantiteX2 END) FROM mouvements_stock m WHERE m.produitId = p.id)")),
              QString());
    // Like the query above, this one lists the products that break the rule, so an empty result is
    // the success. COALESCE makes a tracked product without lots count as 0 and not as null, which
    // would hide a mismatch.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT p.id FROM produits p WHERE p.suiviLots = 1 AND p.stockX2 <> (SELECT "
                           "COALESCE(SUM(l.quantiteDisponibleX2), 0) FROM lots l WHERE l.produitId = p.id)")),
        QString());
    // stockX2 counts half units: 10 A are stored as 20 and 5 B as 10.
    EXPECT_EQ(sql(QStringLiteral("SELECT nom, stockX2 FROM produits ORDER BY id")),
              QStringLiteral("A|20\nB|10"));
}
