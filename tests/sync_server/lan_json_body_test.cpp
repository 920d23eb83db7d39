/*
 * Checks how LAN sync request bodies are accepted or refused, by size, shape and JSON content. The
 * helpers splice raw text into an otherwise ordinary push body, then reduce the outcome to a
 * refusal code, or to a yes or no from the pre-scan alone. The tests feed them bodies on both
 * sides of the limits, and the last one runs on a thread with a small stack.
 */
#include "support_corps.h"
#include "sync/lan_http_failure.h"
#include "sync_server/lan_json_body.h"
#include "sync_server/lan_sync_envelope_validator.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;
using nlohmann::ordered_json;

namespace {

// An empty result from the validator means acceptance and becomes "OK", so one string comparison
// covers both outcomes.
std::string verdict(const QString& path, const QByteArray& corps) {
    const auto refus = LanSyncEnvelopeValidator::verdict(path, QStringLiteral("POST"), corps);
    return refus ? refus->code().toStdString() : std::string("OK");
}

// A push whose one product payload holds `morceau` as the raw text of its "nom".
QByteArray pushAvecNom(const QByteArray& morceau) {
    // The marker is replaced together with its quotes, after serialisation, so `morceau` can be a
    // number, an array or malformed JSON that the document type could not hold.
    auto corps = push();
    corps["events"][0]["payload"]["nom"] = "@@";
    return octets(corps).replace("\"@@\"", morceau);
}

// Gives `niveaux` nested empty arrays in twice as many bytes: 2 gives "[[]]".
QByteArray imbrique(int niveaux) {
    return QByteArray(niveaux, '[') + QByteArray(niveaux, ']');
}

// True needs a LanHttpFailure carrying INVALID_PAYLOAD; another code gives false, and other
// exception types escape to the test.
bool prescanRefuse(const QByteArray& corps) {
    try {
        LanJsonBody::prescan(corps);
        return false;
    } catch (const LanHttpFailure& refus) {
        return refus.code() == "INVALID_PAYLOAD";
    }
}

} // namespace

// What a hostile sender may try: each is refused, and those that could cost the server more
// than their size are refused by the pre-scan, before any document is built.
TEST(LanJsonBody, HostileBodiesAreRefused) {
    // Keys run from k0 to k128. The limit check further down cuts at the last comma, which drops
    // k128 and leaves 128 keys.
    QByteArray cent129;
    for (int i = 0; i < 129; ++i)
        cent129 += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) + "\":1";
    QByteArray liste501 = "[";
    for (int i = 0; i < 501; ++i)
        liste501 += (i ? ",1" : "1");
    liste501 += "]";
    // A JSON object keeps one value per key, so the second entityId has to be added in the text.
    // The search string has no space after the colon and so relies on compact output from
    // `octets`.
    auto dupliquee = push();
    dupliquee["events"][0]["entityId"] = "@@";
    const QByteArray corpsDuplique =
        octets(dupliquee).replace("\"entityId\":\"@@\"", "\"entityId\":\"p-1\",\"entityId\":\"p-2\"");

    struct Cas {
        const char* nom;
        QByteArray corps;
        bool parLePrescan;
    };
    // In "depth 33" the root object, events array, event and payload already use four levels, and
    // 29 more make 33. The accented row takes 32,770 bytes for its 16,385 characters.
    const std::vector<Cas> table{
        {"depth 33", pushAvecNom(imbrique(29)), true},
        {"depth 100 000", QByteArray(100000, '['), true},
        {"129 keys", pushAvecNom("{" + cent129 + "}"), true},
        {"key of 129 characters", pushAvecNom("{\"" + QByteArray(129, 'k') + "\":1}"), true},
        {"501 elements", pushAvecNom(liste501), true},
        {"string of 16 385 characters", pushAvecNom("\"" + QByteArray(16385, 'a') + "\""), true},
        {"string of 16 385 accented characters",
         pushAvecNom("\"" + QString(16385, QChar(0xE9)).toUtf8() + "\""), true},
        {"negative zero", pushAvecNom("-0"), true},
        {"negative zero with a fraction", pushAvecNom("-0.0"), true},
        {"invalid UTF-8", pushAvecNom("\"\xff\""), true},
        {"overlong encoding", pushAvecNom("\"\xc0\xaf\""), true},
        {"1e309", pushAvecNom("1e309"), false},
        {"NaN", pushAvecNom("NaN"), false},
        {"Infinity", pushAvecNom("Infinity"), false},
        {"lone surrogate", pushAvecNom("\"\\ud800\""), false},
        {"duplicate keys", corpsDuplique, false},
        {"not an object", "[1]", false},
        {"truncated", octets(push()).chopped(1), false},
    };
    for (const auto& cas : table) {
        EXPECT_EQ(verdict("/sync/push", cas.corps), "INVALID_PAYLOAD") << cas.nom;
        // A false flag leaves the pre-scan's own answer unchecked; the row then asserts just the
        // final verdict.
        if (cas.parLePrescan) {
            EXPECT_TRUE(prescanRefuse(cas.corps)) << cas.nom;
        }
    }
    // At the limits themselves everything passes the pre-scan.
    for (const QByteArray& corps : {imbrique(32), "{" + cent129.left(cent129.lastIndexOf(',')) + "}",
                                    "[\"" + QByteArray(16384, 'a') + "\"]", QByteArray("[-1, 0, 0.5, -0.5]"),
                                    QByteArray("[\"\\u00e9\\\"\", \"\\\\\"]")})
        EXPECT_FALSE(prescanRefuse(corps)) << corps.left(40).toStdString();
}

TEST(LanJsonBody, LimitsOfTheRoutes) {
    EXPECT_EQ(LanJsonBody::parse(QStringLiteral("/sync/status"), " \r\n"), ordered_json::object());
    // 16,000 characters stay under the 16,384 allowed in a string, so the pull refusal comes from
    // that route's smaller body limit.
    const QByteArray grand = pushAvecNom("\"" + QByteArray(16000, 'a') + "\"");
    EXPECT_EQ(verdict("/sync/pull", grand), "PAYLOAD_TOO_LARGE");
    EXPECT_EQ(verdict("/sync/push", grand), "OK");
    QByteArray deuxMio = octets(push());
    // Trailing spaces bring the body to exactly 2,097,152 bytes without changing its JSON; one
    // more space crosses the limit.
    deuxMio += QByteArray(2097152 - deuxMio.size(), ' ');
    EXPECT_EQ(verdict("/sync/push", deuxMio), "OK");
    EXPECT_EQ(verdict("/sync/push", deuxMio + " "), "PAYLOAD_TOO_LARGE");
    const auto refus = LanSyncEnvelopeValidator::verdict("/sync/push", "POST", deuxMio + " ");
    ASSERT_TRUE(refus);
    EXPECT_EQ(refus->status(), 413);
    EXPECT_EQ(refus->error(), QStringLiteral("Requête trop volumineuse."));
}

// Two megabytes of brackets, on a thread with a small stack: a recursive reader would run
// out of it long before the end.
TEST(LanJsonBody, PrescanOfTwoMebibytesNeedsNoRecursion) {
    // Exactly at the push size limit, so the refusal is INVALID_PAYLOAD and not PAYLOAD_TOO_LARGE.
    const QByteArray profond(2097152, '[');
    QByteArray large;
    // Each block adds 63 bytes, so the loop ends at 2,097,144, and the three closing additions
    // still fit within two mebibytes. The outer bracket brings the depth to 32.
    while (large.size() < 2097152 - 64)
        large += imbrique(31) + ",";
    large = "[" + large + "1]";
    bool profondRefuse = false;
    bool largeRefuse = false;
    std::unique_ptr<QThread> fil(QThread::create([&] {
        profondRefuse = verdict("/sync/push", profond) == "INVALID_PAYLOAD" && prescanRefuse(profond);
        // Within the depth but over 500 elements in the outer list.
        largeRefuse = prescanRefuse(large);
    }));
    // The stack size takes effect only if set before the thread starts.
    fil->setStackSize(256 * 1024);
    fil->start();
    // The flags are written by the other thread, so they may be read only once the wait, of up to
    // 60 seconds, has succeeded.
    ASSERT_TRUE(fil->wait(60000));
    EXPECT_TRUE(profondRefuse);
    EXPECT_TRUE(largeRefuse);
}
