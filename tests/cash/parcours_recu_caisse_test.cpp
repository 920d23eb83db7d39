/*
 * Drives the detail page of cash receipts in a real window, from draft to validated receipt to
 * document, and judges the result by the files and bytes that come out. Menus and dialogs block
 * their caller, so the helpers schedule the answer before opening them. Everything else is awaited
 * by polling with attendre, which keeps events running. The steps depend on each other: a receipt
 * is validated before it is shared, and the listening tool must be up before the ticket is
 * printed.
 */
#include "app/application_services.h"
#include "cash/caisse_service.h"
#include "cash/recu_caisse_actions_service.h"
#include "cash/recu_caisse_service.h"
#include "cash/services_caisse.h"
#include "cash/services_documents_caisse.h"
#include "cash/ui/detail_recu_caisse_page.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "platform/document_share_service_bureau.h"
#include "printing/imprimante_service.h"
#include "printing/lecture_pdf.h"
#include "printing/services_impression.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "support/attente.h"
#include "support/parcours_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Takes ints because a byte above 0x7F in a braced list of char may be rejected as a narrowing
// conversion; appending one by one also keeps zero bytes, where a string literal would be cut.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// Chooses an entry of the page's document menu as a person would: the menu opened, its
// action triggered.
void choisir(DetailRecuCaissePage* page, const QString& texte) {
    QMenu* menu = page->menuDocuments()->menuActions();
    // Queued before showMenu(), which does not return while the menu is open; the call runs inside
    // the menu's own event loop. The text is captured by copy.
    QTimer::singleShot(0, menu, [menu, texte] {
        for (QAction* action : menu->actions()) {
            if (action->text() == texte) {
                action->trigger();
            }
        }
        // Closing the menu lets showMenu() return. It happens even when no entry matches, so a
        // wrong text shows up as a later wait that fails and not as a hang.
        menu->hide();
    });
    page->menuDocuments()->showMenu();
}

} // namespace

// The whole road with the program's own services, its save dialog and the network printer
// tool: a manager validates a cash-in of 5 000 in cash from its detail page, shares its PDF
// and saves it under the offered name, then prints it on the tool set up as the default
// printer (58 mm, cut on); a cash-in in mobile money reads "Hors caisse" in its PDF. The
// saved files and the tool's capture land in ZELVAN_PARCOURS when it names a folder.
TEST(ParcoursRecuCaisse, ShareTheVoucherAndPrintTheTicketOnTheNetworkPrinter) {
    // A native dialog is not a Qt widget, so activeModalWidget() below could not find it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    ServicesDeTest services;
    ApplicationServices& racine = services.racine();
    // Keeps a message on screen for a minute, so an error raised during printing is still there
    // when the bar is checked.
    MessageBar::setDisplayDurationMs(60000);
    // Menu entries and PDF texts are compared in French.
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    DatabaseConnection& db = services.db();
    const QVariant roleId = db.scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value();
    const qint64 gerant = db.rawInsert(
        QStringLiteral(
            "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
            "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
            "doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Awa Gérante', 'awa', "
            "'awa', 'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
        {roleId});
    // The session is set directly, without a login, and carries the id of the inserted user with
    // just the rights listed.
    racine.securite().session().setValue(sessionDeTest(
        1, {1},
        {"recus_caisse.voir", "recus_caisse.voir_montants", "recus_caisse.voir_tous_utilisateurs",
         "recus_caisse.creer", "recus_caisse.valider_entree", "recus_caisse.imprimer",
         "impression.configurer", "parametres.modifier", "ventes.creer"},
        gerant));

    QTemporaryDir temporaire;
    const QString dossierParcours = qEnvironmentVariable("ZELVAN_PARCOURS");
    const QDir dossier(dossierParcours.isEmpty() ? temporaire.path() : dossierParcours);
    QDir().mkpath(dossier.path());
    // Removes every PDF at the top of the folder, including one named by the variable. A file left
    // from an earlier run would make the wait for the saved file succeed too soon.
    for (const QString& ancien : dossier.entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
        QFile::remove(dossier.filePath(ancien));
    }

    // The drafts, as the entry page leaves them.
    RecuCaisseService& recus = racine.caisse().recus();
    racine.caisse().caisse().ouvrirCaisse(QString(), 0);
    SaisieRecuCaisse saisie;
    saisie.montant = 5000;
    saisie.motif = QStringLiteral("Apport de caisse");
    saisie.modePaiement = QStringLiteral("ESPECES");
    saisie.nomRemettantOuBeneficiaire = QStringLiteral("Paul Mbarga");
    const qint64 especes = recus.creerBrouillon(saisie);
    // Only the mode changes, so the two receipts differ in nothing else that was entered.
    saisie.modePaiement = QStringLiteral("MTN_MOBILE_MONEY");
    const qint64 mobile = recus.creerBrouillon(saisie);

    // The program's desktop share: its save dialog, accepted under the name it offers.
    DocumentShareServiceBureau partage;
    ServicesSocle& s = racine.socle();
    RecuCaisseActionsService actions(s.autorisations, s.contexte, recus, racine.documentsCaisse().pdfRecus(),
                                     racine.documentsCaisse().ticketsRecus(),
                                     racine.impression().imprimantes(), services.imprimanteDocuments(),
                                     partage);

    QWidget fenetre;
    auto* layout = new QVBoxLayout(&fenetre);
    auto* pile = new QStackedWidget;
    layout->addWidget(pile);
    Navigator navigateur(pile);
    fenetre.resize(1024, 768);
    // A child widget counts as visible only when its window is shown, and the document menu is
    // tested for that.
    fenetre.show();
    MessageBar* barre = MessageBar::of(&fenetre);

    // Opens the page, waits for it to load, confirms with a real click, then waits until the page
    // holds the validated receipt. The page is returned so that its document menu can be used.
    const auto valider = [&](qint64 id) {
        auto* page = new DetailRecuCaissePage(recus, actions, s.autorisations, id);
        navigateur.push(page);
        EXPECT_TRUE(attendre([&] { return !page->chargement(); }));
        page->valider();
        EXPECT_NE(page->confirmation(), nullptr);
        QTest::mouseClick(page->confirmation()->boutonConfirmer(), Qt::LeftButton);
        EXPECT_TRUE(attendre([&] { return page->recu() && page->recu()->recu.estValide(); }));
        EXPECT_TRUE(page->menuDocuments()->isVisible());
        return page;
    };
    const auto partager = [&](DetailRecuCaissePage* page) {
        QString propose;
        QString chemin;
        QTimer attente;
        // Choosing the entry opens a modal dialog that blocks choisir(), so this timer looks for
        // it every 50 ms and answers from inside its event loop. Ticks that come before the dialog
        // do nothing.
        QObject::connect(&attente, &QTimer::timeout, [&] {
            auto* dialogue = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialogue) {
                return;
            }
            // The offered name is read before the selection is changed; only the folder is
            // replaced.
            propose = QFileInfo(dialogue->selectedFiles().value(0)).fileName();
            chemin = dossier.filePath(propose);
            dialogue->selectFile(chemin);
            // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialogue)->accept();
            attente.stop();
        });
        attente.start(50);
        choisir(page, QStringLiteral("Partager PDF"));
        EXPECT_TRUE(attendre([&] { return !chemin.isEmpty() && QFile::exists(chemin); }, 30000));
        return chemin;
    };

    DetailRecuCaissePage* page = valider(especes);
    const QString reference = page->recu()->recu.reference;
    const QString chemin = partager(page);
    EXPECT_EQ(QFileInfo(chemin).fileName(), reference + QStringLiteral(".pdf"));
    // Only the shape of the date is checked, while the number must be the first of its series.
    EXPECT_TRUE(QFileInfo(chemin).fileName().contains(
        QRegularExpression(QStringLiteral("^ENT-[0-9]{8}-000001\\.pdf$"))));
    QFile fichier(chemin);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    const QString texte = LecturePdf(fichier.readAll()).texteBrut();
    for (const QString& attendu :
         {QStringLiteral("REÇU D’ENTRÉE DE CAISSE"), reference, QStringLiteral("5000.00 FCFA"),
          QStringLiteral("Caissier"), QStringLiteral("Remettant"), QStringLiteral("Responsable")}) {
        EXPECT_TRUE(texte.contains(attendu)) << attendu.toStdString();
    }

    // The network printer tool as the default printer.
    const QString capture = dossier.filePath(QStringLiteral("capture.bin"));
    // An old capture already ends with the cut command and would satisfy the wait below before
    // anything is printed.
    QFile::remove(capture);
    const quint16 port = test::portLibre();
    QProcess ecoute;
    ecoute.start(QStringLiteral(ZELVAN_IMPRIMANTE_FACTICE), {QString::number(port), capture});
    // The tool's first output is awaited before printing, so that the connection finds it
    // listening.
    ASSERT_TRUE(ecoute.waitForReadyRead(10000)) << ecoute.readAllStandardError().toStdString();
    ImprimanteConfiguree imprimante;
    imprimante.id = QStringLiteral("printer-1");
    imprimante.nom = QStringLiteral("Caisse");
    imprimante.typeConnexion = TypeConnexionImprimante::reseau;
    imprimante.adresseIp = QStringLiteral("127.0.0.1");
    imprimante.port = port;
    imprimante.largeurPapierMm = 58;
    imprimante.couperPapier = true;
    imprimante.estImprimanteParDefaut = true;
    racine.impression().imprimantes().enregistrerImprimante(imprimante);
    choisir(page, QStringLiteral("Imprimer en 58/80 mm"));
    QByteArray recu;
    // The file is read again on each poll, because the ticket may arrive in pieces. It is complete
    // once it ends with the ESC/POS cut, GS V 0, which couperPapier asks for.
    ASSERT_TRUE(attendre(
        [&] {
            QFile f(capture);
            recu = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            return recu.endsWith(octets({0x1D, 0x56, 0x30}));
        },
        20000));
    // The ticket opens with the printer reset, ESC @, then selects character table 2, code page
    // 850.
    EXPECT_TRUE(recu.startsWith(octets({0x1B, 0x40, 0x1B, 0x74, 0x02})));
    // A full rule is 32 characters wide on 58 mm paper.
    EXPECT_TRUE(recu.contains("\n" + QByteArray(32, '-') + "\n"));
    // 0x82 is "é" in code page 850. The literal is split because "f" is a hexadecimal digit and
    // would otherwise be read as part of the escape.
    EXPECT_TRUE(recu.contains("R\x82"
                              "f\x82rence : " +
                              reference.toLatin1()));
    // ESC p would send the pulse that opens a cash drawer; printing this ticket must not do so.
    EXPECT_FALSE(recu.contains(octets({0x1B, 0x70})));
    EXPECT_TRUE(recu.endsWith(octets({0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30})));
    // Gives a late error time to reach the message bar before it is expected to be empty.
    laisserTourner(100);
    EXPECT_EQ(barre->message(), QString());
    ecoute.kill();
    ecoute.waitForFinished(5000);

    // The cash-in in mobile money moves no drawer: its voucher says so.
    DetailRecuCaissePage* horsCaisse = valider(mobile);
    QFile fichierMobile(partager(horsCaisse));
    ASSERT_TRUE(fichierMobile.open(QIODevice::ReadOnly));
    const QString texteMobile = LecturePdf(fichierMobile.readAll()).texteBrut();
    EXPECT_TRUE(texteMobile.contains(QStringLiteral("Hors caisse")));
    EXPECT_TRUE(texteMobile.contains(QStringLiteral("MTN_MOBILE_MONEY")));
    // A receipt outside the drawer must read "Hors caisse", and not as one whose movement is
    // missing.
    EXPECT_FALSE(texteMobile.contains(QStringLiteral("Non créé")));
    racine.securite().session().setValue(std::nullopt);
}
