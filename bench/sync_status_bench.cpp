// The synchronisation state the status chip reads, on a queue of 100 000 events and 1 000
// open conflicts, against the bare count queries it is made of; and the failure classifier on
// 10 000 messages against a bare loop of `contains` over the same fragments.
#include "banc.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/settings_store.h"
#include "security/auth_session_notifier.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvan;

namespace {

// Microseconds, in two pairs: the service's state and its bare queries, the classifier and its
// bare loop.
std::vector<double> g_etat, g_etatNu, g_classement, g_boucleNue;

// Answers yes to every permission and refuses nothing, so the settings service can be built and
// used without a signed-in user or stored rights.
class ToutAccorde : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return true; }
    void exiger(const QString&) override {}
};

// The order of the members is a rule. The services are built on the clock, the permissions, the
// session and the helper, and members are destroyed in reverse, so the services go first and the
// temporary folder last. The pointers are there because the services can only be made in the
// constructor's body, once the location is known.
struct BancEtat {
    QTemporaryDir dossier;
    HorlogeSysteme horloge;
    ToutAccorde autorisations;
    AuthSessionNotifier session;
    std::unique_ptr<DatabaseHelper> helper;
    std::unique_ptr<EnterpriseContextService> contexte;
    std::unique_ptr<SynchronisationSettingsService> reglages;
    std::unique_ptr<SynchronisationService> service;

    BancEtat() {
        // Both folders are placed under the temporary one, so the bench's files go away with it.
        DatabaseLocation location;
        location.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
        location.defaultFolder = dossier.filePath(QStringLiteral("default"));
        location.appData = std::optional<QString>{};
        helper = std::make_unique<DatabaseHelper>(location);
        contexte = std::make_unique<EnterpriseContextService>(*helper, session, horloge);
        auto db = helper->database();
        // The two functions capture the database handle by value, since the service may call them
        // after this constructor has returned and its local variable is gone.
        reglages = std::make_unique<SynchronisationSettingsService>(
            [db](const QString& cle) { return SettingsStore::lire(*db, cle); },
            [db](const QString& cle, const QString& v) {
                SettingsStore::ecrire(*db, cle, v, QStringLiteral("d"));
            },
            autorisations);
        // The device name matches the sourceDeviceId of the events inserted below.
        service = std::make_unique<SynchronisationService>(*helper, *contexte, *reglages,
                                                           [] { return QStringLiteral("appareil"); });
        // The mode is written straight into the settings table, before the first reading of the
        // state.
        db->execute(QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('synchronisation.mode.1.1', "
                                   "'hybride', 'd')"));
        // The rows below are inserted under the ids the context service gives, so that the service
        // and the bare queries look at the same ones.
        const auto [e, et] = contexte->exigerIdsAvecExecutor(*db);
        // Dealt out in turn over the 100 000 events: 50 001 synced, 16 667 pending, 16 666 in
        // error and 16 666 dead letters. Half of the queue is thus settled, and no event is being
        // processed.
        const QStringList statuts{QStringLiteral("synced"), QStringLiteral("synced"),
                                  QStringLiteral("synced"), QStringLiteral("pending"),
                                  QStringLiteral("error"),  QStringLiteral("deadLetter")};
        // All the rows go in one transaction; committing 101 001 inserts one by one would make the
        // preparation very long.
        db->transaction([&](DatabaseExecutor& tx) {
            for (int i = 0; i < 100000; ++i) {
                // Each event is moved i microseconds past the clock's reading, so the times spread
                // even when two readings fall on the same instant.
                const QString t = Horloge::texteUtc(horloge.maintenantMicros() + i);
                const QString statut = statuts.at(i % statuts.size());
                // Only events in error get a retry time; the others store NULL. The search for the
                // next retry therefore has 16 666 times to choose from.
                tx.rawInsert(
                    QStringLiteral(
                        "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, "
                        "status, attemptCount, createdAtUtc, updatedAtUtc, sourceDeviceId, "
                        "entrepriseId, etablissementId, localVersion, nextRetryAtUtc) VALUES (?, "
                        "'product', ?, 'update', '{}', ?, 0, ?, ?, 'appareil', ?, ?, 1, ?)"),
                    {QStringLiteral("ev-%1").arg(i), QStringLiteral("product-%1").arg(i), statut, t, t, e, et,
                     statut == QLatin1String("error") ? QVariant(t) : QVariant()});
            }
            // Every conflict is open and has its own key, so the count of open ones is 1 000.
            for (int i = 0; i < 1000; ++i)
                tx.rawInsert(
                    QStringLiteral("INSERT INTO sync_conflicts (conflictKey, entrepriseId, etablissementId, "
                                   "entityType, entityId, localVersion, serverVersion, localData, "
                                   "serverData, detectedAtUtc, status) VALUES (?, ?, ?, 'product', ?, 1, 2, "
                                   "'{}', '{}', 'd', 'open')"),
                    {QStringLiteral("k-%1").arg(i), e, et, QStringLiteral("product-%1").arg(i)});
            // The single context row, which the bare benchmark reads with its LIMIT 1.
            tx.rawInsert(
                QStringLiteral("INSERT INTO sync_context_state (entrepriseId, etablissementId, "
                               "lastSyncAtUtc, lastSuccessAtUtc, serverAvailable) VALUES (?, ?, ?, ?, 1)"),
                {e, et, horloge.texteUtc(), horloge.texteUtc()});
            return 0;
        });
        // Gathers the statistics SQLite uses to choose its indexes. It has to come after the
        // filling, as on empty tables it would tell the planner nothing of the real sizes.
        db->execute(QStringLiteral("ANALYZE"));
        // Kept for the bare queries, which bind them by hand.
        entreprise = e;
        etablissement = et;
    }
    qint64 entreprise = 0;
    qint64 etablissement = 0;
};

// The database is built at the first call and then shared by both state benchmarks, which only
// read it.
BancEtat& banc() {
    static BancEtat instance;
    return instance;
}

// Times the action alone, once per iteration, into the vector given by the caller. Whatever a
// benchmark prepares before calling it stays out of the figures.
template <typename Action>
void mesurer(benchmark::State& state, std::vector<double>& durees, Action&& action) {
    for (auto _ : state) {
        const auto debut = std::chrono::steady_clock::now();
        action();
        durees.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count());
    }
}

void BM_EtatActuel(benchmark::State& state) {
    BancEtat& b = banc();
    // DoNotOptimize keeps the compiler from dropping a result that nobody reads.
    mesurer(state, g_etat, [&] { benchmark::DoNotOptimize(b.service->etatActuel()); });
}

// The same figures by the bare count queries, one per status and one per table.
void BM_BareCounts(benchmark::State& state) {
    BancEtat& b = banc();
    auto db = b.helper->database();
    const QVariantList ids{b.entreprise, b.etablissement};
    mesurer(state, g_etatNu, [&] {
        // One query per status, synced being left out. No event has the processing status, so that
        // count is 0 but its query is still paid for. With the three reads that follow, an
        // iteration makes seven queries.
        for (const char* statut : {"pending", "processing", "error", "deadLetter"})
            benchmark::DoNotOptimize(
                db->scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entrepriseId = ? "
                                          "AND etablissementId = ? AND status = ?"),
                           {b.entreprise, b.etablissement, QString::fromLatin1(statut)}));
        benchmark::DoNotOptimize(
            db->firstRow(QStringLiteral("SELECT * FROM sync_context_state WHERE entrepriseId = ? "
                                        "AND etablissementId = ? LIMIT 1"),
                         ids));
        benchmark::DoNotOptimize(
            db->scalar(QStringLiteral("SELECT COUNT(*) FROM sync_conflicts WHERE entrepriseId = ? "
                                      "AND etablissementId = ? AND status = 'open'"),
                       ids));
        // MIN skips NULL and gives NULL when no event is in error; the query still returns one
        // row.
        benchmark::DoNotOptimize(
            db->scalar(QStringLiteral("SELECT MIN(nextRetryAtUtc) FROM sync_outbox WHERE "
                                      "entrepriseId = ? AND etablissementId = ? AND status = 'error'"),
                       ids));
    });
}

// Built once, outside the timing. The five models come round in turn, 2 000 messages each, and the
// number at the end makes every text different, so that remembering earlier texts could not
// shorten the work.
const QStringList& messages() {
    static const QStringList liste = [] {
        const QStringList modeles{
            QStringLiteral("Connection refused by 192.168.1.20:8787 after the TLS handshake"),
            QStringLiteral("Délai d’attente dépassé pendant l’envoi du lot"),
            QStringLiteral("HTTP 503 Service Unavailable"),
            QStringLiteral("Référence de stock inconnue : produit supprimé"),
            QStringLiteral("Host unreachable while reading the pull page"),
        };
        QStringList l;
        for (int i = 0; i < 10000; ++i)
            l << modeles.at(i % modeles.size()) + QStringLiteral(" #%1").arg(i);
        return l;
    }();
    return liste;
}

void BM_Classifier(benchmark::State& state) {
    const QStringList& l = messages();
    mesurer(state, g_classement, [&] {
        int n = 0;
        // The sum has no meaning as a figure; it makes the result depend on every call, so that
        // none can be optimised away.
        for (const QString& m : l)
            n += static_cast<int>(SyncFailureClassifier::classifyText(m));
        benchmark::DoNotOptimize(n);
    });
}

void BM_BareContainsLoop(benchmark::State& state) {
    // The fragments are in lower case and tried from first to last, so their order decides how
    // long a message takes. A stock reference stops at the first of the 23, a delay at the
    // eighteenth, HTTP 503 at the nineteenth. A refused connection or an unreachable host matches
    // none and pays for all of them, unless its number holds 503, as #5030 does.
    static const QStringList fragments = [] {
        QStringList f;
        for (const char* t : {"référence de stock",
                              "référence de lot",
                              "historique local incompatible",
                              "bootstrap requis",
                              "données locales",
                              "certificate",
                              "certificat",
                              "revoked",
                              "révoqu",
                              "unauthorized",
                              "authentification",
                              "credential",
                              "forbidden",
                              "non autorisé",
                              "conflict",
                              "conflit",
                              "timeout",
                              "délai",
                              "503",
                              "indisponible",
                              "format",
                              "contrat",
                              "schema"})
            f << QString::fromUtf8(t);
        return f;
    }();
    const QStringList& l = messages();
    mesurer(state, g_boucleNue, [&] {
        int n = 0;
        for (const QString& m : l) {
            // The messages begin with capitals while contains is case sensitive: without this
            // copy, "Délai" would not match "délai".
            const QString bas = m.toLower();
            int i = 0;
            for (; i < fragments.size(); ++i)
                if (bas.contains(fragments.at(i)))
                    break;
            // The position of the first match, or 23 when nothing matched. It is a position in the
            // list, not a failure kind, so this sum is not meant to equal the classifier's.
            n += i;
        }
        benchmark::DoNotOptimize(n);
    });
}

// Works on a copy, so the measurements keep their order. With 30 durations it returns the
// sixteenth smallest, with 20 the eleventh; with none it returns 0. A single slow iteration hardly
// moves it, as it would an average.
double mediane(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Prints both medians, then their quotient: 1 500 us against 1 000 us gives 1.50. The test on b
// avoids a division by zero when the bare benchmark did not run.
void ratio(const char* nom, const std::vector<double>& systeme, const std::vector<double>& base,
           const char* but) {
    const double s = mediane(systeme);
    const double b = mediane(base);
    std::printf("%s: %.1f us; bare: %.1f us (medians)\n", nom, s, b);
    std::printf("ratio %s %.2f goal %s\n", nom, b > 0 ? s / b : 0.0, but);
}

} // namespace

// These benchmarks only read their data, so the counts set how many durations the medians rest on,
// not the state of the store.
BENCHMARK(BM_EtatActuel)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_BareCounts)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Classifier)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareContainsLoop)->Unit(benchmark::kMillisecond)->Iterations(20);

ZELVAN_BANC_PRINCIPAL(sync_status_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Fills the database before any benchmark starts, so the long preparation does not fall inside
    // the first one. It is paid even when only the classifier is asked for.
    banc();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Must follow the run, as the vectors are empty before it.
    ratio("sync_state_vs_bare_counts", g_etat, g_etatNu, "1.5");
    ratio("failure_classifier_vs_bare_loop", g_classement, g_boucleNue, "1.5");
    return 0;
}
