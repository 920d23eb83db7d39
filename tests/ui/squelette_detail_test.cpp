/*
 * Checks the frame of a detail page, which shows one widget out of four: loading, not found, error
 * or the page's content. One frame goes through the whole test, first by a direct call for each
 * state, then through suivre(), which picks the state from the page's flags. After each direct
 * change the helper looks at all four widgets, so one left visible from the state before fails the
 * test.
 */
#include "ui/forms/zelvan_button.h"
#include "ui/layout/squelette_detail.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

using E = SqueletteDetail::Etat;

// The widget of each state, by its name under the page's prefix.
const char* const kParties[] = {"fiche-loading", "fiche-not-found", "fiche-error", "fiche-content"};

// isVisible() also needs the parents to be shown, so the frame must be shown before this is
// called. The ASSERT leaves this helper only, not the test that calls it; it keeps a missing
// widget from being dereferenced on the next line.
void verifierSeulVisible(SqueletteDetail& squelette, const char* attendu) {
    for (const char* nom : kParties) {
        auto* w = squelette.findChild<QWidget*>(QString::fromLatin1(nom));
        ASSERT_NE(w, nullptr) << nom;
        EXPECT_EQ(w->isVisible(), QLatin1String(nom) == QLatin1String(attendu)) << nom;
    }
}

} // namespace

// One state at a time under the page's own names, the retry told to the page, and the state a
// page's flags lead to: a record on screen wins over a reload, then loading, the failure and
// "not found".
TEST(SqueletteDetail, ShowsOneStateAtATimeAndFollowsThePageFlags) {
    // Created without a parent: findChild() finds it later only if the frame has taken it in, and
    // the frame then deletes it.
    auto* contenu = new QLabel(QStringLiteral("Fiche"));
    contenu->setObjectName(QStringLiteral("fiche-content"));
    SqueletteDetail squelette(QStringLiteral("fiche"), contenu);
    squelette.resize(500, 400);
    squelette.show();
    EXPECT_EQ(squelette.contenu(), contenu);
    EXPECT_EQ(squelette.etat(), E::Chargement);
    verifierSeulVisible(squelette, "fiche-loading");

    QSignalSpy reessayer(&squelette, &SqueletteDetail::reessayer);
    squelette.afficherErreur(QStringLiteral("La base est verrouillée."));
    EXPECT_EQ(squelette.etat(), E::Erreur);
    verifierSeulVisible(squelette, "fiche-error");
    EXPECT_EQ(squelette.texteErreur()->text(), QStringLiteral("La base est verrouillée."));
    ASSERT_EQ(squelette.boutonReessayer()->objectName(), QStringLiteral("fiche-retry"));
    EXPECT_TRUE(squelette.boutonReessayer()->isVisible());
    EXPECT_EQ(squelette.boutonReessayer()->text(), QStringLiteral("Réessayer"));
    // click() emits before it returns, so the count can be read without running the event loop.
    squelette.boutonReessayer()->click();
    EXPECT_EQ(reessayer.count(), 1);

    squelette.afficherIntrouvable(QStringLiteral("Bon introuvable."));
    EXPECT_EQ(squelette.etat(), E::Introuvable);
    verifierSeulVisible(squelette, "fiche-not-found");
    EXPECT_EQ(squelette.texteIntrouvable()->text(), QStringLiteral("Bon introuvable."));

    squelette.afficherContenu();
    EXPECT_EQ(squelette.etat(), E::Contenu);
    verifierSeulVisible(squelette, "fiche-content");

    struct Cas {
        bool chargement;
        std::optional<QString> erreur;
        bool present;
        E attendu;
    };
    const QString panne = QStringLiteral("Hors ligne");
    const Cas cas[] = {
        {true, std::nullopt, false, E::Chargement},
        {true, std::nullopt, true, E::Contenu},
        {false, panne, true, E::Contenu},
        {false, panne, false, E::Erreur},
        {false, std::nullopt, false, E::Introuvable},
    };
    for (const Cas& c : cas) {
        // The frame is not reset between cases: the first starts from the content shown above,
        // each other one from the state the previous case left.
        squelette.suivre(c.chargement, c.erreur, c.present, QStringLiteral("Introuvable."));
        EXPECT_EQ(squelette.etat(), c.attendu)
            << c.chargement << " " << c.erreur.has_value() << " " << c.present;
    }
    // The last case ends in "not found", so the text given to suivre() must have replaced "Bon
    // introuvable."
    EXPECT_EQ(squelette.texteIntrouvable()->text(), QStringLiteral("Introuvable."));
}
