#include "ui/lists/card_list_view.h"
#include "ui/lists/list_tile_card.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;

// An activable card is a button with a press action for assistive technology; pressing it
// through that action activates it as a click does. A card that is not activable offers no
// press.
TEST(ListTileCardAccessibility, ActivableCardsAreButtonsWithAPressAction) {
    ListTileCard carte;
    carte.setTitre(QStringLiteral("Utilisateurs"));
    QSignalSpy activee(&carte, &ListTileCard::active);

    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&carte);
    ASSERT_NE(interface, nullptr);
    EXPECT_NE(interface->role(), QAccessible::Button);
    ASSERT_NE(interface->actionInterface(), nullptr);
    EXPECT_FALSE(
        interface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    interface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activee.count(), 0);

    carte.setActivable(true);
    EXPECT_EQ(interface->role(), QAccessible::Button);
    EXPECT_EQ(interface->text(QAccessible::Name), QStringLiteral("Utilisateurs"));
    EXPECT_TRUE(
        interface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    interface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activee.count(), 1);
}

// The list's loading, error and empty pages share one stack with the cards: a single card keeps
// its own height rather than stretching to the height of the error page (with its retry
// button), and the first card's height does not change when a second one joins it.
TEST(ListTileCardInAList, ASingleCardKeepsItsOwnHeight) {
    CardListView liste(820);
    liste.resize(900, 700);
    auto carte = [](const QString& titre) {
        auto* c = new ListTileCard;
        c->setTitre(titre);
        c->setSousTitre(QStringLiteral("15/12/2026 19:54 • 2 vente(s) • Bénéfice : 300 FCFA"));
        return c;
    };
    liste.afficherErreur(
        QStringLiteral("Impossible de charger la liste, une phrase assez longue pour deux lignes."),
        QStringLiteral("Réessayer"));
    auto* premiere = carte(QStringLiteral("VTE-1"));
    liste.afficherElements({premiere});
    liste.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&liste));
    QApplication::processEvents();
    const int seule = premiere->height();
    EXPECT_LE(seule, premiere->sizeHint().height() + 1);

    auto* seconde = carte(QStringLiteral("VTE-2"));
    liste.ajouterElements({seconde});
    QApplication::processEvents();
    EXPECT_EQ(premiere->height(), seule);
    EXPECT_EQ(seconde->height(), seule);
}
