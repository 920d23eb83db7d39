// A sale's documents through the real pages, with the program's own services and connectors
// on a real database file: a cashier sells in cash at the checkout with both quick-print
// switches on and the network printer served by tools/imprimante_tcp_factice; the ticket is
// printed again from the detail, then once more with the printer gone and retried once it is
// back; the invoice of a long sale and the 58 mm ticket of a short one are saved as PDF, the
// short one again once cancelled. Run under a display with ZELVAN_PARCOURS_SORTIE=<dossier>
// to keep the database file, the printer's capture and the PDFs for reading afterwards.
#include "app/application_services.h"
#include "app/ouvertures_pages.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "dashboard/ui/dashboard_page.h"
#include "platform/decodeur_codes_barres.h"
#include "printing/imprimante_configuree.h"
#include "printing/imprimante_service.h"
#include "printing/lecture_pdf.h"
#include "printing/pdf_flow.h"
#include "printing/services_impression.h"
#include "sales/document_vente_service.h"
#include "sales/document_vente_ticket_data_service.h"
#include "sales/services_documents_vente.h"
#include "sales/services_ventes.h"
#include "sales/ui/ajouter_vente_page.h"
#include "sales/ui/detail_vente_page.h"
#include "sales/ui/document_vente_actions_sheet.h"
#include "sales/ui/ventes_page.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/fenetre_de_test.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/counted_text_dialog.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// One stream for the whole run. Several streams on stdout would each hold their own buffer and
// could write their texts out of order.
QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

class ParcoursDocumentsVenteTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    ParcoursDocumentsVenteTest() : racine(services.racine()) {
        // Keeps a message on screen for a minute, longer than the 30-second waits below, so that
        // it can still be read once a wait is over.
        MessageBar::setDisplayDurationMs(60000);
        // The messages checked below are compared in French.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        capture = dossier.filePath(QStringLiteral("capture.bin"));
    }
    // The printer process is stopped first because it writes into the temporary folder, which is
    // deleted when the members are destroyed. The session is cleared last, once fermer() has run.
    ~ParcoursDocumentsVenteTest() override {
        arreterImprimante();
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    DatabaseConnection& db() { return *racine.database().database(); }
    // Takes the path of the file, not the open connection. Rows come back one per line, which the
    // callers rely on when they split the text or compare it with "60\n3".
    QString sql(const QString& requete) { return test::lireSqlite3(racine.database().cheminBase(), requete); }
    // The scenario driver on the same file, as a second process; what it printed.
    QString scenarios(const QStringList& noms) {
        return test::lancerOutil(QStringLiteral(ZELVAN_SCENARIOS_VENTE), racine.database().cheminBase(),
                                 noms);
    }
    // The first output is taken as the sign that the tool is ready; without that wait a ticket
    // could be sent before anything listens. A restart uses the same port and the same capture, so
    // the stored printer stays valid and the ticket count goes on. A failed assertion leaves this
    // helper but not the test that called it.
    void demarrerImprimante() {
        imprimante = std::make_unique<QProcess>();
        imprimante->start(QStringLiteral(ZELVAN_IMPRIMANTE_FACTICE), {QString::number(port), capture});
        ASSERT_TRUE(imprimante->waitForReadyRead(10000)) << imprimante->readAllStandardError().toStdString();
    }
    // Waits for the process to end, so that the port is free for the next start. Resetting the
    // pointer makes a second call do nothing, which the destructor needs when the test has already
    // stopped the printer.
    void arreterImprimante() {
        if (imprimante) {
            imprimante->kill();
            imprimante->waitForFinished(5000);
            imprimante.reset();
        }
    }
    // A file that can't be opened reads as empty, so before the first ticket the count is simply
    // 0.
    QByteArray captureLue() {
        QFile f(capture);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Waits for the capture to hold `tickets` whole tickets (each ends with the cut).
    bool attendreTickets(int tickets) {
        // The count covers the capture since the start, so the expected number grows through the
        // test: 1, 2, then 3. It must be equal, not just reached, so a ticket printed twice makes
        // a wait fail.
        return test::attendre([&] { return captureLue().count(QByteArray("\x1D\x56\x30", 3)) == tickets; },
                              30000);
    }
    // Signs a user in with the permissions the database gives the role, not with a list written
    // here, so the pages show and hide what that role would really see.
    void connecterRole(const QString& codeRole, qint64 utilisateurId, const QString& nom) {
        QStringList codes;
        for (const auto& l : db().rawQuery(
                 QStringLiteral(
                     "SELECT p.code FROM permissions p JOIN role_permissions rp ON rp.permissionId "
                     "= p.id JOIN roles r ON r.id = rp.roleId WHERE r.code = ? AND r.entrepriseId = 1"),
                 {codeRole}))
            codes << l.value(QStringLiteral("code")).toString();
        AuthResult session = test::sessionDeTest(1, {1}, codes, utilisateurId);
        session.utilisateur.nomComplet = nom;
        session.role.code = codeRole;
        racine.securite().session().setValue(session);
        // Lets reactions to the new session that are waiting in the event queue run before the
        // next step.
        QCoreApplication::processEvents();
    }
    // Waits for a visible window with this object name and returns null after 30 seconds, so
    // callers must check. Visibility matters because a closed dialog can exist for a while under
    // the same name, and several sheets of one name are opened in turn.
    template <typename T = QDialog> static T* dialogue(const QString& nom) {
        T* trouve = nullptr;
        test::attendre(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<T*>(w); d && d->objectName() == nom && d->isVisible()) {
                        trouve = d;
                        return true;
                    }
                return false;
            },
            30000);
        return trouve;
    }
    // A sheet can be used once it has neither loading nor other work under way. Clicking or
    // reading the message bar before that could catch an intermediate state.
    static bool prete(DocumentVenteActionsSheet* f) {
        return test::attendre([&] { return !f->chargement() && !f->occupe(); }, 30000);
    }
    // Accepts a null parent and reports it with the button's name, so the result of dialogue() can
    // be passed straight in. It sends a real mouse press and release instead of calling the
    // button's slot.
    static void cliquer(QWidget* racine, const QString& nom) {
        ASSERT_NE(racine, nullptr) << nom.toStdString();
        auto* bouton = racine->findChild<QAbstractButton*>(nom);
        ASSERT_NE(bouton, nullptr) << nom.toStdString();
        QTest::mouseClick(bouton, Qt::LeftButton);
    }
    template <typename P> P* attendrePage() {
        P* page = nullptr;
        // The assignment inside the condition is meant: each poll stores the current page if it
        // has the wanted type. After a timeout the pointer is null and the test goes on, which is
        // why callers assert on it.
        EXPECT_TRUE(test::attendre([&] { return (page = qobject_cast<P*>(courante())) != nullptr; }, 30000));
        return page;
    }
    // The sheet of the sale shown on the detail page, from its "DOCUMENT" button.
    DocumentVenteActionsSheet* feuilleDepuis(DetailVentePage* detail) {
        // The page must have finished loading before its button is used.
        EXPECT_TRUE(test::attendre([&] { return !detail->chargement(); }));
        auto* bouton = detail->findChild<QAbstractButton*>(QStringLiteral("sale-document"));
        EXPECT_NE(bouton, nullptr);
        if (!bouton)
            return nullptr;
        QTest::mouseClick(bouton, Qt::LeftButton);
        auto* f = dialogue<DocumentVenteActionsSheet>(QStringLiteral("document-vente-sheet"));
        EXPECT_NE(f, nullptr);
        // Guards against a null sheet, since the expectation above records the failure without
        // stopping.
        EXPECT_TRUE(f && prete(f));
        return f;
    }
    // "Enregistrer en PDF" in `format`; the saved document's bytes.
    QByteArray enregistrerPdf(DocumentVenteActionsSheet* f, FormatPapierImpression format) {
        QComboBox* formats = f->champFormat()->comboBox();
        // The entry is found by the format's value, not by its label or place. An absent format
        // gives -1, and the check on the next line then fails.
        formats->setCurrentIndex(formats->findData(static_cast<int>(format)));
        EXPECT_EQ(f->format(), format);
        // The count before the click is also the position of the document about to be added. If
        // none arrives, value() returns an empty document instead of reading past the end.
        const qsizetype avant = services.partageDocuments().documents.size();
        QTest::mouseClick(f->bouton(ActionDocumentVente::enregistrer), Qt::LeftButton);
        EXPECT_TRUE(prete(f));
        EXPECT_EQ(barre(), QStringLiteral("Document prêt à être enregistré"));
        EXPECT_EQ(services.partageDocuments().documents.size(), avant + 1);
        return services.partageDocuments().documents.value(avant).octets;
    }
    VenteGroupe venteDeReference(VentesPage* liste, const QString& reference) {
        for (const VenteGroupe& v : liste->ventes())
            if (v.reference == reference)
                return v;
        // Marks the test as failed but lets it continue with an empty record, as the function has
        // to return one.
        ADD_FAILURE() << "no sale " << reference.toStdString() << " in the list";
        return {};
    }
    // Counts the sale keys in the stored queue, one for each waiting ticket. With no such row the
    // text is empty and the count is 0.
    int entreesFile() {
        return static_cast<int>(
            sql(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'impression.thermique.1.1.file'"))
                .count(QStringLiteral("\"venteId\"")));
    }

    // Must stay declared before racine, which is bound to it: members are initialised in
    // declaration order, whatever the order in the constructor's list.
    test::ServicesDeTest services;
    ApplicationServices& racine;
    QTemporaryDir dossier;
    QString capture;
    // Chosen once per fixture, because the printer saved in the settings must still be reachable
    // after the process is restarted.
    quint16 port = test::portLibre();
    std::unique_ptr<QProcess> imprimante;
};

// Lets printer commands be written as plain hexadecimal numbers. Unlike a C string, the result
// would also keep a zero byte.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs)
        b.append(static_cast<char>(v));
    return b;
}

} // namespace

TEST_F(ParcoursDocumentsVenteTest, ACashSaleIsPrintedReprintedQueuedAndItsPdfsRead) {
    const QString sortieScenarios = scenarios(
        {QStringLiteral("preparer"), QStringLiteral("vente-lignes=60"), QStringLiteral("vente-lignes=3")});
    sortie() << sortieScenarios;
    const QStringList longues =
        sql(QStringLiteral("SELECT reference FROM ventes_groupes ORDER BY id")).split(QLatin1Char('\n'));
    // Sorted by id, the 60-line sale comes first because it was asked for first. The line counts
    // are checked just below, before the two references are relied on.
    ASSERT_EQ(longues.size(), 2);
    const QString referenceLongue = longues[0];
    const QString referenceCourte = longues[1];
    ASSERT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM details_ventes d JOIN ventes_groupes v ON v.id = "
                                 "d.venteId GROUP BY v.id ORDER BY v.id")),
              QStringLiteral("60\n3"));

    // The shop's set-up: the listener as the default printer, 80 mm with cut and drawer, and
    // both quick-print switches on.
    racine.securite().session().setValue(test::sessionDeTest(
        1, {1}, {QStringLiteral("impression.configurer"), QStringLiteral("parametres.modifier")}));
    demarrerImprimante();
    ImprimanteConfiguree p;
    p.id = QStringLiteral("printer-1");
    p.nom = QStringLiteral("Comptoir");
    p.typeConnexion = TypeConnexionImprimante::reseau;
    p.adresseIp = QStringLiteral("127.0.0.1");
    p.port = port;
    p.largeurPapierMm = 80;
    p.couperPapier = true;
    // The drawer is switched on for the printer as a whole; the tests on the bytes below show that
    // just the ticket of the new sale opens it.
    p.ouvrirTiroirCaisse = true;
    p.estImprimanteParDefaut = true;
    racine.impression().imprimantes().enregistrerImprimante(p);
    // Loaded, changed and saved back, so that the document settings not named here keep their
    // values.
    DocumentVenteSettings reglages = racine.core().reglages().chargerDocumentVente();
    reglages.utiliserThermiqueParDefaut = true;
    reglages.impressionRapideApresVente = true;
    racine.core().reglages().enregistrerDocumentVente(reglages);

    // The cashier the scenarios made sells one soap in cash from the checkout.
    const qint64 caissier =
        db().scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = 'scenario-caissier'"))
            ->toLongLong();
    connecterRole(QStringLiteral("caissier"), caissier, QStringLiteral("Awa Caissière"));
    pousser(new DashboardPage(services.pages(), ouverturesAccueil(services.pages())));
    auto* accueil = qobject_cast<DashboardPage*>(courante());
    ASSERT_NE(accueil, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !accueil->chargement(); }));
    auto* entree = accueil->findChild<QPushButton*>(QStringLiteral("drawer-entry-sales"));
    ASSERT_NE(entree, nullptr);
    // click() works without the button being on screen, whereas a simulated mouse press needs a
    // place to land.
    entree->click();
    auto* liste = attendrePage<VentesPage>();
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement(); }));
    QTest::mouseClick(liste->boutonCaissePro(), Qt::LeftButton);
    auto* caisse = attendrePage<AjouterVentePage>();
    ASSERT_NE(caisse, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !caisse->chargementProduits(); }));
    // If several products bear this name, the most recent one is taken.
    const auto savon = db().firstRow(
        QStringLiteral("SELECT * FROM produits WHERE nom = 'Savon de scénario' ORDER BY id DESC LIMIT 1"));
    ASSERT_TRUE(savon);
    ASSERT_TRUE(caisse->ajouterProduit(Produit::fromMap(*savon)));
    caisse->choisirModePaiement(QStringLiteral("ESPECES"));
    QTest::mouseClick(caisse->boutonValider(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return caisse->dialogueConfirmation() != nullptr; }));
    cliquer(caisse->dialogueConfirmation(), QStringLiteral("caisse-pro-confirmer"));

    // Quick print: the detail opens and the ticket goes straight to the printer.
    auto* detail = attendrePage<DetailVentePage>();
    ASSERT_NE(detail, nullptr);
    // With quick printing on, the detail page opens in place of the after-sale dialog.
    EXPECT_EQ(caisse->dialogueApresVente(), nullptr);
    auto* feuille = dialogue<DocumentVenteActionsSheet>(QStringLiteral("document-vente-sheet"));
    ASSERT_NE(feuille, nullptr);
    // The ticket is waited for before the message is read. If it never comes, the text in the
    // message bar is printed to help find out why.
    ASSERT_TRUE(attendreTickets(1)) << barre().toStdString();
    ASSERT_TRUE(prete(feuille));
    EXPECT_EQ(barre(), QStringLiteral("Ticket imprimé avec succès."));
    const QString reference =
        sql(QStringLiteral("SELECT reference FROM ventes_groupes ORDER BY id DESC LIMIT 1"));
    // Makes sure that a sale was added: otherwise the latest one would still be the short sale,
    // and the checks on the ticket would look for the wrong reference.
    ASSERT_NE(reference, referenceCourte);
    const QByteArray premier = captureLue();
    EXPECT_TRUE(premier.contains("TICKET DE VENTE"));
    // The ticket is not in UTF-8: 0x90 is the single byte for É in the DOS code pages 437 and 850,
    // so this is "PAYÉ" as the printer receives it.
    EXPECT_TRUE(premier.contains(QByteArray("PAY\x90", 4)));
    EXPECT_TRUE(premier.contains("ZVC|VENTE|ENT-1|" + reference.toUtf8()));
    // ESC p is the drawer pulse and ESC d 3 feeds three lines. The second search starts where the
    // first one ended, so the order is fixed as drawer, feed, then the cut as the very last bytes.
    const qsizetype tiroir = premier.indexOf(octets({0x1B, 0x70, 0x30, 0x33, 0x30}));
    ASSERT_GE(tiroir, 0);
    const qsizetype avance = premier.indexOf(octets({0x1B, 0x64, 0x03}), tiroir);
    EXPECT_GT(avance, tiroir);
    EXPECT_TRUE(premier.endsWith(octets({0x1D, 0x56, 0x30})));
    feuille->reject();

    // A reprint from the detail: the same ticket, the drawer kept shut.
    feuille = feuilleDepuis(detail);
    ASSERT_NE(feuille, nullptr);
    // Unlike the quick print, a reprint asks how to print, and the direct thermal choice has to be
    // clicked.
    QTest::mouseClick(feuille->bouton(ActionDocumentVente::imprimer), Qt::LeftButton);
    cliquer(dialogue<ChoiceDialog>(QStringLiteral("document-vente-mode-impression")),
            QStringLiteral("document-vente-thermique-directe"));
    ASSERT_TRUE(attendreTickets(2));
    ASSERT_TRUE(prete(feuille));
    // The capture only grows, so what follows the first ticket's length is the reprint alone.
    const QByteArray deuxieme = captureLue().mid(premier.size());
    EXPECT_TRUE(deuxieme.contains("TICKET DE VENTE"));
    EXPECT_TRUE(deuxieme.contains("ZVC|VENTE|ENT-1|" + reference.toUtf8()));
    // Just the first two bytes of the pulse are looked for, so a pulse with other timings would be
    // found as well.
    EXPECT_FALSE(deuxieme.contains(octets({0x1B, 0x70})));

    // The printer gone: the failure, and one entry in the queue.
    arreterImprimante();
    QTest::mouseClick(feuille->bouton(ActionDocumentVente::imprimer), Qt::LeftButton);
    cliquer(dialogue<ChoiceDialog>(QStringLiteral("document-vente-mode-impression")),
            QStringLiteral("document-vente-thermique-directe"));
    // The dialog is kept open while the printer is started again, because its retry button is used
    // further down.
    auto* echec = dialogue<ChoiceDialog>(QStringLiteral("document-vente-echec-thermique"));
    ASSERT_NE(echec, nullptr);
    EXPECT_EQ(barre(), QStringLiteral("Impossible de se connecter à l’imprimante."));
    EXPECT_EQ(echec->labelTitre()->text(), QStringLiteral("Impression non terminée"));
    // The pattern takes in the queues of any shop and prints them for reading; the count below
    // looks at the one of enterprise 1, shop 1.
    const QString file = sql(
        QStringLiteral("SELECT cle, valeur FROM parametres WHERE cle LIKE 'impression.thermique.%.file'"));
    sortie() << "file d’attente : " << file << Qt::endl;
    EXPECT_EQ(entreesFile(), 1);

    // Back again: "Réessayer maintenant" prints and empties the queue.
    demarrerImprimante();
    // The retry starts from the queued entry, so success shows twice: a third ticket in the
    // capture and a queue back to 0.
    cliquer(echec, QStringLiteral("document-vente-reessayer-maintenant"));
    ASSERT_TRUE(attendreTickets(3));
    ASSERT_TRUE(prete(feuille));
    EXPECT_EQ(barre(), QStringLiteral("Ticket imprimé avec succès."));
    EXPECT_EQ(entreesFile(), 0);
    // Everything after the first ticket is searched, so this covers the reprint and the retried
    // ticket together.
    EXPECT_FALSE(captureLue().mid(premier.size()).contains(octets({0x1B, 0x70})));
    feuille->reject();
    detail->terminer();
    // Waits for the list to be current and loaded again, since the next step looks up a sale in
    // it.
    ASSERT_TRUE(test::attendre([&] { return courante() == liste && !liste->chargement(); }, 30000));

    // The 60-line sale's invoice, saved as PDF.
    liste->ouvrirDetail(venteDeReference(liste, referenceLongue));
    detail = attendrePage<DetailVentePage>();
    ASSERT_NE(detail, nullptr);
    feuille = feuilleDepuis(detail);
    ASSERT_NE(feuille, nullptr);
    const QByteArray facture = enregistrerPdf(feuille, FormatPapierImpression::a4);
    const test::LecturePdf factureLue(facture);
    // The text is read back from the saved bytes, not from the data given to the document. The
    // total follows from the sale itself: 60 lines at 1 500 make 90 000.
    const QString texteFacture = factureLue.texteBrut();
    // Sale prices are whole FCFA: the lines read "1 500", the total "90 000".
    for (const char* attendu : {"FACTURE", "Page 1/2", "Page 2/2", "1 500", "90 000", "TOTAL :"})
        EXPECT_TRUE(texteFacture.contains(QString::fromUtf8(attendu))) << attendu;
    EXPECT_EQ(factureLue.pages(), 2);
    const QString qrFacture = QStringLiteral("ZVC|VENTE|ENT-1|") + referenceLongue;
    bool qrLu = false;
    // The pages are turned into images and decoded as a scanner would do, which shows that the
    // code can be read and not just that it was drawn. The search stops at the first page that has
    // it, so its place is not fixed here.
    for (int page = 1; page <= factureLue.pages() && !qrLu; ++page)
        for (const DetectionCodeBarres& d : decoderCodesBarres(factureLue.image(page, 200)))
            qrLu = qrLu || d.texte == qrFacture;
    EXPECT_TRUE(qrLu) << qrFacture.toStdString();
    feuille->reject();
    detail->terminer();
    ASSERT_TRUE(test::attendre([&] { return courante() == liste; }));

    // The 3-line sale's 58 mm ticket: one page 58 mm wide, as high as its estimate.
    const qint64 gerant = db().rawInsert(QStringLiteral(
        "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
        "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
        "doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Moussa Gérant', "
        "'moussa', 'moussa', 'h', 's', (SELECT id FROM roles WHERE code = 'gerant' AND "
        "entrepriseId = 1), 1, 0, '2026-03-05T10:00:00.000')"));
    // The rest of the test runs as the manager, who reads and cancels a sale the checkout cashier
    // did not make in this run.
    connecterRole(QStringLiteral("gerant"), gerant, QStringLiteral("Moussa Gérant"));
    // The list was loaded under the cashier's session, so it is read again before the short sale
    // is looked up.
    liste->charger();
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement(); }));
    const VenteGroupe courte = venteDeReference(liste, referenceCourte);
    liste->ouvrirDetail(courte);
    detail = attendrePage<DetailVentePage>();
    ASSERT_NE(detail, nullptr);
    feuille = feuilleDepuis(detail);
    ASSERT_NE(feuille, nullptr);
    const QByteArray ticket58 = enregistrerPdf(feuille, FormatPapierImpression::thermique58mm);
    const test::LecturePdf ticketLu(ticket58);
    // Prepares the same sale's data apart from the sheet, so that the height estimate can be
    // compared with the page really produced.
    const DocumentVenteTicketData donnees = racine.documentsVente().donnees().preparer(
        racine.ventes().ventes().recupererDetailsVente(*courte.id), std::nullopt, true, courte);
    const int estimeMm = DocumentVenteService::hauteurEstimeeMm(donnees, false, 0, false);
    sortie() << "ticket 58 mm : estimation " << estimeMm << " mm, "
             << ticketLu.valeurInfo(QStringLiteral("Page size")) << Qt::endl;
    EXPECT_EQ(ticketLu.pages(), 1);
    // 58 mm in points: 58 x 72 / 25.4 = 164.41. The small tolerance absorbs the rounding of the
    // page size in the PDF.
    EXPECT_NEAR(ticketLu.taillePage().width(), 164.41, 0.05);
    EXPECT_NEAR(ticketLu.taillePage().height(), estimeMm * FormatPagePdf::pointsParMillimetre, 0.05);
    // Checked before the cancellation too, so that the two texts can be seen to change places
    // afterwards.
    EXPECT_TRUE(ticketLu.texteBrut().contains(QStringLiteral("PAYÉ")));
    EXPECT_FALSE(ticketLu.texteBrut().contains(QStringLiteral("VENTE ANNULÉE")));
    feuille->reject();

    // Cancelled from the same detail, the ticket says so in place of what was paid.
    QTest::mouseClick(detail->findChild<QPushButton*>(QStringLiteral("sale-cancel")), Qt::LeftButton);
    ASSERT_NE(detail->dialogueAnnulation(), nullptr);
    QTest::mouseClick(detail->dialogueAnnulation()->boutonConfirmer(), Qt::LeftButton);
    // The cancellation ends later than the click, so the page's own state is waited for before a
    // document is asked for.
    ASSERT_TRUE(test::attendre([&] { return detail->annulee(); }, 30000)) << barre().toStdString();
    // A new sheet is opened because the previous one was prepared while the sale was still valid.
    feuille = feuilleDepuis(detail);
    ASSERT_NE(feuille, nullptr);
    const QByteArray annule58 = enregistrerPdf(feuille, FormatPapierImpression::thermique58mm);
    const QString texteAnnule = test::LecturePdf(annule58).texteBrut();
    EXPECT_TRUE(texteAnnule.contains(QStringLiteral("VENTE ANNULÉE"))) << texteAnnule.toStdString();
    EXPECT_FALSE(texteAnnule.contains(QStringLiteral("PAYÉ")));
    feuille->reject();

    // Reads the status from the file, so the cancellation is shown to be stored and not just
    // displayed.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT statut FROM ventes_groupes WHERE reference = '%1'").arg(referenceCourte)),
        QStringLiteral("ANNULEE"));
    // The capture is read once more here and holds the three tickets in the order printed: the
    // sale, its reprint and the retried one.
    test::garderParcours(racine.database().cheminBase(),
                         {{QStringLiteral("ticket.bin"), captureLue()},
                          {QStringLiteral("facture_%1.pdf").arg(referenceLongue), facture},
                          {QStringLiteral("ticket58_%1.pdf").arg(referenceCourte), ticket58},
                          {QStringLiteral("ticket58_annule_%1.pdf").arg(referenceCourte), annule58}});
}
