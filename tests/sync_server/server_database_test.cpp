/*
 * Opens the LAN server's database file through its helper and checks the resulting schema,
 * connection settings and constraints. New files must get the complete current schema at once.
 * Older files are built by hand through a plain connection, closed, then reopened through the
 * helper, which must bring them to the same tables and indexes while keeping their rows. Two small
 * readers list the tables, indexes and columns so that both paths are compared with the same
 * expected lists.
 */
#include "core/database_connection.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/lan_server_schema.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Names starting with sqlite_ are left out because SQLite creates such objects itself, for
// instance the automatic indexes behind UNIQUE and PRIMARY KEY constraints. The result is sorted,
// so the expected lists must be too.
QStringList noms(DatabaseExecutor& db, const char* type) {
    QStringList liste;
    for (const auto& ligne :
         db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT "
                                    "LIKE 'sqlite_%' ORDER BY name"),
                     {QString::fromLatin1(type)}))
        liste << ligne.value(QStringLiteral("name")).toString();
    return liste;
}

QStringList colonnes(DatabaseExecutor& db, const QString& table) {
    QStringList liste;
    for (const auto& c : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        liste << c.value(QStringLiteral("name")).toString();
    return liste;
}

// Compared as a whole with the sorted names, so a new table must be inserted at its place.
// SQLite's default order is by byte: the underscore comes before the letter s, which puts
// lan_device_establishments before lan_devices.
const QStringList tablesAttendues{"lan_device_credentials",
                                  "lan_device_establishments",
                                  "lan_devices",
                                  "lan_pairing_requests",
                                  "lan_security_audit",
                                  "lan_server_identity",
                                  "server_metadata",
                                  "sync_authorized_contexts",
                                  "sync_bootstrap_pages",
                                  "sync_canonical_entities",
                                  "sync_change_log",
                                  "sync_processed_aggregates",
                                  "sync_processed_allocations",
                                  "sync_processed_events",
                                  "sync_processed_lines",
                                  "sync_server_snapshot",
                                  "sync_tenants"};

const QStringList indexAttendus{"idx_lan_credentials_device_active", "idx_lan_pairing_expiration",
                                "idx_server_changes_context_cursor", "idx_server_entities_context_type"};

} // namespace

TEST(LanServerDatabase, NewFileHasTheWholeSchema) {
    QTemporaryDir dossier;
    LanServerDatabaseHelper helper(LanServerDatabaseHelper::pathIn(dossier.path()));
    EXPECT_EQ(helper.path(), dossier.path() + "/lan/zelvan_lan_server.db");
    auto db = helper.database();
    // A second call must return the same connection, not open another one on the file.
    EXPECT_EQ(db, helper.database());
    EXPECT_EQ(noms(*db, "table"), tablesAttendues);
    EXPECT_EQ(noms(*db, "index"), indexAttendus);
    // The version is kept twice, in the file header read here and in server_metadata below; both
    // must say 5.
    EXPECT_EQ(db->scalar("PRAGMA user_version")->toInt(), 5);
    EXPECT_EQ(db->scalar("PRAGMA journal_mode")->toString(), "wal");
    // SQLite sets foreign keys, synchronous and the busy timeout per connection, not in the file,
    // so the helper has to apply them each time it opens one. WAL mode is different: it stays with
    // the file.
    EXPECT_EQ(db->scalar("PRAGMA foreign_keys")->toInt(), 1);
    // 2 is SQLite's FULL level: in WAL mode the log is synced at each commit, so a committed
    // transaction also survives a power loss.
    EXPECT_EQ(db->scalar("PRAGMA synchronous")->toInt(), 2);
    EXPECT_EQ(db->scalar("PRAGMA busy_timeout")->toInt(), 10000);
    // A new file holds the schema version alone; no cursor row exists before it is needed.
    EXPECT_EQ(db->rawQuery("SELECT key, value FROM server_metadata").size(), 1);
    EXPECT_EQ(db->scalar("SELECT value FROM server_metadata WHERE key = 'schemaVersion'")->toString(), "5");
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM sync_server_snapshot")->toInt(), 0);
    EXPECT_TRUE(colonnes(*db, "lan_pairing_requests").contains("claimSecretHash"));
    EXPECT_TRUE(colonnes(*db, "lan_pairing_requests").contains("confirmationCode"));
}

TEST(LanServerDatabase, ConstraintsGuardTheSecurityRules) {
    QTemporaryDir dossier;
    LanServerDatabaseHelper helper(LanServerDatabaseHelper::pathIn(dossier.path()));
    auto db = helper.database();
    const QString identite =
        "INSERT INTO lan_server_identity VALUES (?, ?, 'Principal', 1, 'pem', ?, 'ref', 't', 1)";
    db->execute(identite, {1, "srv-1", "AA"});
    // Each attempt has its own server id and fingerprint, so the refusal can come only from the
    // first column: a second row numbered 1 is a duplicate, and a row numbered 2 is refused as
    // well. The table therefore holds one identity at most.
    EXPECT_ANY_THROW(db->execute(identite, {1, "srv-2", "BB"}));
    EXPECT_ANY_THROW(db->execute(identite, {2, "srv-3", "CC"}));
    // A device's credential or establishment needs the device.
    EXPECT_ANY_THROW(
        db->execute("INSERT INTO lan_device_credentials VALUES ('c', 'poste-9', 1, 'h', 't', NULL, NULL)"));
    // The same statement succeeds two lines later, once poste-9 exists, so the missing device is
    // the only possible cause of this failure.
    EXPECT_ANY_THROW(db->execute("INSERT INTO lan_device_establishments VALUES ('poste-9', 1, 1)"));
    db->execute("INSERT INTO lan_devices VALUES ('poste-9', 1, 'Caisse', 'active', 't', NULL)");
    EXPECT_NO_THROW(db->execute("INSERT INTO lan_device_establishments VALUES ('poste-9', 1, 1)"));
    // Differs from the accepted row above only in its device id and its status, which isolates the
    // check on the status value.
    EXPECT_ANY_THROW(
        db->execute("INSERT INTO lan_devices VALUES ('poste-8', 1, 'Caisse', 'perdu', 't', NULL)"));
    EXPECT_ANY_THROW(
        db->execute("INSERT INTO sync_canonical_entities VALUES (1, 1, 'product', 'p', 0, 0, '{}')"));
}

// Files written by the earlier versions: each reaches the current one with its rows kept.
TEST(LanServerDatabase, OlderFilesAreUpgradedWithTheirRows) {
    // The placeholder sits after expiresAtUtc and receives either nothing or one more column
    // definition, so a single text gives both shapes of the table.
    const QString pairing =
        "CREATE TABLE lan_pairing_requests (pairingId TEXT PRIMARY KEY, nonceHash TEXT NOT NULL "
        "UNIQUE, deviceId TEXT NOT NULL, deviceName TEXT NOT NULL, entrepriseId INTEGER NOT NULL, "
        "endpoint TEXT NOT NULL, certificateFingerprint TEXT NOT NULL, expiresAtUtc TEXT NOT "
        "NULL%1, approvedAtUtc TEXT, consumedAtUtc TEXT, rejectedAtUtc TEXT)";
    // securite says whether the file already has the pairing table, and claimedAtUtc whether that
    // table already has this column.
    struct Cas {
        int version;
        bool securite;
        bool claimedAtUtc;
    };
    // Version 3 appears twice because such files exist with and without claimedAtUtc: the version
    // number alone does not tell whether the column must be added.
    for (const Cas& cas : {Cas{1, false, false}, Cas{2, true, false}, Cas{3, true, false}, Cas{3, true, true},
                           Cas{4, true, true}}) {
        SCOPED_TRACE(cas.version);
        QTemporaryDir dossier;
        const QString chemin = LanServerDatabaseHelper::pathIn(dossier.path());
        // SQLite creates a missing file but not a missing directory, and here the file is opened
        // before the helper has had a chance to prepare the folder.
        QDir().mkpath(dossier.path() + "/lan");
        {
            // The inner block closes the old connection before the helper opens the file. Only the
            // tables that carry test rows are created, so the upgrade has to add all the others.
            DatabaseConnection ancienne(chemin);
            ancienne.execute("CREATE TABLE server_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
            // The stored cursor 12 matches the single change logged below under cursor 12, as in a
            // server that has already published changes.
            ancienne.execute("INSERT INTO server_metadata VALUES ('schemaVersion', ?), ('lastCursor', '12')",
                             {QString::number(cas.version)});
            ancienne.execute(
                "CREATE TABLE sync_change_log (cursor INTEGER PRIMARY KEY, entrepriseId INTEGER NOT "
                "NULL, etablissementId INTEGER NOT NULL, entityType TEXT NOT NULL, entityId TEXT NOT "
                "NULL, operation TEXT NOT NULL, serverVersion INTEGER NOT NULL, payload TEXT NOT NULL)");
            ancienne.execute(
                "INSERT INTO sync_change_log VALUES (12, 1, 1, 'product', 'p-1', 'create', 1, '{}')");
            if (cas.securite) {
                ancienne.execute(pairing.arg(cas.claimedAtUtc ? ", claimedAtUtc TEXT" : ""));
                // The columns are named because their number depends on the case; the nullable
                // ones are left out and stay NULL.
                ancienne.execute(
                    "INSERT INTO lan_pairing_requests (pairingId, nonceHash, deviceId, deviceName, "
                    "entrepriseId, endpoint, certificateFingerprint, expiresAtUtc) VALUES ('pair-1', "
                    "'h', 'poste-2', 'En attente', 1, 'https://10.0.0.2:8787', 'AA', 't')");
            }
            ancienne.execute(QStringLiteral("PRAGMA user_version = %1").arg(cas.version));
        }
        LanServerDatabaseHelper helper(chemin);
        auto db = helper.database();
        EXPECT_EQ(db->scalar("PRAGMA user_version")->toInt(), 5);
        EXPECT_EQ(noms(*db, "table"), tablesAttendues);
        EXPECT_EQ(noms(*db, "index"), indexAttendus);
        EXPECT_EQ(db->scalar("SELECT value FROM server_metadata WHERE key = 'schemaVersion'")->toString(),
                  "5");
        // Must survive the upgrade: a cursor reset to 0 would fall behind the change already
        // logged at 12.
        EXPECT_EQ(db->scalar("SELECT value FROM server_metadata WHERE key = 'lastCursor'")->toString(), "12");
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM sync_change_log")->toInt(), 1);
        const QStringList attendues{"pairingId",
                                    "nonceHash",
                                    "deviceId",
                                    "deviceName",
                                    "entrepriseId",
                                    "endpoint",
                                    "certificateFingerprint",
                                    "expiresAtUtc"};
        const QStringList lues = colonnes(*db, "lan_pairing_requests");
        for (const auto& c :
             attendues + QStringList{"claimedAtUtc", "approvedAtUtc", "claimSecretHash", "confirmationCode"})
            EXPECT_TRUE(lues.contains(c)) << c.toStdString();
        // Exactly one, both for files that gained the column and for those that already had it.
        EXPECT_EQ(lues.count("claimedAtUtc"), 1);
        // A version 1 file had no pairing table, so its new one must be empty; the others keep
        // their pending request.
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM lan_pairing_requests")->toInt(), cas.securite ? 1 : 0);
    }
}
