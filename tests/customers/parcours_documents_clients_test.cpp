// A customer document's printed forms through the real pages, with the program's own services
// and connectors on a real database file: the scenario driver makes a 60-line invoice with a
// deposit and a 21-line account statement; a manager opens the invoice from the documents
// list, previews its PDF, saves it and prints its ticket on the network printer served by
// tools/imprimante_tcp_factice; the statement's ticket is refused and its PDF saved. The saved
// PDF is read with pdfinfo, pdftotext, pdftoppm and zbarimg, the ticket from the printer's
// capture. Run under a display with ZELVAN_PARCOURS_SORTIE=<dossier> to keep the database
// file, the capture and the PDFs.
#include "app/application_services.h"
#include "app/ouvertures_pages.h"
#include "core/services_core.h"
#include "customers/ui/apercu_document_client_page.h"
#include "customers/ui/detail_document_client_page.h"
#include "customers/ui/documents_clients_modele.h"
#include "customers/ui/documents_clients_page.h"
#include "dashboard/ui/dashboard_page.h"
#include "printing/imprimante_configuree.h"
#include "printing/imprimante_service.h"
#include "printing/services_impression.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/attente.h"
#include "support/fenetre_de_test.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/navigator.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Shared by the whole test, as the scenario's output and the final figures go to the same place.
QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

// Takes ints so that values above 0x7F can be listed without a cast at each call. Bytes are
// appended one by one, so a zero byte would be kept instead of ending the text.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs)
        b.append(static_cast<char>(v));
    return b;
}

// What a program prints on its standard output, after it ended with 0.
QString lancer(const QString& programme, const QStringList& arguments) {
    // Failures are only recorded, not fatal: the caller still gets whatever was printed, possibly
    // nothing, and its own check then fails too. The error output is added to the message.
    QProcess p;
    p.start(programme, arguments);
    EXPECT_TRUE(p.waitForFinished(60000)) << programme.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << programme.toStdString() << " " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The window is a base class and outlives the members, so the destructor closes it by hand while
// the services still exist.
class ParcoursDocumentsClientsTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    ParcoursDocumentsClientsTest() : racine(services.racine()) {
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // The members are already built here, so the temporary folder exists and can hold the
        // capture.
        capture = dossier.filePath(QStringLiteral("capture.bin"));
    }
    ~ParcoursDocumentsClientsTest() override {
        // The pointer is null if the test stopped before starting the printer. The process is
        // ended and awaited first, so that it no longer writes to the capture when the temporary
        // folder is removed with the members.
        if (imprimante) {
            imprimante->kill();
            imprimante->waitForFinished(5000);
        }
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    DatabaseConnection& db() { return *racine.database().database(); }
    QString sql(const QString& requete) { return test::lireSqlite3(racine.database().cheminBase(), requete); }
    QString scenarios(const QStringList& noms) {
        return test::lancerOutil(QStringLiteral(ZELVAN_SCENARIOS_VENTE), racine.database().cheminBase(),
                                 noms);
    }
    // A file that cannot be opened reads as empty, so a wait can poll this before the printer has
    // written anything.
    QByteArray captureLue() {
        QFile f(capture);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Expects an account already in the database and only builds its session: the codes come from
    // the stored role, so the pages are tried with the rights a real account of that role would
    // have.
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
        QCoreApplication::processEvents();
    }
    // Pages may open only after some background work, so the current page is polled under a long
    // limit. The result is null if no page of type P appeared, and callers must check it.
    template <typename P> P* attendrePage() {
        P* page = nullptr;
        EXPECT_TRUE(test::attendre([&] { return (page = qobject_cast<P*>(courante())) != nullptr; }, 30000));
        return page;
    }
    // The document of `reference` opened from the list, as a tap on its card does.
    DetailDocumentClientPage* ouvrirDepuis(DocumentsClientsPage* liste, const QString& reference) {
        // A document's position in this list is the row ouvrirDocument() expects, so the reference
        // is turned into an index here.
        const QList<DocumentClient> documents = liste->modele()->documents();
        for (int i = 0; i < documents.size(); ++i) {
            if (documents.at(i).reference == reference) {
                liste->ouvrirDocument(i);
                auto* detail = attendrePage<DetailDocumentClientPage>();
                // The null test comes first, so a page that did not open is reported as a failure
                // and returned as null without being dereferenced.
                EXPECT_TRUE(detail && test::attendre([&] { return !detail->chargement(); }));
                return detail;
            }
        }
        // Recorded without stopping, because a function that returns a value cannot use a fatal
        // assertion.
        ADD_FAILURE() << "no document " << reference.toStdString() << " in the list";
        return nullptr;
    }
    // The menu opened as a click on its button opens it, then the entry named `valeur`.
    void choisir(DetailDocumentClientPage* detail, const QString& valeur) {
        QMenu* menu = detail->menu()->menuActions();
        // popup() returns at once, where exec() would block the test until the menu closed. The
        // point is the button's lower left corner.
        menu->popup(detail->menu()->mapToGlobal(QPoint(0, detail->menu()->height())));
        ASSERT_TRUE(test::attendre([&] { return menu->isVisible(); }));
        QAction* action = nullptr;
        // Entries are recognised by object name, for example menu-thermique, and not by their
        // translated text.
        for (QAction* a : menu->actions())
            if (a->objectName() == QStringLiteral("menu-") + valeur)
                action = a;
        // A fatal assertion leaves only this function, not the test: the caller goes on, and its
        // own wait reports that nothing happened.
        ASSERT_NE(action, nullptr) << valeur.toStdString();
        // Triggering an action from code does not close its menu, so it is closed explicitly
        // afterwards.
        action->trigger();
        menu->close();
    }
    // "Enregistrer le PDF" from the menu; the saved document.
    DocumentPartage enregistrer(DetailDocumentClientPage* detail) {
        // The count before saving is also the index of the document to come: with 2 documents
        // already shared, the new one makes 3 and sits at index 2.
        const qsizetype avant = services.partageDocuments().documents.size();
        choisir(detail, QStringLiteral("enregistrer"));
        EXPECT_TRUE(test::attendre(
            [&] { return !detail->occupe() && services.partageDocuments().documents.size() == avant + 1; },
            30000));
        EXPECT_EQ(barre(), QStringLiteral("Document enregistré."));
        // value() gives an empty document when the wait failed, instead of reading past the end.
        return services.partageDocuments().documents.value(avant);
    }

    // Declared before `racine`, which refers into it.
    test::ServicesDeTest services;
    ApplicationServices& racine;
    // Holds the printer's capture and the files passed to the external tools; it is deleted with
    // the fixture.
    QTemporaryDir dossier;
    QString capture;
    // Chosen when the fixture is built and used twice: by the printer program, which listens on
    // it, and by the printer's settings.
    quint16 port = test::portLibre();
    // Null until the test starts the program.
    std::unique_ptr<QProcess> imprimante;
};

} // namespace

TEST_F(ParcoursDocumentsClientsTest, AManagerPreviewsSavesAndPrintsTheLongInvoiceAndTheStatementIsRefused) {
    // The output is shown for reading after the run; whether the documents were made is checked by
    // the query below.
    sortie() << scenarios(
        {QStringLiteral("preparer"), QStringLiteral("document-long"), QStringLiteral("releve-21")});
    // References carry the current year, and each kind of document has its own numbering, so the
    // invoice and the statement are both number 000001.
    const QString annee = QString::number(QDate::currentDate().year());
    const QString facture = QStringLiteral("FAC-%1-000001").arg(annee);
    const QString releve = QStringLiteral("RLC-%1-000001").arg(annee);
    // One line per document, with its reference and number of lines. The order by id puts the
    // invoice, made first, ahead of the statement.
    ASSERT_EQ(
        sql(QStringLiteral("SELECT reference || ' ' || (SELECT COUNT(*) FROM details_documents_clients d "
                           "WHERE d.documentClientId = c.id) FROM documents_clients c ORDER BY id")),
        facture + QStringLiteral(" 60\n") + releve + QStringLiteral(" 21"));
    const QString entrepriseId = sql(QStringLiteral("SELECT id FROM entreprises ORDER BY id LIMIT 1"));
    // The text the invoice's code must hold. The same value is looked for on the last PDF page and
    // in the ticket.
    const QString payload = QStringLiteral("ZVC|FAC|ENT-%1|%2").arg(entrepriseId, facture);

    // The shop's set-up: the fake network printer as the default one, 80 mm, cut on.
    racine.securite().session().setValue(test::sessionDeTest(
        1, {1}, {QStringLiteral("impression.configurer"), QStringLiteral("parametres.modifier")}));
    // The program gets the port to serve and the file in which to write what it receives.
    imprimante = std::make_unique<QProcess>();
    imprimante->start(QStringLiteral(ZELVAN_IMPRIMANTE_FACTICE), {QString::number(port), capture});
    // Its first output is awaited before going on, so that no ticket is sent before the program is
    // running.
    ASSERT_TRUE(imprimante->waitForReadyRead(10000)) << imprimante->readAllStandardError().toStdString();
    ImprimanteConfiguree p;
    p.id = QStringLiteral("printer-1");
    p.nom = QStringLiteral("Comptoir");
    p.typeConnexion = TypeConnexionImprimante::reseau;
    p.adresseIp = QStringLiteral("127.0.0.1");
    p.port = port;
    p.largeurPapierMm = 80;
    p.couperPapier = true;
    p.estImprimanteParDefaut = true;
    // Saved under the set-up session opened above, which holds the printer rights; the manager's
    // session replaces it only afterwards.
    racine.impression().imprimantes().enregistrerImprimante(p);
    // The name as displayed, to be found on the PDF pages.
    const QString nomEntreprise = racine.core().contexte().charger().entreprise.nomAffiche();

    // A manager opens the customer documents from the home page, then the invoice.
    const qint64 gerant = db().rawInsert(QStringLiteral(
        "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
        "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
        "doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Moussa Gérant', "
        "'moussa', 'moussa', 'h', 's', (SELECT id FROM roles WHERE code = 'gerant' AND "
        "entrepriseId = 1), 1, 0, '2026-03-05T10:00:00.000')"));
    // The dashboard is created after this call, so that it starts with the manager's rights.
    connecterRole(QStringLiteral("gerant"), gerant, QStringLiteral("Moussa Gérant"));
    pousser(new DashboardPage(services.pages(), ouverturesAccueil(services.pages())));
    auto* accueil = qobject_cast<DashboardPage*>(courante());
    ASSERT_NE(accueil, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !accueil->chargement(); }));
    auto* entree = accueil->findChild<QPushButton*>(QStringLiteral("drawer-entry-customer-documents"));
    ASSERT_NE(entree, nullptr);
    entree->click();
    // The click only asks for the page, so its arrival is awaited, then the end of its loading
    // before rows are read.
    auto* liste = attendrePage<DocumentsClientsPage>();
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement(); }));
    DetailDocumentClientPage* detail = ouvrirDepuis(liste, facture);
    ASSERT_NE(detail, nullptr);

    // "Aperçu PDF" shows the invoice under its file name.
    const QString nomFichier = QStringLiteral("FAC_%1.pdf").arg(facture);
    QTest::mouseClick(detail->boutonApercu(), Qt::LeftButton);
    auto* apercu = attendrePage<ApercuDocumentClientPage>();
    ASSERT_NE(apercu, nullptr);
    EXPECT_EQ(apercu->titreAffiche(), nomFichier);
    // Sixty lines do not fit on one page. The exact number depends on the layout, so only a
    // minimum is required.
    EXPECT_GE(apercu->visionneuse()->nombrePages(), 2);
    // "Imprimer" on a computer with no printer says so and keeps the PDF instead.
    services.imprimanteDocuments().disponible = false;
    // Both counts are taken before printing: the fallback must add one shared document and leave
    // the number of print jobs as it was.
    const qsizetype partages = services.partageDocuments().documents.size();
    const qsizetype travaux = services.imprimanteDocuments().travaux.size();
    apercu->imprimer();
    // imprimer() opens the dialog without blocking, so it can be looked up as a child of the
    // preview straight away.
    auto* sansImprimante = apercu->findChild<ChoiceDialog*>(QStringLiteral("customer-document-no-printer"));
    ASSERT_NE(sansImprimante, nullptr);
    EXPECT_EQ(sansImprimante->labelMessage()->text(),
              QStringLiteral("Aucune imprimante n’est installée sur cet ordinateur."));
    test::cliquer(sansImprimante, QStringLiteral("customer-document-save-pdf"));
    QCoreApplication::processEvents();
    ASSERT_EQ(services.partageDocuments().documents.size(), partages + 1);
    EXPECT_EQ(services.partageDocuments().documents.last().nomFichier, nomFichier);
    EXPECT_EQ(services.imprimanteDocuments().travaux.size(), travaux);
    // Put back at once, so the rest of the test runs with a document printer available.
    services.imprimanteDocuments().disponible = true;
    navigateur->pop();
    // The detail page must be idle again before its menu is used for the next action.
    ASSERT_TRUE(test::attendre([&] { return courante() == detail && !detail->occupe(); }));

    // "Enregistrer le PDF": A4 pages, each with the shop and its number.
    const DocumentPartage sauve = enregistrer(detail);
    EXPECT_EQ(sauve.nomFichier, nomFichier);
    const QString chemin = dossier.filePath(sauve.nomFichier);
    {
        // The inner block closes the file, and so writes it out in full, before the external tools
        // read it.
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sauve.octets);
    }
    // Takes what follows "Pages:" up to the end of that line, then trims it: "Pages:   3" gives "
    // 3", then 3. If the label were missing, the result would be 0 and the next assertion would
    // stop the test.
    const int pages = lancer(QStringLiteral("pdfinfo"), {chemin})
                          .section(QStringLiteral("Pages:"), 1)
                          .section(QLatin1Char('\n'), 0, 0)
                          .trimmed()
                          .toInt();
    ASSERT_GE(pages, 2);
    // Given a page range, pdfinfo prints one size line per page, so the number of A4 sizes must
    // equal the number of pages.
    const QString tailles =
        lancer(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QString::number(pages), chemin});
    EXPECT_EQ(tailles.count(QStringLiteral("595.28 x 841.89 pts (A4)")), pages) << tailles.toStdString();
    const QString texte = lancer(QStringLiteral("pdftotext"), {chemin, QStringLiteral("-")});
    // pdftotext ends a page with a form feed, so the split puts page k at index k - 1 and leaves
    // an empty piece at the end.
    const QStringList textesPages = texte.split(QLatin1Char('\f'));
    for (int k = 1; k <= pages; ++k) {
        SCOPED_TRACE(k);
        // value() gives an empty text for a page that is not there, which makes the check fail
        // rather than read out of range.
        EXPECT_TRUE(textesPages.value(k - 1).contains(nomEntreprise));
        EXPECT_TRUE(textesPages.value(k - 1).contains(QStringLiteral("Page %1/%2").arg(k).arg(pages)));
    }
    // Searched in the whole text, since the page on which a title, an amount or a total falls
    // depends on the layout.
    for (const QString& attendu : {QStringLiteral("FACTURE CLIENT"), QStringLiteral("1 500,50"),
                                   QStringLiteral("PAYÉ"), QStringLiteral("RESTE DÛ")}) {
        EXPECT_TRUE(texte.contains(attendu)) << attendu.toStdString();
    }
    const QString image = dossier.filePath(QStringLiteral("derniere"));
    // Only the last page is rendered, as the first and last page options are equal. With
    // -singlefile the image is named exactly derniere.png, without a page number, so the next
    // command can find it.
    lancer(QStringLiteral("pdftoppm"),
           {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-f"), QString::number(pages),
            QStringLiteral("-l"), QString::number(pages), QStringLiteral("-png"),
            QStringLiteral("-singlefile"), chemin, image});
    // --raw prints the decoded text without the symbol type in front, and trimmed() removes the
    // line end. Comparing the entire output also means that no other code is read on that page.
    EXPECT_EQ(lancer(QStringLiteral("zbarimg"),
                     {QStringLiteral("--raw"), QStringLiteral("-q"), image + QStringLiteral(".png")})
                  .trimmed(),
              payload);

    // "Imprimer en thermique": no message, the ticket in the printer's capture.
    MessageBar::of(fenetre.get())->hide();
    choisir(detail, QStringLiteral("thermique"));
    ASSERT_TRUE(test::attendre(
        [&] {
            // The detail page being idle does not prove that the printer has received everything,
            // as it is another process. The ticket is taken as complete once the capture ends with
            // its closing bytes.
            return !detail->occupe() && captureLue().endsWith(octets({0x1D, 0x56, 0x30}));
        },
        30000))
        << barre().toStdString();
    // Gives a late message time to appear. The bar was hidden before printing, so an empty text
    // means that printing reported nothing.
    test::laisserTourner(100);
    EXPECT_EQ(barre(), QString());
    // A copy of this state, compared later to show that the refused statement sent nothing.
    const QByteArray ticket = captureLue();
    EXPECT_TRUE(ticket.startsWith(octets({0x1B, 0x40, 0x1B, 0x74})));
    EXPECT_TRUE(ticket.contains(octets({0x1D, 0x28, 0x6B})));
    // The ticket carries the same text as the code read from the PDF.
    EXPECT_TRUE(ticket.contains(payload.toUtf8()));
    // The accented letter is expected as the single byte 0x82, not as its two UTF-8 bytes. The
    // literal is cut in pieces because a hexadecimal escape takes in following hexadecimal digits,
    // and the letter f is one.
    EXPECT_TRUE(ticket.contains("R\x82"
                                "f\x82"
                                "rence"));
    // The tail is checked as one block, so the five line feeds must stand directly before the
    // closing bytes with nothing in between.
    EXPECT_TRUE(
        ticket.endsWith(octets({0x1B, 0x64, 0x03}) + QByteArray(5, '\n') + octets({0x1D, 0x56, 0x30})));
    sortie() << "ticket " << ticket.size() << " octets, PDF " << pages << " pages" << Qt::endl;

    // The statement: its ticket is refused with the reason, its PDF saves.
    detail->terminer();
    // The second document is picked by its row, so the list has to be back and loaded before it is
    // searched.
    ASSERT_TRUE(test::attendre([&] { return courante() == liste && !liste->chargement(); }));
    DetailDocumentClientPage* detailReleve = ouvrirDepuis(liste, releve);
    ASSERT_NE(detailReleve, nullptr);
    choisir(detailReleve, QStringLiteral("thermique"));
    // The bar was empty after the ticket, so any text now comes from the statement.
    ASSERT_TRUE(test::attendre([&] { return !detailReleve->occupe() && !barre().isEmpty(); }, 30000));
    EXPECT_EQ(barre(),
              QStringLiteral("Ce relevé est trop long pour une impression thermique. Utilisez le PDF A4."));
    // The capture is unchanged byte for byte: the refusal came before anything reached the
    // printer.
    EXPECT_EQ(captureLue(), ticket);
    // The refusal does not block the PDF. enregistrer() also checks that the bar's text has become
    // the confirmation.
    const DocumentPartage releveSauve = enregistrer(detailReleve);
    EXPECT_EQ(releveSauve.nomFichier, QStringLiteral("RLC_%1.pdf").arg(releve));
    EXPECT_TRUE(releveSauve.octets.startsWith("%PDF"));

    // Keeps the database with the ticket and both PDFs, under the names given here.
    test::garderParcours(racine.database().cheminBase(), {{QStringLiteral("ticket.bin"), ticket},
                                                          {sauve.nomFichier, sauve.octets},
                                                          {releveSauve.nomFichier, releveSauve.octets}});
}
