/*
 * Drives the appearance, language and consent pages inside a shown root window and checks what
 * ends up stored, selected and coloured. A settings test builds a page on a settings service,
 * pushes it on the root's navigator and lets the pending tasks finish before it looks at the radio
 * buttons. A click then goes from the page to the service and on to its notifier, so both the
 * stored value and the notifier are read back. In the theme tests a stub authorizer decides
 * whether the save goes through.
 */
#include "app/legal_consent_page.h"
#include "app/zelvan_stock_pro.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/permission_refusee_exception.h"
#include "core/ui/apparence_settings_page.h"
#include "core/ui/language_settings_page.h"
#include "security/permission_authorizer.h"
#include "support/attente.h"
#include "support/collaborateurs_de_test.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Grants every code, or refuses every code, and records what was asked.
class AutorisationFixe : public PermissionAuthorizer {
public:
    explicit AutorisationFixe(bool accorder) : m_accorder(accorder) {}
    bool peut(const QString&) const override { return m_accorder; }
    // The code is recorded before the refusal is thrown, so demandes also holds refused requests.
    // Calls to peut leave no trace.
    void exiger(const QString& code) override {
        demandes << code;
        if (!m_accorder) {
            throw PermissionRefuseeException();
        }
    }
    QStringList demandes;

private:
    bool m_accorder;
};

// Searches all descendants by object name and gives null when none matches. Callers use the result
// unchecked, so the name must exist on the page.
QRadioButton* option(QWidget* page, const QString& nom) {
    return page->findChild<QRadioButton*>(nom);
}

class SettingsPagesTest : public ::testing::Test {
protected:
    // First member: built before, and gone after, every page of the test.
    zelvan::test::ServicesDeTest services;
    void SetUp() override {
        // A minute keeps a message alive well past the checks that read it.
        MessageBar::setDisplayDurationMs(60000);
        root.show();
    }
    // The initializer reads servicesCourants(), so this member has to stay below services. It gets
    // the shared settings service, not the one a theme test builds for itself.
    ZelvanStockPro root{zelvan::test::servicesCourants().core().reglages(), [] { return new QWidget; }};
};

} // namespace

TEST_F(SettingsPagesTest, AppearanceSelectsTheStoredThemeAndNoneForAnUnknownOne) {
    AutorisationFixe accorde(true);
    // The service receives the authorizer's address, so the authorizer is declared first and
    // destroyed last.
    zelvan::test::ReglagesDeTest avecReglages(zelvan::test::servicesCourants().database(), &accorde);
    AppSettingsService& service = avecReglages.reglages;
    // An absent stocke means that nothing is written for the case; an empty coche means that no
    // button may be checked.
    struct Cas {
        std::optional<QString> stocke;
        QString coche;
    };
    // The absent case must come first: the cases share one service and none erases the stored
    // value. "Sombre" differs from a known value only by its capital, so the match is
    // case-sensitive and an unknown value does not fall back to "systeme".
    const Cas cas[] = {{std::nullopt, QStringLiteral("systeme")},
                       {QStringLiteral("sombre"), QStringLiteral("sombre")},
                       {QStringLiteral("clair"), QStringLiteral("clair")},
                       {QStringLiteral("Sombre"), QString()}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.stocke.value_or(QStringLiteral("(absent)")).toStdString());
        if (c.stocke) {
            service.enregistrer(QStringLiteral("apparence.theme"), *c.stocke);
        }
        // A new page for each case, so that the selection checked is the one it loads by itself.
        auto* page = new ApparenceSettingsPage(service);
        root.navigator()->push(page);
        zelvan::test::finirTaches();
        EXPECT_FALSE(page->chargement());
        // All three buttons are compared each time. For "clair" exactly one comparison expects
        // true; for "Sombre" coche is empty and all three expect false.
        for (const QString& valeur :
             {QStringLiteral("systeme"), QStringLiteral("clair"), QStringLiteral("sombre")}) {
            EXPECT_EQ(option(page, QStringLiteral("theme-option-") + valeur)->isChecked(), valeur == c.coche)
                << valeur.toStdString();
        }
        root.navigator()->pop();
    }
}

TEST_F(SettingsPagesTest, ChoosingDarkStoresItAndSwitchesTheTheme) {
    AutorisationFixe accorde(true);
    zelvan::test::ReglagesDeTest avecReglages(zelvan::test::servicesCourants().database(), &accorde);
    AppSettingsService& service = avecReglages.reglages;
    auto* page = new ApparenceSettingsPage(service);
    root.navigator()->push(page);
    zelvan::test::finirTaches();
    option(page, QStringLiteral("theme-option-sombre"))->click();
    // The save has to finish before the store, the notifier and the page are compared.
    zelvan::test::finirTaches();
    EXPECT_EQ(service.lire(QStringLiteral("apparence.theme")), QStringLiteral("sombre"));
    EXPECT_EQ(service.themeNotifier().value(), ThemeMode::Dark);
    EXPECT_EQ(page->selection(), QStringLiteral("sombre"));
    EXPECT_TRUE(option(page, QStringLiteral("theme-option-sombre"))->isChecked());
    // The list is searched rather than compared whole, since other codes may have been asked as
    // well.
    EXPECT_TRUE(accorde.demandes.contains(QStringLiteral("parametres.modifier")));
}

TEST_F(SettingsPagesTest, RefusedThemeSaveKeepsTheSelectionAndTheTheme) {
    AutorisationFixe refuse(false);
    zelvan::test::ReglagesDeTest avecReglages(zelvan::test::servicesCourants().database(), &refuse);
    AppSettingsService& service = avecReglages.reglages;
    auto* page = new ApparenceSettingsPage(service);
    root.navigator()->push(page);
    zelvan::test::finirTaches();
    option(page, QStringLiteral("theme-option-sombre"))->click();
    zelvan::test::finirTaches();
    EXPECT_FALSE(service.lire(QStringLiteral("apparence.theme")).has_value());
    EXPECT_EQ(service.themeNotifier().value(), ThemeMode::System);
    // The click checks the dark button at once, so these two lines prove that the page put the
    // selection back after the refusal.
    EXPECT_TRUE(option(page, QStringLiteral("theme-option-systeme"))->isChecked());
    EXPECT_FALSE(option(page, QStringLiteral("theme-option-sombre"))->isChecked());
    // A fatal check, because the next line reads through the pointer.
    ASSERT_NE(MessageBar::of(page, false), nullptr);
    EXPECT_EQ(MessageBar::of(page, false)->message(), PermissionRefuseeException::messageRefus());
}

TEST_F(SettingsPagesTest, LanguagePageSavesAnotherLanguageOnlyAndRedrawsInPlace) {
    auto& service = zelvan::test::servicesCourants().core().reglages();
    auto* page = new LanguageSettingsPage(service);
    root.navigator()->push(page);
    zelvan::test::finirTaches();
    // French is checked although nothing has been stored yet.
    EXPECT_TRUE(option(page, QStringLiteral("language-setting-fr"))->isChecked());

    // The language in force: nothing stored, no message.
    option(page, QStringLiteral("language-setting-fr"))->click();
    zelvan::test::finirTaches();
    EXPECT_FALSE(service.lire(QStringLiteral("apparence.langue")).has_value());
    EXPECT_EQ(MessageBar::of(page, false), nullptr);

    option(page, QStringLiteral("language-setting-en"))->click();
    zelvan::test::finirTaches();
    EXPECT_EQ(service.lire(QStringLiteral("apparence.langue")), QStringLiteral("en"));
    EXPECT_EQ(service.languageNotifier().value(), QStringLiteral("en"));
    ASSERT_NE(MessageBar::of(page, false), nullptr);
    // The text is expected in English, the language just chosen, not in the one in force at the
    // click.
    EXPECT_EQ(MessageBar::of(page, false)->message(), QStringLiteral("Language saved."));
    EXPECT_TRUE(option(page, QStringLiteral("language-setting-en"))->isChecked());
    // The same page object is still current: it was redrawn, not replaced, so the pointer stays
    // usable below.
    EXPECT_EQ(root.navigator()->current(), page);

    // A change made elsewhere moves the selection too.
    service.enregistrerLangue(QStringLiteral("fr"));
    // No tasks are run in between: the selection must follow within the call itself.
    EXPECT_TRUE(option(page, QStringLiteral("language-setting-fr"))->isChecked());
}

TEST_F(SettingsPagesTest, ThemeSwitchRecoloursAmbientTextAndLeavesModulePagesLight) {
    auto* ambiante = new QWidget;
    auto* texte = new StyledLabel(QStringLiteral("Bonjour"), StyledLabel::Role::Normal, ambiante);
    root.navigator()->push(ambiante);
    auto* consentement = new LegalConsentPage(zelvan::test::servicesCourants().core().reglages());
    root.navigator()->push(consentement);
    auto* titre = consentement->findChild<StyledLabel*>(QStringLiteral("legal-consent-title"));
    ASSERT_NE(titre, nullptr);
    // An explicit light mode gives a baseline that does not depend on the desktop's own theme.
    zelvan::test::servicesCourants().core().reglages().themeNotifier().setValue(ThemeMode::Light);
    const QColor clair = texte->couleur();
    const QColor titreClair = titre->couleur();

    zelvan::test::servicesCourants().core().reglages().themeNotifier().setValue(ThemeMode::Dark);
    EXPECT_TRUE(root.schemeSombreActif());
    // A running application tells every widget that its palette changed; the tests run no
    // application loop, so they pass the news on themselves.
    QEvent changement(QEvent::ApplicationPaletteChange);
    // sendEvent delivers at once, so one event on the stack serves every widget and the colours
    // are up to date after the loop.
    for (QWidget* w : QApplication::allWidgets()) {
        QApplication::sendEvent(w, &changement);
    }
    // Lightness runs from 0 to 255: a text at 30 in light mode must exceed 130 in dark mode, which
    // a slight change of shade would not reach.
    EXPECT_GT(texte->couleur().lightness(), clair.lightness() + 100);
    // The style sheet must carry the new colour too, alpha included, not just the getter.
    EXPECT_TRUE(texte->styleSheet().contains(texte->couleur().name(QColor::HexArgb)));
    // Module pages keep the brand's light look in every mode.
    EXPECT_EQ(titre->couleur(), titreClair);
    // Equality before and after could hold for a wrong colour, so the value itself is pinned here.
    EXPECT_EQ(titreClair, QColor::fromRgba(ModuleTheme::onSurface));
}
