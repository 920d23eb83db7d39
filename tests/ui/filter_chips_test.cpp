/*
 * Checks that a chip chosen by mouse, keyboard or accessibility action emits its value once, and
 * that a value set from code emits nothing. A small helper builds three chips with the first one
 * selected and records the signal in a spy. The first test keeps adding to that one record, so its
 * steps depend on their order and end with four entries.
 */
#include "ui/lists/filter_chips.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

struct RangeeChips {
    FilterChips chips{QStringLiteral("filtre-")};
    // Declared after the chips because members are built in order and the spy needs a live object
    // to connect to. It already listens while the constructor sets the options and the first
    // value, so a signal sent there would show up in the record.
    QSignalSpy choix{&chips, &FilterChips::valeurChoisie};

    RangeeChips() {
        chips.setOptions({{QStringLiteral("Toutes"), QStringLiteral("toutes")},
                          {QStringLiteral("Ouvertes"), QStringLiteral("ouvertes")},
                          {QStringLiteral("Soldées"), QStringLiteral("soldees")}});
        chips.setValeur(QStringLiteral("toutes"));
        chips.show();
    }
    QPushButton* chip(const char* valeur) { return chips.chip(QString::fromLatin1(valeur)); }
    // The first argument of each recorded signal, in order of emission.
    QStringList dits() const {
        QStringList valeurs;
        for (const QList<QVariant>& appel : choix)
            valeurs << appel.at(0).toString();
        return valeurs;
    }
};

// Each way of choosing a chip tells the choice once: the mouse, the keyboard, an assistive
// technology's toggle, and a tap on the chip already chosen (the same list asked again).
TEST(FilterChipsTest, EveryWayOfChoosingAChipTellsItOnce) {
    RangeeChips r;
    QTest::mouseClick(r.chip("ouvertes"), Qt::LeftButton);
    EXPECT_EQ(r.dits(), QStringList{QStringLiteral("ouvertes")});

    r.chip("soldees")->setFocus();
    QTest::keyClick(r.chip("soldees"), Qt::Key_Space);
    EXPECT_EQ(r.dits(), (QStringList{QStringLiteral("ouvertes"), QStringLiteral("soldees")}));

    QAccessibleInterface* acces = QAccessible::queryAccessibleInterface(r.chip("toutes"));
    ASSERT_NE(acces, nullptr);
    ASSERT_NE(acces->actionInterface(), nullptr);
    // Uses whichever action the interface lists first, so the test does not rely on a particular
    // action name.
    const QStringList actions = acces->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    acces->actionInterface()->doAction(actions.first());
    EXPECT_EQ(r.dits(),
              (QStringList{QStringLiteral("ouvertes"), QStringLiteral("soldees"), QStringLiteral("toutes")}));
    EXPECT_EQ(r.chips.valeur().toString(), QStringLiteral("toutes"));
    EXPECT_TRUE(r.chip("toutes")->isChecked());
    EXPECT_FALSE(r.chip("soldees")->isChecked());

    // This chip is already checked. A plain checkable button would uncheck on such a click; here
    // it must stay checked and still add a fourth entry.
    QTest::mouseClick(r.chip("toutes"), Qt::LeftButton);
    EXPECT_EQ(r.dits().size(), 4);
    EXPECT_EQ(r.dits().last(), QStringLiteral("toutes"));
    EXPECT_TRUE(r.chip("toutes")->isChecked());
}

// Setting the value from the page moves the selection and tells nothing.
TEST(FilterChipsTest, AValueSetByThePageTellsNothing) {
    RangeeChips r;
    r.chips.setValeur(QStringLiteral("soldees"));
    EXPECT_TRUE(r.chip("soldees")->isChecked());
    EXPECT_FALSE(r.chip("toutes")->isChecked());
    EXPECT_TRUE(r.dits().isEmpty());
}

} // namespace
