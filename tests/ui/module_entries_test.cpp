/*
 * Checks the registry behind the hub cards and the navigation entries: the order it lists them in,
 * what it refuses, and what the application puts in it. Each test fills a registry of its own, so
 * nothing carries over between them. Two tests use small entries built here; the last one runs the
 * real registration function and reads both lists back.
 */
#include "app/entrees_modules_application.h"
#include "ui/module_entries.h"

#include <QSet>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace zelvan;

namespace {

// An entry the registry accepts when the identifier is new and not empty; a test that expects a
// refusal spoils one thing in it.
EntreeModule entree(int position, const QString& identifiant) {
    EntreeModule e;
    e.position = position;
    e.identifiant = identifiant;
    e.titreFr = identifiant;
    e.titreEn = identifiant;
    e.ouvrir = [](PageServices&, QWidget*) -> QWidget* { return nullptr; };
    return e;
}

QStringList identifiants(const QList<EntreeModule>& liste) {
    QStringList ids;
    for (const auto& e : liste) {
        ids << e.identifiant;
    }
    return ids;
}

} // namespace

TEST(EntreesModules, ListsEntriesByPositionThenIdentifierWhateverTheRegistrationOrder) {
    EntreesModules modules;
    // Registered as c, b, a with 300 used twice: sorting by position alone could leave c before a,
    // so only the identifier gives b, a, c.
    modules.ajouterReglage(entree(300, QStringLiteral("c")));
    modules.ajouterReglage(entree(100, QStringLiteral("b")));
    modules.ajouterReglage(entree(300, QStringLiteral("a")));
    modules.ajouterNavigation(entree(5, QStringLiteral("n")));
    EXPECT_EQ(identifiants(modules.reglages()),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(identifiants(modules.navigation()), QStringList{QStringLiteral("n")});
}

TEST(EntreesModules, RefusesAnEntryWithoutIdentifierWithoutOpeningOrTwice) {
    EntreesModules modules;
    modules.ajouterReglage(entree(1, QStringLiteral("settings-entry-x")));
    EXPECT_THROW(modules.ajouterReglage(entree(2, QStringLiteral("settings-entry-x"))), std::logic_error);
    EXPECT_THROW(modules.ajouterReglage(entree(3, QString())), std::logic_error);
    EntreeModule sansOuverture = entree(4, QStringLiteral("settings-entry-y"));
    // The identifier is new and the titles are set, so only the missing opening can cause the
    // refusal.
    sansOuverture.ouvrir = nullptr;
    EXPECT_THROW(modules.ajouterReglage(sansOuverture), std::logic_error);
    // A refused entry must leave the list as it was.
    EXPECT_EQ(modules.reglages().size(), 1);
    // The two lists are apart: one identifier may serve a hub card and a navigation entry.
    EXPECT_NO_THROW(modules.ajouterNavigation(entree(1, QStringLiteral("settings-entry-x"))));
}

// What the program registers: each list has one entry per position (so no two subsystems
// fight over a place, and the order is the one chosen), and every entry has both titles.
TEST(EntreesModules, TheApplicationsEntriesHaveTheirOwnPlacesAndBothTitles) {
    EntreesModules modules;
    ASSERT_NO_THROW(enregistrerEntreesModules(modules));
    // With an empty list the loops below would pass without checking anything.
    ASSERT_FALSE(modules.reglages().isEmpty());
    ASSERT_FALSE(modules.navigation().isEmpty());
    for (const auto& liste : {modules.reglages(), modules.navigation()}) {
        // A new set for each list: a hub card and a navigation entry may share a position.
        QSet<int> positions;
        for (const auto& e : liste) {
            EXPECT_FALSE(positions.contains(e.position))
                << "two entries at " << e.position << ": " << e.identifiant.toStdString();
            positions.insert(e.position);
            EXPECT_FALSE(e.titreFr.isEmpty()) << e.identifiant.toStdString();
            EXPECT_FALSE(e.titreEn.isEmpty()) << e.identifiant.toStdString();
        }
    }
}
