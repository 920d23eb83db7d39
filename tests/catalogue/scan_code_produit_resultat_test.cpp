/*
 * Checks how raw text from the camera or the keyboard becomes a normalised product code with its
 * type and source. A camera read trusts the reported symbology when it is a known one and
 * otherwise detects the type from the text, as typed input does. Text with nothing left after
 * normalising gives no result.
 */
#include "catalogue/scan_code_produit_resultat.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zelvan;

TEST(ScanCodeProduitResultat, ACameraReadTakesItsTypeFromTheSymbologyAndIsNormalisedForIt) {
    struct Cas {
        FormatCodeBarres format;
        QString texte;
        QString code;
        QString type;
    };
    // Code 128 and Code 39 lose their inner spaces as well as the outer ones, and Code 128 letters
    // go to capitals: " zsp-a1 b2 " becomes "ZSP-A1B2".
    const std::vector<Cas> table = {
        {FormatCodeBarres::ean13, "4006381333931", "4006381333931", "EAN13"},
        {FormatCodeBarres::ean8, "96385074", "96385074", "EAN8"},
        {FormatCodeBarres::upcA, "036000291452", "036000291452", "UPC_A"},
        {FormatCodeBarres::code128, " zsp-a1 b2 ", "ZSP-A1B2", "CODE128"},
        {FormatCodeBarres::code39, "LOT 42", "LOT42", "CODE39"},
        // A QR code keeps its case and inner spaces.
        {FormatCodeBarres::qr, " Café au lait ", "Café au lait", "QR"},
        // A symbology the camera does not map: detected from the raw text.
        {FormatCodeBarres::autre, "4006381333931", "4006381333931", "EAN13"},
    };
    for (const Cas& cas : table) {
        const auto resultat = ScanCodeProduitResultat::depuisDetection({cas.texte, cas.format});
        // ASSERT leaves the test here, since the lines below dereference the result.
        ASSERT_TRUE(resultat.has_value()) << cas.texte.toStdString();
        EXPECT_EQ(resultat->code, cas.code);
        EXPECT_EQ(resultat->type, cas.type);
        EXPECT_EQ(resultat->source, SourceScanProduit::camera);
    }
    EXPECT_FALSE(ScanCodeProduitResultat::depuisDetection({QString(), FormatCodeBarres::ean13}).has_value());
    // Here the text is not empty: it holds two spaces and a control character, all of which must
    // be dropped.
    EXPECT_FALSE(
        ScanCodeProduitResultat::depuisDetection({QStringLiteral(" \x01 "), FormatCodeBarres::code128}))
        << "a text that normalises to nothing";
}

TEST(ScanCodeProduitResultat, ATypedCodeIsDetectedAndNormalisedAndBlankGivesNothing) {
    // The spaces must not prevent detection: once they are removed, thirteen digits remain and the
    // type is EAN13.
    const auto saisi = ScanCodeProduitResultat::depuisSaisie(QStringLiteral("   4006 3813 33931 "));
    ASSERT_TRUE(saisi.has_value());
    EXPECT_EQ(saisi->code, QStringLiteral("4006381333931"));
    EXPECT_EQ(saisi->type, QStringLiteral("EAN13"));
    EXPECT_EQ(saisi->source, SourceScanProduit::manuel);
    EXPECT_FALSE(ScanCodeProduitResultat::depuisSaisie(QStringLiteral("    ")).has_value());
}
