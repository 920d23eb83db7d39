#include "lan/lan_http_io.h"
#include "lan/lan_http_runtime.h"
#include "support/attente.h"
#include "support_lan.h"
#include "sync/lan_http_failure.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

int statutDe(const std::function<void()>& f) {
    try {
        f();
        return 0;
    } catch (const LanHttpFailure& e) {
        return e.status();
    }
}

TEST(LanHttpLimits, BodyLimitIsLargeOnlyForTheTwoDataRoutesExactly) {
    const LanHttpLimits& l = LanHttpLimits::standard();
    EXPECT_EQ(l.bodyLimit(QStringLiteral("/sync/push")), 2097152);
    EXPECT_EQ(l.bodyLimit(QStringLiteral("/sync/bootstrap")), 2097152);
    EXPECT_EQ(l.bodyLimit(QStringLiteral("/sync/push/")), 16384);
    EXPECT_EQ(l.bodyLimit(QStringLiteral("/sync/pull")), 16384);
}

// Windows and slots: each case runs the entries it names and expects the status of the last.
TEST(LanHttpRuntime, RateWindowsAndSlots) {
    struct Cas {
        const char* nom;
        std::function<void(LanHttpRuntime&, HorlogeLanManuelle&)> avant;
        std::function<void(LanHttpRuntime&)> derniere;
        int statut;
    };
    const auto entrees = [](LanHttpRuntime& r, const QString& adresse, int n) {
        for (int i = 0; i < n; ++i) {
            r.enter(adresse);
            r.leave();
        }
    };
    const QList<Cas> cas{
        {"4096 par adresse passent", [&](auto& r, auto&) { entrees(r, "10.0.0.1", 4095); },
         [](auto& r) { r.enter("10.0.0.1"); }, 0},
        {"la 4097e est refusee", [&](auto& r, auto&) { entrees(r, "10.0.0.1", 4096); },
         [](auto& r) { r.enter("10.0.0.1"); }, 429},
        {"une autre adresse a sa fenetre", [&](auto& r, auto&) { entrees(r, "10.0.0.1", 4096); },
         [](auto& r) { r.enter("10.0.0.2"); }, 0},
        {"la fenetre de 60 s purgee repart",
         [&](auto& r, auto& h) {
             entrees(r, "10.0.0.1", 4096);
             h.avancerMs(60000);
         },
         [](auto& r) { r.enter("10.0.0.1"); }, 0},
        {"59 s ne suffisent pas",
         [&](auto& r, auto& h) {
             entrees(r, "10.0.0.1", 4096);
             h.avancerMs(59999);
         },
         [](auto& r) { r.enter("10.0.0.1"); }, 429},
        {"1024 fenetres vivantes: une nouvelle cle est refusee",
         [&](auto& r, auto&) {
             for (int i = 0; i < 1024; ++i)
                 entrees(r, QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256), 1);
         },
         [](auto& r) { r.enter("10.9.9.9"); }, 429},
        {"32 requetes en cours: la 33e est refusee",
         [](auto& r, auto&) {
             for (int i = 0; i < 32; ++i)
                 r.enter("10.0.0.1");
         },
         [](auto& r) { r.enter("10.0.0.1"); }, 429},
        {"180 par appareil puis refus",
         [](auto& r, auto&) {
             for (int i = 0; i < 180; ++i) {
                 r.enterDevice("1:poste");
                 r.leaveDevice("1:poste");
             }
         },
         [](auto& r) { r.enterDevice("1:poste"); }, 429},
        {"deux en cours par appareil, la troisieme refusee",
         [](auto& r, auto&) {
             r.enterDevice("1:poste");
             r.enterDevice("1:poste");
         },
         [](auto& r) { r.enterDevice("1:poste"); }, 429},
        {"un autre appareil garde ses deux places",
         [](auto& r, auto&) {
             r.enterDevice("1:poste");
             r.enterDevice("1:poste");
         },
         [](auto& r) { r.enterDevice("1:autre"); }, 0},
    };
    for (const auto& c : cas) {
        HorlogeLanManuelle horloge;
        LanHttpRuntime runtime(LanHttpLimits::standard(), horloge);
        c.avant(runtime, horloge);
        EXPECT_EQ(statutDe([&] { c.derniere(runtime); }), c.statut) << c.nom;
    }
}

TEST(LanHttpRuntime, ARefusedEntryTakesNoSlot) {
    HorlogeLanManuelle horloge;
    LanHttpRuntime runtime(LanHttpLimits::standard(), horloge);
    for (int i = 0; i < 32; ++i)
        runtime.enter(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(statutDe([&] { runtime.enter(QStringLiteral("10.0.0.1")); }), 429);
    EXPECT_EQ(runtime.activeRequests(), 32);
    runtime.leave();
    EXPECT_EQ(statutDe([&] { runtime.enter(QStringLiteral("10.0.0.1")); }), 0);

    runtime.enterDevice(QStringLiteral("1:a"));
    runtime.enterDevice(QStringLiteral("1:a"));
    EXPECT_EQ(statutDe([&] { runtime.enterDevice(QStringLiteral("1:a")); }), 429);
    EXPECT_EQ(runtime.deviceInFlight(QStringLiteral("1:a")), 2);
    runtime.leaveDevice(QStringLiteral("1:a"));
    runtime.leaveDevice(QStringLiteral("1:a"));
    EXPECT_EQ(runtime.deviceInFlight(QStringLiteral("1:a")), 0);
}

// A step that times out answers at once, yet stays pending until its work has really ended.
TEST(LanRequestWork, ATimedOutOperationHoldsTheRequestUntilItEnds) {
    HorlogeLanManuelle horloge;
    QObject contexte;
    LanRequestWork travail(&contexte, horloge);
    auto deadline = std::make_shared<LanRequestDeadline>(horloge, std::chrono::milliseconds(30000));
    QPromise<void> lente;
    lente.start();
    QFuture<void> limitee = travail.run(lente.future(), std::chrono::milliseconds(20000), deadline);
    QFuture<void> vidage = travail.drain();

    horloge.avancerMs(19999);
    laisserTourner(20);
    EXPECT_FALSE(limitee.isFinished());
    horloge.avancerMs(1);
    ASSERT_TRUE(attendre([&] { return limitee.isFinished(); }, 2000));
    EXPECT_EQ(statutDe([&] { limitee.waitForFinished(); }), 408);
    EXPECT_TRUE(deadline->expired());
    EXPECT_EQ(statutDe([&] { deadline->check(); }), 408);
    EXPECT_TRUE(deadline->scope().cancellation->load());

    laisserTourner(20);
    EXPECT_FALSE(vidage.isFinished());
    EXPECT_EQ(travail.pending(), 1);
    lente.finish();
    ASSERT_TRUE(attendre([&] { return vidage.isFinished(); }, 2000));
    EXPECT_EQ(travail.pending(), 0);
}

TEST(LanRequestWork, AFailureOfTheOperationPassesAndTheDeadlineRunsOut) {
    HorlogeLanManuelle horloge;
    QObject contexte;
    LanRequestWork travail(&contexte, horloge);
    QFuture<void> limitee = travail.run(
        QtFuture::makeExceptionalFuture(std::make_exception_ptr(LanHttpFailure(SyncWireError::RateLimited))),
        std::chrono::milliseconds(20000));
    ASSERT_TRUE(attendre([&] { return limitee.isFinished(); }, 2000));
    EXPECT_EQ(statutDe([&] { limitee.waitForFinished(); }), 429);
    EXPECT_TRUE(travail.drain().isFinished());

    LanRequestDeadline deadline(horloge, std::chrono::milliseconds(30000));
    EXPECT_EQ(statutDe([&] { deadline.check(); }), 0);
    horloge.avancerMs(30000);
    EXPECT_EQ(statutDe([&] { deadline.check(); }), 408);
}

TEST(LanHttpReplies, RawErrorRepliesCarryTheirReasonAndClose) {
    struct Cas {
        int statut;
        QByteArray ligne;
        bool retryAfter;
    };
    for (const Cas& c :
         {Cas{400, "HTTP/1.1 400 Bad Request", false}, Cas{409, "HTTP/1.1 409 Error", false},
          Cas{403, "HTTP/1.1 403 Error", false}, Cas{429, "HTTP/1.1 429 Too Many Requests", true},
          Cas{413, "HTTP/1.1 413 Payload Too Large", false}}) {
        bool fermer = false;
        const QByteArray octets = writeLanResponseBytes(c.statut, nlohmann::ordered_json{{"code", "X"}},
                                                        LanHttpLimits::standard(), fermer);
        EXPECT_TRUE(octets.startsWith(c.ligne + "\r\n")) << octets.constData();
        EXPECT_TRUE(octets.contains("\r\nConnection: close\r\n")) << c.statut;
        EXPECT_EQ(octets.contains("\r\nRetry-After: 60\r\n"), c.retryAfter) << c.statut;
        EXPECT_TRUE(octets.contains("Content-Type: application/json; charset=utf-8\r\n"));
        EXPECT_TRUE(octets.endsWith("\r\n\r\n{\"code\":\"X\"}"));
        EXPECT_TRUE(fermer);
    }
    bool fermer = false;
    const QByteArray ok =
        writeLanResponseBytes(200, nlohmann::ordered_json{{"a", 1}}, LanHttpLimits::standard(), fermer);
    EXPECT_FALSE(fermer);
    EXPECT_FALSE(ok.contains("Connection: close"));
    EXPECT_TRUE(ok.contains("Content-Length: 7\r\n"));
}

TEST(LanHttpReplies, AReplyPastEightMebibytesBecomesResponseTooLarge) {
    nlohmann::ordered_json grand = nlohmann::ordered_json::object();
    grand["texte"] = std::string(8388608, 'a');
    bool fermer = false;
    const QByteArray octets = writeLanResponseBytes(200, grand, LanHttpLimits::standard(), fermer);
    EXPECT_TRUE(octets.startsWith("HTTP/1.1 413 Payload Too Large\r\n"));
    EXPECT_TRUE(octets.contains("\"code\":\"RESPONSE_TOO_LARGE\""));
    EXPECT_LT(octets.size(), 1024);
    EXPECT_TRUE(fermer);

    // Just under the cap passes whole.
    nlohmann::ordered_json juste = nlohmann::ordered_json::object();
    juste["t"] = std::string(8388608 - 8, 'a');
    EXPECT_EQ(encodeLanJson(juste, 8388608).size(), 8388608);
}

TEST(LanHttpParse, BodiesAreParsedOffThreadWithinTheirBudget) {
    HorlogeLanManuelle horloge;
    QObject contexte;
    QThreadPool pool;
    const auto statut = [&](const QByteArray& octets) {
        QFuture<nlohmann::ordered_json> f = parseLanBody(QStringLiteral("/sync/push"), octets, &contexte,
                                                         pool, horloge, LanHttpLimits::standard());
        if (!attendre([&] { return f.isFinished(); }, 5000))
            return -1;
        return statutDe([&] { f.waitForFinished(); });
    };
    EXPECT_EQ(statut(QByteArray()), 0);
    EXPECT_EQ(statut(QByteArray(32, '[') + QByteArray(32, ']')), 400) << "a list is not an object";
    EXPECT_EQ(statut("{\"a\":" + QByteArray(31, '[') + QByteArray(31, ']') + "}"), 0);
    EXPECT_EQ(statut("{\"a\":" + QByteArray(32, '[') + QByteArray(32, ']') + "}"), 400);
    EXPECT_EQ(statut("{\"a\":\"[[[[\\\"{{{{\"}"), 0);
    EXPECT_EQ(statut(QByteArray("{\"a\":\"\xff\"}")), 400);
    EXPECT_EQ(statut(QByteArray(100000, '[')), 400);
    EXPECT_EQ(statut("{\"a\":"), 400);
}

// A small plain body is read before the call returns, with no hand-off; a body the one pass
// declines, or one past the size read in place, still goes to the worker and comes back through
// the context's event loop, with the same reading.
TEST(LanHttpParse, ASmallPlainBodyIsReadInPlaceAndTheRestOnTheWorker) {
    HorlogeLanManuelle horloge;
    QObject contexte;
    QThreadPool pool;
    QByteArray grand = "{\"a\":[";
    while (grand.size() <= kLanBodyReadInPlace)
        grand += "\"" + QByteArray(16000, 'x') + "\",";
    grand += "1]}";
    struct Cas {
        const char* nom;
        QString route;
        QByteArray corps;
        bool surPlace;
        int statut;
    };
    const std::vector<Cas> table{
        {"plain", QStringLiteral("/sync/push"), R"({"a":[1,-2,0.5,"x",null,true],"b":{"c":"d"}})", true, 0},
        {"empty", QStringLiteral("/sync/status"), " ", true, 0},
        {"past the route's limit", QStringLiteral("/sync/status"),
         "{\"a\":\"" + QByteArray(16400, 'a') + "\"}", true, 413},
        {"an escape", QStringLiteral("/sync/push"), R"({"a":"\u00e9\n"})", false, 0},
        {"a repeated key", QStringLiteral("/sync/push"), R"({"a":1,"a":2})", false, 400},
        {"depth 33", QStringLiteral("/sync/push"),
         "{\"a\":" + QByteArray(32, '[') + QByteArray(32, ']') + "}", false, 400},
        {"past the size read in place", QStringLiteral("/sync/push"), grand, false, 0},
    };
    for (const Cas& cas : table) {
        SCOPED_TRACE(cas.nom);
        QFuture<nlohmann::ordered_json> f =
            parseLanBody(cas.route, cas.corps, &contexte, pool, horloge, LanHttpLimits::standard());
        EXPECT_EQ(f.isFinished(), cas.surPlace);
        ASSERT_TRUE(attendre([&] { return f.isFinished(); }, 5000));
        EXPECT_EQ(statutDe([&] { f.waitForFinished(); }), cas.statut);
        if (cas.statut == 0) {
            const nlohmann::ordered_json attendu =
                cas.corps.trimmed().isEmpty() ? nlohmann::ordered_json::object()
                                              : nlohmann::ordered_json::parse(cas.corps.toStdString());
            EXPECT_EQ(f.result(), attendu);
        }
    }
}

} // namespace
