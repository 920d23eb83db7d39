// One worker per database file, deadlines and cancellation, on the program's own workers:
// - the checkout's product load (100 000 products, on the business worker) while a second
//   worker runs 2-second write transactions on another file, against the same load alone;
// - a read of 1 000 000 movements cancelled once its first page has come back (the newer
//   request arrives), until its task ends, against the time of that first page alone;
// - 10 000 empty tasks posted as records (deadline, cancellation, refusal) and waited for,
//   against 10 000 bare std::function on a queue of the same design without the record.
#include "app/application_services.h"
#include "banc.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "core/database_connection.h"
#include "core/database_worker.h"

#include "banc_donnees.h"
#include "releve_ratios.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

constexpr int kProduitsBancWorkers = 100'000;
constexpr int kMouvementsBancWorkers = 1'000'000;
constexpr int kPageMouvementsBancWorkers = 50;
constexpr int kTachesVidesBancWorkers = 10'000;

const QString kLectureMouvementsBancWorkers =
    QStringLiteral("SELECT id, produitId, produitNom, typeMouvement, quantiteX2, stockAvantX2, stockApresX2, "
                   "dateMouvement, reference, utilisateur FROM mouvements_stock ORDER BY id DESC");

std::unique_ptr<BancDonnees> g_bancWorkers;

BancDonnees& bancWorkers() {
    if (!g_bancWorkers) {
        Volumes v;
        v.produits = kProduitsBancWorkers;
        v.mouvementsStock = kMouvementsBancWorkers;
        g_bancWorkers = std::make_unique<BancDonnees>(v);
        g_bancWorkers->connecter({QStringLiteral("produits.voir"), QStringLiteral("ventes.creer"),
                                  QStringLiteral("mouvements.voir")});
    }
    return *g_bancWorkers;
}

DatabaseWorker& workerMetierBanc() {
    return bancWorkers().services().workerMetier();
}

// The checkout's read, as its page hands it to the business worker.
void chargerProduitsCaisse() {
    ProduitService& produits = bancWorkers().services().catalogue().produits();
    const QList<Produit> lus =
        workerMetierBanc().executer([&produits] { return produits.recupererProduits(); });
    benchmark::DoNotOptimize(lus.size());
}

void BM_ChargementCaisseSeul(benchmark::State& state) {
    // The data seeded and read once before the measure, as the other side finds them.
    chargerProduitsCaisse();
    for (auto _ : state) {
        chargerProduitsCaisse();
    }
}

// Another database file with its own worker, as the server's will be, writing without pause
// in transactions of two seconds each.
struct AutreFichierEnEcriture {
    QTemporaryDir dossier;
    DatabaseWorker worker;
    std::atomic<bool> arret{false};
    std::atomic<qint64> transactions{0};
    std::promise<void> demarre;

    AutreFichierEnEcriture() {
        auto connexion = std::make_shared<DatabaseConnection>(dossier.filePath(QStringLiteral("serveur.db")));
        connexion->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        connexion->execute(QStringLiteral("PRAGMA synchronous = FULL"));
        connexion->execute(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS requetes (id INTEGER PRIMARY KEY, corps TEXT NOT NULL)"));
        worker.poster([this, connexion] {
            bool signale = false;
            while (!arret.load()) {
                connexion->transaction([&](DatabaseExecutor& txn) {
                    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    if (!signale) {
                        demarre.set_value();
                        signale = true;
                    }
                    qint64 n = 0;
                    while (std::chrono::steady_clock::now() < fin && !arret.load()) {
                        txn.rawInsert(QStringLiteral("INSERT INTO requetes (corps) VALUES (?)"),
                                      {QStringLiteral("requête de caisse n°%1").arg(++n)});
                    }
                });
                ++transactions;
            }
        });
        demarre.get_future().wait();
    }
    ~AutreFichierEnEcriture() {
        arret = true;
        worker.attendreInactivite();
    }
};

void BM_ChargementCaisseAcoteAutreWorker(benchmark::State& state) {
    chargerProduitsCaisse();
    AutreFichierEnEcriture autre;
    for (auto _ : state) {
        chargerProduitsCaisse();
    }
    state.counters["transactions_2s"] = benchmark::Counter(static_cast<double>(autre.transactions.load()));
}

// The first page alone, read as the cancelled read below reads its rows.
void BM_PremierePageMouvements(benchmark::State& state) {
    auto db = bancWorkers().services().database().database();
    const QString sql =
        kLectureMouvementsBancWorkers + QStringLiteral(" LIMIT %1").arg(kPageMouvementsBancWorkers);
    for (auto _ : state) {
        qint64 somme = workerMetierBanc().executer([&] {
            qint64 s = 0;
            db->rawQueryEach(sql, {},
                             [&](const SqlRowView& ligne) { s += ligne.integer(0) + ligne.text(2).size(); });
            return s;
        });
        benchmark::DoNotOptimize(somme);
    }
}

// The whole read posted as a task record; once its first page has come back, the sender
// (here the benchmark's thread, as the UI thread would) cancels it and waits for its end.
void BM_LectureAnnuleeApresPremierePage(benchmark::State& state) {
    auto db = bancWorkers().services().database().database();
    qint64 lignesLues = 0;
    qint64 interrompues = 0;
    for (auto _ : state) {
        auto annulation = std::make_shared<std::atomic<bool>>(false);
        auto premierePage = std::make_shared<std::promise<void>>();
        auto fin = std::make_shared<std::promise<bool>>();
        auto lues = std::make_shared<qint64>(0);
        TacheBase tache;
        tache.annulation = annulation;
        tache.travail = [db, premierePage, fin, lues] {
            bool interrompue = false;
            qint64 s = 0;
            try {
                db->rawQueryEach(kLectureMouvementsBancWorkers, {}, [&](const SqlRowView& ligne) {
                    s += ligne.integer(0) + ligne.text(2).size();
                    if (++*lues == kPageMouvementsBancWorkers) {
                        premierePage->set_value();
                    }
                });
            } catch (const TacheAbandonneeException&) {
                interrompue = true;
            }
            benchmark::DoNotOptimize(s);
            fin->set_value(interrompue);
        };
        tache.nonExecutee = [fin](TacheAbandonneeException::Raison) { fin->set_value(false); };
        workerMetierBanc().poster(std::move(tache));
        premierePage->get_future().wait();
        annulation->store(true);
        interrompues += fin->get_future().get() ? 1 : 0;
        lignesLues += *lues;
    }
    if (interrompues != static_cast<qint64>(state.iterations())) {
        state.SkipWithError("une lecture annulée est allée à son terme");
    }
    state.counters["lignes_lues"] =
        benchmark::Counter(static_cast<double>(lignesLues) / static_cast<double>(state.iterations()));
}

// The worker's former queue: the same thread, lock and deque, holding bare std::function.
class FileNueBancWorkers {
public:
    FileNueBancWorkers() : m_thread([this] { boucle(); }) {}
    ~FileNueBancWorkers() {
        {
            std::lock_guard lock(m_mutex);
            m_arret = true;
        }
        m_reveil.notify_all();
        m_thread.join();
    }
    void poster(std::function<void()> tache) {
        {
            std::lock_guard lock(m_mutex);
            m_file.push_back(std::move(tache));
        }
        m_reveil.notify_one();
    }
    void attendreInactivite() {
        std::promise<void> fait;
        poster([&fait] { fait.set_value(); });
        fait.get_future().wait();
    }

private:
    void boucle() {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_reveil.wait(lock, [this] { return m_arret || !m_file.empty(); });
            if (m_file.empty()) {
                return;
            }
            std::function<void()> tache = std::move(m_file.front());
            m_file.pop_front();
            lock.unlock();
            try {
                tache();
            } catch (...) {
            }
            tache = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_reveil;
    std::deque<std::function<void()>> m_file;
    bool m_arret = false;
    std::thread m_thread;
};

void BM_TachesVidesNues(benchmark::State& state) {
    FileNueBancWorkers file;
    std::atomic<int> faites{0};
    for (auto _ : state) {
        for (int i = 0; i < kTachesVidesBancWorkers; ++i) {
            file.poster([&faites] { faites.fetch_add(1, std::memory_order_relaxed); });
        }
        file.attendreInactivite();
    }
    benchmark::DoNotOptimize(faites.load());
}

// Each task carries its own cancellation flag, kept by its sender, as a last-request-wins
// read does (one flag per request). One flag shared by the 10 000 tasks would have both
// threads change its one count of owners at every task, a contention no sender makes, which
// measured that cache line's travels between the two cores more than the record.
void BM_TachesVidesEnregistrements(benchmark::State& state) {
    DatabaseWorker worker;
    std::atomic<int> faites{0};
    std::vector<AnnulationTache> annulations;
    annulations.reserve(kTachesVidesBancWorkers);
    for (auto _ : state) {
        state.PauseTiming();
        annulations.clear();
        for (int i = 0; i < kTachesVidesBancWorkers; ++i) {
            annulations.push_back(std::make_shared<std::atomic<bool>>(false));
        }
        state.ResumeTiming();
        const auto echeance = TacheBase::Horloge::now() + std::chrono::seconds(20);
        for (int i = 0; i < kTachesVidesBancWorkers; ++i) {
            TacheBase tache;
            tache.travail = [&faites] { faites.fetch_add(1, std::memory_order_relaxed); };
            tache.echeance = echeance;
            tache.annulation = annulations[static_cast<std::size_t>(i)];
            tache.nonExecutee = [](TacheAbandonneeException::Raison) {};
            worker.poster(std::move(tache));
        }
        worker.attendreInactivite();
    }
    benchmark::DoNotOptimize(faites.load());
}

} // namespace

BENCHMARK(BM_ChargementCaisseSeul)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ChargementCaisseAcoteAutreWorker)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PremierePageMouvements)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_LectureAnnuleeApresPremierePage)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
// Two threads handing tasks over follow whatever else the machine runs: the figure is the
// median of repetitions of both sides run in a shuffled order (see `main`), so that a busy
// spell falls on both alike rather than on whichever side ran during it.
BENCHMARK(BM_TachesVidesNues)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_TachesVidesEnregistrements)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);

ZELVAN_BANC_PRINCIPAL(database_workers_bench) {
    QCoreApplication application(argc, argv);
    // Only the benchmarks with repetitions are shuffled. A flag given on the command line wins.
    std::vector<char*> arguments(argv, argv + argc);
    char entrelacer[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, entrelacer);
    int nombre = static_cast<int>(arguments.size());
    benchmark::Initialize(&nombre, arguments.data());
    ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    g_bancWorkers.reset();
    releve.ratio("checkout_load_beside_other_worker_vs_alone", "BM_ChargementCaisseAcoteAutreWorker",
                 "BM_ChargementCaisseSeul", "1.2");
    releve.ratio("cancelled_read_vs_first_page", "BM_LectureAnnuleeApresPremierePage",
                 "BM_PremierePageMouvements", "2");
    releve.ratio("worker_task_record_vs_bare", "BM_TachesVidesEnregistrements", "BM_TachesVidesNues", "1.3");
    return 0;
}
