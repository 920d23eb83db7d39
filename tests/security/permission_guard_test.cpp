/*
 * Checks how the widgets that depend on permissions follow the session. A guard switches between
 * its child and a refusal page, and a builder creates its content only while the code is held;
 * both react as soon as a test publishes a new session value. The refusal page is also tested
 * alone, for its texts in the active language and for the back control it shows when opened over
 * another page. The tests therefore share one pattern: build the widget, publish a session or a
 * language, then look at what is shown.
 */
#include "core/app_settings_service.h"
#include "core/langue_active.h"
#include "security/security_context_service.h"
#include "security/ui/acces_refuse_page.h"
#include "security/ui/permission_builder.h"
#include "security/ui/permission_guard.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::sessionDeTest;

namespace {
// Returns null when there is no stacked layout. findChild prefers the most direct match, so with
// nested guards it is the outer one's layout that is examined.
QWidget* visible(QWidget* racine) {
    auto* pile = racine->findChild<QStackedLayout*>();
    return pile ? pile->currentWidget() : nullptr;
}

class SessionPartagee : public ::testing::Test {
protected:
    // First member: built before, and gone after, every page of the test.
    zelvan::test::ServicesDeTest services;
};
} // namespace

TEST(PermissionGuardTest, ShowsTheChildOnlyWhileTheCodeIsHeld) {
    // Declared before the context and the guard, and therefore destroyed after them, since both
    // depend on it.
    AuthSessionNotifier session;
    SecurityContextService contexte(session);
    auto* enfant = new QLabel(QStringLiteral("liste"));
    PermissionGuard garde(QStringLiteral("ventes.voir"), enfant, contexte);

    // No session has been published yet: the guard must start on the refusal instead of waiting
    // for a first change.
    EXPECT_NE(visible(&garde), enfant);
    EXPECT_NE(qobject_cast<AccesRefusePage*>(visible(&garde)), nullptr);
    EXPECT_FALSE(garde.accesAccorde());

    session.setValue(sessionDeTest(1, {1}, {QStringLiteral("ventes.voir")}));
    EXPECT_EQ(visible(&garde), enfant);
    EXPECT_TRUE(garde.accesAccorde());

    // A reload that takes the code away switches at once.
    session.setValue(sessionDeTest(1, {1}, {QStringLiteral("ventes.creer")}));
    EXPECT_NE(qobject_cast<AccesRefusePage*>(visible(&garde)), nullptr);

    session.setValue(sessionDeTest(1, {1}, {QStringLiteral("ventes.voir")}));
    EXPECT_EQ(visible(&garde), enfant);
    session.setValue(std::nullopt); // sign-out
    EXPECT_NE(qobject_cast<AccesRefusePage*>(visible(&garde)), nullptr);
}

TEST(PermissionGuardTest, GuardsNestOuterFirst) {
    AuthSessionNotifier session;
    SecurityContextService contexte(session);
    auto* enfant = new QLabel(QStringLiteral("rapports"));
    auto* interieur = new PermissionGuard(QStringLiteral("finances.statistiques"), enfant, contexte);
    PermissionGuard exterieur(QStringLiteral("rapports.voir"), interieur, contexte);
    // The inner code alone opens nothing, because the outer guard still refuses.
    session.setValue(sessionDeTest(1, {1}, {QStringLiteral("finances.statistiques")}));
    EXPECT_NE(visible(&exterieur), interieur);
    // The outer guard now shows the inner one, which goes on refusing by itself: each guard checks
    // only its own code.
    session.setValue(sessionDeTest(1, {1}, {QStringLiteral("rapports.voir")}));
    EXPECT_EQ(visible(&exterieur), interieur);
    EXPECT_FALSE(interieur->accesAccorde());
    session.setValue(
        sessionDeTest(1, {1}, {QStringLiteral("rapports.voir"), QStringLiteral("finances.statistiques")}));
    EXPECT_TRUE(interieur->accesAccorde());
}

TEST(AccesRefusePageTest, ShowsTheRefusalInTheActiveLanguage) {
    // The notifier is shared by the whole process, so the test sets the language it expects at the
    // start and puts French back before it ends.
    auto& langue = LangueActive::notifier();
    langue.setValue(QStringLiteral("fr"));
    AccesRefusePage page;
    auto* titre = page.findChild<QLabel*>(QStringLiteral("acces-refuse-titre"));
    auto* message = page.findChild<QLabel*>(QStringLiteral("acces-refuse-message"));
    ASSERT_NE(titre, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(titre->text(), QStringLiteral("Accès refusé"));
    EXPECT_EQ(message->text(), QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."));
    // The page is not rebuilt: the labels found earlier must change their text in place.
    langue.setValue(QStringLiteral("en"));
    EXPECT_EQ(titre->text(), QStringLiteral("Access denied"));
    EXPECT_EQ(message->text(), QStringLiteral("You are not authorized to perform this action."));
    langue.setValue(QStringLiteral("fr"));
    auto* icone = page.findChild<QLabel*>(QStringLiteral("acces-refuse-icone"));
    ASSERT_NE(icone, nullptr);
    // Measured in device-independent pixels, so that the result does not change with the screen's
    // scale factor.
    EXPECT_EQ(icone->pixmap().deviceIndependentSize().toSize(), QSize(52, 52));
}

TEST_F(SessionPartagee, BuilderMakesItsContentPerSignInAndVanishesWithoutTheCode) {
    // Counts the calls to the factory, which tells content that was rebuilt from content that was
    // kept.
    int construits = 0;
    PermissionBuilder bouton(
        QStringLiteral("produits.creer"),
        [&](QWidget* parent) {
            ++construits;
            return new QLabel(QStringLiteral("Ajouter"), parent);
        },
        services->securite().contexteSecurite());
    EXPECT_EQ(bouton.contenu(), nullptr);
    EXPECT_EQ(construits, 0);
    // With the maximum size at zero, the size hint is capped to 0 × 0, so the empty builder takes
    // no room in a layout.
    EXPECT_EQ(bouton.sizeHint().boundedTo(bouton.maximumSize()), QSize(0, 0));

    services->securite().session().setValue(sessionDeTest(1, {1}, {QStringLiteral("produits.creer")}));
    ASSERT_NE(bouton.contenu(), nullptr);
    EXPECT_EQ(construits, 1);
    // The permission is the same but the enterprise and establishment differ, so content made for
    // the first context must not be reused.
    services->securite().session().setValue(sessionDeTest(2, {5}, {QStringLiteral("produits.creer")}));
    EXPECT_EQ(construits, 2) << "a new sign-in rebuilds the content for its context";

    services->securite().session().setValue(std::nullopt);
    EXPECT_EQ(bouton.contenu(), nullptr);
    EXPECT_EQ(bouton.maximumSize(), QSize(0, 0));
}

// A user refused a page opened over another one leaves it with the title bar's back
// control; alone on the stack, the page offers no way back to nowhere.
TEST(AccesRefusePageTest, BackControlLeavesThePageOpenedOverAnother) {
    QStackedWidget pile;
    Navigator navigateur(&pile);
    navigateur.push(new QLabel(QStringLiteral("tableau de bord")));
    // isVisible is true only when the ancestors are shown too, so without this the check on the
    // second back control would fail.
    pile.show();
    auto* seule = new AccesRefusePage;
    // Replaces the only page, which leaves the refusal alone on the stack with nothing to go back
    // to.
    navigateur.pushReplacement(seule);
    QCoreApplication::processEvents();
    auto* retourSeul = seule->findChild<QToolButton*>(QStringLiteral("acces-refuse-back"));
    ASSERT_NE(retourSeul, nullptr);
    EXPECT_FALSE(retourSeul->isVisible());

    // Puts an ordinary page at the bottom again, so that the next push brings the depth to 2.
    navigateur.pushReplacement(new QLabel(QStringLiteral("tableau de bord")));
    auto* refus = new AccesRefusePage;
    navigateur.push(refus);
    QCoreApplication::processEvents();
    auto* retour = refus->findChild<QToolButton*>(QStringLiteral("acces-refuse-back"));
    ASSERT_NE(retour, nullptr);
    EXPECT_TRUE(retour->isVisible());
    EXPECT_FALSE(retour->accessibleName().isEmpty());
    EXPECT_EQ(navigateur.depth(), 2);
    QTest::mouseClick(retour, Qt::LeftButton);
    // The click removed the refusal page only; the page beneath it remains.
    EXPECT_EQ(navigateur.depth(), 1);
}
