/*
 * Generates customer documents in both printed forms, the A4 PDF and the ESC/POS ticket, and reads
 * the result back. Small builders make the shop, the lines, the document and its payments in
 * memory; the fixture passes them to the two services with default settings, and a test changes
 * just the part it is about. PDF checks mostly work on extracted text, with metadata and a
 * rendered page for the long document, while ticket checks compare raw bytes. Labels come from a
 * language held by the fixture's services, so a test must set the language before it generates.
 */
#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/services_core.h"
#include "customers/document_client_esc_pos_service.h"
#include "customers/document_client_pdf_service.h"
#include "platform/decodeur_codes_barres.h"
#include "printing/format_nombre_pdf.h"
#include "printing/lecture_pdf.h"
#include "support/services_de_test.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Takes int so that values above 0x7F can stand in braces without a narrowing error; the cast
// keeps the low eight bits. Appending one char at a time also keeps zero bytes, where a C string
// literal would end at the first 0x00.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// Just the two bytes that start a pulse command, so a check for its absence catches a pulse with
// any parameters.
const QByteArray pulsation = octets({0x1B, 0x70});
const QByteArray avance3 = octets({0x1B, 0x64, 0x03});
// Serves both as the end of a full expected ticket and as the sequence that must be missing when
// the cut is off.
const QByteArray coupe = octets({0x1D, 0x56, 0x30});
// The start shared by the four QR commands of the ticket (module size, error correction, data,
// print), so its absence shows that none of them was sent.
const QByteArray qr = octets({0x1D, 0x28, 0x6B});

// Sets both id and uuid because the QR payload uses the id and falls back to the uuid when the id
// is missing. The texts recur literally in the expected PDF strings and ticket bytes, so a change
// of value must be made there too.
Entreprise entreprise() {
    Entreprise e;
    e.id = 1;
    e.uuid = QStringLiteral("ent-uuid-1");
    e.nomCommercial = QStringLiteral("Boutique Awa");
    e.niu = QStringLiteral("M0123");
    e.rccm = QStringLiteral("RC/DLA/2026");
    return e;
}

// The name and address print as two separate rows below the shop's name; the address is also one
// of the texts that disappear when the shop details are switched off.
Etablissement etablissement() {
    Etablissement e;
    e.id = 1;
    e.nom = QStringLiteral("Akwa");
    e.adresse = QStringLiteral("Rue Joss");
    return e;
}

// The total is the plain product, without rounding: 2 x 750 gives 1500 and 1 x 1500.5 gives
// 1500.5. The unit stays empty unless given.
DocumentClientLigne ligne(const QString& nom, double quantite, double prix, const QString& unite = {}) {
    DocumentClientLigne l;
    l.produitNomHistorique = nom;
    l.uniteHistorique = unite;
    l.quantite = quantite;
    l.prixUnitaire = prix;
    l.totalLigne = quantite * prix;
    return l;
}

// An invoice of Mme Ngo dated 5 March 2026 at 14:07, nothing paid, totals from its lines.
DocumentClientComplet document(QList<DocumentClientLigne> lignes,
                               TypeDocumentClient type = TypeDocumentClient::facture) {
    DocumentClientComplet c;
    DocumentClient& d = c.document;
    d.id = 4;
    d.entrepriseId = 1;
    d.type = type;
    // The prefix follows the type, so an invoice gets FAC-2026-000001 and a pro forma
    // PRO-2026-000001.
    d.reference = TypesDocumentClient::prefixe(type) + QStringLiteral("-2026-000001");
    // A fixed moment rather than the clock, because the expected texts spell out 05/03/2026 14:07.
    d.dateDocument = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    d.statut = DocumentClient::valide();
    d.clientNomHistorique = QStringLiteral("Mme Ngo");
    d.clientTelephoneHistorique = QStringLiteral("690000000");
    d.utilisateurNom = QStringLiteral("Awa");
    // Adds up the line totals: 1500 and 1500.5 give 3000.5. With no lines nothing is added, and a
    // test that wants a total must set it by hand.
    for (const DocumentClientLigne& l : lignes) {
        d.sousTotal += l.totalLigne;
    }
    d.total = d.sousTotal;
    d.resteDu = d.total;
    // Moved only after the loop above has read the lines, since the parameter's content must not
    // be relied on afterwards.
    c.lignes = std::move(lignes);
    return c;
}

// Records a deposit and shifts its amount from the balance to the paid sum, so the two still add
// up to the total: 1000 on 3000.5 leaves 2000.5. Call it once the totals are set. The amount is
// not checked against the balance, and a second call would repeat the same reference.
void payer(DocumentClientComplet& c, double montant) {
    PaiementDocumentClient p;
    p.reference = QStringLiteral("ACP-2026-000001");
    p.type = PaiementDocumentClient::typeAcompte();
    p.montant = montant;
    p.modePaiement = QStringLiteral("Espèces");
    p.datePaiement = QDateTime(QDate(2026, 3, 6), QTime(9, 30));
    c.paiements << p;
    c.document.montantPaye += montant;
    c.document.resteDu -= montant;
}

// Logo and signature are off so that the outputs hold only what the tests list. The QR code is
// left at its default, which the tests rely on being on; those that want it off change a copy.
DocumentVenteSettings reglages() {
    DocumentVenteSettings r;
    r.afficherLogo = false;
    r.afficherSignatureZelvan = false;
    r.messagePied = QStringLiteral("Merci");
    return r;
}

// The documents follow the application's language, which the root installs from its settings.
class DocumentClientSortiesTest : public ::testing::Test {
protected:
    // Starts every test in French whatever ran before, so only tests that want English need to
    // call langue.
    DocumentClientSortiesTest() : racine(services.racine()) { langue(QStringLiteral("fr")); }
    void langue(const QString& code) { racine.core().reglages().languageNotifier().setValue(code); }

    // Passes no logo; the logo test calls the service itself for that reason.
    static QByteArray pdf(const DocumentClientComplet& c, const DocumentVenteSettings& r = reglages()) {
        return DocumentClientPdfService().generer(c, entreprise(), etablissement(), std::nullopt, r);
    }
    // Puts the arguments in the order the service wants. The cut and the drawer are both bool and
    // stand far apart in that call, so swapping them would still compile.
    static QByteArray ticket(const DocumentClientComplet& c, int largeur = 58, bool couper = true,
                             bool tiroir = false, const DocumentVenteSettings& r = reglages()) {
        return DocumentClientEscPosService().generer(couper, c, entreprise(), etablissement(), largeur,
                                                     std::nullopt, tiroir, r);
    }

    // Must stay declared before racine: members are initialised in declaration order, and racine
    // refers to an object obtained from services.
    ServicesDeTest services;
    ApplicationServices& racine;
};

TEST(FormatNombrePdfTest, WholeValuesAsIntegersOthersWithTwoDecimalsGroupedByThree) {
    // The stored value decides the format, not its rounded form: 1234.999 is not whole, so it
    // keeps its decimals and becomes 1 235,00, while 1000 becomes 1 000.
    const std::pair<double, const char*> cas[] = {
        {1234567, "1 234 567"}, {1.25, "1,25"},       {0.25, "0,25"},
        {1234.999, "1 235,00"}, {1000, "1 000"},      {999, "999"},
        {10.1, "10,10"},        {1500.5, "1 500,50"}, {0, "0"},
    };
    for (const auto& [valeur, attendu] : cas) {
        EXPECT_EQ(formatNombrePdf(valeur), QString::fromUtf8(attendu)) << valeur;
    }
}

// Runs a table of cases, each with its own document, language and settings, and searches the text
// extracted from the generated PDF for what must and must not appear.
TEST_F(DocumentClientSortiesTest, ThePdfShowsWhatEachDocumentHoldsAndLeavesOutTheRest) {
    // One whole and one fractional amount, 1500 and 1500.5, so that both number formats show up in
    // one document, with a total of 3 000,50.
    const QList<DocumentClientLigne> deux{ligne(QStringLiteral("Savon"), 2, 750, QStringLiteral("pièce")),
                                          ligne(QStringLiteral("Riz"), 1, 1500.5, QStringLiteral("kg"))};
    // The two lists hold substrings looked for in the text of the whole document, so an entry of
    // absents must not occur inside any wanted text, not even as part of a longer word.
    struct Cas {
        const char* nom;
        DocumentClientComplet document;
        const char* langue;
        DocumentVenteSettings reglages;
        QStringList presents;
        QStringList absents;
    };
    // Paying exactly the total brings the balance to 0, which makes the balance row disappear
    // while the paid row stays.
    DocumentClientComplet paye = document(deux);
    payer(paye, paye.document.total);
    DocumentClientComplet acompte = document(deux);
    payer(acompte, 1000);
    // A total of 0 has neither a paid nor a balance row, although its balance is 0 just as for a
    // document paid in full.
    DocumentClientComplet zero = document({ligne(QStringLiteral("Cadeau"), 1, 0)});
    DocumentClientComplet sansLignes = document({});
    // With no lines the builder's sums stay empty, so the amounts are set by hand; the total must
    // print while the table headings are left out.
    sansLignes.document.total = sansLignes.document.sousTotal = sansLignes.document.resteDu = 1500;
    DocumentClientComplet sansDevise = document(deux);
    // Spaces alone count as no currency: the total must still end in FCFA.
    sansDevise.document.devise = QStringLiteral("  ");
    DocumentClientComplet details = document(deux);
    details.document.clientAdresseHistorique = QStringLiteral("Bonamoussadi");
    // Set on purpose although the PDF must not show it; without a value its absence would prove
    // nothing.
    details.document.clientEmailHistorique = QStringLiteral("ngo@example.cm");
    details.document.notes = QStringLiteral("Livrer le matin");
    details.document.conditions = QStringLiteral("Paiement à 30 jours");
    details.document.validiteJusquAu = QDateTime(QDate(2026, 4, 5), QTime(18, 0));
    // The total is not recalculated after the discount and the tax, since this case checks only
    // that their rows are printed.
    details.document.remise = 100;
    details.document.taxe = 50;
    DocumentVenteSettings sansQr = reglages();
    sansQr.afficherQrCode = false;
    sansQr.afficherTelephoneClient = false;
    sansQr.afficherCoordonnees = false;

    const Cas cas[] = {
        {"invoice",
         document(deux),
         "fr",
         reglages(),
         {"FACTURE CLIENT",
          "Boutique Awa",
          "Akwa",
          "Rue Joss",
          "NIU : M0123",
          "RCCM : RC/DLA/2026",
          "Référence :",
          "FAC-2026-000001",
          "Date :",
          "05/03/2026 14:07",
          "Statut :",
          "Validé",
          "Client :",
          "Mme Ngo",
          "Téléphone :",
          "690000000",
          "Créé par :",
          "Awa",
          "Désignation",
          "Unité",
          "Quantité",
          "P.U.",
          "Savon",
          "pièce",
          "750",
          "1 500",
          "1 500,50",
          "Sous-total : 3 000,50 FCFA",
          "TOTAL : 3 000,50 FCFA",
          "RESTE DÛ : 3 000,50 FCFA",
          "Merci",
          "Page 1/1"},
         {"PAYÉ", "Document non définitif", "Adresse", "Valable", "Livraison prévue", "Remise", "Taxes",
          "Observations", "Conditions", "Paiements", "ACOMPTE"}},
        {"pro forma",
         document(deux, TypeDocumentClient::proforma),
         "fr",
         reglages(),
         {"FACTURE PRO FORMA", "Document non définitif", "PRO-2026-000001"},
         {"FACTURE CLIENT"}},
        {"paid in full",
         paye,
         "fr",
         reglages(),
         {"PAYÉ : 3 000,50 FCFA", "ACOMPTE", "ACP-2026-000001", "Espèces", "06/03/2026 09:30", "Montant"},
         {"RESTE DÛ"}},
        {"a deposit", acompte, "fr", reglages(), {"PAYÉ : 1 000 FCFA", "RESTE DÛ : 2 000,50 FCFA"}, {}},
        {"total 0", zero, "fr", reglages(), {"Sous-total : 0 FCFA", "TOTAL : 0 FCFA"}, {"PAYÉ", "RESTE DÛ"}},
        {"no lines", sansLignes, "fr", reglages(), {"TOTAL : 1 500 FCFA"}, {"Désignation", "Quantité"}},
        {"blank currency", sansDevise, "fr", reglages(), {"TOTAL : 3 000,50 FCFA"}, {}},
        {"every optional text",
         details,
         "fr",
         reglages(),
         {"Adresse :", "Bonamoussadi", "Valable jusqu’au :", "05/04/2026 18:00", "Remise : 100 FCFA",
          "Taxes : 50 FCFA", "Observations : Livrer le matin", "Conditions: Paiement à 30 jours"},
         {"ngo@example.cm", "Livraison prévue"}},
        {"QR, phone and shop details off",
         document(deux),
         "fr",
         sansQr,
         {"FACTURE CLIENT"},
         {"690000000", "Rue Joss", "NIU", "RCCM"}},
        {"English",
         acompte,
         "en",
         reglages(),
         {"CUSTOMER INVOICE", "Reference :", "Status :", "Validated", "Customer :", "Phone :", "Created by :",
          "Description", "Quantity", "Unit", "Subtotal: 3 000,50 FCFA", "TOTAL: 3 000,50 FCFA",
          "PAID: 1 000 FCFA", "BALANCE DUE: 2 000,50 FCFA", "Amount", "Method", "Page 1/1"},
         {"FACTURE", "Référence", "RESTE DÛ", "Sous-total"}},
    };
    // The language is set again for each case because labels are chosen when the PDF is generated;
    // the order of the cases therefore does not matter.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        langue(QString::fromLatin1(c.langue));
        const QString t = LecturePdf(pdf(c.document, c.reglages)).texteBrut();
        for (const QString& present : c.presents) {
            EXPECT_TRUE(t.contains(present)) << present.toStdString() << "\n" << t.toStdString();
        }
        for (const QString& absent : c.absents) {
            EXPECT_FALSE(t.contains(absent)) << absent.toStdString();
        }
        // The reference shows in the information rows, and again under the QR code when it is on.
        EXPECT_EQ(t.count(c.document.document.reference), c.reglages.afficherQrCode ? 2 : 1);
    }
}

// Uses 120 lines to force several page breaks, then checks the repeated header, the page numbers,
// the order of the lines, the metadata and the QR code of the last page.
TEST_F(DocumentClientSortiesTest, ALongDocumentRepeatsItsHeaderAndCountsItsPagesOnEveryOne) {
    QList<DocumentClientLigne> lignes;
    for (int i = 1; i <= 120; ++i) {
        // Padded to three digits so that no label is the start of another: an unpadded "Article 1"
        // would also be found in "Article 10".
        lignes << ligne(QStringLiteral("Article %1").arg(i, 3, 10, QLatin1Char('0')), 1, 1500);
    }
    DocumentClientComplet c = document(lignes);
    payer(c, 5000);
    const LecturePdf lu(pdf(c));
    const int n = lu.pages();
    // Three pages at least, so that there is one between the first and the last. The test stops if
    // there are fewer.
    ASSERT_GE(n, 3);
    // A4 in points of 1/72 inch: 210 mm / 25.4 x 72 = 595.28, and 297 mm gives 841.89.
    EXPECT_NEAR(lu.taillePage().width(), 595.28, 0.5);
    EXPECT_NEAR(lu.taillePage().height(), 841.89, 0.5);
    // The extracted text separates pages with a form feed, so piece k - 1 of the split is page k.
    const QStringList pages = lu.texteBrut().split(QLatin1Char('\f'));
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(pages.at(k - 1).contains(QStringLiteral("Boutique Awa")));
        EXPECT_TRUE(pages.at(k - 1).contains(QStringLiteral("Page %1/%2").arg(k).arg(n)));
    }
    // Every line once, in order, none lost at a page break.
    const QString tout = lu.texteBrut();
    // Each search starts at the previous hit, so a line printed before its predecessor is not
    // found and indexOf returns -1.
    qsizetype position = 0;
    for (int i = 1; i <= 120; ++i) {
        const qsizetype trouve =
            tout.indexOf(QStringLiteral("Article %1").arg(i, 3, 10, QLatin1Char('0')), position);
        ASSERT_GE(trouve, 0) << i;
        position = trouve;
    }
    EXPECT_EQ(lu.valeurInfo(QStringLiteral("Title")), QStringLiteral("Facture client FAC-2026-000001"));
    EXPECT_EQ(lu.valeurInfo(QStringLiteral("Author")), QStringLiteral("Boutique Awa"));
    EXPECT_EQ(lu.valeurInfo(QStringLiteral("Creator")), QStringLiteral("ZelVan Rozududu"));

    // The QR code sits after the totals, on the last page, and holds the payload.
    const QList<DetectionCodeBarres> codes = decoderCodesBarres(lu.image(n, 200));
    // Stops the test if nothing was decoded, since first() needs an element.
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first().texte, QStringLiteral("ZVC|FAC|ENT-1|FAC-2026-000001"));
}

TEST_F(DocumentClientSortiesTest, TheQrPayloadNamesTypeEnterpriseAndReference) {
    DocumentClient d;
    d.reference = QStringLiteral("BLV-2026-000007");
    d.type = TypeDocumentClient::bonLivraison;
    Entreprise e = entreprise();
    EXPECT_EQ(DocumentClientEscPosService::payloadQr(d, e), QStringLiteral("ZVC|BLV|ENT-1|BLV-2026-000007"));
    // The id is optional. Without it the part after "ENT-" is the whole uuid, so ent-uuid-1 gives
    // ENT-ent-uuid-1.
    e.id.reset();
    EXPECT_EQ(DocumentClientEscPosService::payloadQr(d, e),
              QStringLiteral("ZVC|BLV|ENT-ent-uuid-1|BLV-2026-000007"));
    const std::pair<TypeDocumentClient, const char*> prefixes[] = {
        {TypeDocumentClient::facture, "FAC"},      {TypeDocumentClient::proforma, "PRO"},
        {TypeDocumentClient::recuPaiement, "RCP"}, {TypeDocumentClient::recuAcompte, "ACP"},
        {TypeDocumentClient::recuCreance, "RCR"},  {TypeDocumentClient::releveCompte, "RLC"},
        {TypeDocumentClient::bonLivraison, "BLV"}, {TypeDocumentClient::bonCommande, "CMD"},
    };
    // Only the type changes while the reference keeps its BLV prefix, which proves that the second
    // field of the payload comes from the type and not from the reference.
    for (const auto& [type, prefixe] : prefixes) {
        d.type = type;
        EXPECT_EQ(DocumentClientEscPosService::payloadQr(d, e).section(QLatin1Char('|'), 1, 1),
                  QString::fromLatin1(prefixe));
    }
}

// The French invoice of two lines at 58 mm, byte for byte as the ticket is laid out.
TEST_F(DocumentClientSortiesTest, TheTwoLineInvoiceTicketAt58Millimetres) {
    // The lines come to 2 x 500 = 1000 and 2.5 x 600 = 1500, so the total is 2500. The ticket
    // groups thousands in the total, "2 500", but not in the line amounts, and writes a whole
    // quantity as 2 and a fractional one as 2,50.
    const DocumentClientComplet c = document({ligne(QStringLiteral("Savon"), 2, 500, QStringLiteral("pièce")),
                                              ligne(QStringLiteral("Riz"), 2.5, 600, QStringLiteral("kg"))});
    const QByteArray regle = QByteArray(32, '-') + '\n';
    const QByteArray payload = "ZVC|FAC|ENT-1|FAC-2026-000001";
    QByteArray attendu = octets({0x1B, 0x40, 0x1B, 0x74, 0x02});
    attendu += octets({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + "Boutique Awa\n";
    attendu += octets({0x1B, 0x45, 0x00}) + "Akwa\nRue Joss\n";
    attendu += octets({0x1B, 0x61, 0x00}) + regle;
    attendu += octets({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + "FACTURE CLIENT\n";
    attendu += octets({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00});
    // The literal is cut after each escape because a C++ hex escape takes in every hex digit that
    // follows: "\x82f" would be read as one value. The same holds for \x8A before "ce" further
    // down.
    attendu += "R\x82"
               "f\x82"
               "rence : FAC-2026-000001\n";
    attendu += "Date : 05/03/2026 14:07\nClient : Mme Ngo\n";
    attendu += "T\x82l\x82phone : 690000000\nUtilisateur : Awa\n";
    attendu += regle;
    attendu += octets({0x1B, 0x45, 0x01}) + "Savon\n" + octets({0x1B, 0x45, 0x00}) +
               "2 pi\x8A"
               "ce x 500 = 1000\n";
    attendu += octets({0x1B, 0x45, 0x01}) + "Riz\n" + octets({0x1B, 0x45, 0x00}) + "2,50 kg x 600 = 1500\n";
    attendu += regle;
    attendu += octets({0x1B, 0x61, 0x02, 0x1B, 0x45, 0x01}) + "TOTAL : 2 500 FCFA\n";
    // Sent without new commands, because the alignment and bold set for the total row stay in
    // force until they are changed.
    attendu += "RESTE D\xEA : 2 500 FCFA\n";
    attendu += octets({0x1B, 0x61, 0x01});
    attendu += octets({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04});
    attendu += octets({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30});
    // The length field counts the payload plus the three bytes before it: 29 + 3 = 32. It is
    // written low byte first, so the high byte is 0 for a payload this short.
    attendu +=
        octets({0x1D, 0x28, 0x6B, static_cast<int>(payload.size()) + 3, 0x00, 0x31, 0x50, 0x30}) + payload;
    attendu += octets({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    attendu += octets({0x1B, 0x45, 0x00}) + "FAC-2026-000001\nMerci\n";
    attendu += avance3 + QByteArray(5, '\n') + coupe;
    // Compared as spaced hex text so that a failure shows which byte differs, control bytes
    // included.
    EXPECT_EQ(ticket(c).toHex(' ').toStdString(), attendu.toHex(' ').toStdString());
}

// Takes the ticket through its variants in turn. The language is switched to English for one step
// and back again, so a check added after it must keep that order in mind.
TEST_F(DocumentClientSortiesTest, TicketVariantsByWidthTypeSettingsAndHostileTexts) {
    const DocumentClientComplet facture = document({ligne(QStringLiteral("Savon"), 2, 1250)});
    // 80 mm has its 48-column layout and QR module 5; 72 mm, as any width but 80, the 58 mm one.
    const QByteArray large = ticket(facture, 80);
    EXPECT_TRUE(large.contains(QByteArray(48, '-')));
    EXPECT_TRUE(large.contains(octets({0x31, 0x43, 0x05})));
    const QByteArray etroit = ticket(facture, 72);
    EXPECT_TRUE(etroit.contains(QByteArray(32, '-') + '\n'));
    // Finding 32 dashes alone would also hold for a longer rule; the missing 33rd dash fixes the
    // width.
    EXPECT_FALSE(etroit.contains(QByteArray(33, '-')));
    EXPECT_TRUE(etroit.contains(octets({0x31, 0x43, 0x04})));
    EXPECT_EQ(etroit, ticket(facture, 58));

    // The QR code off: no QR command and no reference under it.
    DocumentVenteSettings sansQr = reglages();
    sansQr.afficherQrCode = false;
    const QByteArray sans = ticket(facture, 58, true, false, sansQr);
    EXPECT_FALSE(sans.contains(qr));
    // With the QR code the reference would appear three times: in the information rows, inside the
    // payload and under the code. Only the first is left.
    EXPECT_EQ(sans.count("FAC-2026-000001"), 1);

    // The drawer pulse comes just before the feed; without the cut the stream ends there.
    const QByteArray tiroir = ticket(facture, 58, false, true);
    EXPECT_TRUE(tiroir.endsWith(octets({0x1B, 0x70, 0x30, 0x33, 0x30}) + avance3));
    EXPECT_FALSE(tiroir.contains(coupe));
    EXPECT_FALSE(ticket(facture).contains(pulsation));

    // A deposit receipt with a paid line and a delivery note with its delivered quantity.
    DocumentClientComplet recu =
        document({ligne(QStringLiteral("Riz"), 2, 1250)}, TypeDocumentClient::recuAcompte);
    // The receipt's total is 2 x 1250 = 2500, so a deposit of 1000 leaves the 1 500 checked below.
    payer(recu, 1000);
    const QByteArray r = ticket(recu);
    EXPECT_TRUE(r.contains("RE\x80U D'ACOMPTE\n")) << r.toStdString();
    EXPECT_TRUE(r.contains("PAY\x90 : 1 000 FCFA\n"));
    EXPECT_TRUE(r.contains("RESTE D\xEA : 1 500 FCFA\n"));
    EXPECT_TRUE(r.contains("ACOMPTE ACP-2026-000001 : 1 000 FCFA\n"));
    const QByteArray livraison =
        ticket(document({ligne(QStringLiteral("Riz"), 2, 1000)}, TypeDocumentClient::bonLivraison));
    // The line builder sets no delivered quantity, so the note shows 0 out of the 2 ordered.
    EXPECT_TRUE(livraison.contains("Livr\x82 : 0 / 2\n"));
    EXPECT_FALSE(ticket(facture).contains("Livr\x82"));
    const QByteArray proforma =
        ticket(document({ligne(QStringLiteral("Riz"), 1, 1000)}, TypeDocumentClient::proforma));
    EXPECT_TRUE(proforma.contains("DOCUMENT NON D\x90"
                                  "FINITIF\n"));

    // English labels and separators.
    langue(QStringLiteral("en"));
    // The same receipt in English: labels and their separators change, but the payment row keeps
    // its French type and " : ", as the last expected text shows.
    const QByteArray anglais = ticket(recu);
    for (const char* attendu :
         {"DEPOSIT RECEIPT\n", "Reference: ", "Customer: ", "Phone: ", "User: ", "TOTAL: 2 500 FCFA\n",
          "PAID: 1 000 FCFA\n", "BALANCE DUE: 1 500 FCFA\n", "ACOMPTE ACP-2026-000001 : 1 000 FCFA\n"}) {
        EXPECT_TRUE(anglais.contains(attendu)) << attendu;
    }
    langue(QStringLiteral("fr"));

    // Stored texts carry no command: every control character prints as "?".
    DocumentClientComplet hostile = document({ligne(QStringLiteral("Savon\x1D"
                                                                   "V0"),
                                                    1, 500)});
    hostile.document.clientNomHistorique = QStringLiteral("Ngo\x1Bp03");
    hostile.document.notes = QStringLiteral("A\x1B@B");
    // Cut and drawer are both off, so a cut or pulse sequence in the stream could only come from
    // the texts, which spell out a cut, a pulse and a reset.
    const QByteArray h = ticket(hostile, 58, false, false);
    EXPECT_TRUE(h.contains("Client : Ngo?p03\n"));
    EXPECT_TRUE(h.contains("Savon?V0\n"));
    EXPECT_TRUE(h.contains("Observations : A?@B\n"));
    EXPECT_FALSE(h.contains(pulsation));
    EXPECT_FALSE(h.contains(coupe));
    // The single reset is the one that opens the ticket; a second would come from the notes.
    EXPECT_EQ(h.count(octets({0x1B, 0x40})), 1);
}

TEST_F(DocumentClientSortiesTest, TheLogoIsARasterOfTheLayoutsWidthAndBytesThatDoNotDecodeAreSkipped) {
    const DocumentClientComplet c = document({ligne(QStringLiteral("Savon"), 1, 500)});
    // Twice as wide as high, so the scaled height is half the width in dots and easy to check.
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer tampon(&png);
    // The buffer must be open for writing before the save, which then puts the PNG bytes into png
    // without touching a file.
    tampon.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&tampon, "PNG"));
    DocumentVenteSettings avecLogo = reglages();
    avecLogo.afficherLogo = true;
    // Calls the service directly because the fixture's ticket passes no logo. Cut and drawer are
    // off, so the results differ only through logo, width and settings.
    const auto avec = [&](const std::optional<QByteArray>& logo, int largeur,
                          const DocumentVenteSettings& r) {
        return DocumentClientEscPosService().generer(false, c, entreprise(), etablissement(), largeur, logo,
                                                     false, r);
    };
    // GS v 0, mode 0, then the bytes of a row: 240 dots at 58 mm, 360 at 80 mm, height kept in
    // proportion, right after the reset and the code table.
    const QByteArray debut = octets({0x1B, 0x40, 0x1B, 0x74, 0x02, 0x1B, 0x61, 0x01});
    // At 58 mm the row is 240 dots, or 240 / 8 = 30 bytes, and the height 240 x 50 / 100 = 120
    // rows. At 80 mm it is 360 / 8 = 45 bytes and 180 rows. Both numbers are sent as two bytes,
    // low one first.
    EXPECT_TRUE(avec(png, 58, avecLogo).startsWith(debut + octets({0x1D, 0x76, 0x30, 0x00, 30, 0, 120, 0})));
    EXPECT_TRUE(avec(png, 80, avecLogo).startsWith(debut + octets({0x1D, 0x76, 0x30, 0x00, 45, 0, 180, 0})));
    const QByteArray raster = octets({0x1D, 0x76, 0x30});
    EXPECT_FALSE(avec(QByteArray("pas une image"), 58, avecLogo).contains(raster));
    // Bytes that do not decode must give exactly the ticket of a shop without a logo, with no
    // stray alignment or empty raster.
    EXPECT_EQ(avec(QByteArray("pas une image"), 58, avecLogo), avec(std::nullopt, 58, avecLogo));
    EXPECT_FALSE(avec(png, 58, reglages()).contains(raster));
    // The PDF's header carries it only with the setting on, and survives bytes that do not decode.
    const auto pdfAvec = [&](const std::optional<QByteArray>& logo, const DocumentVenteSettings& r) {
        return DocumentClientPdfService().generer(c, entreprise(), etablissement(), logo, r);
    };
    // Looks for an image object in the raw PDF bytes. The QR code is on in these settings, so the
    // second check also requires that the code is not drawn as an image.
    EXPECT_TRUE(pdfAvec(png, avecLogo).contains("/Subtype /Image"));
    EXPECT_FALSE(pdfAvec(png, reglages()).contains("/Subtype /Image"));
    EXPECT_FALSE(pdfAvec(QByteArray("pas une image"), avecLogo).contains("/Subtype /Image"));
}

// Tests the limit from both sides, 20 lines accepted and 21 refused, in both languages, and shows
// that neither an invoice nor the PDF is bound by it.
TEST_F(DocumentClientSortiesTest, AStatementOfMoreThanTwentyLinesIsRefusedBeforeAnyByte) {
    QList<DocumentClientLigne> vingt;
    for (int i = 1; i <= 20; ++i) {
        vingt << ligne(QStringLiteral("Relevé %1").arg(i), 1, 100);
    }
    EXPECT_TRUE(ticket(document(vingt, TypeDocumentClient::releveCompte)).startsWith(octets({0x1B, 0x40})));
    QList<DocumentClientLigne> vingtEtUn = vingt;
    vingtEtUn << ligne(QStringLiteral("Relevé 21"), 1, 100);
    for (const auto& [code, message] :
         {std::pair{"fr", "Ce relevé est trop long pour une impression thermique. Utilisez le PDF A4."},
          std::pair{"en", "This statement is too long for thermal printing. Use the A4 PDF."}}) {
        langue(QString::fromLatin1(code));
        try {
            ticket(document(vingtEtUn, TypeDocumentClient::releveCompte));
            // Reached only if no exception was thrown; without it a ticket that was wrongly
            // printed would pass unnoticed.
            ADD_FAILURE() << "the ticket was produced";
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    }
    // Only statements have the limit; the PDF of the long statement is made.
    EXPECT_TRUE(ticket(document(vingtEtUn, TypeDocumentClient::facture)).startsWith(octets({0x1B, 0x40})));
    EXPECT_TRUE(pdf(document(vingtEtUn, TypeDocumentClient::releveCompte)).startsWith("%PDF"));
}

} // namespace
