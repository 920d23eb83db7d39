/*
 * Drives a Navigator over a bare QStackedWidget and checks the depth, the current page and the
 * result callback after pushes, a pop and replacements.
 */
#include "ui/navigator.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace zelvan;

TEST(Navigator, PushPopHandsTheResultBack) {
    QStackedWidget stack;
    Navigator nav(&stack);
    nav.push(new QLabel(QStringLiteral("a")));
    QVariant received;
    auto* detail = new QLabel(QStringLiteral("b"));
    nav.push(detail, [&](const QVariant& r) { received = r; });
    EXPECT_EQ(Navigator::of(detail), &nav);
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_TRUE(nav.pop(42));
    // No event loop runs in between, so pop must call the callback before it returns.
    EXPECT_EQ(received.toInt(), 42);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_FALSE(nav.pop()) << "the first route is never popped";
}

TEST(Navigator, ReplaceAndRemoveAll) {
    QStackedWidget stack;
    Navigator nav(&stack);
    nav.push(new QLabel(QStringLiteral("a")));
    nav.push(new QLabel(QStringLiteral("b")));
    auto* c = new QLabel(QStringLiteral("c"));
    nav.pushReplacement(c);
    // The replacement takes the place of b above a, so the depth stays 2.
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.current(), c);
    auto* d = new QLabel(QStringLiteral("d"));
    nav.pushAndRemoveAll(d);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.current(), d);
    EXPECT_EQ(stack.currentWidget(), d);
}
