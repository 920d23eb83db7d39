/*
 * Checks what the settings service makes of stored theme and language texts at load time, how it
 * reads a raw key, and when the notifiers signal a change. The two parameterised suites share one
 * path: seed a row in a database of their own, set a notifier to a starting value, run the loader,
 * then compare both the notifier and the row. The row has to be in place before the loader runs,
 * since the loader carries the text to the notifier. The last two tests cover an untouched text
 * read through lire and a notifier set to the value it already holds.
 */
#include "core/app_settings_service.h"
#include "support/collaborateurs_de_test.h"
#include "support/test_database.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::DatabaseTest;

namespace {
// Writes straight to the table, so a case depends on no saver of the service and can hold any
// text, even one the loader will not recognise.
void stocker(DatabaseConnection& db, const QString& cle, const QString& valeur) {
    db.rawInsert(
        QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
        {cle, valeur, QStringLiteral("2026-12-15T08:00:00.000")});
}

struct ThemeCase {
    // nullopt means that no row is written at all.
    std::optional<QString> stored;
    ThemeMode expected;
};
struct LangueCase {
    std::optional<QString> stored;
    QString expected;
};
// googletest finds this overload by argument-dependent lookup and uses it to show the stored text
// in its messages.
void PrintTo(const ThemeCase& c, std::ostream* os) {
    *os << (c.stored ? c.stored->toStdString() : "<absent>");
}
void PrintTo(const LangueCase& c, std::ostream* os) {
    *os << (c.stored ? c.stored->toStdString() : "<absent>");
}
} // namespace

class ThemeReading : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(ThemeReading, StoredThemeGivesMode) {
    zelvan::test::TestDatabase base;
    if (GetParam().stored) {
        stocker(base.db(), QStringLiteral("apparence.theme"), *GetParam().stored);
    }
    zelvan::test::ReglagesDeTest avecReglages(base.helper());
    AppSettingsService& settings = avecReglages.reglages;
    settings.themeNotifier().setValue(ThemeMode::Light); // a value the load must overwrite
    settings.chargerTheme();
    EXPECT_EQ(settings.themeNotifier().value(), GetParam().expected);
    // Nothing is rewritten at start-up.
    EXPECT_EQ(settings.lire(QStringLiteral("apparence.theme")), GetParam().stored);
}

// The match is exact and case-sensitive: "sombre" gives Dark, while "Sombre" and an absent key
// both give System.
INSTANTIATE_TEST_SUITE_P(Cases, ThemeReading,
                         ::testing::Values(ThemeCase{std::nullopt, ThemeMode::System},
                                           ThemeCase{QStringLiteral("systeme"), ThemeMode::System},
                                           ThemeCase{QStringLiteral("clair"), ThemeMode::Light},
                                           ThemeCase{QStringLiteral("sombre"), ThemeMode::Dark},
                                           ThemeCase{QStringLiteral("Sombre"), ThemeMode::System},
                                           ThemeCase{QStringLiteral("Clair"), ThemeMode::System},
                                           ThemeCase{QStringLiteral(""), ThemeMode::System}));

class LangueReading : public ::testing::TestWithParam<LangueCase> {};

TEST_P(LangueReading, StoredLanguageGivesCode) {
    zelvan::test::TestDatabase base;
    if (GetParam().stored) {
        stocker(base.db(), QStringLiteral("apparence.langue"), *GetParam().stored);
    }
    zelvan::test::ReglagesDeTest avecReglages(base.helper());
    AppSettingsService& settings = avecReglages.reglages;
    // "xx" is no expected result, so a load that left the notifier alone would fail in each case.
    settings.languageNotifier().setValue(QStringLiteral("xx"));
    settings.chargerLangue();
    EXPECT_EQ(settings.languageNotifier().value(), GetParam().expected);
    EXPECT_EQ(settings.lire(QStringLiteral("apparence.langue")), GetParam().stored);
}

// "EN" and "de" both come out as "fr", while their rows keep the original text.
INSTANTIATE_TEST_SUITE_P(Cases, LangueReading,
                         ::testing::Values(LangueCase{std::nullopt, QStringLiteral("fr")},
                                           LangueCase{QStringLiteral("fr"), QStringLiteral("fr")},
                                           LangueCase{QStringLiteral("en"), QStringLiteral("en")},
                                           LangueCase{QStringLiteral("EN"), QStringLiteral("fr")},
                                           LangueCase{QStringLiteral("de"), QStringLiteral("fr")},
                                           LangueCase{QStringLiteral(""), QStringLiteral("fr")}));

TEST_F(DatabaseTest, LireGivesNothingThenTheStoredTextUntrimmed) {
    zelvan::test::ReglagesDeTest avecReglages(base.helper());
    AppSettingsService& settings = avecReglages.reglages;
    EXPECT_EQ(settings.lire(QStringLiteral("boutique.nom")), std::nullopt);
    stocker(base.db(), QStringLiteral("boutique.nom"), QStringLiteral("  Chez Awa  "));
    EXPECT_EQ(settings.lire(QStringLiteral("boutique.nom")), QStringLiteral("  Chez Awa  "));
}

TEST(Notifiers, SameValueTellsNoListener) {
    LanguageNotifier langue;
    QSignalSpy spy(&langue, &LanguageNotifier::changed);
    // A new LanguageNotifier already holds "fr", so this call is no change and the spy stays at 0.
    langue.setValue(QStringLiteral("fr"));
    EXPECT_EQ(spy.count(), 0);
    langue.setValue(QStringLiteral("en"));
    EXPECT_EQ(spy.count(), 1);
    ThemeModeNotifier theme;
    QSignalSpy themeSpy(&theme, &ThemeModeNotifier::changed);
    theme.setValue(ThemeMode::System);
    // Two calls but one signal: System is the starting value, so the move to Dark alone counts.
    theme.setValue(ThemeMode::Dark);
    EXPECT_EQ(themeSpy.count(), 1);
}
