#include "core/zelvan_exception.h"
#include "support/test_environment.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/navigator.h"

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
    QPointer<QWidget> page = new QWidget;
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
