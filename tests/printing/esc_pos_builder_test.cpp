/*
 * Compares the byte streams that EscPosBuilder produces for a receipt printer with streams written
 * out by hand. Calls append to one buffer in order, and the builder remembers the style in force,
 * so the bytes of a call depend on those before it. Most tests start from generateur(), whose
 * reset command opens the expected stream. Text is encoded in code page 850, and widths come from
 * the paper profile.
 */
#include "core/zelvan_exception.h"
#include "printing/esc_pos_builder.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Takes int values so that bytes above 0x7F can be listed in braces without a narrowing error;
// each is then cast to char.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// Bytes shown as hexadecimal, so that a failure shows where the streams part.
std::string hex(const QByteArray& b) {
    return b.toHex(' ').toStdString();
}

// The reset puts 1B 40 at the head of the stream, which the expected bytes and the offsets below
// count on. No code table is selected here.
EscPosBuilder generateur(int largeur) {
    EscPosBuilder b(largeur, EscPosSingleByteCodec::cp850());
    b.initialiser();
    return b;
}

} // namespace

// A capacity is rounded down to whole characters: on 58 mm, 8 twelfths of 372 points are 248, and
// at 12 points a character that gives 20, not 20.67.
TEST(EscPosBuilder, ColumnCapacitiesFollowTheTwelfthsOfEachPaper) {
    struct Cas {
        int largeurMm;
        int debut;
        int fin;
        int caracteres;
    };
    const std::vector<Cas> cas{
        {58, 0, 8, 20}, {58, 8, 12, 10}, {58, 0, 7, 18},  {58, 7, 12, 12}, {80, 0, 5, 19},
        {80, 5, 6, 3},  {80, 6, 8, 7},   {80, 8, 12, 15}, {80, 0, 7, 27},  {80, 7, 12, 19},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ProfilPapierEscPos::pour(c.largeurMm).capacite(c.debut, c.fin), c.caracteres)
            << c.largeurMm << " mm, " << c.debut << ".." << c.fin;
    }
    EXPECT_EQ(ProfilPapierEscPos::pour(80).caracteres, 48);
    // 72 mm gets 32 characters a line, the same as the rule drawn on 58 mm paper in the next test.
    EXPECT_EQ(ProfilPapierEscPos::pour(72).caracteres, 32);
    EXPECT_EQ(ProfilPapierEscPos::pour(58).points, 372);
}

// Centring and bold are sent once for the two title lines, then both are switched off before
// "Date". The rule takes the plain style again, so bold ends before its 32 dashes.
TEST(EscPosBuilder, ResetCodeTableAndStylesSentOnlyOnChange) {
    EscPosBuilder b(58, EscPosSingleByteCodec::cp850());
    b.initialiser().tableCaracteres();
    b.texte(QStringLiteral("ZELVAN"), StyleEscPos::titre());
    b.texte(QStringLiteral("SHOP"), StyleEscPos::titre());
    b.texte(QStringLiteral("Date"));
    b.texte(QStringLiteral("a\nb"));
    b.texte(QStringLiteral("Gras"), StyleEscPos{true});
    b.regle(QLatin1Char('-'));
    const QByteArray attendu = octets({0x1B, 0x40, 0x1B, 0x74, 0x02, 0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) +
                               "ZELVAN\nSHOP\n" + octets({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00}) +
                               "Date\na\nb\n" + octets({0x1B, 0x45, 0x01}) + "Gras\n" +
                               octets({0x1B, 0x45, 0x00}) + QByteArray(32, '-') + "\n";
    EXPECT_EQ(hex(b.octets()), hex(attendu));
}

TEST(EscPosBuilder, RowsPlaceColumnsAndCarryWhatOverflows) {
    // 58 mm: a name of 29 characters in 8 twelfths (20 a line) beside an amount in 4.
    EscPosBuilder b58 = generateur(58);
    b58.rangee({{QStringLiteral("Savon de Marseille extra doux"), 8, StyleEscPos::libelleColonne()},
                {QStringLiteral("1 500"), 4, StyleEscPos::montant()}});
    // The name is cut after 20 characters, even inside a word. The amount ends 5 points before the
    // right edge: 372 - 5 × 12 - 5 = 307, sent low byte first as 33 01. The second line positions
    // only the column that still has text, and bold must be switched on again for it.
    const QByteArray attendu58 = octets({0x1B, 0x40, 0x1B, 0x45, 0x01, 0x1B, 0x24, 0x00, 0x00}) +
                                 "Savon de Marseille e" + octets({0x1B, 0x45, 0x00, 0x1B, 0x24, 0x33, 0x01}) +
                                 "1 500\n" + octets({0x1B, 0x45, 0x01, 0x1B, 0x24, 0x00, 0x00}) +
                                 "xtra doux\n";
    EXPECT_EQ(hex(b58.octets()), hex(attendu58));

    // 80 mm: the header row of four columns, right-aligned headings placed before their
    // right boundary.
    EscPosBuilder b80 = generateur(80);
    b80.rangee({{QStringLiteral("Produit"), 5, StyleEscPos::libelleColonne()},
                {QStringLiteral("Qté"), 1, StyleEscPos::enteteColonne()},
                {QStringLiteral("P.U."), 2, StyleEscPos::enteteColonne()},
                {QStringLiteral("Total"), 4, StyleEscPos::enteteColonne()}});
    // In code page 850 "é" is the single byte 82, so "Qté" counts as three characters when its
    // start is worked out from the right.
    const QByteArray attendu80 = octets({0x1B, 0x40, 0x1B, 0x45, 0x01, 0x1B, 0x24, 0x00, 0x00}) + "Produit" +
                                 octets({0x1B, 0x24, 0xEE, 0x00}) + "Qt\x82" +
                                 octets({0x1B, 0x24, 0x3F, 0x01}) + "P.U." +
                                 octets({0x1B, 0x24, 0xED, 0x01}) + "Total\n";
    EXPECT_EQ(hex(b80.octets()), hex(attendu80));
}

TEST(EscPosBuilder, ARowFullToItsCapacityStaysOnOneLine) {
    struct Cas {
        int largeurMm;
        QList<int> douziemes;
        QList<int> capacites;
    };
    const std::vector<Cas> cas{
        {58, {8, 4}, {20, 10}},
        {58, {7, 5}, {18, 12}},
        {80, {5, 1, 2, 4}, {19, 3, 7, 15}},
        {80, {7, 5}, {27, 19}},
    };
    for (const Cas& c : cas) {
        // Each layout runs twice: filled exactly, then with one extra character in the first
        // column.
        for (const int enPlus : {0, 1}) {
            QList<ColonneEscPos> colonnes;
            for (qsizetype i = 0; i < c.douziemes.size(); ++i) {
                colonnes << ColonneEscPos{
                    QString(c.capacites.at(i) + (i == 0 ? enPlus : 0), QLatin1Char('x')), c.douziemes.at(i),
                    StyleEscPos::simple()};
            }
            EscPosBuilder b(c.largeurMm, EscPosSingleByteCodec::cp850());
            b.rangee(colonnes);
            // One character more than the first column holds goes to a second line.
            EXPECT_EQ(b.octets().count('\n'), 1 + enPlus) << c.largeurMm << " mm " << c.douziemes.size();
        }
    }
    EscPosBuilder b(58, EscPosSingleByteCodec::cp850());
    // The widths of a row must add up to 12 twelfths; 5 + 5 leaves 2 unassigned and is refused.
    EXPECT_THROW(b.rangee({{QStringLiteral("a"), 5, {}}, {QStringLiteral("b"), 5, {}}}), ArgumentError);
}

// Each pixel becomes one bit, the leftmost in the high bit. Eight black pixels then eight white
// give FF 00, and dark grey on even columns gives AA AA. If transparency were ignored, the pixel
// at column 15 would turn that 00 into 01.
TEST(EscPosBuilder, RasterIsOneBitAndCentred) {
    QImage image(16, 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    for (int x = 0; x < 8; ++x) {
        image.setPixelColor(x, 0, Qt::black);
    }
    for (int x = 0; x < 16; x += 2) {
        image.setPixelColor(x, 1, QColor(20, 20, 20));
    }
    // A transparent pixel is paper, whatever its colour.
    image.setPixelColor(15, 0, QColor(0, 0, 0, 0));
    EscPosBuilder b = generateur(58);
    b.image(image);
    const QByteArray attendu = octets({0x1B, 0x40, 0x1B, 0x61, 0x01, 0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x02,
                                       0x00, 0xFF, 0x00, 0xAA, 0xAA});
    EXPECT_EQ(hex(b.octets()), hex(attendu));

    // Scaled to the width asked, the height in proportion, never wider than the paper.
    EscPosBuilder large = generateur(58);
    large.image(QImage(800, 400, QImage::Format_ARGB32), 1000);
    // Skips 5 bytes, the reset and the centring, to reach the raster header. The 1000 asked is
    // held to 372 points: 372 / 8 rounds up to 47 bytes a line, and the height is halved to 186.
    EXPECT_EQ(hex(large.octets().mid(5, 8)), hex(octets({0x1D, 0x76, 0x30, 0x00, 47, 0x00, 186, 0x00})));
}

// Four commands in a fixed order: module size, correction level, storage, printing. The stored
// length counts three bytes besides the data, so "ABC" gives 06 00.
TEST(EscPosBuilder, QrCodeStoresItsDataAfterTheLengthBytes) {
    EscPosBuilder b = generateur(80);
    b.qrCode(QByteArray("ABC"), 5, NiveauCorrectionQr::L);
    const QByteArray attendu = octets({0x1B, 0x40, 0x1B, 0x61, 0x01,                   //
                                       0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x05, //
                                       0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30, //
                                       0x1D, 0x28, 0x6B, 0x06, 0x00, 0x31, 0x50, 0x30, 'A', 'B',
                                       'C',  0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    EXPECT_EQ(hex(b.octets()), hex(attendu));

    EscPosBuilder long300 = generateur(80);
    long300.qrCode(QByteArray(300, 'z'), 4, NiveauCorrectionQr::M);
    // Finds the fixed bytes that precede the data; the two length bytes sit just before them,
    // hence the check that the position exceeds 2.
    const qsizetype stockage = long300.octets().indexOf(QByteArray("\x31\x50\x30", 3));
    ASSERT_GT(stockage, 2);
    // 300 bytes of data: pL pH = 303 = 0x012F.
    EXPECT_EQ(hex(long300.octets().mid(stockage - 2, 2)), hex(octets({0x2F, 0x01})));
    EXPECT_TRUE(long300.octets().contains(octets({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31})));
}

// The second barcode sends no centring, as it is already in force. Its length is 5 because the
// "{B" prefix counts with the data, and the escape byte becomes "?". avancer(3) is one command
// carrying its count, while sautsDeLigne(5) writes five newlines.
TEST(EscPosBuilder, BarcodesFeedsCutAndDrawer) {
    EscPosBuilder b = generateur(58);
    b.codeBarres(TypeCodeBarresEscPos::ean13, QByteArray("5901234123457"), 80, 2);
    b.codeBarres(TypeCodeBarresEscPos::code128, QByteArray("AB\x1B"), 60, 3, PositionTexteCodeBarres::aucune);
    b.ouvrirTiroir().avancer(3).sautsDeLigne(5).couper();
    const QByteArray attendu =
        octets({0x1B, 0x40, 0x1B, 0x61, 0x01, 0x1D, 0x48, 0x02, 0x1D, 0x77, 0x02, 0x1D, 0x68, 0x50, 0x1D,
                0x6B, 0x43, 0x0D}) +
        "5901234123457" +
        octets({0x1D, 0x48, 0x00, 0x1D, 0x77, 0x03, 0x1D, 0x68, 0x3C, 0x1D, 0x6B, 0x49, 0x05}) + "{BAB?" +
        octets({0x1B, 0x70, 0x30, 0x33, 0x30, 0x1B, 0x64, 0x03}) + QByteArray(5, '\n') +
        octets({0x1D, 0x56, 0x30});
    EXPECT_EQ(hex(b.octets()), hex(attendu));
}
