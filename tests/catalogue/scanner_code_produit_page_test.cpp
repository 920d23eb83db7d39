/*
 * Drives the camera scanning page as a user would, with drawn barcodes as camera frames and a
 * clock moved by hand. In single mode the first read closes the page and becomes its result; in
 * continuous mode each read goes to a callback whose answer updates the counts before the next
 * read is taken. The tests follow both paths through typed codes, pauses, camera failures, missing
 * rights and the product form that opens the page. A session must be set before the page is built,
 * and most waits run the event loop until a condition holds.
 */
#include "catalogue/ui/ajouter_produit_page.h"
#include "catalogue/ui/catalogue_entries.h"
#include "catalogue/ui/scan_continu_panel.h"
#include "catalogue/ui/scan_produit_feedback.h"
#include "catalogue/ui/scanner_code_produit_page.h"
#include "core/app_settings_service.h"
#include "core/language_notifier.h"
#include "platform/selecteur_image_enregistreur.h"
#include "security/auth_session_notifier.h"
#include "support/attente.h"
#include "support/horloge_manuelle.h"
#include "support/images_codes_barres.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/status_chip.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// The permission that decides whether the page opens a camera at all; manual entry works without
// it.
const QString kScanner = QStringLiteral("codes_produits.scanner");

// An inventory count as the camera page sees it: something that says when it changed.
class ComptageDeTest : public QObject {
    Q_OBJECT
public:
    int comptes = 0;
    // The count is raised before the signal goes out, so a summary rebuilt in response reads the
    // new number.
    void compter() {
        ++comptes;
        emit changed();
    }
signals:
    void changed();
};

// Gives each test its own services, cameras and manual clock. Pages are locals of the tests, so
// they are destroyed before these members, which they refer to.
class CameraPage : public ::testing::Test {
protected:
    // Expected texts are in French, so the language is set before any page is built. Message bars
    // stay for 60 s, longer than the waits used here, so they do not vanish halfway through a
    // check.
    void SetUp() override {
        MessageBar::setDisplayDurationMs(60000);
        services->core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    }

    // Replaces the whole session, so the list given is the complete set of rights. It is called
    // before opening a page, because the page decides on opening whether it may use a camera.
    void connecter(const QStringList& permissions) {
        services->securite().session().setValue(sessionDeTest(1, {1}, permissions));
        QCoreApplication::processEvents();
    }

    // Puts the manual clock into the options whatever the caller passed, so time between reads
    // moves only through `horloge`. The page is really shown, since several checks ask whether a
    // child is visible. The caller owns the page, and destroying it ends the scan.
    std::unique_ptr<ScannerCodeProduitPage> ouvrir(ScannerCodeProduitPage::Options options = {}) {
        options.horloge = &horloge;
        auto page = std::make_unique<ScannerCodeProduitPage>(
            services->securite().contexteSecurite(), services.cameras(), services->socle().horloge, options);
        page->resize(1024, 768);
        page->show();
        QCoreApplication::processEvents();
        return page;
    }

    // A scanning page that answers at once with what `onScan` returns.
    static ScannerCodeProduitPage::Options
    continu(std::function<bool(const ScanCodeProduitResultat&)> onScan) {
        ScannerCodeProduitPage::Options options;
        options.modeContinu = true;
        // Answers before returning, so the read is settled within the same call. If `onScan`
        // throws, `reponse` is never called and the exception reaches the page; the
        // failing-callback test relies on this.
        options.onScan = [onScan](const ScanCodeProduitResultat& r, ScannerCodeProduitPage::Reponse reponse) {
            reponse(onScan(r));
        };
        return options;
    }

    // Shows the codes to the running camera as one frame and lets the decoder answer.
    void montrer(const QList<QImage>& codes) {
        // The page that handles the read may close and take its camera with it.
        QPointer<CameraCodeBarresImages> camera = services.cameras().derniere();
        ASSERT_NE(camera, nullptr);
        // A frame is offered only to a camera that runs and has finished decoding the previous
        // one; otherwise it could be turned down and the test would wait for a read that never
        // comes.
        ASSERT_TRUE(
            attendre([camera] { return camera && camera->estDemarree() && !camera->decodageEnCours(); }));
        ASSERT_TRUE(camera->fournirImage(imageCamera(codes)));
        // A null pointer ends the wait too: a read in single mode may close the page and destroy
        // the camera before decoding is seen to finish.
        ASSERT_TRUE(attendre([camera] { return !camera || !camera->decodageEnCours(); }));
        laisserTourner(30);
    }

    // A missing child is reported with its object name, which tells more than the null pointer
    // alone. Qt searches the whole tree below the page, so these names need to be unique within
    // it.
    template <typename T = QWidget> static T* enfant(QWidget* page, const char* nom) {
        T* w = page->findChild<T*>(QString::fromLatin1(nom));
        EXPECT_NE(w, nullptr) << nom;
        return w;
    }

    ServicesDeTest services;
    HorlogeManuelle horloge;
};

// `donnees` is what gets drawn as a barcode, `code` and `type` what the page must hand back; they
// differ where a check digit is added or the case changes.
struct CasSymbologie {
    const char* nom;
    Symbologie symbologie;
    QString donnees;
    QString code;
    QString type;
};

class SymbologieTest : public CameraPage, public ::testing::WithParamInterface<CasSymbologie> {};

} // namespace

TEST_P(SymbologieTest, SingleModeClosesWithTheCodeAndTheTypeOfItsSymbology) {
    connecter({kScanner});
    auto page = ouvrir();
    montrer({imageCodeBarres(GetParam().symbologie, GetParam().donnees)});
    ASSERT_TRUE(attendre([&] { return page->estTerminee(); }));
    // The page result is a plain QVariant; this turns it back into a typed read, or into nothing
    // when it holds none.
    const std::optional<ScanCodeProduitResultat> lu = ScannerCodeProduitPage::resultatDe(page->resultat());
    ASSERT_TRUE(lu.has_value());
    EXPECT_EQ(lu->code, GetParam().code);
    EXPECT_EQ(lu->type, GetParam().type);
    EXPECT_EQ(lu->source, SourceScanProduit::camera);
    EXPECT_FALSE(services.cameras().derniere()->estDemarree())
        << "the camera stops on the read it hands back";
    // A second frame after the close hands nothing more back.
    services.cameras().derniere()->demarrer();
    // 5 s is well beyond the 1.2 s repeat filter, and the second code is a different one, so only
    // the closed state of the page can keep the first result in place.
    horloge.avancerMs(5000);
    montrer({imageCodeBarres(Symbologie::code39, QStringLiteral("AUTRE"))});
    EXPECT_EQ(ScannerCodeProduitPage::resultatDe(page->resultat())->code, GetParam().code);
}

// EAN and UPC rows give the data without its check digit. For 400638133393, weights 1 and 3 in
// turn add up to 89, so 1 completes it to 90 and the code read is 4006381333931. Code 128 shows
// that lower case is raised, zel-123 becoming ZEL-123, while a QR code must come back untouched
// because its text may be case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Symbologies, SymbologieTest,
    ::testing::Values(CasSymbologie{"Ean13", Symbologie::ean13, "400638133393", "4006381333931", "EAN13"},
                      CasSymbologie{"Ean8", Symbologie::ean8, "9638507", "96385074", "EAN8"},
                      CasSymbologie{"UpcA", Symbologie::upcA, "03600029145", "036000291452", "UPC_A"},
                      CasSymbologie{"Code128", Symbologie::code128, "zel-123", "ZEL-123", "CODE128"},
                      CasSymbologie{"Code39", Symbologie::code39, "ABC123", "ABC123", "CODE39"},
                      CasSymbologie{"QrKeepsItsCaseAndSpaces", Symbologie::qr, "Produit 42", "Produit 42",
                                    "QR"}),
    [](const auto& info) { return std::string(info.param.nom); });

// Single mode in a navigator: going back without a read answers nothing.
TEST_F(CameraPage, GoingBackWithoutAReadAnswersNothing) {
    connecter({kScanner});
    QStackedWidget pile;
    Navigator navigateur(&pile);
    pile.resize(1024, 768);
    pile.show();
    // A base page goes in first, so that popping the scanner has something to return to.
    navigateur.push(new QWidget);
    std::optional<QVariant> reponse;
    navigateur.push(new ScannerCodeProduitPage(services->securite().contexteSecurite(), services.cameras(),
                                               services->socle().horloge),
                    [&reponse](const QVariant& r) { reponse = r; });
    // Leaving only once the camera runs makes the test cover the disposal of a live camera, not of
    // one that never started.
    ASSERT_TRUE(attendre(
        [&] { return services.cameras().derniere() && services.cameras().derniere()->estDemarree(); }));
    navigateur.pop();
    // The callback has to run even without a read: the caller is told that the scanner was left,
    // and finds no code in the answer.
    ASSERT_TRUE(reponse.has_value());
    EXPECT_FALSE(ScannerCodeProduitPage::resultatDe(*reponse).has_value());
    EXPECT_TRUE(attendre([&] { return services.cameras().derniere() == nullptr; }))
        << "leaving disposes of the camera";
}

TEST_F(CameraPage, ContinuousModeCountsReadsFiltersRepeatsAndTakesTheFirstCodeOfAFrame) {
    connecter({kScanner});
    QStringList recus;
    // The callback is written before the page exists, so it reaches it through this pointer. It is
    // set right after opening and before any frame is shown, hence never null when a read arrives.
    ScannerCodeProduitPage* pageVue = nullptr;
    QList<bool> commandesPendantLaLecture;
    auto page =
        ouvrir(continu([&](const ScanCodeProduitResultat& r) {
            recus << r.code;
            // While a read is handled the controls that would start another one are off.
            commandesPendantLaLecture
                << (pageVue->traitementEnCours() &&
                    !pageVue->findChild<QWidget*>(QStringLiteral("scanner-manual-entry"))->isEnabled() &&
                    !pageVue->findChild<QWidget*>(QStringLiteral("scanner-torch"))->isEnabled());
            // Only the EAN-13 article counts as added; any other code is answered with false and
            // ends up among the unknown ones.
            return r.code == QLatin1String("4006381333931");
        }));
    pageVue = page.get();
    auto* panneau = page->findChild<ScanContinuPanel*>();
    ASSERT_NE(panneau, nullptr);
    EXPECT_EQ(panneau->labelAucunScan()->text(), QStringLiteral("Aucun scan effectué."));
    const QImage connu = imageCodeBarres(Symbologie::ean13, QStringLiteral("400638133393"));
    const QImage inconnu = imageCodeBarres(Symbologie::code128, QStringLiteral("INCONNU-1"));

    montrer({connu});
    EXPECT_EQ(page->nombreAjoutes(), 1);
    EXPECT_TRUE(services.cameras().derniere()->estDemarree()) << "the camera starts again after a read";
    // 1199 ms after the first read is the last millisecond at which the same code is still held
    // back.
    horloge.avancerMs(1199);
    montrer({connu});
    EXPECT_EQ(page->nombreAjoutes(), 1) << "the same code within 1.2 s is handled once";
    // The article leaves the view and the next one of the same kind is shown.
    horloge.avancerMs(1);
    montrer({});
    montrer({connu});
    EXPECT_EQ(page->nombreAjoutes(), 2) << "from 1.2 s on it is handled again";

    // Two valid codes share this frame, and the second must leave no trace: neither in the list
    // received nor in the counts.
    montrer({inconnu, imageCodeBarres(Symbologie::ean8, QStringLiteral("9638507"))});
    EXPECT_EQ(recus, (QStringList{"4006381333931", "4006381333931", "INCONNU-1"}))
        << "one code of a frame only";
    // One entry per handled read: three calls, each made while the page was busy with its controls
    // off. The filtered repeat added none.
    EXPECT_EQ(commandesPendantLaLecture, (QList<bool>{true, true, true}));
    EXPECT_FALSE(page->traitementEnCours());
    EXPECT_EQ(page->nombreNonAjoutes(), 1);
    ASSERT_TRUE(page->dernierScan().has_value());
    EXPECT_EQ(page->dernierScan()->statut, StatutScanProduit::inconnu);
    EXPECT_EQ(page->dernierScan()->message, QStringLiteral("Code inconnu"));

    // The panel shows the counts and the last read.
    EXPECT_EQ(panneau->chipScans()->text(), QStringLiteral("Scans : 2"));
    EXPECT_EQ(panneau->chipInconnus()->text(), QStringLiteral("Inconnus : 1"));
    EXPECT_EQ(panneau->chipProduits()->text(), QStringLiteral("Produits : 0"));
    EXPECT_FALSE(panneau->chipDoublons()->isVisibleTo(panneau));
    EXPECT_TRUE(panneau->carteDernierScan()->isVisibleTo(panneau));
    EXPECT_EQ(panneau->carteDernierScan()->titre(), QStringLiteral("Code inconnu"));
    EXPECT_FALSE(panneau->boutonAnnuler()->isEnabled()) << "the camera page offers no undo";

    // With room enough the bottom panel shows all it holds, manual entry included.
    laisserTourner(50);
    auto* bas = enfant<QScrollArea>(page.get(), "scanner-bottom-panel");
    EXPECT_EQ(bas->verticalScrollBar()->maximum(), 0);
    // The panel may take at most 72 % of the body, in whole pixels: a body of 700 allows 504. The
    // rest is left to the picture.
    EXPECT_LE(bas->height(), enfant(page.get(), "scanner-body")->height() * 72 / 100);
}

// The page that scans answers once its lookup is back: until then no other read is taken and
// the camera stays stopped; an answer after the page has closed counts nothing.
TEST_F(CameraPage, ALaterAnswerHoldsTheNextReadUntilItComes) {
    connecter({kScanner});
    QList<ScannerCodeProduitPage::Reponse> enAttente;
    ScannerCodeProduitPage::Options options;
    options.modeContinu = true;
    options.onScan = [&](const ScanCodeProduitResultat&, ScannerCodeProduitPage::Reponse reponse) {
        // Keeps the answer for later instead of calling it, which stands for a lookup still under
        // way.
        enAttente << reponse;
    };
    auto page = ouvrir(std::move(options));
    const QImage connu = imageCodeBarres(Symbologie::ean13, QStringLiteral("400638133393"));
    montrer({connu});
    ASSERT_EQ(enAttente.size(), 1);
    EXPECT_TRUE(page->traitementEnCours());
    EXPECT_FALSE(services.cameras().derniere()->estDemarree());
    // Past the 1.2 s repeat delay, so a read ignored now can only be ignored because the earlier
    // one still waits for its answer.
    horloge.avancerMs(2000);
    // The camera is stopped and would turn down a frame offered in the normal way, so the signal
    // is emitted directly to imitate a picture that arrives late.
    emit services.cameras().derniere()->imageDisponible(imageCamera({connu}));
    laisserTourner(20);
    EXPECT_EQ(enAttente.size(), 1) << "no read is taken while one waits for its answer";
    EXPECT_EQ(page->nombreAjoutes(), 0);

    // Calling the stored answer settles the read on the spot: the count, the busy state and the
    // camera are checked without running the event loop.
    enAttente.takeFirst()(true);
    EXPECT_EQ(page->nombreAjoutes(), 1);
    EXPECT_FALSE(page->traitementEnCours());
    EXPECT_TRUE(services.cameras().derniere()->estDemarree());

    horloge.avancerMs(2000);
    montrer({connu});
    ASSERT_EQ(enAttente.size(), 1);
    // The page closes while the second read is unanswered. Its answer still gets called afterwards
    // and must be harmless: the count stays at 1.
    page->terminer(QVariant(true));
    enAttente.takeFirst()(true);
    EXPECT_EQ(page->nombreAjoutes(), 1);
}

TEST_F(CameraPage, ATypedCodeInContinuousModeIsCountedWithoutTouchingTheCamera) {
    connecter({kScanner});
    QList<ScanCodeProduitResultat> recus;
    auto page = ouvrir(continu([&](const ScanCodeProduitResultat& r) {
        recus << r;
        return true;
    }));
    CameraCodeBarresImages* camera = services.cameras().derniere();
    ASSERT_TRUE(attendre([camera] { return camera->estDemarree(); }));
    // Comparing the number of stops catches a camera that was stopped and started again, which
    // looking at its running state alone would miss.
    const int arrets = camera->nombreArrets();
    QTest::mouseClick(enfant<ZelvanButton>(page.get(), "scanner-manual-entry"), Qt::LeftButton);
    auto* dialogue = page->findChild<SaisieCodeDialog*>();
    ASSERT_NE(dialogue, nullptr);
    // Typed with spaces around it and in lower case, as a hurried user might.
    dialogue->champ()->setText(QStringLiteral("  abc-9 "));
    QTest::mouseClick(dialogue->boutonUtiliser(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return !recus.isEmpty(); }));
    EXPECT_EQ(recus.first().source, SourceScanProduit::manuel);
    EXPECT_EQ(page->nombreAjoutes(), 1);
    EXPECT_EQ(page->dernierScan()->message, QStringLiteral("Produit ajouté"));
    EXPECT_EQ(page->dernierScan()->source, SourceScanProduit::manuel);
    EXPECT_EQ(camera->nombreArrets(), arrets);
    EXPECT_TRUE(camera->estDemarree());
}

TEST_F(CameraPage, AFailingCallbackShowsItsMessageOverThePictureAndCountsNothing) {
    connecter({kScanner});
    auto page =
        ouvrir(continu([](const ScanCodeProduitResultat&) -> bool { throw CameraErreur("Camera is busy"); }));
    montrer({imageCodeBarres(Symbologie::code39, QStringLiteral("ABC123"))});
    // Neither count can be negative, so a sum of zero means that both are zero.
    EXPECT_EQ(page->nombreAjoutes() + page->nombreNonAjoutes(), 0);
    EXPECT_FALSE(page->dernierScan().has_value());
    EXPECT_FALSE(page->traitementEnCours());
    auto* banniere = enfant<QLabel>(page.get(), "scanner-banner");
    EXPECT_TRUE(banniere->isVisible());
    EXPECT_EQ(banniere->text(),
              QStringLiteral("La caméra est déjà utilisée. Fermez l’autre application puis réessayez."));
    // Plain text keeps anything in an error message from being rendered as markup.
    EXPECT_EQ(banniere->textFormat(), Qt::PlainText);
    EXPECT_FALSE(page->vueErreurCamera()) << "a failed read keeps the picture";
}

TEST_F(CameraPage, PauseStopsTheCameraAndFinishingAsksFirst) {
    connecter({kScanner});
    auto page = ouvrir(continu([](const ScanCodeProduitResultat&) { return true; }));
    CameraCodeBarresImages* camera = services.cameras().derniere();
    ASSERT_TRUE(attendre([camera] { return camera->estDemarree(); }));
    auto* panneau = page->findChild<ScanContinuPanel*>();
    auto* pause = enfant<QToolButton>(page.get(), "scanner-pause");

    pause->click();
    EXPECT_TRUE(page->enPause());
    EXPECT_FALSE(camera->estDemarree());
    EXPECT_EQ(pause->accessibleName(), QStringLiteral("Reprendre"));
    EXPECT_EQ(panneau->chipEtat()->text(), QStringLiteral("En pause"));
    // The frame is offered directly, not through the helper, which would wait for a running camera
    // and fail.
    EXPECT_FALSE(
        camera->fournirImage(imageCamera({imageCodeBarres(Symbologie::code39, QStringLiteral("P1"))})))
        << "a paused camera takes no picture";
    QTest::mouseClick(panneau->boutonReprendre(), Qt::LeftButton);
    EXPECT_FALSE(page->enPause());
    EXPECT_TRUE(camera->estDemarree());
    EXPECT_EQ(panneau->chipEtat()->text(), QStringLiteral("Actif"));

    // A pause whose stop fails keeps the camera running and says so.
    camera->echouerALArret(QStringLiteral("Camera is busy"));
    pause->click();
    EXPECT_FALSE(page->enPause());
    EXPECT_TRUE(enfant<QLabel>(page.get(), "scanner-banner")->isVisible());
    camera->echouerALArret(QString());

    QTest::mouseClick(panneau->boutonTerminer(), Qt::LeftButton);
    auto* question = page->findChild<ConfirmationDialog*>(QStringLiteral("scan-finish-confirmation"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->boutonAnnuler()->text(), QStringLiteral("Continuer le scan"));
    // The cancel button means carrying on with the scan, so it must dismiss the question and leave
    // the page as it is.
    QTest::mouseClick(question->boutonAnnuler(), Qt::LeftButton);
    laisserTourner(30);
    EXPECT_FALSE(page->estTerminee()) << "continuing keeps the page open";

    QTest::mouseClick(panneau->boutonTerminer(), Qt::LeftButton);
    question = nullptr;
    // The dialog dismissed before may still be a child of the page, and a search by name could
    // find that one first. Only the visible one is the new question.
    ASSERT_TRUE(attendre([&] {
        for (auto* d : page->findChildren<ConfirmationDialog*>(QStringLiteral("scan-finish-confirmation"))) {
            if (d->isVisible()) {
                question = d;
            }
        }
        return question != nullptr;
    }));
    QTest::mouseClick(question->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return page->estTerminee(); }));
    // In continuous mode the page answers true once finishing is confirmed; the reads themselves
    // have already gone through the callback.
    EXPECT_EQ(page->resultat(), QVariant(true));
}

TEST_F(CameraPage, TheInventorySummaryIsRedrawnOnEveryChangeOfTheCount) {
    connecter({kScanner});
    ComptageDeTest comptage;
    auto options = continu([](const ScanCodeProduitResultat&) { return true; });
    options.controleurInventaire = &comptage;
    // Builds a new label on each call, so the text shows the count at the time of drawing, and a
    // summary left from an earlier change would be recognisable by its older number.
    options.resumeInventaire = [&comptage] {
        auto* resume = new QLabel(QStringLiteral("Compté : %1").arg(comptage.comptes));
        resume->setObjectName(QStringLiteral("inventory-summary"));
        return resume;
    };
    auto page = ouvrir(options);
    // Looks only at labels visible within the page, since replaced ones may exist until their
    // deletion is processed. Comparing whole lists proves that one summary is shown, not merely
    // that the right one is among them.
    const auto visible = [&page] {
        QStringList textes;
        for (auto* l : page->findChildren<QLabel*>(QStringLiteral("inventory-summary"))) {
            if (l->isVisibleTo(page.get())) {
                textes << l->text();
            }
        }
        return textes;
    };
    EXPECT_EQ(visible(), QStringList{QStringLiteral("Compté : 0")});
    // Two changes follow each other before events are processed, and the result must still be a
    // single label saying 2.
    comptage.compter();
    comptage.compter();
    QCoreApplication::processEvents();
    EXPECT_EQ(visible(), QStringList{QStringLiteral("Compté : 2")});
}

TEST_F(CameraPage, WithoutTheScannerRightTheRefusalShowsAndATypedCodeStillWorks) {
    connecter({});
    auto page = ouvrir();
    EXPECT_FALSE(page->autorise());
    EXPECT_TRUE(page->vueErreurCamera());
    // The right is checked before a camera is even created, so the device is never touched.
    EXPECT_EQ(services.cameras().nombreCreees(), 0) << "no camera is opened for a user who may not scan";
    auto* message = enfant<QLabel>(page.get(), "scanner-error-message");
    EXPECT_EQ(message->text(), QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."));
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    // Trying again cannot grant a missing right, so the button is hidden here, unlike after a
    // camera failure.
    EXPECT_FALSE(enfant(page.get(), "scanner-retry")->isVisible());
    EXPECT_FALSE(enfant(page.get(), "scanner-torch")->isEnabled());
    EXPECT_FALSE(enfant(page.get(), "scanner-switch-camera")->isEnabled());

    QTest::mouseClick(enfant<ZelvanButton>(page.get(), "scanner-error-manual-entry"), Qt::LeftButton);
    auto* dialogue = page->findChild<SaisieCodeDialog*>();
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->champ()->libelle(), QStringLiteral("Code produit"));
    dialogue->champ()->setText(QStringLiteral("   "));
    QTest::mouseClick(dialogue->boutonUtiliser(), Qt::LeftButton);
    EXPECT_TRUE(dialogue->isVisible()) << "a code of spaces does nothing";
    dialogue->champ()->setText(QStringLiteral("  4006381333931"));
    // The Return key has to do the same as the button. The leading spaces are dropped, and the 13
    // digits typed are recognised as EAN13 even though no barcode was decoded.
    QTest::keyClick(dialogue->champ()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(attendre([&] { return page->estTerminee(); }));
    const std::optional<ScanCodeProduitResultat> lu = ScannerCodeProduitPage::resultatDe(page->resultat());
    ASSERT_TRUE(lu.has_value());
    EXPECT_EQ(lu->code, QStringLiteral("4006381333931"));
    EXPECT_EQ(lu->type, QStringLiteral("EAN13"));
    EXPECT_EQ(lu->source, SourceScanProduit::manuel);
}

TEST_F(CameraPage, ARefusedCameraShowsItsErrorViewAndRetryRecovers) {
    connecter({kScanner});
    // Set on the provider before the page opens, because the page starts its camera on its own and
    // the failure has to be in place by then.
    services.cameras().echouerAuDemarrage(QStringLiteral("Camera permission denied"));
    auto page = ouvrir();
    ASSERT_TRUE(attendre([&] { return page->vueErreurCamera(); }));
    EXPECT_EQ(
        enfant<QLabel>(page.get(), "scanner-error-message")->text(),
        QStringLiteral("L’accès à la caméra a été refusé. Autorisez-le dans les paramètres de l’appareil."));
    auto* reessayer = enfant<ZelvanButton>(page.get(), "scanner-retry");
    EXPECT_TRUE(reessayer->isVisible());
    QTest::mouseClick(reessayer, Qt::LeftButton);
    EXPECT_TRUE(page->vueErreurCamera()) << "a retry that fails again keeps the error view";
    // The camera already exists, so its failure is changed on the camera itself; the provider's
    // setting was for the one it had yet to create.
    services.cameras().derniere()->echouerAuDemarrage(QString());
    QTest::mouseClick(reessayer, Qt::LeftButton);
    EXPECT_FALSE(page->vueErreurCamera());
    EXPECT_FALSE(page->erreur().has_value());
    EXPECT_TRUE(services.cameras().derniere()->estDemarree());

    // A device that fails while running shows the error view again.
    services.cameras().derniere()->signalerErreur(QStringLiteral("Camera disconnected"));
    EXPECT_TRUE(page->vueErreurCamera());
    EXPECT_EQ(enfant<QLabel>(page.get(), "scanner-error-message")->text(),
              QStringLiteral("La caméra n’est pas disponible sur cet appareil."));
}

TEST_F(CameraPage, TitleActionsReachTheCameraAndEveryControlIsNamed) {
    connecter({kScanner});
    auto page = ouvrir(continu([](const ScanCodeProduitResultat&) { return true; }));
    CameraCodeBarresImages* camera = services.cameras().derniere();
    enfant<QToolButton>(page.get(), "scanner-torch")->click();
    enfant<QToolButton>(page.get(), "scanner-switch-camera")->click();
    EXPECT_TRUE(camera->torcheAllumee());
    EXPECT_EQ(camera->nombreChangementsCamera(), 1);
    EXPECT_EQ(enfant<QToolButton>(page.get(), "scanner-torch")->accessibleName(), QStringLiteral("Torche"));
    verifierNomsAccessibles(page.get());

    // The language changes while the page is open: names and texts must follow without opening it
    // again.
    services->core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(enfant<QToolButton>(page.get(), "scanner-switch-camera")->accessibleName(),
              QStringLiteral("Switch camera"));
    EXPECT_EQ(enfant<ZelvanButton>(page.get(), "scanner-manual-entry")->text(),
              QStringLiteral("Enter code manually"));
}

// The product form opens the camera page on its navigator and takes the code it reads.
TEST_F(CameraPage, TheProductFormReadsItsCodeThroughTheCameraPage) {
    connecter({kScanner, QStringLiteral("produits.voir"), QStringLiteral("produits.creer")});
    QStackedWidget pile;
    Navigator navigateur(&pile);
    pile.resize(1024, 768);
    pile.show();
    // The form gets the scanner as an opener and does not build the page itself; both share the
    // same camera provider, which lets the helper reach the camera of a page opened this way.
    auto* formulaire = new AjouterProduitPage(
        ServicesFormulaireProduit{services->catalogue().produits(), services->catalogue().codesProduits(),
                                  services->securite().contexteSecurite(),
                                  ImagesProduits(services.dossier() + QStringLiteral("/images_produits")),
                                  std::make_shared<SelecteurImageEnregistreur>(),
                                  ouvrirScannerCodeProduit(services->securite().contexteSecurite(),
                                                           services.cameras(), services->socle().horloge)});
    navigateur.push(formulaire);
    QCoreApplication::processEvents();
    QToolButton* scanner = formulaire->bouton(QStringLiteral("product-code-scan"));
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(scanner->isVisible());

    scanner->click();
    ASSERT_TRUE(
        attendre([&] { return qobject_cast<ScannerCodeProduitPage*>(navigateur.current()) != nullptr; }));
    montrer({imageCodeBarres(Symbologie::ean13, QStringLiteral("400638133393"))});
    // Waits for the form to be current again, since its field is filled from the answer given when
    // the scanner closes.
    ASSERT_TRUE(attendre([&] { return navigateur.current() == formulaire; }));
    EXPECT_EQ(formulaire->champ(QStringLiteral("code"))->text(), QStringLiteral("4006381333931"));
    EXPECT_EQ(formulaire->typeDetecte(), QStringLiteral("EAN13"));

    // Leaving the scanner without a read leaves the field as it was.
    scanner->click();
    ASSERT_TRUE(
        attendre([&] { return qobject_cast<ScannerCodeProduitPage*>(navigateur.current()) != nullptr; }));
    navigateur.pop();
    ASSERT_EQ(navigateur.current(), formulaire);
    EXPECT_EQ(formulaire->champ(QStringLiteral("code"))->text(), QStringLiteral("4006381333931"));
}

// With ZELVAN_CAPTURES set: the camera page fed with a frame, in continuous mode with a
// last scan and a banner, its error view and the manual-entry dialog.
TEST_F(CameraPage, ScreenCaptures) {
    // Captures are pictures for a person to look at, so without a target folder the test is
    // skipped rather than failed.
    if (qEnvironmentVariableIsEmpty("ZELVAN_CAPTURES")) {
        GTEST_SKIP() << "ZELVAN_CAPTURES not set";
    }
    connecter({kScanner});
    {
        // Each block owns its page, which is destroyed at the closing brace, before the next block
        // opens another with a new camera.
        auto page = ouvrir();
        CameraCodeBarresImages* camera = services.cameras().derniere();
        ASSERT_TRUE(attendre([camera] { return camera->estDemarree(); }));
        // A frame whose code is refused by nothing: the picture stays on screen.
        emit camera->imageDisponible(
            imageCamera({imageCodeBarres(Symbologie::ean13, QStringLiteral("400638133393"))}));
        capturer(page.get(), QStringLiteral("scanner-single"));
    }
    {
        auto page = ouvrir(continu([](const ScanCodeProduitResultat&) { return false; }));
        montrer({imageCodeBarres(Symbologie::code128, QStringLiteral("INCONNU-1"))});
        // Sends the picture once more after the read has been handled, so that the capture shows a
        // frame together with the last scan.
        emit services.cameras().derniere()->imageDisponible(
            imageCamera({imageCodeBarres(Symbologie::code128, QStringLiteral("INCONNU-1"))}));
        // A stop that fails is the way to get a banner on screen: the click on pause reports it
        // and scanning goes on.
        services.cameras().derniere()->echouerALArret(QStringLiteral("Camera is busy"));
        enfant<QToolButton>(page.get(), "scanner-pause")->click();
        capturer(page.get(), QStringLiteral("scanner-continuous"));
        QTest::mouseClick(page->findChild<ScanContinuPanel*>()->boutonTerminer(), Qt::LeftButton);
        auto* question = page->findChild<ConfirmationDialog*>(QStringLiteral("scan-finish-confirmation"));
        ASSERT_NE(question, nullptr);
        laisserTourner(100);
        question->grab().save(qEnvironmentVariable("ZELVAN_CAPTURES") +
                              QStringLiteral("/scanner-finish-dialog.png"));
        question->reject();
    }
    {
        // Comes last because it affects cameras created from now on, and the blocks above need
        // theirs to start.
        services.cameras().echouerAuDemarrage(QStringLiteral("Camera permission denied"));
        auto page = ouvrir();
        capturer(page.get(), QStringLiteral("scanner-camera-error"));
        QTest::mouseClick(enfant<ZelvanButton>(page.get(), "scanner-error-manual-entry"), Qt::LeftButton);
        auto* dialogue = page->findChild<SaisieCodeDialog*>();
        ASSERT_NE(dialogue, nullptr);
        dialogue->champ()->setText(QStringLiteral("4006381333931"));
        laisserTourner(100);
        dialogue->grab().save(qEnvironmentVariable("ZELVAN_CAPTURES") +
                              QStringLiteral("/scanner-manual-entry-dialog.png"));
        // Closes the dialog before its page is destroyed at the end of the block.
        dialogue->reject();
    }
}

#include "scanner_code_produit_page_test.moc"
