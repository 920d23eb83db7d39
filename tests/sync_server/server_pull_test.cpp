/*
 * Checks what a device receives when it pulls from the server: pages of the change log, the
 * unpaged reply, or a snapshot of the current state. The tests fill a memory store, mostly through
 * pushes, then pull and compare changes, cursors and refusals. The two optional arguments choose
 * the reply: a limit gives pages, a cursor without a limit gives the log after it in one reply,
 * and neither gives the snapshot. Since cursors number the log from 1, many expected values are
 * simply counts of the changes written before.
 */
#include "support_serveur.h"

#include "core/zelvan_exception.h"
#include "support/lecture_variant.h"
#include "sync/lan_http_failure.h"
#include "sync/sync_wire.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zelvan;
using namespace zelvan::test_serveur;

namespace {

const QString P = QStringLiteral("product");
const auto Create = SyncOperation::Create;

// Pushes products p-debut to p-(debut + n - 1) in batches of at most 1000, the last one holding
// the remainder: 1001 products go as 1000 and then 1. The establishment is part of the event id,
// so that the same product id pushed for two establishments makes two distinct events.
void produits(Serveur& s, int n, int debut = 1, const SyncAuthContext& ctx = ctxDe()) {
    QList<SyncOutboxEvent> lot;
    for (int i = debut; i < debut + n; ++i) {
        const QString id = QStringLiteral("p-%1").arg(i);
        lot << evt("e-" + id + "-" + QString::number(ctx.etablissementId), P, id, Create, jProduit(id, 1));
        if (lot.size() == 1000 || i == debut + n - 1) {
            s.pousser(lot, ctx);
            lot.clear();
        }
    }
}

// An absent cursor is not an empty one: std::nullopt starts from the beginning, while an empty
// string is refused. result() waits for the reply and rethrows its failure here.
SyncPullResult tirer(Serveur& s, const std::optional<QString>& curseur, std::optional<int> limite,
                     const SyncAuthContext& ctx = ctxDe()) {
    return s.logique->pull(ctx, curseur, limite).result();
}

// Gives nullopt when the call succeeds, so a comparison with a code fails then too. Failures other
// than LanHttpFailure are not caught.
std::optional<QString> codeDe(const std::function<void()>& appel) {
    try {
        appel();
    } catch (const LanHttpFailure& e) {
        return e.code();
    }
    return std::nullopt;
}

} // namespace

TEST(ServerPull, PagesChainByTheirCursors) {
    auto s = serveurMemoire();
    produits(*s, 1001);
    QList<qsizetype> tailles;
    QList<bool> suites;
    std::optional<QString> curseur;
    QStringList vus;
    // Three pages are enough for 1001 changes; the bound of five stops the loop should hasMore
    // stay true.
    for (int tour = 0; tour < 5; ++tour) {
        const SyncPullResult page = tirer(*s, curseur, 500);
        tailles << page.changes.size();
        suites << page.hasMore;
        for (const auto& c : page.changes)
            vus << c.entityId;
        curseur = page.cursor;
        if (!page.hasMore)
            break;
    }
    EXPECT_EQ(tailles, (QList<qsizetype>{500, 500, 1}));
    EXPECT_EQ(suites, (QList<bool>{true, true, false}));
    // The cursor is that of the last change sent, here the 1001st, and the next request resumes
    // after it.
    EXPECT_EQ(curseur, "1001");
    EXPECT_EQ(vus.size(), 1001);
    EXPECT_EQ(vus.first(), "p-1");
    EXPECT_EQ(vus.last(), "p-1001");
    // At the end of the log, and past it, a page is empty and says so.
    for (const QString& fin : {QStringLiteral("1001"), QStringLiteral("99999999")}) {
        const SyncPullResult vide = tirer(*s, fin, 500);
        EXPECT_TRUE(vide.changes.isEmpty());
        EXPECT_FALSE(vide.hasMore);
        // The cursor comes back as it was sent, even one past the end: it is not brought back to
        // 1001.
        EXPECT_EQ(vide.cursor, fin);
    }
}

TEST(ServerPull, RefusalsOfTheRequest) {
    auto s = serveurMemoire();
    produits(*s, 3);
    for (const QString& forge : {QStringLiteral("123456789012345678901"), QStringLiteral("-1"),
                                 QStringLiteral("12a"), QStringLiteral("")})
        EXPECT_EQ(codeDe([&] { tirer(*s, forge, 500); }), "INVALID_PAYLOAD") << forge.toStdString();
    // The two values just outside the accepted range; a limit of 1000 is accepted in the unpaged
    // test below.
    for (const int limite : {0, 1001})
        EXPECT_EQ(codeDe([&] { tirer(*s, std::nullopt, limite); }), "INVALID_PAYLOAD") << limite;
    // The joining device's grant holds establishment 1 only.
    EXPECT_THROW(tirer(*s, std::nullopt, 500, ctxDe(jetonAppareil, 2)), StateError);
    // Leading zeros are accepted: this reads as cursor 1 and leaves changes 2 and 3 of the three.
    EXPECT_EQ(tirer(*s, QStringLiteral("0001"), 500).changes.size(), 2);
}

TEST(ServerPull, AnUnpagedPullStopsAtTenThousandChanges) {
    auto s = serveurMemoire();
    produits(*s, 10001);
    // From cursor 0 there are 10001 changes to send, one too many. The snapshot requested next
    // holds as many products and meets the same bound.
    EXPECT_EQ(codeDe([&] { tirer(*s, QStringLiteral("0"), std::nullopt); }), "PAYLOAD_TOO_LARGE");
    EXPECT_EQ(codeDe([&] { tirer(*s, std::nullopt, std::nullopt); }), "PAYLOAD_TOO_LARGE");
    // Skipping the first change leaves exactly 10000, the largest unpaged reply.
    EXPECT_EQ(tirer(*s, QStringLiteral("1"), std::nullopt).changes.size(), 10000);
    EXPECT_EQ(tirer(*s, std::nullopt, 1000).changes.size(), 1000);
}

// Whatever a stored payload holds, a change carries the values the JSON reader gives: plain
// compact texts, spaces, escapes, accents, numbers at the edges of 64 bits, nesting, a key met
// twice; a text that is not one JSON object is refused, as it always was.
TEST(ServerPull, AChangeCarriesTheValuesItsStoredPayloadReadsAs) {
    // The text holding \x7f is cut into several literals because the b after it is a hexadecimal
    // digit and would be read as part of the escape. A raw 0x7f is allowed in a JSON string,
    // unlike the raw 0x01 of the refused list.
    const std::vector<std::string> lisibles = {
        R"({"syncId":"p-1","nom":"Savon","prixVente":1500,"stock":12.5,"actif":1})",
        R"(  { "nom" : "Crème brûlée" , "prix" : -0 , "vide" : null , "oui" : true , "non" : false }  )",
        "{\"nom\":\"tab\\t \\\"guillemets\\\" \\u00e9 \\ud83d\\ude00\",\"sl\":\"a\\/b\"}",
        R"({"grand":9223372036854775807,"plusGrand":9223372036854775808,"neg":-9223372036854775808})",
        R"({"horsBornes":18446744073709551616,"tresNeg":-9223372036854775809})",
        R"({"f":1.0,"e":1E5,"e2":-2.5e-3,"minuscule":5e-324,"enorme":1e308,"zero":-0.0})",
        R"({"liste":[1,"a",[],{},[{"k":[null]}]],"objet":{"k":{"l":{"m":-3}}}})",
        R"({"double":1,"double":2,"a":{"x":1,"x":"deux"}})",
        R"({"ctrl":"a)"
        "\x7f"
        R"(b","vide":"","e":{}})",
        "{}",
    };
    // The first two are valid JSON but not objects; the others break the grammar, down to the
    // empty text.
    const std::vector<std::string> illisibles = {
        R"([1,2])",         R"("texte")",          R"({"a":01})",   R"({"a":1.})",  R"({"a":.5})",
        R"({"a":+1})",      R"({"a":1,})",         R"({"a":[1,]})", R"({"a":tru})", R"({"a":1} x)",
        "{\"a\":\"\x01\"}", R"({"a":"non fermé})", R"({"a" 1})",    R"({a:1})",     "",
    };
    auto s = serveurMemoire();
    std::vector<std::string> tous = lisibles;
    tous.insert(tous.end(), illisibles.begin(), illisibles.end());
    // appendChange puts the text in the log directly, without going through a push, so that
    // malformed payloads can be stored. Text i gets cursor i + 1.
    for (std::size_t i = 0; i < tous.size(); ++i) {
        s->store->operation([&] {
            s->store->appendChange(ServerChange{0, 1, 1, P, QStringLiteral("x-%1").arg(i), "update", 1,
                                                QString::fromStdString(tous[i])});
        });
    }
    for (std::size_t i = 0; i < tous.size(); ++i) {
        // A page of one change after cursor i holds text i alone: "0" gives the first text, at
        // cursor 1. One unreadable payload therefore cannot make the pull of another fail.
        const QString apres = QString::number(i);
        if (i < lisibles.size()) {
            const SyncPullResult page = tirer(*s, apres, 1);
            ASSERT_EQ(page.changes.size(), 1) << tous[i];
            // The expected values come from parsing the same text with nlohmann, so a key met
            // twice must resolve as it does there.
            EXPECT_TRUE(memeLecture(page.changes[0].data.valeurs(),
                                    sync_json::versVariant(nlohmann::ordered_json::parse(tous[i]))))
                << tous[i];
        } else {
            EXPECT_THROW(tirer(*s, apres, 1), StateError) << tous[i];
        }
    }
}

// A page ends before it passes the reply's cap, and the cap counts the bytes the reply writes:
// a text of accented letters weighs two bytes a letter, and a page of them ends before the cap
// as a page of plain letters does.
TEST(ServerPull, APageEndsEarlyRatherThanPassTheReplysCap) {
    // "é" takes two bytes in UTF-8, so 16384 of them weigh 32768 bytes, as much as the 32768 plain
    // letters. Counted as letters, the 300 products would seem to fit the cap.
    std::string accentue;
    for (int i = 0; i < 16 * 1024; ++i)
        accentue += "é";
    for (const std::string& nom : {std::string(32 * 1024, 'n'), accentue}) {
        SCOPED_TRACE(nom.front() == 'n' ? "plain letters" : "accented letters");
        auto s = serveurMemoire();
        QList<SyncOutboxEvent> lourds;
        for (int i = 1; i <= 300; ++i) {
            Json p = jProduit(QStringLiteral("p-%1").arg(i), 1);
            p["nom"] = nom;
            lourds << evt(QStringLiteral("e-%1").arg(i), P, QStringLiteral("p-%1").arg(i), Create, p);
        }
        s->pousser(lourds);
        const SyncPullResult page = tirer(*s, std::nullopt, 500);
        // The cap of 8388608 bytes holds 256 names of 32768 bytes, fewer once the rest of each
        // change is counted. The 300 products therefore take two pages, though the limit asked for
        // is 500.
        EXPECT_GT(page.changes.size(), 200);
        EXPECT_LT(page.changes.size(), 300);
        EXPECT_TRUE(page.hasMore);
        EXPECT_LE(page.encode(QStringLiteral("serveur")).size(), std::size_t(8388608));
        const SyncPullResult suite = tirer(*s, page.cursor, 500);
        // The second page resumes right after the first: no change is lost or sent twice at the
        // cut.
        EXPECT_EQ(page.changes.size() + suite.changes.size(), 300);
        EXPECT_EQ(suite.changes.last().data.value("nom").toString(), QString::fromStdString(nom));
        EXPECT_FALSE(suite.hasMore);
    }
}

TEST(ServerPull, EachEstablishmentReadsItsOwnChangesAndTheEnterprisesUsers) {
    auto s = serveurMemoire();
    // The pushes give cursors 1 and 2 to establishment 1, 3 to the enterprise's user, and 4 to 6
    // to establishment 2.
    produits(*s, 2, 1, ctxDe(jetonHote, 1));
    s->pousser({evtSecurite("e-u", jUtilisateur("u-admin", "administrateur", true, 0))});
    produits(*s, 3, 10, ctxDe(jetonHote, 2));
    const SyncPullResult un = tirer(*s, std::nullopt, 500, ctxDe(jetonHote, 1));
    const SyncPullResult deux = tirer(*s, std::nullopt, 500, ctxDe(jetonHote, 2));
    QStringList idsUn, idsDeux;
    for (const auto& c : un.changes)
        idsUn << c.entityId;
    for (const auto& c : deux.changes)
        idsDeux << c.entityId;
    EXPECT_EQ(idsUn, (QStringList{"p-1", "p-2", "u-admin"}));
    EXPECT_EQ(idsDeux, (QStringList{"u-admin", "p-10", "p-11", "p-12"}));
    EXPECT_EQ(un.securityRevision, 1);
    // This is the last change establishment 1 may read, not the end of the log, which is at 6.
    EXPECT_EQ(un.cursor, "3");
    EXPECT_EQ(deux.cursor, "6");
}

TEST(ServerPull, TheWholeSnapshotPutsEachThingAfterWhatItNeeds) {
    auto s = serveurMemoire();
    s->pousser(
        {evt("e-1", P, "p-1", Create, jProduit("p-1", 10)),
         evt("e-2", "saleAggregate", "VTE-1", Create, jVente("VTE-1", {{"p-1", 2}})),
         evt("e-3", "saleAggregate", "ANN-VTE-1", Create, jVente("ANN-VTE-1", {{"p-1", 2}}, true, "VTE-1")),
         evtSecurite("e-4", jUtilisateur("u-admin", "administrateur", true, 0)),
         evt("e-5", P, "p-2", SyncOperation::Create, jProduit("p-2", 1))});
    s->pousser({evt("e-6", P, "p-2", SyncOperation::Delete, jProduit("p-2", 1), 1)});
    // With neither cursor nor limit the reply describes the present state: p-2, created and then
    // deleted, appears once, as a deletion, and what still exists comes as an update.
    const SyncPullResult snapshot = tirer(*s, std::nullopt, std::nullopt);
    QStringList ordre;
    for (const auto& c : snapshot.changes)
        ordre << c.entityId + ":" + nomSyncOperation(c.operation);
    // The cancellation's id sorts first; it still comes after its sale.
    EXPECT_EQ(ordre, (QStringList{"u-admin:update", "p-1:update", "p-2:delete", "VTE-1:update",
                                  "ANN-VTE-1:update"}));
    // Six events were logged although the snapshot holds five changes; a device goes on from the
    // log's end, not from a count of what it received.
    EXPECT_EQ(snapshot.cursor, "6");
    EXPECT_EQ(snapshot.securityRevision, 1);
    // Index 1 is p-1 in the order checked above. Its stock went from 10 to 8 with the sale and
    // back to 10 with the cancellation.
    EXPECT_EQ(snapshot.changes[1].data.value("stock").toLongLong(), 10);
    EXPECT_FALSE(snapshot.hasMore);
}
