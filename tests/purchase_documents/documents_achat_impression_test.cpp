/*
 * Checks what the purchase documents print, on ticket printers and as PDF. The fixture fills a
 * receipt, an order and a bill in memory, with no database, and the tests pass them to the
 * generators. Tickets are compared as raw printer bytes, while PDFs are read back as text and, for
 * ink colour and the QR code, as a rendered image. The language object is shared with the
 * generators, so changing it changes what they produce next. Several tests alter the fixture's
 * documents midway, and the checks after that point depend on the change.
 */
#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/language_notifier.h"
#include "platform/decodeur_codes_barres.h"
#include "printing/lecture_pdf.h"
#include "purchase_documents/documents_achat_esc_pos.h"
#include "purchase_documents/documents_achat_pdf.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Held as byte arrays so that adding a string literal joins the bytes; two plain literals cannot
// be added.
const QByteArray ESC("\x1b");
const QByteArray GS("\x1d");

// A shop, a validated receipt of one free line and one order line with a lot, an order of
// two lines and a bill: the documents' content, made by hand.
class DocumentsAchatImpressionTest : public ::testing::Test {
protected:
    DocumentsAchatImpressionTest() {
        entreprise.raisonSociale = QStringLiteral("Awa SARL");
        etablissement.nom = QStringLiteral("Centre");

        reception.bon.reference = QStringLiteral("BR-F-2026-000007");
        reception.bon.fournisseurNomHistorique = QStringLiteral("Grossiste");
        reception.bon.statut = QStringLiteral("VALIDE");
        reception.bon.dateReception = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        BonReceptionFournisseurLigne libre;
        libre.produitNomHistorique = QStringLiteral("Riz");
        libre.uniteHistorique = QStringLiteral("kg");
        // Chosen with a fraction: it has to print as 2,50, while whole amounts such as the price
        // of 100 print without decimals.
        libre.quantiteRecue = 2.5;
        libre.prixAchatUnitaire = 100;
        // The receipt starts with this free line alone; the PDF test adds a line from an order
        // when it needs one.
        reception.lignes << libre;

        commande.commande.reference = QStringLiteral("CMD-F-2026-000003");
        commande.commande.fournisseurNomHistorique = QStringLiteral("Grossiste");
        commande.commande.dateCommande = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        // Differs from the FCFA printed on the bill, so a ticket that ignored the order's own
        // currency would be noticed.
        commande.commande.devise = QStringLiteral("EUR");
        commande.commande.sousTotal = 1250;
        commande.commande.total = 1250;
        commande.commande.observations = QStringLiteral("Livrer le matin");
        CommandeFournisseurLigne l1;
        l1.produitNomHistorique = QStringLiteral("Huile");
        l1.uniteHistorique = QStringLiteral("l");
        l1.quantite = 5;
        l1.prixAchatPrevu = 250;
        l1.totalLigne = 1250;
        commande.lignes << l1;

        bon.bon.reference = QStringLiteral("BA-F-2026-000001");
        bon.bon.fournisseurNomHistorique = QStringLiteral("Grossiste");
        bon.bon.dateAchat = QDateTime(QDate(2026, 3, 6), QTime(11, 0));
        bon.bon.typeOrigine = QStringLiteral("RECEPTION_FOURNISSEUR");
        // The amounts end in exactly one half to expose the rounding rule. They agree with each
        // other: 2.5 x 493.8 = 1234.5, and 1234.5 - 400 = 834.5 remains to be paid.
        bon.bon.sousTotal = 1234.5;
        bon.bon.total = 1234.5;
        bon.bon.montantPaye = 400;
        bon.bon.montantRestant = 834.5;
        BonAchatFournisseurLigne lb;
        lb.produitId = 1;
        lb.produitNomHistorique = QStringLiteral("Riz");
        lb.quantite = 2.5;
        lb.prixAchatUnitaire = 493.8;
        lb.totalLigne = 1234.5;
        bon.lignes << lb;
        bon.referencesReceptions << QStringLiteral("BR-F-2026-000007");
    }

    // Plain left text, as the builder sends it once the style is plain.
    static QByteArray lf(const QByteArray& texte) { return texte + "\n"; }

    // The generators follow later changes of this object, so a test can switch language without
    // building them again.
    LanguageNotifier langue;
    Entreprise entreprise;
    Etablissement etablissement;
    BonReceptionFournisseurComplet reception;
    CommandeFournisseurComplete commande;
    BonAchatFournisseurComplet bon;
};

TEST_F(DocumentsAchatImpressionTest, TheReceiptTicketIsByteForByteItsLayout) {
    // Asks for neither the drawer nor the cut, on 58 mm paper, so the ticket ends with the paper
    // feed.
    const QByteArray octets = BonReceptionFournisseurEscPosService(langue).generer(
        false, reception, entreprise, etablissement, 58, false);
    const QByteArray regle = lf(QByteArray(32, '-'));
    const QByteArray qr = QByteArray("ZVC|BRF|BR-F-2026-000007");
    // ESC @ resets the printer and ESC t selects the character table. The accented letters further
    // down are single bytes of that table, such as \x82 for é.
    QByteArray attendu = ESC + "@" + ESC + "t\x02";
    // ESC a 1 centres and ESC E 1 turns bold on. Both stay in force until changed, so the next
    // line has to undo them.
    attendu += ESC + "a\x01" + ESC + "E\x01" + lf("Awa SARL");
    // The zero argument is added as a one-byte array because a zero inside a literal would end the
    // string there.
    attendu += ESC + "a" + QByteArray(1, '\0') + ESC + "E" + QByteArray(1, '\0') + lf("Centre");
    attendu += regle;
    // The literal is cut after \x90 because a hexadecimal escape takes in every hex digit that
    // follows, and the C of CEPTION is one. The same goes for the f after \x82 below.
    attendu += ESC + "a\x01" + ESC + "E\x01" +
               lf("BON DE R\x90"
                  "CEPTION FOURNISSEUR");
    attendu += ESC + "a" + QByteArray(1, '\0') + ESC + "E" + QByteArray(1, '\0') +
               lf("R\x82"
                  "f\x82"
                  "rence : BR-F-2026-000007");
    attendu += lf("Fournisseur : Grossiste") + lf("Statut : VALIDE") + regle;
    attendu += lf("Riz") + lf("Re\x87ue: 2,50 kg P.A.: 100");
    attendu += ESC + "a\x01";
    // Sets the size of a QR module. In these GS ( k commands the two bytes after k give the length
    // of what follows, low byte first: here 3, for the characters 1 and C and the size.
    attendu += GS + "(k\x03" + QByteArray(1, '\0') + "1C\x04";
    // Sets the error correction level of the QR code.
    attendu += GS + "(k\x03" + QByteArray(1, '\0') + "1E0";
    // Stores the text. The length counts the three characters 1P0 as well: the text has 24
    // characters, so the byte is 27. The high byte is fixed at zero, which holds as long as the
    // sum fits in one byte.
    attendu += GS + "(k" + QByteArray(1, char(qr.size() + 3)) + QByteArray(1, '\0') + "1P0" + qr;
    // Prints the symbol stored just before; without it the printer would keep the code and show
    // nothing.
    attendu += GS + "(k\x03" + QByteArray(1, '\0') + "1Q0";
    // Returns to the left margin, since the QR code was centred.
    attendu += ESC + "a" + QByteArray(1, '\0') +
               lf("R\x82"
                  "ceptionnaire: __________________");
    attendu += ESC + "d\x03";
    // Compared in hexadecimal so that a failure shows the control bytes in readable form.
    EXPECT_EQ(octets.toHex(' ').toStdString(), attendu.toHex(' ').toStdString());
}

TEST_F(DocumentsAchatImpressionTest, TicketWidthsTextsAndEndings) {
    BonReceptionFournisseurEscPosService recus(langue);
    struct Largeur {
        int mm;
        int caracteres;
        char module;
    };
    // Paper of 58 and 72 mm gets the same 32 columns, and a width of 0 falls back to them too. At
    // 80 mm the line grows to 48 columns and the QR module from 4 to 5.
    for (const Largeur& l : QList<Largeur>{{58, 32, 4}, {72, 32, 4}, {0, 32, 4}, {80, 48, 5}}) {
        SCOPED_TRACE(l.mm);
        const QByteArray octets = recus.generer(false, reception, entreprise, etablissement, l.mm, false);
        // The line breaks on both sides pin the exact length of the rule; the next check excludes
        // a longer one anywhere on the ticket.
        EXPECT_TRUE(octets.contains("\n" + QByteArray(l.caracteres, '-') + "\n"));
        EXPECT_FALSE(octets.contains(QByteArray(l.caracteres + 1, '-')));
        EXPECT_TRUE(octets.contains(GS + "(k\x03" + QByteArray(1, '\0') + "1C" + QByteArray(1, l.module)));
    }

    // Names the code page lacks; a lot line only with a lot; an order line only with an order.
    BonReceptionFournisseurComplet autre = reception;
    // Shows the three replacements: œ becomes two letters, € becomes EUR, and a character with no
    // equivalent becomes a question mark.
    autre.lignes[0].produitNomHistorique = QStringLiteral("Bœuf 5€ 漢");
    QByteArray octets = recus.generer(false, autre, entreprise, etablissement, 58, false);
    EXPECT_TRUE(octets.contains("Boeuf 5EUR ?\n")) << octets.toStdString();
    EXPECT_FALSE(octets.contains("Lot"));
    EXPECT_FALSE(octets.contains("Commande"));
    autre.lignes[0].numeroLot = QStringLiteral("L-12");
    autre.bon.commandeFournisseurReference = QStringLiteral("CMD-F-2026-000003");
    octets = recus.generer(false, autre, entreprise, etablissement, 58, false);
    EXPECT_TRUE(octets.contains("Lot: L-12\n"));
    EXPECT_TRUE(octets.contains("Commande : CMD-F-2026-000003\n"));

    // Drawer then feed then cut when both are asked; the feed last when neither is.
    const QByteArray feed = ESC + "d\x03";
    // The digits after ESC p and GS V are sent as characters and not as byte values.
    EXPECT_TRUE(recus.generer(true, reception, entreprise, etablissement, 58, true)
                    .endsWith(ESC + "p030" + feed + GS + "V0"));
    // The signature line stands directly before the feed, so no drawer command has slipped in
    // between.
    EXPECT_TRUE(
        recus.generer(false, reception, entreprise, etablissement, 58, false).endsWith("__\n" + feed));

    // The order ticket: its own currency, a discount line only above 0, no QR code.
    CommandeFournisseurEscPosService commandes(langue);
    octets = commandes.generer(false, commande, entreprise, etablissement, 80, false);
    // The total is aligned right with ESC a 2 and printed in bold.
    EXPECT_TRUE(octets.contains(ESC + "a\x02" + ESC + "E\x01" + "TOTAL : 1250 EUR\n"))
        << octets.toStdString();
    EXPECT_TRUE(octets.contains("5 l x 250 = 1250\n"));
    EXPECT_FALSE(octets.contains("Remise"));
    EXPECT_FALSE(octets.contains(GS + "(k"));
    EXPECT_TRUE(octets.contains("Observations : Livrer le matin\n"));
    // Only the discount changes, the line total stays as it was. The value is still set in the
    // checks below, which rely on it for the English label.
    commande.lignes[0].remise = 50;
    EXPECT_TRUE(
        commandes.generer(false, commande, entreprise, etablissement, 80, false).contains("Remise : 50\n"));

    // Without the right to see purchase prices, neither ticket carries one.
    octets = commandes.generer(false, commande, entreprise, etablissement, 80, false, false);
    EXPECT_TRUE(octets.contains("5 l\n"));
    // 250 is also the end of 1250, so this one check rules out the unit price, the line total and
    // the order total.
    EXPECT_FALSE(octets.contains("250"));
    EXPECT_FALSE(octets.contains("TOTAL"));
    octets = recus.generer(false, reception, entreprise, etablissement, 58, false, false);
    // The line break right after the unit shows that the price part is gone entirely, label
    // included.
    EXPECT_TRUE(octets.contains("Re\x87ue: 2,50 kg\n"));
    EXPECT_FALSE(octets.contains("P.A."));

    // Both generators were built before this change and must still answer in English.
    langue.setValue(QStringLiteral("en"));
    EXPECT_TRUE(
        commandes.generer(false, commande, entreprise, etablissement, 80, false).contains("Discount: 50\n"));
    EXPECT_TRUE(
        recus.generer(false, reception, entreprise, etablissement, 58, false).contains("SUPPLIER RECEIPT\n"));
}

TEST_F(DocumentsAchatImpressionTest, PdfsSayWhatTheirDocumentsHold) {
    // The bill: its title, every total line, amounts rounded halves up.
    test::LecturePdf bonLu(BonAchatFournisseurPdfService(langue).generer(bon, entreprise, etablissement));
    QString texte = bonLu.texteBrut();
    EXPECT_TRUE(texte.contains(QStringLiteral("BON D’ACHAT FOURNISSEUR"))) << texte.toStdString();
    // The bill prints its discount line even at 0, unlike the order.
    EXPECT_TRUE(texte.contains(QStringLiteral("Remise : 0 FCFA")));
    // 1234.5 has to give 1235, and the remaining 834.5 has to give 835. Rounding halves to the
    // even number would give 1234 and 834 instead.
    EXPECT_TRUE(texte.contains(QStringLiteral("TOTAL : 1235 FCFA")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Restant : 835 FCFA")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Réceptions : BR-F-2026-000007")));
    // The bill comes from a receipt and names no order, so the label must be absent.
    EXPECT_FALSE(texte.contains(QStringLiteral("Commande :")));
    EXPECT_EQ(BonAchatFournisseurPdfService::montant(1234.49), QStringLiteral("1234"));
    // Without the right to see prices, neither prices nor totals.
    texte =
        test::LecturePdf(BonAchatFournisseurPdfService(langue).generer(bon, entreprise, etablissement, false))
            .texteBrut();
    EXPECT_FALSE(texte.contains(QStringLiteral("1235")));
    EXPECT_FALSE(texte.contains(QStringLiteral("FCFA")));
    // Guards the two absences above: they would also hold for a page whose text could not be read.
    EXPECT_TRUE(texte.contains(QStringLiteral("Riz")));

    // The order: its note, no discount line at 0.
    texte =
        test::LecturePdf(CommandeFournisseurPdfService(langue).generer(commande, entreprise, etablissement))
            .texteBrut();
    EXPECT_TRUE(texte.contains(QStringLiteral("Observations : Livrer le matin")));
    EXPECT_TRUE(texte.contains(QStringLiteral("TOTAL : 1250 EUR")));
    EXPECT_FALSE(texte.contains(QStringLiteral("Remise :")));
    EXPECT_TRUE(texte.contains(QStringLiteral("ni un achat, ni une réception")));
    // The closing note is the page's last line and the only grey text: the darkest ink of
    // its band is the note's grey, while the lines above it are printed in black.
    const QImage page =
        test::LecturePdf(CommandeFournisseurPdfService(langue).generer(commande, entreprise, etablissement))
            .image(1, 150);
    // Stops here on a failed rendering, since the pixel scan below needs a real page.
    ASSERT_FALSE(page.isNull());
    // With ZELVAN_CAPTURES set the rendered page is kept there, to be looked at.
    if (const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        page.save(dossier + QStringLiteral("/commande-fournisseur-pdf-page1.png"));
    }
    // Gives the darkest grey in a row of pixels, from 0 for black to 255 for white.
    const auto encreLigne = [&](int y) {
        int plusSombre = 255;
        for (int x = 0; x < page.width(); ++x)
            plusSombre = std::min(plusSombre, qGray(page.pixel(x, y)));
        return plusSombre;
    };
    // Climbs from the bottom edge to the first row with ink. Values above 240 count as blank, so
    // very faint pixels are ignored.
    int bas = page.height() - 1;
    while (bas > 0 && encreLigne(bas) > 240)
        --bas;
    // Climbs on through the inked rows to the blank gap above them, which leaves haut and bas as
    // the edges of the last line of text.
    int haut = bas;
    while (haut > 0 && encreLigne(haut - 1) <= 240)
        --haut;
    // Also fails on a blank page, where both scans end at row 0.
    ASSERT_GT(bas, haut);
    int noteSombre = 255;
    for (int y = haut; y <= bas; ++y)
        noteSombre = std::min(noteSombre, encreLigne(y));
    int dessusSombre = 255;
    for (int y = 0; y < haut; ++y)
        dessusSombre = std::min(dessusSombre, encreLigne(y));
    // The darkest pixel may lie between 87 and 107: black text in the band would fall below that
    // range, and a paler grey would rise above it.
    EXPECT_NEAR(noteSombre, 97, 10);
    // Proves that the page does hold black ink above the note, so the grey is not just a pale
    // rendering of everything.
    EXPECT_LT(dessusSombre, 40);

    // The receipt: a line without an order leaves its ordered and remaining cells empty, one
    // of an order shows what remains; the QR code reads back.
    BonReceptionFournisseurLigne commandee;
    // With 10 ordered, 4 received before and 6 now, 10 - 4 - 6 = 0 remains, and that 0 must be
    // printed, unlike the empty cell of a line without an order.
    commandee.produitNomHistorique = QStringLiteral("Sucre");
    commandee.quantiteCommandee = 10;
    commandee.quantiteDejaRecue = 4;
    commandee.quantiteRecue = 6;
    commandee.prixAchatUnitaire = 75;
    commandee.numeroLot = QStringLiteral("L7");
    commandee.dateExpiration = QDateTime(QDate(2027, 6, 30), QTime(0, 0));
    reception.lignes << commandee;
    test::LecturePdf recuLu(
        BonReceptionFournisseurPdfService(langue).generer(reception, entreprise, etablissement));
    texte = recuLu.texte();
    // Finds the first row starting with the product and splits it on spaces. Empty cells leave no
    // trace, so a missing value shortens the list, and a product name with a space would yield two
    // entries.
    const auto cellules = [&](const QString& produit) {
        for (const QString& ligne : texte.split(QLatin1Char('\n')))
            if (ligne.trimmed().startsWith(produit))
                return ligne.simplified().split(QLatin1Char(' '));
        return QStringList();
    };
    // Three values are left because the ordered, already received, remaining, lot and expiry cells
    // are all empty.
    EXPECT_EQ(cellules(QStringLiteral("Riz")), (QStringList{"Riz", "2,50", "100"})) << texte.toStdString();
    EXPECT_EQ(cellules(QStringLiteral("Sucre")),
              (QStringList{"Sucre", "10", "4", "6", "0", "75", "L7", "30/06/2027"}));
    const QList<DetectionCodeBarres> codes = decoderCodesBarres(recuLu.image(1, 200));
    // Exactly one code must be found before the first is read; an empty list would make the access
    // below invalid.
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].texte, QStringLiteral("ZVC|BRF|BR-F-2026-000007"));
}

// A column header is never broken inside a word: read back with pdftotext, every word of every
// header of the three documents stands whole, in both languages, prices shown or not.
TEST_F(DocumentsAchatImpressionTest, ColumnHeadersAreNeverBrokenInsideAWord) {
    enum class Doc { reception, commande, bon };
    struct Cas {
        Doc document;
        const char* langue;
        bool prix;
        // All the headers in one string, cut at spaces later, so a header of two words is checked
        // word by word.
        const char* entetes;
    };
    const QList<Cas> cas{
        {Doc::reception, "fr", true, "Produit Commandée Déjà reçue Reçue Restant P.A. Lot Expiration"},
        {Doc::reception, "fr", false, "Produit Commandée Déjà reçue Reçue Restant Lot Expiration"},
        {Doc::reception, "en", true, "Product Ordered Already received Received Remaining Cost Batch Expiry"},
        {Doc::reception, "en", false, "Product Ordered Already received Received Remaining Batch Expiry"},
        {Doc::commande, "fr", true, "Produit Qté Unité Prix prévu Remise Total"},
        {Doc::commande, "en", true, "Product Qty Unit Expected price Discount Total"},
        {Doc::bon, "fr", true, "Produit Quantité P.U. Remise Total"},
        {Doc::bon, "en", true, "Product Quantity Unit Discount Total"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.langue) + " " + c.entetes);
        langue.setValue(QString::fromLatin1(c.langue));
        const QByteArray pdf =
            c.document == Doc::reception ? BonReceptionFournisseurPdfService(langue).generer(
                                               reception, entreprise, etablissement, c.prix)
            : c.document == Doc::commande
                ? CommandeFournisseurPdfService(langue).generer(commande, entreprise, etablissement, c.prix)
                : BonAchatFournisseurPdfService(langue).generer(bon, entreprise, etablissement, c.prix);
        const QString texte = test::LecturePdf(pdf).texteBrut();
        // Line breaks count as separators too, so a header may wrap between two words. One broken
        // inside a word leaves two fragments, and the whole word is then missing from the list.
        const QStringList mots = texte.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString& mot : QString::fromUtf8(c.entetes).split(QLatin1Char(' ')))
            EXPECT_TRUE(mots.contains(mot)) << mot.toStdString() << "\n" << texte.toStdString();
    }
    langue.setValue(QStringLiteral("fr"));
}

} // namespace
