/*
 * Pins the JSON that the sync endpoints exchange: push batches and results, pull requests and
 * results, bootstrap pages, the response envelope and the error bodies. Literal texts fix the key
 * order and the defaults, and round trips check that the readers undo the writers. Where a direct
 * text writer or a one-pass reader exists beside the path through a JSON tree, the two are run on
 * the same input and must agree, or the quick reader must decline. A change to the wire form
 * therefore usually has to be made in both paths and in the literals here.
 */
#include "core/format_error.h"
#include "sync/lan_http_failure.h"
#include "sync/sync_wire.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace zelvan;
using nlohmann::ordered_json;

namespace {

// The texts each end writes, key order included: a writer that reorders or drops a key
// fails here before the other end reads it wrongly.
std::string texte(const ordered_json& json) {
    // dump() without an indent gives the compact form and keeps insertion order for ordered_json,
    // so comparing texts also compares the order of the keys.
    return json.dump();
}

// The shared device context: 3 is written as entrepriseId and 4 as etablissementId. The last value
// is the user id, empty here; a test that wants "userId" on the wire sets it on its own copy.
SyncAuthContext contexte() {
    return SyncAuthContext{QStringLiteral("jeton"), QStringLiteral("poste-2"), 3, 4, std::nullopt};
}

} // namespace

// Compares the tree writer with literal texts, then the direct text writer with the tree, and ends
// with payloads that both must refuse.
TEST(SyncWire, PushBatchIsWrittenInTheOrderOfTheWire) {
    SyncOutboxEvent e;
    e.eventId = QStringLiteral("evt-1");
    e.entityType = QStringLiteral("product");
    e.entityId = QStringLiteral("p-1");
    e.operation = SyncOperation::Update;
    e.payload = QStringLiteral(R"({"syncId":"p-1","nom":"Savon","prixVente":1500,"stock":2.5})");
    e.localVersion = 2;
    e.scope = SyncScope::Enterprise;
    e.serverVersion = 5;
    e.createdAtUtc = QStringLiteral("2026-03-05T09:00:00.000Z");
    // The three events differ in what is known of the server's version: only 5 known, 4 expected
    // with 5 known, and neither. They must give 5, 4 and null, so an explicit expectation wins
    // over the last known version.
    SyncOutboxEvent attendue = e;
    attendue.eventId = QStringLiteral("evt-2");
    attendue.expectedServerVersion = 4;
    SyncOutboxEvent sans = e;
    sans.eventId = QStringLiteral("evt-3");
    sans.serverVersion.reset();
    auto ctx = contexte();
    ctx.userId = 7;
    const SyncPushBatch batch{ctx, {e, attendue, sans}};
    const std::string evenement = R"({"eventId":"evt-1","entityType":"product","entityId":"p-1",)"
                                  R"("operation":"update","localVersion":2,"scope":"enterprise",)"
                                  R"("expectedServerVersion":5,)"
                                  R"("payload":{"syncId":"p-1","nom":"Savon","prixVente":1500,"stock":2.5},)"
                                  R"("createdAtUtc":"2026-03-05T09:00:00.000Z"})";
    const ordered_json json = batch.toJson();
    // Only the start of the batch is compared, up to the opening of the event list. The first
    // event is checked whole just after, and the others for the one member that sets them apart.
    const std::string enTete = R"({"schema":"ZELVAN_SYNC_BATCH","version":1,"deviceId":"poste-2",)"
                               R"("entrepriseId":3,"etablissementId":4,"userId":7,"events":[)";
    EXPECT_EQ(texte(json).substr(0, enTete.size()), enTete);
    EXPECT_EQ(texte(json["events"][0]), evenement);
    // The version the device expects, else the one it last knew, else null.
    EXPECT_EQ(json["events"][1]["expectedServerVersion"], 4);
    // The key is still written when nothing is known: the other end gets an explicit null and not
    // a missing member.
    EXPECT_TRUE(json["events"][2]["expectedServerVersion"].is_null());

    // The text writer: the same document, the same bytes for a payload already in its
    // compact form, and a payload that is not one JSON object refused alike.
    EXPECT_EQ(ordered_json::parse(batch.encode()), json);
    // Stronger than the comparison above: the bytes are equal because this payload is already
    // compact and its numbers are written as the dump would write them.
    EXPECT_EQ(batch.encode(), texte(json));
    SyncOutboxEvent espace = e;
    // Here the two writers may differ in bytes, since the text writer keeps the blanks and "2.50"
    // where a dump gives 2.5. That is why only the parsed documents are compared below. The quotes
    // in the id check that members other than the payload are escaped.
    espace.payload = QStringLiteral(" {\"nom\" : \"Savon \\\"extra\\\"\", \"stock\": 2.50}\n");
    espace.entityId = QStringLiteral("p-\"1\"\u00e9");
    auto sansUtilisateur = contexte();
    const SyncPushBatch texteLibre{sansUtilisateur, {espace}};
    EXPECT_EQ(ordered_json::parse(texteLibre.encode()), texteLibre.toJson());

    // A payload goes as its own text, leading blanks left out, whether or not it is ASCII.
    for (const QString& payload : {QStringLiteral(" \t{\"a\":1} "), QStringLiteral("\r\n{\"nom\":\"Thé\"}"),
                                   QStringLiteral("{\"nom\" : \"\u00e9t\u00e9\"}\n")}) {
        SyncOutboxEvent brut = e;
        brut.payload = payload;
        // Rebuilds the expected bytes around the payload. Leading blanks go but a trailing one
        // stays: " \t{\"a\":1} " must come out as the object, one space, then the comma before
        // createdAtUtc. The neighbouring keys are part of the searched text so that an extra or
        // missing blank at either end is noticed.
        const QByteArray attendu = "\"payload\":" + payload.trimmed().toUtf8() +
                                   (payload.endsWith(u' ')    ? " "
                                    : payload.endsWith(u'\n') ? "\n"
                                                              : "") +
                                   ",\"createdAtUtc\"";
        EXPECT_TRUE(QByteArray::fromStdString(SyncPushBatch{ctx, {brut}}.encode()).contains(attendu))
            << attendu.constData();
    }

    SyncOutboxEvent illisible = e;
    // An array, an empty text, a cut object, two objects in a row and a bare string. The fourth
    // starts with a complete object, so it checks that the reading goes on to the end of the
    // payload.
    for (const char* payload : {"[1]", "", "{\"a\":1", "{\"a\":1} {}", "\"texte\""}) {
        illisible.payload = QString::fromUtf8(payload);
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma inside the initializer would split the macro's argument.
        EXPECT_THROW((SyncPushBatch{ctx, {illisible}}.toJson()), FormatError) << payload;
        EXPECT_THROW((SyncPushBatch{ctx, {illisible}}.encode()), FormatError) << payload;
    }
}

// Reads a result and writes it back to the same text, then shows where the reader is lenient,
// which is the lists themselves, and where it is strict, which is what they contain.
TEST(SyncWire, PushResultRoundTripAndLenientLists) {
    const std::string fixture =
        R"({"accepted":[{"eventId":"evt-1","serverVersion":3,"message":null}],)"
        R"("rejected":[{"eventId":"evt-2","serverVersion":null,"message":"Payload invalide."}],)"
        R"("conflicts":[{"eventId":"evt-3","serverVersion":0,"message":"{\"type\":\"stock\"}"}]})";
    const SyncPushResult lu = SyncPushResult::fromJson(ordered_json::parse(fixture));
    // Must be an ASSERT, since the next lines index the list and would read past its end if it
    // were empty.
    ASSERT_EQ(lu.accepted.size(), 1);
    EXPECT_EQ(lu.accepted[0].serverVersion, 3);
    // A null version is "no version" and stays distinct from the 0 of the conflict, so the two
    // must not be folded into one default.
    EXPECT_EQ(lu.rejected[0].serverVersion, std::nullopt);
    EXPECT_EQ(lu.rejected[0].message, QStringLiteral("Payload invalide."));
    EXPECT_EQ(lu.conflicts[0].serverVersion, 0);
    EXPECT_EQ(texte(lu.toJson()), fixture);

    // A list that is no array reads as empty; a version is truncated.
    const auto tolerant = SyncPushResult::fromJson(ordered_json::parse(
        R"({"accepted":[{"eventId":"e","serverVersion":2.9}],"conflicts":{"eventId":"x"}})"));
    // 2.9 gives 2: the fraction is dropped, not rounded.
    EXPECT_EQ(tolerant.accepted[0].serverVersion, 2);
    // A message left out reads like a null one. Writing the result back would give an explicit
    // null, as the fixture above does.
    EXPECT_EQ(tolerant.accepted[0].message, std::nullopt);
    EXPECT_TRUE(tolerant.conflicts.isEmpty());
    EXPECT_TRUE(tolerant.rejected.isEmpty());

    // Inside a list nothing is guessed: an entry that is no object, an event id that is a number,
    // a version given as text or a message that is a number each fail the whole result.
    for (const char* faux : {R"({"accepted":[1]})", R"({"accepted":[{"eventId":1}]})",
                             R"({"accepted":[{"eventId":"e","serverVersion":"3"}]})",
                             R"({"accepted":[{"eventId":"e","message":4}]})"})
        EXPECT_THROW(SyncPushResult::fromJson(ordered_json::parse(faux)), FormatError) << faux;
}

// Covers the request a device sends and the reply it reads, including the reply of a server that
// does not page.
TEST(SyncWire, PullRequestAndResultWithPaging) {
    // With the third argument left out, the request asks for 500 changes.
    EXPECT_EQ(texte(syncPullRequestJson(contexte(), QStringLiteral("42"))),
              R"({"schema":"ZELVAN_SYNC_BATCH","version":1,"deviceId":"poste-2","entrepriseId":3,)"
              R"("etablissementId":4,"cursor":"42","limit":500})");
    // The two absent values are treated differently: no cursor is written as null, while no limit
    // removes the "limit" key altogether.
    EXPECT_EQ(texte(syncPullRequestJson(contexte(), std::nullopt, std::nullopt)),
              R"({"schema":"ZELVAN_SYNC_BATCH","version":1,"deviceId":"poste-2","entrepriseId":3,)"
              R"("etablissementId":4,"cursor":null})");

    const std::string fixture =
        R"({"changes":[{"entityType":"product","entityId":"p-1","operation":"update","serverVersion":4,)"
        R"("data":{"nom":"Savon","prixVente":1500,"stock":2.5},"scope":"establishment"},)"
        R"({"entityType":"client","entityId":"c-1","operation":"delete","serverVersion":2,"data":{},)"
        R"("scope":"enterprise"}],"cursor":"17","hasMore":true,"securityRevision":9})";
    const SyncPullResult lu = SyncPullResult::fromJson(ordered_json::parse(fixture));
    ASSERT_EQ(lu.changes.size(), 2);
    EXPECT_EQ(lu.changes[0].entityType, QStringLiteral("product"));
    EXPECT_EQ(lu.changes[0].operation, SyncOperation::Update);
    EXPECT_EQ(lu.changes[0].serverVersion, 4);
    // An integer in the JSON must stay a 64-bit integer in the QVariant. If it became a double,
    // writing it back would give 1500.0 and break the comparison of texts below.
    EXPECT_EQ(lu.changes[0].data.value(QStringLiteral("prixVente")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(lu.changes[0].data.value(QStringLiteral("stock")).toDouble(), 2.5);
    EXPECT_EQ(lu.changes[1].operation, SyncOperation::Delete);
    EXPECT_EQ(lu.changes[1].scope, QStringLiteral("enterprise"));
    EXPECT_EQ(lu.cursor, QStringLiteral("17"));
    EXPECT_TRUE(lu.hasMore);
    EXPECT_EQ(lu.securityRevision, 9);
    // The members of "data" are in alphabetical order in the fixture, which is the order a
    // QVariantMap gives back. A new member should be put in that order for the texts to keep
    // matching.
    EXPECT_EQ(texte(lu.toJson()), fixture);

    // A server that does not page: no "hasMore", no revision; an empty reply keeps the cursor.
    const auto ancien = SyncPullResult::fromJson(ordered_json::parse(R"({"changes":[],"cursor":17})"));
    EXPECT_FALSE(ancien.hasMore);
    // The cursor came as the number 17 and is held as text, so it is written back between quotes.
    EXPECT_EQ(ancien.cursor, QStringLiteral("17"));
    EXPECT_EQ(ancien.securityRevision, std::nullopt);
    EXPECT_EQ(texte(ancien.toJson()), R"({"changes":[],"cursor":"17","hasMore":false})");
    // Only a JSON boolean counts for hasMore: the number 1 reads as false and is not an error.
    EXPECT_FALSE(
        SyncPullResult::fromJson(ordered_json::parse(R"({"changes":[],"cursor":"1","hasMore":1})")).hasMore);
}

// Compares the direct writer of a pull reply with the dump of the wrapped tree, byte for byte, on
// values chosen because their text is easy to get differently.
TEST(SyncWire, PullReplyTextIsTheDumpOfItsTree) {
    SyncPullResult r;
    SyncRemoteChange c;
    c.entityType = QStringLiteral("product");
    c.entityId = QStringLiteral("p-\"1\"");
    c.serverVersion = 9;
    // Strings bring quotes, a backslash, control characters and accents. Doubles bring a whole
    // value, very small and large ones and a negative zero. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so it comes out right only if integers are written as integers.
    c.data = QVariantMap{{QStringLiteral("nom"), QStringLiteral("Crème «douce»\n\t\\ \x01")},
                         {QStringLiteral("prixVente"), 1500.0},
                         {QStringLiteral("stock"), 2.5},
                         {QStringLiteral("tiny"), 1e-7},
                         {QStringLiteral("zero"), -0.0},
                         {QStringLiteral("enorme"), 1e15},
                         {QStringLiteral("negatif"), -2000000000000.0},
                         {QStringLiteral("actif"), 1},
                         {QStringLiteral("grand"), Q_INT64_C(9007199254740993)},
                         {QStringLiteral("vide"), QVariant()},
                         {QStringLiteral("oui"), true},
                         {QStringLiteral("liste"), QVariantList{1, QStringLiteral("a")}},
                         {QStringLiteral("objet"), QVariantMap{{QStringLiteral("k"), -3}}}};
    // Two changes, so that the comma between entries is covered; the second gets another scope to
    // show that each entry writes its own.
    r.changes = {c, c};
    r.changes[1].scope = QStringLiteral("enterprise");
    r.cursor = QStringLiteral("77");
    r.hasMore = true;
    r.securityRevision = 4;
    // The tree is the reference: if the wire form changes on purpose, toJson or wrap changes first
    // and encode has to follow.
    const std::string attendu = SyncResponseEnvelope::wrap(QStringLiteral("srv-é"), r.toJson()).dump();
    EXPECT_EQ(r.encode(QStringLiteral("srv-é")), attendu);
    // Equal texts could still both lose something, so the data is also read back and compared with
    // the values it was built from.
    EXPECT_EQ(SyncPullResult::fromJson(ordered_json::parse(attendu)).changes[0].data, c.data);
    // The other branches of the writer: an empty list, hasMore false, and no revision, for which
    // the key is left out.
    r.changes.clear();
    r.securityRevision.reset();
    r.hasMore = false;
    EXPECT_EQ(r.encode(QStringLiteral("srv")),
              SyncResponseEnvelope::wrap(QStringLiteral("srv"), r.toJson()).dump());
}

// A payload goes into a push as it is written once it reads as one JSON object: the same
// answer as the full JSON reader, for plain texts and for every kind it must not let through.
TEST(SyncWire, APayloadIsTakenExactlyWhenTheJsonReaderReadsOneObject) {
    // The rows carry no verdict, because the expected answer is worked out from the library in the
    // loop. They come in pairs around a limit: 299 nines still fit a double while 320 do not, and
    // 1e400 is out of range while 1e-400 becomes 0. A row can therefore be added without stating
    // whether it is valid.
    const std::vector<std::string> textes = {
        R"({"syncId":"p-1","nom":"Savon","prixVente":1500,"stock":12.5,"actif":1})",
        R"(  { "a" : [ 1 , -0 , 0.5 , 1e5 , -2.5E-3 , true , false , null , "" , {} , [] ] }  )",
        "{\"nom\":\"Crème brûlée\"}",
        "{\"e\":\"tab\\t \\\"q\\\" \\u00e9\"}",
        R"({"big":1e400,"tiny":1e-400,"u":18446744073709551616})",
        // Numbers read without their value unless an exponent or their length may put them out
        // of range.
        "{\"u\":" + std::string(25, '7') + "}",
        "{\"u\":-" + std::string(299, '9') + "}",
        "{\"u\":" + std::string(320, '9') + "}",
        "{\"d\":0." + std::string(297, '0') + "1}",
        "{\"d\":" + std::string(310, '9') + ".5}",
        // Bytes that are not UTF-8: a cut sequence, stray bytes, an overlong form, a surrogate.
        "{\"a\":\"\xc3\"}",
        "{\"a\":\"x\xff\xfe\"}",
        "{\"a\":\"\xc0\xaf\"}",
        "{\"a\":\"\xed\xa0\x80\"}",
        "{\"\xe9t\xe9\":1}",
        "{\"\xc3\xa9t\xc3\xa9\":\"\xf0\x9f\x98\x80\"}",
        R"({"a":1,"a":2})",
        std::string(70, '[').insert(0, "{\"p\":") + "1" + std::string(70, ']') + "}",
        R"({"a":01})",
        R"({"a":1.})",
        R"({"a":.5})",
        R"({"a":+1})",
        R"({"a":-})",
        R"({"a":1e})",
        R"({"a":1,})",
        R"({"a":[1,]})",
        R"({"a":tru})",
        R"({"a":nul})",
        R"({"a":1} x)",
        R"({"a":1}})",
        "{\"a\":\"\x01\"}",
        R"({"a":"open})",
        R"({"a" 1})",
        R"({a:1})",
        R"({"a":"\q"})",
        "[1,2]",
        R"("texte")",
        "",
        "   ",
        "{",
        "}",
        R"({"a":[1,2})",
        R"({"a":{"b":1])",
    };
    for (const std::string& t : textes) {
        const char* debut = t.data();
        const char* fin = debut + t.size();
        // Skips the four blanks that JSON allows. An empty or blank text gives npos, which the
        // next expression must test before it uses the position as an index.
        const std::size_t blanc = t.find_first_not_of(" \t\r\n");
        // accept() alone would also take "[1,2]" or a bare string, hence the test for the opening
        // brace. It reads up to the end of the range, so an object followed by anything but blanks
        // is refused.
        const bool attendu =
            blanc != std::string::npos && t[blanc] == '{' && ordered_json::accept(debut + blanc, fin);
        EXPECT_EQ(syncPayloadIsJsonObject(debut, fin), attendu) << t;
    }
}

// The replies' reader builds the document the library's own parser builds, failures included.
TEST(SyncWire, TheDocumentReaderReadsWhatTheLibraryParserReads) {
    // Mixes valid documents, including repeated keys, arrays and bare values, with broken ones: a
    // cut object, a brace too many, an empty text, a lone surrogate escape and trailing text.
    for (const std::string texte :
         {R"({"schema":"ZELVAN_SYNC_RESPONSE","version":1,"accepted":[{"eventId":"e1","serverVersion":4},)"
          R"({"eventId":"e2","serverVersion":5}],"rejected":[],"conflicts":[]})",
          R"({"a":1,"b":{"c":[1,2.5,-3,"x",null,true,false,{}],"d":{"e":{"f":"\u00e9\n\"q\""}}},"a":2})",
          R"({"k":{"x":1},"k":{"y":[2]},"z":18446744073709551615})", R"([1,[2,[3,{"a":[]}]]])", R"("texte")",
          "12", "null", R"( {"a" : [ 1 , 2 ] } )", R"({"a":)", R"({"a":1}})", "[1,]", "", R"({"a":"\ud800"})",
          "{} x"}) {
        SCOPED_TRACE(texte);
        // The false turns exceptions off: a text that cannot be read gives a discarded value,
        // which makes failures comparable with the reader's own.
        const nlohmann::ordered_json attendu = nlohmann::ordered_json::parse(texte, nullptr, false);
        const nlohmann::ordered_json lu = sync_json::lireDocument(texte.data(), texte.data() + texte.size());
        // Has to stop the test on a mismatch, because what follows makes sense only if both
        // documents were read.
        ASSERT_EQ(lu.is_discarded(), attendu.is_discarded());
        if (!attendu.is_discarded()) {
            EXPECT_EQ(lu, attendu);
            // Equality lets 1 and 1.0 pass as the same number. The dump tells them apart, so both
            // checks are needed.
            EXPECT_EQ(lu.dump(), attendu.dump());
        }
    }
}

namespace {

// The same value with the same JSON types at every place (an unsigned integer is not a signed
// one, though they compare equal).
bool memesTypes(const ordered_json& a, const ordered_json& b) {
    // Type first, since == would accept an unsigned 1 for a signed 1. The equal sizes also let the
    // loops below walk both values with a single end test.
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        // Members are paired by position, so two objects with the same members in another order
        // are not the same here.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i.key() != j.key() || !memesTypes(i.value(), j.value()))
                return false;
        }
    } else if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!memesTypes(a[i], b[i]))
                return false;
        }
    }
    // Decides for plain values, such as two strings or two numbers of the same type. Containers
    // reach it once their members have matched.
    return a == b;
}

// Shortens the calls to the scanner. By default it passes no bounds of its own and lets the last
// of two equal keys win; an empty result means that the scanner declined, not that the text is
// invalid.
std::optional<ordered_json> simple(const std::string& texte, const sync_json::BornesLecture& bornes = {},
                                   sync_json::ClesRepetees cles = sync_json::ClesRepetees::derniereGardee) {
    return sync_json::lireDocumentSimple(texte.data(), texte.data() + texte.size(), bornes, cles);
}

} // namespace

// The one-pass scanner reads a plain object into the library's own document, types included,
// and declines what it does not vouch for, which the full reader still reads as the library does.
TEST(SyncWire, TheScannerReadsPlainObjectsAsTheLibraryAndDeclinesTheRest) {
    // Texts the scanner must read by itself: blanks, each kind of value, raw UTF-8 in keys and
    // values, the largest unsigned and the smallest signed 64-bit integers, and a key repeated at
    // the same level.
    for (const std::string texte : {
             R"({"syncId":"p-1","nom":"Savon","prixVente":1500,"stock":12.5,"actif":1,"remise":-3})",
             R"( { "a" : [ 1 , 0 , -0 , 0.5 , 1e5 , -2.5E-3 , true , false , null , "" , {} , [] ] } )",
             "{\"nom\":\"Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65\",\"\xc3\xa9t\xc3\xa9\":\"\xf0\x9f\x98\x80\"}",
             R"({"max":18446744073709551615,"min":-9223372036854775808,"e":{"f":{"g":[[[]]]}}})",
             R"({"a":1,"b":{"a":2},"a":3})",
         }) {
        SCOPED_TRACE(texte);
        const std::optional<ordered_json> lu = simple(texte);
        // Stops here if the scanner declined, since the result is dereferenced just below.
        ASSERT_TRUE(lu);
        const ordered_json attendu = ordered_json::parse(texte);
        // A plain == would miss a number read under the wrong type, such as a signed integer where
        // the library makes it unsigned.
        EXPECT_TRUE(memesTypes(*lu, attendu)) << lu->dump();
        EXPECT_EQ(lu->dump(), attendu.dump());
    }
    // Declined texts, some of them valid JSON: an escape, an array at the top, an integer one past
    // 64 bits that the library reads as a double, and 65 levels of nesting, which are the object
    // plus 64 arrays. Others, such as a cut UTF-8 sequence or a leading zero, are wrong for the
    // library too.
    for (const std::string& texte : {
             std::string(R"({"a":"\n"})"),
             std::string("{\"a\":\"\x01\"}"),
             std::string(R"({"a":1e400})"),
             std::string(R"({"a":18446744073709551616})"),
             std::string(R"({"a":-9223372036854775809})"),
             std::string("{\"a\":\"\xc3\"}"),
             std::string(R"([1])"),
             std::string(R"({"a":1)"),
             std::string(R"({"a":01})"),
             std::string(64, '[').insert(0, "{\"p\":") + std::string(64, ']') + "}",
         }) {
        SCOPED_TRACE(texte);
        EXPECT_FALSE(simple(texte));
        const ordered_json attendu = ordered_json::parse(texte, nullptr, false);
        // Declining must cost nothing: the full reader gives the library's answer for the same
        // text, be it a document or a failure.
        const ordered_json lu = sync_json::lireDocument(texte.data(), texte.data() + texte.size());
        ASSERT_EQ(lu.is_discarded(), attendu.is_discarded());
        if (!attendu.is_discarded()) {
            EXPECT_TRUE(memesTypes(lu, attendu));
        }
    }
    // Nesting up to 64 levels is read.
    EXPECT_TRUE(simple(std::string(63, '[').insert(0, "{\"p\":") + std::string(63, ']') + "}"));
}

// Each bound of the scanner: at the bound the text is read, one past it declined. Texts count
// UTF-16 units, so that four accented letters or two emoji make four.
TEST(SyncWire, TheScannerDeclinesPastEachOfItsBounds) {
    // Small bounds, so that each one is reached by a text short enough to read at a glance. The
    // rows below depend on these numbers and have to change with them.
    sync_json::BornesLecture bornes;
    // Counts the outer object: {"a":{"b":[1]}} is three levels deep, and one more array makes
    // four.
    bornes.profondeur = 3;
    bornes.membres = 2;
    bornes.elements = 2;
    // Three accented letters are six bytes in UTF-8 but three units, so a count in bytes would
    // wrongly decline the "accented key" row.
    bornes.cle = 3;
    // An emoji takes two UTF-16 units, so two of them fill the bound of 4 and the added "x" makes
    // five.
    bornes.texte = 4;
    // Looks at the value and not at the sign alone: -0.5 is read, while -0.0e3 is a zero in spite
    // of its exponent and is declined.
    bornes.zeroNegatifDecline = true;
    struct Cas {
        const char* nom;
        // A text exactly at the bound, which must be read; its counterpart goes one step past the
        // same bound and stays within the others, so that one bound is tested at a time.
        std::string dedans;
        std::string dehors;
    };
    const std::vector<Cas> table{
        {"depth", R"({"a":{"b":[1]}})", R"({"a":{"b":[[1]]}})"},
        {"members", R"({"a":1,"b":2})", R"({"a":1,"b":2,"c":3})"},
        {"elements", R"({"a":[1,2]})", R"({"a":[1,2,3]})"},
        {"key", R"({"abc":1})", R"({"abcd":1})"},
        {"accented key", "{\"\xc3\xa9\xc3\xa9\xc3\xa9\":1}", "{\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\":1}"},
        {"text", R"({"a":"abcd"})", R"({"a":"abcde"})"},
        {"text of emoji", "{\"a\":\"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\"}",
         "{\"a\":\"\xf0\x9f\x98\x80\xf0\x9f\x98\x80x\"}"},
        {"negative zero", R"({"a":-0.5})", R"({"a":-0.0e3})"},
    };
    for (const Cas& cas : table) {
        EXPECT_TRUE(simple(cas.dedans, bornes)) << cas.nom;
        EXPECT_FALSE(simple(cas.dehors, bornes)) << cas.nom;
        // Without bounds both are read.
        EXPECT_TRUE(simple(cas.dehors)) << cas.nom;
    }
    // A repeated key, refused when asked, keeps its last value at the first one's place otherwise.
    EXPECT_FALSE(simple(R"({"a":1,"b":2,"a":3})", {}, sync_json::ClesRepetees::refusees));
    EXPECT_EQ(simple(R"({"a":1,"b":2,"a":3})")->dump(), R"({"a":3,"b":2})");
}

// Does for push replies what the test above does for pull replies: the direct text equals the dump
// of the wrapped tree and reads back to the same result.
TEST(SyncWire, PushReplyTextIsTheDumpOfItsTree) {
    // The first result has three empty lists and the second an entry in each, with quotes, control
    // characters and accents to escape. The third sets an empty message beside an absent one, a
    // version of 0 and a negative version.
    const std::vector<SyncPushResult> cas = {
        {},
        {{SyncEventAck{QStringLiteral("evt-1"), 3, std::nullopt}},
         {SyncEventAck{QStringLiteral("evt-\"2\"\n"), std::nullopt,
                       QStringLiteral("Stock insuffisant «A»\t\x01")}},
         {SyncEventAck{QStringLiteral("évt-3"), Q_INT64_C(9007199254740993), QStringLiteral("conflit")}}},
        {{SyncEventAck{QStringLiteral("a"), 0, QString()},
          SyncEventAck{QStringLiteral("b"), -1, std::nullopt}},
         {},
         {}},
    };
    for (const SyncPushResult& r : cas) {
        const std::string attendu = SyncResponseEnvelope::wrap(QStringLiteral("srv-é"), r.toJson()).dump();
        EXPECT_EQ(r.encode(QStringLiteral("srv-é")), attendu);
        // The envelope's members sit beside the lists, so the reader takes the wrapped document as
        // it is. Equality requires that an empty message comes back as an empty text and not as an
        // absent one.
        EXPECT_EQ(SyncPushResult::fromJson(ordered_json::parse(attendu)), r);
    }
}

// The one-pass reader of a push reply takes only the plain form and reads it as the document
// path does; whatever else it declines, so that the document path keeps deciding.
TEST(SyncWire, PushReplyPlainReaderAgreesWithTheDocumentOrDeclines) {
    const QString serveur = QStringLiteral("srv-1");
    // Each list has an entry, and the texts are plain ASCII without escapes, which the quick
    // reader needs to take them. The last version has 18 digits; the table shows that 19 are
    // declined, even for a number that would fit in 64 bits.
    const SyncPushResult complet{
        {SyncEventAck{QStringLiteral("evt-1"), 3, std::nullopt},
         SyncEventAck{QStringLiteral("evt-2"), 0, QString()}},
        {SyncEventAck{QStringLiteral("evt-3"), std::nullopt, QStringLiteral("Stock insuffisant")}},
        {SyncEventAck{QStringLiteral("evt-4"), Q_INT64_C(900719925474099312), QStringLiteral("conflit")}}};
    const std::string ecrit = complet.encode(serveur);
    // An accepted envelope without its closing brace, so that a row adds just the part it is
    // about.
    const std::string tete = R"({"schema":"ZELVAN_SYNC_RESPONSE","version":1,"serverId":"srv-1")";
    struct Cas {
        std::string texte;
        // Whether the quick reader must take the text. False does not mean that the reply is
        // wrong: a version of 1.0 or an accented message is declined and left to the document
        // path.
        bool lu;
    };
    // The plain form allows blanks, any order of members and missing lists. It declines escapes,
    // non-ASCII text, unknown or repeated members, versions that are not plain digits, an entry
    // without eventId, and an envelope whose schema, version or server differs from the expected
    // one.
    const std::vector<Cas> cas = {
        {ecrit, true},
        {SyncPushResult{}.encode(serveur), true},
        {tete + "}", true},
        // Spaced, lists in another order, members of an acknowledgement in another order.
        {" {\n \"conflicts\" : [ ] ,\"serverId\":\"srv-1\", \"accepted\":[{\"serverVersion\" : 7 ,"
         "\"eventId\":\"e\"}],\"version\":1,\"schema\":\"ZELVAN_SYNC_RESPONSE\"}\r\n",
         true},
        {tete + R"(,"rejected":[{"eventId":"e","message":null,"serverVersion":null}]})", true},
        // Declined: the document path decides (a failure or another reading).
        {tete + R"(,"accepted":[{"eventId":"e\"x","serverVersion":1}]})", false},
        {tete + R"(,"rejected":[{"eventId":"e","message":"Stock épuisé"}]})", false},
        {tete + R"(,"accepted":[{"eventId":"e","serverVersion":1.0}]})", false},
        {tete + R"(,"accepted":[{"eventId":"e","serverVersion":1e2}]})", false},
        {tete + R"(,"accepted":[{"eventId":"e","serverVersion":-1}]})", false},
        {tete + R"(,"accepted":[{"eventId":"e","serverVersion":01}]})", false},
        {tete + R"(,"accepted":[{"eventId":"e","serverVersion":1234567890123456789}]})", false},
        {tete + R"(,"accepted":[{"eventId":"e","serverVersion":"1"}]})", false},
        {tete + R"(,"accepted":[{"eventId":"e","eventId":"f"}]})", false},
        {tete + R"(,"accepted":[{"eventId":"e","autre":1}]})", false},
        {tete + R"(,"accepted":[{"serverVersion":1}]})", false},
        {tete + R"(,"accepted":[{}]})", false},
        {tete + R"(,"accepted":[{"eventId":"e"},]})", false},
        {tete + R"(,"accepted":5})", false},
        {tete + R"(,"accepted":[],"accepted":[{"eventId":"e"}]})", false},
        {tete + R"(,"extra":true})", false},
        {tete + R"(,"accepted":[]} {})", false},
        {tete + R"(,"accepted":[])", false},
        {R"({"schema":"ZELVAN_SYNC_RESPONSE","version":1,"serverId":"srv-2"})", false},
        {R"({"schema":"ZELVAN_SYNC_RESPONSE","version":2,"serverId":"srv-1"})", false},
        {R"({"schema":"ZELVAN_SYNC_RESPONSE","version":1.0,"serverId":"srv-1"})", false},
        {R"({"schema":"AUTRE","version":1,"serverId":"srv-1"})", false},
        {R"({"version":1,"serverId":"srv-1"})", false},
        {R"({"schema":"ZELVAN_SYNC_RESPONSE","serverId":"srv-1","version":1,"version":1})", false},
        {"{}", false},
        {"[]", false},
        {"", false},
    };
    for (const Cas& c : cas) {
        const std::optional<SyncPushResult> lu =
            SyncPushResult::decodeEnvelopedReply(c.texte.data(), c.texte.data() + c.texte.size(), serveur);
        EXPECT_EQ(lu.has_value(), c.lu) << c.texte;
        // Nothing is left to compare for a declined text, and a row that already failed above must
        // not go on to dereference an empty result.
        if (!lu || !c.lu)
            continue;
        const ordered_json document =
            sync_json::lireDocument(c.texte.data(), c.texte.data() + c.texte.size());
        // Throws on a foreign envelope, so it also confirms that the quick reader did not accept a
        // reply the document path would have stopped.
        SyncResponseEnvelope::check(document, serveur);
        EXPECT_EQ(*lu, SyncPushResult::fromJson(document)) << c.texte;
    }
    // Compared with the result it was written from as well: agreement between the two readers
    // alone would not show a value that both lose.
    EXPECT_EQ(SyncPushResult::decodeEnvelopedReply(ecrit.data(), ecrit.data() + ecrit.size(), serveur),
              complet);
}

// First a change with as little as the reader takes, then one fault at a time. A numeric id
// becomes text, 3.7 is cut to 3, null data is an empty map, and a missing scope reads as
// "establishment".
TEST(SyncWire, RemoteChangeReaderDefaultsAndFailures) {
    const auto change = syncRemoteChangeFromJson(ordered_json::parse(
        R"({"entityType":"product","entityId":12,"operation":"create","serverVersion":3.7,)"
        R"("data":null})"));
    EXPECT_EQ(change.entityId, QStringLiteral("12"));
    EXPECT_EQ(change.serverVersion, 3);
    EXPECT_TRUE(change.data.isEmpty());
    EXPECT_EQ(change.scope, QStringLiteral("establishment"));

    // Defaults cover an absent scope, not an unknown one, and null data, not an array. The type
    // and the version have no default, so leaving them out fails.
    for (
        const char* faux : {
            R"({"entityId":"p","operation":"create","serverVersion":1})",
            R"({"entityType":"product","entityId":"p","operation":"upsert","serverVersion":1})",
            R"({"entityType":"product","entityId":"p","operation":"create"})",
            R"({"entityType":"product","entityId":"p","operation":"create","serverVersion":1,"data":[]})",
            R"({"entityType":"product","entityId":"p","operation":"create","serverVersion":1,"scope":"global"})",
        })
        EXPECT_THROW(syncRemoteChangeFromJson(ordered_json::parse(faux)), FormatError) << faux;
    // Stricter than a push result: "changes" must be a list, where a push list of the wrong kind
    // reads as empty. The cursor is required, and a revision given as text is refused.
    for (const char* faux : {R"({"changes":{},"cursor":"1"})", R"({"changes":[]})",
                             R"({"changes":[],"cursor":"1","securityRevision":"2"})"})
        EXPECT_THROW(SyncPullResult::fromJson(ordered_json::parse(faux)), FormatError) << faux;
}

// Covers a page of the first upload and the server's answer to it, each written, read back and
// then read from incomplete or loosely typed JSON.
TEST(SyncWire, BootstrapPageAndResult) {
    SyncBootstrapPage page;
    page.sessionId = QStringLiteral("session-1");
    page.entityType = QStringLiteral("enterpriseSecurity");
    page.page = 2;
    page.isLastPage = true;
    page.items = {ordered_json{{"userUuid", "u-1"}}};
    page.securityRevision = 6;
    const std::string fixture =
        R"({"schema":"ZELVAN_SYNC_BOOTSTRAP","version":1,"deviceId":"poste-2","entrepriseId":3,)"
        R"("etablissementId":4,"sessionId":"session-1","entityType":"enterpriseSecurity","page":2,)"
        R"("isLastPage":true,"items":[{"userUuid":"u-1"}],"securityRevision":6})";
    // The device and establishment members come from the context passed to toJson and not from the
    // page, which is why the page read back below can equal the original without them.
    EXPECT_EQ(texte(page.toJson(contexte())), fixture);
    EXPECT_EQ(SyncBootstrapPage::fromJson(ordered_json::parse(fixture)), page);

    page.securityRevision.reset();
    // An absent revision is left out of the text and not written as null.
    EXPECT_EQ(page.toJson(contexte()).contains("securityRevision"), false);
    // The page number is truncated, 1.9 to 1, the number 1 is not taken for a true isLastPage, and
    // missing items give an empty list.
    const auto lu = SyncBootstrapPage::fromJson(
        ordered_json::parse(R"({"sessionId":"s","entityType":"product","page":1.9,"isLastPage":1})"));
    EXPECT_EQ(lu.page, 1);
    EXPECT_FALSE(lu.isLastPage);
    EXPECT_TRUE(lu.items.empty());
    EXPECT_THROW(SyncBootstrapPage::fromJson(ordered_json::parse(R"({"items":[1]})")), FormatError);

    const SyncBootstrapResult resultat{true, false};
    EXPECT_EQ(texte(resultat.toJson()), R"({"accepted":true,"serverHasData":false})");
    EXPECT_EQ(SyncBootstrapResult::fromJson(resultat.toJson()), resultat);
    // Only a JSON true counts as true, so a reply with 1 or "true" in its place is read as not
    // accepted.
    EXPECT_EQ(SyncBootstrapResult::fromJson(ordered_json::parse(R"({"accepted":1,"serverHasData":"true"})")),
              (SyncBootstrapResult{false, false}));
}

// Checks the envelope around a reply, the failure categories when it does not fit, and the table
// that ties each wire error to its HTTP status, code and sentence.
TEST(SyncWire, EnvelopeAndErrorTable) {
    SyncServerStatus statut;
    statut.available = true;
    // The envelope adds its three members ahead of the reply's own, on the same level and not in a
    // nested object.
    const ordered_json reponse = SyncResponseEnvelope::wrap(QStringLiteral("srv-1"), statut.toJson());
    EXPECT_EQ(
        texte(reponse),
        R"({"schema":"ZELVAN_SYNC_RESPONSE","version":1,"serverId":"srv-1","available":true,"message":null})");
    EXPECT_NO_THROW(SyncResponseEnvelope::check(reponse, QStringLiteral("srv-1")));

    // Gives the category of the failure, or nothing when the envelope passes. The return type is
    // spelled out because the two returns have different types and could not be deduced to one.
    const auto categorie = [](const ordered_json& r,
                              const char* serveur) -> std::optional<SyncFailureCategory> {
        try {
            SyncResponseEnvelope::check(r, QString::fromLatin1(serveur));
        } catch (const SyncFailure& e) {
            return e.category();
        }
        return std::nullopt;
    };
    // The reply is well formed but comes from another server than the expected one, which has its
    // own category, apart from the contract faults below.
    EXPECT_EQ(categorie(reponse, "srv-2"), SyncFailureCategory::ServerIdentityMismatch);
    // Each copy changes one member and keeps the right server id, so the schema or the version
    // alone causes the failure.
    ordered_json autreSchema = reponse;
    autreSchema["schema"] = "AUTRE";
    EXPECT_EQ(categorie(autreSchema, "srv-1"), SyncFailureCategory::ContractPermanent);
    ordered_json autreVersion = reponse;
    autreVersion["version"] = 2;
    EXPECT_EQ(categorie(autreVersion, "srv-1"), SyncFailureCategory::ContractPermanent);

    // Two errors may share a status, as 400 and 413 do here. The reason phrase follows the status,
    // so it is the code that lets a client tell such errors apart.
    const std::vector<std::tuple<SyncWireError, int, const char*, QString, QByteArray>> table{
        {SyncWireError::NotFound, 404, "NOT_FOUND", "Route inconnue.", "Not Found"},
        {SyncWireError::MethodNotAllowed, 405, "METHOD_NOT_ALLOWED", "Méthode non autorisée.",
         "Method Not Allowed"},
        {SyncWireError::Unauthorized, 401, "UNAUTHORIZED", "Authentification refusée.", "Unauthorized"},
        {SyncWireError::UnsupportedVersion, 400, "UNSUPPORTED_VERSION", "Version incompatible.",
         "Bad Request"},
        {SyncWireError::InvalidPayload, 400, "INVALID_PAYLOAD", "Payload invalide.", "Bad Request"},
        {SyncWireError::Timeout, 408, "TIMEOUT", "Délai de requête dépassé.", "Request Timeout"},
        {SyncWireError::PayloadTooLarge, 413, "PAYLOAD_TOO_LARGE", "Requête trop volumineuse.",
         "Payload Too Large"},
        {SyncWireError::ResponseTooLarge, 413, "RESPONSE_TOO_LARGE",
         "Réponse trop volumineuse. Réduisez le jeu de données.", "Payload Too Large"},
        {SyncWireError::RateLimited, 429, "RATE_LIMITED", "Trop de requêtes. Réessayez plus tard.",
         "Too Many Requests"},
    };
    // Makes an error added to the product's list fail here until it gets a row of its own.
    ASSERT_EQ(syncWireErrors().size(), static_cast<qsizetype>(table.size()));
    for (const auto& [erreur, status, code, message, raison] : table) {
        const LanHttpFailure refus(erreur);
        EXPECT_EQ(refus.status(), status) << code;
        EXPECT_EQ(refus.code(), QString::fromLatin1(code));
        EXPECT_EQ(refus.error(), message);
        EXPECT_EQ(lanReasonPhrase(status), raison);
        // The way back from the code on the wire to the error, which also needs each code to be
        // unique.
        EXPECT_EQ(syncWireErrorDeCode(QString::fromLatin1(code)), erreur);
        // Only the 429 of the rate limit asks for a delay before the next try.
        EXPECT_EQ(refus.retryAfter(), status == 429) << code;
        EXPECT_EQ(texte(refus.json()),
                  "{\"code\":\"" + std::string(code) + "\",\"error\":\"" + message.toStdString() + "\"}");
    }
    // Unknown values do not throw: a status outside the table gets a general phrase, and an
    // unknown code gives no error value, which the caller has to handle.
    EXPECT_EQ(lanReasonPhrase(500), QByteArray("Error"));
    EXPECT_EQ(syncWireErrorDeCode(QStringLiteral("AUTRE")), std::nullopt);
}
