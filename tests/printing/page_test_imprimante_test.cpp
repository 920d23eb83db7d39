/*
 * Pins down the bytes of the printer test page for a connection label, a cut flag and a paper
 * width, under a fixed clock so that the date line is constant. One test compares a whole French
 * page byte for byte; the other varies width, cut and language and checks a fragment and the
 * ending of each page. Printer commands are written as numbers through octets, and the printed
 * text as plain literals between them.
 */
#include "core/language_notifier.h"
#include "printing/page_test_imprimante.h"
#include "support/horloge_fixe.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Taking int lets values above 0x7F be listed without a narrowing error; appending one by one also
// keeps zero bytes, where a string literal turned into a QByteArray would stop.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

class PageDeTestTest : public ::testing::Test {
protected:
    // The clock and the language come before the service because members are built in declaration
    // order and the service is given both. The 42 seconds must not show: the page prints 09:05.
    zelvan::test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 7), QTime(9, 5, 42))};
    LanguageNotifier langue;
    PageTestImprimante service{horloge, langue};
};

} // namespace

TEST_F(PageDeTestTest, AnEightyMillimetrePageWithItsCut) {
    const QByteArray page = service.generer(QStringLiteral("Réseau Wi-Fi"), true, 80);
    // Accented letters are single bytes here, é being \x82. A \x escape takes in every hex digit
    // that follows, so an accent before a letter from a to f needs the literal split in two. In
    // the QR block, the length 36 is the 33 characters of "ZelVan Rozududu - TEST IMPRESSION" plus
    // the 3 bytes 0x31 0x50 0x30 before them; changing that text means changing the length.
    const QByteArray attendu =
        octets({0x1B, 0x40, 0x1B, 0x74, 0x02, 0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + "ZelVan Rozududu\n" +
        "TEST D'IMPRESSION\n" + octets({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00}) + QByteArray(48, '-') + "\n" +
        "Connexion : R\x82seau Wi-Fi\n" + "Papier : 80 mm\n" + "Date : 07/03/2026 09:05\n" +
        "Texte normal\n" + octets({0x1B, 0x45, 0x01}) + "Texte en gras\n" +
        octets({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x00}) + "Alignement centr\x82\n" + octets({0x1B, 0x61, 0x00}) +
        "Alignement \x85 gauche\n" + "1234567890\n" + "1 500 FCFA\n" + "Accents : " +
        octets({0x90, 0x20, 0xD4, 0x20, 0xD2, 0x20, 0xB7, 0x20, 0x80, 0x20, 0xEB, 0x20, 0xEA, 0x20, 0xE2,
                0x20}) +
        "oe - l'appareil\n" + QByteArray(48, '.') + "\n" + octets({0x1B, 0x74, 0x02, 0x1B, 0x61, 0x01}) +
        octets({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04, 0x1D, 0x28, 0x6B, 0x03,
                0x00, 0x31, 0x45, 0x30, 0x1D, 0x28, 0x6B, 36,   0x00, 0x31, 0x50, 0x30}) +
        "ZelVan Rozududu - TEST IMPRESSION" + octets({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}) +
        "Impression r\x82ussie.\n" + octets({0x1B, 0x64, 0x03}) + QByteArray(5, '\n') +
        octets({0x1D, 0x56, 0x30});
    // Compared as spaced hex so that a failure shows which bytes differ, control codes included.
    EXPECT_EQ(page.toHex(' ').toStdString(), attendu.toHex(' ').toStdString());
}

TEST_F(PageDeTestTest, WidthLanguageAndCutChangeOnlyTheirParts) {
    struct Cas {
        int largeur;
        bool couper;
        const char* langue;
        QByteArray contient;
        QByteArray fin;
    };
    // With a cut, a page ends in five line feeds and the cut command; without one, it stops right
    // at the feed command 0x1B 0x64 0x03.
    const std::vector<Cas> cas{
        {58, false, "fr", QByteArray(32, '-') + "\nConnexion : USB\nPapier : 58 mm\n",
         octets({0x1B, 0x64, 0x03})},
        // Any other width takes the 58 mm layout but says what it was given.
        {72, true, "fr", QByteArray(32, '.') + "\n", QByteArray(5, '\n') + octets({0x1D, 0x56, 0x30})},
        {72, false, "fr", QByteArray("Papier : 72 mm\n"), octets({0x1B, 0x64, 0x03})},
        {80, false, "en",
         QByteArray("PRINT TEST\n") + octets({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00}) + QByteArray(48, '-') +
             "\nConnection: USB\nPaper: 80 mm\nDate: 07/03/2026 09:05\nNormal text\n",
         QByteArray("Print completed successfully.\n") + octets({0x1B, 0x64, 0x03})},
        {58, false, "en", QByteArray("oe - device\n"), octets({0x1B, 0x64, 0x03})},
    };
    for (const Cas& c : cas) {
        // One service serves all the rows, so each page has to follow the language set just before
        // the call, not the one present when the service was built.
        langue.setValue(QString::fromLatin1(c.langue));
        const QByteArray page = service.generer(QStringLiteral("USB"), c.couper, c.largeur);
        EXPECT_TRUE(page.contains(c.contient)) << c.largeur << c.langue << " " << page.toStdString();
        EXPECT_TRUE(page.endsWith(c.fin)) << c.largeur << c.langue;
        // The test page never opens the drawer.
        EXPECT_FALSE(page.contains(QByteArray("\x1Bp", 2)));
    }
}
