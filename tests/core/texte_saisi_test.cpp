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
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(TexteSaisi::nettoyer(c.saisi), c.propre);
    }
}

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
        EXPECT_EQ(e.message(), QStringLiteral("Le motif ne doit pas dépasser 500 caractères."));
    }
}
