/*
 * Drives the supplier bill pages (list, form, detail view, dialogs, PDF preview) and the related
 * order and receipt forms over services that write to a database file. The fixture seeds a user, a
 * supplier, a product and an open cash register, then each test opens pages in a test window and
 * waits on the event loop, because loading and saving end some time after the click that starts
 * them. A validated receipt gives billable lines, the form turns these into a draft bill, and
 * validating the draft records the payment and what is still owed. Results are checked on the
 * widgets, through the services and, for the longest path, by a separate read of the database
 * file.
 */
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"
#include "platform/i_document_printer.h"
#include "printing/imprimante_configuree.h"
#include "printing/imprimante_service.h"
#include "printing/lecture_pdf.h"
#include "printing/services_impression.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchase_documents/ui/actions_documents_achat_pages.h"
#include "purchase_documents/ui/ajouter_bon_achat_fournisseur_page.h"
#include "purchase_documents/ui/ajouter_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/ajouter_commande_fournisseur_page.h"
#include "purchase_documents/ui/bons_achat_fournisseurs_page.h"
#include "purchase_documents/ui/detail_bon_achat_fournisseur_page.h"
#include "purchase_documents/ui/detail_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/documents_achat_modeles.h"
#include "purchasing/services_achats.h"
#include "security/services_securite.h"
#include "supplier_accounts/reglement_fournisseur_service.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "support/documents_enregistreurs.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/squelette_detail.h"
#include "ui/navigator.h"
#include "ui/theme/styled_label.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// The rights put in the session by the fixture. Supplier settlements are left out on purpose of
// this list's users: the voucher test appends those two rights itself, and the retry test takes
// "produits.voir" away to make a read fail.
const QStringList kAdministrateur{"receptions_fournisseurs.voir",
                                  "receptions_fournisseurs.creer",
                                  "receptions_fournisseurs.valider",
                                  "receptions_fournisseurs.imprimer",
                                  "commandes_fournisseurs.voir",
                                  "commandes_fournisseurs.creer",
                                  "bons_achat_fournisseurs.voir",
                                  "bons_achat_fournisseurs.creer",
                                  "bons_achat_fournisseurs.modifier",
                                  "bons_achat_fournisseurs.supprimer_brouillon",
                                  "bons_achat_fournisseurs.valider",
                                  "bons_achat_fournisseurs.payer_initial",
                                  "bons_achat_fournisseurs.imprimer",
                                  "dettes_fournisseurs.voir",
                                  "fournisseurs.voir",
                                  "produits.voir",
                                  "finances.prix_achat",
                                  "impression.utiliser",
                                  "impression.configurer",
                                  "parametres.modifier"};

// The program's own services over a real database file, an administrator signed in, a
// register holding 1000, a supplier and a product bought at 100.
class BonsAchatPagesTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    // services is declared before racine, so it is already built when racine() is called on it.
    // Swapping the two members would take the reference from an object not yet constructed.
    BonsAchatPagesTest() : racine(services.racine()) {
        // Messages stay up for a minute, so a text that a test reads through barre() has not timed
        // out on a slow run.
        MessageBar::setDisplayDurationMs(60000);
        // The assertions compare French texts, so the language is fixed before a page is built.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // The user row needs a role id, and the lowest one already in the database will do. What
        // the user may do in these tests comes from the list given to connecter.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        // No password is typed in these tests: connecter places the session directly, so the hash
        // and salt columns only need to be filled.
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-admin', 1, 1, 'Awa Admin', 'admin', "
                "'admin', 'h', 's', ?, 1, 0, '2026-03-05T08:00:00.000')"),
            {roleId});
        // Comes after the user insert, because connecter copies utilisateurId into the session;
        // any earlier and the session would carry 0.
        connecter(kAdministrateur);
        fournisseurId = fournisseur(QStringLiteral("Grossiste Central"));
        // Stock starts at 0, so a later stock of 10 can only come from the receipt of 10 made by
        // the test.
        produit = db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                           "unite, entrepriseId, "
                           "etablissementId) VALUES ('Riz', 'Épicerie', 100, 150, 0, 0, 'sac', 1, 1)"));
        // Cash payments are recorded as movements of a register, so one is open from the start.
        // The largest cash amount a test pays is 600, under the 1000 it holds.
        db().rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                           "entrepriseId, etablissementId) VALUES ('2026-03-05T08:00:00.000', 1000, "
                           "1000, 'ouverte', 1, 1)"));
    }
    // Members are destroyed after this body and base classes after the members, so the window base
    // would outlive the services. Closing the window here ends the pages while the services they
    // use still exist.
    ~BonsAchatPagesTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    // Replaces the current session, so a test can change rights half way through. Events are
    // processed before returning, so that queued reactions to the new session have run when the
    // next page opens.
    void connecter(const QStringList& droits) {
        AuthResult r = test::sessionDeTest(1, {1}, droits, utilisateurId);
        // The first test expects this name on the cash movement, so the two must stay the same.
        r.utilisateur.nomComplet = QStringLiteral("Awa Admin");
        racine.securite().session().setValue(r);
        QCoreApplication::processEvents();
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    BonAchatFournisseurService& bons() { return racine.documentsAchat().bons(); }
    // A brace initialiser, so the values must keep the order of the fields. It is built afresh for
    // each page, but refers to the same services, which is why a change made through one page is
    // seen by the next.
    ServicesPagesDocumentsAchat pages() {
        return {racine.documentsAchat().commandes(),
                racine.documentsAchat().receptions(),
                racine.achats().fournisseurs(),
                racine.catalogue().produits(),
                racine.securite().contexteSecurite(),
                racine.horloge(),
                &racine.documentsAchat(),
                &racine.fournisseurs().dettes(),
                &racine.securite().contexteSecurite()};
    }
    // Inserts the row directly, without going through the supplier service, and returns its new
    // id. The constructor uses it for the main supplier and tests call it for a second one.
    qint64 fournisseur(const QString& nom) {
        return db().rawInsert(QStringLiteral("INSERT INTO fournisseurs (nom, dateCreation, entrepriseId, "
                                             "etablissementId) VALUES (?, '2026-01-02T09:00:00.000', 1, 1)"),
                              {nom});
    }
    // A validated receipt of `quantite` at `prix` from that supplier.
    qint64 recevoir(double quantite, double prix, std::optional<qint64> fournisseurRecu = std::nullopt) {
        // The receipt goes through the real service as a draft and is then validated, so the
        // session must hold both rights. recevoir(10, 100) leaves the product with a stock of 10
        // and a purchase price of 100.
        BonReceptionFournisseurLigne l;
        l.produitId = produit;
        l.produitNomHistorique = QStringLiteral("Riz");
        l.uniteHistorique = QStringLiteral("sac");
        l.quantiteRecue = quantite;
        l.prixAchatUnitaire = prix;
        auto& receptions = racine.documentsAchat().receptions();
        const qint64 id =
            *receptions.creerBrouillon(std::nullopt, fournisseurRecu.value_or(fournisseurId), {l}, QString())
                 .id;
        receptions.valider(id);
        return id;
    }
    // Reads the file from outside the program's own connection, so only what was really written
    // shows up. Columns come back joined by "|" and reals with their decimal, as in
    // "600.0|400.0|200.0".
    QString sql(const QString& requete) { return test::lireSqlite3(racine.database().cheminBase(), requete); }
    // Opens the page, waits for its first load to end, then lets the event loop run a little
    // longer so that layout and visibility settle. It uses EXPECT because the ASSERT macros return
    // without a value and cannot be used in a function that returns a pointer.
    template <typename P> P* ouvrirEtAttendre(P* page) {
        ouvrir(page);
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        test::laisserTourner(30);
        return page;
    }
    // Waits until the page on top has the type asked for; the cast gives null while another page
    // is there. A timeout returns null, so callers assert the result first, and they wait for the
    // page's loading themselves.
    template <typename P> P* attendrePage() {
        P* page = nullptr;
        EXPECT_TRUE(test::attendre([&] { return (page = qobject_cast<P*>(courante())) != nullptr; }));
        return page;
    }
    // The page may be deleted while this waits, and the QPointer then turns null instead of
    // dangling. Deleted or finished both count as closed. A refused save keeps the form open, so
    // this returns false and the callers print the message bar.
    static bool fermee(Page* page) {
        const QPointer<Page> garde(page);
        return test::attendre([&] { return !garde || garde->estTerminee(); });
    }

    test::ServicesDeTest services;
    ApplicationServices& racine;
    qint64 utilisateurId = 0;
    qint64 fournisseurId = 0;
    qint64 produit = 0;
};

// Returns the message of a ZelvanException, or a fixed marker when nothing is thrown, so that an
// exception with an empty message is not taken for success. Other exception types pass through and
// fail the test.
template <typename Action> QString messageErreur(Action&& action) {
    try {
        action();
    } catch (const ZelvanException& e) {
        return e.message();
    }
    return QStringLiteral("<aucune erreur>");
}

} // namespace

// The whole road on the pages: 6 of a receipt of 10 at 100 billed, validated with 400 in
// cash, the bill's PDF saved, the receipt's ticket printed on the default 58 mm network
// printer served by the test listener; then the database file read with sqlite3.
TEST_F(BonsAchatPagesTest, ABillFromAReceiptIsPaidInPartPrintedAndItsReceiptTicketSent) {
    const qint64 reception = recevoir(10, 100);
    // Read now because the printed ticket is searched for this reference near the end.
    const QString referenceReception =
        db().scalar(QStringLiteral("SELECT reference FROM bons_reception_fournisseurs WHERE id = ?"),
                    {reception})
            ->toString();

    auto* liste = ouvrirEtAttendre(new BonsAchatFournisseursPage(pages()));
    liste->boutonReceptions()->click();
    ASSERT_TRUE(test::attendre([&] { return liste->dialogue() != nullptr; }));
    SelectionReceptionsDialog* dialogue = liste->dialogue();
    ASSERT_EQ(dialogue->interrupteurs().size(), 1);
    // Nothing is selected yet, so there is nothing to confirm; the button is used only after the
    // switch has put the receipt in the selection.
    EXPECT_FALSE(dialogue->boutonConfirmer()->isEnabled());
    dialogue->interrupteurs().at(0)->interrupteur()->click();
    ASSERT_EQ(dialogue->selection(), QList<qint64>{reception});
    dialogue->boutonConfirmer()->click();

    auto* form = attendrePage<AjouterBonAchatFournisseurPage>();
    ASSERT_TRUE(form);
    ASSERT_TRUE(test::attendre([&] { return !form->chargement(); }));
    // The form takes its origin and supplier from the receipt chosen in the dialog; nothing has
    // been typed so far.
    EXPECT_EQ(form->origine(), BonAchatFournisseur::origineReception());
    EXPECT_EQ(form->fournisseurId(), fournisseurId);
    EXPECT_TRUE(form->information()->isVisible());
    ASSERT_EQ(form->champsFacturables().size(), 1);
    // The field is prefilled with what is left to bill on the line, here the full 10. Lowering it
    // to 6 makes a bill of 6 x 100 = 600 and leaves 4 of the receipt unbilled.
    EXPECT_EQ(form->champsFacturables().at(0)->text(), QStringLiteral("10"));
    form->champsFacturables().at(0)->setText(QStringLiteral("6"));
    form->boutonEnregistrer()->click();
    // The form may already be deleted once this returns, so it is not used after this line.
    ASSERT_TRUE(fermee(form)) << barre().toStdString();
    // The list is still open under the form and reads itself again once the draft is saved; the
    // test does not ask it to.
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement() && liste->modele()->rowCount() == 1; }));

    liste->ouvrirDetail(0);
    auto* detail = attendrePage<DetailBonAchatFournisseurPage>();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
    // Copied while the bill is loaded: the PDF's file name and the purchase row written at
    // validation are both checked against it.
    const QString reference = detail->bon()->bon.reference;
    // A draft can be validated but not settled. After validation the two buttons swap and the menu
    // goes away.
    EXPECT_TRUE(detail->boutonValider()->isVisible());
    EXPECT_FALSE(detail->boutonRegler()->isVisible());
    detail->boutonValider()->click();
    ASSERT_TRUE(detail->dialogue());
    // 400 paid on a total of 600 leaves 200, the figures looked for in the database below. Cash is
    // the mode already chosen when the dialog opens.
    detail->dialogue()->champMontant()->setText(QStringLiteral("400"));
    EXPECT_EQ(detail->dialogue()->mode(), QStringLiteral("ESPECES"));
    detail->dialogue()->boutonConfirmer()->click();
    // The bill is tested before it is read, since the page may hold none while it loads again.
    // Waiting on occupe as well keeps the next click from landing while the validation still runs.
    ASSERT_TRUE(test::attendre([&] {
        return !detail->occupe() && detail->bon() && detail->bon()->bon.estValide();
    })) << barre().toStdString();
    EXPECT_TRUE(detail->boutonRegler()->isVisible());
    EXPECT_FALSE(detail->menu()->isVisible());
    EXPECT_TRUE(detail->textes().contains(QStringLiteral("Paiement initial : ") +
                                          ModesPaiement::libelle(QStringLiteral("ESPECES"))));

    // The PDF: previewed, then saved under "<reference>.pdf".
    detail->boutonPdf()->click();
    auto* apercu = attendrePage<ApercuDocumentAchatPage>();
    ASSERT_TRUE(apercu);
    EXPECT_EQ(apercu->document().nomFichier, reference + QStringLiteral(".pdf"));
    // Sharing and printing end in recording services, so the test counts the documents and jobs
    // they received instead of looking for a file or paper.
    apercu->boutonPartager()->click();
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    const DocumentPartage pdf = services.partageDocuments().documents.at(0);
    EXPECT_EQ(pdf.nomFichier, reference + QStringLiteral(".pdf"));
    // The text is extracted from the PDF bytes that were shared, so this checks the document
    // itself and not the preview on screen.
    const QString texte = test::LecturePdf(pdf.octets).texteBrut();
    EXPECT_TRUE(texte.contains(QStringLiteral("BON D’ACHAT FOURNISSEUR"))) << texte.toStdString();
    // The discount line is printed even when the discount is zero.
    EXPECT_TRUE(texte.contains(QStringLiteral("Remise : 0 FCFA")));
    apercu->boutonImprimer()->click();
    ASSERT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    // A computer with no printer says so and keeps the PDF instead.
    services.imprimanteDocuments().disponible = false;
    apercu->boutonImprimer()->click();
    // The dialog is looked up by object name, so renaming it in the page breaks this test.
    auto* sansImprimante = apercu->findChild<ChoiceDialog*>(QStringLiteral("purchase-document-no-printer"));
    ASSERT_NE(sansImprimante, nullptr);
    EXPECT_EQ(sansImprimante->labelMessage()->text(),
              QStringLiteral("Aucune imprimante n’est installée sur cet ordinateur."));
    test::capturer(apercu, QStringLiteral("apercu-document-achat-sans-imprimante"), sansImprimante);
    test::cliquer(sansImprimante, QStringLiteral("purchase-document-save-pdf"));
    QCoreApplication::processEvents();
    // The job count stays at 1 while the shared documents go from 1 to 2: with no printer the PDF
    // was kept and nothing was sent to print.
    EXPECT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    EXPECT_EQ(services.partageDocuments().documents.size(), 2);
    services.imprimanteDocuments().disponible = true;
    apercu->terminer();

    // The receipt's ticket on the default printer: 58 mm, cut and drawer off.
    QTemporaryDir dossier;
    const QString capture = dossier.filePath(QStringLiteral("capture.bin"));
    // A free port is picked at run time, then given both to the listener and to the printer
    // settings; the two must agree for the ticket to arrive.
    const quint16 port = test::portLibre();
    QProcess ecoute;
    ecoute.start(QStringLiteral(ZELVAN_IMPRIMANTE_FACTICE), {QString::number(port), capture});
    // Waiting for the listener's first output keeps the ticket from being sent before the process
    // is running.
    ASSERT_TRUE(ecoute.waitForReadyRead(10000)) << ecoute.readAllStandardError().toStdString();
    ImprimanteConfiguree imprimante;
    imprimante.id = QStringLiteral("printer-1");
    imprimante.nom = QStringLiteral("Réserve");
    imprimante.typeConnexion = TypeConnexionImprimante::reseau;
    imprimante.adresseIp = QStringLiteral("127.0.0.1");
    imprimante.port = port;
    imprimante.largeurPapierMm = 58;
    // The print entry of the receipt page asks for no printer, so it relies on this one being the
    // default.
    imprimante.estImprimanteParDefaut = true;
    racine.impression().imprimantes().enregistrerImprimante(imprimante);
    auto* recu = ouvrirEtAttendre(new DetailBonReceptionFournisseurPage(pages(), reception));
    QStringList entrees;
    // Entries are compared by their value, not by their title, because executerEntree takes the
    // value.
    for (const auto& [t, valeur] : recu->entreesMenu())
        entrees << valeur;
    ASSERT_TRUE(entrees.contains(QStringLiteral("thermique"))) << entrees.join(',').toStdString();
    recu->executerEntree(QStringLiteral("thermique"));
    ASSERT_TRUE(test::attendre([&] { return barre() == QStringLiteral("Ticket imprimé."); }, 20000))
        << barre().toStdString();
    QByteArray octets;
    // The success message can come before the listener has written everything, so the file is read
    // again until it ends with the ticket's closing bytes. With endsWith, bytes sent after them,
    // such as a cut, would fail the test. A failed open empties the buffer, so an earlier read is
    // not mistaken for the current one.
    ASSERT_TRUE(test::attendre([&] {
        QFile f(capture);
        octets = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return octets.endsWith("\x1b\x64\x03");
    }));
    // The listener is stopped and waited for, so that its QProcess is not destroyed while still
    // running.
    ecoute.kill();
    ecoute.waitForFinished(5000);
    // The literal is cut after \x90 because a hex escape takes every hex digit that follows, and
    // the C and E of "CEPTION" would become part of it. The same goes for \x82 before
    // "ceptionnaire".
    EXPECT_TRUE(octets.contains("BON DE R\x90"
                                "CEPTION FOURNISSEUR\n"));
    // A rule of 32 dashes is the full text width expected on 58 mm paper.
    EXPECT_TRUE(octets.contains("\n" + QByteArray(32, '-') + "\n"));
    EXPECT_TRUE(octets.contains("1P0ZVC|BRF|" + referenceReception.toUtf8()));
    EXPECT_TRUE(octets.contains("R\x82"
                                "ceptionnaire: " +
                                QByteArray(18, '_') + "\n"));
    {
        // The walk-through's evidence, for reading with the system's own tools.
        QFile f(capture);
        test::garderParcours(
            racine.database().cheminBase(),
            {{QStringLiteral("ticket.bin"), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()},
             {pdf.nomFichier, pdf.octets}});
    }

    // What the database file holds, as sqlite3 reads it.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT statutDocumentaire, etatReglement, total, montantPaye, montantRestant "
                           "FROM bons_achat_fournisseurs")),
        QStringLiteral("VALIDE|PARTIELLEMENT_PAYE|600.0|400.0|200.0"));
    // The filter on the note picks the purchase row written for the bill.
    const QString achat =
        sql(QStringLiteral("SELECT reference, note, montantDecaisse, resteAPayer FROM achats_groupes "
                           "WHERE note LIKE 'Bon d%'"));
    // The row's reference is the bill's own followed by eight hex digits that the test cannot
    // know, so a pattern is matched instead of a fixed string. The bars are escaped because they
    // are the column separator here, not alternatives.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^%1-[0-9a-f]{8}\\|Bon d’achat fournisseur financier\\|400.0\\|200.0$")
                        .arg(reference))
                    .match(achat)
                    .hasMatch())
        << achat.toStdString();
    // The last column is a comparison, so 1 means that the debt points to the purchase row checked
    // above.
    EXPECT_EQ(sql(QStringLiteral("SELECT statut, montantInitial, montantPaye, resteDu, achatReference = "
                                 "(SELECT reference FROM achats_groupes WHERE note LIKE 'Bon d%') FROM "
                                 "dettes_fournisseurs")),
              QStringLiteral("PARTIELLE|600.0|400.0|200.0|1"));
    EXPECT_EQ(sql(QStringLiteral("SELECT montant, modePaiement FROM paiements_dettes_fournisseurs")),
              QStringLiteral("400.0|ESPECES"));
    // The money left the register as a single movement, in the name of the signed-in user.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT type, montant, utilisateurNom FROM mouvements_caisse WHERE origine = 'ACHAT'")),
              QStringLiteral("sortie|400.0|Awa Admin"));
    EXPECT_EQ(sql(QStringLiteral("SELECT etatFacturation FROM bons_reception_fournisseurs")),
              QStringLiteral("PARTIELLEMENT_FACTUREE"));
    // Stock is still 10, not 16: the receipt brought the goods in, and billing 6 of them does not
    // count them again.
    EXPECT_EQ(sql(QStringLiteral("SELECT stock, prixAchat FROM produits")), QStringLiteral("10.0|100.0"));
}

// First a form opened from the receipts of two suppliers, then the saved draft opened again for
// editing, then a direct bill whose lines are entered by hand.
TEST_F(BonsAchatPagesTest, TheFormBillsOneSupplierAndChecksWhatIsTyped) {
    const qint64 autre = fournisseur(QStringLiteral("Sodeco"));
    const qint64 premiere = recevoir(10, 100);
    const qint64 seconde = recevoir(5, 80);
    const qint64 autreReception = recevoir(3, 90, autre);

    // The ids are given as first, other supplier, second, yet the other supplier's line must end
    // up at index 2. The form therefore sorts the lines itself, and indexes 0 and 1 below are the
    // 10 at 100 and the 5 at 80.
    auto* form = ouvrirEtAttendre(new AjouterBonAchatFournisseurPage(
        pages(), OrigineBonAchat{std::nullopt, {premiere, autreReception, seconde}, std::nullopt}));
    EXPECT_EQ(form->fournisseurId(), fournisseurId);
    // The receipts decide the supplier, so it cannot be changed, and the section for direct lines
    // is hidden.
    EXPECT_FALSE(form->choixFournisseur()->isEnabled());
    EXPECT_FALSE(form->sectionDirecte()->isVisible());
    ASSERT_EQ(form->lignesFacturables().size(), 3);
    // Oldest receipt first; the other supplier's line is neither shown nor billed.
    EXPECT_EQ(form->lignesFacturables().at(2).receptionId, autreReception);
    // There is a field for each of the three lines, the hidden one included, so the visible ones
    // are counted instead of taking the list's size.
    int visibles = 0;
    for (TextField* champ : form->champsFacturables())
        visibles += champ->isVisible() ? 1 : 0;
    EXPECT_EQ(visibles, 2);

    struct Cas {
        const char* nom;
        QString premiere, seconde;
        // Empty means that the quantities must be accepted; the check then expects the no-error
        // marker.
        QString message;
        QList<double> quantites;
    };
    // Only 10 can be billed on the first line, so "10,5" is refused. A zero skips its line: "2,5"
    // and "0" give the single quantity 2.5. Values such as 2.3 and 0.7 are kept as typed, not
    // rounded to halves.
    const QList<Cas> cas{
        {"letters",
         QStringLiteral("abc"),
         QStringLiteral("1"),
         AjouterBonAchatFournisseurPage::messageQuantiteInvalide("Riz"),
         {}},
        {"negative",
         QStringLiteral("-1"),
         QStringLiteral("1"),
         AjouterBonAchatFournisseurPage::messageQuantiteInvalide("Riz"),
         {}},
        {"above the remainder",
         QStringLiteral("10,5"),
         QStringLiteral("1"),
         AjouterBonAchatFournisseurPage::messageDepasse("Riz"),
         {}},
        {"a decimal comma and a skipped line", QStringLiteral("2,5"), QStringLiteral("0"), {}, {2.5}},
        {"no whole number of half units", QStringLiteral("2,3"), QStringLiteral("0,7"), {}, {2.3, 0.7}},
        {"both", QStringLiteral("10"), QStringLiteral("5"), {}, {10, 5}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        form->champsFacturables().at(0)->setText(c.premiere);
        form->champsFacturables().at(1)->setText(c.seconde);
        QList<double> quantites;
        // The lines are built before the loop starts, so when a quantity is refused the exception
        // leaves the list empty, as the table expects.
        const QString message = messageErreur([&] {
            for (const auto& l : form->lignesAEnregistrer())
                quantites << l.quantite;
        });
        EXPECT_EQ(message, c.message.isEmpty() ? QStringLiteral("<aucune erreur>") : c.message);
        EXPECT_EQ(quantites, c.quantites);
    }
    // Zero is valid on each line taken alone, but a bill with no line left is refused on saving,
    // and the form stays open for the next try.
    form->champsFacturables().at(0)->setText(QStringLiteral("0"));
    form->champsFacturables().at(1)->setText(QStringLiteral("0"));
    form->boutonEnregistrer()->click();
    EXPECT_EQ(barre(), AjouterBonAchatFournisseurPage::messageAucuneQuantite());
    // The second field still holds 0, so the bill has one line: 2.5 x 100 = 250.
    form->champsFacturables().at(0)->setText(QStringLiteral("2,5"));
    form->boutonEnregistrer()->click();
    ASSERT_TRUE(fermee(form)) << barre().toStdString();
    const BonAchatFournisseur bon = bons().lister({}, {}, {}).at(0);
    EXPECT_EQ(bon.typeOrigine, BonAchatFournisseur::origineReception());
    EXPECT_DOUBLE_EQ(bon.total, 250);

    // The draft edited: the billable lines of its receipt, prefilled with its quantity.
    auto* edition =
        ouvrirEtAttendre(new AjouterBonAchatFournisseurPage(pages(), OrigineBonAchat{bon.id, {}, {}}));
    ASSERT_EQ(edition->champsFacturables().size(), 1);
    EXPECT_EQ(edition->champsFacturables().at(0)->text(), QStringLiteral("2,5"));
    edition->champsFacturables().at(0)->setText(QStringLiteral("4"));
    edition->boutonEnregistrer()->click();
    ASSERT_TRUE(fermee(edition)) << barre().toStdString();
    // Editing rewrites the same bill: read back by its id, it has one line, now 4 instead of 2.5,
    // and the same reference.
    const auto relu = *bons().recuperer(*bon.id);
    ASSERT_EQ(relu.lignes.size(), 1);
    EXPECT_DOUBLE_EQ(relu.lignes[0].quantite, 4);
    EXPECT_EQ(relu.bon.reference, bon.reference);

    // A direct bill: a refused line changes nothing, a good one is added and can be removed.
    auto* direct = ouvrirEtAttendre(new AjouterBonAchatFournisseurPage(pages(), OrigineBonAchat{}));
    EXPECT_TRUE(direct->choixFournisseur()->isEnabled());
    // Nothing has been chosen or typed yet, so the add is refused with a message.
    direct->boutonAjouter()->click();
    EXPECT_EQ(barre(), AjouterBonAchatFournisseurPage::messageLigneInvalide());
    // Choosing the product writes its purchase price (the receipts' average) over what was typed.
    direct->champPrix()->setText(QStringLiteral("7"));
    direct->choisirProduit(produit);
    // The receipts at 100, 80 and 90 have changed the purchase price, so the expected value is
    // read from the product row.
    const double prixAchat = db().scalar(QStringLiteral("SELECT prixAchat FROM produits"))->toDouble();
    EXPECT_EQ(direct->champPrix()->text(), AffichageDocumentsAchat::nombre(prixAchat));
    direct->champPrix()->setText(QStringLiteral("100"));
    direct->champQuantite()->setText(QStringLiteral("3"));
    // The line is worth 3 x 100 = 300, so a discount of 301 is refused while 300 is accepted and
    // gives a total of 0. The refusal keeps the typed fields, which is why only the discount is
    // changed for the second try.
    direct->champRemiseLigne()->setText(QStringLiteral("301"));
    direct->boutonAjouter()->click();
    EXPECT_TRUE(direct->lignes().isEmpty());
    direct->champRemiseLigne()->setText(QStringLiteral("300"));
    direct->boutonAjouter()->click();
    ASSERT_EQ(direct->lignes().size(), 1);
    EXPECT_DOUBLE_EQ(direct->lignes()[0].totalLigne, 0);
    // The same product again is a line of its own.
    direct->choisirProduit(produit);
    // Choosing the product has just overwritten the price, so it is typed again. 1.3 x 100 with no
    // discount gives 130.
    direct->champPrix()->setText(QStringLiteral("100"));
    direct->champQuantite()->setText(QStringLiteral("1,3"));
    direct->champRemiseLigne()->setText(QStringLiteral("0"));
    direct->boutonAjouter()->click();
    ASSERT_EQ(direct->lignes().size(), 2);
    EXPECT_DOUBLE_EQ(direct->lignes()[0].quantite, 3);
    EXPECT_DOUBLE_EQ(direct->lignes()[1].quantite, 1.3);
    EXPECT_DOUBLE_EQ(direct->lignes()[1].totalLigne, 130);
    // The later line goes first, so index 0 still means the first line on the next call.
    direct->retirerLigne(1);
    direct->retirerLigne(0);
    EXPECT_TRUE(direct->lignes().isEmpty());
}

// The order, receipt and bill forms read the suppliers and products first: a refused read is
// the error state with its retry, which reads the form again once the right is back; then the
// product picked fills the price, and an id not among the products read changes nothing.
TEST_F(BonsAchatPagesTest, EachPurchaseFormOffersToReadAgainAndTakesOnlyAProductItRead) {
    struct Cas {
        const char* nom;
        // A function instead of a ready page, because the form must be built after the session has
        // lost the right, or its first read would succeed.
        std::function<FormulaireDocumentAchatPage*()> creer;
        QString prefixe;
    };
    const QList<Cas> cas{
        {"order", [this] { return new AjouterCommandeFournisseurPage(pages()); }, "order-form"},
        {"receipt",
         [this] { return new AjouterBonReceptionFournisseurPage(pages(), std::nullopt, std::nullopt); },
         "receipt-form"},
        {"bill", [this] { return new AjouterBonAchatFournisseurPage(pages(), OrigineBonAchat{}); },
         "bill-form"},
    };
    QStringList sansCatalogue = kAdministrateur;
    sansCatalogue.removeAll(QStringLiteral("produits.voir"));
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Needed on each pass, since the previous one ended with full rights.
        connecter(sansCatalogue);
        FormulaireDocumentAchatPage* form = ouvrirEtAttendre(c.creer());
        auto* squelette = form->findChild<SqueletteDetail*>();
        ASSERT_NE(squelette, nullptr);
        EXPECT_EQ(squelette->etat(), SqueletteDetail::Etat::Erreur);
        EXPECT_EQ(squelette->texteErreur()->text(),
                  QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."));
        EXPECT_EQ(squelette->boutonReessayer()->objectName(), c.prefixe + QStringLiteral("-retry"));
        // Only the product right is missing, yet the supplier is not offered either: a refused
        // read leaves the form unfilled.
        EXPECT_EQ(form->fournisseur()->comboBox()->findData(QVariant(fournisseurId)), -1);

        connecter(kAdministrateur);
        // The retry reads again in the form already open; giving the right back is not enough by
        // itself.
        squelette->boutonReessayer()->click();
        ASSERT_TRUE(test::attendre([&] { return squelette->etat() == SqueletteDetail::Etat::Contenu; }));
        EXPECT_NE(form->fournisseur()->comboBox()->findData(QVariant(fournisseurId)), -1);
        EXPECT_EQ(form->boutonProduit()->text(), QStringLiteral("Produit"));
        form->choisirProduit(produit);
        // No receipt is made in this test, so the price is still the 100 seeded by the fixture.
        EXPECT_EQ(form->champPrix()->text(), QStringLiteral("100"));
        EXPECT_TRUE(form->boutonProduit()->text().endsWith(QStringLiteral("Riz")));
        // 90 differs from the product's own price, so a choice that wrote the price again would
        // show. The id just after belongs to no product, and both the chosen product and the typed
        // price must survive it.
        form->champPrix()->setText(QStringLiteral("90"));
        form->choisirProduit(produit + 1000);
        EXPECT_EQ(form->produitChoisi(), produit);
        EXPECT_EQ(form->champPrix()->text(), QStringLiteral("90"));
    }
}

TEST_F(BonsAchatPagesTest, TheReceiptChoiceKeepsToOneSupplierAndTheDialogsRefuseWhatIsNoNumber) {
    auto* liste = ouvrirEtAttendre(new BonsAchatFournisseursPage(pages()));
    // No receipt exists yet, so the request ends with a message on the bar. The same call opens
    // the dialog once there are receipts.
    liste->creerDepuisReceptions();
    ASSERT_TRUE(test::attendre([&] { return !barre().isEmpty(); }));
    EXPECT_EQ(barre(), QStringLiteral("Aucune réception à facturer."));

    const qint64 autre = fournisseur(QStringLiteral("Sodeco"));
    recevoir(2, 100);
    recevoir(3, 90, autre);
    liste->creerDepuisReceptions();
    ASSERT_TRUE(test::attendre([&] { return liste->dialogue() != nullptr; }));
    SelectionReceptionsDialog* d = liste->dialogue();
    ASSERT_EQ(d->interrupteurs().size(), 2);
    test::verifierNomsAccessibles(d);
    // The second switch belongs to the other supplier. Turning it on locks the first one, since a
    // bill has a single supplier, and turning it off unlocks it.
    d->interrupteurs().at(1)->interrupteur()->click();
    EXPECT_FALSE(d->interrupteurs().at(0)->isEnabled());
    EXPECT_TRUE(d->boutonConfirmer()->isEnabled());
    test::capturer(fenetre.get(), QStringLiteral("bons-achat-selection-receptions"), d);
    d->interrupteurs().at(1)->interrupteur()->click();
    EXPECT_TRUE(d->interrupteurs().at(0)->isEnabled());
    EXPECT_FALSE(d->boutonConfirmer()->isEnabled());
    d->reject();

    struct Cas {
        QString texte;
        double lu;
    };
    // Text that is no number, the empty field included, reads as -1, so one test for negative
    // amounts also refuses unreadable input. An empty field is thus not taken for a payment of 0.
    for (const Cas& c : QList<Cas>{{QStringLiteral("12,5"), 12.5},
                                   {QStringLiteral(" 400 "), 400},
                                   {QString(), -1},
                                   {QStringLiteral("abc"), -1},
                                   {QStringLiteral("-3"), -3}}) {
        SCOPED_TRACE(c.texte.toStdString());
        EXPECT_DOUBLE_EQ(ValidationBonAchatDialog::lireMontant(c.texte), c.lu);
    }
    // Built for a total of 600 and never shown: valider is called directly and the outcome is read
    // from the dialog's result.
    ValidationBonAchatDialog validation(600);
    QStringList modes;
    for (int i = 0; i < validation.choixMode()->nombreOptions(); ++i)
        modes << validation.choixMode()->comboBox()->itemData(i).toString();
    // The order counts too, as the list is compared as a whole.
    EXPECT_EQ(modes, (QStringList{"ESPECES", "ORANGE_MONEY", "MTN_MOBILE_MONEY", "CARTE_BANCAIRE",
                                  "VIREMENT_BANCAIRE", "CHEQUE"}));
    // A refused amount leaves the dialog unaccepted and usable, so the same one then accepts 12,5.
    validation.champMontant()->setText(QStringLiteral("-1"));
    validation.valider();
    EXPECT_NE(validation.result(), QDialog::Accepted);
    validation.champMontant()->setText(QStringLiteral("12,5"));
    validation.valider();
    EXPECT_EQ(validation.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(validation.montant(), 12.5);
}

// A bill part paid at validation, then paid in full by a cash settlement voucher: its
// detail shows the new payment state and offers no more settlement.
TEST_F(BonsAchatPagesTest, ABillPaidInFullByAVoucherShowsItsNewPaymentState) {
    // A direct bill of 10 x 100 = 1000, with no receipt behind it.
    BonAchatFournisseurLigne l;
    l.produitId = produit;
    l.produitNomHistorique = QStringLiteral("Riz");
    l.quantite = 10;
    l.prixAchatUnitaire = 100;
    BonAchatFournisseur entete;
    entete.fournisseurId = fournisseurId;
    entete.typeOrigine = BonAchatFournisseur::origineDirecte();
    const qint64 id = bons().enregistrerBrouillon(entete, std::nullopt, {l});
    // 400 is paid at validation, which leaves 600 for the voucher and creates the debt that it
    // settles.
    bons().validerBonAchatDansTransaction(id, QStringLiteral("ORANGE_MONEY"), 400);
    // A bill without a debt would give 0 here, and the next line then stops the test before a
    // voucher is made for it.
    const qint64 detteId = bons().recuperer(id)->bon.detteFournisseurId.value_or(0);
    ASSERT_GT(detteId, 0);

    // The settlement rights are added to the usual ones, and the session is replaced before the
    // settlement service is called.
    QStringList droits = kAdministrateur;
    droits << QStringLiteral("reglements_fournisseurs.creer")
           << QStringLiteral("reglements_fournisseurs.valider");
    connecter(droits);
    ReglementFournisseurService& reglements = racine.fournisseurs().reglements();
    // The voucher starts as a draft drawn from the debt and is validated at once. Its 600 is
    // exactly what remains of 1000 - 400.
    reglements.validerReglementDansTransaction(
        reglements.creerBrouillonDepuisDette(detteId, QStringLiteral("ESPECES"), QString(), QString(), 600));

    auto* detail = ouvrirEtAttendre(new DetailBonAchatFournisseurPage(pages(), id));
    QStringList textes;
    for (const QLabel* label : detail->findChildren<QLabel*>())
        textes << label->text();
    EXPECT_TRUE(textes.contains(QStringLiteral("Règlement : PAYE")))
        << textes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(detail->boutonRegler()->isVisible());
    test::capturer(fenetre.get(), QStringLiteral("bon-achat-solde-par-reglement"));
    detail->terminer();
}

TEST_F(BonsAchatPagesTest, WhatTheDetailOffersFollowsTheBillAndTheListFilters) {
    const qint64 reception = recevoir(10, 100);
    // Read before any bill exists. The three drafts share this one receipt line and bill 1 + 2 + 3
    // = 6 of its 10.
    const auto lignes = bons().listerLignesReceptionFacturables();
    const auto brouillon = [&](double quantite) {
        BonAchatFournisseurLigne l;
        l.produitId = produit;
        l.produitNomHistorique = QStringLiteral("Riz");
        l.quantite = quantite;
        l.prixAchatUnitaire = 100;
        l.bonReceptionFournisseurId = reception;
        l.bonReceptionFournisseurLigneId = lignes.at(0).ligneId;
        BonAchatFournisseur bon;
        bon.fournisseurId = fournisseurId;
        bon.typeOrigine = BonAchatFournisseur::origineReception();
        return bons().enregistrerBrouillon(bon, std::nullopt, {l});
    };
    const qint64 draft = brouillon(1);
    const qint64 partiel = brouillon(2);
    // 50 on a bill of 2 x 100 = 200 leaves it partly paid, while 300 on the next one, 3 x 100,
    // pays it in full.
    bons().validerBonAchatDansTransaction(partiel, QStringLiteral("ESPECES"), 50);
    const qint64 paye = brouillon(3);
    bons().validerBonAchatDansTransaction(paye, QStringLiteral("ORANGE_MONEY"), 300);

    struct Cas {
        qint64 id;
        bool valider, regler, menu;
    };
    // The draft can be validated and has a menu, the part-paid bill can only be settled, and the
    // paid one offers neither.
    for (const Cas& c :
         QList<Cas>{{draft, true, false, true}, {partiel, false, true, false}, {paye, false, false, false}}) {
        SCOPED_TRACE(c.id);
        auto* detail = ouvrirEtAttendre(new DetailBonAchatFournisseurPage(pages(), c.id));
        EXPECT_TRUE(detail->boutonPdf()->isVisible());
        EXPECT_EQ(detail->boutonValider()->isVisible(), c.valider);
        EXPECT_EQ(detail->boutonRegler()->isVisible(), c.regler);
        EXPECT_EQ(detail->menu()->isVisible(), c.menu);
        test::verifierNomsAccessibles(detail);
        if (c.id == draft)
            test::capturer(fenetre.get(), QStringLiteral("bon-achat-brouillon"));
        if (c.id == partiel) {
            test::capturer(fenetre.get(), QStringLiteral("bon-achat-valide"));
            // The button is hidden for this bill, but code can still click it; no validation
            // dialog may open on a bill already validated.
            detail->boutonValider()->click();
            EXPECT_EQ(detail->dialogue(), nullptr);
        }
        detail->terminer();
    }
    // No bill has this id, so the page must show its not-found text.
    auto* inconnu = ouvrirEtAttendre(new DetailBonAchatFournisseurPage(pages(), 9999));
    EXPECT_TRUE(inconnu->squelette()->texteIntrouvable()->isVisible());
    EXPECT_EQ(inconnu->squelette()->texteIntrouvable()->text(), QStringLiteral("Bon d’achat introuvable."));
    inconnu->terminer();

    auto* detailBrouillon = ouvrirEtAttendre(new DetailBonAchatFournisseurPage(pages(), draft));
    detailBrouillon->boutonValider()->click();
    ASSERT_TRUE(detailBrouillon->dialogue());
    test::capturer(fenetre.get(), QStringLiteral("bon-achat-validation"), detailBrouillon->dialogue());
    // Leaving the validation dialog keeps the bill a draft, which is what lets the menu entry
    // delete it next.
    detailBrouillon->dialogue()->reject();
    detailBrouillon->executerEntree(QStringLiteral("supprimer"));
    ASSERT_TRUE(fermee(detailBrouillon));
    EXPECT_FALSE(bons().recuperer(draft).has_value());

    auto* liste = ouvrirEtAttendre(new BonsAchatFournisseursPage(pages()));
    test::verifierNomsAccessibles(liste);
    test::capturer(fenetre.get(), QStringLiteral("bons-achat-liste"));
    // Three bills were made and the draft was deleted, so two remain.
    EXPECT_EQ(liste->modele()->rowCount(), 2);
    QComboBox* reglement = liste->reglements()->comboBox();
    // Changing the index by code does not make a combo box emit activated, which Qt keeps for a
    // choice by the user, so the signal is emitted by hand to start the filter.
    reglement->setCurrentIndex(reglement->findData(BonAchatFournisseur::paye()));
    emit reglement->activated(reglement->currentIndex());
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement() && liste->modele()->rowCount() == 1; }));
    EXPECT_EQ(liste->modele()->bons().at(0).id, paye);
    EXPECT_TRUE(liste->modele()->contenu(0).badge.has_value());
    // In the narrow layout the badge goes away, and the document and payment states move into the
    // last line of the row's text, so no information is lost.
    liste->modele()->setEtroit(true);
    EXPECT_FALSE(liste->modele()->contenu(0).badge.has_value());
    EXPECT_EQ(liste->modele()->contenu(0).lignes.last().segments.at(0).texte,
              QStringLiteral("VALIDE · PAYE"));

    auto* form = ouvrirEtAttendre(new AjouterBonAchatFournisseurPage(pages(), OrigineBonAchat{}));
    test::verifierNomsAccessibles(form);
    test::capturer(fenetre.get(), QStringLiteral("bon-achat-formulaire"));
}
