/*
 * Checks which clicks and haptic pulses a scan result sets off, and when they come. Each test can
 * write rows to the settings table, calls the feedback service, then reads back what the recording
 * device noted in place of real sound and vibration. The service is built before the rows are
 * written, so the tests also require it to see settings stored later. Since an error's second
 * click and its pulse come after a pause, the event loop has to run before totals are compared.
 */
#include "catalogue/scan_produit_feedback_service.h"
#include "catalogue_fixture.h"
#include "platform/retour_sensoriel_enregistreur.h"
#include "support/attente.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zelvan;
using namespace zelvan::test;

namespace {

class FeedbackTest : public CatalogueTest {
protected:
    // Binds key and value as parameters and replaces the row when the key is already there, so a
    // test may override a setting without deleting it first. The modification date is fixed
    // because no check here depends on it.
    void stocker(const QString& cle, const QString& valeur) {
        db().execute(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) "
                                    "VALUES (?, ?, '2026-01-01T08:00:00.000')"),
                     {cle, valeur});
    }
    // The product is left empty even for a found status, so what is played can depend only on the
    // status, the duplicate flag and the settings.
    ResultatScanProduit resultat(StatutScanProduit statut, bool doublon = false) {
        return {QStringLiteral("4006381333931"),
                std::nullopt,
                statut,
                QStringLiteral("message"),
                QDateTime::currentDateTime(),
                SourceScanProduit::camera,
                doublon};
    }
    // Lets the pause between the two clicks of an error pass, and a little more.
    void laisserFinir() { laisserTourner(ScanProduitFeedbackService::pauseEntreClicsMs + 120); }

    // Must stay declared before the service, which receives it on construction: members are built
    // in declaration order and destroyed in reverse.
    RetourSensorielEnregistreur retour;
    ScanProduitFeedbackService feedback{parametres, retour};
};

// One row of the table: the settings to store, the number of clicks expected in all, and the
// pulses expected in order. Empty settings leave the defaults in force; empty pulses mean that no
// vibration may occur.
struct CasFeedback {
    const char* nom;
    StatutScanProduit statut;
    std::vector<std::pair<const char*, const char*>> reglages;
    int clics;
    std::vector<ImpulsionHaptique> impulsions;
};

// Success switches govern the found status alone, error switches the others: with both error
// switches off, a found code still gives 1 click and a light pulse, while an unknown one gives
// nothing. In the last row a bad prefix silences a status whose own switches were never touched.
const std::vector<CasFeedback> kCasFeedback = {
    {"FoundClicksAndTapsLightly", StatutScanProduit::trouve, {}, 1, {ImpulsionHaptique::legere}},
    {"FoundWithoutSoundOnlyVibrates",
     StatutScanProduit::trouve,
     {{"codesProduits.bipSucces", "false"}},
     0,
     {ImpulsionHaptique::legere}},
    {"FoundFollowsOnlyTheSuccessSwitches",
     StatutScanProduit::trouve,
     {{"codesProduits.bipErreur", "false"}, {"codesProduits.vibrationErreur", "false"}},
     1,
     {ImpulsionHaptique::legere}},
    {"UnknownIsAWarning", StatutScanProduit::inconnu, {}, 1, {ImpulsionHaptique::moyenne}},
    {"PausedIsInformation", StatutScanProduit::enPause, {}, 1, {ImpulsionHaptique::selection}},
    {"RefusedClicksTwiceAndPulsesHard", StatutScanProduit::refuse, {}, 2, {ImpulsionHaptique::forte}},
    {"ErrorClicksTwiceAndPulsesHard", StatutScanProduit::erreur, {}, 2, {ImpulsionHaptique::forte}},
    {"ErrorWithoutVibration", StatutScanProduit::erreur, {{"codesProduits.vibrationErreur", "false"}}, 2, {}},
    {"ErrorSwitchesGovernEveryOtherStatus",
     StatutScanProduit::inconnu,
     {{"codesProduits.bipErreur", "false"}, {"codesProduits.vibrationErreur", "false"}},
     0,
     {}},
    {"LegacySoundSwitchOff",
     StatutScanProduit::trouve,
     {{"codesProduits.son", "false"}},
     0,
     {ImpulsionHaptique::legere}},
    {"UnreadableSettingsPlayNothing", StatutScanProduit::trouve, {{"codesProduits.prefixe", "X"}}, 0, {}},
};

class FeedbackParStatut : public FeedbackTest, public ::testing::WithParamInterface<CasFeedback> {};

} // namespace

TEST_P(FeedbackParStatut, PlaysTheKindOfTheStatusAsTheSettingsAllow) {
    for (const auto& [cle, valeur] : GetParam().reglages) {
        stocker(QString::fromLatin1(cle), QString::fromLatin1(valeur));
    }
    feedback.jouerPourResultat(resultat(GetParam().statut));
    // Counting right after the call would see one click of a refused read instead of two, and no
    // pulse yet.
    laisserFinir();
    EXPECT_EQ(retour.nombreClics(), GetParam().clics);
    EXPECT_EQ(retour.impulsions(),
              QList<ImpulsionHaptique>(GetParam().impulsions.begin(), GetParam().impulsions.end()));
}

INSTANTIATE_TEST_SUITE_P(Statuts, FeedbackParStatut, ::testing::ValuesIn(kCasFeedback),
                         [](const auto& info) { return std::string(info.param.nom); });

TEST_F(FeedbackTest, AnErrorsTwoClicksAre90msApartAndItsPulseComesAfterThem) {
    feedback.jouerFeedback(true, StatutScanProduit::refuse, true);
    ASSERT_EQ(retour.nombreClics(), 1) << "the first click at once, without waiting";
    // Three calls are two clicks and one pulse; the wait ends as soon as the third is recorded, or
    // fails after 2 s.
    ASSERT_TRUE(attendre([this] { return retour.appels().size() == 3; }, 2000));
    const auto& appels = retour.appels();
    EXPECT_TRUE(appels[0].estClic);
    EXPECT_TRUE(appels[1].estClic);
    EXPECT_FALSE(appels[2].estClic);
    const qint64 ecart = appels[1].instantMs - appels[0].instantMs;
    EXPECT_GE(ecart, 90);
    EXPECT_LT(ecart, 400) << "a pause, not a delay the user notices";
    EXPECT_GE(appels[2].instantMs, appels[1].instantMs);
}

TEST_F(FeedbackTest, TheTestButtonsPlayTheSwitchesTheyAreGivenNotTheStoredOnes) {
    // The stored switch says no sound while the argument says sound: the single click proves that
    // the argument wins.
    stocker(QStringLiteral("codesProduits.bipSucces"), QStringLiteral("false"));
    feedback.jouerFeedback(true, StatutScanProduit::trouve, false);
    EXPECT_EQ(retour.nombreClics(), 1);
    EXPECT_TRUE(retour.impulsions().isEmpty());
}

TEST_F(FeedbackTest, ADroppedDoubleReadIsSilentInTheSessionPathAndHasItsOwnInformationCall) {
    // Without the duplicate flag this refused status would give two clicks and a strong pulse.
    feedback.jouerPourResultat(resultat(StatutScanProduit::refuse, true));
    laisserFinir();
    EXPECT_TRUE(retour.appels().isEmpty());

    feedback.jouerDoublonIgnore();
    laisserFinir();
    EXPECT_EQ(retour.nombreClics(), 1) << "one information click, not the error's two";
    EXPECT_EQ(retour.impulsions(), QList<ImpulsionHaptique>{ImpulsionHaptique::selection});
    EXPECT_EQ(ScanProduitFeedbackService::messageDoublonIgnore(),
              QStringLiteral("Double détection ignorée."));

    // The recorder keeps earlier calls, so it is emptied before checking that nothing new is
    // played.
    retour.effacer();
    stocker(QStringLiteral("codesProduits.bipErreur"), QStringLiteral("false"));
    stocker(QStringLiteral("codesProduits.vibrationErreur"), QStringLiteral("false"));
    feedback.jouerDoublonIgnore();
    EXPECT_TRUE(retour.appels().isEmpty()) << "it follows the error switches";
}

TEST_F(FeedbackTest, VisualFeedbackIsOffOnlyWhenTheSettingsSaySo) {
    EXPECT_TRUE(feedback.feedbackVisuelActif());
    stocker(QStringLiteral("codesProduits.feedbackVisuel"), QStringLiteral("false"));
    EXPECT_FALSE(feedback.feedbackVisuelActif());
    // The visual switch is still stored as false here, so the true result comes from the
    // unreadable settings overriding it.
    stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("X"));
    EXPECT_TRUE(feedback.feedbackVisuelActif()) << "unreadable settings still show the bar";
}

TEST(TypeFeedbackScanProduit, EachStatusHasItsKind) {
    using S = StatutScanProduit;
    using T = TypeFeedbackScanProduit;
    const std::vector<std::pair<S, T>> table = {{S::pret, T::information},   {S::recherche, T::information},
                                                {S::trouve, T::succes},      {S::inconnu, T::avertissement},
                                                {S::refuse, T::erreur},      {S::erreur, T::erreur},
                                                {S::enPause, T::information}};
    for (const auto& [statut, type] : table) {
        EXPECT_EQ(ScanProduitFeedbackService::typePourStatut(statut), type) << static_cast<int>(statut);
    }
}
