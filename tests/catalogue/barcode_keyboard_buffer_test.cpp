/*
 * Feeds BarcodeKeyboardBuffer timed keystrokes and checks which codes come out. Each table case is
 * a list of keys with the gap before each one; the parameterised test sums the gaps into instants
 * in microseconds, hands the keys to ajouter in order and collects every code it returns. The last
 * test drives the buffer by hand to check that a reset leaves nothing behind.
 */
#include "catalogue/barcode_keyboard_buffer.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zelvan;

namespace {

// One key: its text and the gap since the previous key, in microseconds.
struct Touche {
    QString texte;
    qint64 ecartUs = 20'000;
};

struct CasTampon {
    const char* nom;
    std::vector<Touche> touches;
    std::vector<QString> codesAttendus;
};

// The gap applies before the first character too, so rafale("3", 91'000) puts a pause of 91 ms in
// front of the 3 when it is appended to another burst.
std::vector<Touche> rafale(const QString& caracteres, qint64 ecartUs = 20'000) {
    std::vector<Touche> touches;
    for (const QChar c : caracteres) {
        touches.push_back({QString(c), ecartUs});
    }
    return touches;
}

std::vector<Touche> concat(std::vector<Touche> a, const std::vector<Touche>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Touche entree{QStringLiteral("\n")};

// The cases sit on both sides of each limit: gaps of 90'000 and 91'000 us, three and four
// characters, 256 and 257 characters. In the 257 case the extra "8" is dropped with the rest, so
// the next code is "WXYZ" and not "8WXYZ", although no long pause separates them.
std::vector<CasTampon> casTampon() {
    const QString long256 = QString(256, QLatin1Char('7'));
    return {
        {"FiveDigitsThenEnter", concat(rafale("40063"), {entree}), {"40063"}},
        {"FiveDigitsThenTab", concat(rafale("40063"), {{"\t"}}), {"40063"}},
        {"CarriageReturnEndsToo", concat(rafale("40063"), {{"\r"}}), {"40063"}},
        {"ThreeCharactersAreTooShort", concat(rafale("ABC"), {entree}), {}},
        {"FourCharactersAreEnough", concat(rafale("ABCD"), {entree}), {"ABCD"}},
        {"AGapOf90msKeepsTheCharacters", concat(rafale("12345", 90'000), {{"\n", 90'000}}), {"12345"}},
        // "12", a pause of 91 ms, then "345": the first two are dropped, three are too few.
        {"AGapOf91msDropsWhatCameBefore",
         concat(concat(rafale("12"), rafale("3", 91'000)), concat(rafale("45"), {entree})),
         {}},
        {"AKeyTypedAfterALongPauseStartsANewCode",
         concat(concat(rafale("999"), {{"4", 500'000}}), concat(rafale("006"), {entree})),
         {"4006"}},
        {"ALateTerminatorGivesNothing", concat(rafale("40063"), {{"\n", 91'000}}), {}},
        {"AnyTerminatorGapOfAtMost90msIsOnTime", concat(rafale("40063"), {{"\t", 90'000}}), {"40063"}},
        {"SpacesInsideStayAndAtTheEndsGo", concat(rafale("  AB 12  "), {entree}), {"AB 12"}},
        {"EnterAloneGivesNothing", {entree}, {}},
        {"EnterTwiceGivesOneCodeOnly", concat(rafale("ABCD"), {entree, entree}), {"ABCD"}},
        {"KeysWithoutOneCharacterAreIgnored",
         concat(concat(rafale("AB"), {{""}, {"xy"}}), concat(rafale("CD"), {entree})),
         {"ABCD"}},
        {"256CharactersAreKept", concat(rafale(long256, 1'000), {entree}), {long256}},
        {"The257thCharacterDropsTheWholeCode",
         concat(concat(rafale(long256, 1'000), rafale("8", 1'000)), concat(rafale("WXYZ"), {entree})),
         {"WXYZ"}},
    };
}

class TamponClavier : public ::testing::TestWithParam<CasTampon> {};

} // namespace

TEST_P(TamponClavier, GivesTheCodesOfFastBurstsOnly) {
    const CasTampon& cas = GetParam();
    BarcodeKeyboardBuffer tampon;
    qint64 instant = 1'000'000;
    std::vector<QString> codes;
    for (const Touche& touche : cas.touches) {
        instant += touche.ecartUs;
        // An empty result adds nothing, so an expected list of {} means that no key of the case
        // returned a code.
        if (const auto code = tampon.ajouter(touche.texte, instant)) {
            codes.push_back(*code);
        }
    }
    EXPECT_EQ(codes, cas.codesAttendus);
}

INSTANTIATE_TEST_SUITE_P(Rafales, TamponClavier, ::testing::ValuesIn(casTampon()),
                         [](const auto& info) { return std::string(info.param.nom); });

TEST(BarcodeKeyboardBuffer, ResetForgetsTheCharactersAndTheLastKey) {
    BarcodeKeyboardBuffer tampon;
    tampon.ajouter(QStringLiteral("A"), 0);
    tampon.ajouter(QStringLiteral("B"), 10'000);
    tampon.reinitialiser();
    EXPECT_TRUE(tampon.estVide());
    // Long after the reset the next burst is read on its own, without the late-key rule
    // of the forgotten key dropping it.
    for (const QChar c : QStringLiteral("WXYZ")) {
        // All four keys share one instant: a gap of zero still belongs to the burst.
        tampon.ajouter(QString(c), 5'000'000);
    }
    EXPECT_EQ(tampon.ajouter(QStringLiteral("\n"), 5'010'000), QStringLiteral("WXYZ"));
}
