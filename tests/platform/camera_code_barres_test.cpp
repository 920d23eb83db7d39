/*
 * Checks the barcode decoder on generated camera frames, then the rules a camera applies before it
 * reports codes. The decoder tests print a code, place it in a frame and compare the text and
 * format read back. The camera tests feed frames by hand to CameraCodeBarresImages, which decodes
 * them in the background and reports through a signal that a spy records; a frame is taken only
 * after demarrer and while no other is being decoded. The last test starts the Qt camera on a
 * machine without a device and expects an error.
 */
#include "platform/camera_code_barres_images.h"
#include "platform/camera_code_barres_qt.h"
#include "platform/decodeur_codes_barres.h"
#include "support/attente.h"
#include "support/images_codes_barres.h"

#include <QMediaDevices>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zelvan;

namespace zelvan {
// GoogleTest finds this by argument lookup, so it has to sit in the namespace of
// DetectionCodeBarres. Failed comparisons then print the text and format instead of raw bytes.
void PrintTo(const DetectionCodeBarres& lue, std::ostream* os) {
    *os << '"' << lue.texte.toStdString() << "\" format " << static_cast<int>(lue.format);
}
} // namespace zelvan
using zelvan::test::imageCamera;
using zelvan::test::imageCodeBarres;
using zelvan::test::Symbologie;

namespace {

// One printed code and what reading it must give. nom also becomes part of the test name.
struct CasDecodage {
    const char* nom;
    Symbologie symbologie;
    QString donnees;
    // Differs from donnees where the symbol adds something. For 400638133393 the digits weighted 1
    // and 3 in turn sum to 89, so the check digit is 1 and the text ends in 31.
    QString texteAttendu;
    // GS1 codes have no format of their own here: gs1_128 is expected as code128 and gs1Qr as qr,
    // and the prefix of the text tells them apart.
    FormatCodeBarres formatAttendu;
};

class DecodageCamera : public ::testing::TestWithParam<CasDecodage> {};

// zint computes the check digit of the EAN and UPC codes: the expected texts carry it.
const CasDecodage kCasDecodage[] = {
    {"ean13", Symbologie::ean13, QStringLiteral("400638133393"), QStringLiteral("4006381333931"),
     FormatCodeBarres::ean13},
    {"ean8", Symbologie::ean8, QStringLiteral("9638507"), QStringLiteral("96385074"), FormatCodeBarres::ean8},
    {"upcA", Symbologie::upcA, QStringLiteral("03600029145"), QStringLiteral("036000291452"),
     FormatCodeBarres::upcA},
    {"code128", Symbologie::code128, QStringLiteral("ZSP-a1b2 C3"), QStringLiteral("ZSP-a1b2 C3"),
     FormatCodeBarres::code128},
    {"code39", Symbologie::code39, QStringLiteral("LOT-2026 42"), QStringLiteral("LOT-2026 42"),
     FormatCodeBarres::code39},
    {"qr", Symbologie::qr, QStringLiteral("Café au lait, 250 g"), QStringLiteral("Café au lait, 250 g"),
     FormatCodeBarres::qr},
    // GS1 symbols keep their symbology identifier and the separator after a batch number.
    {"gs1_128", Symbologie::gs1_128, QStringLiteral("[01]05412345678908[10]ABC[17]271231"),
     QStringLiteral("]C1010541234567890810ABC") + QChar(29) + QStringLiteral("17271231"),
     FormatCodeBarres::code128},
    {"gs1Qr", Symbologie::gs1Qr, QStringLiteral("[01]05412345678908[17]271200[10]L-7"),
     QStringLiteral("]Q3010541234567890817271200") + QStringLiteral("10L-7"), FormatCodeBarres::qr},
};

} // namespace

TEST_P(DecodageCamera, ReadsTheTextAndTheFormatOfAPrintedCodeInACameraFrame) {
    const CasDecodage& cas = GetParam();
    const QImage code = imageCodeBarres(cas.symbologie, cas.donnees);
    // Separates a code that could not be generated from one that could not be read.
    ASSERT_FALSE(code.isNull());

    const QList<DetectionCodeBarres> lues = decoderCodesBarres(imageCamera({code}));

    ASSERT_EQ(lues.size(), 1);
    EXPECT_EQ(lues.front().texte, cas.texteAttendu);
    EXPECT_EQ(lues.front().format, cas.formatAttendu);
}

// GoogleTest accepts letters, digits and underscores in these names, and they must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Symbologies, DecodageCamera, ::testing::ValuesIn(kCasDecodage),
                         [](const auto& info) { return std::string(info.param.nom); });

TEST(DecodeurCodesBarres, FindsEveryCodeOfAFrameFromLeftToRightAndNothingInAnEmptyOne) {
    // Two EAN codes in one frame: the EAN search of the decoder is run one symbol at a time.
    // Modules of two pixels, so that the four fit in one frame.
    const QImage plusieurs =
        imageCamera({imageCodeBarres(Symbologie::ean13, QStringLiteral("400638133393"), 1.0F),
                     imageCodeBarres(Symbologie::qr, QStringLiteral("ZSP-QR-7"), 1.0F),
                     imageCodeBarres(Symbologie::ean8, QStringLiteral("9638507"), 1.0F),
                     imageCodeBarres(Symbologie::code128, QStringLiteral("C-128"), 1.0F)});
    // The list is compared in order, so it follows the frame from left to right and not the order
    // in which formats are searched.
    const QList<DetectionCodeBarres> attendues = {{QStringLiteral("4006381333931"), FormatCodeBarres::ean13},
                                                  {QStringLiteral("ZSP-QR-7"), FormatCodeBarres::qr},
                                                  {QStringLiteral("96385074"), FormatCodeBarres::ean8},
                                                  {QStringLiteral("C-128"), FormatCodeBarres::code128}};
    EXPECT_EQ(decoderCodesBarres(plusieurs), attendues);

    // A blank frame and a null image both give an empty list, not an error.
    EXPECT_TRUE(decoderCodesBarres(imageCamera({})).isEmpty());
    EXPECT_TRUE(decoderCodesBarres(QImage()).isEmpty());
}

namespace {

// The spy is declared after the camera it listens to, so it is built after it and destroyed before
// it.
class CameraDouble : public ::testing::Test {
protected:
    CameraCodeBarresImages camera;
    QSignalSpy lots{&camera, &CameraCodeBarres::codesDetectes};
    const QImage ean13 = imageCamera({imageCodeBarres(Symbologie::ean13, QStringLiteral("400638133393"))});
    const QImage code39 = imageCamera({imageCodeBarres(Symbologie::code39, QStringLiteral("ABC-123"))});

    // The codes of one report, taken from the first argument of the recorded signal. The index
    // must be below lots.size().
    QList<DetectionCodeBarres> lot(int index) const {
        return lots.at(index).at(0).value<QList<DetectionCodeBarres>>();
    }
    // Hands the frame over and waits until it has been decoded.
    bool montrer(const QImage& image) {
        const bool accepte = camera.fournirImage(image);
        // A refused frame starts no decoding, so the wait ends at once. Tests count the reports
        // right after this call.
        test::attendre([this] { return !camera.decodageEnCours(); });
        return accepte;
    }
};

} // namespace

TEST_F(CameraDouble, ReportsTheCodesOfFramesOnlyWhileStarted) {
    EXPECT_FALSE(montrer(ean13)) << "a stopped camera takes no frame";
    camera.demarrer();
    EXPECT_TRUE(montrer(ean13));
    ASSERT_EQ(lots.size(), 1);
    EXPECT_EQ(lot(0),
              (QList<DetectionCodeBarres>{{QStringLiteral("4006381333931"), FormatCodeBarres::ean13}}));

    montrer(imageCamera({}));
    EXPECT_EQ(lots.size(), 1) << "a frame without a code reports nothing";
}

TEST_F(CameraDouble, DropsFramesWhileOneIsDecodedAndAResultThatOutlivedAStop) {
    camera.demarrer();
    // Calls fournirImage directly, because montrer would wait for the decoding and leave no moment
    // for a second frame to arrive.
    ASSERT_TRUE(camera.fournirImage(ean13));
    EXPECT_FALSE(camera.fournirImage(code39)) << "a second frame while one decodes is dropped";
    ASSERT_TRUE(test::attendre([this] { return lots.size() == 1; }));
    EXPECT_EQ(lot(0).front().texte, QStringLiteral("4006381333931"));

    // The restart happens while this frame may still be decoding. Being started again is not
    // enough for its result to count, as it belongs to the earlier run.
    ASSERT_TRUE(camera.fournirImage(code39));
    camera.arreter();
    camera.demarrer();
    test::attendre([this] { return !camera.decodageEnCours(); });
    // Gives a late signal time to arrive, since a report that must not come can only be checked
    // after a wait.
    test::laisserTourner(30);
    EXPECT_EQ(lots.size(), 1) << "a frame taken before the restart is not reported after it";
}

TEST_F(CameraDouble, ReportsAHeldCodeOnceUntilTheCameraStartsAgain) {
    camera.demarrer();
    montrer(ean13);
    // The same code in two frames in a row is one report, so a product held before the camera is
    // not counted twice.
    montrer(ean13);
    EXPECT_EQ(lots.size(), 1);
    montrer(code39);
    EXPECT_EQ(lots.size(), 2) << "another code is reported";

    camera.arreter();
    camera.demarrer();
    // code39 was also the last code seen before the stop, so the third report can come only from
    // the restart forgetting it.
    montrer(code39);
    EXPECT_EQ(lots.size(), 3) << "after a restart the same code is reported again";
}

TEST_F(CameraDouble, ACodeThatLeftTheViewIsReportedWhenItComesBack) {
    camera.demarrer();
    montrer(ean13);
    // The empty frame makes the camera forget the code. Without it, the two ean13 frames would
    // give one report.
    montrer(imageCamera({}));
    montrer(ean13);
    EXPECT_EQ(lots.size(), 2);
}

TEST_F(CameraDouble, StartFailuresThrowAndRunningFailuresAreSignalled) {
    camera.echouerAuDemarrage(QStringLiteral("camera permission denied"));
    EXPECT_THROW(camera.demarrer(), CameraErreur);
    EXPECT_FALSE(camera.estDemarree());
    // An empty text removes the planned failure, so the same camera can start after having failed.
    camera.echouerAuDemarrage({});
    camera.demarrer();

    QSignalSpy erreurs(&camera, &CameraCodeBarres::erreur);
    camera.signalerErreur(QStringLiteral("camera disconnected"));
    ASSERT_EQ(erreurs.size(), 1);
    EXPECT_EQ(erreurs.at(0).at(0).toString(), QStringLiteral("camera disconnected"));
    // A failure while running stops the camera as well as signalling it, so it has to be started
    // again.
    EXPECT_FALSE(camera.estDemarree());
}

TEST(CameraQt, WithoutAnyDeviceStartingFailsWithACameraError) {
    // The result depends on the machine: with a device present, starting could succeed and prove
    // nothing.
    if (!QMediaDevices::videoInputs().isEmpty()) {
        GTEST_SKIP() << "this machine has a camera";
    }
    CameraCodeBarresQt camera;
    try {
        camera.demarrer();
        // Reached if starting succeeds. FAIL returns from the test, so the checks below are not
        // run.
        FAIL() << "no error";
    } catch (const CameraErreur& erreur) {
        EXPECT_NE(std::string(erreur.what()).find("camera"), std::string::npos)
            << "the failure text of core recognises camera failures by this word";
    }
    EXPECT_FALSE(camera.estDemarree());
}
