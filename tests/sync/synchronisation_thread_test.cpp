/*
 * Checks which thread does what when the engine is assembled with its real scheduler. The run is
 * executed on the synchronisation thread, while its end is heard on the thread that owns the
 * service, here the test's. Plugging in the run starts a first exchange unasked, so the requested
 * one is the second. The test has to keep turning its event loop, since the end arrives there as a
 * queued call.
 */
#include "core/app_settings_service.h"
#include "core/audit_writer.h"
#include "core/enterprise_context_service.h"
#include "security/auth_session_notifier.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"
#include "sync_engine/synchronisation_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>

using namespace zelvan;

namespace {

class AuditMuet : public AuditWriter {
public:
    void enregistrerSilencieusement(const QString&, const QString&, const QString&,
                                    const DetailsEntreeAudit&) noexcept override {}
    void enregistrerDansTransaction(DatabaseExecutor&, const QString&, const QString&, const QString&,
                                    const DetailsEntreeAudit&) override {}
};

// Answers every run at once with one accepted event, noting the thread it ran on.
class RunImmediat : public ExecutionSynchronisation {
public:
    // `fin` is called before `lancer` returns, so the run ends within its own start. The thread is
    // stored before the counter rises: a test that sees the new count can then read the thread.
    void lancer(std::function<void(IssueRunSynchronisation)> fin) override {
        thread = QThread::currentThread();
        ++appels;
        fin({SynchronisationRunResult{
                 .acceptedCount = 1, .rejectedCount = 0, .conflictCount = 0, .receivedCount = 0},
             nullptr});
    }
    // Written on the synchronisation thread and read from the test thread, hence the atomics.
    std::atomic<QThread*> thread{nullptr};
    std::atomic<int> appels{0};
};

// Turns the event loop until the condition holds or five seconds pass. The condition is tested
// once more at the end, so the result tells a success from a timeout.
template <typename Condition> bool attendre(Condition&& condition) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// The engine is a local of the test, so it is destroyed before these members, including the run
// and the services it refers to.
class SyncThreadTest : public test::ModeleDatabaseTest {
protected:
    AuthSessionNotifier session;
    test::HorlogeFixe horloge{QDateTime(QDate(2027, 1, 15), QTime(9, 0), Qt::LocalTime)};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    test::AutorisationsDeTest autorisations{{QStringLiteral("parametres.modifier")}};
    SynchronisationOutboxService outbox{base.helper(), autorisations};
    AuditMuet audit;
    AppSettingsService reglages{base.helper(), autorisations, contexte, outbox, audit, horloge};
    RunImmediat run;
};

TEST_F(SyncThreadTest, TheSchedulerRunsOnTheSyncThreadAndThePagesHearTheEnd) {
    ServicesSyncEngine moteur(
        ServicesSyncEngine::Socle{base.helper(), contexte, autorisations, outbox},
        ServicesSyncEngine::Controle{reglages, audit, [] { return std::optional<AuthResult>(); }, horloge});
    ASSERT_NE(moteur.synchronisation(), nullptr);
    // Before `brancherRun` there is no run to start, so the request throws.
    EXPECT_THROW(moteur.synchronisation()->synchroniserMaintenant(), SynchronisationHybrideException);

    // No request is made here: the scheduler launches this first run itself, which brings the
    // count to 1.
    moteur.brancherRun(run);
    ASSERT_TRUE(attendre([&] { return run.appels.load() == 1; }));
    EXPECT_EQ(run.thread.load(), moteur.threadSynchronisation());
    EXPECT_NE(run.thread.load(), QThread::currentThread());

    std::optional<IssueSynchronisationMaintenant> issue;
    QThread* entendueSur = nullptr;
    // The service as context object makes the slot run on the service's thread. `issue` can then
    // be read without a lock, because it is set while the test's own loop is turning.
    QObject::connect(moteur.synchronisation(), &SynchronisationService::runTermine, moteur.synchronisation(),
                     [&](const IssueSynchronisationMaintenant& i) {
                         issue = i;
                         entendueSur = QThread::currentThread();
                     });
    moteur.synchronisation()->synchroniserMaintenant();
    ASSERT_TRUE(attendre([&] { return issue.has_value(); }));
    EXPECT_TRUE(issue->demarree);
    ASSERT_TRUE(issue->resultat);
    EXPECT_EQ(issue->resultat->acceptedCount, 1);
    EXPECT_EQ(entendueSur, QThread::currentThread());
    // The scheduler's own start plus the requested one.
    EXPECT_EQ(run.appels.load(), 2);

    // The mode goes through the settings, behind the right, and reads back.
    moteur.synchronisation()->changerMode(ModeSynchronisation::Hybride);
    EXPECT_EQ(reglages.lire(QStringLiteral("synchronisation.mode.1.1")), QStringLiteral("hybride"));
}

} // namespace
