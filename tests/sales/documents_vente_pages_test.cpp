/*
 * Drives the sale document sheet, the preview, the sale detail and the settings pages inside a
 * shown window, then checks what the user sees and what leaves the program. The fixture records
 * one sale of two lines, and ouvrirFeuille() opens its sheet through the application's own route.
 * Work goes on after a click returns, so tests wait with prete(), question() or attendre() before
 * reading a state. Results are read from the message bar, the dialogs, the recorded print jobs and
 * shared documents, and the bytes a local listener receives in place of a thermal printer.
 */
#include "app/ouvertures_pages.h"
#include "core/ui/settings_page.h"
#include "documents_vente_fixture.h"
#include "printing/ecoute_imprimante.h"
#include "printing/imprimante_service.h"
#include "printing/ui/imprimantes_page.h"
#include "printing/ui/ticket_settings_page.h"
#include "sales/ui/apercu_document_vente_page.h"
#include "sales/ui/detail_vente_page.h"
#include "sales/ui/document_vente_actions_sheet.h"
#include "sales/ui/document_vente_settings_page.h"
#include "support/pages_de_test.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// The documents' pages in a window with a navigator, over the shared services.
class PagesDocumentsVenteTest : public DocumentsVenteTest {
protected:
    PagesDocumentsVenteTest() {
        // Messages stay up for 60 s, longer than the 30 s that prete() and question() may wait, so
        // barre() can still read one after such a wait.
        MessageBar::setDisplayDurationMs(60000);
        auto* layout = new QVBoxLayout(&fenetre);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pile);
        navigateur = new Navigator(pile, {}, &fenetre);
        // An empty first page gives the navigator something to return to when a test pops its own
        // page.
        navigateur->push(new QWidget);
        fenetre.resize(1024, 768);
        fenetre.show();
        // The total matches the two lines below: 2 halves at 1000 make 1000, 3 halves at 1000 make
        // 1500, together 2500.
        venteId = vente(QStringLiteral("VTE-20260307-0042"), 2500);
        ligne(venteId, QStringLiteral("Riz parfumé"), 2, 1000);
        ligne(venteId, QStringLiteral("Huile"), 3, 1000);
    }
    // Sheets and dialogs are top-level widgets that a test may leave open. They are rejected here,
    // and the event loop turns for 50 ms so their closing is handled while the window and services
    // still exist.
    ~PagesDocumentsVenteTest() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                d->reject();
            }
        }
        laisserTourner(50);
    }

    // Saves a network printer on the loopback address, as the default one. Cutting and drawer
    // opening are both switched on, so the cut can mark the end of a ticket and a missing drawer
    // command is due to the kind of print, not to the printer's settings.
    void imprimanteParDefaut(quint16 port) {
        ImprimanteConfiguree p;
        p.id = QStringLiteral("printer-1");
        p.nom = QStringLiteral("Caisse");
        p.typeConnexion = TypeConnexionImprimante::reseau;
        p.adresseIp = QStringLiteral("127.0.0.1");
        p.port = port;
        p.largeurPapierMm = 80;
        p.couperPapier = true;
        p.ouvrirTiroirCaisse = true;
        p.estImprimanteParDefaut = true;
        racine.impression().imprimantes().enregistrerImprimante(p);
    }

    // The sheet of the sale over the detail route, as a sale's detail opens it.
    DocumentVenteActionsSheet* ouvrirFeuille(bool reimpression, std::optional<ActionDocumentVente> action) {
        return ouvrirFeuille(entete(venteId), lignes(venteId), reimpression, action);
    }
    // Takes a sale and lines already read, which lets a test disturb the database between reading
    // them and opening the sheet. The sheet is looked up without waiting, so the route has to show
    // it before returning. EXPECT_NE does not stop the test: the caller may receive null and
    // should check it.
    DocumentVenteActionsSheet* ouvrirFeuille(const VenteGroupe& v, const QList<DetailVente>& l,
                                             bool reimpression, std::optional<ActionDocumentVente> action) {
        auto* page = new QWidget;
        navigateur->push(page);
        ouvertureDocumentVente(racine.pages())(page, v, l, reimpression, action, [] {});
        auto* feuille = dialogue<DocumentVenteActionsSheet>(QStringLiteral("document-vente-sheet"));
        EXPECT_NE(feuille, nullptr);
        return feuille;
    }
    // Idle means neither loading its settings nor running an action. Gives false if that is not
    // reached within 30 s, hence the ASSERT_TRUE around the calls.
    bool prete(DocumentVenteActionsSheet* f) {
        return attendre([&] { return !f->chargement() && !f->occupe(); }, 30000);
    }
    // Matches type, object name and visibility together, so a dialog that was closed but not yet
    // deleted is not found again.
    template <typename T = QDialog> static T* dialogue(const QString& nom) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<T*>(w); d && d->objectName() == nom && d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    // The predicate stores the dialog it finds in q, so the pointer is ready when the wait ends.
    // After 30 s without a match the result is null.
    ChoiceDialog* question(const QString& nom) {
        ChoiceDialog* q = nullptr;
        attendre([&] { return (q = dialogue<ChoiceDialog>(nom)) != nullptr; }, 30000);
        return q;
    }
    // An empty text also stands for a window that has no message bar.
    QString barre() {
        MessageBar* b = MessageBar::of(&fenetre, false);
        return b ? b->message() : QString();
    }
    // Reads the queue through a separate sqlite3 process, which sees only committed data and must
    // be installed where the tests run. Entries are counted by their "venteId" key in the stored
    // text, so an absent row, which prints nothing, counts as 0.
    int entreesFile() {
        QProcess sqlite;
        sqlite.start(
            QStringLiteral("sqlite3"),
            {racine.database().cheminBase(),
             QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'impression.thermique.1.1.file'")});
        EXPECT_TRUE(sqlite.waitForFinished(10000));
        const QString valeur = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
        return static_cast<int>(valeur.count(QStringLiteral("\"venteId\"")));
    }

    QWidget fenetre;
    // Created without a parent. Adding it to the window's layout in the constructor gives it one,
    // and the window then deletes it.
    QStackedWidget* pile = new QStackedWidget;
    Navigator* navigateur = nullptr;
    qint64 venteId = 0;
};

} // namespace

TEST_F(PagesDocumentsVenteTest, QuickPrintWithoutPrinterSaysSoAndKeepsTheSheetOpen) {
    // The action passed here starts by itself once the sheet has loaded, with no click. No printer
    // has been saved, so it ends in the error message checked below.
    DocumentVenteActionsSheet* f = ouvrirFeuille(false, ActionDocumentVente::imprimerThermique);
    ASSERT_NE(f, nullptr);
    // Taken before waiting for the sheet, to catch its loading state.
    capturerEnAttente(&fenetre, QStringLiteral("document-vente-sheet-loading"));
    ASSERT_TRUE(prete(f));
    EXPECT_EQ(barre(), QStringLiteral("Aucune imprimante thermique configurée"));
    EXPECT_EQ(MessageBar::of(&fenetre)->kind(), MessageBar::Kind::Error);
    EXPECT_TRUE(f->isVisible());
    // The failed quick print must leave the other four actions usable.
    for (const auto a : {ActionDocumentVente::apercu, ActionDocumentVente::imprimer,
                         ActionDocumentVente::partager, ActionDocumentVente::enregistrer}) {
        EXPECT_TRUE(f->bouton(a)->isEnabled());
    }
    EXPECT_EQ(f->champFormat()->comboBox()->count(), 3);
    EXPECT_EQ(f->champFormat()->comboBox()->itemText(0), QStringLiteral("Ticket thermique 58 mm"));
    // No document settings were saved in this test, so the sheet falls back to A4 although the 58
    // mm ticket is first in the list.
    EXPECT_EQ(f->format(), FormatPapierImpression::a4);
    // Every label whole and every button clear of the others: they go two by two rather than
    // shortening one, and the sheet is as tall as its rows.
    laisserTourner(50);
    QList<QRect> places;
    for (const auto a : {ActionDocumentVente::apercu, ActionDocumentVente::imprimer,
                         ActionDocumentVente::partager, ActionDocumentVente::enregistrer}) {
        ZelvanButton* b = f->bouton(a);
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        // Positions are mapped to the sheet's own coordinates, because a button's geometry is
        // relative to its direct parent and could not be compared across containers.
        const QRect place(b->mapTo(f, QPoint(0, 0)), b->size());
        EXPECT_TRUE(f->rect().contains(place)) << b->text().toStdString();
        // Comparing with the places already kept checks each pair once: 0 + 1 + 2 + 3 = 6
        // comparisons for four buttons.
        for (const QRect& autre : places) {
            EXPECT_FALSE(place.intersects(autre)) << b->text().toStdString();
        }
        places << place;
    }
    verifierNomsAccessibles(f);
    capturer(&fenetre, QStringLiteral("document-vente-sheet"), f);
}

TEST_F(PagesDocumentsVenteTest, PreviewShowsThePdfAndReturnsToTheSheet) {
    reglages().enregistrerDocumentVente([] {
        DocumentVenteSettings s;
        // The spaces are deliberate input: the stored format has to be trimmed and recognised as
        // the 58 mm ticket, as the check on format() shows.
        s.formatImpression = QStringLiteral(" ticket58 ");
        return s;
    }());
    DocumentVenteActionsSheet* f = ouvrirFeuille(true, std::nullopt);
    ASSERT_TRUE(prete(f));
    EXPECT_EQ(f->format(), FormatPapierImpression::thermique58mm);
    QTest::mouseClick(f->bouton(ActionDocumentVente::apercu), Qt::LeftButton);
    // Read straight after the click, without a wait: the sheet must mark itself busy and lock the
    // format before control returns, so a second action cannot start meanwhile.
    EXPECT_TRUE(f->occupe());
    EXPECT_TRUE(f->barre()->isVisible());
    EXPECT_FALSE(f->champFormat()->isEnabled());
    capturer(&fenetre, QStringLiteral("document-vente-sheet-busy"), f);
    ApercuDocumentVentePage* apercu = nullptr;
    ASSERT_TRUE(attendre(
        [&] { return (apercu = qobject_cast<ApercuDocumentVentePage*>(navigateur->current())); }, 30000));
    // The sheet is hidden during the preview, not destroyed. The same pointer is used again after
    // terminer(), when the sheet must reappear and be free.
    EXPECT_FALSE(f->isVisible());
    // The prefix follows the format: this ticket gives "ticket_", whereas the tests that keep A4
    // expect "facture_" with the same reference.
    EXPECT_EQ(apercu->visionneuse()->nomFichier(), QStringLiteral("ticket_VTE-20260307-0042.pdf"));
    EXPECT_EQ(apercu->visionneuse()->nombrePages(), 1);
    verifierNomsAccessibles(apercu);
    capturer(&fenetre, QStringLiteral("apercu-document-vente"));
    apercu->terminer();
    ASSERT_TRUE(attendre([&] { return f->isVisible() && !f->occupe(); }));
}

TEST_F(PagesDocumentsVenteTest, PrintOffersPdfOrConfigurationWithoutPrinterAndTheModeWithOne) {
    DocumentVenteActionsSheet* f = ouvrirFeuille(false, std::nullopt);
    ASSERT_TRUE(prete(f));
    // The first of three situations on one sheet: no thermal printer, then one configured, then a
    // computer without any document printer. Since the sheet stays open, each press must look up
    // the current printer afresh.
    QTest::mouseClick(f->bouton(ActionDocumentVente::imprimer), Qt::LeftButton);
    ChoiceDialog* sans = question(QStringLiteral("document-vente-sans-imprimante"));
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->labelTitre()->text(), QStringLiteral("Imprimer"));
    EXPECT_EQ(sans->labelMessage()->text(),
              QStringLiteral("Aucune imprimante thermique configurée ; le PDF est disponible."));
    EXPECT_EQ(trouver<ZelvanButton>(sans, QStringLiteral("document-vente-imprimer-pdf"))->text(),
              QStringLiteral("Imprimer le PDF"));
    capturer(&fenetre, QStringLiteral("document-vente-sans-imprimante"), sans);
    // Closed without a choice: nothing, and the sheet is free again.
    sans->reject();
    ASSERT_TRUE(prete(f));
    EXPECT_TRUE(services.imprimanteDocuments().travaux.isEmpty());

    // "Configurer" opens the printers page and prints nothing once it is left.
    QTest::mouseClick(f->bouton(ActionDocumentVente::imprimer), Qt::LeftButton);
    cliquer(question(QStringLiteral("document-vente-sans-imprimante")),
            QStringLiteral("document-vente-configurer"));
    ASSERT_TRUE(attendre([&] { return qobject_cast<ImprimantesPage*>(navigateur->current()) != nullptr; }));
    // Leaving the printers page brings the sheet back without resuming the print that led there,
    // so the job list must still be empty.
    navigateur->pop();
    ASSERT_TRUE(attendre([&] { return f->isVisible() && !f->occupe(); }));
    EXPECT_TRUE(services.imprimanteDocuments().travaux.isEmpty());

    // Listens on a local port in place of a thermal printer. With this printer saved, the same
    // button asks for the print mode instead of offering the configuration.
    EcouteImprimante ecoute;
    imprimanteParDefaut(ecoute.port());
    QTest::mouseClick(f->bouton(ActionDocumentVente::imprimer), Qt::LeftButton);
    ChoiceDialog* mode = question(QStringLiteral("document-vente-mode-impression"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->labelTitre()->text(), QStringLiteral("Mode d’impression"));
    // The text is built from the saved printer: its name "Caisse" and its paper width of 80.
    EXPECT_EQ(mode->labelMessage()->text(), QStringLiteral("Imprimante thermique disponible : Caisse (80)"));
    capturer(&fenetre, QStringLiteral("document-vente-mode-impression"), mode);
    cliquer(mode, QStringLiteral("document-vente-imprimer-pdf"));
    ASSERT_TRUE(prete(f));
    ASSERT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    EXPECT_EQ(services.imprimanteDocuments().travaux.first().nom,
              QStringLiteral("facture_VTE-20260307-0042.pdf"));
    // Choosing the PDF sends the job to the document printer alone, so the thermal listener must
    // have received nothing.
    EXPECT_TRUE(ecoute.recus.isEmpty());

    // A computer with no printer at all says so and offers to keep the PDF instead.
    services.imprimanteDocuments().disponible = false;
    QTest::mouseClick(f->bouton(ActionDocumentVente::imprimer), Qt::LeftButton);
    cliquer(question(QStringLiteral("document-vente-mode-impression")),
            QStringLiteral("document-vente-imprimer-pdf"));
    ChoiceDialog* aucune = question(QStringLiteral("document-vente-aucune-imprimante"));
    ASSERT_NE(aucune, nullptr);
    EXPECT_EQ(aucune->labelMessage()->text(),
              QStringLiteral("Aucune imprimante n’est installée sur cet ordinateur."));
    EXPECT_EQ(trouver<ZelvanButton>(aucune, QStringLiteral("document-vente-enregistrer-pdf"))->text(),
              QStringLiteral("Enregistrer le PDF"));
    // Counts the documents before the click, so that the check below proves exactly one was added
    // by this choice.
    const qsizetype gardes = services.partageDocuments().documents.size();
    cliquer(aucune, QStringLiteral("document-vente-enregistrer-pdf"));
    ASSERT_TRUE(prete(f));
    EXPECT_EQ(services.imprimanteDocuments().travaux.size(), 1) << "nothing more sent to a printer";
    ASSERT_EQ(services.partageDocuments().documents.size(), gardes + 1);
    EXPECT_EQ(services.partageDocuments().documents.last().nomFichier,
              QStringLiteral("facture_VTE-20260307-0042.pdf"));
}

TEST_F(PagesDocumentsVenteTest, AFailedThermalPrintIsQueuedAndRetriedNow) {
    EcouteImprimante ecoute;
    // The port is noted while the listener runs, because the saved printer keeps it and the
    // listener must come back on the same one for the retry to reach it.
    const quint16 port = ecoute.port();
    imprimanteParDefaut(port);
    // With nothing listening on the port any more, the connection fails and the print takes the
    // failure path.
    ecoute.arreter();
    DocumentVenteActionsSheet* f = ouvrirFeuille(true, ActionDocumentVente::imprimerThermique);
    ChoiceDialog* echec = question(QStringLiteral("document-vente-echec-thermique"));
    ASSERT_NE(echec, nullptr);
    EXPECT_EQ(barre(), QStringLiteral("Impossible de se connecter à l’imprimante."));
    EXPECT_EQ(echec->labelTitre()->text(), QStringLiteral("Impression non terminée"));
    EXPECT_EQ(echec->labelMessage()->text(),
              QStringLiteral("Vente enregistrée. Réessayez l’impression plus tard."));
    QStringList boutons;
    // findChildren() follows the order of the children, so the comparison below fixes the order of
    // the buttons as well as their labels.
    for (auto* b : echec->findChildren<ZelvanButton*>()) {
        boutons << b->text();
    }
    EXPECT_EQ(boutons,
              (QStringList{QStringLiteral("Annuler l’impression"), QStringLiteral("Réessayer plus tard"),
                           QStringLiteral("Réessayer maintenant")}));
    capturer(&fenetre, QStringLiteral("document-vente-echec-thermique"), echec);
    // The failed ticket is already stored while the question is still open, before the user has
    // chosen what to do with it.
    EXPECT_EQ(entreesFile(), 1);

    ASSERT_TRUE(ecoute.demarrer(port));
    cliquer(echec, QStringLiteral("document-vente-reessayer-maintenant"));
    ASSERT_TRUE(prete(f));
    EXPECT_EQ(barre(), QStringLiteral("Ticket imprimé avec succès."));
    EXPECT_EQ(MessageBar::of(&fenetre)->kind(), MessageBar::Kind::Success);
    // The bytes are GS V 0, the ESC/POS paper cut. They close the ticket, so once they are last in
    // the buffer the whole content has arrived and can be examined. The explicit length makes the
    // array exactly three bytes.
    ASSERT_TRUE(attendre([&] { return ecoute.recus.endsWith(QByteArray("\x1DV0", 3)); }));
    // A reprint: the drawer stays shut.
    EXPECT_TRUE(ecoute.recus.contains("TICKET DE VENTE"));
    // ESC p is the ESC/POS command that opens the cash drawer. It must be absent although the
    // printer has the drawer enabled, because the sheet was opened with reimpression set to true.
    EXPECT_FALSE(ecoute.recus.contains(QByteArray("\x1Bp", 2)));
    // A successful retry removes the stored entry, which takes the count from 1 back to 0.
    EXPECT_EQ(entreesFile(), 0);
    EXPECT_EQ(dialogue<ChoiceDialog>(QStringLiteral("document-vente-echec-thermique")), nullptr);
}

TEST_F(PagesDocumentsVenteTest, SecondFailureShowsOnlyItsMessageAndLaterKeepsTheEntry) {
    EcouteImprimante ecoute;
    imprimanteParDefaut(ecoute.port());
    ecoute.arreter();
    DocumentVenteActionsSheet* f = ouvrirFeuille(false, ActionDocumentVente::imprimerThermique);
    // Attempt 1 fails and raises the question; retrying at once makes attempt 2, which fails too.
    // That second failure must not ask again, otherwise the user would go round in a loop of
    // dialogs.
    cliquer(question(QStringLiteral("document-vente-echec-thermique")),
            QStringLiteral("document-vente-reessayer-maintenant"));
    ASSERT_TRUE(prete(f));
    EXPECT_EQ(barre(), QStringLiteral("Impossible de se connecter à l’imprimante."));
    EXPECT_EQ(dialogue<ChoiceDialog>(QStringLiteral("document-vente-echec-thermique")), nullptr);
    EXPECT_EQ(racine.impression().imprimantes().recupererTentatives().value(0).nombreTentatives, 2);

    // A new print of the same sale adds to the existing entry instead of starting over: the count
    // goes from 2 to 3. Being a first failure of its own run, it does ask again, and "later"
    // leaves the entry in place.
    f->executer(ActionDocumentVente::imprimerThermique);
    cliquer(question(QStringLiteral("document-vente-echec-thermique")),
            QStringLiteral("document-vente-reessayer-plus-tard"));
    ASSERT_TRUE(prete(f));
    EXPECT_EQ(racine.impression().imprimantes().recupererTentatives().value(0).nombreTentatives, 3);
    // One more failure, this time answered by cancelling, which removes the entry with all its
    // earlier attempts.
    f->executer(ActionDocumentVente::imprimerThermique);
    cliquer(question(QStringLiteral("document-vente-echec-thermique")),
            QStringLiteral("document-vente-annuler-impression"));
    ASSERT_TRUE(prete(f));
    EXPECT_TRUE(racine.impression().imprimantes().recupererTentatives().isEmpty());
}

TEST_F(PagesDocumentsVenteTest, APrintedTicketIsShownPrintedWhenTheQueueCannotBeWritten) {
    EcouteImprimante ecoute;
    imprimanteParDefaut(ecoute.port());
    // Makes any insert of a queue key fail: the pattern covers names such as
    // impression.thermique.1.1.file. It is created after the printer has been saved, and other
    // keys remain writable.
    db().execute(QStringLiteral("CREATE TRIGGER file_en_panne BEFORE INSERT ON parametres WHEN NEW.cle LIKE "
                                "'impression.thermique.%.file' "
                                "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
    DocumentVenteActionsSheet* f = ouvrirFeuille(false, ActionDocumentVente::imprimerThermique);
    ASSERT_TRUE(prete(f));
    // Paper already printed counts for more than the queue's bookkeeping. Reporting a failure here
    // would invite the user to print the ticket a second time.
    EXPECT_EQ(barre(), QStringLiteral("Ticket imprimé avec succès."));
    EXPECT_EQ(dialogue<ChoiceDialog>(QStringLiteral("document-vente-echec-thermique")), nullptr);
    ASSERT_TRUE(attendre([&] { return ecoute.recus.endsWith(QByteArray("\x1DV0", 3)); }));
    // This is a first print, reimpression being false, so the drawer command is expected, here
    // with the three characters that follow it.
    EXPECT_TRUE(ecoute.recus.contains(QByteArray("\x1Bp030", 5)));
}

TEST_F(PagesDocumentsVenteTest, FailuresShowTheirFixedTexts) {
    // Leaves out "impression.reimprimer" while the sheet is opened as a reprint, so the actions
    // are refused. The user gets the fixed sentence of each action.
    connecter({QStringLiteral("impression.utiliser"), QStringLiteral("clients.voir")});
    DocumentVenteActionsSheet* f = ouvrirFeuille(true, std::nullopt);
    ASSERT_TRUE(prete(f));
    QTest::mouseClick(f->bouton(ActionDocumentVente::partager), Qt::LeftButton);
    ASSERT_TRUE(prete(f));
    EXPECT_EQ(barre(), QStringLiteral("Échec du partage du document"));
    QTest::mouseClick(f->bouton(ActionDocumentVente::enregistrer), Qt::LeftButton);
    ASSERT_TRUE(prete(f));
    EXPECT_EQ(barre(), QStringLiteral("Impossible de générer le document."));
    EXPECT_TRUE(services.partageDocuments().documents.isEmpty());

    // Saved: the folder can be opened from the bar.
    connecter(droits());
    // The same sheet succeeds once the rights are back, so they are judged when an action runs and
    // not fixed when the sheet opens.
    QTest::mouseClick(f->bouton(ActionDocumentVente::enregistrer), Qt::LeftButton);
    ASSERT_TRUE(prete(f));
    EXPECT_EQ(barre(), QStringLiteral("Document prêt à être enregistré"));
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    EXPECT_EQ(services.partageDocuments().documents.first().nomFichier,
              QStringLiteral("facture_VTE-20260307-0042.pdf"));
}

TEST_F(PagesDocumentsVenteTest, DetailShowsTheDocumentButtonsByRightAndRunsTheInitialActionOnce) {
    int ouvertures = 0;
    std::optional<ActionDocumentVente> action;
    std::optional<bool> reimpression;
    // Stands in for the real route and records its arguments, so the test sees what the page asks
    // for without opening a sheet. Both optionals start empty, which tells "not called" from a
    // recorded value.
    const auto ouvrir = [&](QWidget*, const VenteGroupe&, const QList<DetailVente>& l, bool r,
                            std::optional<ActionDocumentVente> a, std::function<void()>) {
        ++ouvertures;
        action = a;
        reimpression = r;
        EXPECT_EQ(l.size(), 2);
    };
    // The pass without the right comes first and must leave the counter at 0, so the 1 expected in
    // the second pass belongs to that pass alone.
    for (const bool droit : {false, true}) {
        QStringList codes{QStringLiteral("ventes.voir")};
        if (droit) {
            codes << QStringLiteral("impression.reimprimer");
        }
        connecter(codes);
        auto* page = new DetailVentePage(entete(venteId), ventes(), racine.securite().contexteSecurite(),
                                         droit ? std::optional(ActionDocumentVente::imprimer) : std::nullopt);
        page->setOuvertureDocument(ouvrir);
        navigateur->push(page);
        ASSERT_TRUE(attendre([&] { return !page->chargement(); }));
        // Loading may end before the initial action has run, so the event loop gets 50 ms more
        // before the openings are counted.
        laisserTourner(50);
        EXPECT_EQ(page->boutonDocumentEntete() != nullptr, droit);
        EXPECT_EQ(trouver<ZelvanButton>(page, QStringLiteral("sale-document")) != nullptr, droit);
        if (droit) {
            EXPECT_EQ(ouvertures, 1);
            EXPECT_EQ(action, ActionDocumentVente::imprimer);
            // The initial action is a first print, with reimpression false. The button pressed
            // below opens the sheet as a reprint and with no action chosen.
            EXPECT_EQ(reimpression, false);
            EXPECT_TRUE(page->boutonDocumentEntete()->isEnabled());
            EXPECT_EQ(page->boutonDocumentEntete()->toolTip(), QStringLiteral("Document"));
            capturer(&fenetre, QStringLiteral("detail-vente-documents"));
            cliquer(page, QStringLiteral("sale-document"));
            EXPECT_EQ(ouvertures, 2);
            EXPECT_EQ(action, std::nullopt);
            EXPECT_EQ(reimpression, true);
            page->charger();
            laisserTourner(50);
            EXPECT_EQ(ouvertures, 2) << "the initial action runs once per visit";
            verifierNomsAccessibles(page);
        } else {
            EXPECT_EQ(ouvertures, 0);
        }
        // Removes this pass's page before the next one is built with other rights.
        navigateur->pop();
    }
}

TEST_F(PagesDocumentsVenteTest, SaleDocumentSettingsLoadSaveAndRefuse) {
    reglages().enregistrerDocumentVente([] {
        DocumentVenteSettings s;
        // A different spelling of the 80 mm format: the page has to recognise it, and saving
        // writes it back as "ticket80", checked further down.
        s.formatImpression = QStringLiteral("thermique80mm");
        s.afficherQrCode = false;
        return s;
    }());
    auto* page = new DocumentVenteSettingsPage(reglages(), racine.securite().contexteSecurite());
    navigateur->push(page);
    // Checked before any event runs. Saving must be off until the stored values are shown, or it
    // could overwrite them with the page's initial ones.
    EXPECT_FALSE(page->boutonEnregistrer()->isEnabled());
    ASSERT_TRUE(attendre([&] { return !page->chargement(); }));
    EXPECT_EQ(page->champFormat()->comboBox()->currentText(), QStringLiteral("Ticket thermique 80 mm"));
    EXPECT_FALSE(page->affichages()[1]->isChecked());
    EXPECT_TRUE(page->boutonEnregistrer()->isEnabled());
    // The quick print follows the thermal switch.
    EXPECT_FALSE(page->impressionRapide()->interrupteur()->isEnabled());
    // The switch is disabled, so this press must change nothing. Only after the thermal switch is
    // turned on does the same press take effect.
    page->impressionRapide()->interrupteur()->click();
    EXPECT_FALSE(page->impressionRapide()->isChecked());
    page->thermiqueParDefaut()->interrupteur()->click();
    page->impressionRapide()->interrupteur()->click();
    EXPECT_TRUE(page->impressionRapide()->isChecked());
    // The input is 22 + 300 = 322 characters, and the field must cut it to exactly the maximum
    // length.
    page->message()->editeur()->setPlainText(QStringLiteral("  Merci et à bientôt  ") +
                                             QString(300, QLatin1Char('x')));
    EXPECT_EQ(page->message()->text().size(), DocumentVenteSettingsPage::longueurMaxMessage);
    // The outer spaces remain in the field; the value read back after saving has lost them.
    page->message()->editeur()->setPlainText(QStringLiteral("  Merci et à bientôt  "));
    verifierNomsAccessibles(page);
    capturer(&fenetre, QStringLiteral("document-vente-settings"));
    // Two quick presses save once.
    page->enregistrer();
    EXPECT_FALSE(page->boutonEnregistrer()->isEnabled());
    EXPECT_EQ(page->boutonEnregistrer()->text(), QStringLiteral("Enregistrement…"));
    page->enregistrer();
    ASSERT_TRUE(attendre([&] { return !page->enregistrement(); }));
    EXPECT_EQ(barre(), QStringLiteral("Configuration des documents enregistrée."));
    const DocumentVenteSettings lu = reglages().chargerDocumentVente();
    EXPECT_EQ(lu.formatImpression, QStringLiteral("ticket80"));
    EXPECT_EQ(lu.messagePied, QStringLiteral("Merci et à bientôt"));
    EXPECT_TRUE(lu.utiliserThermiqueParDefaut);
    EXPECT_TRUE(lu.impressionRapideApresVente);
    EXPECT_FALSE(lu.afficherQrCode);

    // Viewing rights only: the save must be refused. The message is emptied first, so a write that
    // slipped through would show up as a changed footer.
    connecter({QStringLiteral("parametres.voir")});
    page->message()->setText(QString());
    page->enregistrer();
    ASSERT_TRUE(attendre([&] { return !page->enregistrement(); }));
    EXPECT_EQ(barre(),
              QStringLiteral(
                  "Enregistrement impossible : Vous n’avez pas l’autorisation d’effectuer cette action."));
    // After a refusal the button comes back, so the user can try again without reopening the page.
    EXPECT_TRUE(page->boutonEnregistrer()->isEnabled());
    EXPECT_EQ(reglages().chargerDocumentVente().messagePied, QStringLiteral("Merci et à bientôt"));
}

TEST_F(PagesDocumentsVenteTest, SettingsPagesKeepSaveOffUntilTheyLoadedAndOfferRetry) {
    // Renaming the table makes the settings unreadable, as a real read error would, while its rows
    // are kept for when the name is restored.
    db().execute(QStringLiteral("ALTER TABLE parametres RENAME TO parametres_caches"));
    auto* documents = new DocumentVenteSettingsPage(reglages(), racine.securite().contexteSecurite());
    navigateur->push(documents);
    ASSERT_TRUE(attendre([&] { return documents->echecChargement(); }));
    EXPECT_FALSE(documents->boutonEnregistrer()->isEnabled());
    EXPECT_TRUE(documents->boutonReessayer()->isVisible());
    capturer(&fenetre, QStringLiteral("document-vente-settings-error"));
    navigateur->pop();
    auto* ticket = new TicketSettingsPage(reglages(), racine.securite().contexteSecurite());
    navigateur->push(ticket);
    ASSERT_TRUE(attendre([&] { return ticket->echecChargement(); }));
    EXPECT_FALSE(ticket->boutonEnregistrer()->isEnabled());
    // The table is back before the press on retry, so the same page can load and must leave its
    // error state.
    db().execute(QStringLiteral("ALTER TABLE parametres_caches RENAME TO parametres"));
    cliquer(ticket, QStringLiteral("ticket-settings-retry"));
    ASSERT_TRUE(attendre([&] { return !ticket->chargement() && !ticket->echecChargement(); }));
    EXPECT_TRUE(ticket->boutonEnregistrer()->isEnabled());
    EXPECT_EQ(ticket->remerciement()->text(), QStringLiteral("Merci pour votre confiance."));
    for (SwitchRow* s : ticket->interrupteurs()) {
        EXPECT_TRUE(s->isChecked());
    }
    EXPECT_TRUE(ticket->texteBas()->text().isEmpty());
    verifierNomsAccessibles(ticket);
    capturer(&fenetre, QStringLiteral("ticket-settings"));

    ticket->remerciement()->setText(QString());
    // Line breaks and spaces around the text are removed on saving, while the inner spaces stay.
    ticket->texteBas()->setText(QStringLiteral("\n  Bas du ticket \n"));
    ticket->interrupteurs()[2]->setChecked(false);
    ticket->enregistrer();
    ASSERT_TRUE(attendre([&] { return !ticket->enregistrement(); }));
    EXPECT_EQ(barre(), QStringLiteral("Configuration du ticket enregistrée."));
    const TicketSettings lu = reglages().chargerTicket();
    // A cleared thank-you text is a choice to keep: it must be read back empty and not replaced by
    // the default sentence seen above.
    EXPECT_TRUE(lu.remerciement.isEmpty());
    EXPECT_EQ(lu.texteBas, QStringLiteral("Bas du ticket"));
    // The third switch is the address one. The logo check shows that turning it off did not
    // disturb another.
    EXPECT_FALSE(lu.afficherAdresse);
    EXPECT_TRUE(lu.afficherLogo);
}

TEST_F(PagesDocumentsVenteTest, TheHubListsBothSettingsPages) {
    connecter({QStringLiteral("parametres.voir"), QStringLiteral("parametres.modifier")});
    auto* hub = new SettingsPage(racine.pages());
    navigateur->push(hub);
    QCoreApplication::processEvents();
    ListTileCard* documents = hub->entree(QStringLiteral("settings-entry-documents"));
    ListTileCard* ticket = hub->entree(QStringLiteral("settings-entry-receipt"));
    ASSERT_NE(documents, nullptr);
    ASSERT_NE(ticket, nullptr);
    // Emits the card's signal directly instead of simulating a click, so this covers the link from
    // entry to page and not the card's mouse handling.
    emit documents->active();
    ASSERT_TRUE(
        attendre([&] { return qobject_cast<DocumentVenteSettingsPage*>(navigateur->current()) != nullptr; }));
    // Returns to the hub, so the second entry is opened from there and not from above the first
    // settings page.
    navigateur->pop();
    emit ticket->active();
    ASSERT_TRUE(
        attendre([&] { return qobject_cast<TicketSettingsPage*>(navigateur->current()) != nullptr; }));
}

TEST_F(PagesDocumentsVenteTest, UnreadableSettingsKeepA4AndSkipTheInitialAction) {
    // Settings that cannot be read: the format stays A4 and the opener's action is not run.
    const VenteGroupe v = entete(venteId);
    // The sale and its lines are read before the table is renamed, so the sheet receives complete
    // data and only its settings are out of reach.
    const QList<DetailVente> l = lignes(venteId);
    db().execute(QStringLiteral("ALTER TABLE parametres RENAME TO parametres_caches"));
    DocumentVenteActionsSheet* g = ouvrirFeuille(v, l, false, ActionDocumentVente::enregistrer);
    ASSERT_TRUE(prete(g));
    // The table is restored before the wait below, so an action wrongly started late would not be
    // masked by the missing settings.
    db().execute(QStringLiteral("ALTER TABLE parametres_caches RENAME TO parametres"));
    // The fixed sentence, then the reason the read gave.
    const QString fixe = QStringLiteral("Impossible de charger les paramètres du document. ");
    EXPECT_TRUE(barre().startsWith(fixe)) << barre().toStdString();
    // A longer text proves that a reason follows the fixed sentence, without tying the test to the
    // database's wording.
    EXPECT_GT(barre().size(), fixe.size()) << barre().toStdString();
    EXPECT_EQ(g->format(), FormatPapierImpression::a4);
    // Absence cannot be waited for, so the event loop turns for 200 ms to give an unwanted save
    // time to appear.
    laisserTourner(200);
    EXPECT_TRUE(services.partageDocuments().documents.isEmpty());
    // Only the automatic action is dropped: the user can still save by hand, in A4.
    EXPECT_TRUE(g->bouton(ActionDocumentVente::enregistrer)->isEnabled());
}
