/*
 * Checks the module frame by showing it in a window, then reading back its geometry, palettes and
 * rendered pixels. A scaffold is shown alone, placed in a plain page or pushed on a Navigator, and
 * the last case is what gives its back button somewhere to go. Visibility, sizes and painting are
 * judged once the window is exposed, since layout and styling are finished when the frame shows.
 * Colours are often checked twice, as a palette entry and as a pixel, because a style can paint
 * something other than what the palette says.
 */
#include "core/app_settings_service.h"
#include "core/langue_active.h"
#include "support/services_de_test.h"
#include "ui/forms/form_style.h"
#include "ui/forms/select_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class ModuleScaffoldTest : public ::testing::Test {
protected:
    // First member: built before, and gone after, every page of the test.
    zelvan::test::ServicesDeTest services;
    // The palette belongs to the application, not to a widget, so the dark one set by a test would
    // otherwise reach the tests run after it.
    void TearDown() override { QApplication::setPalette(QPalette()); }
};

} // namespace

TEST_F(ModuleScaffoldTest, BodyOnlyShowsNoBarsOnThePageBackground) {
    auto* body = new QLabel(QStringLiteral("contenu"));
    ZelvanModuleScaffold scaffold;
    scaffold.setBody(body);
    scaffold.resize(400, 300);
    scaffold.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));

    EXPECT_FALSE(scaffold.hasTitleBar());
    EXPECT_FALSE(scaffold.titleBar()->isVisible());
    EXPECT_EQ(scaffold.floatingActionButton(), nullptr);
    EXPECT_EQ(scaffold.bottomBar(), nullptr);
    EXPECT_EQ(scaffold.body(), body);
    EXPECT_TRUE(body->isVisible());
    EXPECT_EQ(scaffold.palette().color(QPalette::Window), QColor::fromRgba(0xFFF7F9FD));
    // What is painted, not just what is declared.
    const QImage image = scaffold.grab().toImage();
    // Two pixels in from the bottom right corner. The label writes its text at the left, centred
    // vertically, so this pixel shows background and no glyph.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), QColor::fromRgba(0xFFF7F9FD));
}

TEST_F(ModuleScaffoldTest, ABodyShowsWithItsFrameWhetherHiddenBeforeOrSetOnAShownFrame) {
    // Qt treats these cases differently: a child given to a visible parent stays hidden until it
    // is shown, and a child hidden explicitly stays hidden when its parent shows. The four rows
    // cross both conditions, and the body must end up visible in each.
    const struct {
        const char* cas;
        bool cacheAvant;
        bool cadreMontre;
    } cas[] = {{"set before the frame shows", false, false},
               {"hidden before, set before the frame shows", true, false},
               {"set on a shown frame", false, true},
               {"hidden before, set on a shown frame", true, true}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        ZelvanModuleScaffold scaffold;
        scaffold.resize(400, 300);
        if (c.cadreMontre) {
            scaffold.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));
        }
        auto* body = new QLabel(QStringLiteral("contenu"));
        if (c.cacheAvant) {
            body->hide();
        }
        scaffold.setBody(body);
        // The row's cacheAvant is itself the expected value of the flag: false for a fresh label,
        // true for one on which hide() was called.
        if (!c.cadreMontre) {
            // Not polished yet: it is styled once, when the frame first shows.
            EXPECT_EQ(body->testAttribute(Qt::WA_WState_Polished), c.cacheAvant);
            scaffold.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));
        }
        EXPECT_TRUE(body->isVisible());
        // With no title, no bottom bar and no margin, the body gets the whole 400 by 300 frame.
        EXPECT_EQ(body->size(), scaffold.size());
    }
}

TEST_F(ModuleScaffoldTest, TitleBarShowsTheTitleAndActions) {
    ZelvanModuleScaffold scaffold(QStringLiteral("Produits"), new QLabel(QStringLiteral("x")));
    int clicks = 0;
    QToolButton* action = scaffold.addAction(QStringLiteral("produits-actualiser"), QIcon(),
                                             QStringLiteral("Actualiser"), [&] { ++clicks; });
    scaffold.resize(500, 300);
    scaffold.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));

    EXPECT_TRUE(scaffold.hasTitleBar());
    EXPECT_EQ(scaffold.titleBar()->height(), ModuleTheme::titleBarHeight);
    auto* title = scaffold.findChild<QLabel*>(QStringLiteral("module-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Produits"));
    EXPECT_TRUE(title->isVisible());
    // The tolerance of 1 absorbs integer rounding. On a bar 500 wide, a title 100 wide starting at
    // 200 covers 200 to 299, so its centre is 249 while half the bar is 250.
    EXPECT_LE(std::abs(title->geometry().center().x() - scaffold.titleBar()->width() / 2), 1)
        << "centred on the bar although only the right side has an action";
    EXPECT_EQ(scaffold.findChild<QToolButton*>(QStringLiteral("produits-actualiser")), action);
    EXPECT_EQ(action->accessibleName(), QStringLiteral("Actualiser"));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // No navigator and no handler: nowhere to go back to.
    EXPECT_FALSE(scaffold.backButton()->isVisible());
}

TEST_F(ModuleScaffoldTest, BackActionPopsTheNavigator) {
    QStackedWidget stack;
    Navigator navigator(&stack);
    // A first page under the tested one gives the back button somewhere to return to: the depth
    // goes from 2 to 1.
    navigator.push(new QLabel(QStringLiteral("accueil")));
    auto* page = new ZelvanModuleScaffold(QStringLiteral("Détail"), new QLabel(QStringLiteral("y")));
    // Starts as a valid value on purpose. An invalid QVariant at the end then proves that the
    // callback ran and was given no result; a variable left empty could not tell this from a
    // callback never called.
    QVariant received = QStringLiteral("unset");
    navigator.push(page, [&](const QVariant& r) { received = r; });
    stack.resize(400, 300);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));

    QToolButton* back = page->findChild<QToolButton*>(QStringLiteral("module-back"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Retour"));
    // A spy records only what is emitted after it is built, so it comes before the click.
    QSignalSpy requested(page, &ZelvanModuleScaffold::backRequested);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_FALSE(received.isValid()) << "popped with no result";
}

TEST_F(ModuleScaffoldTest, BackHandlerReplacesThePopAndTextsFollowTheLanguage) {
    QStackedWidget stack;
    Navigator navigator(&stack);
    navigator.push(new QLabel(QStringLiteral("accueil")));
    auto* page = new ZelvanModuleScaffold(QStringLiteral("Formulaire"), new QLabel(QStringLiteral("z")));
    int handled = 0;
    // The same click as in the navigator test, but with a handler: it must run once and the depth
    // must stay at 2.
    page->setBackHandler([&] { ++handled; });
    navigator.push(page);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));

    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(navigator.depth(), 2) << "the handler decides, the frame does not pop";

    // The texts are read right after the change with no turn of the event loop, so the frame has
    // to update them during setValue, on the page already shown.
    LangueActive::notifier().setValue(QStringLiteral("en"));
    EXPECT_EQ(page->backButton()->accessibleName(), QStringLiteral("Back"));
    EXPECT_EQ(page->backButton()->toolTip(), QStringLiteral("Back"));
    page->setBackVisible(false);
    EXPECT_FALSE(page->backButton()->isVisible());
}

TEST_F(ModuleScaffoldTest, KeepsTheLightLookInDarkMode) {
    ZelvanModuleScaffold scaffold(QStringLiteral("Stock"), new QLabel(QStringLiteral("w")));
    scaffold.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));

    // What the root view does when the theme mode turns dark.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    // Lets palette events still queued reach the widgets, so that the checks see the state after
    // the change and not before it.
    QApplication::processEvents();

    EXPECT_EQ(scaffold.palette().color(QPalette::Window), QColor::fromRgba(ModuleTheme::pageBackground));
    EXPECT_EQ(scaffold.palette().color(QPalette::Text), QColor::fromRgba(ModuleTheme::onSurface));
    EXPECT_EQ(scaffold.body()->palette().color(QPalette::Base), QColor::fromRgba(ModuleTheme::surface));
    const QImage bar = scaffold.titleBar()->grab().toImage();
    // Close to the bar's top left corner, clear of the centred title. The back button is hidden
    // here, as the scaffold has neither navigator nor handler.
    EXPECT_EQ(bar.pixelColor(2, 2), QColor::fromRgba(ModuleTheme::titleBarBackground));
}

TEST_F(ModuleScaffoldTest, FloatingButtonAndBottomBarAreOwnedAndPlaced) {
    ZelvanModuleScaffold scaffold;
    scaffold.setBody(new QLabel(QStringLiteral("liste")));
    auto* fab = new QPushButton(QStringLiteral("+"));
    fab->setToolTip(QStringLiteral("Ajouter"));
    scaffold.setFloatingActionButton(fab);
    auto* bar = new QLabel(QStringLiteral("Total"));
    scaffold.setBottomBar(bar);
    scaffold.setBackgroundColor(QColor(Qt::white));
    scaffold.resize(400, 300);
    scaffold.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));

    EXPECT_EQ(fab->objectName(), QStringLiteral("module-fab"));
    // The button has a text and a tooltip but no accessible name of its own; the name is expected
    // to be the text, not "Ajouter".
    EXPECT_EQ(fab->accessibleName(), QStringLiteral("+"));
    EXPECT_TRUE(fab->isVisible());
    // The body's parent is the area in which the button floats, so its rect and the button's
    // geometry are compared in the same coordinates. In an area 400 wide the button's left edge
    // must lie beyond 200.
    const QRect body = scaffold.body()->parentWidget()->rect();
    EXPECT_TRUE(body.contains(fab->geometry())) << "kept inside the body area";
    EXPECT_GT(fab->geometry().left(), body.width() / 2) << "at the right";
    EXPECT_GT(fab->geometry().top(), body.height() / 2) << "at the bottom";
    const QImage fabImage = fab->grab().toImage();
    // Middle column, a quarter of the way down: inside the button's shape but above the plus sign
    // drawn at its centre.
    EXPECT_EQ(fabImage.pixelColor(fabImage.width() / 2, fabImage.height() / 4),
              QColor::fromRgba(ModuleTheme::floatingActionBackground));
    EXPECT_TRUE(bar->isVisible());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. An area covering
    // rows 0 to 259 has its bottom at 259 and the bar may start at 260, so the two do not overlap.
    EXPECT_GE(bar->geometry().top(), scaffold.body()->parentWidget()->geometry().bottom());
    EXPECT_EQ(scaffold.backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(scaffold.palette().color(QPalette::Window), QColor(Qt::white));
}

namespace {

// How many pixels of the label's own rendering are exactly `couleur` (the stems of large bold
// letters are drawn solid).
int pixelsDeCouleur(QWidget* widget, const QColor& couleur) {
    const QImage image = widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // rgb() drops the alpha, so only red, green and blue are compared. The match is exact:
            // the blended pixels on the edges of the letters are not counted.
            n += image.pixelColor(x, y).rgb() == couleur.rgb() ? 1 : 0;
        }
    }
    return n;
}

} // namespace

TEST_F(ModuleScaffoldTest, BodyLabelsKeepTheTextColourTheyAreGiven) {
    auto* body = new QWidget;
    auto* colonne = new QVBoxLayout(body);
    auto* ordinaire = new QLabel(QStringLiteral("HHHH"));
    auto* colore = new QLabel(QStringLiteral("HHHH"));
    // Both labels get the same text and font, so colour is the only difference between their
    // renderings. The large bold type gives stems wide enough to hold unblended pixels.
    for (QLabel* l : {ordinaire, colore}) {
        QFont f = l->font();
        f.setPointSize(40);
        f.setBold(true);
        l->setFont(f);
        colonne->addWidget(l);
    }
    const QColor vert = QColor::fromRgb(ModuleTheme::success);
    // Given before the body joins the scaffold, so the colour has to survive the styling the frame
    // applies to its content.
    FormStyle::appliquerCouleurTexte(colore, vert);
    ZelvanModuleScaffold scaffold(QStringLiteral("Ventes"), body);
    scaffold.resize(600, 400);
    scaffold.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));

    const QColor texte = QColor::fromRgba(ModuleTheme::onSurface);
    EXPECT_GT(pixelsDeCouleur(colore, vert), 0) << "a label given a colour shows it (an amount in green)";
    // The zero counts matter as much as the positive ones: they show that the module's colour did
    // not get mixed into the coloured label, nor the green into the plain one.
    EXPECT_EQ(pixelsDeCouleur(colore, texte), 0);
    EXPECT_GT(pixelsDeCouleur(ordinaire, texte), 0) << "a plain label keeps the module's text colour";
    EXPECT_EQ(pixelsDeCouleur(ordinaire, vert), 0);
}

// A select field takes the module's colours whatever the order the page was put together
// in: here the scaffold and its body are in place first and the field joins them inside a
// part built on its own, which tells it of no palette change.
TEST_F(ModuleScaffoldTest, ASelectFieldJoiningABuiltBodyTakesTheModuleColours) {
    QWidget page;
    auto* racine = new QVBoxLayout(&page);
    auto* scaffold = new ZelvanModuleScaffold;
    racine->addWidget(scaffold);
    auto* body = new QWidget;
    auto* colonne = new QVBoxLayout(body);
    scaffold->setBody(body);
    auto* partie = new QWidget;
    auto* ligne = new QVBoxLayout(partie);
    auto* champ = new SelectField;
    ligne->addWidget(champ);
    // Adding partie to the layout gives it body as parent, and champ comes along as its child. The
    // field's own parent does not change at this point, so it cannot rely on such a change to pick
    // up the colours.
    colonne->addWidget(partie);
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // HexArgb writes the colour as #AARRGGBB. The style sheet must spell it the same way, alpha
    // included, for the text search to find it.
    const QString bord = FormStyle::primaire(ModuleTheme::palette()).name(QColor::HexArgb);
    EXPECT_TRUE(champ->comboBox()->styleSheet().contains(QStringLiteral("solid ") + bord))
        << qPrintable(champ->comboBox()->styleSheet());
}
