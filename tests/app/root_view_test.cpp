#include "app/zelvan_stock_pro.h"
#include "core/app_settings_service.h"
#include "core/langue_active.h"
#include "lan/ui/lan_application_binding.h"
#include "support/services_de_test.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/theme/color_scheme.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {
// A page that shows one inline pair, the way real pages do.
class PageBonjour : public Page {
public:
    PageBonjour() {
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("bonjour"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_label);
        connectRetranslation();
    }
    QLabel* m_label;
    int retranslations = 0;

protected:
    void retranslate() override {
        ++retranslations;
        m_label->setText(selon(QStringLiteral("Bonjour"), QStringLiteral("Hello")));
    }
};

class RootViewTest : public ::testing::Test {
protected:
    // First member: built before, and gone after, every page of the test.
    zelvan::test::ServicesDeTest services;
};
} // namespace

TEST_F(RootViewTest, TitleAndFirstRouteInsideTheBinding) {
    auto* page = new PageBonjour;
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(), [page] { return page; });
    EXPECT_EQ(root.windowTitle(), QStringLiteral("ZelVan Rozududu"));
    ASSERT_EQ(root.navigator()->depth(), 1);
    EXPECT_EQ(root.navigator()->current(), page);
    EXPECT_NE(qobject_cast<LanApplicationBinding*>(page->parentWidget()), nullptr);
}

TEST_F(RootViewTest, EmptyRouteIsWrappedAsAnEmptyView) {
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages());
    ASSERT_EQ(root.navigator()->depth(), 1);
    QWidget* content = root.navigator()->current();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size(), QSize(0, 0));
    EXPECT_NE(qobject_cast<LanApplicationBinding*>(content->parentWidget()), nullptr);
}

TEST_F(RootViewTest, LanguageChangeRedrawsEveryOpenPageInPlace) {
    auto* first = new PageBonjour;
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(), [first] { return first; });
    auto* second = new PageBonjour;
    root.navigator()->push(second);
    EXPECT_EQ(first->m_label->text(), QStringLiteral("Bonjour"));
    LangueActive::notifier().setValue(QStringLiteral("en"));
    EXPECT_EQ(first->m_label->text(), QStringLiteral("Hello"));
    EXPECT_EQ(second->m_label->text(), QStringLiteral("Hello"));
    EXPECT_EQ(root.navigator()->depth(), 2);
    LangueActive::notifier().setValue(QStringLiteral("fr"));
    EXPECT_EQ(second->m_label->text(), QStringLiteral("Bonjour"));
}

TEST_F(RootViewTest, ThemeNotifierSwitchesTheApplicationPalette) {
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages());
    zelvan::test::servicesCourants().core().reglages().themeNotifier().setValue(ThemeMode::Dark);
    EXPECT_TRUE(root.schemeSombreActif());
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    zelvan::test::servicesCourants().core().reglages().themeNotifier().setValue(ThemeMode::Light);
    EXPECT_FALSE(root.schemeSombreActif());
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
}

TEST(RootViewScheme, ModeAndSystemGiveScheme) {
    struct Case {
        ThemeMode mode;
        bool systemDark;
        bool dark;
    };
    for (const Case c : {Case{ThemeMode::Light, true, false}, Case{ThemeMode::Dark, false, true},
                         Case{ThemeMode::System, true, true}, Case{ThemeMode::System, false, false}}) {
        EXPECT_EQ(ZelvanStockPro::schemeSombre(c.mode, c.systemDark), c.dark);
    }
}

TEST(ColorSchemeFromSeed, BothSchemesComeFromTheBlueSeed) {
    const auto light = ColorScheme::fromSeed(ColorScheme::seedColor, false);
    const auto dark = ColorScheme::fromSeed(ColorScheme::seedColor, true);
    const int seedHue = QColor::fromRgba(ColorScheme::seedColor).hslHue();
    EXPECT_NEAR(light.primary.hslHue(), seedHue, 2);
    EXPECT_NEAR(dark.primary.hslHue(), seedHue, 2);
    EXPECT_GT(light.surface.lightness(), 200);
    EXPECT_LT(dark.surface.lightness(), 50);
    // Text stays readable on its surface.
    EXPECT_GT(std::abs(light.onSurface.lightness() - light.surface.lightness()), 150);
    EXPECT_GT(std::abs(dark.onSurface.lightness() - dark.surface.lightness()), 150);
}
