#include "cash/services_caisse.h"
#include "core/permission_refusee_exception.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "customers/document_client_actions_service.h"
#include "customers/document_client_esc_pos_service.h"
#include "customers/document_client_pdf_service.h"
#include "customers/document_client_service.h"
#include "customers/services_clients.h"
#include "customers/ui/apercu_document_client_page.h"
#include "customers/ui/detail_document_client_page.h"
#include "printing/ecoute_imprimante.h"
#include "printing/imprimante_service.h"
#include "printing/lecture_pdf.h"
#include "printing/services_impression.h"
#include "sales/services_documents_vente.h"
#include "security/services_securite.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Takes ints because a braced list of char would reject constants above 0x7F as narrowing where
// char is signed; the cast keeps the low eight bits. Zero bytes are kept too, since each value is
// appended as one character and not read as a C string.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// Serves as the sign of a logo in a ticket: the logo test expects this sequence while the image
// file exists and expects it gone once the file is deleted.
const QByteArray raster = octets({0x1D, 0x76, 0x30});

// A printer on 127.0.0.1 that was switched off: its port refuses every connection.
quint16 portEteint() {
    // Static, so one listener serves the whole test process: the first call creates it, and later
    // calls stop it again and hand back its port. The number is read after the stop, so it belongs
    // to a port that was really assigned and is no longer listened on.
    static EcouteImprimante eteinte;
    eteinte.arreter();
    return eteinte.port();
}

// A manager of the test enterprise with the customer documents' rights and the reprint
// right, the customer Mme Ngo, and the customer documents' actions of the root.
class DocumentClientActionsTest : public ::testing::Test {
protected:
    DocumentClientActionsTest() : racine(services.racine()) {
        // Messages and labels are compared in French below, so the language is fixed before
        // anything produces text.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // The user row needs an existing role, and the lowest id will do: the rights a test works
        // with are the codes passed to connecter().
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Awa Gérante', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        // This is the name the PDF test looks for in the extracted text.
        db().execute(QStringLiteral("UPDATE entreprises SET nomCommercial = 'Boutique Awa' WHERE id = 1"));
        clientId =
            db().rawInsert(QStringLiteral("INSERT INTO clients (nom, syncId, dateCreation, entrepriseId, "
                                          "etablissementId) VALUES ('Mme Ngo', 'c-ngo', "
                                          "'2026-03-05T10:00:00.000', 1, 1)"));
        // Needs utilisateurId, so it comes after the user insert; the context is then loaded with
        // the session open and the rows above in place.
        connecter(droits());
        racine.core().contexte().charger();
        imprimante.id = QStringLiteral("printer-1");
        imprimante.nom = QStringLiteral("Comptoir");
        imprimante.typeConnexion = TypeConnexionImprimante::reseau;
        imprimante.adresseIp = QStringLiteral("127.0.0.1");
        // The listener is a member, so it is already constructed when this body runs and its port
        // can be copied into the printer.
        imprimante.port = ecoute.port();
        imprimante.largeurPapierMm = 80;
        imprimante.couperPapier = true;
        imprimante.estImprimanteParDefaut = true;
    }
    // Runs while the members are still alive, so the root can be reached. In the page tests the
    // window and its pages are destroyed before this, because the derived part goes first.
    ~DocumentClientActionsTest() override { racine.securite().session().setValue(std::nullopt); }

    static QStringList droits() {
        return {"documents_clients.voir", "documents_clients.creer", "impression.reimprimer"};
    }
    // Replaces the whole session: same user, but exactly the given codes, with nothing kept from
    // the previous list. Pending events are then processed so that queued reactions to the change
    // run before the test goes on.
    void connecter(const QStringList& codes) {
        racine.securite().session().setValue(sessionDeTest(1, {1}, codes, utilisateurId));
        QCoreApplication::processEvents();
    }
    DatabaseConnection& db() { return services.db(); }
    DocumentClientActionsService& actions() { return racine.documentsVente().actionsDocumentsClients(); }
    // Stores a draft with the given number of identical lines, each 2 x 750 = 1500, ordered from
    // 1. The count is what matters to callers: 21 lines make a statement too long for a ticket.
    qint64 creer(TypeDocumentClient type, int lignes) {
        BrouillonDocumentClient b;
        b.clientId = clientId;
        b.type = type;
        for (int i = 1; i <= lignes; ++i) {
            DocumentClientLigne l;
            l.produitNomHistorique = QStringLiteral("Article %1").arg(i);
            l.quantite = 2;
            l.prixUnitaire = 750;
            l.totalLigne = 1500;
            l.ordre = i;
            b.lignes << l;
        }
        return racine.clients().documents().creerBrouillon(b).id.value();
    }
    // Saving a printer is done under configuration rights that droits() lacks, so the session is
    // swapped for the call. Afterwards it holds droits() and not what it held before, so a test
    // that needs extra codes must connect again.
    void enregistrerImprimante(const ImprimanteConfiguree& p) {
        connecter({QStringLiteral("impression.configurer"), QStringLiteral("parametres.modifier")});
        racine.impression().imprimantes().enregistrerImprimante(p);
        connecter(droits());
    }
    // Turns the callback-style print into a blocking call. Success fills the result; failure
    // stores the exception, which is rethrown here on the caller's stack so that messageDe() can
    // catch it. If neither callback comes within 30 seconds, the test is marked failed and the
    // result is empty.
    std::optional<ResultatImpression> imprimer(qint64 id, const ImprimanteConfiguree& p) {
        std::optional<ResultatImpression> resultat;
        std::exception_ptr erreur;
        bool fini = false;
        // Declared after the variables the callbacks write to, so it is destroyed before them on
        // return.
        QObject contexte;
        actions().imprimerThermique(
            &contexte, id, p,
            [&](const ResultatImpression& r) {
                resultat = r;
                fini = true;
            },
            [&](std::exception_ptr e) {
                erreur = e;
                fini = true;
            });
        // An EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(attendre([&] { return fini; }, 30000));
        if (erreur) {
            std::rethrow_exception(erreur);
        }
        return resultat;
    }
    // Gives the message of the application exception that the action throws. The fallback is a
    // visible text, so a comparison that fails because nothing was thrown says so; exceptions of
    // other kinds pass through and fail the test.
    template <typename Action> static QString messageDe(Action&& action) {
        try {
            action();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return QStringLiteral("<aucune erreur>");
    }

    // Must stay above racine: members are initialised in declaration order, and racine is a
    // reference obtained from this object.
    ServicesDeTest services;
    ApplicationServices& racine;
    qint64 utilisateurId = 0;
    qint64 clientId = 0;
    EcouteImprimante ecoute;
    ImprimanteConfiguree imprimante;
};

// The type's prefix is put before the cleaned reference even when the reference already begins
// with it. In the second case the outer spaces go, while the inner space and the slash each become
// an underscore. In the third, "../" gives three underscores and the backslash and é one each, so
// é counts as one character although it is two bytes in UTF-8.
TEST_F(DocumentClientActionsTest, FileNamesKeepLettersDigitsDashesAndUnderscores) {
    const std::tuple<TypeDocumentClient, const char*, const char*> cas[] = {
        {TypeDocumentClient::facture, "FAC-2025-000012", "FAC_FAC-2025-000012.pdf"},
        {TypeDocumentClient::bonLivraison, "  BLV 2026/07  ", "BLV_BLV_2026_07.pdf"},
        {TypeDocumentClient::releveCompte, "../RLC\\é_1", "RLC____RLC___1.pdf"},
    };
    for (const auto& [type, reference, attendu] : cas) {
        EXPECT_EQ(DocumentClientActionsService::nomFichier(type, QString::fromUtf8(reference)),
                  QString::fromUtf8(attendu));
    }
}

TEST_F(DocumentClientActionsTest, ThePdfOfAStoredDocumentItsNameAndTheShareAndSave) {
    const qint64 id = creer(TypeDocumentClient::facture, 2);
    // A space and a slash are put in the reference so that the file name and the text in the
    // document must differ.
    db().execute(QStringLiteral("UPDATE documents_clients SET reference = 'FAC 2026/000001' WHERE id = ?"),
                 {id});
    const DocumentClientPrepare prepare = actions().preparerPdf(id);
    EXPECT_EQ(prepare.nomFichier, QStringLiteral("FAC_FAC_2026_000001.pdf"));
    // The reference in the document keeps its characters.
    const QString t = LecturePdf(prepare.octets).texteBrut();
    EXPECT_TRUE(t.contains(QStringLiteral("FAC 2026/000001")));
    EXPECT_TRUE(t.contains(QStringLiteral("Mme Ngo")));
    EXPECT_TRUE(t.contains(QStringLiteral("Boutique Awa")));

    EXPECT_EQ(actions().partagerPdf(prepare).value_or(QString()),
              QStringLiteral("/tmp/documents/FAC_FAC_2026_000001.pdf"));
    EXPECT_TRUE(actions().enregistrerPdf(prepare).has_value());
    // Share and save both reach the same recorder, so one loop checks that they pass on identical
    // bytes, name, type and subject.
    ASSERT_EQ(services.partageDocuments().documents.size(), 2);
    for (const DocumentPartage& partage : services.partageDocuments().documents) {
        EXPECT_EQ(partage.octets, prepare.octets);
        EXPECT_EQ(partage.nomFichier, prepare.nomFichier);
        EXPECT_EQ(partage.mime, QStringLiteral("application/pdf"));
        EXPECT_EQ(partage.sujet, prepare.nomFichier);
        EXPECT_TRUE(partage.texte.isEmpty());
    }
    // Makes the recorder act as a dialog the user cancelled; the service reports that as an empty
    // result and not as an exception.
    services.partageDocuments().annule = true;
    EXPECT_FALSE(actions().enregistrerPdf(prepare).has_value());

    // No document of the context under that id, or one of another establishment.
    EXPECT_EQ(messageDe([&] { actions().preparerPdf(id + 100); }),
              QStringLiteral("Document client introuvable."));
    const qint64 autre = db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('et-b', 1, 'B', 'Boutique B', 0, 1, '2026-01-01T08:00:00.000', "
        "'2026-01-01T08:00:00.000')"));
    // The row still exists but now belongs to an establishment outside the session. The message is
    // the same as for an unknown id, so a caller cannot tell the two cases apart.
    db().execute(QStringLiteral("UPDATE documents_clients SET etablissementId = ? WHERE id = ?"),
                 {autre, id});
    EXPECT_EQ(messageDe([&] { actions().preparerTicket(id, imprimante); }),
              QStringLiteral("Document client introuvable."));
}

TEST_F(DocumentClientActionsTest, WithoutTheReprintRightNothingIsRead) {
    const qint64 id = creer(TypeDocumentClient::facture, 1);
    // Made with the full rights, so that share and save below receive a valid document and can be
    // refused for the missing right alone.
    const DocumentClientPrepare prepare = actions().preparerPdf(id);
    // A service of its own over an authorizer that records every question.
    AutorisationsDeTest autorisations({"documents_clients.voir", "documents_clients.creer"});
    // The hand-built service works on the same database and context as the root, which leaves the
    // authorizer as the difference that matters. The objects it is given are declared before it
    // and so outlive it.
    ServicesSocle& s = racine.socle();
    DocumentClientService documents(s.database, s.contexte, autorisations, s.utilisateur, s.audit, s.horloge,
                                    racine.clients().clients(), racine.caisse().caisse());
    DocumentClientPdfService pdf;
    DocumentClientEscPosService escPos;
    DocumentClientActionsService sansDroit(autorisations, s.contexte, documents, racine.core().reglages(),
                                           pdf, escPos, racine.impression().imprimantes(),
                                           services.imprimanteDocuments(), services.partageDocuments());
    const QString refus = PermissionRefuseeException::messageRefus();
    EXPECT_EQ(messageDe([&] { sansDroit.preparerPdf(id); }), refus);
    EXPECT_EQ(messageDe([&] { sansDroit.partagerPdf(prepare); }), refus);
    EXPECT_EQ(messageDe([&] { sansDroit.enregistrerPdf(prepare); }), refus);
    EXPECT_EQ(messageDe([&] { sansDroit.imprimanteParDefaut(); }), refus);
    EXPECT_EQ(messageDe([&] { sansDroit.preparerTicket(id, imprimante); }), refus);
    // Five calls, five questions, all about the reprint right. The viewing right was not asked
    // for, which shows that each call stopped before reading the document.
    EXPECT_EQ(autorisations.demandes(), QStringList(5, QStringLiteral("impression.reimprimer")));
    EXPECT_TRUE(services.partageDocuments().documents.isEmpty());
    // With it, the read keeps the documents' own right.
    autorisations.accorder(QStringLiteral("impression.reimprimer"));
    autorisations.retirer(QStringLiteral("documents_clients.voir"));
    EXPECT_EQ(messageDe([&] { sansDroit.preparerPdf(id); }), refus);
    // Skips the five earlier questions. The order counts: the reprint right is asked first, then
    // the read asks for its own right and is refused.
    EXPECT_EQ(autorisations.demandes().mid(5),
              (QStringList{"impression.reimprimer", "documents_clients.voir"}));
}

TEST_F(DocumentClientActionsTest, ALogoFileDeletedLeavesThePdfAndTheTicketWithoutIt) {
    const qint64 id = creer(TypeDocumentClient::facture, 1);
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("logo.png"));
    QImage logo(64, 64, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(chemin));
    db().execute(QStringLiteral("UPDATE entreprises SET logoPath = ? WHERE id = 1"), {chemin});
    // Looks for the image entry in the raw PDF bytes, so the check depends on that dictionary
    // being written uncompressed and with this exact spacing.
    EXPECT_TRUE(actions().preparerPdf(id).octets.contains("/Subtype /Image"));
    EXPECT_TRUE(actions().preparerTicket(id, imprimante).contains(raster));

    // The enterprise row keeps its path, so the generators now meet a path that leads to no file.
    // They must still give a complete document, as the title and the ticket's opening bytes show.
    ASSERT_TRUE(QFile::remove(chemin));
    const DocumentClientPrepare sansLogo = actions().preparerPdf(id);
    EXPECT_FALSE(sansLogo.octets.contains("/Subtype /Image"));
    EXPECT_TRUE(LecturePdf(sansLogo.octets).texteBrut().contains(QStringLiteral("FACTURE CLIENT")));
    const QByteArray ticket = actions().preparerTicket(id, imprimante);
    EXPECT_FALSE(ticket.contains(raster));
    EXPECT_TRUE(ticket.startsWith(octets({0x1B, 0x40, 0x1B, 0x74})));
}

TEST_F(DocumentClientActionsTest, TheTicketGoesToTheDefaultPrinterAsGeneratedOrTheEnginesMessageComesBack) {
    const qint64 id = creer(TypeDocumentClient::facture, 2);
    // With no printer saved yet, the answer is an empty optional and not an error.
    EXPECT_FALSE(actions().imprimanteParDefaut());
    enregistrerImprimante(imprimante);
    const std::optional<ImprimanteConfiguree> parDefaut = actions().imprimanteParDefaut();
    ASSERT_TRUE(parDefaut);
    EXPECT_EQ(parDefaut->id, QStringLiteral("printer-1"));

    // Generated separately from the print below and compared with it byte for byte, so a ticket
    // must come out the same each time for the same document and printer.
    const QByteArray attendu = actions().preparerTicket(id, *parDefaut);
    const std::optional<ResultatImpression> r = imprimer(id, *parDefaut);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statut, StatutImpression::succes) << r->message.toStdString();
    // The print result can arrive before the listener has read everything, so the bytes are
    // compared once the connection has closed.
    ASSERT_TRUE(attendre([&] { return ecoute.connexionsFermees > 0; }, 10000));
    EXPECT_EQ(ecoute.recus.toHex(' ').toStdString(), attendu.toHex(' ').toStdString());
    // The comparison above shows that two generated tickets agree; this fixes what the last eleven
    // bytes actually are.
    EXPECT_TRUE(
        ecoute.recus.endsWith(octets({0x1B, 0x64, 0x03, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30})));

    // A printer switched off: the engine's own result comes back unchanged.
    ImprimanteConfiguree autre = *parDefaut;
    autre.port = portEteint();
    const std::optional<ResultatImpression> echec = imprimer(id, autre);
    ASSERT_TRUE(echec);
    EXPECT_EQ(echec->statut, StatutImpression::connexionImpossible);
    EXPECT_EQ(echec->message, QStringLiteral("Impossible de se connecter à l’imprimante."));

    // A statement too long for a ticket fails before the engine is called.
    const qint64 releve = creer(TypeDocumentClient::releveCompte, 21);
    // The listener still holds the first ticket, so the proof that nothing was sent is an
    // unchanged size and not an empty buffer.
    const qsizetype avant = ecoute.recus.size();
    EXPECT_EQ(messageDe([&] { imprimer(releve, *parDefaut); }),
              DocumentClientEscPosService::messageReleveTropLong());
    // An absence cannot be waited for, so the event loop runs for a while to give stray bytes time
    // to arrive.
    laisserTourner(200);
    EXPECT_EQ(ecoute.recus.size(), avant);
}

// The detail page in a window with a navigator, over the same root.
class DocumentClientPagesTest : public DocumentClientActionsTest {
protected:
    DocumentClientPagesTest() {
        // Keeps messages up for a minute, so one cannot vanish between two polls. Tests must
        // therefore hide the bar themselves before they check for a new message or for none.
        MessageBar::setDisplayDurationMs(60000);
        auto* layout = new QVBoxLayout(&fenetre);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the stack a child of the window, which then deletes it.
        layout->addWidget(pile);
        navigateur = new Navigator(pile, {}, &fenetre);
        // An empty page at the bottom gives the detail page something to sit on.
        navigateur->push(new QWidget);
        fenetre.resize(1024, 768);
        // The window has to be shown, because barre() relies on isVisible(), which is false for a
        // child of a hidden window.
        fenetre.show();
    }
    // Returns the page once its loading has ended, since its document and menu are read straight
    // afterwards. On a timeout the test is marked failed but the page is still returned.
    DetailDocumentClientPage* ouvrir(qint64 id) {
        auto* page = new DetailDocumentClientPage(racine.clients().documents(), actions(),
                                                  racine.securite().contexteSecurite(), id);
        navigateur->push(page);
        EXPECT_TRUE(attendre([&] { return !page->chargement(); }));
        return page;
    }
    // A missing bar and a hidden one both read as empty text, so hiding the bar is enough to reset
    // it even if it still holds its last message.
    QString barre() {
        MessageBar* b = MessageBar::of(&fenetre, false);
        return b && b->isVisible() ? b->message() : QString();
    }
    QWidget* courante() const { return pile->currentWidget(); }

    QWidget fenetre;
    QStackedWidget* pile = new QStackedWidget;
    Navigator* navigateur = nullptr;
};

TEST_F(DocumentClientPagesTest, ThePreviewShowsThePdfUnderItsNameAndKeepsThePageBusyUntilItCloses) {
    const qint64 id = creer(TypeDocumentClient::facture, 2);
    DetailDocumentClientPage* page = ouvrir(id);
    // Read from the loaded page, so the expected file name does not depend on which number the
    // document received.
    const QString reference = page->document()->document.reference;
    ASSERT_NE(page->boutonApercu(), nullptr);
    EXPECT_EQ(page->boutonApercu()->accessibleName(), QStringLiteral("Aperçu PDF"));
    verifierNomsAccessibles(page);
    QTest::mouseClick(page->boutonApercu(), Qt::LeftButton);
    ApercuDocumentClientPage* apercu = nullptr;
    // The click returns before the PDF is ready; the preview counts as open when it becomes the
    // stack's current page. The condition also stores the pointer used below.
    ASSERT_TRUE(attendre(
        [&] { return (apercu = qobject_cast<ApercuDocumentClientPage*>(courante())) != nullptr; }, 30000));
    EXPECT_TRUE(page->occupe());
    EXPECT_FALSE(page->boutonApercu()->isEnabled());
    EXPECT_TRUE(page->entreesMenu().isEmpty());
    const QString nom = QStringLiteral("FAC_") + reference + QStringLiteral(".pdf");
    EXPECT_EQ(apercu->prepare().nomFichier, nom);
    EXPECT_EQ(apercu->titreAffiche(), nom);
    EXPECT_EQ(apercu->visionneuse()->nomFichier(), nom);
    EXPECT_EQ(apercu->visionneuse()->nombrePages(), 1);
    verifierNomsAccessibles(apercu);
    // A window too narrow for the name cuts it with an ellipsis; the whole name stays readable.
    fenetre.resize(360, 600);
    laisserTourner(100);
    EXPECT_TRUE(apercu->titreAffiche().endsWith(QChar(0x2026))) << apercu->titreAffiche().toStdString();
    fenetre.resize(1024, 768);
    laisserTourner(100);
    EXPECT_EQ(apercu->titreAffiche(), nom);

    // Print and share hand over the same bytes under the same name.
    QTest::mouseClick(apercu->actionImprimer(), Qt::LeftButton);
    ASSERT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    EXPECT_EQ(services.imprimanteDocuments().travaux.first().nom, nom);
    EXPECT_EQ(services.imprimanteDocuments().travaux.first().pdf, apercu->prepare().octets);
    QTest::mouseClick(apercu->actionPartager(), Qt::LeftButton);
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    EXPECT_EQ(services.partageDocuments().documents.first().nomFichier, nom);

    // No wait follows, so closing the preview must free the page within the pop itself.
    navigateur->pop();
    EXPECT_FALSE(page->occupe());
    EXPECT_TRUE(page->boutonApercu()->isEnabled());

    // The page follows the language without being opened again.
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->boutonApercu()->accessibleName(), QStringLiteral("PDF preview"));
    QStringList textes;
    // Entries are asked for again after the language change; the first three are compared, and
    // others may follow them.
    for (const auto& e : page->entreesMenu().mid(0, 3)) {
        textes << e.first;
    }
    EXPECT_EQ(textes, (QStringList{"Share PDF", "Save PDF", "Print on thermal printer"}));
}

TEST_F(DocumentClientPagesTest, SaveShareAndThermalPrintFromTheMenu) {
    const qint64 id = creer(TypeDocumentClient::facture, 2);
    DetailDocumentClientPage* page = ouvrir(id);
    QStringList valeurs;
    // Each entry pairs a translated label with a fixed value. The value is what executerEntree()
    // takes, so the calls below do not depend on the language.
    for (const auto& e : page->entreesMenu()) {
        valeurs << e.second;
    }
    EXPECT_EQ(valeurs.mid(0, 3), (QStringList{"partager", "enregistrer", "thermique"}));
    EXPECT_EQ(page->entreesMenu().at(1).first, QStringLiteral("Enregistrer le PDF"));

    // The save: the dialog gets the PDF, then the folder is offered.
    page->executerEntree(QStringLiteral("enregistrer"));
    ASSERT_TRUE(attendre([&] { return !page->occupe(); }, 30000));
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    EXPECT_TRUE(services.partageDocuments().documents.first().octets.startsWith("%PDF"));
    EXPECT_EQ(barre(), QStringLiteral("Document enregistré."));
    // A cancelled dialog writes nothing and says nothing.
    MessageBar::of(&fenetre)->hide();
    services.partageDocuments().annule = true;
    page->executerEntree(QStringLiteral("partager"));
    // The recorder keeps the document even when the dialog is cancelled, so a count of two shows
    // that the share really got that far.
    ASSERT_TRUE(
        attendre([&] { return !page->occupe() && services.partageDocuments().documents.size() == 2; }));
    // Leaves time for a wrong message to appear before the bar is checked to be empty.
    laisserTourner(50);
    EXPECT_EQ(barre(), QString());

    // No default printer: the message, and nothing reaches the listener.
    page->executerEntree(QStringLiteral("thermique"));
    ASSERT_TRUE(attendre([&] { return !barre().isEmpty(); }, 30000));
    EXPECT_EQ(barre(), QStringLiteral("Aucune imprimante thermique par défaut."));
    EXPECT_FALSE(page->occupe());
    laisserTourner(100);
    EXPECT_TRUE(ecoute.recus.isEmpty());

    // With one: the ticket leaves and no message shows.
    MessageBar::of(&fenetre)->hide();
    enregistrerImprimante(imprimante);
    page->executerEntree(QStringLiteral("thermique"));
    // Checked with no wait in between: the page must be busy as soon as the entry has run, before
    // the ticket is sent.
    EXPECT_TRUE(page->occupe());
    // Both conditions are needed, since the page may become free before the listener sees the
    // connection close, or after it.
    ASSERT_TRUE(attendre([&] { return !page->occupe() && ecoute.connexionsFermees > 0; }, 30000));
    EXPECT_TRUE(ecoute.recus.startsWith(octets({0x1B, 0x40, 0x1B, 0x74})));
    laisserTourner(50);
    EXPECT_EQ(barre(), QString());

    // A default printer switched off: the engine's message in the bar.
    MessageBar::of(&fenetre)->hide();
    ImprimanteConfiguree autre = imprimante;
    autre.port = portEteint();
    // Saved under the same id as the working printer, with just the port changed, so the page
    // meets the refusal through its usual default printer.
    enregistrerImprimante(autre);
    page->executerEntree(QStringLiteral("thermique"));
    ASSERT_TRUE(attendre([&] { return !page->occupe() && !barre().isEmpty(); }, 30000));
    EXPECT_EQ(barre(), QStringLiteral("Impossible de se connecter à l’imprimante."));
}

TEST_F(DocumentClientPagesTest, AStatementTooLongForATicketSaysSoAndItsPdfStillSaves) {
    // Done before the page opens, because it ends by restoring droits(), the rights the page is
    // used with. A default printer must exist, or the page would report its absence and not the
    // statement's length.
    enregistrerImprimante(imprimante);
    DetailDocumentClientPage* page = ouvrir(creer(TypeDocumentClient::releveCompte, 21));
    page->executerEntree(QStringLiteral("thermique"));
    ASSERT_TRUE(attendre([&] { return !page->occupe() && !barre().isEmpty(); }, 30000));
    EXPECT_EQ(barre(),
              QStringLiteral("Ce relevé est trop long pour une impression thermique. Utilisez le PDF A4."));
    laisserTourner(100);
    EXPECT_TRUE(ecoute.recus.isEmpty());
    // The length limit concerns the ticket alone: the same 21-line statement still gives a PDF,
    // and the page accepts a new action after the failure.
    page->executerEntree(QStringLiteral("enregistrer"));
    ASSERT_TRUE(
        attendre([&] { return !page->occupe() && !services.partageDocuments().documents.isEmpty(); }));
    EXPECT_TRUE(
        services.partageDocuments().documents.first().nomFichier.startsWith(QStringLiteral("RLC_RLC-")));
}

// With ZELVAN_CAPTURES set: the detail page with its full menu open and the preview page.
TEST_F(DocumentClientPagesTest, Captures) {
    if (qEnvironmentVariable("ZELVAN_CAPTURES").isEmpty()) {
        GTEST_SKIP() << "set ZELVAN_CAPTURES to a folder to take the captures";
    }
    // Adds the right to delete a draft, so that the menu shows its full six actions for this new
    // document.
    connecter(droits() + QStringList{QStringLiteral("documents_clients.supprimer_brouillon")});
    const qint64 id = creer(TypeDocumentClient::facture, 3);
    DetailDocumentClientPage* page = ouvrir(id);
    QMenu* menu = page->menu()->menuActions();
    // popup() returns at once, whereas exec() would block the test until the menu closed.
    menu->popup(page->menu()->mapToGlobal(QPoint(0, page->menu()->height())));
    laisserTourner(200);
    EXPECT_EQ(menu->actions().size(), 6);
    capturer(&fenetre, QStringLiteral("customer-document-01-detail-menu"), menu);
    // An open popup menu takes the mouse input, so it is closed before the preview button is
    // clicked.
    menu->close();
    QTest::mouseClick(page->boutonApercu(), Qt::LeftButton);
    ASSERT_TRUE(
        attendre([&] { return qobject_cast<ApercuDocumentClientPage*>(courante()) != nullptr; }, 30000));
    capturer(&fenetre, QStringLiteral("customer-document-02-preview"));
}

} // namespace
