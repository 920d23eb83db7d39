#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/zelvan_exception.h"
#include "support/test_database.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using namespace zelvan;
using namespace zelvan::test;

TEST(DatabaseWorker, RunsTasksInOrderOnItsOwnThreadAndHandsBackResultsAndFailures) {
    DatabaseWorker worker;
    std::mutex verrou;
    QList<int> ordre;
    for (int i = 0; i < 50; ++i) {
        worker.poster([&, i] {
            std::lock_guard garde(verrou);
            ordre << i;
        });
    }
    worker.attendreInactivite();
    {
        std::lock_guard garde(verrou);
        ASSERT_EQ(ordre.size(), 50);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(ordre.at(i), i);
        }
    }

    EXPECT_FALSE(worker.estCourant());
    const auto surLui = worker.executer([&] { return worker.estCourant(); });
    EXPECT_TRUE(surLui);
    EXPECT_THROW(worker.executer([]() -> int { throw StateError(QStringLiteral("Échec voulu.")); }),
                 StateError);
    // Called from one of its own tasks, it runs at once instead of waiting for itself.
    EXPECT_EQ(worker.executer([&] { return worker.executer([] { return 7; }); }), 7);
    // A task that throws is dropped; the next ones still run.
    worker.poster([] { throw StateError(QStringLiteral("Tâche en échec.")); });
    EXPECT_EQ(worker.executer([] { return 1; }), 1);
}

TEST(DatabaseWorker, ItsDestructionRunsWhatIsStillQueued) {
    std::atomic<int> executes{0};
    {
        DatabaseWorker worker;
        for (int i = 0; i < 10; ++i) {
            worker.poster([&] { ++executes; });
        }
    }
    EXPECT_EQ(executes, 10);
}

namespace {

// What a case of the worker's table does to its task, and what the sender must hear.
struct CasTacheWorker {
    const char* nom;
    // Set before the task is posted.
    bool annuleeAvant = false;
    std::optional<std::chrono::milliseconds> echeanceDans = std::nullopt;
    // The work: a read that never ends on its own (interrupted, or the test fails at the
    // suite's timeout) inside a transaction that first writes a row; else one statement.
    bool lectureSansFin = false;
    // Set by the sender once the read has started.
    bool annuleeEnCours = false;
    std::optional<TacheAbandonneeException::Raison> attendu = std::nullopt;
};

const char* kLectureSansFinWorker =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";

} // namespace

TEST(DatabaseWorker, ATaskRecordRunsOrIsStoppedAsItsDeadlineAndCancellationSay) {
    using Raison = TacheAbandonneeException::Raison;
    const CasTacheWorker cas[] = {
        {.nom = "a normal task runs"},
        {.nom = "a task with a deadline still ahead runs", .echeanceDans = std::chrono::minutes(5)},
        {.nom = "a task past its deadline is not run",
         .echeanceDans = std::chrono::milliseconds(-1),
         .attendu = Raison::Expiree},
        {.nom = "a cancelled task is not run", .annuleeAvant = true, .attendu = Raison::Annulee},
        {.nom = "a running read is cancelled",
         .lectureSansFin = true,
         .annuleeEnCours = true,
         .attendu = Raison::Annulee},
        {.nom = "a running read reaches its deadline",
         .echeanceDans = std::chrono::milliseconds(1000),
         .lectureSansFin = true,
         .attendu = Raison::Expiree},
    };
    QTemporaryDir dossier;
    DatabaseConnection db(dossier.filePath(QStringLiteral("taches.db")));
    db.execute(QStringLiteral("CREATE TABLE ecrits (id INTEGER PRIMARY KEY, texte TEXT)"));
    DatabaseWorker worker;
    for (const CasTacheWorker& c : cas) {
        SCOPED_TRACE(c.nom);
        auto annulation = std::make_shared<std::atomic<bool>>(c.annuleeAvant);
        std::optional<TacheBase::Horloge::time_point> echeance;
        if (c.echeanceDans) {
            echeance = TacheBase::Horloge::now() + *c.echeanceDans;
        }
        std::promise<void> commence;
        auto aCommence = commence.get_future();
        bool execute = false;
        auto futur = std::async(std::launch::async, [&]() -> std::optional<Raison> {
            try {
                const qint64 lu = worker.executer(
                    [&]() -> qint64 {
                        execute = true;
                        if (!c.lectureSansFin) {
                            commence.set_value();
                            return db.scalar(QStringLiteral("SELECT 41 + 1"))->toLongLong();
                        }
                        return db.transaction([&](DatabaseExecutor& txn) {
                            txn.execute(QStringLiteral("INSERT INTO ecrits (texte) VALUES ('à moitié')"));
                            commence.set_value();
                            return txn.scalar(QString::fromUtf8(kLectureSansFinWorker))->toLongLong();
                        });
                    },
                    echeance, annulation);
                EXPECT_EQ(lu, 42);
                return std::nullopt;
            } catch (const TacheAbandonneeException& abandon) {
                return abandon.raison();
            }
        });
        if (c.annuleeEnCours) {
            aCommence.wait();
            annulation->store(true);
        }
        EXPECT_EQ(futur.get(), c.attendu);
        if (!c.lectureSansFin) {
            EXPECT_EQ(execute, !c.attendu) << "a task stopped before its start is not run";
        } else if (c.annuleeEnCours) {
            EXPECT_TRUE(execute);
        }
        // The interrupted transaction was rolled back whole, and the connection takes the next one.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ecrits"))->toInt(), 0);
        EXPECT_NO_THROW(
            db.transaction([](DatabaseExecutor& txn) { txn.execute(QStringLiteral("SELECT 1")); }));
    }
}

TEST(DatabaseWorker, ADeadlineHasPassedExactlyWhenTheSteadyClockSaysSo) {
    using Horloge = TacheBase::Horloge;
    const struct {
        const char* nom;
        Horloge::duration decalage;
        bool passee;
    } cas[] = {
        {"an hour ago", -std::chrono::hours(1), true},
        {"a nanosecond ago", -std::chrono::nanoseconds(1), true},
        {"now", Horloge::duration::zero(), true},
        {"in an hour", std::chrono::hours(1), false},
        {"in a minute", std::chrono::minutes(1), false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(TacheBase::echeancePassee(Horloge::now() + c.decalage), c.passee);
    }
    // Within the cheap clock's step: never early, and passed as soon as the precise clock
    // reaches it, never a tick late.
    for (const auto dans :
         {std::chrono::milliseconds(1), std::chrono::milliseconds(3), std::chrono::milliseconds(30)}) {
        const Horloge::time_point echeance = Horloge::now() + dans;
        const bool avant = TacheBase::echeancePassee(echeance);
        EXPECT_TRUE(!avant || Horloge::now() >= echeance) << "passed before its time";
        while (Horloge::now() < echeance) {
        }
        EXPECT_TRUE(TacheBase::echeancePassee(echeance)) << "passed late";
    }
}

TEST(DatabaseWorker, ATaskNotRunIsToldToItsSenderInTheOrderOfPosting) {
    using Raison = TacheAbandonneeException::Raison;
    DatabaseWorker worker;
    std::mutex verrou;
    QStringList issues;
    const auto noter = [&](const QString& texte) {
        std::lock_guard garde(verrou);
        issues << texte;
    };
    for (int i = 0; i < 6; ++i) {
        TacheBase tache;
        tache.travail = [&, i] { noter(QStringLiteral("%1 exécutée").arg(i)); };
        if (i % 3 == 1) {
            tache.annulation = std::make_shared<std::atomic<bool>>(true);
        }
        if (i % 3 == 2) {
            tache.echeance = TacheBase::Horloge::now() - std::chrono::seconds(1);
        }
        tache.nonExecutee = [&, i](Raison raison) {
            noter(QStringLiteral("%1 %2").arg(i).arg(raison == Raison::Annulee ? "annulée" : "expirée"));
        };
        worker.poster(std::move(tache));
    }
    worker.attendreInactivite();
    std::lock_guard garde(verrou);
    EXPECT_EQ(issues,
              (QStringList{"0 exécutée", "1 annulée", "2 expirée", "3 exécutée", "4 annulée", "5 expirée"}));
    EXPECT_EQ(DatabaseWorker::abandonTacheCourante(), std::nullopt) << "outside a worker's task";
}

// A maintenance's hold: what is posted meanwhile is refused at once with its sentence, what was
// queued before is refused as it comes up, and once released the same task runs.
TEST(DatabaseWorker, WhileSuspendedTasksAreRefusedWithTheMaintenanceSentenceAndRunAgainAfter) {
    DatabaseWorker worker;
    std::promise<void> ouvert;
    std::promise<void> commence;
    worker.poster([&, attente = ouvert.get_future().share()] {
        commence.set_value();
        attente.wait();
    });
    commence.get_future().wait();
    std::atomic<int> executees{0};
    std::atomic<int> refusees{0};
    const auto tache = [&] {
        TacheBase t;
        t.travail = [&] { ++executees; };
        t.nonExecutee = [&](TacheAbandonneeException::Raison raison) {
            EXPECT_EQ(raison, TacheAbandonneeException::Raison::Maintenance);
            ++refusees;
        };
        return t;
    };
    worker.poster(tache());
    worker.suspendre();
    worker.poster(tache());
    EXPECT_EQ(refusees, 1) << "refused at once, while the running task still holds the worker";
    try {
        worker.executer([] { return 1; });
        ADD_FAILURE() << "a synchronous call during the hold must be refused";
    } catch (const TacheAbandonneeException& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Une opération de maintenance est en cours. Réessayez dans un instant."));
    }
    ouvert.set_value();
    worker.attendreTacheEnCours();
    worker.attendreInactivite();
    EXPECT_EQ(refusees, 2) << "the task queued before the hold is refused as it comes up";
    EXPECT_EQ(executees, 0);
    worker.reprendre();
    worker.poster(tache());
    EXPECT_EQ(worker.executer([] { return 7; }), 7);
    EXPECT_EQ(executees, 1);
}

// One worker per file: a write held open on one file's worker leaves the other file's worker
// free, so that its read comes back while the write still runs.
TEST(DatabaseWorker, ASlowWriteOnOneFileDoesNotDelayAReadOnAnother) {
    TestDatabase metier(TestDatabase::Depart::Modele);
    TestDatabase serveur(TestDatabase::Depart::Modele);
    ASSERT_NE(&metier.helper().worker(), &serveur.helper().worker());
    std::promise<void> liberer;
    std::promise<void> ecritureCommencee;
    auto ecriture = std::async(std::launch::async, [&] {
        metier.helper().worker().executer([&] {
            metier.db().transaction([&](DatabaseExecutor& txn) {
                txn.execute(
                    QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) "
                                   "VALUES ('essai.lent', 'oui', '2026-01-01T08:00:00.000')"));
                ecritureCommencee.set_value();
                liberer.get_future().wait();
            });
        });
    });
    ecritureCommencee.get_future().wait();
    const auto version = serveur.helper().worker().executer(
        [&] { return serveur.db().scalar(QStringLiteral("PRAGMA user_version"))->toInt(); });
    EXPECT_EQ(version, DatabaseHelper::versionSchema);
    EXPECT_EQ(ecriture.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the read came back while the other file's write was still running";
    liberer.set_value();
    ecriture.get();
}

// The worker's queue is a ring that grows by doubling: the order of posting must survive a
// growth while its entries wrap around the end of the buffer, and a buffer is given back only
// once empty.
TEST(DatabaseWorker, ItsQueueKeepsTheOrderOfPostingAcrossWrapsAndGrowths) {
    FileCirculaire<int> file;
    int suivant = 0;
    int attendu = 0;
    QList<int> sortis;
    const auto pousser = [&](int n) {
        for (int i = 0; i < n; ++i) {
            file.push_back(suivant++);
        }
    };
    // The three ways out in turn: the entry moved out, read then dropped, or left in its place
    // for the caller.
    const auto sortir = [&](int n) {
        for (int i = 0; i < n; ++i) {
            if (i % 3 == 0) {
                sortis << file.extraire();
            } else if (i % 3 == 1) {
                sortis << file.front();
                file.pop_front();
            } else {
                int* enPlace = file.detacher();
                sortis << *enPlace;
                std::destroy_at(enPlace);
            }
        }
    };
    // 10 in, 7 out: the next ones wrap past the end of the first 16 places, then force a growth
    // while wrapped, then another.
    pousser(10);
    sortir(7);
    pousser(20);
    EXPECT_EQ(file.size(), 23u);
    sortir(5);
    pousser(40);
    EXPECT_GE(file.capacite(), file.size());
    file.liberer();
    EXPECT_EQ(file.size(), 58u) << "a queue that holds entries keeps them";
    sortir(static_cast<int>(file.size()));
    EXPECT_TRUE(file.empty());
    ASSERT_EQ(sortis.size(), suivant);
    for (int valeur : sortis) {
        EXPECT_EQ(valeur, attendu++);
    }
    file.liberer();
    EXPECT_EQ(file.capacite(), 0u);
    pousser(3);
    sortir(3);
    EXPECT_EQ(sortis.back(), suivant - 1) << "usable again after its buffer was given back";
}

// Its places are raw storage: every entry that goes in is destroyed exactly once, whichever way
// it leaves, through a growth, or with the queue itself.
TEST(DatabaseWorker, ItsQueueDestroysEveryEntryOnceWhateverWayItLeaves) {
    const auto partage = std::make_shared<int>(7);
    {
        FileCirculaire<std::shared_ptr<int>> file;
        for (int i = 0; i < 12; ++i) {
            file.push_back(std::shared_ptr<int>(partage));
        }
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(*file.extraire(), 7);
        }
        // Wrapped round the end of the first buffer, then grown twice.
        for (int i = 0; i < 40; ++i) {
            file.emplace_back(partage);
        }
        EXPECT_EQ(partage.use_count(), 1 + 42);
        file.pop_front();
        std::shared_ptr<int>* enPlace = file.detacher();
        EXPECT_EQ(partage.use_count(), 1 + 41) << "left in its place, not destroyed";
        std::destroy_at(enPlace);
        EXPECT_EQ(partage.use_count(), 1 + 40);
    }
    EXPECT_EQ(partage.use_count(), 1) << "the entries left are destroyed with the queue";
}

// A burst posted while the worker is held runs whole and in order once it is released, records
// told apart from bare tasks included.
TEST(DatabaseWorker, ABurstPostedWhileTheWorkerIsBusyRunsInOrder) {
    DatabaseWorker worker;
    std::promise<void> ouvert;
    worker.poster([attente = ouvert.get_future().share()] { attente.wait(); });
    std::mutex verrou;
    QList<int> ordre;
    for (int i = 0; i < 5000; ++i) {
        if (i % 2 == 0) {
            worker.poster([&, i] {
                std::lock_guard garde(verrou);
                ordre << i;
            });
        } else {
            TacheBase tache;
            tache.echeance = TacheBase::Horloge::now() + std::chrono::minutes(1);
            tache.annulation = std::make_shared<std::atomic<bool>>(false);
            tache.travail = [&, i] {
                std::lock_guard garde(verrou);
                ordre << i;
            };
            worker.poster(std::move(tache));
        }
    }
    ouvert.set_value();
    worker.attendreInactivite();
    std::lock_guard garde(verrou);
    ASSERT_EQ(ordre.size(), 5000);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(ordre.at(i), i);
    }
}

namespace {

// Holds a worker's thread until released, so that what is posted meanwhile is taken in one go
// once it is.
struct BarriereWorker {
    std::promise<void> ouverte;
    std::shared_future<void> attente = ouverte.get_future().share();
    void poser(DatabaseWorker& worker) {
        worker.poster([attente = attente] { attente.wait(); });
    }
    void ouvrir() { ouverte.set_value(); }
};

} // namespace

// A long task that lets the queued ones through runs the rest of the batch it was taken with,
// then what was posted since, in the order of posting; what is posted during the cession runs
// after the long task.
TEST(DatabaseWorker, ALongTaskLetsThroughWhatWasQueuedBeforeItInOrderAndNothingPostedAfter) {
    const struct {
        const char* nom;
        // Posted behind the long task before it starts (taken with it), and while it runs.
        int avecElle;
        int pendant;
    } cas[] = {
        {"only tasks posted while it runs", 0, 2},
        {"only tasks taken with it", 2, 0},
        {"both", 2, 1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        DatabaseWorker worker;
        std::mutex verrou;
        QStringList ordre;
        const auto noter = [&](const QString& texte) {
            std::lock_guard garde(verrou);
            ordre << texte;
        };
        const auto courte = [&](const QString& nom) {
            return [&, nom] {
                noter(nom);
                // The first one posts from inside the cession: it waits for the long task's end.
                if (nom == QStringLiteral("q1")) {
                    worker.poster([&] { noter(QStringLiteral("postée pendant la cession")); });
                }
            };
        };
        BarriereWorker barriere;
        barriere.poser(worker);
        std::promise<void> commencee;
        std::promise<void> suite;
        worker.poster([&, attente = suite.get_future().share()] {
            noter(QStringLiteral("longue début"));
            commencee.set_value();
            attente.wait();
            worker.cederTachesEnAttente();
            noter(QStringLiteral("longue fin"));
        });
        int numero = 0;
        QStringList attendu{QStringLiteral("longue début")};
        for (int i = 0; i < c.avecElle; ++i) {
            const QString nom = QStringLiteral("q%1").arg(++numero);
            worker.poster(courte(nom));
            attendu << nom;
        }
        barriere.ouvrir();
        commencee.get_future().wait();
        for (int i = 0; i < c.pendant; ++i) {
            const QString nom = QStringLiteral("q%1").arg(++numero);
            worker.poster(courte(nom));
            attendu << nom;
        }
        suite.set_value();
        // The first wait's marker may be queued before the task that q1 posts from inside the
        // cession, so that task can still be waiting when it returns; it is queued by then
        // (the cession ends before the marker can run), so a second wait covers it.
        worker.attendreInactivite();
        worker.attendreInactivite();
        attendu << QStringLiteral("postée pendant la cession");
        attendu.insert(attendu.size() - 1, QStringLiteral("longue fin"));
        std::lock_guard garde(verrou);
        EXPECT_EQ(ordre, attendu);
    }
}

// A maintenance that begins while the worker is inside a batch of tasks, from another thread or
// from the running task itself: the rest of the batch is refused with its reason, none of it
// runs, and the wait for the running task returns only once the worker has let go of it.
TEST(DatabaseWorker, AMaintenanceBegunInTheMiddleOfABatchRefusesTheRestOfIt) {
    using Raison = TacheAbandonneeException::Raison;
    for (const bool depuisLeWorker : {false, true}) {
        SCOPED_TRACE(depuisLeWorker ? "held by the running task" : "held from another thread");
        DatabaseWorker worker;
        std::atomic<int> executees{0};
        std::atomic<int> refusees{0};
        BarriereWorker barriere;
        barriere.poser(worker);
        std::promise<void> commencee;
        std::promise<void> suite;
        worker.poster([&, attente = suite.get_future().share()] {
            commencee.set_value();
            attente.wait();
            if (depuisLeWorker) {
                worker.suspendre();
                worker.attendreTacheEnCours();
            }
        });
        for (int i = 0; i < 3; ++i) {
            TacheBase tache;
            tache.travail = [&] { ++executees; };
            tache.nonExecutee = [&](Raison raison) {
                EXPECT_EQ(raison, Raison::Maintenance);
                ++refusees;
            };
            worker.poster(std::move(tache));
        }
        barriere.ouvrir();
        commencee.get_future().wait();
        if (!depuisLeWorker) {
            worker.suspendre();
        }
        suite.set_value();
        if (!depuisLeWorker) {
            worker.attendreTacheEnCours();
            EXPECT_EQ(refusees, 3) << "refused before the maintenance goes on";
        }
        worker.attendreInactivite();
        EXPECT_EQ(refusees, 3);
        EXPECT_EQ(executees, 0);
        worker.reprendre();
        EXPECT_EQ(worker.executer([] { return 7; }), 7);
    }
}
