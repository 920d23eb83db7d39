#include "core/database_worker.h"
#include "core/worker_application.h"
#include "core/zelvan_exception.h"
#include "support/attente.h"
#include "support/test_environment.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/navigator.h"
#include "ui/page.h"

#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// A window with a navigator holding a home page and, above it, a form page with its button.
struct Formulaire {
    QMainWindow fenetre;
    QStackedWidget* pile = new QStackedWidget;
    Navigator navigateur{pile};
    QPointer<Page> page = new Page;
    PrimaryButton* bouton = new PrimaryButton;
    int rafraichissements = 0;
    std::optional<QVariant> resultat;
    EnregistrementFormulaire sauvegarde{*page, *bouton, [this] { ++rafraichissements; }};

    Formulaire() {
        fenetre.setCentralWidget(pile);
        fenetre.resize(800, 600);
        navigateur.push(new QWidget);
        (new QVBoxLayout(page))->addWidget(bouton);
        navigateur.push(page, [this](const QVariant& r) { resultat = r; });
        fenetre.show();
    }
};

} // namespace

TEST(EnregistrementFormulaire, ASuccessfulSavePopsThePageWithTrue) {
    Formulaire f;
    bool pendant = false;
    EXPECT_TRUE(f.sauvegarde.executer([&] { pendant = f.sauvegarde.enCours() && !f.bouton->isEnabled(); }));
    EXPECT_TRUE(pendant) << "the button is busy while the save runs";
    ASSERT_TRUE(f.resultat.has_value());
    EXPECT_EQ(*f.resultat, QVariant(true));
    EXPECT_EQ(f.navigateur.depth(), 1);
    EXPECT_EQ(f.rafraichissements, 2) << "busy, then idle again";
}

TEST(EnregistrementFormulaire, AFailureStaysOnThePageShowsItsTextAndGivesTheButtonBack) {
    Formulaire f;
    EXPECT_FALSE(f.sauvegarde.executer([] { throw ArgumentError(QStringLiteral("Nom obligatoire.")); },
                                       QStringLiteral("Échec : ")));
    EXPECT_FALSE(f.resultat.has_value());
    EXPECT_EQ(f.navigateur.depth(), 2);
    EXPECT_TRUE(f.bouton->isEnabled());
    EXPECT_FALSE(f.sauvegarde.enCours());
    MessageBar* barre = MessageBar::of(f.page, false);
    ASSERT_NE(barre, nullptr);
    EXPECT_EQ(barre->message(), QStringLiteral("Échec : Nom obligatoire."));
    EXPECT_EQ(barre->kind(), MessageBar::Kind::Error);
}

TEST(EnregistrementFormulaire, ASecondSaveWhileOneRunsIsRefused) {
    Formulaire f;
    int appels = 0;
    bool imbrique = true;
    f.sauvegarde.executer([&] {
        ++appels;
        imbrique = f.sauvegarde.executer([&] { ++appels; });
    });
    EXPECT_EQ(appels, 1);
    EXPECT_FALSE(imbrique);
}

TEST(EnregistrementFormulaire, APageClosedDuringTheSaveIsLeftAlone) {
    Formulaire f;
    EXPECT_FALSE(f.sauvegarde.executer([&] {
        delete f.page.data();
        throw ArgumentError(QStringLiteral("trop tard"));
    }));
    EXPECT_TRUE(f.page.isNull());
}

// What the save hands back is what the page closes with; an empty answer keeps it open.
TEST(EnregistrementFormulaire, TheSaveSaysWhatThePageClosesWith) {
    {
        Formulaire f;
        EXPECT_TRUE(f.sauvegarde.executer([] { return QVariant(QStringLiteral("lot-7")); }));
        ASSERT_TRUE(f.resultat.has_value());
        EXPECT_EQ(*f.resultat, QVariant(QStringLiteral("lot-7")));
    }
    {
        Formulaire f;
        EXPECT_FALSE(f.sauvegarde.executer([]() -> EnregistrementFormulaire::Issue { return std::nullopt; }));
        EXPECT_FALSE(f.resultat.has_value()) << "a refused save keeps the page open";
        EXPECT_EQ(f.navigateur.depth(), 2);
        EXPECT_TRUE(f.bouton->isEnabled());
        EXPECT_FALSE(f.page->estTerminee());
    }
}

// A failure the page handles itself replaces the message bar's text.
TEST(EnregistrementFormulaire, APageMayHandleItsFailuresItself) {
    Formulaire f;
    QString traite;
    f.sauvegarde.setTraitementEchec([&](const std::exception& e) { traite = QString::fromUtf8(e.what()); });
    EXPECT_FALSE(f.sauvegarde.executer([] { throw ArgumentError(QStringLiteral("Numéro déjà pris.")); }));
    EXPECT_EQ(traite, QStringLiteral("Numéro déjà pris."));
    MessageBar* barre = MessageBar::of(f.page, false);
    EXPECT_TRUE(!barre || barre->message().isEmpty());
    EXPECT_TRUE(f.bouton->isEnabled());
}

// A launched save shows the busy state first and runs one turn later; a second press in
// between, or any press once the page has closed, does nothing.
TEST(EnregistrementFormulaire, ALaunchedSaveRunsOneTurnLaterAndOnce) {
    Formulaire f;
    int appels = 0;
    f.sauvegarde.lancer([&] {
        ++appels;
        return QVariant(1);
    });
    EXPECT_TRUE(f.sauvegarde.enCours());
    EXPECT_FALSE(f.bouton->isEnabled());
    EXPECT_EQ(appels, 0);
    f.sauvegarde.lancer([&] {
        ++appels;
        return QVariant(2);
    });
    ASSERT_TRUE(test::attendre([&] { return f.resultat.has_value(); }));
    EXPECT_EQ(*f.resultat, QVariant(1));
    EXPECT_EQ(appels, 1);
}

// A save whose work runs on a worker hands its value back on the UI thread.
TEST(EnregistrementFormulaire, ASaveOnAWorkerHandsItsValueBackToThePage) {
    // The business worker a root would install, for this test.
    struct WorkerFormulaireDeTest {
        DatabaseWorker worker;
        DatabaseWorker* precedent = WorkerApplication::installer(&worker);
        ~WorkerFormulaireDeTest() { WorkerApplication::installer(precedent); }
    } worker;
    Formulaire f;
    f.sauvegarde.lancerEnTache<int>(
        [] { return 41; }, [](const int& v) -> EnregistrementFormulaire::Issue { return QVariant(v + 1); });
    EXPECT_TRUE(f.sauvegarde.enCours());
    ASSERT_TRUE(test::attendre([&] { return f.resultat.has_value(); }));
    EXPECT_EQ(*f.resultat, QVariant(42));

    Formulaire g;
    g.sauvegarde.lancerEnTache<int>(
        []() -> int { throw ArgumentError(QStringLiteral("Refusé.")); },
        [](const int&) -> EnregistrementFormulaire::Issue { return QVariant(true); });
    ASSERT_TRUE(test::attendre([&] { return !g.sauvegarde.enCours(); }));
    EXPECT_FALSE(g.resultat.has_value());
    MessageBar* barre = MessageBar::of(g.page, false);
    ASSERT_NE(barre, nullptr);
    EXPECT_EQ(barre->message(), QStringLiteral("Refusé."));
}

// A page closes once, as a dialog does: the first result reaches the opener, later ones do
// not, and a page that is not the top route closes without popping anyone else's.
TEST(PageTerminer, ClosesOnceAndOnlyItsOwnRoute) {
    QStackedWidget pile;
    Navigator navigateur(&pile);
    navigateur.push(new QWidget);
    QList<QVariant> recus;
    auto* page = new Page;
    navigateur.push(page, [&](const QVariant& r) { recus << r; });
    EXPECT_FALSE(page->estTerminee());
    EXPECT_TRUE(page->terminer(7));
    EXPECT_FALSE(page->terminer(8));
    EXPECT_EQ(recus, QList<QVariant>{QVariant(7)});
    EXPECT_EQ(page->resultat(), QVariant(7));
    EXPECT_EQ(navigateur.depth(), 1);

    auto* dessous = new Page;
    navigateur.push(dessous, [&](const QVariant& r) { recus << r; });
    auto* dessus = new QWidget;
    navigateur.push(dessus);
    EXPECT_TRUE(dessous->terminer(9));
    EXPECT_EQ(navigateur.current(), dessus) << "the covering route stays";
    EXPECT_EQ(recus.size(), 1);

    Page seule;
    EXPECT_TRUE(seule.terminer(QStringLiteral("hors navigateur")));
    EXPECT_EQ(seule.resultat(), QVariant(QStringLiteral("hors navigateur")));
}
