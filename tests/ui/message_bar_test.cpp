/*
 * Exercises the message overlay of a window: its text, kind and place, its hiding after a delay,
 * and its optional button. A message can be sent from any widget inside a window; the bar belongs
 * to the main window and is reused, so a new message replaces the text, action and delay of the
 * one before. The display delay is a static setting shared by the tests, which the fixture
 * shortens and then restores. Several checks wait on the real clock, so their margins depend on
 * that delay.
 */
#include "core/database_exception.h"
#include "core/message_erreur_application_service.h"
#include "core/zelvan_exception.h"
#include "support/test_environment.h"
#include "ui/feedback/message_bar.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace zelvan;

namespace {

class MessageBarTest : public ::testing::Test {
protected:
    // The old delay is read before it is overwritten, since TearDown needs it. At 150 ms, the
    // tests that wait for a bar to hide stay quick.
    void SetUp() override {
        m_previous = MessageBar::displayDurationMs();
        MessageBar::setDisplayDurationMs(150);
    }
    // Runs after a fatal assertion in the test body too, so the short delay does not spread to
    // other tests.
    void TearDown() override { MessageBar::setDisplayDurationMs(m_previous); }

private:
    int m_previous = 0;
};

// A main window whose label sits two levels under the central widget, so that a message sent from
// it has to find its way up to the window. The parent chain owns the widgets, and the raw pointer
// is valid as long as the window lives.
struct Window {
    QMainWindow window;
    QLabel* deepWidget;
    Window() {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        auto* inner = new QWidget;
        layout->addWidget(inner);
        deepWidget = new QLabel(QStringLiteral("page"), inner);
        window.setCentralWidget(central);
        window.resize(800, 600);
        window.show();
    }
};

} // namespace

TEST_F(MessageBarTest, ShowsTheTextAtTheBottomThenHides) {
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    MessageBar::show(w.deepWidget, QStringLiteral("Produit enregistré."), MessageBar::Kind::Success);

    auto* bar = w.window.findChild<MessageBar*>(QStringLiteral("message-bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &w.window) << "one overlay for the whole window";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->accessibleName().isEmpty());
    auto* text = bar->findChild<QLabel*>(QStringLiteral("message-bar-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Produit enregistré."));
    EXPECT_EQ(bar->message(), QStringLiteral("Produit enregistré."));
    EXPECT_EQ(bar->kind(), MessageBar::Kind::Success);
    // QRect::bottom() is top + height - 1, hence the extra 1: in a window 600 high with a margin
    // of 16, the last row of the bar is 583.
    EXPECT_EQ(bar->geometry().bottom(), w.window.height() - 16 - 1) << "at the bottom of the window";
    EXPECT_GT(bar->geometry().top(), w.window.height() / 2);

    // The 2000 ms are only a ceiling for slow machines; the wait ends as soon as the bar hides.
    EXPECT_TRUE(QTest::qWaitFor([bar] { return !bar->isVisible(); }, 2000)) << "hides after its delay";
}

TEST_F(MessageBarTest, OneBarPerWindowAndANewMessageRestartsTheDelay) {
    Window a;
    Window b;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.window));
    MessageBar::show(a.deepWidget, QStringLiteral("premier"));
    // Sent from the window itself instead of the label inside it: both must lead to the same bar.
    MessageBar::show(&a.window, QStringLiteral("second"), MessageBar::Kind::Error);
    EXPECT_EQ(a.window.findChildren<MessageBar*>().size(), 1);
    EXPECT_EQ(MessageBar::of(a.deepWidget, false)->message(), QStringLiteral("second"));
    EXPECT_EQ(MessageBar::of(a.deepWidget, false)->kind(), MessageBar::Kind::Error);
    // With false, of() looks for an existing bar without making one, so a window that has had no
    // message gives null.
    EXPECT_EQ(MessageBar::of(b.deepWidget, false), nullptr) << "the other window has none yet";

    MessageBar* bar = MessageBar::of(&a.window, false);
    // Two waits of 100 ms around a new message: at the check, 200 ms have passed since the earlier
    // message but only 100 since the latest. With a delay of 150 ms, the bar is still visible only
    // if the new message restarted it.
    QTest::qWait(100);
    MessageBar::show(a.deepWidget, QStringLiteral("troisième"));
    QTest::qWait(100);
    EXPECT_TRUE(bar->isVisible()) << "the delay starts again with each message";
    EXPECT_TRUE(QTest::qWaitFor([bar] { return !bar->isVisible(); }, 2000));

    MessageBar::show(nullptr, QStringLiteral("ignored")); // no window: nothing to show, no crash
}

TEST_F(MessageBarTest, ADialogShowsItsMessageOnTheMainWindow) {
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    auto* dialog = new QDialog(&w.window);
    auto* field = new QLabel(QStringLiteral("champ"), dialog);
    dialog->show();
    MessageBar::show(field, QStringLiteral("Client enregistré."));
    // The order matters: the message goes out while the dialog exists, then the dialog is
    // destroyed with all its children. A bar parented to the dialog would vanish with it.
    delete dialog; // closed right after its message

    auto* bar = MessageBar::of(&w.window, false);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->message(), QStringLiteral("Client enregistré."));
}

TEST_F(MessageBarTest, FollowsTheWindowSize) {
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    MessageBar::show(w.deepWidget, QStringLiteral("Synchronisation terminée."));
    auto* bar = MessageBar::of(&w.window, false);
    w.window.resize(1000, 700);
    // A window system may apply a resize later, so the geometry is read only once the new height
    // is in place. The expected bottom is then 700 - 16 - 1 = 683.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.window.height() == 700; }, 1000));
    EXPECT_EQ(bar->geometry().bottom(), 700 - 16 - 1);
    // Half of the 1000 pixel width is 500; one pixel of tolerance absorbs the integer rounding of
    // the centre.
    EXPECT_LE(std::abs(bar->geometry().center().x() - 500), 1) << "centred";
}

// A failure reaches the bar as its user sentence after the caller's prefix, never as the
// text SQLite or a library gave it.
TEST_F(MessageBarTest, FailuresShowTheirUserSentenceAfterThePrefix) {
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    const QString prefixe = QStringLiteral("Enregistrement impossible : ");
    // Three ways to a sentence: a database error gives the fixed text about the database, an
    // application error gives its own message, and a standard exception gives the generic text.
    // Exception pointers let one table hold different types without losing them. The expected
    // sentences are the French ones.
    const struct {
        std::exception_ptr erreur;
        QString attendu;
    } cas[] = {
        {std::make_exception_ptr(
             DatabaseException(QStringLiteral("UNIQUE constraint failed: produits.code"), 2067)),
         MessageErreurApplicationService::messageBaseIndisponible(QStringLiteral("fr"))},
        {std::make_exception_ptr(StateError(QStringLiteral("Quantité invalide."))),
         QStringLiteral("Quantité invalide.")},
        {std::make_exception_ptr(std::runtime_error("std::bad_variant_access")),
         MessageErreurApplicationService::messageGenerique(QStringLiteral("fr"))},
    };
    // The same bar serves all the rows, so each failure must also replace the text of the previous
    // one.
    for (const auto& c : cas) {
        MessageBar::showFailure(w.deepWidget, prefixe, c.erreur);
        MessageBar* bar = MessageBar::of(w.deepWidget, false);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->message(), prefixe + c.attendu);
        EXPECT_EQ(bar->kind(), MessageBar::Kind::Error);
    }
}

// A bar may carry one action: its button reads the action's text to screen readers, runs
// the action once and closes the bar. The next message drops it, and a message given an
// empty text or no callback has no button.
TEST_F(MessageBarTest, ActionButtonRunsOnceAndClosesTheBar) {
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    int ouvertures = 0;
    MessageBar::showWithAction(
        w.deepWidget, QStringLiteral("Une caisse ouverte est requise pour un paiement en espèces."),
        MessageBar::Kind::Error, QStringLiteral("Ouvrir la caisse"), [&] { ++ouvertures; });
    MessageBar* bar = MessageBar::of(&w.window, false);
    ASSERT_NE(bar, nullptr);
    QPushButton* bouton = bar->actionButton();
    ASSERT_NE(bouton, nullptr);
    EXPECT_TRUE(bouton->isVisible());
    EXPECT_EQ(bouton->text(), QStringLiteral("Ouvrir la caisse"));
    EXPECT_EQ(bouton->accessibleName(), QStringLiteral("Ouvrir la caisse"));
    EXPECT_EQ(bar->actionText(), QStringLiteral("Ouvrir la caisse"));
    // The button's geometry is relative to its parent; moving it by the bar's position brings it
    // into the window's coordinates, in which the bar's own geometry is given.
    EXPECT_TRUE(bar->geometry().contains(bouton->geometry().translated(bar->pos()))) << "inside the bar";

    QTest::mouseClick(bouton, Qt::LeftButton);
    EXPECT_EQ(ouvertures, 1);
    EXPECT_FALSE(bar->isVisible());
    // click() does not need a visible button, so this shows that the action itself is gone and not
    // merely out of reach.
    bouton->click();
    EXPECT_EQ(ouvertures, 1) << "a closed bar runs nothing";

    // This action is never run: the ordinary message that follows must discard it. The button
    // pointer taken earlier is still used because the bar keeps its button from one message to the
    // next.
    MessageBar::showWithAction(w.deepWidget, QStringLiteral("a"), MessageBar::Kind::Error,
                               QStringLiteral("Ouvrir"), [&] { ++ouvertures; });
    MessageBar::show(w.deepWidget, QStringLiteral("Vente VTE-1 enregistrée."), MessageBar::Kind::Success);
    EXPECT_FALSE(bouton->isVisible());
    EXPECT_TRUE(bar->actionText().isEmpty());
    bouton->click();
    EXPECT_EQ(ouvertures, 1) << "the replaced message's action is gone";

    // Each row lacks one half of an action, the text or the callback. The message must still
    // appear, just without a button, even though the bar has carried one before.
    const struct {
        QString texte;
        std::function<void()> action;
    } sansBouton[] = {{QString(), [&] { ++ouvertures; }}, {QStringLiteral("Ouvrir"), {}}};
    for (const auto& c : sansBouton) {
        MessageBar::showWithAction(w.deepWidget, QStringLiteral("b"), MessageBar::Kind::Error, c.texte,
                                   c.action);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_FALSE(bouton->isVisible()) << c.texte.toStdString();
    }
}

// From the keyboard: the button takes the focus with Tab like any control, Space runs the
// action, and the bar does not go away while its button holds the focus.
TEST_F(MessageBarTest, ActionIsReachedAndRunFromTheKeyboard) {
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    int ouvertures = 0;
    MessageBar::showWithAction(w.deepWidget, QStringLiteral("Open register required."),
                               MessageBar::Kind::Error, QStringLiteral("Open register"),
                               [&] { ++ouvertures; });
    MessageBar* bar = MessageBar::of(&w.window, false);
    QPushButton* bouton = bar->actionButton();
    EXPECT_EQ(bouton->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // A widget has the keyboard focus only in an active window, so activation is asked for first
    // and the focus is waited for, not assumed.
    w.window.activateWindow();
    bouton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bouton->hasFocus(); }, 1000));
    // With the fixture's 150 ms this waits 300 ms, twice the delay, long enough for an ordinary
    // bar to have hidden.
    QTest::qWait(MessageBar::displayDurationMs() + 150);
    EXPECT_TRUE(bar->isVisible()) << "kept while the button has the focus";
    QTest::keyClick(bouton, Qt::Key_Space);
    EXPECT_EQ(ouvertures, 1);
    EXPECT_FALSE(bar->isVisible());
}

// A message shown until closed outlives the delay, also after its button had the focus; its
// button closes it, and the next ordinary message has the delay again.
TEST_F(MessageBarTest, AMessageShownUntilClosedStaysUntilItsButton) {
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // No callback is given here: the button has nothing to run and only closes the bar.
    MessageBar::showUntilClosed(w.deepWidget,
                                QStringLiteral("La vente en cours avant l’arrêt n’a pas été enregistrée."),
                                MessageBar::Kind::Warning, QStringLiteral("Fermer"));
    MessageBar* bar = MessageBar::of(&w.window, false);
    ASSERT_NE(bar, nullptr);
    QPushButton* bouton = bar->actionButton();
    EXPECT_TRUE(bouton->isVisible());
    EXPECT_EQ(bar->actionText(), QStringLiteral("Fermer"));
    // Three delays, 450 ms with the fixture's setting; taken from the setting so that the wait
    // still exceeds the delay if the fixture changes.
    QTest::qWait(3 * MessageBar::displayDurationMs());
    EXPECT_TRUE(bar->isVisible()) << "no delay closes it";

    bouton->setFocus();
    w.deepWidget->setFocus();
    QTest::qWait(3 * MessageBar::displayDurationMs());
    EXPECT_TRUE(bar->isVisible()) << "losing the focus starts no delay";

    QTest::mouseClick(bouton, Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());

    // The bar is reused, so staying until closed must belong to the message and not to the bar;
    // otherwise this one would never hide.
    MessageBar::show(w.deepWidget, QStringLiteral("Produit enregistré."));
    EXPECT_TRUE(QTest::qWaitFor([bar] { return !bar->isVisible(); }, 2000))
        << "an ordinary message has its delay";
}
