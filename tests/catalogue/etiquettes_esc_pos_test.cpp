/*
 * Compares the ESC/POS stream of product labels, byte for byte, with streams assembled by hand.
 * The constants below spell the printer commands, and the tests join them in print order: reset,
 * code table, then for each copy its texts, its code and a feed, with an optional cut at the end.
 * The service receives the configuration, the shop context, the cut, the width and the lines as
 * arguments, so no printer or database is involved. Other tests cover the fallback to a QR code,
 * the conversion of texts and the codes that stop a run.
 */
#include "catalogue/code_produit_exception.h"
#include "catalogue/etiquette_produit_esc_pos_service.h"
#include "core/enterprise_context.h"
#include "etiquettes_fixture.h"

#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Takes a list of int so that zero bytes and values above 0x7F can be written as they are. A C
// string would end at the first zero, which many of these commands contain.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// Both sides are compared as spaced hexadecimal text, so that a failed test shows which byte
// differs instead of raw control characters.
std::string hex(const QByteArray& b) {
    return b.toHex(' ').toStdString();
}

const QByteArray reset = octets({0x1B, 0x40});
// Selects the PC850 table, in which é is 0x82 and É is 0x90. The accented bytes written in the
// expected texts hold only after this command.
const QByteArray table850 = octets({0x1B, 0x74, 0x02});
const QByteArray debutLigne = octets({0x1B, 0x24, 0x00, 0x00});
// FS . leaves the two-byte character mode, so that bytes above 0x7F are read one at a time through
// the selected table.
const QByteArray fs = octets({0x1C, 0x2E});
const QByteArray centre = octets({0x1B, 0x61, 0x01});
const QByteArray gauche = octets({0x1B, 0x61, 0x00});
const QByteArray gras = octets({0x1B, 0x45, 0x01});
const QByteArray maigre = octets({0x1B, 0x45, 0x00});
// Three barcode settings in a row: the readable text below the bars, the module width (2) and the
// height (70). They come before the barcode command, which prints with the values then in force.
const QByteArray reglagesCode = octets({0x1D, 0x48, 0x02, 0x1D, 0x77, 0x02, 0x1D, 0x68, 70});
const QByteArray separation = octets({0x1B, 0x64, 0x02});
// Five line feeds carry the last label past the blade before the cut. The whole is eight bytes
// long, five feeds and a three-byte command, and it closes the run once, not each label.
const QByteArray fin = QByteArray(5, '\n') + octets({0x1D, 0x56, 0x30});

// One text line: the position, the style changes given, FS ., the bytes, a line feed.
QByteArray ligne(const QByteArray& changements, const QByteArray& texte) {
    // With no style change and the text "kg" this gives 1B 24 00 00 1C 2E 6B 67 0A. Style changes
    // go between the position and FS ., so their place matters in the comparison.
    return debutLigne + changements + fs + texte + '\n';
}

// The trade name has spaces around it and a legal name is set beside it. The expected header
// "Boutique Awa" thus shows both that the trade name is preferred and that it is trimmed.
EnterpriseContext contexte() {
    EnterpriseContext c;
    c.entreprise.id = 1;
    c.entreprise.nomCommercial = QStringLiteral("  Boutique Awa ");
    c.entreprise.raisonSociale = QStringLiteral("Awa SARL");
    return c;
}

// The date is switched on here as well, yet no expected stream in these tests holds a date line:
// the thermal output leaves it out.
ConfigurationEtiquetteProduit tout() {
    return toutAfficher(configurationEtiquettes(QStringLiteral("THERMIQUE_80"), QStringLiteral("40x25")));
}

const EtiquetteProduitEscPosService service{};

} // namespace

TEST(EtiquettesEscPos, TwoLinesEveryItemAndTheCut) {
    const QList<LigneEtiquetteProduit> lignes{
        ligneEtiquette(QStringLiteral("4006381333931"), QStringLiteral("EAN13"), 2),
        ligneEtiquette(QStringLiteral("ZSP-W{AX-01"), QStringLiteral("INTERNE"), 1, QStringLiteral("Pagne"),
                       8000)};
    // The name carries no style change because the shop line before it has already set centred
    // bold, which lasts until the category line sets left and normal. The EAN-13 command gives no
    // length and is closed by a zero byte instead.
    const QByteArray riz = ligne({}, "Riz parfum\x82") + reglagesCode + octets({0x1D, 0x6B, 2}) +
                           "4006381333931" + '\0' + ligne({}, "12500 FCFA") +
                           ligne(gauche + maigre, "\x90picerie") + ligne({}, "kg") + separation;
    // Code 128 is sent with its length: "{B" selects the character set and takes 2 bytes, and
    // "ZSP-W{{AX-01" takes 12, hence 14. A brace in the code is doubled because a single one
    // introduces a control sequence, and the doubled one counts in the length.
    const QByteArray pagne = ligne({}, "Pagne") + reglagesCode + octets({0x1D, 0x6B, 73, 14}) +
                             "{BZSP-W{{AX-01" + ligne({}, "8000 FCFA") +
                             ligne(gauche + maigre, "\x90picerie") + ligne({}, "kg") + separation;
    const QByteArray commerce = ligne(centre + gras, "Boutique Awa");
    // Reset and code table come once at the start. The quantity of 2 repeats the whole label, shop
    // name included, before the next product begins.
    const QByteArray attendu = reset + table850 + commerce + riz + commerce + riz + commerce + pagne + fin;
    EXPECT_EQ(hex(service.generer(tout(), contexte(), true, 80, lignes)), hex(attendu));

    // Without the cut the stream stops on the last label's feed.
    const QByteArray sansCoupe = service.generer(tout(), contexte(), false, 80, lignes);
    EXPECT_EQ(hex(sansCoupe), hex(attendu.chopped(fin.size())));
    // One feed per label, so 2 + 1 copies give three. The cut is separate and its absence does not
    // remove the last feed.
    EXPECT_EQ(sansCoupe.count(separation), 3);

    // Many copies of a line: each one the same bytes again, the first included.
    QList<LigneEtiquetteProduit> quatre{lignes.first()};
    quatre[0].quantite = 4;
    EXPECT_EQ(hex(service.generer(tout(), contexte(), true, 80, quatre)),
              hex(reset + table850 + (commerce + riz).repeated(4) + fin));
}

TEST(EtiquettesEscPos, QrCodeLineIsFollowedByItsTextAndNoBarcode) {
    // The spaces around the address are deliberate: neither the QR data nor the text under it may
    // keep them.
    const auto qr = ligneEtiquette(QStringLiteral(" https://z.example/p?id=7 "), QStringLiteral("QR"), 1);
    const ConfigurationEtiquetteProduit seulCode = tout().copyWith({.afficherCommerce = false,
                                                                    .afficherNomProduit = false,
                                                                    .afficherPrix = false,
                                                                    .afficherCategorie = false,
                                                                    .afficherUnite = false});
    const QByteArray donnees = "https://z.example/p?id=7";
    // The length byte counts the data plus three fixed bytes of the command: the address has 24
    // characters, so 27 is sent. The order is size, correction level, data, print; the data must
    // be stored before the print command. No bold command appears, since bold was not switched on
    // by a header.
    const QByteArray attendu =
        reset + table850 + centre + octets({0x1D, 0x28, 0x6B, 3, 0, 49, 67, 5}) +
        octets({0x1D, 0x28, 0x6B, 3, 0, 49, 69, 48}) +
        octets({0x1D, 0x28, 0x6B, static_cast<int>(donnees.size() + 3), 0, 49, 80, 48}) + donnees +
        octets({0x1D, 0x28, 0x6B, 3, 0, 49, 81, 48}) + ligne(gauche, donnees) + separation;
    const QByteArray flux = service.generer(seulCode, contexte(), false, 58, {qr});
    EXPECT_EQ(hex(flux), hex(attendu));
    EXPECT_FALSE(flux.contains(octets({0x1D, 0x6B})));
}

// A code of another kind holding a letter outside printable ASCII goes out as a QR code of its
// Latin-1 bytes with its text under it, never as a Code 128 of other characters.
TEST(EtiquettesEscPos, ACodeACode128CannotCarryIsPrintedAsAQrCode) {
    const ConfigurationEtiquetteProduit seulCode = tout().copyWith({.afficherCommerce = false,
                                                                    .afficherNomProduit = false,
                                                                    .afficherPrix = false,
                                                                    .afficherCategorie = false,
                                                                    .afficherUnite = false});
    // The input is typed "cafÉ-01" and the expected data is in capitals, so the code is normalised
    // first. É is a single Latin-1 byte in the QR data, making 7 bytes and a length of 10, but the
    // text underneath goes through the code table and shows it as 0x90.
    const QByteArray donnees = QStringLiteral("CAFÉ-01").toLatin1();
    const QByteArray attendu =
        reset + table850 + centre + octets({0x1D, 0x28, 0x6B, 3, 0, 49, 67, 5}) +
        octets({0x1D, 0x28, 0x6B, 3, 0, 49, 69, 48}) +
        octets({0x1D, 0x28, 0x6B, static_cast<int>(donnees.size() + 3), 0, 49, 80, 48}) + donnees +
        octets({0x1D, 0x28, 0x6B, 3, 0, 49, 81, 48}) + ligne(gauche, QByteArray("CAF\x90-01")) + separation;
    const QByteArray flux =
        service.generer(seulCode, contexte(), false, 58,
                        {ligneEtiquette(QStringLiteral("cafÉ-01"), QStringLiteral("AUTRE"), 1)});
    EXPECT_EQ(hex(flux), hex(attendu));
    EXPECT_FALSE(flux.contains(octets({0x1D, 0x6B})));
    // A printable one of the same kind keeps its Code 128.
    EXPECT_TRUE(service
                    .generer(seulCode, contexte(), false, 58,
                             {ligneEtiquette(QStringLiteral("CAFE-01"), QStringLiteral("AUTRE"), 1)})
                    .contains(octets({0x1D, 0x6B, 73, 9}) + "{BCAFE-01"));
}

TEST(EtiquettesEscPos, EmptyUnitAndCategoryAndSymbologies) {
    // Both texts are emptied while their display stays on, to see what an item with nothing to
    // print leaves behind.
    auto sansUnite = ligneEtiquette(QStringLiteral("96385074"), QStringLiteral("EAN8"), 1);
    sansUnite.produit.unite.clear();
    sansUnite.produit.categorie.clear();
    const ConfigurationEtiquetteProduit c =
        tout().copyWith({.afficherCommerce = false, .afficherNomProduit = false, .afficherPrix = false});
    // Exactly one empty line is expected for the two empty texts, neither two nor none. Left
    // alignment is still sent with it, but not the end of bold, because no bold text came before.
    EXPECT_EQ(hex(service.generer(c, contexte(), false, 58, {sansUnite})),
              hex(reset + table850 + centre + reglagesCode + octets({0x1D, 0x6B, 3}) + "96385074" + '\0' +
                  ligne(gauche, {}) + separation));

    struct Cas {
        const char* code;
        const char* type;
        QByteArray commande;
    };
    // The first two forms end with a zero byte, while Code 128 carries a length: "A" gives 2 + 1 =
    // 3, and "{AB" gives 2 + 4 = 6 once its brace is doubled. The space in "CODE-39 $" is dropped
    // before printing.
    const Cas cas[] = {
        {"036000291452", "UPC_A", octets({0x1D, 0x6B, 0}) + "036000291452" + '\0'},
        {"CODE-39 $", "CODE39", octets({0x1D, 0x6B, 4}) + "CODE-39$" + '\0'},
        {"A", "CODE128", octets({0x1D, 0x6B, 73, 3}) + "{BA"},
        {"{AB", "AUTRE", octets({0x1D, 0x6B, 73, 6}) + "{B{{AB"},
    };
    const ConfigurationEtiquetteProduit rien =
        c.copyWith({.afficherCategorie = false, .afficherUnite = false});
    for (const Cas& x : cas) {
        SCOPED_TRACE(x.type);
        const QByteArray flux = service.generer(rien, contexte(), false, 58,
                                                {ligneEtiquette(QString::fromLatin1(x.code), x.type, 1)});
        // With no text to print, the return to left alignment is missing too: it belongs to the
        // text line that follows the code, not to the code itself.
        EXPECT_EQ(hex(flux), hex(reset + table850 + centre + reglagesCode + x.commande + separation));
    }
}

// Three widths (58, 80, 72) and two pairs of sheet format and label size must give identical
// bytes. A change that makes the layout depend on the width will have to change this test.
TEST(EtiquettesEscPos, PaperWidthDoesNotChangeTheContent) {
    const QList<LigneEtiquetteProduit> lignes{ligneEtiquette(QStringLiteral("4006381333931"), "EAN13", 2)};
    const QByteArray etroit = service.generer(tout(), contexte(), true, 58, lignes);
    EXPECT_EQ(hex(etroit), hex(service.generer(tout(), contexte(), true, 80, lignes)));
    EXPECT_EQ(hex(etroit), hex(service.generer(tout().copyWith({.format = "A4_1", .taille = "60x40"}),
                                               contexte(), true, 72, lignes)));
}

TEST(EtiquettesEscPos, TextsGoThroughTheCodeTableAndNeverCarryCommands) {
    struct Cas {
        QString nom;
        QByteArray octets;
    };
    // The first expected text is split before its "e" because a hexadecimal escape takes in the
    // digits that follow: "\x82e" in one piece would be read as a single larger value. In the last
    // case ESC and GS become question marks, so a product name cannot reset the printer or cut the
    // paper.
    const Cas cas[] = {
        {QStringLiteral("Crème brûlée à l’œuf"), "Cr\x8Ame br\x96l\x82"
                                                 "e \x85 l'oeuf"},
        {QStringLiteral("Prix en €"), "Prix en EUR"},
        // « is not in the codec's table; the folded ones are.
        {QStringLiteral("«Thé» • vert\u00A0bio ´"), "?Th\x82\" . vert bio '"},
        {QStringLiteral("漢字"), "??"},
        {QStringLiteral("Riz\x1B@\x1D"
                        "V0"),
         "Riz?@?V0"},
    };
    // With the shop name off, the product name is the first text and therefore carries the centred
    // bold commands itself.
    const ConfigurationEtiquetteProduit nomSeul = tout().copyWith({.afficherCommerce = false,
                                                                   .afficherPrix = false,
                                                                   .afficherCategorie = false,
                                                                   .afficherUnite = false});
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom.toStdString());
        const QByteArray flux =
            service.generer(nomSeul, contexte(), false, 58,
                            {ligneEtiquette(QStringLiteral("4006381333931"), "EAN13", 1, c.nom)});
        const QByteArray attendu = ligne(centre + gras, c.octets);
        // Skips the five bytes of reset and code table, then compares just the length of the name
        // line. The barcode behind it is covered by other tests.
        EXPECT_EQ(hex(flux.mid(reset.size() + table850.size(), attendu.size())), hex(attendu));
    }
}

TEST(EtiquettesEscPos, InvalidOrUnprintableCodesStopTheWholeRun) {
    struct Cas {
        const char* nom;
        QString code;
        QString type;
        QString message;
    };
    // The first code is one off: its check digit should be 1. The QR of 513 characters is one over
    // the limit of 512. "CAFÉ" declared as CODE128 is refused, whereas an accented code of type
    // AUTRE is turned into a QR code, as tested above.
    const Cas cas[] = {
        {"clé EAN-13 fausse", "4006381333932", "EAN13", "Le code EAN-13 ou sa clé de contrôle est invalide."},
        {"type inconnu", "123", "ITF", "Type de code non reconnu."},
        {"QR hors Latin-1", QStringLiteral("prix 5 €"), "QR",
         "Ce format ne peut pas être imprimé en ESC/POS."},
        {"QR trop long", QString(513, QLatin1Char('q')), "QR",
         "Le contenu QR ne peut pas dépasser 512 caractères."},
        {"Code 128 non ASCII", QStringLiteral("CAFÉ"), "CODE128",
         "Le code doit contenir de 1 à 120 caractères imprimables."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The bad line comes after a good one: nothing at all is produced.
        const QList<LigneEtiquetteProduit> lignes{ligneEtiquette(QStringLiteral("4006381333931"), "EAN13", 1),
                                                  ligneEtiquette(c.code, c.type, 1)};
        try {
            const QByteArray flux = service.generer(tout(), contexte(), true, 80, lignes);
            // Reached only when no exception was thrown. ADD_FAILURE records the fault without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "produit " << flux.size() << " octets";
        } catch (const CodeProduitException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}
