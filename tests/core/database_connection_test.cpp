#include "core/database_connection.h"
#include "support/test_database.h"

#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <semaphore>
#include <sqlite3.h>
#include <thread>

using namespace zelvan;
using zelvan::test::DatabaseTest;

namespace {
class ConnectionTest : public DatabaseTest {
protected:
    void SetUp() override {
        base.db().execute(
            QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT UNIQUE, n REAL)"));
    }
    qlonglong count() { return base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM t"))->toLongLong(); }
};
} // namespace

TEST_F(ConnectionTest, InsertQueryUpdateDeleteRoundTrip) {
    auto& db = base.db();
    const qint64 id = db.insert(QStringLiteral("t"),
                                {{QStringLiteral("nom"), QStringLiteral("a")}, {QStringLiteral("n"), 1.5}});
    EXPECT_GT(id, 0);
    EXPECT_EQ(db.insert(QStringLiteral("t"), {{QStringLiteral("nom"), QStringLiteral("a")}},
                        ConflictAlgorithm::Ignore),
              0);
    QueryOptions options;
    options.where = QStringLiteral("nom = ?");
    options.whereArgs = {QStringLiteral("a")};
    const auto rows = db.query(QStringLiteral("t"), options);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(QStringLiteral("n")).toDouble(), 1.5);
    EXPECT_EQ(rows.first().value(QStringLiteral("id")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(db.update(QStringLiteral("t"), {{QStringLiteral("n"), 2}}, QStringLiteral("id = ?"), {id}), 1);
    EXPECT_EQ(db.remove(QStringLiteral("t"), QStringLiteral("id = ?"), {id}), 1);
    EXPECT_EQ(count(), 0);
}

TEST_F(ConnectionTest, ValuesAreBoundNeverSpliced) {
    const QString hostile = QStringLiteral("x'); DROP TABLE t; --");
    base.db().rawInsert(QStringLiteral("INSERT INTO t (nom) VALUES (?)"), {hostile});
    const auto rows = base.db().rawQuery(QStringLiteral("SELECT nom FROM t WHERE nom = ?"), {hostile});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(QStringLiteral("nom")).toString(), hostile);
}

TEST_F(ConnectionTest, NullAndWrongArgumentCount) {
    base.db().rawInsert(QStringLiteral("INSERT INTO t (nom, n) VALUES (?, ?)"),
                        {QStringLiteral("z"), QVariant()});
    EXPECT_TRUE(base.db().scalar(QStringLiteral("SELECT n FROM t"))->isNull());
    EXPECT_THROW(base.db().rawQuery(QStringLiteral("SELECT * FROM t WHERE id = ?"), {}), DatabaseException);
}

TEST_F(ConnectionTest, TransactionCommitsAndReturnsResult) {
    const qint64 id = base.db().transaction([](DatabaseExecutor& txn) {
        return txn.insert(QStringLiteral("t"), {{QStringLiteral("nom"), QStringLiteral("b")}});
    });
    EXPECT_GT(id, 0);
    EXPECT_EQ(count(), 1);
}

TEST_F(ConnectionTest, TransactionRollsBackAndRethrows) {
    EXPECT_THROW(base.db().transaction([](DatabaseExecutor& txn) {
        txn.insert(QStringLiteral("t"), {{QStringLiteral("nom"), QStringLiteral("c")}});
        txn.insert(QStringLiteral("t"), {{QStringLiteral("nom"), QStringLiteral("c")}}); // unique violation
    }),
                 DatabaseException);
    EXPECT_EQ(count(), 0);
    // The connection is usable again afterwards.
    base.db().insert(QStringLiteral("t"), {{QStringLiteral("nom"), QStringLiteral("d")}});
    EXPECT_EQ(count(), 1);
}

TEST_F(ConnectionTest, BareConnectionInsideTransactionIsAProgrammingError) {
    auto& db = base.db();
    EXPECT_THROW(db.transaction([&](DatabaseExecutor&) { db.rawQuery(QStringLiteral("SELECT 1")); }),
                 DatabaseUsageError);
    EXPECT_THROW(db.transaction([&](DatabaseExecutor&) { db.transaction([](DatabaseExecutor&) {}); }),
                 DatabaseUsageError);
    // Neither left the lock held.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT 1"))->toInt(), 1);
}

TEST_F(ConnectionTest, InvalidatedExecutorIsRefused) {
    base.db().transaction([&](DatabaseExecutor& txn) {
        auto* executor = dynamic_cast<TransactionExecutor*>(&txn);
        ASSERT_NE(executor, nullptr);
        executor->invalidate();
        EXPECT_THROW(txn.rawQuery(QStringLiteral("SELECT 1")), DatabaseUsageError);
    });
}

TEST_F(ConnectionTest, OtherThreadsWaitForTheTransaction) {
    auto& db = base.db();
    // The other thread says when it is about to read; it is then given ample time to get
    // through, which only a broken lock lets it do before the commit.
    std::latch started(1);
    std::binary_semaphore otherDone(0);
    qlonglong seen = -1;
    std::thread other;
    db.transaction([&](DatabaseExecutor& txn) {
        txn.insert(QStringLiteral("t"), {{QStringLiteral("nom"), QStringLiteral("e")}});
        other = std::thread([&] {
            started.count_down();
            seen = db.scalar(QStringLiteral("SELECT COUNT(*) FROM t"))->toLongLong();
            otherDone.release();
        });
        started.wait();
        EXPECT_FALSE(otherDone.try_acquire_for(std::chrono::milliseconds(300)))
            << "another thread read inside an open transaction";
    });
    other.join();
    EXPECT_EQ(seen, 1);
}

// A holder that takes the connection turn after turn (as an online backup does) sees the
// thread waiting for it, and once it cedes between two turns, that thread's statement has run
// before the next turn: a bare mutex is taken back at once by the thread that let it go.
TEST_F(ConnectionTest, AHolderTakingTurnsLetsTheWaitingCallThroughBetweenTwoTurns) {
    auto& db = base.db();
    EXPECT_EQ(db.appelsEnAttente(), 0);
    std::thread ecrivain;
    int attenteVue = 0;
    db.avecPoignee([&](sqlite3*) {
        ecrivain = std::thread([&] { db.execute(QStringLiteral("INSERT INTO t (nom) VALUES ('attendu')")); });
        while (db.appelsEnAttente() == 0) {
            std::this_thread::yield();
        }
        attenteVue = db.appelsEnAttente();
        // Long enough for the writer to be asleep on the lock, as a sale behind a step is.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    db.cederAuxAppelsEnAttente(std::chrono::seconds(5));
    int lignesAuTourSuivant = -1;
    db.avecPoignee([&](sqlite3* poignee) {
        sqlite3_stmt* instruction = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(poignee, "SELECT COUNT(*) FROM t", -1, &instruction, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(instruction), SQLITE_ROW);
        lignesAuTourSuivant = sqlite3_column_int(instruction, 0);
        sqlite3_finalize(instruction);
    });
    ecrivain.join();
    EXPECT_EQ(attenteVue, 1);
    EXPECT_EQ(lignesAuTourSuivant, 1) << "the waiting statement did not get the connection between two turns";
    EXPECT_EQ(db.appelsEnAttente(), 0);
}

TEST_F(ConnectionTest, PreparedStatementsAreReused) {
    auto& db = base.db();
    const int before = db.cachedStatementCount();
    for (int i = 0; i < 20; ++i) {
        db.rawInsert(QStringLiteral("INSERT INTO t (nom) VALUES (?)"), {QString::number(i)});
    }
    EXPECT_EQ(db.cachedStatementCount(), before + 1);
    EXPECT_EQ(count(), 20);
}

// A read of several statements in a deferred transaction sees one state of the file: another
// connection's commit in between (which it does not hold up) shows only after it.
TEST_F(ConnectionTest, ADeferredTransactionReadsOneStateWhileOthersWrite) {
    auto& db = base.db();
    db.rawInsert(QStringLiteral("INSERT INTO t (nom, n) VALUES ('a', 1)"));
    DatabaseConnection autre(db.path());
    const auto lire = [](DatabaseExecutor& e) {
        return e.firstRow(QStringLiteral("SELECT n FROM t WHERE nom = 'a'"))
            ->value(QStringLiteral("n"))
            .toInt();
    };
    const auto [premiere, seconde] = db.transaction(
        [&](DatabaseExecutor& lecture) {
            const int p = lire(lecture);
            EXPECT_EQ(autre.rawUpdate(QStringLiteral("UPDATE t SET n = 2 WHERE nom = 'a'")), 1);
            return std::pair{p, lire(lecture)};
        },
        TransactionMode::Deferred);
    EXPECT_EQ(premiere, 1);
    EXPECT_EQ(seconde, 1);
    EXPECT_EQ(lire(db), 2);
}

// The mark that lets a reader reuse what it resolved: it moves with a row change and with
// another connection's commit (once a read has begun after it), not with a read (else
// nothing could ever be reused), and a connection opened later on the same file never
// repeats an earlier one's marks.
TEST_F(ConnectionTest, DataVersionMovesWithChangesNotWithReads) {
    auto& db = base.db();
    db.rawInsert(QStringLiteral("INSERT INTO t (nom) VALUES ('a')"));
    const auto marque = [&] {
        const auto v = db.dataVersion();
        EXPECT_TRUE(v.has_value());
        return v.value_or(DataVersion{});
    };
    DatabaseConnection autre(db.path());
    const struct {
        const char* nom;
        std::function<void()> faire;
        bool bouge;
    } cas[] = {
        {"a read", [&] { count(); }, false},
        {"an update", [&] { db.rawUpdate(QStringLiteral("UPDATE t SET n = n + 1")); }, true},
        {"an insert inside a transaction",
         [&] {
             db.transaction([](DatabaseExecutor& txn) {
                 txn.rawInsert(QStringLiteral("INSERT INTO t (nom) VALUES ('b')"));
             });
         },
         true},
        {"another connection's commit, then a read",
         [&] {
             autre.rawUpdate(QStringLiteral("UPDATE t SET n = 5"));
             count();
         },
         true},
    };
    for (const auto& c : cas) {
        const DataVersion avant = marque();
        c.faire();
        EXPECT_EQ(!(marque() == avant), c.bouge) << c.nom;
    }
    db.transaction([&](DatabaseExecutor& txn) {
        EXPECT_FALSE(txn.dataVersion().has_value()) << "inside a transaction";
    });

    const DataVersion derniere = marque();
    const QString chemin = db.path();
    db.close();
    EXPECT_FALSE(db.dataVersion().has_value()) << "closed";
    DatabaseConnection rouverte(chemin);
    ASSERT_TRUE(rouverte.dataVersion().has_value());
    EXPECT_NE(rouverte.dataVersion()->connection, derniere.connection);
}

TEST_F(ConnectionTest, ClosedConnectionFailsClearly) {
    auto& db = base.db();
    db.close();
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_THROW(db.rawQuery(QStringLiteral("SELECT 1")), DatabaseException);
}

TEST_F(ConnectionTest, RowVisitorReadsTheSameValuesAsTheMapsOnBothExecutors) {
    auto& db = base.db();
    db.rawInsert(QStringLiteral("INSERT INTO t (nom, n) VALUES ('é 1', 2.5)"));
    db.rawInsert(QStringLiteral("INSERT INTO t (nom, n) VALUES (NULL, NULL)"));
    const QString sql = QStringLiteral("SELECT id, nom, n FROM t WHERE id >= ? ORDER BY id");
    const auto lire = [&](DatabaseExecutor& executeur) {
        QList<QVariantList> lignes;
        executeur.rawQueryEach(sql, {1}, [&](const SqlRowView& l) {
            EXPECT_EQ(l.columnCount(), 3);
            lignes << QVariantList{l.integer(0), l.isNull(1) ? QVariant() : QVariant(l.text(1)),
                                   l.isNull(2) ? QVariant() : QVariant(l.real(2)), l.value(1)};
        });
        return lignes;
    };
    const auto attendu = [&](const QList<QVariantList>& lignes) {
        const auto cartes = db.rawQuery(sql, {1});
        ASSERT_EQ(lignes.size(), cartes.size());
        for (int i = 0; i < lignes.size(); ++i) {
            EXPECT_EQ(lignes[i][0].toLongLong(), cartes[i].value(QStringLiteral("id")).toLongLong());
            EXPECT_EQ(lignes[i][1], cartes[i].value(QStringLiteral("nom")));
            EXPECT_EQ(lignes[i][2], cartes[i].value(QStringLiteral("n")));
            EXPECT_EQ(lignes[i][3], cartes[i].value(QStringLiteral("nom")));
        }
    };
    attendu(lire(db));
    const auto dansTransaction = db.transaction([&](DatabaseExecutor& txn) { return lire(txn); });
    attendu(dansTransaction);
    EXPECT_EQ(dansTransaction.first()[1], QStringLiteral("é 1"));
    EXPECT_TRUE(dansTransaction.last()[2].isNull());
}

// A statement run without waiting for the disk runs at NORMAL (the level its own statement
// reads is 1) and leaves the connection at the level it had, whoever set that level last:
// a level remembered from before would put back the wrong one and leave every later commit
// waiting less (or more) than it was told to. A failing statement puts the level back too,
// and inside a transaction the call is refused.
TEST_F(ConnectionTest, AStatementThatDoesNotWaitForTheDiskPutsBackTheLevelSetLast) {
    auto& db = base.db();
    const auto niveau = [&] { return db.scalar(QStringLiteral("PRAGMA synchronous"))->toInt(); };
    const QString ecriture =
        QStringLiteral("INSERT INTO t (nom, n) SELECT ?, synchronous FROM pragma_synchronous");
    const auto niveauPendant = [&](const QString& nom) {
        return db.scalar(QStringLiteral("SELECT n FROM t WHERE nom = ?"), {nom})->toInt();
    };
    struct Cas {
        const char* nom;
        std::function<void()> regler;
        int attendu;
        int pendant;
    };
    const Cas cas[] = {
        {"as opened", [] {}, niveau(), 1},
        {"set through a statement", [&] { db.execute(QStringLiteral("PRAGMA synchronous = 3")); }, 3, 1},
        {"set on the handle",
         [&] {
             db.avecPoignee(
                 [](sqlite3* p) { sqlite3_exec(p, "PRAGMA synchronous = 2", nullptr, nullptr, nullptr); });
         },
         2, 1},
        {"already at NORMAL", [&] { db.execute(QStringLiteral("PRAGMA synchronous = 1")); }, 1, 1},
        {"at OFF", [&] { db.execute(QStringLiteral("PRAGMA synchronous = 0")); }, 0, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        c.regler();
        db.executerSansAttendreLeDisque(ecriture, {QString::fromLatin1(c.nom)});
        db.executerSansAttendreLeDisque(ecriture, {QString::fromLatin1(c.nom) + QStringLiteral(" again")});
        EXPECT_EQ(niveauPendant(QString::fromLatin1(c.nom)), c.pendant);
        EXPECT_EQ(niveauPendant(QString::fromLatin1(c.nom) + QStringLiteral(" again")), c.pendant);
        EXPECT_EQ(niveau(), c.attendu);
    }

    db.execute(QStringLiteral("PRAGMA synchronous = 2"));
    EXPECT_THROW(db.executerSansAttendreLeDisque(ecriture, {QStringLiteral("as opened")}), DatabaseException);
    EXPECT_EQ(niveau(), 2);
    db.transaction([&](DatabaseExecutor&) {
        EXPECT_THROW(db.executerSansAttendreLeDisque(ecriture, {QStringLiteral("inside")}),
                     DatabaseUsageError);
    });
    EXPECT_EQ(niveau(), 2);
    EXPECT_EQ(count(), 10);
}
