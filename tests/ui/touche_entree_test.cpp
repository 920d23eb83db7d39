/*
 * Sends Enter key presses to single buttons and counts their clicked signals. The first test walks
 * a table where a row gives a widget, a key, its modifiers and the number of clicks wanted, with a
 * new page for each row. The second puts a filter on the whole application so that the key is
 * taken before the button gets it, then removes the filter and presses again to show that the same
 * button does answer.
 */
#include "ui/forms/zelvan_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Stands for the scanner's listener: an application filter installed after start-up that
// takes the Enter ending a scan.
class FiltreScanner : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        // Only Key_Return is taken: the keypad's Key_Enter is another key code and passes through.
        // Returning true ends the delivery, so neither the button nor a filter installed earlier
        // on the application gets the key.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) {
            ++vus;
            return true;
        }
        return false;
    }
    int vus = 0;
};

} // namespace

// Enter presses the focused push or tool button once, on a page as in a dialog, and leaves
// every other widget and every modified Enter alone.
TEST(ToucheEntree, PressesTheFocusedButtonOnceAndNothingElse) {
    const struct {
        const char* nom;
        std::function<QAbstractButton*()> creer;
        Qt::Key touche;
        Qt::KeyboardModifiers modificateurs;
        bool actif;
        int attendu;
    } cas[] = {
        {"plain push button, Return", [] { return new QPushButton(QStringLiteral("Ventes")); },
         Qt::Key_Return, Qt::NoModifier, true, 1},
        {"plain push button, keypad Enter", [] { return new QPushButton(QStringLiteral("Ventes")); },
         Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {"tool button", [] { return new QToolButton; }, Qt::Key_Return, Qt::NoModifier, true, 1},
        {"the kit's button, once not twice",
         [] { return new ZelvanButton(ZelvanButton::Genre::Plein, QStringLiteral("Encaisser")); },
         Qt::Key_Return, Qt::NoModifier, true, 1},
        {"shift and Enter", [] { return new QPushButton(QStringLiteral("Ventes")); }, Qt::Key_Return,
         Qt::ShiftModifier, true, 0},
        {"a disabled button", [] { return new QPushButton(QStringLiteral("Ventes")); }, Qt::Key_Return,
         Qt::NoModifier, false, 0},
        {"a check box", [] { return new QCheckBox(QStringLiteral("Accepter")); }, Qt::Key_Return,
         Qt::NoModifier, true, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        QWidget page;
        auto* disposition = new QVBoxLayout(&page);
        QAbstractButton* bouton = c.creer();
        disposition->addWidget(bouton);
        page.show();
        bouton->setFocus();
        // Disabled only after setFocus, which does nothing on a disabled widget. keyClick sends
        // the key straight to bouton, so the disabled row still delivers a real key press.
        bouton->setEnabled(c.actif);
        int clics = 0;
        QObject::connect(bouton, &QAbstractButton::clicked, [&clics] { ++clics; });
        const bool coche = bouton->isChecked();
        QTest::keyClick(bouton, c.touche, c.modificateurs);
        EXPECT_EQ(clics, c.attendu);
        EXPECT_EQ(bouton->isChecked(), coche);
    }
}

TEST(ToucheEntree, TheScannersListenerStillSeesTheEnterFirst) {
    QWidget page;
    auto* bouton = new QPushButton(QStringLiteral("Caisse Pro"), &page);
    page.show();
    bouton->setFocus();
    int clics = 0;
    QObject::connect(bouton, &QAbstractButton::clicked, [&clics] { ++clics; });
    FiltreScanner scanner;
    // Qt runs the filter installed last first, so this one comes ahead of those already on the
    // application.
    qApp->installEventFilter(&scanner);
    QTest::keyClick(bouton, Qt::Key_Return);
    qApp->removeEventFilter(&scanner);
    EXPECT_EQ(scanner.vus, 1);
    EXPECT_EQ(clics, 0);
    QTest::keyClick(bouton, Qt::Key_Return);
    EXPECT_EQ(clics, 1);
}
