/*
 * Checks how typed text is cleaned and how its length is limited. nettoyer is tried alone, then
 * exiger with a numeric limit and with a Genre, and last exigerRempli, which also refuses blank
 * text. A refusal arrives as an ArgumentError whose exact message is compared; ADD_FAILURE marks a
 * text that got through when it should not have.
 */
#include "core/texte_saisi.h"
#include "core/zelvan_exception.h"

#include <gtest/gtest.h>

using namespace zelvan;

TEST(TexteSaisi, TrimsAndDropsNulAndBidirectionalControls) {
    const QChar nul(0);
    const struct {
        const char* nom;
        QString saisi;
        QString propre;
    } cas[] = {
        {"spaces", QStringLiteral("  Awa  "), QStringLiteral("Awa")},
        {"NUL inside", QStringLiteral("Sav") + nul + QStringLiteral("on"), QStringLiteral("Savon")},
        {"right-to-left override", QChar(0x202E) + QStringLiteral("nomaS"), QStringLiteral("nomaS")},
        {"every control of both ranges",
         QString(QChar(0x202A)) + QChar(0x202B) + QChar(0x202C) + QChar(0x202D) + QChar(0x202E) +
             QChar(0x2066) + QChar(0x2067) + QChar(0x2068) + QChar(0x2069) + QStringLiteral("x"),
         QStringLiteral("x")},
        // Their neighbours are ordinary text.
        {"neighbours kept",
         QStringLiteral("x") + QChar(0x2029) + QChar(0x2065) + QChar(0x206A) + QStringLiteral("y"),
         QStringLiteral("x") + QChar(0x2029) + QChar(0x2065) + QChar(0x206A) + QStringLiteral("y")},
        {"accents kept", QStringLiteral("Crème brûlée"), QStringLiteral("Crème brûlée")},
        {"control between spaces", QStringLiteral(" ") + QChar(0x2066) + QStringLiteral(" "), QString()},
    };
    for (const auto& c : cas) {
        // Names the row in any failure, as the controls themselves are invisible in printed
        // output.
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(TexteSaisi::nettoyer(c.saisi), c.propre);
    }
}

// The limit is inclusive and applies after cleaning. 500 characters pass and 501 do not, while 2
// spaces, 120 letters and one control, 123 characters in all, come out as 120 and fit longueurNom.
TEST(TexteSaisi, LengthIsCountedOnTheCleanedText) {
    const QString champ = QStringLiteral("Le motif");
    EXPECT_EQ(TexteSaisi::exiger(QString(500, QLatin1Char('m')), TexteSaisi::longueurMotif, champ).size(),
              500);
    // Controls and spaces around do not count.
    EXPECT_EQ(TexteSaisi::exiger(QStringLiteral("  ") + QString(120, QLatin1Char('n')) + QChar(0x202E),
                                 TexteSaisi::longueurNom, champ)
                  .size(),
              120);
    try {
        TexteSaisi::exiger(QString(501, QLatin1Char('m')), TexteSaisi::longueurMotif, champ);
        ADD_FAILURE() << "a text of 501 characters was accepted";
    } catch (const ArgumentError& e) {
        // The message opens with the field name given by the caller and states the limit, not the
        // length that was typed.
        EXPECT_EQ(e.message(), QStringLiteral("Le motif ne doit pas dépasser 500 caractères."));
    }
}

// The kinds differ in more than length: a line break becomes a space in a Nom, while a Note keeps
// its tabs and line breaks, with "\r\n" reduced to "\n".
TEST(TexteSaisi, EachKindDropsControlsAndKeepsItsOwnLimit) {
    using G = TexteSaisi::Genre;
    const QChar nul(0);
    // 102400 characters, about a hundred times the limit of a note, must get the same ordinary
    // refusal as a text one character too long.
    const QString cent_ko(100 * 1024, QLatin1Char('n'));
    // The escape and bell row splits its literal because a hex escape takes every hex digit that
    // follows: "\x07" written directly before "B" would be read as the single character 0x7B.
    const struct {
        const char* nom;
        QString saisi;
        G genre;
        // The cleaned text, or the refusal when `refus` is set.
        QString propre;
        bool refus;
    } cas[] = {
        {"NUL cuts no name", QStringLiteral("Sav") + nul + QStringLiteral("on"), G::Nom,
         QStringLiteral("Savon"), false},
        {"the right-to-left override", QStringLiteral("Fournisseur ") + QChar(0x202E) + QStringLiteral("ABC"),
         G::Nom, QStringLiteral("Fournisseur ABC"), false},
        {"escape and bell never reach a printer",
         QStringLiteral("A\x1B"
                        "p\x07"
                        "B"),
         G::Nom, QStringLiteral("ApB"), false},
        {"a C1 control", QStringLiteral("x") + QChar(0x85) + QStringLiteral("y"), G::Reference,
         QStringLiteral("xy"), false},
        {"a line break in a name is a space", QStringLiteral("Mme\nNgo"), G::Nom, QStringLiteral("Mme Ngo"),
         false},
        {"a note keeps its lines and tabs", QStringLiteral(" a\r\n\tb "), G::Note, QStringLiteral("a\n\tb"),
         false},
        {"blank once cleaned", QStringLiteral(" \t") + nul + QChar(0x202E) + QStringLiteral(" "), G::Nom,
         QString(), false},
        {"a name of 120", QString(120, QLatin1Char('n')), G::Nom, QString(120, QLatin1Char('n')), false},
        {"a name of 121", QString(121, QLatin1Char('n')), G::Nom,
         QStringLiteral("Le champ ne doit pas dépasser 120 caractères."), true},
        {"a reference of 65", QString(65, QLatin1Char('r')), G::Reference,
         QStringLiteral("Le champ ne doit pas dépasser 64 caractères."), true},
        {"a note of 1 000", QString(1000, QLatin1Char('o')), G::Note, QString(1000, QLatin1Char('o')), false},
        {"a note of 100 kB", cent_ko, G::Note,
         QStringLiteral("Le champ ne doit pas dépasser 1000 caractères."), true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Whichever way exiger ends, the row is checked: a return fails a row marked refus, a
        // throw fails one that is not, and propre is compared on both paths.
        try {
            const QString propre = TexteSaisi::exiger(c.saisi, c.genre, QStringLiteral("Le champ"));
            EXPECT_FALSE(c.refus) << "accepted";
            EXPECT_EQ(propre, c.propre);
        } catch (const ArgumentError& e) {
            EXPECT_TRUE(c.refus) << e.message().toStdString();
            EXPECT_EQ(e.message(), c.propre);
        }
    }
    try {
        // exiger returns an empty text for blank input, as the "blank once cleaned" row shows.
        // exigerRempli refuses it instead, and its last argument is the whole message, with no
        // field name added.
        TexteSaisi::exigerRempli(QStringLiteral("  ") + nul, G::Nom, QStringLiteral("Le nom"),
                                 QStringLiteral("Nom obligatoire."));
        ADD_FAILURE() << "a blank name was accepted";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nom obligatoire."));
    }
}
