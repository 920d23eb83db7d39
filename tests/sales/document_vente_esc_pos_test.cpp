/*
 * Compares the bytes returned by DocumentVenteEscPosService::genererTicket with streams assembled
 * by hand from ESC/POS commands. Helpers build the commands and the blocks shared by both paper
 * widths, and two golden tests pin a whole 58 mm and a whole 80 mm ticket. The variant test then
 * alters a fresh copy of the same sale per case and looks for fragments that must appear or be
 * missing. The service reads the language and the payment settings from the fixture, so both are
 * set before a ticket is generated.
 */
#include "core/argument_invalide_error.h"
#include "core/language_notifier.h"
#include "donnees_vente_exemple.h"
#include "sales/document_vente_esc_pos_service.h"
#include "support/horloge_fixe.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Appends byte by byte, so a 0x00 inside a command is kept; a plain C string would end there.
// Taking int also lets values above 0x7F be written without a narrowing error.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// ESC $ sets the absolute horizontal position, low byte first: 307 becomes 51, 1 because 307 = 256
// + 51. Right-aligned text starts further left as it grows: "1 000" at 307 and "3 000 FCFA", five
// characters longer, at 249 end at the same edge.
QByteArray pos(int point) {
    return octets({0x1B, 0x24, point % 256, point / 256});
}
const QByteArray gras = octets({0x1B, 0x45, 0x01});
const QByteArray maigre = octets({0x1B, 0x45, 0x00});
const QByteArray centre = octets({0x1B, 0x61, 0x01});
const QByteArray gauche = octets({0x1B, 0x61, 0x00});

// The QR commands of the sale's payload, module 5, level L.
QByteArray qrVente(const QByteArray& donnees) {
    // The length sent with the store command also counts the three bytes 0x31 0x50 0x30 in front
    // of the data. The 33-character payload used here gives 36, sent as 36, 0. The print command
    // comes last, since it prints what was stored.
    const int n = static_cast<int>(donnees.size()) + 3;
    return octets({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x05,    0x1D,    0x28, 0x6B, 0x03,
                   0x00, 0x31, 0x45, 0x30, 0x1D, 0x28, 0x6B, n % 256, n / 256, 0x31, 0x50, 0x30}) +
           donnees + octets({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

class TicketVenteTest : public ::testing::Test {
protected:
    TicketVenteTest() { langue.setValue(QStringLiteral("fr")); }

    // Writes a real PNG, because the service loads operators' images from a path. The file lives
    // in dossier and disappears with the fixture, so the path is good for one test.
    QString imagePng(const QString& nom) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::black);
        const QString chemin = dossier.filePath(nom);
        image.save(chemin, "PNG");
        return chemin;
    }

    zelvan::test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 7), QTime(9, 5, 42))};
    LanguageNotifier langue;
    QTemporaryDir dossier;
    PaiementsElectroniquesSettings paiements;
    // Declared last: it is built from horloge and langue and must be destroyed before them. The
    // lambda returns the current value of paiements, so a test can change the settings without
    // rebuilding the service.
    DocumentVenteEscPosService service{horloge, langue, [this] { return paiements; }};
};

// The head of both widths down to the rule under the customer.
QByteArray enteteTicket(int regle) {
    const QByteArray points(regle, '.');
    return octets({0x1B, 0x40, 0x1B, 0x74, 0x02}) + centre + gras + "BOUTIQUE AWA\n" + gauche + maigre +
           points + "\n" + centre + gras + "TICKET DE VENTE\n" + gauche + maigre +
           "R\x82"
           "f\x82rence : VTE-20260307-0001\n" +
           "Date : 07/03/2026 09:05\n" + "Vendeur : Awa Test\n" + "Client : Vente comptoir\n" + points + "\n";
}

// The paper is fed by three lines in both cases. With a cut, five more line feeds come first, so
// that the last printed lines have passed the blade.
QByteArray piedTicket(bool coupe) {
    QByteArray b = octets({0x1B, 0x64, 0x03});
    if (coupe) {
        b += QByteArray(5, '\n') + octets({0x1D, 0x56, 0x30});
    }
    return b;
}

// Built from centre, which must stay defined above it: constants of one file are initialised in
// the order of their definition. Centring is not undone afterwards, as nothing but the feed and
// the cut follows.
const QByteArray qrEtReference =
    centre + qrVente("ZVC|VENTE|ENT-1|VTE-20260307-0001") + "VTE-20260307-0001\n" + "ZelVan Rozududu\n";

} // namespace

TEST_F(TicketVenteTest, GoldenFiftyEightMillimetreCashSale) {
    const QByteArray points(32, '.');
    // Two rules stand in a row before TOTAL: one closes the last article, the other opens the
    // totals. Bold is switched off between the name and its amount, but covers the whole TOTAL
    // row.
    const QByteArray attendu =
        enteteTicket(32) +
        // Name and amount at the right of the first row, then the quantity line.
        gras + pos(0) + "Article 1" + maigre + pos(307) + "1 000\n" + "  1 x 1 000\n" + points + "\n" + gras +
        pos(0) + "Article 2" + maigre + pos(307) + "2 000\n" + "  2 x 1 000\n" + points + "\n" + points +
        "\n" + gras + pos(0) + "TOTAL" + pos(249) + "3 000 FCFA\n" + maigre + points + "\n" + pos(0) +
        "PAY\x90" + pos(249) + "3 000 FCFA\n" + "Paiement : ESPECES\n" + qrEtReference + piedTicket(false);
    const QByteArray ticket = service.genererTicket(false, zelvan::test::donneesVente(2), 58, false);
    // Compared as spaced hexadecimal text, so a failure shows readable bytes instead of raw
    // control codes.
    EXPECT_EQ(ticket.toHex(' ').toStdString(), attendu.toHex(' ').toStdString());
}

TEST_F(TicketVenteTest, GoldenEightyMillimetreCashSaleWithDrawerAndCut) {
    const QByteArray points(48, '.');
    // Headings and figures share a right edge per column: "P.U." starts at 319 and the longer "1
    // 000" at 307, "Qté" at 238 and the shorter "1" at 261.
    const QByteArray attendu = enteteTicket(48) + gras + pos(0) + "Produit" + pos(238) + "Qt\x82" + pos(319) +
                               "P.U." + pos(493) + "Total\n" + maigre + points + "\n" +
                               // Four columns: name, quantity, unit price, line total.
                               gras + pos(0) + "Article 1" + maigre + pos(261) + "1" + pos(307) + "1 000" +
                               pos(493) + "1 000\n" + points + "\n" + gras + pos(0) + "Article 2" + maigre +
                               pos(261) + "2" + pos(307) + "1 000" + pos(493) + "2 000\n" + points + "\n" +
                               points + "\n" + gras + pos(0) + "TOTAL" + pos(435) + "3 000 FCFA\n" + maigre +
                               points + "\n" + pos(0) + "PAY\x90" + pos(435) + "3 000 FCFA\n" +
                               "Paiement : ESPECES\n" + qrEtReference +
                               // The drawer before the final feed, the cut after it.
                               octets({0x1B, 0x70, 0x30, 0x33, 0x30}) + piedTicket(true);
    const QByteArray ticket = service.genererTicket(true, zelvan::test::donneesVente(2), 80, true);
    EXPECT_EQ(ticket.toHex(' ').toStdString(), attendu.toHex(' ').toStdString());
}

TEST_F(TicketVenteTest, VariantsChangeOnlyTheirPartOfTheGoldenStreams) {
    const QString mtn = imagePng(QStringLiteral("mtn.png"));
    // contient and absent hold fragments, not whole tickets. A fragment that includes pos(...)
    // also pins the column, and one that spans a line feed pins the order of the rows.
    struct Cas {
        const char* nom;
        int largeur;
        std::function<void(DocumentVenteTicketData&, PaiementsElectroniquesSettings&)> changer;
        QList<QByteArray> contient;
        QList<QByteArray> absent;
        const char* langue = "fr";
    };
    // Turns the cash sale into one wholly on credit: nothing paid, the full 3 000 due.
    const auto credit = [](DocumentVenteTicketData& d) {
        d.montantPaye = 0.0;
        d.resteDu = d.vente.montantTotal;
    };
    const std::vector<Cas> cas{
        {"three half units on 58 mm",
         58,
         [](auto& d, auto&) {
             // Quantities are held in half units: 3 prints as 1,5. The subtotal is set by hand
             // because the ticket prints the stored one, here 1,5 x 1 000 = 1 500.
             d.lignes[0].quantiteX2 = 3;
             d.lignes[0].sousTotal = 1500;
         },
         {pos(307) + "1 500\n  1,5 x 1 000\n"},
         {}},
        {"unit price off on 58 mm",
         58,
         [](auto& d, auto&) { d.parametres.afficherPrixUnitaire = false; },
         {QByteArray("\n  Qt\x82 1\n")},
         {QByteArray(" x ")}},
        {"unit price off on 80 mm",
         80,
         [](auto& d, auto&) { d.parametres.afficherPrixUnitaire = false; },
         {pos(261) + "1" + pos(354) + "-" + pos(493) + "1 000\n"},
         {}},
        {"long name on several rows, amounts on the first",
         58,
         [](auto& d, auto&) {
             // The name breaks between words: "Lait concentré sucré" takes 20 characters and "en"
             // would make 23, so it moves down. The second row sets bold and position 0 again and
             // has no amount.
             d.lignes[0].nomProduit = QStringLiteral("Lait concentré sucré en boîte familiale");
         },
         {gras + pos(0) + "Lait concentr\x82 sucr\x82" + maigre + pos(307) + "1 000\n" + gras + pos(0) +
          "en bo\x8Cte" + " familiale\n"},
         {}},
        {"whole credit",
         58,
         [&](auto& d, auto&) { credit(d); },
         {pos(0) + "PAY\x90" + pos(296) + "0 FCFA\n" + gras + pos(0) + "RESTE D\xEA" + pos(249) +
          "3 000 FCFA\n"},
         {}},
        {"blank currency",
         58,
         [](auto& d, auto&) { d.devise = QStringLiteral("  "); },
         {QByteArray("3 000 FCFA\n")},
         {}},
        {"other currency",
         80,
         [](auto& d, auto&) { d.devise = QStringLiteral("EUR"); },
         {QByteArray("3 000 EUR\n")},
         {QByteArray("FCFA")}},
        {"invitation: amount due and the MTN image",
         58,
         [&](auto& d, auto& p) {
             // Orange is switched on but its file does not exist, so the operator is left out
             // entirely, text included, while MTN keeps its place. An operator needs both the
             // setting and an image that loads.
             credit(d);
             p.mtnActif = true;
             p.mtnQrImagePath = mtn;
             p.orangeActif = true;
             p.orangeQrImagePath = QStringLiteral("/absent/orange.png");
         },
         {centre + gras + "Merci pour votre achat\n" + "Reste \x85 payer : 3 000 FCFA\n" +
          "Payer par MTN MoMo\n" + octets({0x1D, 0x76, 0x30, 0x00})},
         {QByteArray("Orange")}},
        {"both operators off: no invitation",
         58,
         [&](auto& d, auto&) { credit(d); },
         {},
         {QByteArray("Merci pour votre achat")}},
        {"nothing due: no invitation",
         58,
         [&](auto&, auto& p) {
             // An active operator with a valid image is not enough: without an amount due, neither
             // the text nor the raster command of an image may appear.
             p.mtnActif = true;
             p.mtnQrImagePath = mtn;
         },
         {},
         {QByteArray("Merci pour votre achat"), QByteArray("\x1Dv0", 3)}},
        {"phone without the customer",
         58,
         [](auto& d, auto&) {
             // Hiding the customer hides the phone too, even though a number is present. d.client
             // receives a Client before its fields are reached through ->.
             d.parametres.afficherClient = false;
             d.client = Client{};
             d.client->nom = QStringLiteral("Mme Ngo");
             d.client->telephone = QStringLiteral("699001122");
         },
         {},
         {QByteArray("Client"), QByteArray("699001122")}},
        {"customer and phone",
         58,
         [](auto& d, auto&) {
             d.client = Client{};
             d.client->nom = QStringLiteral("Mme Ngo");
             d.client->telephone = QStringLiteral(" 699001122 ");
         },
         {QByteArray("Client : Mme Ngo\nT\x82l\x82phone : 699001122\n")},
         {}},
        {"blank phone",
         58,
         [](auto& d, auto&) {
             d.client = Client{};
             d.client->nom = QStringLiteral("Mme Ngo");
             // The test looks for "phone", the plain ASCII end of "Téléphone", so it does not
             // depend on how the accents are encoded.
             d.client->telephone = QStringLiteral("   ");
         },
         {},
         {QByteArray("phone")}},
        {"cancelled sale",
         58,
         [&](auto& d, auto& p) {
             // Both an amount due and a usable operator are set up, so that the cancellation alone
             // explains why the payment rows and the invitation are missing. Nobody may be asked
             // to pay for a cancelled sale.
             credit(d);
             d.annulee = true;
             p.mtnActif = true;
             p.mtnQrImagePath = mtn;
         },
         {maigre + QByteArray(32, '.') + "\n" + centre + gras +
          "VENTE ANNUL\x90"
          "E\n"},
         {QByteArray("PAY\x90"), QByteArray("RESTE D"), QByteArray("Merci pour votre achat")}},
        {"identity and footer",
         80,
         [](auto& d, auto&) {
             d.etablissement.nom = QStringLiteral(" Centre ");
             d.etablissement.telephone = QStringLiteral("699");
             d.entreprise.niu = QStringLiteral("M01");
             // The RCCM is filled in to show that the ticket leaves it out, unlike the NIU.
             d.entreprise.rccm = QStringLiteral("RC-9");
             d.parametres.messagePied = QStringLiteral("Merci pour votre confiance.");
         },
         {QByteArray("BOUTIQUE AWA\n") + maigre + "Centre\n699\nNum\x82ro fiscal / NIU : M01\n",
          QByteArray("VTE-20260307-0001\nMerci pour votre confiance.\nZelVan Rozududu\n")},
         {QByteArray("RC-9")}},
        {"English",
         80,
         [&](auto& d, auto&) { credit(d); },
         {QByteArray("SALES RECEIPT\n"),
          QByteArray("Reference: VTE-20260307-0001\nDate: 07/03/2026 09:05\n"
                     "Seller: Awa Test\nCustomer: Vente comptoir\n"),
          pos(0) + "Product" + pos(238) + "Qty", pos(0) + "PAID", QByteArray("BALANCE DUE"),
          QByteArray("Payment: ESPECES\n")},
         {},
         "en"},
        {"options off",
         58,
         [](auto& d, auto&) {
             d.parametres.afficherQrCode = false;
             d.parametres.afficherModePaiement = false;
             d.parametres.afficherVendeur = false;
             d.parametres.afficherSignatureZelvan = false;
         },
         {},
         {QByteArray("\x1D(k", 3), QByteArray("Paiement"), QByteArray("Vendeur"), QByteArray("ZelVan")}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Set again for each case, with paiements emptied, because both outlive the loop body:
        // otherwise English or an active operator would leak into the next case. changer runs
        // after the reset and before the ticket is generated.
        langue.setValue(QString::fromLatin1(c.langue));
        paiements = {};
        DocumentVenteTicketData d = zelvan::test::donneesVente(2);
        c.changer(d, paiements);
        const QByteArray ticket = service.genererTicket(false, d, c.largeur, false);
        for (const QByteArray& attendu : c.contient) {
            EXPECT_TRUE(ticket.contains(attendu)) << attendu.toHex(' ').toStdString() << "\n"
                                                  << ticket.toHex(' ').toStdString();
        }
        for (const QByteArray& exclu : c.absent) {
            EXPECT_FALSE(ticket.contains(exclu)) << exclu.toStdString();
        }
        // Both flags passed to genererTicket are false, so no variant may open the drawer.
        EXPECT_FALSE(ticket.contains(QByteArray("\x1Bp", 2)));
    }
}

TEST_F(TicketVenteTest, IncompleteSaleAndUnknownWidthAreRefused) {
    DocumentVenteTicketData sansLigne = zelvan::test::donneesVente(0);
    DocumentVenteTicketData sansReference = zelvan::test::donneesVente(1);
    sansReference.vente.reference = QStringLiteral("  ");
    // No line and a blank reference are refused with the same message, before any stream is
    // returned. ADD_FAILURE is reached when nothing was thrown.
    for (const auto& d : {sansLigne, sansReference}) {
        try {
            service.genererTicket(false, d, 58, false);
            ADD_FAILURE() << "no refusal";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Les informations de cette vente sont incomplètes."));
        }
    }
    try {
        // Widths are not rounded to the nearest known one: 72 is refused, and the error names the
        // parameter and carries the value.
        service.genererTicket(false, zelvan::test::donneesVente(1), 72, false);
        ADD_FAILURE() << "72 mm accepted";
    } catch (const ArgumentInvalideError& e) {
        EXPECT_EQ(e.nom(), QStringLiteral("paperWidthMm"));
        EXPECT_EQ(e.valeur().toInt(), 72);
    }
    // Names and texts reach the printer through the codec: no command byte rides in them.
    DocumentVenteTicketData piege = zelvan::test::donneesVente(1);
    // ESC p and GS V are the drawer and cut commands. Each control character becomes "?" while the
    // letters after it stay as plain text, which gives "Savon?p0?V0".
    piege.lignes[0].nomProduit = QStringLiteral("Savon\x1B"
                                                "p0") +
                                 QChar(0x1D) + QStringLiteral("V0");
    const QByteArray ticket = service.genererTicket(false, piege, 58, false);
    EXPECT_FALSE(ticket.contains(QByteArray("\x1Bp", 2)));
    EXPECT_TRUE(ticket.contains("Savon?p0?V0"));
}
