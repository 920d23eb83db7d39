/*
 * Runs tables of scanned texts through the parser and compares what comes back, field by field.
 * Each reading goes to analyser, which returns the trimmed text plus four optional values; an
 * unusable part leaves its value empty instead of raising an error. A second table covers
 * formesGtin, which lists the shorter ways to write a GTIN. The case name or the GTIN is streamed
 * into the failure message, because one test body runs the whole table.
 */
#include "catalogue/gs1_parser_service.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Ends a variable-length value in an unbracketed reading: in the case with all four values the
// batch stops at "ABC" and 21 starts after the separator. In a bracketed reading it is dropped, so
// "A" + GS + "B" counts as one value.
const QString GS = QString(QChar(0x1D));

// One reading with the values it must give. std::nullopt demands that the value be absent, which
// differs from an empty string: a batch made of two spaces must come back as nullopt.
struct CasGs1 {
    const char* nom;
    QString lecture;
    std::optional<QString> gtin;
    std::optional<QDate> date;
    std::optional<QString> lot;
    std::optional<QString> serie;
};

} // namespace

TEST(Gs1Parser, Lectures) {
    // Day 00 means the last day of the month, so 240200 gives 29 February 2024 and 250200 gives 28
    // February 2025. A bad date such as 251301 loses only the date, and the batch after it is
    // still read. Without brackets, 01 takes fourteen digits and 17 takes six, while 10 runs to a
    // separator or the end of the text.
    const std::vector<CasGs1> cas{
        {"bracketed, day 00 of February in a leap year",
         QStringLiteral(" (01)03453120000011(17)240200(10)ABC12 "), QStringLiteral("03453120000011"),
         QDate(2024, 2, 29), QStringLiteral("ABC12"), std::nullopt},
        {"bracketed, day 00 of February in a common year", QStringLiteral("(17)250200"), std::nullopt,
         QDate(2025, 2, 28), std::nullopt, std::nullopt},
        {"bracketed, unknown identifier stays in the value before it",
         QStringLiteral("(01)03453120000011(11)240101(10)L1"), QStringLiteral("03453120000011(11)240101"),
         std::nullopt, QStringLiteral("L1"), std::nullopt},
        {"bracketed, separators dropped, later value wins, text before ignored",
         QStringLiteral("x(10)A") + GS + QStringLiteral("B(21) S1 (10)C"), std::nullopt, std::nullopt,
         QStringLiteral("C"), QStringLiteral("S1")},
        {"bracketed, month 13", QStringLiteral("(17)251301(10)L"), std::nullopt, std::nullopt,
         QStringLiteral("L"), std::nullopt},
        {"bracketed, 31 April", QStringLiteral("(17)250431(21)S"), std::nullopt, std::nullopt, std::nullopt,
         QStringLiteral("S")},
        {"bracketed, month 00 and empty batch", QStringLiteral("(17)250001(10)  "), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"unbracketed, all four with a group separator",
         QStringLiteral("0103453120000011172512311") + QStringLiteral("0ABC") + GS + QStringLiteral("21SER9"),
         QStringLiteral("03453120000011"), QDate(2025, 12, 31), QStringLiteral("ABC"),
         QStringLiteral("SER9")},
        {"unbracketed, symbology identifier, batch to the end",
         QStringLiteral("]C1010345312000001117251231") + QStringLiteral("10BATCH 7"),
         QStringLiteral("03453120000011"), QDate(2025, 12, 31), QStringLiteral("BATCH 7"), std::nullopt},
        {"unbracketed, unknown identifier ends the reading", QStringLiteral("010345312000001199XYZ10L"),
         QStringLiteral("03453120000011"), std::nullopt, std::nullopt, std::nullopt},
        {"unbracketed, incomplete date dropped with the rest", QStringLiteral("]d2010345312000001117251"),
         QStringLiteral("03453120000011"), std::nullopt, std::nullopt, std::nullopt},
        {"unbracketed, 17 after a symbology identifier", QStringLiteral("]Q31725123110ABC"), std::nullopt,
         QDate(2025, 12, 31), QStringLiteral("ABC"), std::nullopt},
        {"01 with fourteen digits alone", QStringLiteral("0103453120000011"),
         QStringLiteral("03453120000011"), std::nullopt, std::nullopt, std::nullopt},
        {"01 without fourteen digits is no GS1 reading", QStringLiteral("01ABCDEFGHIJKLMN"), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a valid EAN-13 beginning with 17 is left alone", QStringLiteral("1725123100008"), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a 17 text without GS1 marks is left alone", QStringLiteral("1725123110ABC"), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a plain EAN-13", QStringLiteral("4006381333931"), std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cas) {
        const Gs1ScanResult r = Gs1ParserService::analyser(c.lecture);
        // The raw text loses only its outer whitespace, so a symbology prefix such as "]C1" and
        // inner separators must still be in it.
        EXPECT_EQ(r.brut, c.lecture.trimmed()) << c.nom;
        EXPECT_EQ(r.gtin, c.gtin) << c.nom;
        EXPECT_EQ(r.datePeremption, c.date) << c.nom;
        EXPECT_EQ(r.numeroLot, c.lot) << c.nom;
        EXPECT_EQ(r.numeroSerie, c.serie) << c.nom;
    }
}

TEST(Gs1Parser, EmptyReadingGivesTheEmptyResult) {
    for (const auto& vide : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        const Gs1ScanResult r = Gs1ParserService::analyser(vide);
        EXPECT_TRUE(r.brut.isEmpty());
        // Tests presence, not content: an optional holding an empty string would fail here too.
        EXPECT_FALSE(r.gtin || r.numeroLot || r.datePeremption || r.numeroSerie);
    }
}

TEST(Gs1Parser, GtinFormsDropOnlyLeadingZeros) {
    struct Cas {
        QString gtin;
        QStringList formes;
    };
    // The accepted lengths are 14, 13, 12 and 8, and a form is listed only if the digits cut off
    // are zeros. 00036000291452 therefore stops at 12 digits, while 00000096385074 goes down to
    // 96385074. Text of another length or with a letter comes back trimmed as its single form, and
    // empty text gives no form.
    const std::vector<Cas> cas{
        {QStringLiteral("05412345678908"),
         {QStringLiteral("05412345678908"), QStringLiteral("5412345678908")}},
        {QStringLiteral("00036000291452"),
         {QStringLiteral("00036000291452"), QStringLiteral("0036000291452"), QStringLiteral("036000291452")}},
        {QStringLiteral("00000096385074"),
         {QStringLiteral("00000096385074"), QStringLiteral("0000096385074"), QStringLiteral("000096385074"),
          QStringLiteral("96385074")}},
        {QStringLiteral("15412345678905"), {QStringLiteral("15412345678905")}},
        {QStringLiteral(" 0541234567890 "), {QStringLiteral("0541234567890")}},
        {QStringLiteral("0A412345678908"), {QStringLiteral("0A412345678908")}},
        {QString(), {}},
    };
    for (const Cas& c : cas) {
        // List equality also fixes the order, from the longest form to the shortest.
        EXPECT_EQ(Gs1ParserService::formesGtin(c.gtin), c.formes) << c.gtin.toStdString();
    }
}
