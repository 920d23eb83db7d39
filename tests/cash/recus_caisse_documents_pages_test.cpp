/*
 * Drives the cash receipt detail page, and the PDF preview it opens, in a test window over a test
 * database. The fixture signs in a cashier, opens a drawer and creates three receipts. Each test
 * opens the page on one of them, waits for its load to end and starts a document action through
 * executerDocument(), the menu or a button. Results are read where they land: shared files and
 * print jobs in lists kept by the test services, ticket bytes in a local listener, failures in the
 * message bar. These lists and the signed-in session outlast a single action, so the tests clear
 * or reset them between steps.
 */
#include "../printing/ecoute_imprimante.h"
#include "cash/caisse_service.h"
#include "cash/recu_caisse_actions_service.h"
#include "cash/recu_caisse_service.h"
#include "cash/services_caisse.h"
#include "cash/services_documents_caisse.h"
#include "cash/ui/apercu_recu_caisse_page.h"
#include "cash/ui/detail_recu_caisse_page.h"
#include "printing/imprimante_service.h"
#include "printing/services_impression.h"
#include "security/security_context_service.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

using test::capturer;

// The base set of rights for the fixture, from which a test may remove one. It can validate
// cash-ins only and has no right to configure printers, which is why enregistrerImprimante() has
// to change session.
const QStringList droitsCaissier{"ventes.creer",
                                 "recus_caisse.voir",
                                 "recus_caisse.voir_montants",
                                 "recus_caisse.voir_tous_utilisateurs",
                                 "recus_caisse.creer",
                                 "recus_caisse.valider_entree",
                                 "recus_caisse.imprimer"};

// A manager's validated cash-in of 5 000 in cash, a cash-in in mobile money and a draft,
// over the test root's database; the receipt detail page of a cashier who may print.
class DocumentsRecuPagesTest : public ::testing::Test {
protected:
    // The order matters: the user row must exist before connecter() puts its id in the session,
    // and the drawer must be open before creer() can store a draft. French is set first because
    // the tests compare literal labels. The bar keeps a message for 60 seconds, longer than the
    // longest wait here (20 seconds), so a message cannot vanish before it is read.
    void SetUp() override {
        test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        MessageBar::setDisplayDurationMs(60000);
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-caissier', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        // The printer is only described here, not saved, so each test starts with none configured.
        // Its port is the one the listener obtained when the fixture was constructed.
        imprimante.id = QStringLiteral("printer-1");
        imprimante.typeConnexion = TypeConnexionImprimante::reseau;
        imprimante.adresseIp = QStringLiteral("127.0.0.1");
        imprimante.port = ecoute.port();
        imprimante.couperPapier = true;
        imprimante.estImprimanteParDefaut = true;
        connecter(droitsCaissier);
        test::servicesCourants().caisse().caisse().ouvrirCaisse(QString(), 1000);
        valide = creer(QStringLiteral("ESPECES"), true);
        mobile = creer(QStringLiteral("MTN_MOBILE_MONEY"), true);
        brouillon = creer(QStringLiteral("ESPECES"), false);
    }
    // The window closes while the session is still set; only then is the session emptied, so the
    // next test does not inherit this user.
    void TearDown() override {
        fenetre.fermer();
        test::servicesCourants().securite().session().setValue(std::nullopt);
    }
    DatabaseConnection& db() { return *test::servicesCourants().database().database(); }
    // Replaces the whole session with one holding exactly these rights for the inserted user.
    // Nothing is merged with the rights held before.
    void connecter(const QStringList& droits) {
        test::servicesCourants().securite().session().setValue(
            test::sessionDeTest(1, {1}, droits, utilisateurId));
    }
    // Stores a receipt of 5000 and validates it on request. The direction stays at the default of
    // SaisieRecuCaisse; under the cashier's rights a cash-out would be refused at validation.
    qint64 creer(const QString& mode, bool valider) {
        RecuCaisseService& recus = test::servicesCourants().caisse().recus();
        SaisieRecuCaisse s;
        s.montant = 5000;
        s.motif = QStringLiteral("Apport de caisse");
        s.modePaiement = mode;
        s.nomRemettantOuBeneficiaire = QStringLiteral("Paul Mbarga");
        const qint64 id = recus.creerBrouillon(s);
        if (valider)
            recus.validerRecu(id);
        return id;
    }
    // Saves the printer under a session that may configure it, then signs the cashier back in with
    // droitsCaissier. Rights that a test had removed before the call are therefore back after it.
    void enregistrerImprimante() {
        connecter({"impression.configurer", "parametres.modifier"});
        test::servicesCourants().impression().imprimantes().enregistrerImprimante(imprimante);
        connecter(droitsCaissier);
    }
    // Returns once the page has finished its first read, so callers can use recu(), the menu and
    // the values at once. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value; after a timeout the page is returned all the same.
    DetailRecuCaissePage* ouvrir(qint64 id) {
        auto* page = fenetre.ouvrir(
            new DetailRecuCaissePage(test::servicesCourants().caisse().recus(),
                                     test::servicesCourants().documentsCaisse().actionsRecus(),
                                     test::servicesCourants().securite().contexteSecurite(), id));
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        return page;
    }
    // Labels in menu order, empty when the page offers no document entry.
    static QStringList textes(DetailRecuCaissePage* page) {
        QStringList t;
        for (const auto& e : page->menuDocuments()->entreesActuelles())
            t << e.texte;
        return t;
    }

    // Members are constructed from top to bottom and destroyed in reverse, so the services outlive
    // the window and the pages that hold references to them.
    test::ServicesDeTest services;
    test::FenetreDeTest fenetre;
    qint64 utilisateurId = 1;
    qint64 valide = 0;
    qint64 mobile = 0;
    qint64 brouillon = 0;
    test::EcouteImprimante ecoute;
    ImprimanteConfiguree imprimante;
};

TEST_F(DocumentsRecuPagesTest, TheDocumentMenuIsOfferedForAValidatedReceiptToWhoMayPrint) {
    struct Cas {
        const char* nom;
        qint64 recu;
        bool imprimer;
        bool menu;
    };
    // Each refused case lacks a single condition: the second has a validated receipt without the
    // print right, the third has the right but a draft.
    for (const Cas& c :
         {Cas{"validated", valide, true, true}, Cas{"validated, no print right", valide, false, false},
          Cas{"draft", brouillon, true, false}}) {
        SCOPED_TRACE(c.nom);
        QStringList droits = droitsCaissier;
        if (!c.imprimer)
            droits.removeAll(QStringLiteral("recus_caisse.imprimer"));
        connecter(droits);
        DetailRecuCaissePage* page = ouvrir(c.recu);
        EXPECT_EQ(page->menuDocuments()->isVisible(), c.menu);
        EXPECT_EQ(textes(page), (c.menu ? QStringList{"Aperçu PDF", "Partager PDF", "Imprimer en 58/80 mm"}
                                        : QStringList{}));
        // An entry that the menu does not offer does nothing when asked for.
        page->executerDocument(QStringLiteral("partager"));
        // An expected share is awaited until it arrives. An absent one has no event to wait for,
        // so the event loop runs for 200 ms to let a late share show up before the count is read.
        if (c.menu)
            EXPECT_TRUE(test::attendre([&] { return !services.partageDocuments().documents.isEmpty(); }));
        else
            test::laisserTourner(200);
        EXPECT_EQ(services.partageDocuments().documents.size(), c.menu ? 1 : 0);
        // The list is shared by the three cases; without this the next count would include this
        // case's document.
        services.partageDocuments().documents.clear();
        page->terminer();
        test::laisserTourner(20);
    }
    connecter(droitsCaissier);
    // The language changes before the new page is built, so its entries are created in English.
    // SetUp() puts French back for the next test.
    test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    DetailRecuCaissePage* anglais = ouvrir(valide);
    EXPECT_EQ(textes(anglais), (QStringList{"PDF preview", "Share PDF", "Print on 58/80 mm"}));
    EXPECT_EQ(anglais->menuDocuments()->accessibleName(), QStringLiteral("Receipt documents"));
}

TEST_F(DocumentsRecuPagesTest, PreviewAndShareTheVoucher) {
    DetailRecuCaissePage* page = ouvrir(valide);
    // The preview title, the print job and the shared file are all expected to carry this
    // reference followed by ".pdf".
    const QString reference = page->recu()->recu.reference;
    test::verifierNomsAccessibles(page);
    // The menu opened over the detail: its entries as the menu shows them, and its picture.
    QMenu* menu = page->menuDocuments()->menuActions();
    QStringList noms;
    // Scheduled before showMenu(), which keeps control while the menu is open. The timer fires
    // inside that call, records the labels and hides the menu, which lets showMenu() return; noms
    // is then filled without a further wait.
    QTimer::singleShot(50, menu, [&] {
        for (QAction* a : menu->actions())
            noms << a->text();
        capturer(fenetre.fenetre.get(), QStringLiteral("receipt-detail-documents-menu"), menu);
        menu->hide();
    });
    page->menuDocuments()->showMenu();
    EXPECT_EQ(noms, (QStringList{"Aperçu PDF", "Partager PDF", "Imprimer en 58/80 mm"}));

    page->executerDocument(QStringLiteral("apercu"));
    // The cast gives null as long as the detail page is still on top, so the wait ends when the
    // preview has become the current page.
    ASSERT_TRUE(test::attendre([&] { return qobject_cast<ApercuRecuCaissePage*>(fenetre.courante()); }));
    auto* apercu = qobject_cast<ApercuRecuCaissePage*>(fenetre.courante());
    EXPECT_EQ(apercu->document().nomFichier, reference + QStringLiteral(".pdf"));
    EXPECT_EQ(apercu->findChild<ZelvanModuleScaffold*>()->title(), reference + QStringLiteral(".pdf"));
    EXPECT_EQ(apercu->visionneuse()->nombrePages(), 1);
    test::verifierNomsAccessibles(apercu);
    capturer(fenetre.fenetre.get(), QStringLiteral("receipt-pdf-preview"));
    QTest::mouseClick(apercu->actionImprimer(), Qt::LeftButton);
    ASSERT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    EXPECT_EQ(services.imprimanteDocuments().travaux.first().nom, reference + QStringLiteral(".pdf"));
    // A computer with no printer says so and offers to keep the PDF instead.
    services.imprimanteDocuments().disponible = false;
    apercu->imprimer();
    auto* sansImprimante = apercu->findChild<ChoiceDialog*>(QStringLiteral("receipt-document-no-printer"));
    ASSERT_NE(sansImprimante, nullptr);
    EXPECT_EQ(sansImprimante->labelMessage()->text(),
              QStringLiteral("Aucune imprimante n’est installée sur cet ordinateur."));
    // Counted just before the click, so the check covers only what the button adds: one more
    // shared document, while the print jobs stay at the 1 made earlier.
    const qsizetype partages = services.partageDocuments().documents.size();
    test::cliquer(sansImprimante, QStringLiteral("receipt-document-save-pdf"));
    QCoreApplication::processEvents();
    EXPECT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    ASSERT_EQ(services.partageDocuments().documents.size(), partages + 1);
    EXPECT_EQ(services.partageDocuments().documents.last().nomFichier, reference + QStringLiteral(".pdf"));
    services.imprimanteDocuments().disponible = true;
    // Closing the preview must bring back the same detail page object, not a newly opened one.
    apercu->terminer();
    test::laisserTourner(50);
    EXPECT_EQ(fenetre.courante(), page);

    page->executerDocument(QStringLiteral("partager"));
    ASSERT_TRUE(test::attendre([&] { return !services.partageDocuments().documents.isEmpty(); }));
    EXPECT_EQ(services.partageDocuments().documents.first().nomFichier, reference + QStringLiteral(".pdf"));
    // A share that cannot write shows its message.
    services.partageDocuments().echoue = true;
    page->executerDocument(QStringLiteral("partager"));
    ASSERT_TRUE(test::attendre(
        [&] { return !fenetre.barre().isEmpty() && services.partageDocuments().documents.size() == 2; }));
    EXPECT_EQ(fenetre.barre(), QStringLiteral("Le document n’a pas pu être enregistré."));
}

TEST_F(DocumentsRecuPagesTest, TheThermalTicketWithoutPrinterWithAPrinterAndWithAStoppedOne) {
    DetailRecuCaissePage* page = ouvrir(valide);
    // No printer has been saved at this point, so the action ends in a message. The loop then runs
    // for 100 ms so that bytes sent late would still be noticed.
    page->executerDocument(QStringLiteral("thermique"));
    ASSERT_TRUE(test::attendre([&] { return !fenetre.barre().isEmpty(); }));
    EXPECT_EQ(fenetre.barre(), QStringLiteral("Aucune imprimante n’est configurée."));
    test::laisserTourner(100);
    EXPECT_TRUE(ecoute.recus.isEmpty());
    // The waits below look for a bar that is not empty, and the success check wants an empty one;
    // the old message would upset both.
    MessageBar::of(fenetre.fenetre.get())->dismiss();

    enregistrerImprimante();
    page->executerDocument(QStringLiteral("thermique"));
    // Waits for the connection to close rather than for the first bytes, so the whole ticket has
    // arrived before it is compared.
    ASSERT_TRUE(test::attendre([&] { return ecoute.connexionsFermees > 0; }, 20000));
    // The expected bytes come from the same service for the same receipt and printer, so the
    // comparison covers the sending, not the layout of the ticket.
    const QByteArray attendu =
        test::servicesCourants().documentsCaisse().actionsRecus().preparerTicket(valide, imprimante);
    EXPECT_EQ(ecoute.recus, attendu);
    test::laisserTourner(100);
    // A success shows nothing.
    EXPECT_EQ(fenetre.barre(), QString());

    // The saved printer still points to this port, but nobody listens there any more, so the
    // connection itself fails.
    ecoute.arreter();
    page->executerDocument(QStringLiteral("thermique"));
    ASSERT_TRUE(test::attendre([&] { return !fenetre.barre().isEmpty(); }, 20000));
    EXPECT_EQ(fenetre.barre(), QStringLiteral("Impossible de se connecter à l’imprimante."));
}

TEST_F(DocumentsRecuPagesTest, AFailureOfTheReadShowsItsMessage) {
    // This receipt was paid in mobile money, so its validation posted no drawer movement and the
    // page shows "Hors caisse".
    DetailRecuCaissePage* page = ouvrir(mobile);
    EXPECT_EQ(page->valeur(QStringLiteral("Mouvement")), QStringLiteral("Hors caisse"));
    // The receipt is gone from the establishment after the page read it.
    const qint64 autre = db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('et-b', 1, 'B', 'Boutique B', 0, 1, '2026-01-01T08:00:00.000', "
        "'2026-01-01T08:00:00.000')"));
    // The row moves to another establishment behind the page's back. The page still holds its
    // copy, so the error can only come from the new read that the preview makes, and the detail
    // page must stay current.
    db().execute(QStringLiteral("UPDATE recus_caisse SET etablissementId = ? WHERE id = ?"), {autre, mobile});
    page->executerDocument(QStringLiteral("apercu"));
    ASSERT_TRUE(test::attendre([&] { return !fenetre.barre().isEmpty(); }));
    EXPECT_EQ(fenetre.barre(), QStringLiteral("Reçu de caisse introuvable."));
    EXPECT_EQ(fenetre.courante(), page);
}

} // namespace
