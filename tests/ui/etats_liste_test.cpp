/*
 * Takes two list view classes through their loading, error, empty and elements states and checks
 * that only the part belonging to the current state is visible. One template runs the same
 * sequence on both, so they must offer the same methods and object names; the call that shows
 * elements differs and comes in as a callback. A last test checks that a list turned empty also
 * destroys its cards.
 */
#include "ui/forms/zelvan_button.h"
#include "ui/lists/card_list_model.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/model_card_list_view.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

const char* const kParEtat[] = {"list-loading", "list-error", "list-empty"};

// The one named part of each state that shows while that state is on.
void verifierSeulVisible(QWidget* vue, const char* attendu) {
    // All three parts must exist at any time, hidden or not. A null expected name means that none
    // of them may be visible, which is the case while elements are shown.
    for (const char* nom : kParEtat) {
        auto* w = vue->findChild<QWidget*>(QString::fromLatin1(nom));
        ASSERT_NE(w, nullptr) << nom;
        EXPECT_EQ(w->isVisible(), attendu && QLatin1String(nom) == QLatin1String(attendu)) << nom;
    }
}

// Loading first, then the error with and without retry, the empty text and the elements,
// each showing its own page under the same names.
template <typename V> void parcourirLesEtats(V& vue, const std::function<void()>& afficherElements) {
    using E = EtatsListe::Etat;
    // A child widget counts as visible only once its window is shown, so this comes before the
    // first check. Loading is the state of a new view, with no call made to reach it.
    vue.resize(600, 500);
    vue.show();
    EXPECT_EQ(vue.etat(), E::Chargement);
    verifierSeulVisible(&vue, "list-loading");

    QSignalSpy reessayer(&vue, &V::reessayer);
    // The text carries markup on purpose: it must appear literally, tags included, since an error
    // message is not rich text.
    vue.afficherErreur(QStringLiteral("<b>Hors ligne</b>"), QStringLiteral("Réessayer"));
    EXPECT_EQ(vue.etat(), E::Erreur);
    verifierSeulVisible(&vue, "list-error");
    EXPECT_EQ(vue.labelErreur()->textFormat(), Qt::PlainText);
    EXPECT_EQ(vue.labelErreur()->text(), QStringLiteral("<b>Hors ligne</b>"));
    ASSERT_TRUE(vue.boutonReessayer()->isVisible());
    EXPECT_EQ(vue.boutonReessayer()->objectName(), QStringLiteral("list-retry"));
    EXPECT_EQ(vue.boutonReessayer()->accessibleName(), QStringLiteral("Réessayer"));
    vue.boutonReessayer()->click();
    EXPECT_EQ(reessayer.count(), 1) << "the view tells the retry";
    // Without a retry text, the button left by the previous error must disappear.
    vue.afficherErreur(QStringLiteral("x"));
    EXPECT_FALSE(vue.boutonReessayer()->isVisible());

    vue.afficherVide(QStringLiteral("Aucun mouvement"));
    EXPECT_EQ(vue.etat(), E::Vide);
    verifierSeulVisible(&vue, "list-empty");
    EXPECT_EQ(vue.labelVide()->text(), QStringLiteral("Aucun mouvement"));

    afficherElements();
    EXPECT_EQ(vue.etat(), E::Elements);
    verifierSeulVisible(&vue, nullptr);
    vue.afficherChargement();
    verifierSeulVisible(&vue, "list-loading");
}

} // namespace

TEST(EtatsListe, BothListViewsShowTheSameFourStates) {
    {
        SCOPED_TRACE("cards");
        CardListView vue;
        parcourirLesEtats(vue, [&] { vue.afficherElements({new QLabel(QStringLiteral("a"))}); });
    }
    {
        SCOPED_TRACE("model");
        ModelCardListView vue;
        parcourirLesEtats(vue, [&] { vue.afficherElements(); });
    }
}

// The cards of a list are dropped when it becomes empty: a reload with no rows shows none.
TEST(EtatsListe, TheCardListDropsItsCardsWhenItBecomesEmpty) {
    CardListView vue;
    QPointer<QLabel> carte = new QLabel(QStringLiteral("carte"));
    vue.afficherElements({carte});
    EXPECT_EQ(vue.elements().size(), 1);
    vue.afficherVide(QStringLiteral("Aucune caisse"));
    EXPECT_TRUE(vue.elements().isEmpty());
    // No event loop runs in this test, so deletions posted with deleteLater are delivered by hand;
    // without this the card could still be alive at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(carte.isNull());
}
