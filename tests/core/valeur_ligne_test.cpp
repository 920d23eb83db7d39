/*
 * Checks two ways of reading one value from a row held as a QVariantMap. ValeurLigne::decimal is
 * lenient and returns a fallback when it cannot read a number. The Stricte readers throw an
 * ArgumentError on a wrong type, even in their optional forms, which give nullopt just for a null
 * or missing value.
 */
#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

// ligne(QVariant()) holds the key with a null value, unlike an empty map, where the key is absent.
QVariantMap ligne(const QVariant& valeur) {
    return QVariantMap{{QStringLiteral("v"), valeur}};
}

const QString kCle = QStringLiteral("v");

TEST(ValeurLigneDecimal, ReadsAnyNumberAndFallsBackOnNullMissingOrUnreadable) {
    struct Cas {
        const char* nom;
        QVariantMap ligne;
        double attendu;
    };
    // The fallback is -1.0 because 0.0 could also come from a failed conversion.
    const Cas cas[] = {
        {"real", ligne(2.5), 2.5},
        {"integer", ligne(qint64{7}), 7.0},
        {"numeric text", ligne(QStringLiteral("1.25")), 1.25},
        {"null", ligne(QVariant()), -1.0},
        {"missing", QVariantMap{}, -1.0},
        {"unreadable text", ligne(QStringLiteral("abc")), -1.0},
    };
    for (const auto& c : cas) {
        EXPECT_DOUBLE_EQ(ValeurLigne::decimal(c.ligne, kCle, -1.0), c.attendu) << c.nom;
    }
    EXPECT_DOUBLE_EQ(ValeurLigne::decimal(QVariantMap{}, kCle), 0.0);
}

TEST(ValeurLigneStricte, RefusesAMissingValueOrAnotherTypeAndNamesTheKey) {
    using S = ValeurLigne::Stricte;
    // An integer is accepted as a decimal, but 2.5 is refused as an integer below.
    EXPECT_DOUBLE_EQ(S::decimalRequis(ligne(qint64{3}), kCle), 3.0);
    EXPECT_EQ(S::entierRequis(ligne(qint64{3}), kCle), 3);
    EXPECT_EQ(S::texteRequis(ligne(QStringLiteral("ok")), kCle), QStringLiteral("ok"));
    EXPECT_EQ(S::entierOptionnel(ligne(QVariant()), kCle), std::nullopt);
    EXPECT_EQ(S::decimalOptionnel(QVariantMap{}, kCle), std::nullopt);
    EXPECT_EQ(S::texteOptionnel(ligne(QVariant()), kCle), std::nullopt);

    // A real where an id is expected, a text where money is expected, a number where a text
    // is expected: each is a broken row.
    EXPECT_THROW(S::entierRequis(ligne(2.5), kCle), ArgumentError);
    EXPECT_THROW(S::entierOptionnel(ligne(2.5), kCle), ArgumentError);
    // Numeric text is refused here, though the lenient reader turns "1.25" into a number.
    EXPECT_THROW(S::decimalRequis(ligne(QStringLiteral("12")), kCle), ArgumentError);
    EXPECT_THROW(S::decimalOptionnel(ligne(QStringLiteral("12")), kCle), ArgumentError);
    EXPECT_THROW(S::texteRequis(ligne(qint64{12}), kCle), ArgumentError);
    EXPECT_THROW(S::texteOptionnel(ligne(qint64{12}), kCle), ArgumentError);
    EXPECT_THROW(S::decimalRequis(QVariantMap{}, kCle), ArgumentError);
    try {
        // A long key is used because "v" could appear in the message by chance.
        S::texteRequis(QVariantMap{}, QStringLiteral("dateOuverture"));
        ADD_FAILURE() << "a missing text was accepted";
    } catch (const ArgumentError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("dateOuverture")));
    }
}

} // namespace
} // namespace zelvan
