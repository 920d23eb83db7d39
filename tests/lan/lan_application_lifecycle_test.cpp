#include "core/horloge.h"
#include "lan/lan_application_lifecycle.h"
#include "support/attente.h"
#include "support/services_de_test.h"
#include "sync_engine/synchronisation_echecs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace zelvan;

namespace {

class MinuteurInerte : public MinuteurSynchronisation {
public:
    void demarrer(std::chrono::milliseconds, std::function<void()> t) override { tick = std::move(t); }
    void arreter() override { tick = {}; }
    bool actif() const override { return static_cast<bool>(tick); }
    std::function<void()> tick;
};

LanSyncScope portee(qint64 utilisateur, qint64 etablissement = 1, int revision = 0) {
    return {utilisateur, 1, etablissement, revision};
}

QString nom(const LanSyncScope& p) {
    return QStringLiteral("u%1e%2r%3").arg(p.userId).arg(p.etablissementId).arg(p.pairingRevision);
}

// The lifecycle over callbacks that write what they are asked into a log. A run answers at
// from the event loop unless `retenir` is set: its answer then waits in `enAttente`.
class CycleDeTest {
public:
    CycleDeTest() {
        LanApplicationLifecycle::Callbacks c;
        c.synchronise = [this](LanApplicationLifecycle::ScopeGuard garde, LanApplicationLifecycle::Fin fin) {
            const std::optional<LanSyncScope> actuelle = cycle->scope();
            journal << QStringLiteral("run ") + (actuelle ? nom(*actuelle) : QStringLiteral("-"));
            gardeCourante = garde;
            if (retenir) {
                enAttente = std::move(fin);
                return;
            }
            // A run answers later, from the event loop, as a real one does.
            QMetaObject::invokeMethod(
                cycle.get(),
                [fin = std::move(fin)] {
                    fin({SynchronisationRunResult{}, nullptr});
                },
                Qt::QueuedConnection);
        };
        c.stop = [this] { journal << QStringLiteral("stop"); };
        c.invalidate = [this] { journal << QStringLiteral("invalidate"); };
        c.schedulerChanged = [this](SynchronisationResilienceScheduler* s) {
            if (s)
                ++planificateurs;
        };
        cycle = std::make_unique<LanApplicationLifecycle>(std::move(c), horloge,
                                                          [] { return std::make_unique<MinuteurInerte>(); });
        QObject::connect(cycle.get(), &LanApplicationLifecycle::states,
                         [this](LanSyncConnectivityState e) { etats.push_back(e); });
    }

    void agir(const QString& action) {
        if (action == QLatin1String("pause"))
            cycle->suspend();
        else if (action == QLatin1String("reprise"))
            cycle->resume();
        else if (action == QLatin1String("aucune"))
            cycle->setScope(std::nullopt);
        else if (action == QLatin1String("sortie"))
            cycle->dispose([this] { journal << QStringLiteral("sortie"); });
        else if (action.startsWith(QLatin1Char('u'))) {
            // "u<user>e<establishment>r<revision>"
            const QStringList p = action.mid(1).split(QRegularExpression(QStringLiteral("[er]")));
            cycle->setScope(portee(p.at(0).toLongLong(), p.at(1).toLongLong(), p.at(2).toInt()));
        }
        test::laisserTourner(20);
    }

    HorlogeSysteme horloge;
    std::unique_ptr<LanApplicationLifecycle> cycle;
    QStringList journal;
    std::vector<LanSyncConnectivityState> etats;
    int planificateurs = 0;
    bool retenir = false;
    LanApplicationLifecycle::Fin enAttente;
    LanApplicationLifecycle::ScopeGuard gardeCourante;
};

struct CasPortee {
    const char* nom;
    QStringList actions;
    QStringList journal;
};

class BasculesDePortee : public testing::TestWithParam<CasPortee> {};

} // namespace

// Each input change becomes, in order, the old scope's gateway closed, its stop, and a new
// scheduler whose first run happens at once; an equal scope changes nothing, no scope runs
// nothing, a pause holds the new scope's first run until the resume, and the exit stops all.
TEST_P(BasculesDePortee, DriveTheSchedulerInOrder) {
    CycleDeTest t;
    for (const QString& action : GetParam().actions)
        t.agir(action);
    EXPECT_EQ(t.journal, GetParam().journal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BasculesDePortee,
    testing::Values(
        CasPortee{"connexion", {"u1e1r0"}, {"invalidate", "stop", "run u1e1r0"}},
        CasPortee{"memePorteeDeuxFois", {"u1e1r0", "u1e1r0"}, {"invalidate", "stop", "run u1e1r0"}},
        CasPortee{"changementUtilisateur",
                  {"u1e1r0", "u2e1r0"},
                  {"invalidate", "stop", "run u1e1r0", "invalidate", "stop", "run u2e1r0"}},
        CasPortee{"changementEtablissement",
                  {"u1e1r0", "u1e2r0"},
                  {"invalidate", "stop", "run u1e1r0", "invalidate", "stop", "run u1e2r0"}},
        CasPortee{"changementAppairage",
                  {"u1e1r0", "u1e1r1"},
                  {"invalidate", "stop", "run u1e1r0", "invalidate", "stop", "run u1e1r1"}},
        CasPortee{
            "deconnexion", {"u1e1r0", "aucune"}, {"invalidate", "stop", "run u1e1r0", "invalidate", "stop"}},
        CasPortee{"pauseChangementReprise",
                  {"u1e1r0", "pause", "u1e2r0", "reprise"},
                  {"invalidate", "stop", "run u1e1r0", "invalidate", "stop", "run u1e2r0"}},
        CasPortee{"sortie",
                  {"u1e1r0", "sortie", "u2e1r0", "reprise"},
                  {"invalidate", "stop", "run u1e1r0", "invalidate", "stop", "sortie"}}),
    [](const testing::TestParamInfo<CasPortee>& info) { return std::string(info.param.nom); });

// While paused, the new scope's scheduler exists but has not run: the run comes with the resume.
TEST(LanApplicationLifecycle, ASwitchWhilePausedRunsOnlyAfterTheResume) {
    CycleDeTest t;
    t.agir(QStringLiteral("pause"));
    t.agir(QStringLiteral("u1e1r0"));
    EXPECT_EQ(t.planificateurs, 1);
    EXPECT_FALSE(t.journal.contains(QStringLiteral("run u1e1r0")));
    t.agir(QStringLiteral("reprise"));
    EXPECT_EQ(t.journal.count(QStringLiteral("run u1e1r0")), 1);
}

// A user switch during a run: the run's guard now cancels, its late answer is dropped (no end
// state of the old scope, no failure), and the next scope starts only once it answered.
TEST(LanApplicationLifecycle, TheGenerationGuardDropsALateResult) {
    CycleDeTest t;
    t.retenir = true;
    t.agir(QStringLiteral("u1e1r0"));
    ASSERT_TRUE(t.enAttente);
    LanApplicationLifecycle::ScopeGuard ancienne = t.gardeCourante;
    EXPECT_NO_THROW(ancienne());

    t.agir(QStringLiteral("u2e1r0"));
    EXPECT_THROW(ancienne(), SyncRunCancelled);
    EXPECT_FALSE(t.journal.contains(QStringLiteral("run u2e1r0")));
    EXPECT_EQ(t.journal.count(QStringLiteral("stop")), 1);

    t.retenir = false;
    t.etats.clear();
    std::exchange(t.enAttente, {})({SynchronisationRunResult{3, 0, 0, 0}, nullptr});
    ASSERT_TRUE(test::attendre([&] { return t.etats.size() >= 2; }));
    EXPECT_TRUE(t.journal.contains(QStringLiteral("run u2e1r0")));
    // Only the new scope's run is heard: synchronizing then synchronized.
    EXPECT_EQ(t.etats,
              (std::vector{LanSyncConnectivityState::Synchronizing, LanSyncConnectivityState::Synchronized}));
    EXPECT_EQ(t.cycle->scheduler()->echecsConsecutifs(), 0);
}

// A forced run waits for the queued switch and runs on the new scope; after the exit it is
// cancelled.
TEST(LanApplicationLifecycle, RunNowRunsOnTheLatestScopeAndIsCancelledAfterExit) {
    CycleDeTest t;
    t.agir(QStringLiteral("u1e1r0"));
    t.cycle->setScope(portee(2));
    std::optional<IssueRunSynchronisation> issue;
    t.cycle->runNow([&](IssueRunSynchronisation i) { issue = std::move(i); });
    ASSERT_TRUE(test::attendre([&] { return issue.has_value(); }));
    ASSERT_TRUE(issue->resultat.has_value());
    EXPECT_EQ(t.journal.last(), QStringLiteral("run u2e1r0"));

    t.agir(QStringLiteral("sortie"));
    issue.reset();
    t.cycle->runNow([&](IssueRunSynchronisation i) { issue = std::move(i); });
    ASSERT_TRUE(test::attendre([&] { return issue.has_value(); }));
    ASSERT_TRUE(issue->erreur);
    EXPECT_THROW(std::rethrow_exception(issue->erreur), SyncRunCancelled);
}

// The exit during a run answers only after the run and the stop ended.
TEST(LanApplicationLifecycle, ExitWaitsForTheRunInProgress) {
    CycleDeTest t;
    t.retenir = true;
    t.agir(QStringLiteral("u1e1r0"));
    ASSERT_TRUE(t.enAttente);
    t.agir(QStringLiteral("sortie"));
    EXPECT_FALSE(t.journal.contains(QStringLiteral("sortie")));
    std::exchange(t.enAttente, {})({std::nullopt, std::make_exception_ptr(SyncRunCancelled())});
    ASSERT_TRUE(test::attendre([&] { return t.journal.contains(QStringLiteral("sortie")); }));
    EXPECT_EQ(t.journal.mid(t.journal.size() - 2), (QStringList{"stop", "sortie"}));
}

// The maintenance stop does not wait for the run (it may be waiting for the file being
// closed): the scheduler is gone at once, the run's guard cancels, and nothing is counted;
// after the maintenance the same scope runs again on a new scheduler.
TEST(LanApplicationLifecycle, TheMaintenanceStopCancelsTheRunAndRestartsTheScope) {
    CycleDeTest t;
    t.retenir = true;
    t.agir(QStringLiteral("u1e1r0"));
    ASSERT_TRUE(t.enAttente);
    LanApplicationLifecycle::ScopeGuard garde = t.gardeCourante;

    bool arrete = false;
    t.cycle->stopForMaintenance([&] { arrete = true; });
    ASSERT_TRUE(test::attendre([&] { return arrete; }));
    EXPECT_EQ(t.cycle->scheduler(), nullptr);
    EXPECT_THROW(garde(), SyncRunCancelled);
    t.etats.clear();
    std::exchange(t.enAttente, {})({std::nullopt, std::make_exception_ptr(SyncRunCancelled())});
    test::laisserTourner(20);
    EXPECT_TRUE(t.etats.empty());

    t.retenir = false;
    t.cycle->resumeAfterMaintenance();
    ASSERT_TRUE(test::attendre([&] { return t.journal.count(QStringLiteral("run u1e1r0")) == 2; }));
    ASSERT_NE(t.cycle->scheduler(), nullptr);
    EXPECT_EQ(t.cycle->scheduler()->echecsConsecutifs(), 0);
    EXPECT_EQ(t.planificateurs, 2);
}

// A fixture kept until the program's exit (a benchmark's static, say) destroys the root's
// services after the application object, when Qt delivers no event on any thread any more:
// the local-network services must still stop, rather than wait forever for a dispose that the
// sync thread's loop drops. The root is built in a child process, which destroys its
// application object first; a hang shows as the watchdog's exit code.
TEST(LanApplicationLifecycle, TheRootsServicesStopWhenDestroyedAfterTheApplicationObject) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(30));
                std::_Exit(3);
            }).detach();
            auto services = std::make_unique<zelvan::test::ServicesDeTest>();
            // The suite's application object lives in main, which the child never returns to.
            QCoreApplication::instance()->~QCoreApplication();
            services.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
