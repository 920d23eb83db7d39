#pragma once

#include "core/tache_base.h"

#include <QString>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zelvan {

// The thread on which the statements of one database file run: the composition root owns one
// per file (the business database's, and later the server's), each handed to the file's
// DatabaseHelper. Services stay plain synchronous functions: a page hands a whole service call
// to the business worker (through BackgroundTask) and gets its result back on the UI thread, so
// that the window never waits for a read. Tasks run one after the other, in the order they were
// posted, which is also what serialises the calls on the file's one connection.
//
// A task is a record (TacheBase): the worker starts none that was cancelled or whose deadline
// has passed, and the connection stops a running statement between two steps when either
// comes to hold. A maintenance (ArretBase) suspends the worker: the tasks posted meanwhile are
// refused with its sentence.
//
// Code that is not the UI of a running program (the services' tests, a benchmark's
// set-up, a tool) may still call services on its own thread: the connection's lock keeps
// them apart from the worker.
// The worker's queue: one ring of entries that grows by doubling. A std::deque of records
// of this size allocates a block every four tasks on the sender's thread and frees it on the
// worker's, so that a burst paid the allocator, and the cross-thread frees, as much as the
// queue itself; the ring allocates only when it grows, and gives a large buffer back only
// when told to (the worker does once it has stayed idle).
template <typename T> class FileCirculaire {
public:
    bool empty() const { return m_taille == 0; }
    std::size_t size() const { return m_taille; }
    std::size_t capacite() const { return m_cases.size(); }
    T& front() { return m_cases[m_debut]; }
    // The front entry is left as a default one (its record was moved out, or is dropped here).
    void pop_front() {
        m_cases[m_debut] = T{};
        m_debut = (m_debut + 1) & (m_cases.size() - 1);
        --m_taille;
    }
    // Moves the front entry out and drops it from the queue. The slot is left as the move
    // leaves it (a moved-from record holds no work), and the next entry written there replaces
    // it: nothing is constructed nor written for it under the queue's lock.
    T extraire() {
        T valeur = std::move(m_cases[m_debut]);
        m_debut = (m_debut + 1) & (m_cases.size() - 1);
        --m_taille;
        return valeur;
    }
    void push_back(T&& valeur) {
        if (m_taille == m_cases.size()) {
            grandir();
        }
        m_cases[(m_debut + m_taille) & (m_cases.size() - 1)] = std::move(valeur);
        ++m_taille;
    }
    // Gives the buffer back when the queue is empty.
    void liberer() {
        if (m_taille == 0) {
            std::vector<T>().swap(m_cases);
            m_debut = 0;
        }
    }

private:
    void grandir() {
        // A power of two, so that a position wraps with a mask.
        std::vector<T> cases(m_cases.empty() ? 16 : 2 * m_cases.size());
        for (std::size_t i = 0; i < m_taille; ++i) {
            cases[i] = std::move(m_cases[(m_debut + i) & (m_cases.size() - 1)]);
        }
        m_cases.swap(cases);
        m_debut = 0;
    }

    std::vector<T> m_cases;
    std::size_t m_debut = 0;
    std::size_t m_taille = 0;
};

class DatabaseWorker {
public:
    DatabaseWorker();
    // Runs what is still queued, then stops the thread.
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    // Queues a task without deadline nor cancellation; it must not throw (what it throws is
    // logged and dropped). Refused while a maintenance holds the worker.
    void poster(std::function<void()> tache);
    // Queues a task record. Refused at once (its `nonExecutee` on the calling thread) while a
    // maintenance holds the worker; cancelled or out of time, it is not run
    // (`nonExecutee` on the worker).
    void poster(TacheBase tache);

    // Runs `action` on the worker and waits for it: its result, or its failure rethrown
    // here (TacheAbandonneeException when it did not run or was stopped). Meant for
    // start-up, before any window exists, for tools and for tests; a page never waits: in
    // builds with assertions, with the UI-thread rule on, a call from the window's thread
    // inside an event delivery stops the program. Called on the worker itself, it runs at once.
    template <typename Action> auto executer(Action&& action) -> std::invoke_result_t<Action>;
    template <typename Action>
    auto executer(Action&& action, std::optional<TacheBase::Horloge::time_point> echeance,
                  AnnulationTache annulation = {}) -> std::invoke_result_t<Action>;

    // Returns once every task posted before the call has run (the end of a test, the
    // closing of the composition root, whose services the tasks use).
    void attendreInactivite();

    bool estCourant() const { return std::this_thread::get_id() == m_id; }

    // Called on the worker from inside one of its tasks: runs there and then the tasks queued
    // before the call, in their order, up to the first idle marker, so that a long task (an
    // online backup) lets the sales posted meanwhile through between two of its steps. Never
    // nested; nothing on another thread.
    void cederTachesEnAttente();

    // Why the task running on the calling thread should stop (its cancellation set, its
    // deadline passed); nothing outside a worker's task. Read by the connection between
    // two steps of a statement.
    static std::optional<TacheAbandonneeException::Raison> abandonTacheCourante();

    // The maintenance's hold. From `suspendre` on, tasks are refused with
    // TacheAbandonneeException::Raison::Maintenance, those already queued included as they
    // come up; `attendreTacheEnCours` returns once none is running (at once on the worker
    // itself, whose running task is the caller); `reprendre` lets tasks run again.
    void suspendre();
    void attendreTacheEnCours();
    void reprendre();
    bool estSuspendu() const;

    // In builds with assertions, a statement run on the UI thread of a running program
    // (the thread of a QApplication) inside an event delivery stops the program with a
    // message naming it, and so does a synchronous call of a worker there, so that a page
    // that forgot to go through the worker is caught. Off until a program turns it on (the
    // program's Debug build and the page suites do).
    static void interdireThreadUi(bool interdit);
    static bool threadUiInterdit();
    // Stops the program when the rule above is on and `instruction` is about to run on the
    // UI thread; nothing in builds without assertions.
    static void verifierHorsThreadUi(const QString& instruction);

private:
    struct Entree {
        TacheBase tache;
        // The idle marker passes a maintenance's hold.
        bool marqueur = false;
    };
    void boucle();
    void empiler(TacheBase&& tache, bool marqueur);
    static void executerTache(TacheBase& tache, bool refusee);

    mutable std::mutex m_mutex;
    std::condition_variable m_reveil;
    std::condition_variable m_tacheFinie;
    FileCirculaire<Entree> m_file;
    bool m_arret = false;
    bool m_suspendu = false;
    bool m_tacheEnCours = false;
    // The worker waits for a task (so a new one must wake it); how many wait for the running
    // task's end. Both read under the lock, so that no notification is sent for nobody.
    bool m_endormi = false;
    int m_attentesFinTache = 0;
    std::thread m_thread;
    std::thread::id m_id;
};

template <typename Action> auto DatabaseWorker::executer(Action&& action) -> std::invoke_result_t<Action> {
    return executer(std::forward<Action>(action), std::nullopt, {});
}

template <typename Action>
auto DatabaseWorker::executer(Action&& action, std::optional<TacheBase::Horloge::time_point> echeance,
                              AnnulationTache annulation) -> std::invoke_result_t<Action> {
    using Resultat = std::invoke_result_t<Action>;
    if (estCourant()) {
        return action();
    }
    verifierHorsThreadUi(QStringLiteral("DatabaseWorker::executer"));
    // Shared: the caller may wake and leave while the worker is still inside set_value.
    auto promesse = std::make_shared<std::promise<Resultat>>();
    std::future<Resultat> futur = promesse->get_future();
    TacheBase tache;
    tache.echeance = echeance;
    tache.annulation = std::move(annulation);
    tache.travail = [promesse, &action] {
        try {
            if constexpr (std::is_void_v<Resultat>) {
                action();
                promesse->set_value();
            } else {
                promesse->set_value(action());
            }
        } catch (...) {
            promesse->set_exception(std::current_exception());
        }
    };
    tache.nonExecutee = [promesse](TacheAbandonneeException::Raison raison) {
        promesse->set_exception(std::make_exception_ptr(TacheAbandonneeException(raison)));
    };
    poster(std::move(tache));
    return futur.get();
}

} // namespace zelvan
