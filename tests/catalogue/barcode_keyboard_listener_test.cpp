/*
 * Runs BarcodeKeyboardListener inside a real dialog and checks which keys it turns into codes,
 * which it lets through and which it swallows. The fixture places a recording control, a text
 * field and a spin box under the listener, beside a default button that counts its clicks. Tests
 * move a manual clock, then send Qt key events to the focused widget; the listener reports codes
 * through a callback that fills a vector. Comparing that vector with the control's record and the
 * click count shows where each key went.
 */
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "support/horloge_manuelle.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

using namespace zelvan;
using zelvan::test::HorlogeManuelle;

namespace {

// A focusable control that records the keys it receives and leaves Enter to its dialog.
class Compteur : public QWidget {
public:
    // A plain QWidget has no focus policy and takes no part in Tab navigation; the tests need a
    // control that can hold the focus without being an editable field.
    Compteur() { setFocusPolicy(Qt::StrongFocus); }
    QString recu;
    int entrees = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            ++entrees;
            // An ignored key event goes on to the parent widgets, and QDialog answers Enter by
            // clicking its default button. This is what makes an Enter that was not consumed
            // visible in clicsValider.
            e->ignore();
            return;
        }
        recu += e->text();
    }
};

// A dialog whose default button a stray Enter would press, around a listener.
class EcouteurTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* contenu = new QWidget;
        auto* v = new QVBoxLayout(contenu);
        compteur = new Compteur;
        champ = new QLineEdit;
        nombre = new QSpinBox;
        // The default maximum of a QSpinBox is 99, which would refuse the five digits typed by the
        // tests.
        nombre->setMaximum(99999);
        v->addWidget(compteur);
        v->addWidget(champ);
        v->addWidget(nombre);
        // The listener wraps the content widget, so keys aimed at the controls inside it are
        // within its reach. It gets the 90 ms limit and the manual clock, which makes the timing
        // independent of how fast the test runs.
        ecouteur = new BarcodeKeyboardListener(
            contenu, [this](const QString& code) { codes.push_back(code); }, true,
            std::chrono::milliseconds(90), &horloge);
        auto* layout = new QVBoxLayout(&dialogue);
        layout->addWidget(ecouteur);
        valider = new QPushButton(QStringLiteral("Valider"));
        valider->setDefault(true);
        layout->addWidget(valider);
        QObject::connect(valider, &QPushButton::clicked, [this] { ++clicsValider; });
        dialogue.show();
        dialogue.activateWindow();
        // Focus and key delivery need a window on screen; a failed wait ends the set-up here
        // instead of giving misleading key results later.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogue));
        compteur->setFocus();
    }

    // Characters typed `ecartMs` apart on the focused control.
    void taper(const QString& caracteres, qint64 ecartMs = 20) {
        // The clock moves before each key, the first one included, so the gap also separates this
        // burst from whatever was typed before it. The focused widget is looked up again for each
        // key because a key may move the focus.
        for (const QChar c : caracteres) {
            horloge.avancerMs(ecartMs);
            QTest::keyClick(dialogue.focusWidget(), c.toLatin1());
        }
    }
    void touche(Qt::Key key, qint64 ecartMs = 20) {
        horloge.avancerMs(ecartMs);
        QTest::keyClick(dialogue.focusWidget(), key);
    }

    // Declared before the dialog, and so destroyed after it: the listener inside the dialog holds
    // a pointer to this clock.
    HorlogeManuelle horloge;
    QDialog dialogue;
    Compteur* compteur = nullptr;
    QLineEdit* champ = nullptr;
    QSpinBox* nombre = nullptr;
    QPushButton* valider = nullptr;
    BarcodeKeyboardListener* ecouteur = nullptr;
    std::vector<QString> codes;
    int clicsValider = 0;
};

struct CasTerminateur {
    const char* nom;
    QString rafale;
    Qt::Key terminateur;
    qint64 ecartTerminateurMs;
    std::vector<QString> codes;
    // Whether the terminator went on to the control and the dialog's default button.
    bool terminateurTransmis;
};

class TerminateurTest : public EcouteurTest, public ::testing::WithParamInterface<CasTerminateur> {};

} // namespace

// With "40063" and an Enter after 91 ms, no code is reported, the control counts one Enter and the
// button one click. After 90 ms the code is reported and both counts stay at 0.
TEST_P(TerminateurTest, ConsumesTheTerminatorOnlyWhenItCompletesACode) {
    const CasTerminateur& cas = GetParam();
    taper(cas.rafale);
    touche(cas.terminateur, cas.ecartTerminateurMs);
    EXPECT_EQ(codes, cas.codes);
    // Tab can leave its own character in the record, so it is removed before comparing with the
    // burst.
    EXPECT_EQ(compteur->recu.remove(QLatin1Char('\t')), cas.rafale)
        << "every character still reaches the control";
    if (cas.terminateur == Qt::Key_Return || cas.terminateur == Qt::Key_Enter) {
        EXPECT_EQ(compteur->entrees, cas.terminateurTransmis ? 1 : 0);
        EXPECT_EQ(clicsValider, cas.terminateurTransmis ? 1 : 0)
            << "a reader's Enter never presses the default button";
    } else {
        // Tab moves the focus when it is passed on.
        EXPECT_EQ(dialogue.focusWidget() != compteur, cas.terminateurTransmis);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rafales, TerminateurTest,
    ::testing::Values(CasTerminateur{"BurstThenEnter", "40063", Qt::Key_Return, 20, {"40063"}, false},
                      CasTerminateur{"BurstThenKeypadEnter", "40063", Qt::Key_Enter, 20, {"40063"}, false},
                      CasTerminateur{"BurstThenTab", "40063", Qt::Key_Tab, 20, {"40063"}, false},
                      CasTerminateur{"EnterExactly90msLate", "40063", Qt::Key_Return, 90, {"40063"}, false},
                      CasTerminateur{
                          "EnterMoreThan90msLateDropsTheCode", "40063", Qt::Key_Return, 91, {}, true},
                      CasTerminateur{"TooShortACodePassesTheEnterOn", "123", Qt::Key_Return, 20, {}, true},
                      CasTerminateur{"EnterAlonePasses", "", Qt::Key_Return, 20, {}, true}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST_F(EcouteurTest, KeysTypedInAnEditableFieldNeverMakeACode) {
    for (QWidget* cible : std::initializer_list<QWidget*>{champ, nombre}) {
        cible->setFocus();
        // Selecting the content makes the first digit replace the value already shown; otherwise
        // the digits would be added to it and the final text would not be "12345".
        nombre->selectAll();
        taper(QStringLiteral("12345"));
        touche(Qt::Key_Return);
    }
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(champ->text(), QStringLiteral("12345")) << "the field still receives every key";
    EXPECT_EQ(nombre->cleanText(), QStringLiteral("12345"))
        << "the spin box, whose line edit holds the focus, too";
}

TEST_F(EcouteurTest, ABurstIsDroppedAtItsFirstKeyWhileAFieldHasTheFocus) {
    taper(QStringLiteral("4006"));
    champ->setFocus();
    // This single key in the field clears the four characters collected so far. If it were merely
    // skipped, the Enter below would complete "400681", since every gap is 20 ms.
    taper(QStringLiteral("3"));
    compteur->setFocus();
    taper(QStringLiteral("81"));
    touche(Qt::Key_Return);
    EXPECT_TRUE(codes.empty()) << "only \"81\" remained, too short";
    EXPECT_EQ(clicsValider, 1);
    // The short "81" must not linger after its Enter either, or this code would read "814006".
    taper(QStringLiteral("4006"));
    touche(Qt::Key_Return);
    EXPECT_EQ(codes, std::vector<QString>{QStringLiteral("4006")}) << "a read-only control is not a field";
}

TEST_F(EcouteurTest, AKeyHeldDownGivesOneCharacterOnly) {
    taper(QStringLiteral("40"));
    for (int i = 0; i < 3; ++i) {
        horloge.avancerMs(10);
        // The last argument marks the event as an auto-repeat. The gaps of 10 ms are well inside
        // the burst, so only that mark can exclude these keys; counted, they would give "4000063".
        QKeyEvent repetition(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, QStringLiteral("0"), true);
        QApplication::sendEvent(compteur, &repetition);
    }
    taper(QStringLiteral("63"));
    touche(Qt::Key_Return);
    EXPECT_EQ(codes, std::vector<QString>{QStringLiteral("4063")});
}

TEST_F(EcouteurTest, AnInactiveListenerCollectsNothingAndStartsAfreshWhenOn) {
    ecouteur->setActif(false);
    taper(QStringLiteral("40063"));
    touche(Qt::Key_Return);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(clicsValider, 1);

    ecouteur->setActif(true);
    taper(QStringLiteral("123"));
    // Switching off and on moves no clock, so the gap before "45" stays at 20 ms. Only the switch
    // can have dropped "123"; had it been kept, the Enter would have given "12345".
    ecouteur->setActif(false);
    ecouteur->setActif(true);
    taper(QStringLiteral("45"));
    touche(Qt::Key_Return);
    EXPECT_TRUE(codes.empty()) << "turning it off dropped \"123\"";
    taper(QStringLiteral("98765"));
    touche(Qt::Key_Return);
    EXPECT_EQ(codes, std::vector<QString>{QStringLiteral("98765")});
}

TEST_F(EcouteurTest, EachKeyIsCountedOnceAsItClimbsThroughTheParents) {
    // The control ignores nothing but Enter; a window with no focused control receives
    // the keys itself: in both cases one key is one character.
    compteur->clearFocus();
    dialogue.setFocus();
    // Counting a key at each widget it passes would give "77776666". The doubled digits also show
    // that two separate presses of the same key both count.
    taper(QStringLiteral("7766"));
    touche(Qt::Key_Return);
    EXPECT_EQ(codes, std::vector<QString>{QStringLiteral("7766")});
}
