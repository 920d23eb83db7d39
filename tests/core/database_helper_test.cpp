/*
 * Exercises how DatabaseHelper opens, caches, closes and reopens the database file, and where it
 * fetches an existing one from. Many tests prepare or inspect the file through a bare SQLite
 * handle, then go through the helper and compare versions, tables or values. Maintenance is a pair
 * of calls: between fermerPourMaintenance and rouvrirApresMaintenance, a call to database() waits,
 * and fails once the allowed delay has run out.
 */
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/ouverture_base_exception.h"
#include "support/collaborateurs_de_test.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <latch>
#include <semaphore>
#include <sqlite3.h>
#include <thread>

using namespace zelvan;
using zelvan::test::DatabaseTest;

namespace {
// A bare handle on a file, independent of the access layer.
struct RawFile {
    sqlite3* db = nullptr;
    explicit RawFile(const QString& path) {
        // SQLite creates a missing file but not a missing folder, and some tests come here before
        // the helper has opened anything.
        QDir().mkpath(QFileInfo(path).path());
        sqlite3_open(path.toUtf8().constData(), &db);
    }
    // Closing on destruction is why the tests put a RawFile in its own block: the handle is gone
    // before the helper opens the same file.
    ~RawFile() { sqlite3_close(db); }
    void exec(const char* sql) {
        // A failed ASSERT returns from exec only; the calling test is marked as failed but carries
        // on.
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    int userVersion() {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
        sqlite3_step(s);
        const int v = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return v;
    }
    bool hasTable(const char* name) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_finalize(s);
        return found;
    }
};
} // namespace

TEST_F(DatabaseTest, FirstOpeningCreatesTheFileAtVersion49WithForeignKeys) {
    // The fixture alone opens nothing: the file appears with the first call to db().
    EXPECT_FALSE(QFile::exists(base.cheminFichier()));
    auto& db = base.db();
    EXPECT_TRUE(QFile::exists(base.cheminFichier()));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version"))->toInt(), DatabaseHelper::versionSchema);
    // This setting belongs to the connection and is not stored in the file, so the opening itself
    // has to establish it.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA foreign_keys"))->toInt(), 1);
    EXPECT_TRUE(db.hasTable(QStringLiteral("parametres")));
    EXPECT_EQ(base.helper().cheminBase(), base.cheminFichier());
}

TEST_F(DatabaseTest, DatabaseIsCachedAfterOpening) {
    EXPECT_EQ(base.helper().database().get(), base.helper().database().get());
}

TEST_F(DatabaseTest, FileAt49OpensWithoutAnyTransaction) {
    base.db();
    // The first opening has already brought the file to version 49, so the reopening below has no
    // schema work left.
    base.helper().fermerPourMaintenance();
    // Another process holds the write lock: an opening that began a transaction would wait and fail.
    RawFile other(base.cheminFichier());
    other.exec("PRAGMA busy_timeout = 0");
    // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write
    // and leave the file free.
    other.exec("BEGIN IMMEDIATE");
    EXPECT_NO_THROW(base.helper().rouvrirApresMaintenance());
    other.exec("ROLLBACK");
}

TEST_F(DatabaseTest, VersionAbove49IsRefusedAndTheFileKeepsIt) {
    {
        RawFile raw(base.cheminFichier());
        // A table of its own lets the end of the test tell the untouched file from one created
        // afresh.
        raw.exec("CREATE TABLE futur (x INTEGER)");
        raw.exec("PRAGMA user_version = 52");
    }
    // A try block rather than EXPECT_THROW, because the cause, the version and the message are
    // examined too.
    try {
        base.helper().database();
        FAIL() << "a newer schema must be refused";
    } catch (const OuvertureBaseException& e) {
        EXPECT_EQ(e.cause(), OuvertureBaseException::Cause::VersionTropRecente);
        EXPECT_EQ(e.version(), 52);
        EXPECT_EQ(e.message(),
                  OuvertureBaseException::phrase(OuvertureBaseException::Cause::VersionTropRecente,
                                                 base.cheminFichier(), QStringLiteral("fr"), 52));
    }
    RawFile raw(base.cheminFichier());
    EXPECT_EQ(raw.userVersion(), 52);
    // With parametres absent, the refusal is known to have come before any table was created.
    EXPECT_FALSE(raw.hasTable("parametres"));
    EXPECT_TRUE(raw.hasTable("futur"));
}

TEST_F(DatabaseTest, FailedOpeningCachesNothingAndTheNextCallTriesAgain) {
    {
        RawFile raw(base.cheminFichier());
        raw.exec("PRAGMA user_version = 60");
    }
    EXPECT_THROW(base.helper().database(), DatabaseException);
    {
        RawFile raw(base.cheminFichier());
        // Version 0 is that of a new SQLite file, so the same helper now creates the schema and
        // ends at 49. A remembered failure would make this second call throw.
        raw.exec("PRAGMA user_version = 0");
    }
    EXPECT_EQ(base.db().scalar(QStringLiteral("PRAGMA user_version"))->toInt(), 49);
}

TEST_F(DatabaseTest, ConcurrentFirstCallsShareOneOpening) {
    // Sized beforehand so that each thread writes to its own element without a lock; the elements
    // are read only after all the joins.
    std::vector<std::shared_ptr<DatabaseConnection>> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&, i] { seen[i] = base.helper().database(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& c : seen) {
        EXPECT_EQ(c.get(), seen.front().get());
    }
}

TEST_F(DatabaseTest, CheckpointOpensTheFileFirst) {
    EXPECT_FALSE(QFile::exists(base.cheminFichier()));
    base.helper().checkpoint();
    EXPECT_TRUE(QFile::exists(base.cheminFichier()));
}

TEST_F(DatabaseTest, CloseForMaintenanceTwiceDoesNothingTheSecondTime) {
    base.db();
    base.helper().fermerPourMaintenance();
    EXPECT_NO_THROW(base.helper().fermerPourMaintenance());
    // One reopening is enough after two closings: the second closing took no further hold that
    // would have to be released.
    base.helper().rouvrirApresMaintenance();
    EXPECT_EQ(base.db().scalar(QStringLiteral("SELECT 1"))->toInt(), 1);
}

TEST_F(DatabaseTest, CallersWaitForTheReopeningAfterMaintenance) {
    base.db().execute(QStringLiteral("INSERT INTO parametres VALUES ('k', 'avant', 'd')"));
    // Brings the row from the write-ahead log into the main file before the closing.
    base.helper().checkpoint();
    base.helper().fermerPourMaintenance();
    std::atomic<bool> got{false};
    // The waiter says when it asks for the database; it is then given ample time, which it
    // can only use to get through when the maintenance lock is broken.
    std::latch asking(1);
    std::binary_semaphore through(0);
    std::thread waiter([&] {
        asking.count_down();
        base.helper().database();
        got = true;
        through.release();
    });
    asking.wait();
    // The acquisition is expected to time out: success would mean that database() returned during
    // the maintenance.
    EXPECT_FALSE(through.try_acquire_for(std::chrono::milliseconds(300)))
        << "nobody may reopen the file under a backup or restore";
    // The maintenance caller replaces the file meanwhile.
    {
        RawFile raw(base.cheminFichier());
        raw.exec("UPDATE parametres SET valeur = 'restauree' WHERE cle = 'k'");
    }
    base.helper().rouvrirApresMaintenance();
    waiter.join();
    EXPECT_TRUE(got.load());
    // Reading the new value shows that the connection was opened on the file as changed during the
    // maintenance, not kept from before.
    EXPECT_EQ(base.db().scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'k'"))->toString(),
              QStringLiteral("restauree"));
}

TEST_F(DatabaseTest, MaintenanceThatNeverEndsFailsWaitingCallersClearly) {
    base.db();
    // Shortened so that the test soon reaches the failure. The call comes from the very thread
    // that closed the file, so nothing could reopen it during the wait.
    base.helper().setDelaiAttenteMaintenance(std::chrono::milliseconds(50));
    base.helper().fermerPourMaintenance();
    try {
        base.helper().database();
        FAIL();
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.message(), DatabaseHelper::messageMaintenance);
    }
    // Ends the maintenance, so that the helper is not left closed when the fixture is taken down.
    base.helper().rouvrirApresMaintenance();
}

TEST_F(DatabaseTest, DefaultFolderFileIsCopiedWhenTheTargetIsMissing) {
    {
        RawFile raw(QDir(base.dossierParDefaut()).filePath(QStringLiteral("zelvan_stock.db")));
        // Marked as version 49, the file counts as up to date, so the one table read below is all
        // it needs.
        raw.exec("PRAGMA user_version = 49");
        raw.exec("CREATE TABLE parametres (cle TEXT PRIMARY KEY, valeur TEXT NOT NULL, dateModification TEXT "
                 "NOT NULL)");
        raw.exec("INSERT INTO parametres VALUES ('apparence.langue', 'en', 'x')");
    }
    zelvan::test::ReglagesDeTest avecReglages(base.helper());
    AppSettingsService& settings = avecReglages.reglages;
    // The value proves the copy; the existence of the file alone would also hold for a newly
    // created database.
    EXPECT_EQ(settings.lire(QStringLiteral("apparence.langue")), QStringLiteral("en"));
    EXPECT_TRUE(QFile::exists(base.cheminFichier()));
}

TEST(DatabaseHelperPaths, LegacyFolderUnderAppDataIsCopiedOnce) {
    QTemporaryDir dir;
    const QString appData = dir.filePath(QStringLiteral("roaming"));
    const QString legacy = appData + QStringLiteral("/com.example/ZelVan Rozududu");
    QDir().mkpath(legacy + QStringLiteral("/backups"));
    {
        RawFile raw(legacy + QStringLiteral("/zelvan_stock.db"));
        raw.exec("PRAGMA user_version = 49");
        raw.exec("CREATE TABLE parametres (cle TEXT PRIMARY KEY, valeur TEXT NOT NULL, dateModification TEXT "
                 "NOT NULL)");
        raw.exec("INSERT INTO parametres VALUES ('boutique.nom', 'Ancienne', 'x')");
    }
    QFile f(legacy + QStringLiteral("/backups/b1.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("sauvegarde");
    // Closed before the helper runs, so that the copied backup has its content on disk.
    f.close();

    DatabaseLocation location;
    // Neither of these two folders receives a database here, so the setting read below can only
    // come from the one under appData.
    location.applicationSupportFolder = dir.filePath(QStringLiteral("final"));
    location.defaultFolder = dir.filePath(QStringLiteral("default"));
    location.appData = std::optional<QString>(appData);
    DatabaseHelper helper(location);
    zelvan::test::ReglagesDeTest avecReglages(helper);
    AppSettingsService& settings = avecReglages.reglages;
    EXPECT_EQ(settings.lire(QStringLiteral("boutique.nom")), QStringLiteral("Ancienne"));
    // The copy takes the backups subfolder along, not just the database.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("final/backups/b1.db"))));
}

#ifdef Q_OS_UNIX
TEST_F(DatabaseTest, DataFolderAndDatabaseFilesAreTheOwnersOnly) {
    const auto droits = [](const QString& chemin) {
        // Qt also reports what the current user may do, in separate flags. The mask keeps owner,
        // group and others, without which the equality with the owner's rights would fail.
        return QFileInfo(chemin).permissions() &
               (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                QFile::WriteOther | QFile::ExeOther | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QFile::Permissions fichier = QFile::ReadOwner | QFile::WriteOwner;
    // The write, with the connection still open, is what makes the -wal and -shm files present for
    // the loop below.
    base.db().execute(QStringLiteral("INSERT INTO parametres VALUES ('k', 'v', 'd')"));
    // The folder has the execute right on top, without which its owner could not enter it: 0700
    // against 0600 for the files.
    EXPECT_EQ(droits(base.dossierApplication()), fichier | QFile::ExeOwner);
    for (const char* suffixe : {"", "-wal", "-shm"}) {
        const QString chemin = base.cheminFichier() + QLatin1String(suffixe);
        ASSERT_TRUE(QFile::exists(chemin)) << suffixe;
        EXPECT_EQ(droits(chemin), fichier) << suffixe;
    }

    // A file and folder of an earlier installation lose what others could read.
    base.helper().fermerPourMaintenance();
    // Amounts to 0644 for the file and, with the execute rights added below, 0755 for the folder;
    // the reopening has to bring them back to 0600 and 0700.
    const QFile::Permissions ouvert = fichier | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(base.cheminFichier(), ouvert));
    ASSERT_TRUE(QFile::setPermissions(base.dossierApplication(),
                                      ouvert | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    base.helper().rouvrirApresMaintenance();
    EXPECT_EQ(droits(base.cheminFichier()), fichier);
    EXPECT_EQ(droits(base.dossierApplication()), fichier | QFile::ExeOwner);
}
#endif
