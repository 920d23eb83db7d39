/*
 * Tests the root widget and the colour scheme: the route it wraps, its response to the language
 * and theme notifiers, the window frame it computes and what it stores at close. The active
 * language is shared by the whole process, so tests that switch it to English end by setting it
 * back to French. The last test walks the registered pages in both languages and reports visible
 * French that survives the switch.
 */
#include "app/ouvertures_pages.h"
#include "app/zelvan_stock_pro.h"
#include "core/app_settings_service.h"
#include "core/langue_active.h"
#include "core/permissions_application.h"
#include "dashboard/ui/dashboard_page.h"
#include "lan/ui/lan_application_binding.h"
#include "support/fenetre_de_test.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/page_services.h"
#include "ui/theme/color_scheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>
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
        // The label has to exist before this call, since retranslate() writes to it. Nothing else
        // sets its text, so the "Bonjour" a test reads before any language change also comes
        // through retranslate().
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
    // Without a page factory the navigator still holds one route, so current() is not null.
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
    // The event loop does not run between this call and the checks, so the redraw has to finish
    // inside setValue(), also for the first page, which lies under the second.
    LangueActive::notifier().setValue(QStringLiteral("en"));
    EXPECT_EQ(first->m_label->text(), QStringLiteral("Hello"));
    EXPECT_EQ(second->m_label->text(), QStringLiteral("Hello"));
    EXPECT_EQ(root.navigator()->depth(), 2);
    LangueActive::notifier().setValue(QStringLiteral("fr"));
    EXPECT_EQ(second->m_label->text(), QStringLiteral("Bonjour"));
}

TEST_F(RootViewTest, StandardDialogsSpeakTheApplicationsLanguage) {
    // Both lambdas look the text up again at each call. "Save" is the source text, which
    // translate() returns when no installed translator has an entry for it; day 1 of QLocale is
    // Monday.
    const auto bouton = [] { return QCoreApplication::translate("QPlatformTheme", "Save"); };
    const auto hebdomadaire = [] { return QLocale().dayName(1); };
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages());
    EXPECT_EQ(bouton(), QStringLiteral("Enregistrer"));
    EXPECT_EQ(hebdomadaire(), QStringLiteral("lundi"));
    LangueActive::notifier().setValue(QStringLiteral("en"));
    EXPECT_EQ(bouton(), QStringLiteral("Save"));
    EXPECT_EQ(hebdomadaire(), QStringLiteral("Monday"));
    LangueActive::notifier().setValue(QStringLiteral("fr"));
    EXPECT_EQ(bouton(), QStringLiteral("Enregistrer"));
}

TEST_F(RootViewTest, ThemeNotifierSwitchesTheApplicationPalette) {
    ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages());
    // Dark comes first, so the later step to light is a real change whatever scheme the root
    // started with. Lightness runs from 0 to 255, with 128 in the middle.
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
    // The two explicit modes are paired with a system setting that says the opposite, which shows
    // that the system value decides in System mode alone.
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
    // Lightness runs from 0 to 255. With the light surface above 200, a gap of more than 150
    // forces its text below 105; with the dark surface under 50, it forces the text above 150.
    EXPECT_GT(light.surface.lightness(), 200);
    EXPECT_LT(dark.surface.lightness(), 50);
    // Text stays readable on its surface.
    EXPECT_GT(std::abs(light.onSurface.lightness() - light.surface.lightness()), 150);
    EXPECT_GT(std::abs(dark.onSurface.lightness() - dark.surface.lightness()), 150);
}

TEST(RootViewPlacement, FitsTheFreeAreaOfTheScreen) {
    struct Case {
        const char* name;
        QRect disponible;
        std::optional<QRect> derniere;
        bool derniereMaximisee;
        QRect cadre;
        bool maximisee;
    };
    const QRect fullHd(0, 0, 1920, 1040); // a 1920×1080 screen under a 40-pixel taskbar
    // A first run on a large screen gets 1280×800 centred in the free area: (1920 − 1280) / 2 =
    // 320 and (1040 − 800) / 2 = 120. If the area starts at y = 30 and is 1050 high, the top is 30
    // + 125 = 155. A kept frame is cut to the area if larger and moved back inside: 1300×820 at
    // (1500, 900) goes to x = 1920 − 1300 = 620, y = 1040 − 820 = 220. The 1024×728 area gives a
    // maximised window even if the last one was not.
    const Case cases[] = {
        {"small screen, first run", QRect(0, 0, 1024, 728), std::nullopt, false, QRect(0, 0, 1024, 728),
         true},
        {"small screen, kept geometry", QRect(0, 0, 1024, 728), QRect(100, 50, 900, 600), false,
         QRect(100, 50, 900, 600), true},
        {"large screen, first run, centred", fullHd, std::nullopt, false, QRect(320, 120, 1280, 800), false},
        {"large screen, offset free area", QRect(0, 30, 1920, 1050), std::nullopt, false,
         QRect(320, 155, 1280, 800), false},
        {"large screen, kept geometry", fullHd, QRect(200, 100, 1400, 900), false, QRect(200, 100, 1400, 900),
         false},
        {"kept geometry larger than the screen", fullHd, QRect(-50, -20, 2560, 1440), false,
         QRect(0, 0, 1920, 1040), false},
        {"kept geometry partly off screen", fullHd, QRect(1500, 900, 1300, 820), false,
         QRect(620, 220, 1300, 820), false},
        {"maximised at the last exit", fullHd, QRect(200, 100, 1300, 820), true, QRect(200, 100, 1300, 820),
         true},
        {"empty kept geometry counts as none", fullHd, QRect(), false, QRect(320, 120, 1280, 800), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZelvanStockPro::Placement p =
            ZelvanStockPro::placement(c.disponible, c.derniere, c.derniereMaximisee);
        EXPECT_EQ(p.cadre, c.cadre);
        EXPECT_EQ(p.maximisee, c.maximisee);
        // The maximised cases are held to this too: their frame must still lie inside the free
        // area.
        EXPECT_TRUE(c.disponible.contains(p.cadre));
    }
}

TEST_F(RootViewTest, GeometryIsKeptAtCloseAndOnlyOnceAsked) {
    AppSettingsService& reglages = zelvan::test::servicesCourants().core().reglages();
    {
        // This window never calls reprendrePlacementEnregistre(), so neither closing nor an
        // explicit enregistrerPlacement() may store a geometry.
        ZelvanStockPro root(reglages);
        root.close();
        root.enregistrerPlacement();
    }
    EXPECT_FALSE(reglages.geometrieFenetre().has_value());
    QByteArray gardee;
    {
        ZelvanStockPro root(reglages);
        root.reprendrePlacementEnregistre();
        root.show();
        // Taken while the window is still shown, as the reference that the stored bytes must
        // equal.
        gardee = root.saveGeometry();
        root.close();
        root.enregistrerPlacement();
    }
    ASSERT_TRUE(reglages.geometrieFenetre().has_value());
    EXPECT_EQ(*reglages.geometrieFenetre(), gardee);
    // The previous window is gone, so this one can learn the frame from the settings alone.
    // normalGeometry() gives the unmaximised frame, which keeps the check valid if the window
    // comes back maximised.
    ZelvanStockPro suivante(reglages);
    suivante.reprendrePlacementEnregistre();
    const QRect libre = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(libre.contains(suivante.normalGeometry())) << libre.width() << "x" << libre.height();
}

namespace {
// Every text a person reads under `racine`: labels, buttons, hints, drop-down items, tabs.
QSet<QString> textesVisibles(QWidget* racine) {
    QSet<QString> textes;
    const auto garder = [&textes](const QString& t) {
        if (!t.trimmed().isEmpty()) {
            textes.insert(t.trimmed());
        }
    };
    for (auto* l : racine->findChildren<QLabel*>()) {
        // isVisibleTo() answers as if `racine` were shown, so widgets hidden inside it are left
        // out whether or not the window is on screen.
        if (l->isVisibleTo(racine)) {
            garder(l->text());
        }
    }
    for (auto* b : racine->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(racine)) {
            garder(b->text());
        }
    }
    for (auto* e : racine->findChildren<QLineEdit*>()) {
        if (e->isVisibleTo(racine)) {
            garder(e->placeholderText());
        }
    }
    for (auto* c : racine->findChildren<QComboBox*>()) {
        if (c->isVisibleTo(racine)) {
            garder(c->placeholderText());
            for (int i = 0; i < c->count(); ++i) {
                garder(c->itemText(i));
            }
        }
    }
    for (auto* t : racine->findChildren<QTabBar*>()) {
        if (t->isVisibleTo(racine)) {
            for (int i = 0; i < t->count(); ++i) {
                garder(t->tabText(i));
            }
        }
    }
    return textes;
}

// French by its letters or its small words; a name or a figure the fixture holds is neither.
bool paraitFrancais(const QString& texte) {
    // Accented letters match anywhere, the listed words only as whole words and in either case:
    // "Vente" matches, while "Table" does not, although it ends in "le". Being static, the pattern
    // is built once.
    static const QRegularExpression francais(
        QStringLiteral("[éèêàâùûçôîœ’]|\\b(le|la|les|des|du|de|aucun|aucune|une|et|pour|avec|sans|ou|"
                       "nouveau|nouvelle|rechercher|enregistrer|ajouter|modifier|supprimer|caisse|vente|"
                       "ventes|achat|achats|produit|produits|fournisseur|fournisseurs|client|clients)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return francais.match(texte).hasMatch();
}

class EnglishWalk : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, and before `services` is destroyed. The walk leaves the
    // language in English after each page it opens, so later tests rely on this reset.
    ~EnglishWalk() override { LangueActive::notifier().setValue(QStringLiteral("fr")); }
    zelvan::test::ServicesDeTest services;
};
} // namespace

// A text that reads the same in both languages and reads as French was left out of the pairs.
TEST_F(EnglishWalk, EveryRegisteredPageSpeaksEnglish) {
    PageServices& pages = zelvan::test::pagesCourantes();
    ASSERT_NE(pages.modules, nullptr);
    // Signs in with the full list of permission codes before the entry lists are read, so that
    // missing rights do not keep a page out of the walk.
    zelvan::test::servicesCourants().securite().session().setValue(
        zelvan::test::sessionDeTest(1, {1}, PermissionsApplication::tousLesCodesPermissions()));
    QCoreApplication::processEvents();
    QList<EntreeModule> entrees = pages.modules->reglages();
    entrees += pages.modules->navigation();
    // Names, not texts: a language's name in its own tongue, and the role the new database holds.
    const QSet<QString> donnees{QStringLiteral("Français"), QStringLiteral("Gérant")};
    QStringList restes;
    int ouvertes = 0;
    // Opens the page in French, switches to English and keeps each text that stayed French.
    const auto parcourir = [&](const QString& nom, const std::function<QWidget*(QWidget*)>& ouvrir) {
        // The previous page left the language in English, and this one has to be built in French
        // for the first collection.
        LangueActive::notifier().setValue(QStringLiteral("fr"));
        zelvan::test::FenetreDeTest fenetre;
        QWidget* page = ouvrir(fenetre.courante());
        // An entry may give no page; it is then neither counted nor compared.
        if (page == nullptr) {
            fenetre.fermer();
            return;
        }
        ++ouvertes;
        fenetre.pousser(page);
        zelvan::test::finirTaches();
        const QSet<QString> enFrancais = textesVisibles(fenetre.fenetre.get());
        LangueActive::notifier().setValue(QStringLiteral("en"));
        zelvan::test::finirTaches();
        zelvan::test::capturer(fenetre.fenetre.get(), QStringLiteral("en-") + nom);
        for (const QString& t : textesVisibles(fenetre.fenetre.get())) {
            // "Ventes" that turns into "Sales" is missing from the second set and passes; "Ventes"
            // in both sets is reported; "Stock" in both passes because it does not read as French.
            // "Français" needs its place in `donnees`, as its ç would match.
            if (enFrancais.contains(t) && paraitFrancais(t) && !donnees.contains(t)) {
                restes << nom + QStringLiteral(": ") + t;
            }
        }
        fenetre.fermer();
        zelvan::test::finirTaches();
    };
    for (const EntreeModule& entree : entrees) {
        if (entree.destructive || !entree.chevron || !entree.ouvrir) {
            continue; // a confirmation or an action, not a page
        }
        parcourir(entree.identifiant,
                  [&pages, &entree](QWidget* origine) { return entree.ouvrir(pages, origine); });
    }
    // The home dashboard itself, last: opening it reloads the user's rights from the database,
    // and the pages above were each given every right.
    parcourir(QStringLiteral("dashboard"),
              [&pages](QWidget*) { return new DashboardPage(pages, ouverturesAccueil(pages)); });
    // A walk that opened nothing would also leave `restes` empty, so at least 11 pages, the
    // dashboard included, must have been opened.
    EXPECT_GT(ouvertes, 10);
    // A QSet has no fixed order; sorting groups the leftovers by page and keeps the failure
    // message the same from run to run.
    restes.sort();
    EXPECT_TRUE(restes.isEmpty()) << restes.join(QLatin1Char('\n')).toStdString();
}
