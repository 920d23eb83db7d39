/*
 * Runs background work on a real database worker and checks what comes back to the UI thread, in
 * what order, and what is dropped. Tests of the launchers install a worker, may block it with
 * Bouchon so that several requests pile up, then let the event loop turn through toutLivrer,
 * attendre or processEvents. Nothing is delivered until that loop turns, which lets a test act
 * between the end of a work and its delivery. State touched by the worker is atomic or locked;
 * state touched by the callbacks is plain, since they run on the test's own thread.
 */
#include "core/app_settings_service.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/worker_application.h"
#include "core/zelvan_exception.h"
#include "support/attente.h"
#include "support/services_de_test.h"
#include "ui/background_task.h"
#include "ui/dernier_gagnant.h"
#include "ui/vol_unique.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// A business worker installed in the application object for one test, as a root does.
class WorkerBackgroundTaskDeTest {
public:
    // The worker is declared before m_precedent, so it is already built when its address is handed
    // to installer, which returns the worker it replaces.
    WorkerBackgroundTaskDeTest() : m_precedent(WorkerApplication::installer(&m_worker)) {}
    ~WorkerBackgroundTaskDeTest() {
        // Work finishes first, then its pending deliveries run, and the previous worker is put
        // back before m_worker is destroyed, so the application object never points at a dead
        // worker.
        m_worker.attendreInactivite();
        QCoreApplication::processEvents();
        WorkerApplication::installer(m_precedent);
    }
    DatabaseWorker& worker() { return m_worker; }

private:
    DatabaseWorker m_worker;
    DatabaseWorker* m_precedent;
};

// Needs a live WorkerBackgroundTaskDeTest, or another installed worker, in the calling test.
DatabaseWorker& workerInstalle() {
    DatabaseWorker* worker = WorkerApplication::courant();
    EXPECT_NE(worker, nullptr);
    return *worker;
}

// Holds the database worker busy until `liberer`, so that the tasks launched meanwhile
// wait in its queue; released at the latest when the test ends.
class Bouchon {
public:
    Bouchon() {
        // A promise gives its future once; share makes it copyable, so the job can hold it by
        // value.
        auto ouvert = m_ouvert.get_future().share();
        // Shared with the job, so the promise lives as long as either side needs it.
        auto commence = std::make_shared<std::promise<void>>();
        auto aCommence = commence->get_future();
        workerInstalle().poster([ouvert, commence] {
            commence->set_value();
            ouvert.wait();
        });
        // Returns once the worker is inside the blocking job. From here on, whatever a test
        // launches stays queued and cannot have started.
        aCommence.wait();
    }
    ~Bouchon() { liberer(); }
    void liberer() {
        // Setting a promise twice throws, and the destructor calls this again after an explicit
        // release.
        if (!m_libere) {
            m_libere = true;
            m_ouvert.set_value();
        }
    }

private:
    std::promise<void> m_ouvert;
    bool m_libere = false;
};

// Everything the worker holds has run and what it handed back has been delivered.
void toutLivrer() {
    // The worker must be idle before the loop turns, or a result could be posted after the last
    // pass. The second pass covers events that handlers of the first may have posted.
    workerInstalle().attendreInactivite();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Turns the UI-thread rule on for one test.
struct ThreadUiInterdit {
    // Tied to a scope so that the rule is switched off even when an assertion leaves the test
    // early. The destructor sets it to false and does not restore an earlier value.
    ThreadUiInterdit() { DatabaseHelper::interdireThreadUi(true); }
    ~ThreadUiInterdit() { DatabaseHelper::interdireThreadUi(false); }
};

} // namespace

TEST(BackgroundTask, TheWorkRunsOnTheDatabaseWorkerAndItsResultOrFailureComesBackOnTheUiThread) {
    WorkerBackgroundTaskDeTest worker;
    struct Cas {
        const char* nom;
        bool echoue;
    };
    for (const Cas& c : {Cas{"a result", false}, Cas{"a failure", true}}) {
        SCOPED_TRACE(c.nom);
        QObject contexte;
        std::atomic<bool> surLeWorker{false};
        std::optional<int> valeur;
        std::optional<QString> erreur;
        QThread* threadLivraison = nullptr;
        // The callbacks capture locals by reference, which holds because the test waits for the
        // delivery before they go out of scope.
        BackgroundTask::lancer<int>(
            &contexte,
            [&, echoue = c.echoue] {
                // Asked from inside the work, so it tells whether the code is running on the
                // installed worker's own thread.
                surLeWorker = workerInstalle().estCourant();
                if (echoue) {
                    throw StateError(QStringLiteral("Lecture impossible."));
                }
                return 42;
            },
            [&](const int& v) {
                valeur = v;
                threadLivraison = QThread::currentThread();
            },
            [&](std::exception_ptr e) {
                erreur = BackgroundTask::message(e);
                threadLivraison = QThread::currentThread();
            });
        // The loop has not turned since the launch, so both must be empty even if the worker has
        // already finished.
        EXPECT_FALSE(valeur || erreur) << "never delivered inside the call";
        ASSERT_TRUE(attendre([&] { return valeur || erreur; }));
        EXPECT_TRUE(surLeWorker);
        // Success and failure both record their thread, so one check covers the two cases.
        EXPECT_EQ(threadLivraison, QCoreApplication::instance()->thread());
        if (c.echoue) {
            EXPECT_FALSE(valeur);
            EXPECT_EQ(erreur, QStringLiteral("Lecture impossible."));
        } else {
            EXPECT_EQ(valeur, 42);
            EXPECT_FALSE(erreur);
        }
    }
}

// A page left before its work started: the work is skipped. A page left after its work ran
// but before the result was handed back: nothing is delivered.
TEST(BackgroundTask, APageThatIsGoneReceivesNothing) {
    WorkerBackgroundTaskDeTest worker;
    int delivre = 0;
    // Incremented on the worker and read here, hence atomic; delivre changes in callbacks on this
    // thread.
    std::atomic<int> execute{0};
    {
        Bouchon bouchon;
        auto contexte = std::make_unique<QObject>();
        BackgroundTask::lancer(
            contexte.get(), [&] { ++execute; }, [&] { ++delivre; }, [&](std::exception_ptr) { ++delivre; });
        // The page goes while its task is still queued behind the block. Releasing first would let
        // the work start before the page has gone.
        contexte.reset();
        bouchon.liberer();
        toutLivrer();
        EXPECT_EQ(execute, 0) << "work of a page already gone is not run";
    }
    {
        auto contexte = std::make_unique<QObject>();
        BackgroundTask::lancer(
            contexte.get(), [&] { ++execute; }, [&] { ++delivre; }, [&](std::exception_ptr) { ++delivre; });
        // Waits for the worker without turning the loop: the work has run, and its result is still
        // waiting to be delivered.
        workerInstalle().attendreInactivite();
        EXPECT_EQ(execute, 1);
        contexte.reset();
        // Gives a pending delivery its chance to run; the count stays at 0 because the page was
        // destroyed first.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(delivre, 0);
}

TEST(BackgroundTask, TasksRunOneAtATimeInTheOrderTheyWereLaunched) {
    WorkerBackgroundTaskDeTest worker;
    QObject contexte;
    QList<int> ordre;
    std::atomic<int> enMemeTemps{0};
    std::atomic<int> maximum{0};
    for (int i = 0; i < 20; ++i) {
        BackgroundTask::lancer<int>(
            &contexte,
            [&, i] {
                // Counts the works inside this section. If two overlapped, the second would see 2
                // and the maximum would no longer be 1.
                maximum = std::max(maximum.load(), ++enMemeTemps);
                // Stretches each work so that an overlap, if there were one, would have time to
                // show.
                QThread::usleep(200);
                --enMemeTemps;
                return i;
            },
            [&](const int& v) { ordre << v; }, {});
    }
    ASSERT_TRUE(attendre([&] { return ordre.size() == 20; }));
    QList<int> attendu;
    for (int i = 0; i < 20; ++i) {
        attendu << i;
    }
    // Values are appended as they are delivered, so equality with 0 to 19 checks the order of
    // delivery as well as the count.
    EXPECT_EQ(ordre, attendu);
    EXPECT_EQ(maximum, 1);
}

TEST(DernierGagnant, OnlyTheNewestRequestIsDeliveredAndOvertakenOnesThatHaveNotStartedDoNotRun) {
    WorkerBackgroundTaskDeTest worker;
    QObject contexte;
    DernierGagnant filtre;
    QStringList executes;
    QStringList livres;
    // The list of executed requests is written on the worker, so its writes are locked. The test
    // reads it after toutLivrer, when the worker is idle.
    std::mutex verrou;
    auto requete = [&](const QString& texte) {
        // The text is copied into the work, because the reference parameter may be gone by the
        // time the worker runs it.
        filtre.lancer<QString>(
            &contexte,
            [&, texte] {
                std::lock_guard garde(verrou);
                executes << texte;
                return texte;
            },
            [&](const QString& r) { livres << r; }, {});
    };
    {
        // The block holds the worker until the end of this scope, so "l" and "la" are overtaken
        // before either can start.
        Bouchon bouchon;
        requete(QStringLiteral("l"));
        requete(QStringLiteral("la"));
        requete(QStringLiteral("lai"));
    }
    toutLivrer();
    EXPECT_EQ(executes, QStringList{QStringLiteral("lai")});
    EXPECT_EQ(livres, QStringList{QStringLiteral("lai")});

    // Already run, overtaken before its delivery: dropped on the UI thread.
    requete(QStringLiteral("r"));
    // "r" has run but its delivery is still pending when "ri" overtakes it. This is why it appears
    // among the executed requests and not among the delivered ones.
    workerInstalle().attendreInactivite();
    requete(QStringLiteral("ri"));
    toutLivrer();
    EXPECT_EQ(executes, (QStringList{QStringLiteral("lai"), QStringLiteral("r"), QStringLiteral("ri")}));
    EXPECT_EQ(livres, (QStringList{QStringLiteral("lai"), QStringLiteral("ri")}));

    requete(QStringLiteral("x"));
    // "x" may or may not have started by now, so the test looks at deliveries alone: "lai" and
    // "ri" make the 2.
    filtre.annuler();
    toutLivrer();
    EXPECT_EQ(livres.size(), 2) << "a cancelled request delivers nothing";
}

TEST(VolUnique, ASecondWorkOfTheSameKindIsRefusedUntilTheFirstHasFinishedEvenForAPageThatIsGone) {
    WorkerBackgroundTaskDeTest worker;
    QObject autrePage;
    int livres = 0;
    std::atomic<int> executes{0};
    auto travail = [&] {
        ++executes;
        return true;
    };
    auto succes = [&](const bool&) { ++livres; };
    {
        // Keeps the first sign-in queued, so its slot is still taken when the second one asks for
        // it.
        Bouchon bouchon;
        auto page = std::make_unique<QObject>();
        EXPECT_TRUE(
            BackgroundTask::lancerUnique<bool>(VolUnique::connexion(), page.get(), travail, succes, {}));
        EXPECT_TRUE(BackgroundTask::enCours(VolUnique::connexion()));
        EXPECT_FALSE(
            BackgroundTask::lancerUnique<bool>(VolUnique::connexion(), &autrePage, travail, succes, {}))
            << "one sign-in at a time, across pages";
        EXPECT_TRUE(
            BackgroundTask::lancerUnique<bool>(VolUnique::impression(), &autrePage, travail, succes, {}))
            << "another kind is not held back";
        // Destroying the page does not free the slot; the queued task frees it when the worker
        // reaches it.
        page.reset();
        EXPECT_TRUE(BackgroundTask::enCours(VolUnique::connexion())) << "held until the worker is done";
    }
    toutLivrer();
    EXPECT_FALSE(BackgroundTask::enCours(VolUnique::connexion()));
    EXPECT_FALSE(BackgroundTask::enCours(VolUnique::impression()));
    // Three launches were asked for: the first sign-in was skipped, the second refused, and the
    // print ran, which makes one execution and one delivery.
    EXPECT_EQ(executes, 1) << "the work of the page that left was skipped";
    EXPECT_EQ(livres, 1);
    // The slot is free again even though the work that held it was skipped.
    EXPECT_TRUE(BackgroundTask::lancerUnique<bool>(VolUnique::connexion(), &autrePage, travail, succes, {}));
    toutLivrer();
    EXPECT_EQ(livres, 2);

    EXPECT_EQ(VolUnique::connexion().messageFr, QStringLiteral("Une connexion est déjà en cours."));
    EXPECT_EQ(VolUnique::impression().messageFr, QStringLiteral("Une impression est déjà en cours."));
}

// With the rule on, a service called from the window's thread stops the program and names
// the statement; the same call through the helper, or from another thread, runs.
TEST(ThreadUi, WithTheRuleOnADatabaseCallOnTheUiThreadFailsLoudlyAndAHelperCallSucceeds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the rule is checked in builds with assertions only";
#else
    ServicesDeTest services;
    // Writes the setting first, so that the permitted reads below have a known value to find.
    services.db().execute(
        QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
        {QStringLiteral("apparence.theme"), QStringLiteral("sombre"),
         QStringLiteral("2026-01-01T08:00:00.000")});
    // In this style the child process starts the test program again and runs this test up to the
    // death statement, which suits a program with other threads. The set-up above therefore runs
    // in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // What a page does in answer to an event (here a timer) runs inside its delivery.
    EXPECT_DEATH(
        {
            DatabaseHelper::interdireThreadUi(true);
            QTimer::singleShot(
                0, [&services] { services->core().reglages().lire(QStringLiteral("apparence.theme")); });
            QTest::qWait(50);
        },
        "thread de l'interface.*SELECT.*parametres");

    // The rule set inside the death statement applied to the child process alone, so it is turned
    // on here for the rest of the test.
    ThreadUiInterdit regle;
    // Outside every event delivery (start-up, a test's own set-up) the UI thread may read.
    EXPECT_EQ(services->core().reglages().lire(QStringLiteral("apparence.theme")), QStringLiteral("sombre"));
    QObject page;
    // The outer optional tells whether the callback has run, the inner one whether the setting was
    // found.
    std::optional<std::optional<QString>> lu;
    AppSettingsService* reglages = &services->core().reglages();
    BackgroundTask::lancer<std::optional<QString>>(
        &page, [reglages] { return reglages->lire(QStringLiteral("apparence.theme")); },
        [&](const std::optional<QString>& v) { lu = v; }, {});
    ASSERT_TRUE(attendre([&] { return lu.has_value(); }));
    EXPECT_EQ(*lu, QStringLiteral("sombre"));

    std::optional<QString> autreThread;
    // Joined before the value is read, so the comparison cannot race with the thread.
    std::thread([&] { autreThread = reglages->lire(QStringLiteral("apparence.theme")); }).join();
    EXPECT_EQ(autreThread, QStringLiteral("sombre"));
#endif
}

// A newer request stops the read it supersedes while it runs: the worker is free for the
// newer one at once, and the page hears nothing of the stopped read, not even a failure.
TEST(DernierGagnant, ANewerRequestStopsTheRunningReadItSupersedesAndNothingIsShownForIt) {
    WorkerBackgroundTaskDeTest worker;
    QTemporaryDir dossier;
    // Declared after the directory, so the connection closes before the directory is removed.
    DatabaseConnection db(dossier.filePath(QStringLiteral("lecture.db")));
    QObject contexte;
    DernierGagnant filtre;
    std::atomic<bool> commencee{false};
    int echecs = 0;
    QStringList livres;
    filtre.lancer<QString>(
        &contexte,
        [&] {
            // Set before the query, which does not return by itself; the test needs to know that
            // the work has been entered.
            commencee = true;
            // Never ends on its own: only the cancellation stops it.
            db.scalar(QStringLiteral(
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"));
            return QStringLiteral("ancienne");
        },
        [&](const QString& r) { livres << r; }, [&](std::exception_ptr) { ++echecs; });
    // Without this wait the first request could be dropped while still queued, and the test would
    // not cover a running read.
    ASSERT_TRUE(attendre([&] { return commencee.load(); }));
    filtre.lancer<QString>(
        &contexte, [] { return QStringLiteral("nouvelle"); }, [&](const QString& r) { livres << r; },
        [&](std::exception_ptr) { ++echecs; });
    // One worker serves both requests, so this delivery can come only after the endless read has
    // been stopped.
    ASSERT_TRUE(attendre([&] { return !livres.isEmpty(); })) << "the newer read waited behind the old one";
    // Waits for the stopped read to be counted off too, so a late failure callback would show in
    // echecs and no task still uses the locals when they are destroyed.
    ASSERT_TRUE(attendre([] { return BackgroundTask::tachesEnVol() == 0; }));
    EXPECT_EQ(livres, QStringList{QStringLiteral("nouvelle")});
    EXPECT_EQ(echecs, 0);
}

// A page's steps run one a turn, never in the call that starts them, count as a task until the
// last one answers false, and stop, counted off, once their page is gone.
TEST(BackgroundTask, APagesStepsRunOneATurnAndCountUntilTheLastOrUntilThePageIsGone) {
    const int avant = BackgroundTask::tachesEnVol();
    auto page = std::make_unique<QObject>();
    int etapes = 0;
    // The step answers true at 1 and 2 and false at 3, so it runs three times.
    BackgroundTask::poursuivre(page.get(), [&etapes] { return ++etapes < 3; });
    EXPECT_EQ(etapes, 0);
    EXPECT_EQ(BackgroundTask::tachesEnVol(), avant + 1);
    // One pass of the loop runs one step, although the step asked to continue.
    QCoreApplication::processEvents();
    EXPECT_EQ(etapes, 1);
    ASSERT_TRUE(attendre([] { return BackgroundTask::tachesEnVol() == 0; }));
    EXPECT_EQ(etapes, 3);

    int apresDepart = 0;
    // This step never asks to stop, so the page's end is the one thing that can finish it.
    BackgroundTask::poursuivre(page.get(), [&apresDepart] {
        ++apresDepart;
        return true;
    });
    ASSERT_TRUE(attendre([&apresDepart] { return apresDepart > 0; }));
    // The loop does not turn between this copy and the reset, so any step run after the page has
    // gone would make the counts differ.
    const int auDepart = apresDepart;
    page.reset();
    ASSERT_TRUE(attendre([] { return BackgroundTask::tachesEnVol() == 0; }));
    EXPECT_EQ(apresDepart, auDepart);
}
