// Authentication of a device credential on every request: 1 000 `authenticate` calls over a
// server that holds 10 000 device credentials, against the bare statement `authenticate` has to
// run (the credential by its hash, its device still active, its establishments) through the
// SQLite C API on a connection set as the server's. The SELECT of the hash alone is timed for
// the note: it leaves out the device's status and grants that every request must check. The
// creation of the server identity (RSA key and certificate) is timed once for the note.
#include "banc.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "lan/lan_security_service.h"
#include "platform/secret_store.h"
#include "sql_brut.h"
#include "sync_server/lan_server_database_helper.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

// `credentials` is both the number of rows inserted and the modulus that picks one, `appels` is
// the batch behind one timing sample, and `entreprise` has to equal the literal 7 written in the
// INSERTs.
constexpr int credentials = 10000;
constexpr int appels = 1000;
constexpr qint64 entreprise = 7;

// Each sample is the time in microseconds of a whole batch of 1 000 calls, not of one call. The
// benchmarks append here and the closing report takes the medians.
std::vector<double> g_systeme, g_nu, g_jointureNue;
double g_identiteMs = 0;

struct Serveur {
    QTemporaryDir dossier;
    QString chemin;
    // Parallel vectors: index i gives the device, the clear credential and the hash of the same
    // row, so they must be filled together.
    std::vector<QString> deviceIds, credentialsEnClair;
    std::vector<std::string> hashes;
};

// Built on the first call and kept for the whole process. The benchmarks that share it call it
// ahead of their loops, which leaves the filling out of the measured time.
Serveur& serveur() {
    static Serveur s = [] {
        Serveur r;
        r.chemin = LanServerDatabaseHelper::pathIn(r.dossier.path());
        // The INSERTs below create no table, so the schema has to be in the file before the bare
        // connection opens it.
        LanServerDatabaseHelper(r.chemin).database();
        sqlite3* db = nullptr;
        if (sqlite3_open(r.chemin.toUtf8().constData(), &db) != SQLITE_OK)
            arreter(db, "open");
        // One transaction covers 40 000 inserts (10 000 devices, 20 000 grants, 10 000
        // credentials); otherwise each would commit alone.
        pas(db, preparer(db, "BEGIN"));
        sqlite3_stmt* device =
            preparer(db, "INSERT INTO lan_devices VALUES (?, 7, 'Caisse', 'active', 't', NULL)");
        sqlite3_stmt* etab = preparer(db, "INSERT INTO lan_device_establishments VALUES (?, 7, ?)");
        // Values go in by position, with no column list, so a change to the table's columns must
        // be carried here too. The closing NULLs leave the credential unrevoked, which both bare
        // queries filter on.
        sqlite3_stmt* cred =
            preparer(db, "INSERT INTO lan_device_credentials VALUES (?, ?, 7, ?, 't', NULL, NULL)");
        for (int i = 0; i < credentials; ++i) {
            const QString deviceId = QStringLiteral("sha256:%1").arg(i, 64, 10, QLatin1Char('0'));
            const QString credentialId = QStringLiteral("cred%1").arg(i, 20, 10, QLatin1Char('0'));
            // The clear credential is its id, a dot and 40 random bytes in unpadded base64url: 24
            // + 1 + 54 = 79 characters. The database receives the id and the hash of the whole
            // string; the clear form stays in memory for `authenticate`.
            const QString credential = credentialId + QLatin1Char('.') +
                                       QString::fromLatin1(SecureRandom::octets(40).toBase64(
                                           QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            const std::string hash = LanSecurityService::hash(credential).toStdString();
            lierTexte(device, 1, deviceId.toStdString());
            pas(db, device);
            // Two grants for each device, so the bare join yields two rows for each credential.
            for (int e = 1; e <= 2; ++e) {
                lierTexte(etab, 1, deviceId.toStdString());
                sqlite3_bind_int64(etab, 2, e);
                pas(db, etab);
            }
            lierTexte(cred, 1, credentialId.toStdString());
            lierTexte(cred, 2, deviceId.toStdString());
            lierTexte(cred, 3, hash);
            pas(db, cred);
            r.deviceIds.push_back(deviceId);
            r.credentialsEnClair.push_back(credential);
            r.hashes.push_back(hash);
        }
        for (sqlite3_stmt* st : {device, etab, cred})
            sqlite3_finalize(st);
        pas(db, preparer(db, "COMMIT"));
        sqlite3_close(db);
        return r;
    }();
    return s;
}

template <typename Action> double chronometrer(Action&& action) {
    const auto debut = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count();
}

void BM_Authenticate1000Of10000(benchmark::State& state) {
    Serveur& s = serveur();
    LanServerDatabaseHelper helper(s.chemin);
    SecretStoreMemoire stockage;
    HorlogeSysteme horloge;
    LanSecurityService service(helper, stockage, horloge, SecureRandom::systeme());
    helper.database();
    int suivant = 0;
    for (auto _ : state) {
        g_systeme.push_back(chronometrer([&] {
            for (int n = 0; n < appels; ++n) {
                // 7919 shares no factor with 10 000, so the picks go 0, 7919, 5838, 3757 and meet
                // each credential once in 10 000 calls before repeating. `suivant` runs on across
                // iterations; over 20 batches the product peaks near 158 million, which fits an
                // int.
                const int i = (suivant++ * 7919) % credentials;
                const auto device =
                    service.authenticate(s.deviceIds[i], entreprise, 2, s.credentialsEnClair[i]);
                benchmark::DoNotOptimize(device.establishmentIds.size());
            }
        }));
    }
}

void BM_BareSelectOfTheHash1000(benchmark::State& state) {
    Serveur& s = serveur();
    sqlite3* db = nullptr;
    if (sqlite3_open(s.chemin.toUtf8().constData(), &db) != SQLITE_OK)
        arreter(db, "open");
    sqlite3_stmt* st =
        preparer(db, "SELECT deviceId, entrepriseId FROM lan_device_credentials WHERE secretHash = ? "
                     "AND revokedAtUtc IS NULL");
    int suivant = 0;
    for (auto _ : state) {
        g_nu.push_back(chronometrer([&] {
            for (int n = 0; n < appels; ++n) {
                const int i = (suivant++ * 7919) % credentials;
                // The hash was computed during the filling, so this loop pays for the lookup and
                // not for hashing.
                lierTexte(st, 1, s.hashes[i]);
                if (sqlite3_step(st) != SQLITE_ROW)
                    arreter(db, "credential absent");
                benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so the next hash could not be bound without this.
                sqlite3_reset(st);
            }
        }));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// The statement `authenticate` runs (the credential, its device's status and its establishments)
// through the C API alone, with the server connection's page cache: what the service adds over
// its own SQL.
void BM_BareJoinOfAuthenticate1000(benchmark::State& state) {
    Serveur& s = serveur();
    sqlite3* db = nullptr;
    if (sqlite3_open(s.chemin.toUtf8().constData(), &db) != SQLITE_OK)
        arreter(db, "open");
    // A negative cache_size counts KiB: 16 384 KiB is 16 MiB. It holds for this connection only,
    // so it is set on each open.
    sqlite3_exec(db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    // The inner join drops a credential whose device is not active. The LEFT JOIN keeps a device
    // without any grant, as one row with a NULL `etablissementId`.
    sqlite3_stmt* st =
        preparer(db, "SELECT c.deviceId, c.entrepriseId, e.etablissementId FROM lan_device_credentials c "
                     "JOIN lan_devices d ON d.deviceId = c.deviceId AND d.entrepriseId = c.entrepriseId "
                     "LEFT JOIN lan_device_establishments e ON e.deviceId = c.deviceId "
                     "AND e.entrepriseId = c.entrepriseId "
                     "WHERE c.secretHash = ? AND c.revokedAtUtc IS NULL AND d.status = 'active'");
    int suivant = 0;
    for (auto _ : state) {
        g_jointureNue.push_back(chronometrer([&] {
            for (int n = 0; n < appels; ++n) {
                const int i = (suivant++ * 7919) % credentials;
                lierTexte(st, 1, s.hashes[i]);
                while (sqlite3_step(st) == SQLITE_ROW)
                    benchmark::DoNotOptimize(sqlite3_column_int64(st, 2));
                sqlite3_reset(st);
            }
        }));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_IdentityCreationOnce(benchmark::State& state) {
    for (auto _ : state) {
        // A new folder, database and secret store, so that no identity from an earlier run can be
        // found and reused.
        QTemporaryDir dossier;
        LanServerDatabaseHelper helper(LanServerDatabaseHelper::pathIn(dossier.path()));
        helper.database();
        SecretStoreMemoire stockage;
        HorlogeSysteme horloge;
        LanSecurityService service(helper, stockage, horloge, SecureRandom::systeme());
        g_identiteMs =
            chronometrer([&] {
                service.initializeIdentity(entreprise, QStringLiteral("ZelVan Banc"),
                                           {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
            }) /
            1000.0;
    }
}

// Takes a copy, so sorting leaves the caller's samples in order. With 20 samples it returns index
// 10, the upper of the two middle values; with none, as when a filter leaves the benchmark out, it
// returns 0.
double mediane(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

BENCHMARK(BM_Authenticate1000Of10000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareSelectOfTheHash1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareJoinOfAuthenticate1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_IdentityCreationOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

ZELVAN_BANC_PRINCIPAL(lan_pairing_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double s = mediane(g_systeme);
    const double b = mediane(g_jointureNue);
    const double hash = mediane(g_nu);
    std::printf("identity creation (RSA-2048 key and certificate): %.1f ms\n", g_identiteMs);
    std::printf("authenticate x%d: %.1f us; bare join of authenticate: %.1f us; bare select of the hash "
                "alone: %.1f us (%.2f of it) (medians)\n",
                appels, s, b, hash, hash > 0 ? s / hash : 0.0);
    // The goal is judged against the join, not the SELECT of the hash alone: medians of 15 000 and
    // 10 000 us print 1.50. A join that was not run prints 0.00 instead of dividing by zero.
    std::printf("ratio lan_authenticate_vs_bare_select %.2f goal 1.5\n", b > 0 ? s / b : 0.0);
    return 0;
}
