/*
 * Checks the product label documents by generating real PDFs and reading them back: page counts
 * and sizes through Qt's PDF reader, text, fonts and rendered images through LecturePdf, and
 * barcodes by decoding the rendered pixels. The fixture holds the language, the shop and the
 * service, and its two helpers either return the bytes or turn a refusal into its message.
 * Positions are in millimetres and are scaled to the rendered image, so the tests fix the layout
 * itself: a 5 mm offset at the top and a 2 mm gap between labels. A change to those distances in
 * the service has to be carried into the coordinates written here.
 */
#include "catalogue/code_produit_exception.h"
#include "catalogue/etiquette_produit_pdf_service.h"
#include "core/enterprise_context.h"
#include "core/language_notifier.h"
#include "etiquettes_fixture.h"
#include "platform/decodeur_codes_barres.h"
#include "printing/lecture_pdf.h"

#include <QBuffer>
#include <QPdfDocument>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>

using namespace zelvan;
using namespace zelvan::test;

namespace {

constexpr double ptParMm = 72.0 / 25.4;
const QString ean13 = QStringLiteral("4006381333931");

// The document as Qt's own PDF reader opens it.
class PdfOuvert {
public:
    // The buffer reads from the member copy, not from the argument, so a temporary QByteArray can
    // be passed in. The document reads through the buffer, which must be open before load is
    // called.
    explicit PdfOuvert(const QByteArray& octets) : m_octets(octets), m_tampon(&m_octets) {
        m_tampon.open(QIODevice::ReadOnly);
        m_document.load(&m_tampon);
    }
    int pages() const {
        // A document that failed to load gives -1, which no expected page count can equal, so a
        // corrupt PDF fails the comparison instead of passing for an empty one.
        return m_document.status() == QPdfDocument::Status::Ready ? m_document.pageCount() : -1;
    }
    // Pages count from 0 here, while LecturePdf::image in the tests below counts from 1.
    QSizeF taille(int page) const { return m_document.pagePointSize(page); }

private:
    // The order of these three members matters: each one uses the one before it. Destruction runs
    // in reverse, so the document goes before its buffer, and the buffer before the bytes it
    // points to.
    QByteArray m_octets;
    QBuffer m_tampon;
    QPdfDocument m_document;
};

class EtiquettesPdfTest : public ::testing::Test {
protected:
    EtiquettesPdfTest() {
        langue.setValue(QStringLiteral("fr"));
        contexte.entreprise.id = 1;
        contexte.entreprise.nomCommercial = QStringLiteral("Boutique Awa");
    }

    QByteArray generer(const ConfigurationEtiquetteProduit& c, const QList<LigneEtiquetteProduit>& lignes) {
        return service.generer(c, contexte, lignes);
    }
    // Gives the message of the refusal. If a document is built after all, the result is a sentence
    // with its size, so a failed comparison shows that nothing was refused. Another kind of
    // exception is not caught and fails the test.
    QString messageDe(const ConfigurationEtiquetteProduit& c, const QList<LigneEtiquetteProduit>& lignes) {
        try {
            const QByteArray octets = generer(c, lignes);
            return QStringLiteral("document de %1 octets").arg(octets.size());
        } catch (const CodeProduitException& e) {
            return e.message();
        }
    }

    // Declared before the service, which is constructed from it. A test may change the language
    // afterwards and expect the same service to answer in the new one.
    LanguageNotifier langue;
    EnterpriseContext contexte;
    EtiquetteProduitPdfService service{langue};
};

// Whether the label box of a cell was drawn: a dark pixel on its top edge, near the middle.
bool celluleDessinee(const QImage& page, double xMm, double yMm, double largeurMm) {
    // The scale comes from the image width over 210 mm, so this works at any resolution but only
    // for an A4 page.
    const double pxParMm = page.width() / 210.0;
    // The searched band is 6 mm wide and 1 mm high, centred on the middle of the top edge. For a
    // 50 mm label at x = 5, y = 5 it covers 27 to 33 mm across and 4.5 to 5.5 mm down. The half
    // millimetre above the edge stays clear of the label in the row above, which ends 2 mm higher.
    const int x0 = static_cast<int>((xMm + largeurMm / 2 - 3) * pxParMm);
    const int x1 = static_cast<int>((xMm + largeurMm / 2 + 3) * pxParMm);
    const int y0 = static_cast<int>((yMm - 0.5) * pxParMm);
    const int y1 = static_cast<int>((yMm + 0.5) * pxParMm);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // The threshold is well above black, so a thin line that rendering has softened to
            // grey still counts.
            if (qGray(page.pixel(x, y)) < 200) {
                return true;
            }
        }
    }
    return false;
}

QStringList textesLus(const QList<DetectionCodeBarres>& codes) {
    QStringList t;
    for (const DetectionCodeBarres& d : codes) {
        t << d.texte;
    }
    return t;
}

} // namespace

TEST_F(EtiquettesPdfTest, PageCountsAndSizes) {
    struct Cas {
        const char* format;
        const char* taille;
        int depart;
        int nombre;
        QList<QSizeF> pagesMm;
    };
    const QSizeF a4(210, 297);
    // A4 rows overflow onto a second page: 25 labels from position 5 reach past the 27 cells of a
    // sheet, and 14 labels exceed the 13 that fit in one column. A roll page is as long as its
    // labels need, 10 mm of margins plus the labels and 2 mm between them: 37 labels of 25 mm give
    // 10 + 925 + 72 = 1007, and the 3 left give 89. The last row starts at 9 yet its page is 30 mm
    // high, so the start position adds nothing on a roll.
    const Cas cas[] = {
        {"A4_3", "50x30", 5, 25, {a4, a4}},
        {"A4_1", "30x20", 1, 14, {a4, a4}},
        {"THERMIQUE_80", "40x25", 1, 40, {QSizeF(80, 1007), QSizeF(80, 89)}},
        {"THERMIQUE_58", "30x20", 9, 1, {QSizeF(58, 30)}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.format) + " " + c.taille);
        const PdfOuvert pdf(generer(configurationEtiquettes(c.format, c.taille, c.depart),
                                    {ligneEtiquette(ean13, "EAN13", c.nombre)}));
        // Stops the test on a mismatch, because the loop below indexes the expected sizes by page
        // number.
        ASSERT_EQ(pdf.pages(), c.pagesMm.size());
        for (int p = 0; p < pdf.pages(); ++p) {
            const QSizeF attendue = c.pagesMm[p] == a4 ? QSizeF(595.28, 841.89) : c.pagesMm[p] * ptParMm;
            EXPECT_NEAR(pdf.taille(p).width(), attendue.width(), 0.01) << "page " << p + 1;
            EXPECT_NEAR(pdf.taille(p).height(), attendue.height(), 0.01) << "page " << p + 1;
        }
    }
}

TEST_F(EtiquettesPdfTest, A4CellsLeaveTheStartPositionEmpty) {
    // "A4_3" 50 × 30, start 5, 25 labels: page 1 holds cells 5 to 27, page 2 cells 1 and 2.
    const LecturePdf lu(
        generer(configurationEtiquettes("A4_3", "50x30", 5), {ligneEtiquette(ean13, "EAN13", 25)}));
    ASSERT_EQ(lu.pages(), 2);
    const QImage premiere = lu.image(1, 100);
    const QImage seconde = lu.image(2, 100);
    // The loop index starts at 0, so position 5 is index 4. Columns are 52 mm apart and rows 32
    // mm, the label plus its gap; index 7 is column 1 of row 2, at x = 57, y = 69. Both pages are
    // checked on all 27 cells, so a label drawn in a wrong cell is caught as well as a missing
    // one.
    for (int cellule = 0; cellule < 27; ++cellule) {
        const double x = 5 + (cellule % 3) * 52.0;
        const double y = 5 + (cellule / 3) * 32.0;
        EXPECT_EQ(celluleDessinee(premiere, x, y, 50), cellule >= 4) << "page 1, cellule " << cellule + 1;
        EXPECT_EQ(celluleDessinee(seconde, x, y, 50), cellule < 2) << "page 2, cellule " << cellule + 1;
    }
}

TEST_F(EtiquettesPdfTest, EachTierShowsItsItems) {
    struct Cas {
        const char* format;
        const char* taille;
        QStringList presents;
        QStringList absents;
    };
    // Every item is switched on, so what is absent was left out because of the label size, not the
    // settings. The amount also depends on the support: grouped as "12 500" on A4, without a
    // separator on a roll.
    const Cas cas[] = {
        {"A4_3", "30x20", {"Riz parfumé", "12 500 FCFA"}, {"Boutique Awa", ean13, "Épicerie", "kg"}},
        {"A4_3", "50x30", {"Boutique Awa", "Riz parfumé", ean13, "12 500 FCFA"}, {"Épicerie", "kg"}},
        {"A4_2", "60x40", {"Boutique Awa", "Riz parfumé", ean13, "12 500 FCFA", "Épicerie", "kg"}, {}},
        {"THERMIQUE_58",
         "30x20",
         {"Riz parfumé", "12500 FCFA"},
         {"Boutique Awa", ean13, "12 500", "Épicerie"}},
        {"THERMIQUE_80", "40x25", {"Boutique Awa", "Riz parfumé", ean13, "12500 FCFA"}, {"Épicerie", "kg"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.format) + " " + c.taille);
        const QString texte = LecturePdf(generer(toutAfficher(configurationEtiquettes(c.format, c.taille)),
                                                 {ligneEtiquette(ean13, "EAN13", 1)}))
                                  .texteBrut();
        for (const QString& t : c.presents) {
            EXPECT_TRUE(texte.contains(t)) << t.toStdString() << " dans " << texte.toStdString();
        }
        for (const QString& t : c.absents) {
            EXPECT_FALSE(texte.contains(t)) << t.toStdString() << " dans " << texte.toStdString();
        }
    }
    // Two lines of name at most on a large label, one on a small one.
    const QString longNom =
        QStringLiteral("Huile d’arachide raffinée premier choix bouteille familiale de cinq litres");
    const QString grand = LecturePdf(generer(configurationEtiquettes("A4_3", "60x40"),
                                             {ligneEtiquette(ean13, "EAN13", 1, longNom)}))
                              .texteBrut();
    // Finding the start of the name but not its last word shows that it was cut, not dropped.
    EXPECT_TRUE(grand.contains(QStringLiteral("Huile d’arachide"))) << grand.toStdString();
    EXPECT_FALSE(grand.contains(QStringLiteral("litres"))) << grand.toStdString();
    // Nothing but the price and the bare name: no date, whatever the flag.
    const QString sansRien =
        LecturePdf(generer(configurationEtiquettes("A4_3", "50x30")
                               .copyWith({.afficherCommerce = false, .afficherDate = true}),
                           {ligneEtiquette(ean13, "EAN13", 1)}))
            .texteBrut();
    EXPECT_FALSE(sansRien.contains(QStringLiteral("Boutique Awa")));
    EXPECT_FALSE(sansRien.contains(QStringLiteral("2026")));
}

TEST_F(EtiquettesPdfTest, AmountsAndFonts) {
    struct Cas {
        double montant;
        const char* texte;
    };
    // The two halves pin the rounding: 999.5 gives 1 000 and -1500.5 gives -1 501, so halves go
    // away from zero. Rounding halves to even, or always upwards, would give -1 500 for the
    // second.
    const Cas cas[] = {
        {12500, "12 500"}, {1250000, "1 250 000"}, {999.5, "1 000"}, {0, "0"}, {-1500.5, "-1 501"}};
    for (const Cas& c : cas) {
        EXPECT_EQ(EtiquetteProduitPdfService::formatMontant(c.montant), QString::fromUtf8(c.texte))
            << c.montant;
    }
    const LecturePdf lu(
        generer(configurationEtiquettes("A4_3", "50x30"), {ligneEtiquette(ean13, "EAN13", 1)}));
    for (const QString& police : lu.polices()) {
        // A substring is enough, since a PDF may put a subset tag before the font name and a style
        // after it.
        EXPECT_TRUE(police.contains(QStringLiteral("LiberationSans"))) << police.toStdString();
    }
    // The loop above passes on an empty list, so this makes sure that fonts were found at all.
    EXPECT_FALSE(lu.polices().isEmpty());
}

TEST_F(EtiquettesPdfTest, EverySymbologyScansBackFromTheRenderedPage) {
    // One label per line, so line i lands in cell i of the first page and the loop can match them
    // by index.
    const QList<LigneEtiquetteProduit> lignes{
        ligneEtiquette(ean13, "EAN13", 1),
        ligneEtiquette(QStringLiteral("96385074"), "EAN8", 1),
        ligneEtiquette(QStringLiteral("036000291452"), "UPC_A", 1),
        ligneEtiquette(QStringLiteral("ABC-123"), "CODE39", 1),
        ligneEtiquette(QStringLiteral("AB{C"), "CODE128", 1),
        ligneEtiquette(QStringLiteral("ZSP-7F3A"), "INTERNE", 1),
        ligneEtiquette(QStringLiteral("Lot 12 / Bio"), "QR", 1),
    };
    const LecturePdf lu(generer(configurationEtiquettes("A4_2", "60x40"), lignes));
    const QImage page = lu.image(1, 300);
    const double pxParMm = page.width() / 210.0;
    for (int i = 0; i < lignes.size(); ++i) {
        // Each cell alone, as a scanner held over one label reads it.
        const QRectF cellule((5 + (i % 2) * 62.0) * pxParMm, (5 + (i / 2) * 42.0) * pxParMm, 60 * pxParMm,
                             40 * pxParMm);
        QStringList lus = textesLus(decoderCodesBarres(page.copy(cellule.toRect())));
        // Where the reader gives a UPC-A in its EAN-13 form.
        lus.replaceInStrings(QStringLiteral("0036000291452"), QStringLiteral("036000291452"));
        // Comparing whole lists also fails when nothing is read or when a second code is found in
        // the cell.
        EXPECT_EQ(lus, QStringList{lignes[i].code}) << lignes[i].typeCode.toStdString();
    }
}

// A code of another kind that holds a letter outside printable ASCII would scan as another code
// in Code 128: it is drawn as a QR code that reads back as the code itself, on A4 and on a roll.
TEST_F(EtiquettesPdfTest, ACodeACode128CannotCarryScansBackAsAQrCode) {
    struct Cas {
        const char* format;
        const char* taille;
        double largeurPageMm;
        QRectF celluleMm;
    };
    // The rectangles are the first cell of each support. On the 58 mm roll a 40 mm label is
    // centred, which leaves (58 - 40) / 2 = 9 mm on its left.
    const Cas cas[] = {
        {"A4_2", "60x40", 210, QRectF(5, 5, 60, 40)},
        {"THERMIQUE_58", "40x25", 58, QRectF(9, 5, 40, 25)},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.format);
        const LecturePdf lu(generer(configurationEtiquettes(c.format, c.taille),
                                    {ligneEtiquette(QStringLiteral("CAFÉ-01"), "AUTRE", 1),
                                     ligneEtiquette(QStringLiteral("CAFE-01"), "AUTRE", 1)}));
        const QImage page = lu.image(1, 300);
        const double pxParMm = page.width() / c.largeurPageMm;
        const QRectF premiere(c.celluleMm.x() * pxParMm, c.celluleMm.y() * pxParMm,
                              c.celluleMm.width() * pxParMm, c.celluleMm.height() * pxParMm);
        const QList<DetectionCodeBarres> accentue = decoderCodesBarres(page.copy(premiere.toRect()));
        // Must stop the test here, as first() may not be called on an empty list.
        ASSERT_EQ(accentue.size(), 1);
        EXPECT_EQ(accentue.first().texte, QStringLiteral("CAFÉ-01"));
        EXPECT_EQ(accentue.first().format, FormatCodeBarres::qr);
        // The printable one keeps its Code 128, in the next cell.
        const QRectF seconde = std::string_view(c.format) == "A4_2" ? premiere.translated(62 * pxParMm, 0)
                                                                    : premiere.translated(0, 27 * pxParMm);
        const QList<DetectionCodeBarres> simple = decoderCodesBarres(page.copy(seconde.toRect()));
        ASSERT_EQ(simple.size(), 1);
        EXPECT_EQ(simple.first().texte, QStringLiteral("CAFE-01"));
        EXPECT_EQ(simple.first().format, FormatCodeBarres::code128);
    }
}

TEST_F(EtiquettesPdfTest, FailuresGiveTheirMessageAndNoDocument) {
    const auto a4 = configurationEtiquettes("A4_3", "50x30");
    struct Cas {
        const char* nom;
        ConfigurationEtiquetteProduit configuration;
        QList<LigneEtiquetteProduit> lignes;
        QString message;
    };
    // Quantities that are all zero count as an empty selection, but a zero beside a positive
    // quantity is an error of its own. A single bad line refuses the whole run, even after valid
    // ones. In the false EAN-13 only the last digit differs: the weighted sum of the first twelve
    // is 20 + 3 × 23 = 89, so the check digit must be 1, not 2. The QR text is one character over
    // the limit of 512.
    const Cas cas[] = {
        {"aucune ligne", a4, {}, "Aucune étiquette sélectionnée."},
        {"quantités nulles", a4, {ligneEtiquette(ean13, "EAN13", 0)}, "Aucune étiquette sélectionnée."},
        {"plan invalide",
         configurationEtiquettes("THERMIQUE_58", "50x30"),
         {ligneEtiquette(ean13, "EAN13", 2)},
         "Le format 50 × 30 mm est trop large pour un support thermique de 58 mm."},
        {"quantité nulle parmi d’autres",
         a4,
         {ligneEtiquette(ean13, "EAN13", 2), ligneEtiquette(ean13, "EAN13", 0)},
         "La quantité de chaque étiquette doit être supérieure à zéro."},
        {"clé EAN-13 fausse",
         a4,
         {ligneEtiquette(ean13, "EAN13", 3), ligneEtiquette(QStringLiteral("4006381333932"), "EAN13", 1)},
         "Le code EAN-13 ou sa clé de contrôle est invalide."},
        {"QR trop long",
         a4,
         {ligneEtiquette(QString(513, QLatin1Char('q')), "QR", 1)},
         "Le contenu QR ne peut pas dépasser 512 caractères."},
        {"type inconnu", a4, {ligneEtiquette(ean13, "ITF", 1)}, "Type de code non reconnu."},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(messageDe(c.configuration, c.lignes), c.message) << c.nom;
    }
    // The service was built before this change, so the message has to follow the language at the
    // time of the call.
    langue.setValue(QStringLiteral("en"));
    EXPECT_EQ(messageDe(a4, {}), QStringLiteral("No label selected."));
}

TEST_F(EtiquettesPdfTest, ALargeRunIsBuiltAwayFromTheInterfaceThread) {
    // As the pages run it: the values read first, then the whole document built on a thread
    // that is not the interface's.
    const ConfigurationEtiquetteProduit c = toutAfficher(configurationEtiquettes("A4_3", "50x30"));
    const QList<LigneEtiquetteProduit> lignes{ligneEtiquette(ean13, "EAN13", 1500),
                                              ligneEtiquette(QStringLiteral("ZSP-01"), "INTERNE", 1500)};
    // The async policy is stated because the default one may put the work off until get() and run
    // it on the calling thread. The lambda captures by reference, which holds because get() waits
    // for it while the locals are still alive; get() also rethrows whatever the generation threw.
    std::future<QByteArray> travail = std::async(std::launch::async, [&] { return generer(c, lignes); });
    const PdfOuvert pdf(travail.get());
    // 3000 labels at 27 a sheet fill 111 pages with 2997, and the last 3 need page 112.
    EXPECT_EQ(pdf.pages(), 112);
}
