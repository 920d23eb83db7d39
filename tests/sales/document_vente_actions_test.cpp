/*
 * Exercises the printing, PDF preparation, sharing and permission rules of sale documents against
 * a local listener that plays the network printer and records the bytes it receives. The fixture
 * stores one sale and one printer, and its helpers turn the callback-based thermal print into a
 * blocking call that returns a result or throws. A typical test prints, takes the captured bytes,
 * then looks for the drawer, feed and cut sequences in them or checks the queue of failed prints.
 * Captures empty a shared buffer, so a ticket must be taken before the next one is printed if the
 * two are to be told apart. Printer failures are produced by stopping the listener and undone by
 * restarting it on the same port.
 */
#include "core/permission_refusee_exception.h"
#include "documents_vente_fixture.h"
#include "printing/ecoute_imprimante.h"
#include "printing/imprimante_service.h"
#include "sales/document_vente_exception.h"
#include "support/attente.h"

#include <QTcpServer>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Taking ints lets callers write values such as 0x90 without a narrowing error where char is
// signed; each one is then cast to a single byte. Appending byte by byte also keeps a zero value,
// which a C string would treat as its end.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

const QByteArray pulsation = octets({0x1B, 0x70, 0x30, 0x33, 0x30});
const QByteArray avanceFinale = octets({0x1B, 0x64, 0x03});
const QByteArray coupe = octets({0x1D, 0x56, 0x30});

// A sale of two lines, the loopback printer (80 mm, cut and drawer on) as default printer.
class ActionsVenteTest : public DocumentsVenteTest {
protected:
    ActionsVenteTest() {
        imprimante.id = QStringLiteral("printer-1");
        imprimante.nom = QStringLiteral("Caisse");
        imprimante.typeConnexion = TypeConnexionImprimante::reseau;
        imprimante.adresseIp = QStringLiteral("127.0.0.1");
        // The port is read once, here. Tests that stop the listener must restart it on
        // imprimante.port, or the stored configuration would point at a port where nobody answers.
        imprimante.port = ecoute.port();
        imprimante.largeurPapierMm = 80;
        imprimante.couperPapier = true;
        imprimante.ouvrirTiroirCaisse = true;
        imprimante.estImprimanteParDefaut = true;
        racine.impression().imprimantes().enregistrerImprimante(imprimante);
        venteId = vente(QStringLiteral("VTE-20260307-0042"), 2500);
        ligne(venteId, QStringLiteral("Riz parfumé"), 2, 1000);
        ligne(venteId, QStringLiteral("Huile"), 3, 1000);
    }

    // The whole thermal print, waited for.
    std::optional<ResultatImpression> imprimer(bool reimpression,
                                               std::optional<VenteGroupe> v = std::nullopt) {
        // Stays empty if neither callback runs before the wait ends, which is why some tests
        // assert that the optional holds a value before reading it.
        std::optional<ResultatImpression> resultat;
        std::exception_ptr erreur;
        bool fini = false;
        QObject contexte;
        // The header is built on each call, so a change made to the sale in the database between
        // two prints reaches the second one. value_or evaluates its argument even when v is given.
        // Only the header follows v: the lines passed below are those of venteId in every case.
        const VenteGroupe laVente = v.value_or(entete(venteId));
        // The callbacks write to locals by reference, so this function has to stay on the stack
        // until one of them sets fini. Both do so, which lets a failure end the wait as quickly as
        // a result.
        actions().imprimerThermique(
            &contexte, lignes(venteId), imprimante, reimpression, laVente,
            [&](const ResultatImpression& r) {
                resultat = r;
                fini = true;
            },
            [&](std::exception_ptr e) {
                erreur = e;
                fini = true;
            });
        EXPECT_TRUE(attendre([&] { return fini; }, 30000));
        laisserTourner(20);
        // Rethrowing on the test's own stack lets EXPECT_THROW treat an error delivered through
        // the callback like one thrown directly by the call.
        if (erreur) {
            std::rethrow_exception(erreur);
        }
        return resultat;
    }
    QList<TentativeImpression> file() { return racine.impression().imprimantes().recupererTentatives(); }
    // Returns the bytes received since the last capture and empties the buffer. It waits for a
    // connection to close beyond those already counted, because a print result alone does not show
    // that the listener has read the whole ticket. With dejaLues at 1, for example, it waits for
    // the second closure. If none comes in time, it returns whatever has arrived.
    QByteArray capture() {
        attendre([&] { return ecoute.connexionsFermees > dejaLues; }, 10000);
        dejaLues = ecoute.connexionsFermees;
        const QByteArray c = ecoute.recus;
        ecoute.recus.clear();
        return c;
    }

    EcouteImprimante ecoute;
    ImprimanteConfiguree imprimante;
    qint64 venteId = 0;
    // Number of closed connections already accounted for by capture().
    int dejaLues = 0;
};

} // namespace

TEST_F(ActionsVenteTest, OnlyAFirstPrintOfAStandingSaleOpensTheDrawer) {
    const std::optional<ResultatImpression> premier = imprimer(false);
    ASSERT_TRUE(premier);
    EXPECT_EQ(premier->statut, StatutImpression::succes);
    EXPECT_EQ(premier->message, QStringLiteral("Ticket imprimé avec succès."));
    const QByteArray ticket = capture();
    EXPECT_TRUE(ticket.contains("TICKET DE VENTE"));
    EXPECT_TRUE(ticket.contains(QByteArray("ZVC|VENTE|ENT-1|VTE-20260307-0042")));
    const qsizetype tiroir = ticket.indexOf(pulsation);
    ASSERT_GE(tiroir, 0);
    // The pulse must come before the closing feed. lastIndexOf is used so that an earlier
    // identical feed in the ticket could not be mistaken for the final one.
    EXPECT_LT(tiroir, ticket.lastIndexOf(avanceFinale));
    EXPECT_TRUE(ticket.endsWith(coupe));

    // A reprint, and any print of a cancelled sale, leave the drawer shut.
    EXPECT_EQ(imprimer(true)->statut, StatutImpression::succes);
    const QByteArray reimpression = capture();
    EXPECT_TRUE(reimpression.contains("TICKET DE VENTE"));
    // Only the first two bytes are searched, so a drawer command with other parameters than those
    // in pulsation would also fail the test.
    EXPECT_FALSE(reimpression.contains(QByteArray("\x1Bp", 2)));
    // The status is changed directly in the table; the next imprimer(false) rebuilds the header
    // and so prints the sale as cancelled, although it is still requested as a first print.
    db().execute(QStringLiteral("UPDATE ventes_groupes SET statut = 'ANNULEE' WHERE id = ?"), {venteId});
    EXPECT_EQ(imprimer(false)->statut, StatutImpression::succes);
    const QByteArray annulee = capture();
    // The literal is split because E is a hexadecimal digit: written in one piece, the escape
    // would swallow it and no longer stand for the single byte 0x90.
    EXPECT_TRUE(annulee.contains("VENTE ANNUL\x90"
                                 "E"));
    EXPECT_FALSE(annulee.contains(QByteArray("\x1Bp", 2)));
    EXPECT_FALSE(annulee.contains(QByteArray("PAY\x90")));
}

TEST_F(ActionsVenteTest, TwoFirstPrintsOfOneSaleOpenTheDrawerOnce) {
    // The after-sale sheet's ticket, then a copy for the customer from the same sheet.
    ASSERT_EQ(imprimer(false)->statut, StatutImpression::succes);
    QByteArray tickets = capture();
    ASSERT_EQ(imprimer(false)->statut, StatutImpression::succes);
    const QByteArray copie = capture();
    EXPECT_TRUE(copie.contains("TICKET DE VENTE"));
    tickets += copie;
    // One pulse across both tickets, together with none in the copy, places it in the first
    // ticket.
    EXPECT_EQ(tickets.count(pulsation), 1);
    EXPECT_FALSE(copie.contains(QByteArray("\x1Bp", 2)));

    // A copy that fails to print carried no pulse: the drawer stays opened once.
    ecoute.arreter();
    EXPECT_EQ(imprimer(false)->statut, StatutImpression::connexionImpossible);
    ASSERT_TRUE(ecoute.demarrer(imprimante.port));
    ASSERT_EQ(imprimer(false)->statut, StatutImpression::succes);
    // The failed attempt in between must not make the sale eligible for a pulse again, since its
    // drawer was already opened by the first ticket.
    EXPECT_EQ(capture().count(pulsation), 0);

    // Another sale's first ticket opens it again; when that ticket fails to print, the next
    // one carries the pulse instead.
    const qint64 autre = vente(QStringLiteral("VTE-20260307-0043"), 1000);
    ligne(autre, QStringLiteral("Sucre"), 1, 1000);
    ecoute.arreter();
    // This was the print entitled to the pulse, but it never reached the printer. The right
    // therefore survives the failure, is used by the next success and is then spent: the two
    // captures below count 1, then 0.
    EXPECT_EQ(imprimer(false, entete(autre))->statut, StatutImpression::connexionImpossible);
    ASSERT_TRUE(ecoute.demarrer(imprimante.port));
    ASSERT_EQ(imprimer(false, entete(autre))->statut, StatutImpression::succes);
    EXPECT_EQ(capture().count(pulsation), 1);
    ASSERT_EQ(imprimer(false, entete(autre))->statut, StatutImpression::succes);
    EXPECT_EQ(capture().count(pulsation), 0);
}

TEST_F(ActionsVenteTest, FailuresAreCountedUpToFiveAndASuccessForgetsThem) {
    ecoute.arreter();
    // Six failures in a row give counts of 1, 2, 3, 4, 5 and 5: the sixth is still reported to the
    // caller but no longer raises the counter. The queue keeps a single entry throughout, updated
    // rather than duplicated.
    for (int essai = 1; essai <= 6; ++essai) {
        const std::optional<ResultatImpression> r = imprimer(false);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->statut, StatutImpression::connexionImpossible);
        // The comparison is exact, including the typographic apostrophe.
        EXPECT_EQ(r->message, QStringLiteral("Impossible de se connecter à l’imprimante."));
        const QList<TentativeImpression> f = file();
        ASSERT_EQ(f.size(), 1);
        EXPECT_EQ(f.first().venteId, venteId);
        EXPECT_EQ(f.first().imprimanteId, QStringLiteral("printer-1"));
        EXPECT_EQ(f.first().reference, QStringLiteral("VTE-20260307-0042"));
        EXPECT_EQ(f.first().nombreTentatives, std::min(essai, 5));
        EXPECT_EQ(f.first().dernierStatut, StatutImpression::connexionImpossible);
    }
    ASSERT_TRUE(ecoute.demarrer(imprimante.port));
    EXPECT_EQ(imprimer(false)->statut, StatutImpression::succes);
    EXPECT_TRUE(file().isEmpty());

    // A sale without an id prints but leaves the queue alone; cancelling does nothing.
    VenteGroupe sansId = entete(venteId);
    // Without an id there is nothing to attach a queue entry to, so the failure is returned to the
    // caller and not recorded.
    sansId.id.reset();
    ecoute.arreter();
    EXPECT_EQ(imprimer(false, sansId)->statut, StatutImpression::connexionImpossible);
    EXPECT_TRUE(file().isEmpty());
    actions().annulerImpressionEnAttente(imprimante, sansId);
    // Cancelling a pending print of a sale with an id forgets it.
    imprimer(false);
    ASSERT_EQ(file().size(), 1);
    actions().annulerImpressionEnAttente(imprimante, entete(venteId));
    EXPECT_TRUE(file().isEmpty());
}

TEST_F(ActionsVenteTest, APrintedTicketStaysPrintedWhenTheQueueCannotBeWritten) {
    // The queue's key refuses every write, as a full disk would.
    db().execute(QStringLiteral("CREATE TRIGGER file_en_panne BEFORE INSERT ON parametres WHEN NEW.cle LIKE "
                                "'impression.thermique.%.file' "
                                "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
    // Recording the outcome is secondary to printing: an error from the queue must neither replace
    // the success nor surface as an exception, which imprimer would rethrow here.
    const std::optional<ResultatImpression> r = imprimer(false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statut, StatutImpression::succes);
    EXPECT_TRUE(capture().contains(pulsation));
    // A failed print whose entry cannot be recorded still says why it failed.
    ecoute.arreter();
    EXPECT_EQ(imprimer(false)->statut, StatutImpression::connexionImpossible);
    EXPECT_TRUE(file().isEmpty());
}

TEST_F(ActionsVenteTest, EveryActionRequiresThePrintingCodeOfItsKind) {
    // The two printing codes are independent. This one allows first prints and refuses reprints;
    // the second login below shows the reverse, so neither implies the other.
    connecter({QStringLiteral("impression.utiliser"), QStringLiteral("clients.voir")});
    const VenteGroupe v = entete(venteId);
    EXPECT_NO_THROW(actions().preparer(lignes(venteId), FormatPapierImpression::a4, false, v));
    EXPECT_THROW(actions().preparer(lignes(venteId), FormatPapierImpression::a4, true, v),
                 PermissionRefuseeException);
    EXPECT_THROW(actions().recupererImprimanteThermiqueParDefaut(true), PermissionRefuseeException);
    EXPECT_THROW(actions().preparerTicket(lignes(venteId), imprimante, true, v), PermissionRefuseeException);
    EXPECT_THROW(imprimer(true), PermissionRefuseeException);
    // The refusal must come before any byte is sent, not after the ticket has gone out.
    EXPECT_TRUE(ecoute.recus.isEmpty());
    connecter({QStringLiteral("impression.reimprimer"), QStringLiteral("clients.voir")});
    EXPECT_THROW(actions().recupererImprimanteThermiqueParDefaut(false), PermissionRefuseeException);
    EXPECT_EQ(actions().recupererImprimanteThermiqueParDefaut(true)->id, QStringLiteral("printer-1"));
}

TEST_F(ActionsVenteTest, PreparedPdfIsNamedPrintedAndShared) {
    struct Cas {
        const char* reference;
        FormatPapierImpression format;
        const char* nom;
    };
    // The reference is trimmed, characters such as spaces, slashes, dots and accented letters each
    // become an underscore, and a blank reference falls back to "vente". The format picks the
    // prefix. For "../été", the six characters give "____t_", hence five underscores in a row
    // after "facture".
    for (const Cas& c :
         std::vector<Cas>{{"VTE 12/3", FormatPapierImpression::a4, "facture_VTE_12_3.pdf"},
                          {"  VTE-A7 ", FormatPapierImpression::a4, "facture_VTE-A7.pdf"},
                          {"VTE-A7", FormatPapierImpression::thermique58mm, "ticket_VTE-A7.pdf"},
                          {"VTE-A7", FormatPapierImpression::thermique80mm, "ticket_VTE-A7.pdf"},
                          {"   ", FormatPapierImpression::thermique58mm, "ticket_vente.pdf"},
                          {"../été", FormatPapierImpression::a4, "facture_____t_.pdf"}}) {
        // The reference is decoded as UTF-8 so that é counts as one character; read byte by byte
        // it would yield two underscores.
        EXPECT_EQ(DocumentVenteActionsService::nomFichier(QString::fromUtf8(c.reference), c.format),
                  QString::fromLatin1(c.nom));
    }
    const DocumentVentePrepare prepare =
        actions().preparer(lignes(venteId), FormatPapierImpression::thermique80mm, false, entete(venteId));
    EXPECT_EQ(prepare.nomFichier, QStringLiteral("ticket_VTE-20260307-0042.pdf"));
    EXPECT_TRUE(prepare.octets.startsWith("%PDF"));

    ImprimanteDocumentsEnregistreuse& systeme = services.imprimanteDocuments();
    systeme.disponible = false;
    // A try block is used instead of EXPECT_THROW because the message is checked too. ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
        actions().imprimer(prepare);
        ADD_FAILURE() << "printed without a printer";
    } catch (const DocumentVenteException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Aucune application d’impression disponible."));
    }
    // The refused attempt must leave no job behind, which also makes the count of 1 below belong
    // to the second attempt alone.
    EXPECT_TRUE(systeme.travaux.isEmpty());
    systeme.disponible = true;
    EXPECT_TRUE(actions().imprimer(prepare));
    ASSERT_EQ(systeme.travaux.size(), 1);
    EXPECT_EQ(systeme.travaux.first().nom, prepare.nomFichier);
    // The job carries the very bytes that were prepared, so the document is not rendered a second
    // time with a possibly different content.
    EXPECT_EQ(systeme.travaux.first().pdf, prepare.octets);
    // A sale document is fitted to the printable page, as every document but label sheets.
    EXPECT_EQ(systeme.travaux.first().echelle, EchelleImpression::ajusterALaPage);

    PartageDocumentsEnregistreur& partage = services.partageDocuments();
    EXPECT_EQ(actions().partager(prepare), QStringLiteral("/tmp/documents/ticket_VTE-20260307-0042.pdf"));
    ASSERT_EQ(partage.documents.size(), 1);
    EXPECT_EQ(partage.documents.first().texte,
              QStringLiteral("Document de vente ticket_VTE-20260307-0042.pdf"));
    EXPECT_EQ(partage.documents.first().sujet, prepare.nomFichier);
    EXPECT_EQ(partage.documents.first().mime, QStringLiteral("application/pdf"));
    EXPECT_EQ(partage.documents.first().octets, prepare.octets);
    // A cancelled save is an ordinary outcome, reported by a false result and not by an exception.
    partage.annule = true;
    EXPECT_FALSE(actions().enregistrerPdf(prepare));
}
