/*
 * Drives the customer-document pages in a test window over a real database: the list, the entry
 * page with its product picker, the detail page with its dialogs, and the ways in from the
 * customer page and the drawer. The fixture signs in a user, inserts rows, opens pages on the
 * root's services and waits for their loading to end. Tests then act on the widgets, wait again
 * and read the page, its model, the message bar or the database. Loading is asynchronous and the
 * session and language are shared through the root, so rights must be set before a page opens and
 * results read only after a wait.
 */
#include "app/application_services.h"
#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/ui/produits_liste_modele.h"
#include "core/database_helper.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "customers/document_client_service.h"
#include "customers/services_clients.h"
#include "customers/ui/ajouter_document_client_page.h"
#include "customers/ui/choix_produit_document_page.h"
#include "customers/ui/detail_client_page.h"
#include "customers/ui/detail_document_client_page.h"
#include "customers/ui/dialogues_documents_clients.h"
#include "customers/ui/documents_clients_modele.h"
#include "customers/ui/documents_clients_page.h"
#include "sales/services_documents_vente.h"
#include "sales/services_ventes.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page_services.h"
#include "ui/theme/styled_label.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

using test::capturer;

// The rights the fixture signs in with. A test that needs fewer calls connecter with its own list
// before it opens a page.
const QStringList kGerant{QStringLiteral("clients.voir"),
                          QStringLiteral("documents_clients.voir"),
                          QStringLiteral("documents_clients.creer"),
                          QStringLiteral("documents_clients.supprimer_brouillon"),
                          QStringLiteral("ventes.creer"),
                          QStringLiteral("produits.voir")};

// A signed-in manager of enterprise 1 / establishment 1 (a real account row), customers,
// products, and documents written through the service or straight into the table.
class DocumentsClientsPagesTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    DocumentsClientsPagesTest() : racine(services.racine()) {
        // Keeps a message up for a minute, so that it is still there when a test reads it after
        // waiting for a load.
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // Reads an existing role instead of assuming an id. Which role it is does not matter to
        // these tests, since the rights are the list handed to connecter.
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value();
        // Must come before the sign-in below: the returned id goes into the session, so that the
        // session points to an account row that exists.
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Awa Gérante', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        connecter(kGerant);
    }
    // Closes the pages while the services still exist. C++ destroys the members of this class
    // before its base classes, so a window left to the base would outlive the services its pages
    // use.
    ~DocumentsClientsPagesTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    // Dereferences the connection without a check, so the root must have its database open.
    DatabaseConnection& db() { return *racine.database().database(); }
    DocumentClientService& documents() { return racine.clients().documents(); }
    // Replaces the session and runs the events already queued, so that reactions to the change are
    // over before the next page opens.
    void connecter(const QStringList& droits) {
        racine.securite().session().setValue(test::sessionDeTest(1, {1}, droits, utilisateurId));
        QCoreApplication::processEvents();
    }
    // The syncId is derived from the name, so customers of one test should have different names.
    qint64 client(const QString& nom, qint64 etablissementId = 1) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO clients (nom, syncId, dateCreation, entrepriseId, "
                           "etablissementId) VALUES (?, ?, '2026-01-02T09:00:00.000', 1, ?)"),
            {nom, QStringLiteral("client-") + nom, etablissementId});
    }
    // Stock is stored twice, as 10 units and as 20 half units in stockX2; change both together. A
    // false actif gives a product that the picker must not offer.
    qint64 produit(const QString& nom, double prix, bool actif = true) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, actif, "
                "unite, entrepriseId, etablissementId) VALUES (?, 'Papeterie', 100, ?, 10, 20, ?, "
                "'pièce', 1, 1)"),
            {nom, prix, actif ? 1 : 0});
    }
    // Writes straight into the table, which allows any status, date or establishment without the
    // service's rules. The customer's id and name are copied by the SELECT, so an unknown clientId
    // inserts no row. The total serves as subtotal, total and balance, and the date as document,
    // creation and update date; no lines are written.
    qint64 document(qint64 clientId, const QString& reference, const QString& statut, const QString& type,
                    const QString& date, double total = 1000, qint64 etablissementId = 1) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO documents_clients (entrepriseId, etablissementId, clientId, "
                "clientNomHistorique, "
                "type, reference, dateDocument, statut, devise, sousTotal, total, resteDu, createdAt, "
                "updatedAt) SELECT 1, ?, id, nom, ?, ?, ?, ?, 'FCFA', ?, ?, ?, ?, ? FROM clients WHERE id = "
                "?"),
            {etablissementId, type, reference, date, statut, total, total, total, date, date, clientId});
    }
    // Goes through the service, which assigns the reference and the status. The line total is not
    // calculated but set by hand, 2 x 1500 = 3000, so change it along with the quantity or the
    // price.
    DocumentClient brouillon(qint64 clientId, TypeDocumentClient type = TypeDocumentClient::proforma) {
        BrouillonDocumentClient b;
        b.clientId = clientId;
        b.type = type;
        DocumentClientLigne l;
        l.produitNomHistorique = QStringLiteral("Cahier 200 pages");
        l.uniteHistorique = QStringLiteral("pièce");
        l.quantite = 2;
        l.prixUnitaire = 1500;
        l.totalLigne = 3000;
        b.lignes = {l};
        return documents().creerBrouillon(b);
    }
    // Without a customer the list covers all of them. Returns only once the first load has ended,
    // so callers can read the model at once.
    DocumentsClientsPage* ouvrirListe(std::optional<qint64> clientId = std::nullopt) {
        auto* page = ouvrir(new DocumentsClientsPage(
            documents(), racine.documentsVente().actionsDocumentsClients(), racine.clients().clients(),
            racine.catalogue().produits(), racine.securite().contexteSecurite(), racine.horloge(), clientId));
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        return page;
    }
    // Also returns when the document cannot be read: the wait covers the loading alone, and the
    // caller checks erreur itself.
    DetailDocumentClientPage* ouvrirDetail(qint64 id) {
        auto* page = ouvrir(new DetailDocumentClientPage(documents(),
                                                         racine.documentsVente().actionsDocumentsClients(),
                                                         racine.securite().contexteSecurite(), id));
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        return page;
    }
    // Clears the last page result first, because tests wait for resultat to be set and an older
    // value would end that wait at once.
    AjouterDocumentClientPage* ouvrirSaisie(std::optional<qint64> clientId) {
        resultat.reset();
        auto* page = ouvrir(new AjouterDocumentClientPage(documents(), racine.clients().clients(),
                                                          racine.catalogue().produits(), clientId));
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        return page;
    }
    // Keeps the order of the model, so comparing with a list checks the sorting as well as the
    // content.
    static QStringList titres(DocumentsClientsPage* page) {
        QStringList t;
        for (int i = 0; i < page->modele()->rowCount(); ++i)
            t << page->modele()->contenu(i).titre;
        return t;
    }
    // Takes the second half of each entry, the key that executerEntree accepts, so the checks do
    // not depend on the menu's wording.
    static QStringList valeursMenu(DetailDocumentClientPage* page) {
        QStringList v;
        for (const auto& e : page->entreesMenu())
            v << e.second;
        return v;
    }
    // The question on screen (a closed one may wait for its deletion beside it).
    static ConfirmationDialog* question(QWidget* page) {
        for (auto* d : page->findChildren<ConfirmationDialog*>())
            if (d->isVisible())
                return d;
        // Null when no question is showing; callers assert on it before they use the buttons.
        return nullptr;
    }
    // The table name is pasted into the SQL because a name cannot be a bound parameter, so pass
    // fixed names only.
    qint64 compter(const QString& table) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
    }

    // Declared before racine because members are initialised in this order and racine refers to an
    // object obtained from services.
    test::ServicesDeTest services;
    ApplicationServices& racine;
    // Filled in by the constructor's insert and read by connecter, so no session may be made
    // before that insert.
    qint64 utilisateurId = 0;
};

} // namespace

TEST_F(DocumentsClientsPagesTest, ListChipsKeepTheirChoiceAndShowEveryStatus) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    document(awa, QStringLiteral("FAC-2026-000001"), QStringLiteral("VALIDE"), QStringLiteral("facture"),
             QStringLiteral("2026-03-04T09:00:00.000"), 1500.5);
    document(awa, QStringLiteral("PRO-2026-000001"), QStringLiteral("ENVOYE"), QStringLiteral("proforma"),
             QStringLiteral("2026-03-05T09:00:00.000"), 2000);
    document(awa, QStringLiteral("BLV-2026-000001"), QStringLiteral("LIVRE"), QStringLiteral("bonLivraison"),
             QStringLiteral("2026-03-03T09:00:00.000"));

    auto* page = ouvrirListe();
    ASSERT_FALSE(page->erreur());
    // Newest document date first: 5, 4, then 3 March, which differs from the order in which the
    // rows were inserted.
    EXPECT_EQ(titres(page), (QStringList{"PRO-2026-000001", "FAC-2026-000001", "BLV-2026-000001"}));
    // A status no chip offers is listed with its label; a total is rounded, half away from zero.
    const ContenuCarte envoye = page->modele()->contenu(0);
    // The first line of a card holds the type, the second the customer and the status.
    EXPECT_EQ(envoye.lignes.at(0).segments.at(0).texte, QStringLiteral("Facture pro forma"));
    EXPECT_EQ(envoye.lignes.at(1).segments.at(0).texte, QStringLiteral("Awa Diallo · Envoyé"));
    // 1500.5 lies exactly halfway and goes up to 1501; rounding halves to the even number would
    // give 1500.
    EXPECT_EQ(page->modele()->contenu(1).badge->texte, QStringLiteral("1501 FCFA"));
    // A null chip means that this status cannot be picked as a filter, although documents that
    // have it are listed.
    EXPECT_EQ(page->chipsStatuts()->chip(QStringLiteral("ENVOYE")), nullptr);
    ASSERT_NE(page->boutonNouveau(), nullptr);
    test::verifierNomsAccessibles(page);
    capturer(fenetre.get(), QStringLiteral("customer-documents-list"));

    // The type chip tapped twice keeps its filter; only "Tous" clears it.
    for (int fois = 0; fois < 2; ++fois) {
        page->chipsTypes()->chip(QStringLiteral("facture"))->click();
        ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
        EXPECT_EQ(page->typeChoisi(), TypeDocumentClient::facture);
        EXPECT_EQ(titres(page), QStringList{"FAC-2026-000001"});
    }
    // The type filter is still on invoices and the two filters combine. The only invoice is
    // validated, so no draft is left to show.
    page->chipsStatuts()->chip(QStringLiteral("BROUILLON"))->click();
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    EXPECT_EQ(page->modele()->rowCount(), 0);
    test::finirTaches();
    capturer(fenetre.get(), QStringLiteral("customer-documents-list-empty"));
    // Both filters are cleared one after the other with a single wait, after which all three
    // documents must be back.
    page->chipsTypes()->chip(QString())->click();
    page->chipsStatuts()->chip(QString())->click();
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    EXPECT_FALSE(page->typeChoisi());
    EXPECT_EQ(page->modele()->rowCount(), 3);

    // Without the creation right, "Nouveau" is not there at all.
    connecter({QStringLiteral("documents_clients.voir")});
    // Opened anew after the session change, as the button is expected to be missing from the page
    // and not merely disabled.
    auto* lecteur = ouvrirListe();
    EXPECT_EQ(lecteur->boutonNouveau(), nullptr);
}

TEST_F(DocumentsClientsPagesTest, ThePeriodDialogBoundsItsDaysAndThePeriodStays) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    // The two documents lie one minute apart on either side of midnight, so the period's last day
    // must count in full while the next day's first moment stays out.
    document(awa, QStringLiteral("FAC-MARS"), QStringLiteral("BROUILLON"), QStringLiteral("facture"),
             QStringLiteral("2026-03-31T23:59:00.000"));
    document(awa, QStringLiteral("FAC-AVRIL"), QStringLiteral("BROUILLON"), QStringLiteral("facture"),
             QStringLiteral("2026-04-01T00:00:00.000"));
    auto* page = ouvrirListe();
    page->choisirPeriode();
    auto* dialogue = page->dialoguePeriode();
    ASSERT_NE(dialogue, nullptr);
    // Taken from the application's clock, from which the dialog's upper bound is checked: 1
    // January five years after the current year.
    const int annee = racine.horloge().aujourdhui().year();
    EXPECT_EQ(dialogue->champDebut()->minimum(), QDate(2020, 1, 1));
    EXPECT_EQ(dialogue->champFin()->maximum(), QDate(annee + 5, 1, 1));
    // Nothing can be confirmed until dates are chosen.
    EXPECT_FALSE(dialogue->boutonConfirmer()->isEnabled());
    test::verifierNomsAccessibles(dialogue);
    capturer(fenetre.get(), QStringLiteral("customer-documents-period"), dialogue);
    dialogue->champDebut()->setDate(QDate(2026, 3, 1));
    dialogue->champFin()->setDate(QDate(2026, 3, 31));
    dialogue->valider();
    // Waits for the period as well as for the end of loading, because chargement is also false
    // before the new load has begun.
    ASSERT_TRUE(test::attendre([&] { return !page->chargement() && page->periode().has_value(); }));
    EXPECT_EQ(titres(page), QStringList{"FAC-MARS"});
    EXPECT_TRUE(page->boutonPeriode()->property("periodeActive").toBool());
    // A refresh keeps the period.
    page->boutonActualiser()->click();
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    EXPECT_EQ(titres(page), QStringList{"FAC-MARS"});
    // The filter still ends on 31 March after the refresh; the 23:59 document of that day is in
    // the list, the one of 1 April is not.
    EXPECT_EQ(page->filtre().fin->date(), QDate(2026, 3, 31));
}

TEST_F(DocumentsClientsPagesTest, OnlyTheLatestSearchIsShown) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    // The accented capital matters: the search typed below is "eto", so a match must ignore both
    // accents and case.
    const qint64 eto = client(QStringLiteral("Éto Mbarga"));
    document(awa, QStringLiteral("FAC-A"), QStringLiteral("BROUILLON"), QStringLiteral("facture"),
             QStringLiteral("2026-03-04T09:00:00.000"));
    document(eto, QStringLiteral("FAC-E"), QStringLiteral("BROUILLON"), QStringLiteral("facture"),
             QStringLiteral("2026-03-05T09:00:00.000"));
    auto* page = ouvrirListe();
    // Two keystrokes before either answer: the first load's answer is never shown.
    page->recherche()->lineEdit()->setText(QStringLiteral("awa"));
    page->recherche()->lineEdit()->setText(QStringLiteral("eto"));
    // Lets both loads run to their end, so that a late answer to "awa" would have had its chance
    // to replace the result of "eto".
    test::finirTaches();
    EXPECT_EQ(titres(page), QStringList{"FAC-E"});
    EXPECT_EQ(page->filtre().recherche, QStringLiteral("eto"));
    // Cleared: everything again.
    page->recherche()->lineEdit()->clear();
    test::finirTaches();
    EXPECT_EQ(page->modele()->rowCount(), 2);
}

// The customer given when the list opens limits the list and is passed on to the entry page, where
// it must already be selected.
TEST_F(DocumentsClientsPagesTest, OpenedForACustomerTheListAndTheEntryPageKeepToIt) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 eto = client(QStringLiteral("Éto Mbarga"));
    document(awa, QStringLiteral("FAC-A"), QStringLiteral("BROUILLON"), QStringLiteral("facture"),
             QStringLiteral("2026-03-04T09:00:00.000"));
    document(eto, QStringLiteral("FAC-E"), QStringLiteral("BROUILLON"), QStringLiteral("facture"),
             QStringLiteral("2026-03-05T09:00:00.000"));
    auto* page = ouvrirListe(eto);
    EXPECT_EQ(titres(page), QStringList{"FAC-E"});
    page->creer();
    // The page on top after the action; the cast gives null if anything other than the entry page
    // was opened.
    auto* saisie = qobject_cast<AjouterDocumentClientPage*>(courante());
    ASSERT_NE(saisie, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !saisie->chargement(); }));
    EXPECT_EQ(saisie->clientChoisi(), eto);
    // A new document starts as a pro forma, and the field must show the same type as the page
    // reports, one of the four it offers.
    EXPECT_EQ(saisie->typeChoisi(), TypeDocumentClient::proforma);
    EXPECT_EQ(saisie->champType()->valeur().toString(), QStringLiteral("proforma"));
    EXPECT_EQ(saisie->champType()->nombreOptions(), 4);
}

TEST_F(DocumentsClientsPagesTest, TheEntryPageChecksItsLinesAndNumbersThemInOrder) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    // The odd price shows the rounding in the entry field: 1500.4 is offered as 1500.
    const qint64 cahier = produit(QStringLiteral("Cahier"), 1500.4);
    const qint64 stylo = produit(QStringLiteral("Stylo"), 250);
    const qint64 gomme = produit(QStringLiteral("Gomme"), 100);
    produit(QStringLiteral("Règle retirée"), 300, false);
    auto* page = ouvrirSaisie(awa);

    // Only active products are offered.
    page->ouvrirChoixProduit();
    auto* choix = qobject_cast<ChoixProduitDocumentPage*>(courante());
    ASSERT_NE(choix, nullptr);
    // Of the active products only Cahier contains an r. The inactive one does too, so it would
    // turn up if it were offered.
    choix->recherche()->setText(QStringLiteral("r"));
    QStringList offerts;
    for (int i = 0; i < choix->modele()->rowCount(); ++i)
        offerts << choix->modele()->produit(i).nom;
    EXPECT_EQ(offerts, QStringList{"Cahier"});
    // Choosing a row closes the picker and returns to the entry page with the product's price
    // filled in.
    choix->choisir(0);
    ASSERT_EQ(courante(), page);
    EXPECT_EQ(page->champPrix()->text(), QStringLiteral("1500"));

    struct Cas {
        const char* nom;
        QString quantite;
        QString prix;
        bool accepte;
    };
    // Three refusals, then one accepted line whose decimal comma must be read as 1.5.
    const Cas cas[] = {
        {"quantity 0", "0", "1500", false},
        {"negative price", "1", "-1", false},
        {"quantity not a number", "deux", "1500", false},
        {"comma quantity", "1,5", "1500", true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Chosen again for every case, so that a refusal can only come from the quantity or the
        // price and not from a missing product.
        page->choisirProduit(cahier);
        page->champQuantite()->setText(c.quantite);
        page->champPrix()->setText(c.prix);
        // A refused entry must leave the list exactly as long as it was; an accepted one adds a
        // single line.
        const auto avant = page->lignes().size();
        page->ajouter();
        EXPECT_EQ(page->lignes().size(), avant + (c.accepte ? 1 : 0));
        if (!c.accepte) {
            EXPECT_EQ(barre(), AjouterDocumentClientPage::messageLigneInvalide());
        }
    }
    EXPECT_DOUBLE_EQ(page->lignes().at(0).quantite, 1.5);
    auto* detail = test::trouver<QLabel>(page, QStringLiteral("document-form-line-detail-0"));
    ASSERT_NE(detail, nullptr);
    // The detail text writes the quantity with a point even though it was typed with a comma.
    EXPECT_EQ(detail->text(), QStringLiteral("1.5 × 1500"));
    // No product chosen after an added line.
    EXPECT_FALSE(page->produitChoisi());
    // Adding with no product chosen changes nothing, so a second press cannot repeat the line just
    // added.
    page->ajouter();
    EXPECT_EQ(page->lignes().size(), 1);

    for (const qint64 p : {stylo, gomme}) {
        // Quantity and price are left as the choice fills them in: quantity 1 and the product's
        // own price, as the checks on these lines show.
        page->choisirProduit(p);
        page->ajouter();
    }
    ASSERT_EQ(page->lignes().size(), 3);
    // The same product again is a line of its own, and any decimal is a quantity, whatever the
    // product sells by; that line goes again before the capture.
    page->choisirProduit(stylo);
    page->champQuantite()->setText(QStringLiteral("1,3"));
    page->ajouter();
    ASSERT_EQ(page->lignes().size(), 4);
    EXPECT_DOUBLE_EQ(page->lignes().at(1).quantite, 1);
    EXPECT_DOUBLE_EQ(page->lignes().at(3).quantite, 1.3);
    // Takes off the second Stylo line, which returns the list to Cahier, Stylo, Gomme.
    page->retirer(3);
    ASSERT_EQ(page->lignes().size(), 3);
    test::verifierNomsAccessibles(page);
    capturer(fenetre.get(), QStringLiteral("customer-document-entry"));
    // The first line's bin, then the rest are numbered from 0 in their shown order.
    test::cliquer(page, QStringLiteral("document-form-line-delete-0"));
    // With Cahier gone, Stylo moves to 0 and Gomme to 1: the order numbers follow the current
    // positions and leave no gap. Gomme's total is 1 x 100 = 100.
    const auto lignes = page->lignesDocument();
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[0].produitNomHistorique, QStringLiteral("Stylo"));
    EXPECT_EQ(lignes[0].ordre, 0);
    EXPECT_EQ(lignes[1].ordre, 1);
    EXPECT_DOUBLE_EQ(lignes[1].totalLigne, 100);

    page->champObservations()->setText(QStringLiteral("Rentrée"));
    test::cliquer(page, QStringLiteral("document-form-create"));
    // The entry page closes with the created document as its result, so a value here means that
    // saving has finished.
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    const DocumentClient cree = resultat->value<DocumentClient>();
    ASSERT_TRUE(cree.id);
    // The type was never changed, so the default pro forma gives the PRO- prefix.
    EXPECT_EQ(cree.reference.left(4), QStringLiteral("PRO-"));
    // Read back through the service, to check what was stored and not what the page still holds.
    const auto lu = documents().recupererParId(*cree.id);
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->document.notes, QStringLiteral("Rentrée"));
    ASSERT_EQ(lu->lignes.size(), 2);
    EXPECT_EQ(lu->lignes[1].produitNomHistorique, QStringLiteral("Gomme"));
    EXPECT_EQ(lu->lignes[1].uniteHistorique, QStringLiteral("pièce"));
}

TEST_F(DocumentsClientsPagesTest, TheEntryPageRefusesAMissingCustomerAndShowsAFailureWithItsPrefix) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 cahier = produit(QStringLiteral("Cahier"), 1500);
    auto* page = ouvrirSaisie(std::nullopt);
    page->choisirProduit(cahier);
    page->ajouter();
    // There is a line but no customer, so the page refuses by itself with its message about
    // required fields.
    page->creer();
    EXPECT_EQ(barre(), AjouterDocumentClientPage::messageObligatoires());
    page->champClient()->setValeur(awa);
    // The customer deleted meanwhile: the service's refusal, after the page's prefix.
    db().execute(QStringLiteral("DELETE FROM clients WHERE id = ?"), {awa});
    // The first refusal may still be on screen, so the text is kept and the wait below looks for a
    // different one.
    const QString avant = barre();
    // Changed after the page was opened: the prefix must follow the current language, while the
    // service's own sentence stays French.
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    page->creer();
    ASSERT_TRUE(test::attendre([&] { return !barre().isEmpty() && barre() != avant; }));
    EXPECT_EQ(barre(), QStringLiteral("Unable to save: Client introuvable."));
    // A failed save leaves the page open with its lines, so the entry can be corrected and sent
    // again.
    EXPECT_FALSE(resultat.has_value());
    EXPECT_EQ(page->lignes().size(), 1);
}

// Compares the menu's keys for several sets of rights on a draft and on a validated document, then
// for documents that cannot be found.
TEST_F(DocumentsClientsPagesTest, TheMenuFollowsRightsAndStatus) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    // Needs this-> because the new variable already hides the method of the same name inside its
    // own initialiser.
    const qint64 brouillon = this->brouillon(awa).id.value();
    const qint64 valide = document(awa, QStringLiteral("FAC-V"), QStringLiteral("VALIDE"),
                                   QStringLiteral("facture"), QStringLiteral("2026-03-05T09:00:00.000"));
    const QString voir = QStringLiteral("documents_clients.voir");
    const QString creer = QStringLiteral("documents_clients.creer");
    const QString supprimer = QStringLiteral("documents_clients.supprimer_brouillon");
    struct Cas {
        const char* nom;
        QStringList droits;
        qint64 id;
        QStringList attendu;
    };
    // The printed forms head every menu: their own permission is checked when they run.
    const QStringList sorties{"partager", "enregistrer", "thermique"};
    // Creating adds the deposit and the duplicate entries. Deleting needs both its right and a
    // draft: the manager loses it on the validated document, and the deleter keeps it without the
    // right to create.
    const Cas cas[] = {
        {"manager on a draft",
         {voir, creer, supprimer},
         brouillon,
         sorties + QStringList{"acompte", "dupliquer", "supprimer"}},
        {"manager on a validated one",
         {voir, creer, supprimer},
         valide,
         sorties + QStringList{"acompte", "dupliquer"}},
        {"reader", {voir}, brouillon, sorties},
        {"deleter only", {voir, supprimer}, brouillon, sorties + QStringList{"supprimer"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Set before the page opens, so that the menu is built for the rights of this case.
        connecter(c.droits);
        auto* page = ouvrirDetail(c.id);
        EXPECT_EQ(valeursMenu(page), c.attendu);
    }
    // Another establishment's document, or a missing one, is not found.
    connecter(kGerant);
    // A second establishment of the same enterprise. The session covers establishment 1 alone, so
    // its documents must stay out of reach.
    const qint64 etablissementB = db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('uuid-b', 1, 'B', 'Boutique B', 0, 1, '2026-01-01', '2026-01-01')"));
    const qint64 ailleurs =
        document(awa, QStringLiteral("FAC-B"), QStringLiteral("BROUILLON"), QStringLiteral("facture"),
                 QStringLiteral("2026-03-05T09:00:00.000"), 10, etablissementB);
    // One id belongs to the other establishment and the other to no row at all; both must give the
    // same message.
    for (const qint64 id : {ailleurs, ailleurs + 100}) {
        auto* page = ouvrirDetail(id);
        EXPECT_EQ(page->erreur(), QStringLiteral("Document introuvable."));
        EXPECT_TRUE(page->texteErreur()->isVisibleTo(page));
        // The user has the right to delete, yet the entry is missing: with no document loaded
        // there is no draft to delete.
        EXPECT_EQ(valeursMenu(page), (sorties + QStringList{"acompte", "dupliquer"}));
    }
}

TEST_F(DocumentsClientsPagesTest, TheDepositDialogSavesOnlyAReadableAmountAndAMode) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 id = brouillon(awa, TypeDocumentClient::facture).id.value();
    auto* page = ouvrirDetail(id);
    page->executerEntree(QStringLiteral("acompte"));
    auto* dialogue = page->dialogueAcompte();
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->champMode()->text(), QStringLiteral("Espèces"));
    struct Cas {
        QString montant;
        QString mode;
        bool actif;
    };
    // The accepted case must stay last, because confirming it saves the deposit; the earlier ones
    // must leave the dialog open for the next. Spaces alone do not count as a payment mode.
    const Cas cas[] = {{"", "Espèces", false},    {"0", "Espèces", false}, {"-5", "Espèces", false},
                       {"abc", "Espèces", false}, {"1000,5", "  ", false}, {"1000,5", "Carte", true}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.montant.toStdString() + " / " + c.mode.toStdString());
        dialogue->champMontant()->setText(c.montant);
        dialogue->champMode()->setText(c.mode);
        EXPECT_EQ(dialogue->boutonConfirmer()->isEnabled(), c.actif);
        // Called even while the button is disabled, which shows that the dialog checks its fields
        // itself and does not rely on the button.
        dialogue->valider();
        if (!c.actif) {
            EXPECT_TRUE(dialogue->isVisible());
        }
    }
    // The payment appears only after the save and the reload, so the wait asks for an idle page, a
    // loaded document and a payment in it.
    ASSERT_TRUE(test::attendre(
        [&] { return !page->occupe() && page->document() && !page->document()->paiements.isEmpty(); }));
    const PaiementDocumentClient& p = page->document()->paiements.first();
    EXPECT_DOUBLE_EQ(p.montant, 1000.5);
    EXPECT_EQ(p.modePaiement, QStringLiteral("Carte"));
    // The draft's total is 3000, so 1000.5 leaves 1999.5. Each amount is rounded on its own, to
    // 1001 and 2000, and the two shown figures therefore need not add up to the total.
    EXPECT_EQ(page->valeur(QStringLiteral("Reste dû")), QStringLiteral("2000 FCFA"));
    EXPECT_EQ(page->valeur(QStringLiteral("Montant payé")), QStringLiteral("1001 FCFA"));
    auto* ligne = test::trouver<QLabel>(page, QStringLiteral("document-payment-0-amount"));
    ASSERT_NE(ligne, nullptr);
    EXPECT_EQ(ligne->text(), QStringLiteral("1001 FCFA"));
    test::verifierNomsAccessibles(page);
    capturer(fenetre.get(), QStringLiteral("customer-document-detail"));

    // Cash without an open register: refused with the register's reason, nothing kept.
    page->executerEntree(QStringLiteral("acompte"));
    // A second opening gives a new dialog, whose mode is again the default cash; only the amount
    // has to be typed.
    auto* second = page->dialogueAcompte();
    ASSERT_NE(second, nullptr);
    test::verifierNomsAccessibles(second);
    capturer(fenetre.get(), QStringLiteral("customer-document-deposit"), second);
    second->champMontant()->setText(QStringLiteral("100"));
    second->valider();
    // The refusal is reported in the message bar, so the wait watches that instead of the
    // payments, which must not change.
    ASSERT_TRUE(test::attendre([&] { return !barre().isEmpty(); }));
    EXPECT_EQ(barre(), CaisseService::messageCaisseRequiseEspeces());
    // The count is still that of the first deposit, and the page is no longer busy, so another
    // attempt is possible.
    EXPECT_EQ(compter(QStringLiteral("paiements_documents_clients")), 1);
    EXPECT_FALSE(page->occupe());
}

TEST_F(DocumentsClientsPagesTest, ADraftIsDeletedOnlyOnceTheQuestionIsAnswered) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 id = brouillon(awa).id.value();
    auto* page = ouvrirDetail(id);
    page->executerEntree(QStringLiteral("supprimer"));
    ConfirmationDialog* q = question(page);
    ASSERT_NE(q, nullptr);
    capturer(fenetre.get(), QStringLiteral("customer-document-delete"), q);
    q->boutonAnnuler()->click();
    // Gives anything the cancelled question may have set off time to run, so that the check for
    // the document's existence is not made too early.
    test::finirTaches();
    EXPECT_TRUE(documents().recupererParId(id));
    EXPECT_EQ(courante(), page);

    page->executerEntree(QStringLiteral("supprimer"));
    // Looked up again, because the first dialog may still be a child of the page while it waits
    // for deletion; the helper returns the visible one.
    q = question(page);
    ASSERT_NE(q, nullptr);
    q->boutonConfirmer()->click();
    // After the deletion the detail page closes by itself, with true as its result.
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_EQ(resultat->toBool(), true);
    EXPECT_FALSE(documents().recupererParId(id));
}

TEST_F(DocumentsClientsPagesTest, ADuplicateTakesItsSourcesPlaceAboveTheList) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    brouillon(awa);
    auto* liste = ouvrirListe();
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    // Opens the document from the list, so that the list lies under the detail page and its reload
    // can be watched later.
    liste->ouvrirDocument(0);
    auto* source = qobject_cast<DetailDocumentClientPage*>(courante());
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !source->chargement(); }));
    source->executerEntree(QStringLiteral("dupliquer"));
    ASSERT_TRUE(test::attendre([&] {
        // Tells the copy's page from the source's by its address, and waits until the copy has
        // loaded before anything reads it.
        auto* p = qobject_cast<DetailDocumentClientPage*>(courante());
        return p && p != source && !p->chargement();
    }));
    auto* copie = qobject_cast<DetailDocumentClientPage*>(courante());
    // The copy takes the next number of its type, 000002, and remembers which document it was made
    // from.
    EXPECT_EQ(copie->document()->document.reference.right(6), QStringLiteral("000002"));
    EXPECT_TRUE(copie->document()->document.documentOrigineId.has_value());
    // The list underneath reloads without being touched and now has both drafts.
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement() && liste->modele()->rowCount() == 2; }));
    // Back from the new draft: the list.
    copie->terminer(QVariant());
    EXPECT_EQ(courante(), liste);
}

TEST_F(DocumentsClientsPagesTest, TheCustomerPageOpensThatCustomersDocuments) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 eto = client(QStringLiteral("Éto Mbarga"));
    brouillon(awa);
    // A second customer's draft, so that a list without the customer filter would show two rows
    // instead of one.
    brouillon(eto);
    PageServices& s = racine.pages();
    auto* detail =
        ouvrir(new DetailClientPage(awa, racine.clients().clients(), racine.securite().contexteSecurite()));
    ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
    // Without a callback the card has nowhere to lead, so it is absent until setOuvrirDocuments is
    // called.
    EXPECT_EQ(detail->carteDocuments(), nullptr);
    // The callback gets the widget it was called from, which it needs to find the navigator, and
    // the customer's id, which becomes the list's filter. It keeps a reference to the page
    // services, so these must live as long as the page.
    detail->setOuvrirDocuments([&s](QWidget* depuis, qint64 id) {
        Navigator::of(depuis)->push(new DocumentsClientsPage(
            s.documentsClients, s.documentsVente.actionsDocumentsClients(), s.clients.clients(),
            s.catalogue.produits(), s.securite.contexteSecurite(), s.horloge, id));
    });
    ASSERT_NE(detail->carteDocuments(), nullptr);
    EXPECT_EQ(detail->carteDocuments()->titre(), QStringLiteral("Documents clients"));
    detail->carteDocuments()->activer();
    auto* liste = qobject_cast<DocumentsClientsPage*>(courante());
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement(); }));
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    EXPECT_EQ(liste->modele()->documents().first().clientId, awa);

    // Without the right to see documents the card is not offered.
    connecter({QStringLiteral("clients.voir")});
    auto* sansDroit =
        ouvrir(new DetailClientPage(awa, racine.clients().clients(), racine.securite().contexteSecurite()));
    // The callback is set this time, so the missing card can only come from the missing right.
    sansDroit->setOuvrirDocuments([](QWidget*, qint64) {});
    EXPECT_EQ(sansDroit->carteDocuments(), nullptr);

    // The drawer's entry.
    const auto* modules = racine.pages().modules;
    ASSERT_NE(modules, nullptr);
    // Notes that the entry was met at all; the checks inside the loop would otherwise pass unseen
    // if it were missing.
    bool trouve = false;
    for (const EntreeModule& e : modules->navigation())
        if (e.identifiant == QLatin1String("drawer-entry-customer-documents")) {
            trouve = true;
            EXPECT_EQ(e.position, 240);
            EXPECT_EQ(e.permissions, QStringList{QStringLiteral("documents_clients.voir")});
            EXPECT_EQ(e.titreEn, QStringLiteral("Customer documents"));
        }
    EXPECT_TRUE(trouve);
}

namespace {

// One row per line of a query, its columns joined by "|", as the sqlite3 shell prints them.
QString sql(DatabaseConnection& db, const QString& requete) {
    // Rows are collected in the query's order, so a query that gives several rows needs an ORDER
    // BY to compare reliably. No rows give an empty text.
    QStringList lignes;
    db.rawQueryEach(requete, {}, [&](const SqlRowView& ligne) {
        QStringList valeurs;
        for (int i = 0; i < ligne.columnCount(); ++i) {
            const QVariant v = ligne.value(i);
            // A REAL keeps its decimal point, as the shell writes it ("4500.0").
            QString texte = v.toString();
            // Doubles alone are rewritten: 4500 becomes "4500.0", while 1.5 and numbers in
            // exponent form stay as they are. Integers keep their plain text.
            if (v.typeId() == QMetaType::Double) {
                texte = QString::number(v.toDouble(), 'g', 15);
                if (!texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e')))
                    texte += QStringLiteral(".0");
            }
            valeurs << texte;
        }
        lignes << valeurs.join(QLatin1Char('|'));
    });
    return lignes.join(QLatin1Char('\n'));
}

} // namespace

// The road of a shop's documents through the real pages, on the real database file: a pro
// forma, a second one deleted, a third, an invoice of the first's lines and a cash deposit on
// it. Under ZELVAN_PARCOURS_SORTIE the database is kept for reading with sqlite3.
TEST_F(DocumentsClientsPagesTest, ProFormasAnInvoiceAndACashDepositThroughThePages) {
    // What the sale scenarios' preparation leaves: the product, the customer, the open register.
    const qint64 savon = db().rawInsert(QStringLiteral(
        "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, actif, entrepriseId, "
        "etablissementId) VALUES ('Savon de scénario', 'Scénario', 600, 1500, 10, 20, 1, 1, 1)"));
    const qint64 ngo = client(QStringLiteral("Mme Ngo"));
    // Needed before the cash deposit further down, which is refused while no register is open.
    racine.caisse().caisse().ouvrirCaisse(QStringLiteral("Scénario"), 10000);
    // References carry the year, so the expected ones are built from the application's clock and
    // hold in any year.
    const QString annee = QString::number(racine.horloge().aujourdhui().year());

    // "Documents clients" from the drawer.
    DocumentsClientsPage* liste = nullptr;
    // Opens the page through the entry's own function, as the drawer does, and keeps the test
    // window's page; with no such entry the pointer stays null and the test stops.
    for (const EntreeModule& e : racine.pages().modules->navigation())
        if (e.identifiant == QLatin1String("drawer-entry-customer-documents"))
            liste = qobject_cast<DocumentsClientsPage*>(ouvrir(e.ouvrir(racine.pages(), fenetre.get())));
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement(); }));

    struct Ligne {
        double quantite;
        QString quantiteTapee;
        QString prix;
    };
    // The amounts are 2 x 1500 = 3000 and 1.5 x 1000 = 1500, which gives every document below a
    // total of 4500.
    const QList<Ligne> lignes{{2, QStringLiteral("2"), QStringLiteral("1500")},
                              {1.5, QStringLiteral("1,5"), QStringLiteral("1000")}};
    // "Nouveau", the type, the customer, the lines through the product picker, "Créer le brouillon".
    const auto creer = [&](const QString& type) -> DocumentClient {
        test::cliquer(liste, QStringLiteral("documents-new"));
        // ASSERT macros return nothing and cannot be used in a lambda with a result, so each
        // pointer is expected and then tested by hand. An empty document is returned on failure,
        // and the caller's check of the reference reports it.
        auto* saisie = qobject_cast<AjouterDocumentClientPage*>(courante());
        EXPECT_NE(saisie, nullptr);
        if (!saisie)
            return {};
        EXPECT_TRUE(test::attendre([&] { return !saisie->chargement(); }));
        QComboBox* types = saisie->champType()->comboBox();
        // Picked by the stored key, not by the label or the position, so a change of wording or
        // order does not matter.
        types->setCurrentIndex(types->findData(type));
        QComboBox* clients = saisie->champClient()->comboBox();
        clients->setCurrentIndex(clients->findData(ngo));
        for (const Ligne& l : lignes) {
            test::cliquer(saisie, QStringLiteral("document-form-product"));
            auto* choix = qobject_cast<ChoixProduitDocumentPage*>(courante());
            EXPECT_NE(choix, nullptr);
            if (!choix)
                return {};
            QTest::keyClicks(choix->recherche()->lineEdit(), QStringLiteral("savon"));
            // One product matches the typed text, so row 0 is surely the right one.
            EXPECT_EQ(choix->modele()->rowCount(), 1);
            choix->choisir(0);
            EXPECT_EQ(courante(), saisie);
            EXPECT_EQ(saisie->champPrix()->text(), QStringLiteral("1500"));
            // The field already holds a quantity; selecting it first makes the typed text replace
            // it instead of being added to it. The price below needs the same.
            saisie->champQuantite()->lineEdit()->selectAll();
            QTest::keyClicks(saisie->champQuantite()->lineEdit(), l.quantiteTapee);
            saisie->champPrix()->lineEdit()->selectAll();
            QTest::keyClicks(saisie->champPrix()->lineEdit(), l.prix);
            test::cliquer(saisie, QStringLiteral("document-form-add"));
        }
        EXPECT_EQ(saisie->lignes().size(), 2);
        // Read before the creation, so that the wait below can recognise the reload by the one
        // extra row.
        const int avant = liste->modele()->rowCount();
        test::cliquer(saisie, QStringLiteral("document-form-create"));
        // The page closes with the draft and the list reloads: the newest card is it.
        EXPECT_TRUE(test::attendre([&] {
            return courante() == liste && !liste->chargement() && liste->modele()->rowCount() == avant + 1;
        })) << barre().toStdString();
        // Works because the list puts the newest document first; an empty list gives an empty
        // document instead of reading past the end.
        return liste->modele()->rowCount() > 0 ? liste->modele()->documents().first() : DocumentClient{};
    };
    // Finds the row by its reference, since positions shift with every creation and deletion. If
    // nothing matches, the list stays on top, the cast gives null and the caller stops.
    const auto ouvrirDans = [&](const QString& reference) -> DetailDocumentClientPage* {
        for (int i = 0; i < liste->modele()->rowCount(); ++i)
            if (liste->modele()->documents().at(i).reference == reference)
                liste->ouvrirDocument(i);
        auto* detail = qobject_cast<DetailDocumentClientPage*>(courante());
        EXPECT_NE(detail, nullptr);
        if (detail) {
            EXPECT_TRUE(test::attendre([&] { return !detail->chargement(); }));
        }
        return detail;
    };

    EXPECT_EQ(creer(QStringLiteral("proforma")).reference, QStringLiteral("PRO-%1-000001").arg(annee));
    // Kept for its reference, as it is the one deleted below to show what happens to its number.
    const DocumentClient deuxieme = creer(QStringLiteral("proforma"));
    ASSERT_EQ(deuxieme.reference, QStringLiteral("PRO-%1-000002").arg(annee));
    auto* detail = ouvrirDans(deuxieme.reference);
    ASSERT_NE(detail, nullptr);
    detail->executerEntree(QStringLiteral("supprimer"));
    ConfirmationDialog* q = question(detail);
    ASSERT_NE(q, nullptr);
    QTest::mouseClick(q->boutonConfirmer(), Qt::LeftButton);
    // Once the deletion is confirmed the detail page goes away; the list must be on top and loaded
    // before it is used again.
    ASSERT_TRUE(test::attendre([&] { return courante() == liste && !liste->chargement(); }));
    test::finirTaches();
    // The deleted number 000002 is not given out again: the next pro forma is 000003.
    EXPECT_EQ(creer(QStringLiteral("proforma")).reference, QStringLiteral("PRO-%1-000003").arg(annee));
    // Invoices are counted apart from pro formas, so the first one starts at 000001.
    const DocumentClient facture = creer(QStringLiteral("facture"));
    ASSERT_EQ(facture.reference, QStringLiteral("FAC-%1-000001").arg(annee));

    detail = ouvrirDans(facture.reference);
    ASSERT_NE(detail, nullptr);
    detail->executerEntree(QStringLiteral("acompte"));
    auto* dialogue = detail->dialogueAcompte();
    ASSERT_NE(dialogue, nullptr);
    // The amount is typed into an empty field, so nothing has to be selected first; the mode is
    // left at cash.
    QTest::keyClicks(dialogue->champMontant()->lineEdit(), QStringLiteral("1000"));
    EXPECT_EQ(dialogue->champMode()->text(), QStringLiteral("Espèces"));
    QTest::mouseClick(dialogue->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre(
        [&] { return !detail->occupe() && detail->document() && !detail->document()->paiements.isEmpty(); }));
    test::finirTaches();
    // The total of 4500 less the deposit of 1000.
    EXPECT_EQ(detail->valeur(QStringLiteral("Reste dû")), QStringLiteral("3500 FCFA"));
    test::garderParcours(racine.database().cheminBase());

    // What the database file holds, as sqlite3 prints it.
    EXPECT_EQ(
        sql(db(), QStringLiteral("SELECT reference, type, statut, total FROM documents_clients ORDER BY id")),
        QStringLiteral("PRO-%1-000001|proforma|BROUILLON|4500.0\nPRO-%1-000003|proforma|BROUILLON|4500.0\n"
                       "FAC-%1-000001|facture|BROUILLON|4500.0")
            .arg(annee));
    // quantiteX2 holds twice the quantity as a whole number: 2 gives 4 and 1.5 gives 3. The rows
    // are sorted by ordre, so they come in the order of entry.
    EXPECT_EQ(sql(db(), QStringLiteral("SELECT d.reference, l.quantite, l.quantiteX2, l.prixUnitaire FROM "
                                       "details_documents_clients l JOIN documents_clients d ON d.id = "
                                       "l.documentClientId WHERE d.type = 'facture' ORDER BY l.ordre")),
              QStringLiteral("FAC-%1-000001|2.0|4|1500.0\nFAC-%1-000001|1.5|3|1000.0").arg(annee));
    EXPECT_EQ(sql(db(), QStringLiteral(
                            "SELECT montantPaye, resteDu FROM documents_clients WHERE type = 'facture'")),
              QStringLiteral("1000.0|3500.0"));
    // The payment keeps the balance on both sides of it, 4500 before and 3500 after, and names the
    // invoice it was made for.
    EXPECT_EQ(
        sql(db(), QStringLiteral("SELECT reference, objet, modePaiement, montant, soldeAvant, soldeApres, "
                                 "utilisateurNom FROM paiements_documents_clients")),
        QStringLiteral("ACP-%1-000001|FAC-%1-000001|Espèces|1000.0|4500.0|3500.0|Awa Test").arg(annee));
    // The deposit must also reach the cash register as one incoming movement of the same amount,
    // tied to it by the deposit's reference.
    EXPECT_EQ(
        sql(db(), QStringLiteral("SELECT type, origine, montant, reference, description, utilisateurNom FROM "
                                 "mouvements_caisse WHERE origine = 'RECETTE'")),
        QStringLiteral("entree|RECETTE|1000.0|ACP-%1-000001|Acompte sur FAC-%1-000001|Awa Test").arg(annee));
    // Any row will do, because every line was made from the single product; the lines must keep
    // its id and not only its name.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT produitId FROM details_documents_clients LIMIT 1"))->toLongLong(),
        savon);
}
