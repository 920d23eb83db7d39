/*
 * Checks that a choice dialog hands its callback a single answer, that of the first button
 * activated, even when more activations follow. For each row of a table, a fresh dialog with two
 * choices is opened with a callback that appends to a list, and the buttons named by the row are
 * clicked in order. The event loop then gets a turn before the list is read, so an answer
 * delivered late is counted too.
 */
#include "support/test_environment.h"
#include "ui/feedback/choice_dialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zelvan;

TEST(ChoiceDialog, AnswersOnceHoweverOftenAButtonIsActivated) {
    // Two presses before the dialog goes (a key repeat, an accessibility action), then a
    // press on another button: one answer, the first.
    const struct {
        const char* nom;
        QStringList presses;
        int attendu;
    } cas[] = {
        {"one press", {QStringLiteral("valider")}, 1},
        {"the same button twice", {QStringLiteral("valider"), QStringLiteral("valider")}, 1},
        {"then the other one", {QStringLiteral("valider"), QStringLiteral("retour")}, 1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        QWidget parent;
        auto* dialogue = new ChoiceDialog(QStringLiteral("Confirmer"), QStringLiteral("Valider ?"), &parent);
        dialogue->ajouterChoix(QStringLiteral("retour"), QStringLiteral("Retour"),
                               ZelvanButton::Genre::Contour, std::nullopt, 0);
        dialogue->ajouterChoix(QStringLiteral("valider"), QStringLiteral("Valider"),
                               ZelvanButton::Genre::Plein, std::nullopt, c.attendu);
        QList<std::optional<int>> reponses;
        QPointer<ChoiceDialog> garde(dialogue);
        dialogue->ouvrir([&](std::optional<int> choix) { reponses << choix; });
        for (const QString& nom : c.presses) {
            // A click may already have destroyed the dialog; the guard is then null and the lookup
            // is not tried on a dead object.
            if (!garde)
                break;
            auto* bouton = dialogue->findChild<QAbstractButton*>(nom);
            ASSERT_NE(bouton, nullptr);
            bouton->click();
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(reponses.size(), 1);
        EXPECT_EQ(reponses.first(), std::optional<int>(c.attendu));
    }
}
