#include "core/zelvan_exception.h"
#include "support/lecture_variant.h"
#include "sync/sync_json_lecture.h"
#include "sync/sync_remote_change.h"
#include "sync/sync_wire.h"

#include <QByteArray>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace zelvan;
using nlohmann::ordered_json;

namespace {

SyncRemoteChange changement(const QByteArray& texte) {
    SyncRemoteChange c;
    c.entityType = QStringLiteral("product");
    c.entityId = QStringLiteral("p-1");
    c.serverVersion = 3;
    c.data = SyncRemoteData::depuisJson(texte);
    c.scope = QStringLiteral("establishment");
    return c;
}

} // namespace

// Data held as its text reads as the JSON reader reads it, every kind of value included; what
// is not one JSON object is refused before anyone reads it.
TEST(SyncRemoteData, ATextReadsAsTheJsonReaderReadsItAndOnlyAnObjectIsTaken) {
    const std::vector<std::string> lisibles = {
        R"({"syncId":"p-1","nom":"Savon","prixVente":1500,"stock":12.5,"actif":1})",
        R"(  { "nom" : "Crème brûlée" , "prix" : -0 , "vide" : null , "oui" : true }  )",
        "{\"nom\":\"tab\\t \\\"q\\\" \\u00e9 \\ud83d\\ude00\"}",
        R"({"grand":9223372036854775807,"plusGrand":9223372036854775808,"neg":-9223372036854775808})",
        R"({"f":1.0,"e":1E5,"zero":-0.0,"liste":[1,"a",[],{}],"objet":{"k":{"l":-3}}})",
        R"({"double":1,"double":2})",
        "{}",
    };
    for (const std::string& t : lisibles) {
        const SyncRemoteData d = SyncRemoteData::depuisJson(QByteArray::fromStdString(t));
        ASSERT_NE(d.json(), nullptr);
        EXPECT_EQ(*d.json(), QByteArray::fromStdString(t));
        EXPECT_TRUE(memeLecture(d.valeurs(), sync_json::versVariant(ordered_json::parse(t)))) << t;
    }
    for (const char* illisible : {"", "[1,2]", "\"texte\"", "{", R"({"a":1,})", "{\"a\":\"\xc3\"}"})
        EXPECT_THROW(SyncRemoteData::depuisJson(illisible), StateError) << illisible;
}

// Values given as values have no text; a change made through the data reads the text first and
// drops it, so that a reply never writes a text its values no longer match.
TEST(SyncRemoteData, AChangeReadsTheTextFirstAndDropsIt) {
    const SyncRemoteData donnees{{QStringLiteral("nom"), QStringLiteral("Savon")}};
    EXPECT_EQ(donnees.json(), nullptr);
    EXPECT_EQ(donnees.value(QStringLiteral("nom")).toString(), QStringLiteral("Savon"));

    SyncRemoteData d = SyncRemoteData::depuisJson(R"({"nom":"Savon","stock":2})");
    const SyncRemoteData copie = d;
    d.insert(QStringLiteral("stock"), 5);
    d.remove(QStringLiteral("nom"));
    d[QStringLiteral("prix")] = 800;
    EXPECT_EQ(d.json(), nullptr);
    EXPECT_EQ(d.valeurs(), (QVariantMap{{QStringLiteral("stock"), 5}, {QStringLiteral("prix"), 800}}));
    // The copy made before keeps its text and its values.
    ASSERT_NE(copie.json(), nullptr);
    EXPECT_EQ(copie.value(QStringLiteral("stock")).toLongLong(), 2);
    EXPECT_EQ(copie.size(), 2);

    SyncRemoteChange c = changement(R"({"stock":2})");
    c.data.insert(QStringLiteral("stock"), 7);
    SyncPullResult r;
    r.changes = {c};
    r.cursor = QStringLiteral("1");
    const SyncPullResult relu =
        SyncPullResult::fromJson(ordered_json::parse(r.encode(QStringLiteral("srv"))));
    ASSERT_EQ(relu.changes.size(), 1);
    EXPECT_EQ(relu.changes[0].data.value(QStringLiteral("stock")).toLongLong(), 7);
}

// The reply writes a text as it is; parsed back, it gives the same values, and for the compact
// text the server stores it is the dump of the reply's tree.
TEST(SyncRemoteData, TheReplyCarriesTheTextAsItIs) {
    const QByteArray compact = R"({"syncId":"p-1","nom":"Crème","stock":12.5,"actif":1})";
    const QByteArray espace = R"( { "z" : 1 , "a" : [ 1 , 2 ] } )";
    SyncPullResult r;
    r.changes = {changement(compact), changement(espace)};
    r.cursor = QStringLiteral("9");
    r.hasMore = true;
    const std::string texte = r.encode(QStringLiteral("srv"));
    EXPECT_NE(texte.find(compact.toStdString()), std::string::npos);
    EXPECT_NE(texte.find(espace.toStdString()), std::string::npos);
    const SyncPullResult relu = SyncPullResult::fromJson(ordered_json::parse(texte));
    ASSERT_EQ(relu.changes.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(memeLecture(relu.changes[i].data.valeurs(), r.changes[i].data.valeurs()));
        EXPECT_EQ(relu.changes[i].entityId, QStringLiteral("p-1"));
    }
    EXPECT_TRUE(relu.hasMore);

    SyncPullResult seul;
    seul.changes = {changement(compact)};
    seul.cursor = QStringLiteral("9");
    EXPECT_EQ(seul.encode(QStringLiteral("srv")),
              SyncResponseEnvelope::wrap(QStringLiteral("srv"), seul.toJson()).dump());
}

// The changes of a page cross threads: readers that ask for the values of the same data at once
// all get the one reading.
TEST(SyncRemoteData, ReadersOnSeveralThreadsShareOneReading) {
    std::vector<SyncRemoteData> donnees;
    for (int i = 0; i < 200; ++i)
        donnees.push_back(SyncRemoteData::depuisJson(QByteArray::fromStdString(
            R"({"syncId":"p-)" + std::to_string(i) + R"(","stock":)" + std::to_string(i) + "}")));
    std::vector<std::vector<const QVariantMap*>> vus(4);
    std::vector<std::thread> fils;
    for (int f = 0; f < 4; ++f) {
        fils.emplace_back([&, f] {
            for (const SyncRemoteData& d : donnees)
                vus[f].push_back(&d.valeurs());
        });
    }
    for (std::thread& t : fils)
        t.join();
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(donnees[i].value(QStringLiteral("stock")).toLongLong(), i);
        for (int f = 0; f < 4; ++f)
            EXPECT_EQ(vus[f][i], &donnees[i].valeurs()) << i;
    }
}
