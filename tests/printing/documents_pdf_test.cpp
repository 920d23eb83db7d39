/*
 * Checks how documents are written by reading the results back. The formatters run through tables
 * of values and expected texts, and the image reader gets temporary files. Barcode symbols are
 * painted into an image and handed to the decoder, so a symbol passes only if its data comes out
 * again. PdfFlow receives its title, header, footer and blocks, then generer() yields bytes that
 * LecturePdf reopens for pages, text, fonts and size. The tests share no state.
 */
#include "core/statistique_format.h"
#include "core/zelvan_exception.h"
#include "lecture_pdf.h"
#include "platform/decodeur_codes_barres.h"
#include "printing/barcode_renderer.h"
#include "printing/format_nombre_pdf.h"
#include "printing/image_document.h"
#include "printing/pdf_flow.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::LecturePdf;

// A whole amount shows no decimal and anything else shows exactly one, so 1500 gives "1 500" while
// 2.96 rounds up to "3,0" and keeps its zero. The choice is made on the value before rounding. The
// minus sign survives rounding to zero, as -0.04 shows, and an empty currency still leaves the
// separating space at the end.
TEST(FormatMontant, WholeOneDecimalGroupingSignAndLabel) {
    struct Cas {
        double montant;
        const char* devise;
        const char* attendu;
    };
    const std::vector<Cas> cas{
        {1234567, "FCFA", "1 234 567 FCFA"},
        {0, "FCFA", "0 FCFA"},
        {1500, "EUR", "1 500 EUR"},
        {1234567.25, "FCFA", "1 234 567,3 FCFA"},
        {-1500.5, "FCFA", "-1 500,5 FCFA"},
        // Not whole: one decimal stays after rounding, and grouping applies to the rounded digits.
        {2.96, "FCFA", "3,0 FCFA"},
        {999.95, "FCFA", "1 000,0 FCFA"},
        {-0.04, "FCFA", "-0,0 FCFA"},
        // A half away from zero on the exact binary value; 1.15 is stored just below.
        {0.25, "FCFA", "0,3 FCFA"},
        {-3.25, "FCFA", "-3,3 FCFA"},
        {1.15, "FCFA", "1,1 FCFA"},
        {1500, "", "1 500 "},
        {100, "FCFA", "100 FCFA"},
        {-1000000, "FCFA", "-1 000 000 FCFA"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(formatMontant(c.montant, QString::fromUtf8(c.devise)).toStdString(), c.attendu)
            << c.montant;
    }
    // Without a second argument the currency is FCFA.
    EXPECT_EQ(formatMontant(42).toStdString(), "42 FCFA");
}

// Differs from formatMontant in two ways: a value that is not whole gets two decimals, and a
// negative one that rounds to zero loses its sign, so -0.001 gives "0,00" and not "-0,00".
TEST(FormatNombrePdf, IntegerOrTwoDecimalsGroupedWithSpaces) {
    struct Cas {
        double valeur;
        const char* attendu;
    };
    for (const Cas& c : std::vector<Cas>{{1500, "1 500"},
                                         {1500.5, "1 500,50"},
                                         {0, "0"},
                                         {999, "999"},
                                         {1234567.891, "1 234 567,89"},
                                         {-12.3, "-12,30"},
                                         {-0.001, "0,00"},
                                         {100000, "100 000"}}) {
        EXPECT_EQ(formatNombrePdf(c.valeur).toStdString(), c.attendu) << c.valeur;
    }
}

// The path is trimmed before use, and the bytes come back as they are: "PNGDATA" is no real image,
// yet it is accepted. A refusal is an empty result, not an exception.
TEST(LireImageDocument, LocalFilesUnderTheLimitOnly) {
    QTemporaryDir dossier;
    const QString petit = dossier.filePath(QStringLiteral("logo.png"));
    QFile f(petit);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PNGDATA");
    f.close();
    EXPECT_EQ(lireImageDocument(QStringLiteral("  ") + petit + QStringLiteral(" ")), QByteArray("PNGDATA"));

    const QString gros = dossier.filePath(QStringLiteral("gros.png"));
    QFile g(gros);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // One byte over the limit, in a file that exists and can be read, so that size is the only
    // ground for refusing it.
    ASSERT_TRUE(g.resize(tailleMaxImageDocument + 1));
    g.close();
    // In order: an empty path, one that is blank once trimmed, a missing file, a directory, the
    // oversized file and a web address.
    for (const QString& chemin :
         {QString(), QStringLiteral("   "), dossier.filePath(QStringLiteral("absent.png")), dossier.path(),
          gros, QStringLiteral("http://exemple.test/logo.png")}) {
        EXPECT_FALSE(lireImageDocument(chemin)) << chemin.toStdString();
    }
}

namespace {

// The symbol drawn alone on white with a quiet zone, as a camera or a scanner would read it.
QImage dessinerSeul(const SymboleCodeBarres& s, double echelle) {
    // The margin grows with the scale, so the quiet zone stays 30 symbol units wide: at scale 4 it
    // is 120 pixels on each side.
    const int marge = static_cast<int>(30 * echelle);
    QImage image(static_cast<int>(s.largeur * echelle) + 2 * marge,
                 static_cast<int>(s.hauteur * echelle) + 2 * marge, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    s.dessiner(p, QRectF(marge, marge, s.largeur * echelle, s.hauteur * echelle));
    p.end();
    return image;
}

} // namespace

// Data given without its check digit is completed: 400638133393 has the weighted sum 89, so the
// digit is 1 and the reader returns 4006381333931. The full 13 digits give the same symbol text,
// which shows that a correct digit is accepted and not added twice.
TEST(BarcodeRenderer, EverySymbologyDecodesBackToItsData) {
    struct Cas {
        TypeSymbole type;
        QByteArray donnees;
        QString lu;
    };
    const std::vector<Cas> cas{
        {TypeSymbole::ean13, "400638133393", QStringLiteral("4006381333931")},
        {TypeSymbole::ean13, "4006381333931", QStringLiteral("4006381333931")},
        {TypeSymbole::ean8, "9638507", QStringLiteral("96385074")},
        {TypeSymbole::upcA, "036000291452", QStringLiteral("036000291452")},
        {TypeSymbole::code39, "ABC-123", QStringLiteral("ABC-123")},
        {TypeSymbole::code128, "ZV-2026/07", QStringLiteral("ZV-2026/07")},
        {TypeSymbole::qr, "ZVC|VENTE|ENT-1|VTE-20260307-0001",
         QStringLiteral("ZVC|VENTE|ENT-1|VTE-20260307-0001")},
    };
    for (const Cas& c : cas) {
        const SymboleCodeBarres s = BarcodeRenderer::preparer(c.type, c.donnees);
        ASSERT_FALSE(s.estVide());
        const QList<DetectionCodeBarres> lus = decoderCodesBarres(dessinerSeul(s, 4));
        // Exactly one detection is required before first() is read; a second reading of the same
        // symbol would also fail here.
        ASSERT_EQ(lus.size(), 1) << c.donnees.toStdString();
        EXPECT_EQ(lus.first().texte.toStdString(), c.lu.toStdString());
    }
    // A wrong check digit or a character outside the set is refused, never drawn.
    EXPECT_THROW(BarcodeRenderer::preparer(TypeSymbole::ean13, "4006381333932"), ArgumentError);
    EXPECT_THROW(BarcodeRenderer::preparer(TypeSymbole::code39, "abc~"), ArgumentError);
    // A QR code has no check digit or small character set to break, so empty data is the case it
    // refuses.
    EXPECT_THROW(BarcodeRenderer::preparer(TypeSymbole::qr, QByteArray()), ArgumentError);
}

TEST(PdfFlow, LongTableFlowsOverPagesWithHeaderRepeatedAndPageCount) {
    PdfFlow flux(FormatPagePdf::a4());
    flux.setTitre(QStringLiteral("Essai"));
    flux.setEntete({TextePdf{QStringLiteral("Boutique du port"), 16, true}, SeparateurPdf{}});
    // The footer is a function because its text needs the page number and the total, and the total
    // depends on how the blocks are laid out.
    flux.setPied([](int n, int total) {
        return QList<BlocPdf>{
            TextePdf{QStringLiteral("Page %1/%2").arg(n).arg(total), 8, false, Qt::AlignRight}};
    });
    TableauPdf t;
    t.largeurs = {1, 4};
    t.bordures = true;
    t.remplissage = 4;
    t.entete = {CellulePdf(TextePdf{QStringLiteral("Num"), 9, true}),
                CellulePdf(TextePdf{QStringLiteral("Libelle"), 9, true})};
    // Eighty rows are meant to overflow one A4 page; the check for at least two pages below keeps
    // the test from passing without a break.
    for (int i = 1; i <= 80; ++i) {
        t.lignes.append({CellulePdf(TextePdf{QString::number(i)}),
                         CellulePdf(TextePdf{QStringLiteral("Ligne %1").arg(i)})});
    }
    flux.ajouter(t);
    flux.ajouter(TextePdf{QStringLiteral("FIN DU DOCUMENT"), 12, true});
    const QByteArray pdf = flux.generer();
    const LecturePdf lu(pdf);
    ASSERT_GE(lu.pages(), 2);
    EXPECT_EQ(flux.nombrePages(), lu.pages());
    // The extracted text separates pages with a form feed. The size check that follows must come
    // first, since the loop indexes this list by page number.
    const QStringList pages = lu.texte().split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), lu.pages());
    for (int p = 0; p < lu.pages(); ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Boutique du port"))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1/%2").arg(p + 1).arg(lu.pages()))) << p;
        // Every page the table runs on opens with its header row.
        if (pages[p].contains(QStringLiteral("Ligne "))) {
            EXPECT_TRUE(pages[p].contains(QStringLiteral("Libelle"))) << "header row repeated on page " << p;
        }
    }
    // Every row once, in order, none lost at a break.
    const QString tout = lu.texteBrut();
    int position = 0;
    for (int i = 1; i <= 80; ++i) {
        // The newline ends the number, so "Ligne 1" cannot match inside "Ligne 10". Searching from
        // the previous hit makes a row that comes too early count as missing.
        const int trouve = tout.indexOf(QStringLiteral("Ligne %1\n").arg(i), position);
        ASSERT_GE(trouve, 0) << i;
        position = trouve;
    }
    EXPECT_TRUE(pages.last().contains(QStringLiteral("FIN DU DOCUMENT")));
    // Only the bundled faces are named.
    for (const QString& police : lu.polices()) {
        EXPECT_TRUE(police.contains(QStringLiteral("Liberation"))) << police.toStdString();
    }
    EXPECT_TRUE(lu.info().contains(QStringLiteral("Essai")));
}

// A receipt-like page has no fixed height: the column is measured first, then a page is made to
// fit it. This holds only if hauteurColonne and the real layout break lines alike.
TEST(PdfFlow, MeasuredColumnFitsOnePageOfThatHeightAndCodesStayReadable) {
    QList<BlocPdf> colonne;
    for (int i = 0; i < 40; ++i) {
        colonne << TextePdf{
            QStringLiteral("Article numero %1 avec un nom assez long pour passer a la ligne").arg(i),
            6.5,
            true,
            Qt::AlignLeft,
            0,
            false,
            true};
    }
    colonne << EspacePdf{4}
            << SymbolePdf{BarcodeRenderer::preparer(TypeSymbole::qr, "ZVC|VENTE|ENT-1|R"), QSizeF(58, 58)};
    colonne << TextePdf{QStringLiteral("TOTAL"), 8, true, Qt::AlignLeft, 0, false, true};
    // The usable width is the 80 mm page less two margins of 4 mm, so 72 mm or about 204 points.
    // It must match the page built below, or the lines would wrap differently from the
    // measurement.
    const double largeur =
        80 * FormatPagePdf::pointsParMillimetre - 2 * 4 * FormatPagePdf::pointsParMillimetre;
    const double hauteur = PdfFlow::hauteurColonne(colonne, largeur);
    // Forty articles of at least two lines, each line over 6 points high, make more than 480
    // points. A smaller result would mean that wrapping was not measured.
    EXPECT_GT(hauteur, 40 * 2 * 6);
    // A page just as high as the column plus its margins holds it all on one page.
    const double hauteurMm =
        (hauteur + 2 * 4 * FormatPagePdf::pointsParMillimetre + 1) / FormatPagePdf::pointsParMillimetre;
    // The height includes both margins and one point of slack, so that rounding does not push the
    // last line onto a second page.
    PdfFlow flux(FormatPagePdf::millimetres(80, hauteurMm, 4));
    flux.ajouter(colonne);
    const LecturePdf lu(flux.generer());
    EXPECT_EQ(lu.pages(), 1);
    // 80 mm × 72 / 25.4 = 226.77 points.
    EXPECT_NEAR(lu.taillePage().width(), 226.77, 0.05);
    EXPECT_NEAR(lu.taillePage().height(), hauteurMm * FormatPagePdf::pointsParMillimetre, 0.05);
    EXPECT_TRUE(lu.texte().contains(QStringLiteral("TOTAL")));
    // The code is decoded from the rendered page, not from the symbol alone, so its size and
    // surroundings on the page are tested too.
    const QList<DetectionCodeBarres> codes = decoderCodesBarres(lu.image(1, 200));
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first().texte, QStringLiteral("ZVC|VENTE|ENT-1|R"));
    for (const QString& police : lu.polices()) {
        EXPECT_TRUE(police.contains(QStringLiteral("LiberationMono"))) << police.toStdString();
    }
}
