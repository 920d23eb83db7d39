#include "ui/lists/list_tile_card.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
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
    EXPECT_FALSE(interface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    interface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activee.count(), 0);

    carte.setActivable(true);
    EXPECT_EQ(interface->role(), QAccessible::Button);
    EXPECT_EQ(interface->text(QAccessible::Name), QStringLiteral("Utilisateurs"));
    EXPECT_TRUE(interface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    interface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activee.count(), 1);
}
