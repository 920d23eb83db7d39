/*
 * Generates sale documents as PDF with DocumentVenteService::genererDocument and reads them back
 * through LecturePdf: page count and size, text, information fields and rendered image. Thermal
 * formats give one page whose height follows the content, whereas A4 spreads over pages with
 * repeated headings. hauteurEstimeeMm is also tested alone, which allows its arithmetic to be
 * checked in whole millimetres. QR codes are decoded from the rendered page, so what is proved is
 * that they can be scanned, not just that they were drawn. As the service reads language and
 * payment settings from the fixture, tests set them before generating.
 */
#include "core/language_notifier.h"
#include "donnees_vente_exemple.h"
#include "platform/decodeur_codes_barres.h"
#include "printing/format_nombre_pdf.h"
#include "printing/lecture_pdf.h"
#include "sales/document_vente_exception.h"
#include "sales/document_vente_service.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// PDF sizes are in points, 72 to the inch: 58 mm gives 58 x 72 / 25.4 = 164.41 points.
constexpr double ptParMm = 72.0 / 25.4;

class DocumentVentePdfTest : public ::testing::Test {
protected:
    // Fixes the language, since the expected texts are French unless a case says otherwise.
    DocumentVentePdfTest() { langue.setValue(QStringLiteral("fr")); }

    // A real picture file for the operators' QR images.
    QString imagePng(const QString& nom) {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(Qt::black);
        const QString chemin = dossier.filePath(nom);
        image.save(chemin, "PNG");
        return chemin;
    }

    QTemporaryDir dossier;
    LanguageNotifier langue;
    PaiementsElectroniquesSettings paiements;
    // Comes after langue and paiements because it uses both. The settings are fetched through the
    // lambda, so values assigned later in a test are seen.
    DocumentVenteService service{langue, [this] { return paiements; }};
};

} // namespace

TEST_F(DocumentVentePdfTest, ThermalHeightFollowsTheEstimateAndItsClamp) {
    // 3 short lines on 58 mm, no logo, no identity, customer shown, no footer, FCFA, QR: 50 + 24 + 4 + 25.
    DocumentVenteTicketData trois = donneesVente(3);
    // The arguments after the sale are the wide paper flag, the number of operator images loaded
    // and whether the payment invitation is shown. The estimate takes the last two from the caller
    // and does not look at the payment settings itself.
    EXPECT_EQ(DocumentVenteService::hauteurEstimeeMm(trois, false, 0, false), 103);
    const LecturePdf lu(service.genererDocument(trois, FormatPapierImpression::thermique58mm));
    EXPECT_EQ(lu.pages(), 1);
    EXPECT_NEAR(lu.taillePage().width(), 164.41, 0.05);
    EXPECT_NEAR(lu.taillePage().height(), 103 * ptParMm, 0.05);

    // One line, every option off, nothing to count: clamped up to 78 mm.
    DocumentVenteTicketData une = donneesVente(1);
    // With these off, 50 + 8 for one line gives 58, below the minimum, so the page is 78 mm high.
    // The PDF is measured too, to prove that the page uses the clamped value.
    une.parametres.afficherClient = false;
    une.parametres.afficherQrCode = false;
    une.parametres.afficherLogo = false;
    EXPECT_EQ(DocumentVenteService::hauteurEstimeeMm(une, false, 0, false), 78);
    EXPECT_NEAR(
        LecturePdf(service.genererDocument(une, FormatPapierImpression::thermique58mm)).taillePage().height(),
        78 * ptParMm, 0.05);

    struct Cas {
        const char* nom;
        std::function<void(DocumentVenteTicketData&)> changer;
        bool large;
        int images;
        bool invitation;
        int attendu;
    };
    // The expected sums show their parts. On 80 mm the base is 53 and a short line takes 6; on 58
    // mm they are 50 and 8. A customer adds 4 and the QR code 25 on both. Three lines on 80 mm
    // thus start from 53 + 18 + 4 + 25 = 100.
    const std::vector<Cas> cas{
        {"a 45-character name on 80 mm adds 6 mm",
         [](auto& d) { d.lignes[0].nomProduit = QString(45, QLatin1Char('x')); }, true, 0, false,
         53 + 18 + 4 + 25 + 6},
        {"the same on 58 mm adds 3 mm",
         [](auto& d) { d.lignes[0].nomProduit = QString(45, QLatin1Char('x')); }, false, 0, false, 103 + 3},
        {"identity texts count whatever the switch",
         [](auto& d) {
             // The establishment's name and phone and the RCCM add 9 together even though they are
             // switched off. The NIU is blank and adds nothing.
             d.parametres.afficherCoordonnees = false;
             d.etablissement.nom = QStringLiteral("Centre");
             d.etablissement.telephone = QStringLiteral("699");
             d.entreprise.rccm = QStringLiteral("RC/1");
             d.entreprise.niu = QStringLiteral("   ");
         },
         false, 0, false, 103 + 9},
        {"logo, footer and long currency",
         [](auto& d) {
             d.logo = QByteArray("x");
             d.parametres.messagePied = QStringLiteral("Merci");
             // Ten characters once trimmed, which is enough to make the amounts take more room.
             // The cost depends on the width: 12 for three lines here, 25 on 80 mm in the next
             // case.
             d.devise = QStringLiteral(" Francs CFA ");
         },
         false, 0, false, 103 + 15 + 5 + 12},
        {"long currency on 80 mm", [](auto& d) { d.devise = QStringLiteral("Francs CFA"); }, true, 0, false,
         53 + 18 + 4 + 25 + 25},
        {"invitation with two images", [](auto&) {}, false, 2, true, 103 + 84 + 28},
        {"two hundred lines on 80 mm clamp to 750", [](auto& d) { d = donneesVente(200); }, true, 0, false,
         750},
        {"two hundred lines on 58 mm clamp to 900", [](auto& d) { d = donneesVente(200); }, false, 0, false,
         900},
    };
    for (const Cas& c : cas) {
        // A fresh three-line sale per case, so the changes do not add up. Two hundred lines would
        // need 50 + 1600 + 4 + 25 = 1679 mm on 58 mm paper and 1282 mm on 80 mm, hence the two
        // upper limits.
        DocumentVenteTicketData d = donneesVente(3);
        c.changer(d);
        EXPECT_EQ(DocumentVenteService::hauteurEstimeeMm(d, c.large, c.images, c.invitation), c.attendu)
            << c.nom;
    }
}

// The upper limit belongs to the estimate, not to the page. With 300 lines the page must grow
// beyond 750 mm and stay single, or the end of the ticket, with its total and QR code, would be
// lost.
TEST_F(DocumentVentePdfTest, ALongTicketIsNeverCut) {
    DocumentVenteTicketData d = donneesVente(300);
    const LecturePdf lu(service.genererDocument(d, FormatPapierImpression::thermique80mm));
    EXPECT_EQ(lu.pages(), 1);
    EXPECT_GT(lu.taillePage().height(), 750 * ptParMm);
    const QString texte = lu.texteBrut();
    EXPECT_TRUE(texte.contains(QStringLiteral("TOTAL")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Article 300")));
    // The QR code stands at the bottom: decoded from the lowest part of the page.
    const QImage page = lu.image(1, 150);
    // Searching the lowest twentieth alone proves the position as well: a code drawn higher up
    // would not be found here.
    const QImage bas = page.copy(0, page.height() - page.height() / 20, page.width(), page.height() / 20);
    const QList<DetectionCodeBarres> codes = decoderCodesBarres(bas);
    // ASSERT stops the test when nothing was decoded, because first() may not be called on an
    // empty list.
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first().texte, d.contenuQrCode());
}

TEST_F(DocumentVentePdfTest, InvoiceFlowsOverPagesWithHeaderFooterTotalsAndQr) {
    DocumentVenteTicketData d = donneesVente(60, true);
    // Price and subtotal are changed on the line alone and montantTotal is left as it was, so the
    // TOTAL checked below is the one stored on the sale, not a sum of the lines.
    d.lignes[1].prixVenteUnitaire = 1500.5;
    d.lignes[1].sousTotal = 1500.5;
    d.etablissement.nom = QStringLiteral("Centre-ville");
    d.entreprise.niu = QStringLiteral("M0123");
    const LecturePdf lu(service.genererDocument(d, FormatPapierImpression::a4));
    // Asserted because the loop below indexes two pages and the QR code is read from page 2.
    ASSERT_EQ(lu.pages(), 2);
    EXPECT_NEAR(lu.taillePage().width(), 595.28, 0.05);
    // Pages are separated by form feeds in the extracted text. Skipping empty parts avoids an
    // extra page after a trailing form feed.
    const QStringList pages = lu.texte().split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    for (int p = 0; p < 2; ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Boutique Awa"))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("NIU : M0123"))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1/2").arg(p + 1))) << p;
        // The column heading must return on page 2, otherwise the rows carried over could not be
        // read.
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Désignation"))) << p;
    }
    const QString texte = lu.texte();
    EXPECT_TRUE(texte.contains(QStringLiteral("FACTURE")));
    EXPECT_TRUE(texte.contains(QStringLiteral("1 500,50")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Date : 07/03/2026 à 09:05")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Vendeur : Awa Test")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Client : Vente comptoir")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Mode de paiement : ESPECES")));
    // Formatted by the same function as the document, so the test follows its separators instead
    // of fixing them a second time.
    const QString total = formatNombrePdf(d.vente.montantTotal);
    EXPECT_TRUE(texte.contains(QStringLiteral("TOTAL : ") + total + QStringLiteral(" FCFA")))
        << total.toStdString();
    EXPECT_TRUE(texte.contains(QStringLiteral("PAYÉ : ") + total + QStringLiteral(" FCFA")));
    EXPECT_FALSE(texte.contains(QStringLiteral("RESTE DÛ")));
    // The first line's three half units.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("\\n\\s*1\\s+Article 1\\s+1,5\\s")).match(texte).hasMatch());
    EXPECT_TRUE(lu.info().contains(QStringLiteral("Facture VTE-20260307-0001")));
    // The code stands on the last page, after the totals, and carries the trimmed-down identity of
    // the sale: enterprise and reference.
    const QList<DetectionCodeBarres> codes = decoderCodesBarres(lu.image(2, 150));
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first().texte, QStringLiteral("ZVC|VENTE|ENT-1|VTE-20260307-0001"));
}

// Every sale document says who made it: title, author and creator in its information.
TEST_F(DocumentVentePdfTest, EveryFormatCarriesItsTitleAuthorAndCreator) {
    const DocumentVenteTicketData d = donneesVente(2, true);
    struct Cas {
        FormatPapierImpression format;
        const char* titre;
    };
    // A4 is titled as an invoice and both thermal widths as a ticket, with the same reference
    // behind. Cas is written out in the list because the compiler cannot deduce the type of bare
    // nested braces here.
    for (const Cas& c : {Cas{FormatPapierImpression::a4, "Facture VTE-20260307-0001"},
                         Cas{FormatPapierImpression::thermique58mm, "Ticket VTE-20260307-0001"},
                         Cas{FormatPapierImpression::thermique80mm, "Ticket VTE-20260307-0001"}}) {
        SCOPED_TRACE(c.titre);
        const LecturePdf lu(service.genererDocument(d, c.format));
        EXPECT_EQ(lu.valeurInfo(QStringLiteral("Title")), QString::fromLatin1(c.titre));
        EXPECT_EQ(lu.valeurInfo(QStringLiteral("Author")), QStringLiteral("ZelVan Rozududu"));
        EXPECT_EQ(lu.valeurInfo(QStringLiteral("Creator")), QStringLiteral("ZelVan Rozududu"));
    }
}

TEST_F(DocumentVentePdfTest, VariantsOfTheDocumentsText) {
    struct Cas {
        const char* nom;
        FormatPapierImpression format;
        std::function<void(DocumentVenteTicketData&)> changer;
        QStringList presents;
        QStringList absents;
        const char* langue = "fr";
    };
    const auto a4 = FormatPapierImpression::a4;
    const auto t58 = FormatPapierImpression::thermique58mm;
    const auto t80 = FormatPapierImpression::thermique80mm;
    // 777 goes into the unit prices while the subtotals keep their values, so finding it in the
    // text can only mean that a unit price was printed. A4 then drops the whole column, whereas 80
    // mm keeps it and prints a dash.
    const auto sansPrix = [](DocumentVenteTicketData& d) {
        d.parametres.afficherPrixUnitaire = false;
        for (DetailVente& l : d.lignes) {
            l.prixVenteUnitaire = 777;
        }
    };
    const std::vector<Cas> cas{
        {"unit price off on A4",
         a4,
         sansPrix,
         {QStringLiteral("Quantité")},
         {QStringLiteral("Prix unitaire"), QStringLiteral("777")}},
        {"unit price off on 80 mm",
         t80,
         sansPrix,
         {QStringLiteral("Article 1"), QStringLiteral("-")},
         {QStringLiteral("777")}},
        {"58 mm line detail",
         t58,
         [](auto&) {},
         {QStringLiteral("1 x 1 000"), QStringLiteral("TICKET DE VENTE")},
         {}},
        {"blank currency",
         t58,
         [](auto& d) { d.devise = QStringLiteral("  "); },
         {QStringLiteral("FCFA")},
         {}},
        {"English date keeps à",
         a4,
         [](auto&) {},
         {QStringLiteral("Date: 07/03/2026 à 09:05"), QStringLiteral("INVOICE"), QStringLiteral("TOTAL: ")},
         {},
         "en"},
        {"credit sale",
         t80,
         [](auto& d) {
             // Zero paid is still printed: the PAYÉ row stays next to RESTE DÛ, and disappears
             // only when the sale is cancelled.
             d.montantPaye = 0.0;
             d.resteDu = d.vente.montantTotal;
         },
         {QStringLiteral("PAYÉ"), QStringLiteral("RESTE DÛ")},
         {}},
        {"cancelled sale on A4",
         a4,
         [](auto& d) { d.annulee = true; },
         {QStringLiteral("VENTE ANNULÉE")},
         {QStringLiteral("PAYÉ"), QStringLiteral("RESTE DÛ")}},
        {"cancelled credit sale on 58 mm",
         t58,
         [](auto& d) {
             // The amount due stays in the data after the cancellation; it is the cancelled flag
             // that must keep the payment rows out.
             d.annulee = true;
             d.montantPaye = 0.0;
             d.resteDu = 1000.0;
         },
         {QStringLiteral("VENTE ANNULÉE")},
         {QStringLiteral("PAYÉ"), QStringLiteral("RESTE DÛ"), QStringLiteral("Merci pour votre achat")}},
        {"customer hidden hides the phone",
         a4,
         [](auto& d) {
             // The phone depends on the customer switch, not on its own value: 699 is present and
             // its label must still be missing.
             d.parametres.afficherClient = false;
             d.client = Client{};
             d.client->telephone = QStringLiteral("699");
         },
         {},
         {QStringLiteral("Client"), QStringLiteral("Téléphone")}},
        {"footer and signature",
         a4,
         [](auto& d) { d.parametres.messagePied = QStringLiteral("  A bientôt  "); },
         {QStringLiteral("A bientôt"), QStringLiteral("ZelVan Rozududu")},
         {}},
    };
    for (const Cas& c : cas) {
        // Set on each pass, because the English case would otherwise leave its language to the
        // ones after it.
        langue.setValue(QString::fromLatin1(c.langue));
        DocumentVenteTicketData d = donneesVente(2);
        c.changer(d);
        const QString texte = LecturePdf(service.genererDocument(d, c.format)).texte();
        for (const QString& p : c.presents) {
            EXPECT_TRUE(texte.contains(p)) << c.nom << ": " << p.toStdString() << "\n" << texte.toStdString();
        }
        for (const QString& a : c.absents) {
            EXPECT_FALSE(texte.contains(a)) << c.nom << ": " << a.toStdString();
        }
    }
}

TEST_F(DocumentVentePdfTest, InvitationNeedsAnAmountDueAndALoadedImage) {
    paiements.mtnActif = true;
    paiements.mtnQrImagePath = imagePng(QStringLiteral("mtn.png"));
    paiements.orangeActif = true;
    // Orange is active but its file was never written. An image that does not load must remove the
    // operator's text too, as there would be nothing to scan.
    paiements.orangeQrImagePath = dossier.filePath(QStringLiteral("absente.png"));
    DocumentVenteTicketData d = donneesVente(2);
    d.montantPaye = 0.0;
    d.resteDu = d.vente.montantTotal;
    // The height confirms that the missing image is not counted: 95 + 42 for one image + 28 for
    // the invitation = 165 mm. Counting both operators would give 207 mm and leave a blank strip.
    const LecturePdf avec(service.genererDocument(d, FormatPapierImpression::thermique58mm));
    EXPECT_TRUE(avec.texte().contains(QStringLiteral("Merci pour votre achat")));
    EXPECT_TRUE(avec.texte().contains(QStringLiteral("Payer par MTN MoMo")));
    EXPECT_FALSE(avec.texte().contains(QStringLiteral("Orange Money")));
    // Two lines (50 + 16 + 4 + 25) and one image loaded: the estimate counts it alone.
    EXPECT_NEAR(avec.taillePage().height(), (95 + 42 + 28) * ptParMm, 0.05);

    // The operators stay active here. An amount due that is present but zero counts as nothing to
    // pay, so the invitation goes.
    d.resteDu = 0.0;
    d.montantPaye = d.vente.montantTotal;
    EXPECT_FALSE(LecturePdf(service.genererDocument(d, FormatPapierImpression::a4))
                     .texte()
                     .contains(QStringLiteral("Merci pour votre achat")));
}

TEST_F(DocumentVentePdfTest, IncompleteSaleIsRefused) {
    DocumentVenteTicketData sansLigne = donneesVente(0);
    DocumentVenteTicketData sansReference = donneesVente(1);
    sansReference.vente.reference = QStringLiteral("   ");
    // Same two refusals and same message as for the printer ticket, but raised as
    // DocumentVenteException, which callers of the PDF service have to catch. A reference of
    // spaces counts as missing.
    for (const auto& d : {sansLigne, sansReference}) {
        try {
            service.genererDocument(d, FormatPapierImpression::a4);
            ADD_FAILURE() << "no refusal";
        } catch (const DocumentVenteException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Les informations de cette vente sont incomplètes."));
        }
    }
}
