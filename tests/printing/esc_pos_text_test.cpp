/*
 * Tests that printed text turns into the right bytes. Text goes through normalizeEscPosText, which
 * recomposes letters, repairs misread ones and replaces some signs with plain ones, then through
 * the code page 850 encoder, which runs that normalisation again itself. wrapEscPosWords is
 * checked apart from the encoder, as a function from a text and a width to a list of lines. Tests
 * that walk a table of cases add the input text to the failure message, so a failed row can be
 * found without a debugger.
 */
#include "core/argument_invalide_error.h"
#include "printing/esc_pos_text.h"
#include "printing/operation_non_offerte_error.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Builds a string one UTF-16 unit at a time, so a case can spell out a letter and its combining
// mark separately, or hold half a surrogate pair such as 0xD800, which a string literal cannot
// express.
QString u(std::initializer_list<char16_t> unites) {
    QString texte;
    for (const char16_t c : unites) {
        texte.append(QChar(c));
    }
    return texte;
}

// Takes int because values such as 0x90 do not fit a signed char and would be refused as narrowing
// inside braces; the cast keeps the low eight bits.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// No call to normalizeEscPosText here: the encoder must do that work alone, as the case of E
// followed by U+0301 giving the single byte 0x90 shows.
QByteArray encoder(const QString& texte) {
    return EscPosSingleByteCodec::cp850().encoder(texte);
}

} // namespace

TEST(EscPosText, NormalisationRecomposesRepairsAndFoldsInOnePass) {
    struct Cas {
        QString entree;
        QString attendu;
    };
    // Composition follows a limited list, not the full Unicode rules: U+0308 joins U to give Ü but
    // stays apart after a, although Unicode has ä.
    const std::vector<Cas> cas{
        {QString(), QString()},
        {u({u'E', 0x0301, u'c', 0x0327, u'a', 0x0300}), QStringLiteral("Éçà")},
        {u({u'U', 0x0308, u'u', 0x0302}), QStringLiteral("Üû")},
        // Pairs outside the table keep their two characters.
        {u({u'o', 0x0302}), u({u'o', 0x0302})},
        {u({u'a', 0x0308}), u({u'a', 0x0308})},
        {u({u'a', 0x0301}), u({u'a', 0x0301})},
        {u({u'i', 0x0301}), u({u'i', 0x0301})},
        // Windows-1252 readings of French letters.
        {u({0x00C3, 0x00A9, u't', 0x00C3, 0x00A9}), QStringLiteral("été")},
        {u({0x00C3, 0x2030}), QStringLiteral("É")},
        {u({0x00C3, 0x00A0}), QStringLiteral("à")},
        {u({0x00C3, 0x00B4}), QStringLiteral("ô")},
        {u({0x00C3, 0x20AC}), QStringLiteral("À")},
        // Damaged letters outside the repair table stay.
        {u({0x00C3, 0x00AB}), u({0x00C3, 0x00AB})},
        {u({0x00C3, 0x00AE}), u({0x00C3, 0x00AE})},
        {u({0x0153, 0x0152, 0x20AC, 0x2019, 0x2013, 0x2014, 0x2026}), QStringLiteral("oeOEEUR'--...")},
        // Nothing else changes: spaces, case and unknown characters stay.
        {QStringLiteral("  Café °C  "), QStringLiteral("  Café °C  ")},
        // One pass: "œ" then a grave accent gives "oe" and the mark, not yet "oè".
        {u({0x0153, 0x0300}), u({u'o', u'e', 0x0300})},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(normalizeEscPosText(c.entree), c.attendu) << c.entree.toStdString();
    }
    // The codec's own pass completes what the caller's left.
    EXPECT_EQ(normalizeEscPosText(normalizeEscPosText(u({0x0153, 0x0300}))), QStringLiteral("oè"));
}

// Blank text still gives one empty line, never an empty list, so the caller has a line to print.
// Runs of spaces, tabs and line ends count as one separator and vanish at both ends and at a cut.
TEST(EscPosText, WrappingCutsAtWhiteSpaceAndSplitsLongWords) {
    struct Cas {
        QString texte;
        int largeur;
        QStringList attendu;
    };
    // At width 32 the 70 letters split into 32, 32 and 6. The last piece stays open for more
    // words, so "fin" joins it: 6 + 1 + 3 = 10 characters.
    const QString long70 = QString(70, QLatin1Char('x'));
    const std::vector<Cas> cas{
        {QString(), 32, {QString()}},
        {QStringLiteral("   \t  "), 32, {QString()}},
        {QStringLiteral("Café crème"),
         1,
         {QStringLiteral("C"), QStringLiteral("a"), QStringLiteral("f"), QStringLiteral("é"),
          QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("è"), QStringLiteral("m"),
          QStringLiteral("e")}},
        // A word of exactly the width after a non-empty line starts a new line, uncut.
        {QStringLiteral("ab abcde"), 5, {QStringLiteral("ab"), QStringLiteral("abcde")}},
        {long70 + QStringLiteral(" fin"),
         32,
         {long70.left(32), long70.mid(32, 32), QStringLiteral("xxxxxx fin")}},
        {QStringLiteral("Riz \t\n  parfumé\r\n5 kg"), 32, {QStringLiteral("Riz parfumé 5 kg")}},
        {QStringLiteral("  Riz   parfumé  "), 32, {QStringLiteral("Riz parfumé")}},
        // A no-break space binds the two words.
        {u({u'R', u'i', u'z', 0x00A0, u'b', u'l', u'a', u'n', u'c'}),
         5,
         {u({u'R', u'i', u'z', 0x00A0, u'b'}), QStringLiteral("lanc")}},
        {QStringLiteral("Savon de Marseille extra"),
         12,
         {QStringLiteral("Savon de"), QStringLiteral("Marseille"), QStringLiteral("extra")}},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(wrapEscPosWords(c.texte, c.largeur), c.attendu) << c.texte.toStdString();
    }
}

TEST(EscPosText, WrappingRefusesAWidthBelowOne) {
    // Zero and a negative width are both refused, since no line could hold even one character. The
    // error must carry the argument's name and the refused value.
    for (const int largeur : {0, -3}) {
        try {
            wrapEscPosWords(QStringLiteral("Café crème"), largeur);
            // Without this line a call that returns normally would skip the catch block and the
            // test would pass.
            ADD_FAILURE() << "accepted " << largeur;
        } catch (const ArgumentInvalideError& e) {
            EXPECT_EQ(e.nom(), QStringLiteral("maxCharacters"));
            EXPECT_EQ(e.valeur().toInt(), largeur);
        }
    }
}

TEST(EscPosText, EncodingGivesOneCp850BytePerCodePoint) {
    struct Cas {
        QString texte;
        QByteArray attendu;
    };
    // Normalisation comes first, so one input character can give several bytes: "€" becomes "EUR"
    // and "œ" becomes "oe". After it, each remaining code point gives one byte, and one with no
    // entry gives 63, the code of "?". That is why o followed by U+0302 gives two bytes, while the
    // emoji, two UTF-16 units but one code point, gives a single "?".
    const std::vector<Cas> cas{
        {QStringLiteral("É È Ê À Ç Ù Û Ô œ - l’appareil"),
         octets({0x90, 0x20, 0xD4, 0x20, 0xD2, 0x20, 0xB7, 0x20, 0x80, 0x20, 0xEB, 0x20, 0xEA, 0x20, 0xE2,
                 0x20}) +
             QByteArray("oe - l'appareil")},
        {u({u'E', 0x0301}), octets({0x90})},
        {u({u'o', 0x0302}), octets({'o', 63})},
        {u({0x00C3, 0x20AC}), octets({0xB7})},
        {QStringLiteral("€"), QByteArray("EUR")},
        // Characters of code page 850 left out of the table, and others, print as "?".
        {u({0x00B0, 0x00AB, 0x00BB, 0x00A3, 0x00A0}), QByteArray("?????")},
        {QStringLiteral("😀"), QByteArray("?")},
        // A surrogate without its other half is no character either.
        {u({0xD800, u'a', 0xDC00}), QByteArray("?a?")},
        {QStringLiteral("Ç ü é â ä à å ç ê ë è ï î ì Ä Å"),
         octets({0x80, 32, 0x81, 32, 0x82, 32, 0x83, 32, 0x84, 32, 0x85, 32, 0x86, 32, 0x87, 32,
                 0x88, 32, 0x89, 32, 0x8A, 32, 0x8B, 32, 0x8C, 32, 0x8D, 32, 0x8E, 32, 0x8F})},
        {QStringLiteral("ÿ Ø á ñ Ñ Á Â ã Ã Ð Ë Í Î Ï Ó ß Ò õ Õ Ú ý Ý"),
         octets({0x98, 32,   0x9D, 32,   0xA0, 32,   0xA4, 32,   0xA5, 32,   0xB5, 32,   0xB6, 32,   0xC6,
                 32,   0xC7, 32,   0xD1, 32,   0xD3, 32,   0xD6, 32,   0xD7, 32,   0xD8, 32,   0xE0, 32,
                 0xE1, 32,   0xE3, 32,   0xE4, 32,   0xE5, 32,   0xE9, 32,   0xEC, 32,   0xED})},
    };
    for (const Cas& c : cas) {
        // Compared as spaced hex so that a failure shows each byte, including those that would not
        // be readable as text.
        EXPECT_EQ(encoder(c.texte).toHex(' '), c.attendu.toHex(' ')) << c.texte.toStdString();
    }
}

TEST(EscPosText, NoPrintedTextCarriesAControlByte) {
    // A product name, a shop text or a synchronised record with ESC or LF in it must not
    // open the drawer, cut the paper or start a new command: those bytes print as "?".
    struct Cas {
        QString texte;
        QByteArray attendu;
    };
    // The tab is the exception among these control characters: it comes out as a space, not as
    // "?". The byte 0x82 in the second row is é in code page 850.
    const std::vector<Cas> cas{
        {QStringLiteral("Riz\x1Bp030"), QByteArray("Riz?p030")},
        {QStringLiteral("Riz\nbrisé"), QByteArray("Riz?bris\x82")},
        {QStringLiteral("A\rB\x1D"
                        "V0\x7F"),
         QByteArray("A?B?V0?")},
        {QString(QChar(0)) + QStringLiteral("x"), QByteArray("?x")},
        {QStringLiteral("Col\tonne"), QByteArray("Col onne")},
    };
    for (const Cas& c : cas) {
        const QByteArray encode = encoder(c.texte);
        EXPECT_EQ(encode.toHex(' '), c.attendu.toHex(' ')) << c.texte.toStdString();
        for (const char o : encode) {
            // Where char is signed, a byte such as 0x82 is negative and would fail the comparison
            // with 0x20, so it is widened as unsigned first.
            const auto v = static_cast<unsigned char>(o);
            EXPECT_TRUE(v >= 0x20 && v != 0x7F) << "byte " << int(v);
        }
    }
}

TEST(EscPosText, DecodingIsNotOffered) {
    // The codec only writes to printers; asking it to decode must raise the error with this exact
    // message instead of returning an empty or partial text.
    try {
        EscPosSingleByteCodec::cp850().decoder(QByteArray("abc"));
        ADD_FAILURE() << "decoded";
    } catch (const OperationNonOfferteError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Décodage ESC/POS non utilisé"));
    }
}
