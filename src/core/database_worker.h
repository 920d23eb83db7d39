#pragma once

#include "core/tache_base.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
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
//
// Its places are raw storage: an entry is constructed into its place and destroyed when it
// leaves, never assigned over a former one. Assigning reads the place first (a moved-from
// record still has fields to release), and a place was last written by the other thread: the
// sender would wait for that memory at every task, where a construction only writes it.
template <typename T> class FileCirculaire {
public:
    FileCirculaire() = default;
    FileCirculaire(const FileCirculaire&) = delete;
    FileCirculaire& operator=(const FileCirculaire&) = delete;
    ~FileCirculaire() {
        while (!empty()) {
            pop_front();
        }
    }

    bool empty() const { return m_taille == 0; }
    std::size_t size() const { return m_taille; }
    std::size_t capacite() const { return m_capacite; }
    T& front() { return *place(m_debut); }
    // The entry `rang` places behind the front (below `size()`).
    T& operator[](std::size_t rang) { return *place((m_debut + rang) & (m_capacite - 1)); }
    void pop_front() {
        std::destroy_at(place(m_debut));
        avancer();
    }
    // Moves the front entry out and drops it from the queue.
    T extraire() {
        T* entree = place(m_debut);
        T valeur = std::move(*entree);
        std::destroy_at(entree);
        avancer();
        return valeur;
    }
    // Drops the front entry from the queue without moving nor destroying it: it stays in its
    // place for the caller to use, then destroy (std::destroy_at), before anything is added to
    // the queue, which may wrap round onto that place, grow, or hand its buffer over.
    T* detacher() {
        T* entree = place(m_debut);
        avancer();
        return entree;
    }
    template <typename... Arguments> void emplace_back(Arguments&&... arguments) {
        if (m_taille == m_capacite) {
            grandir();
        }
        std::construct_at(place((m_debut + m_taille) & (m_capacite - 1)),
                          std::forward<Arguments>(arguments)...);
        ++m_taille;
    }
    void push_back(T&& valeur) { emplace_back(std::move(valeur)); }
    // Exchanges the two queues' entries and buffers, without moving an entry.
    void swap(FileCirculaire& autre) noexcept {
        m_cases.swap(autre.m_cases);
        std::swap(m_capacite, autre.m_capacite);
        std::swap(m_debut, autre.m_debut);
        std::swap(m_taille, autre.m_taille);
    }
    // Gives the buffer back when the queue is empty.
    void liberer() {
        if (m_taille == 0) {
            m_cases.reset();
            m_capacite = 0;
            m_debut = 0;
        }
    }

private:
    struct alignas(T) Case {
        std::byte octets[sizeof(T)];
    };

    T* place(std::size_t position) { return std::launder(reinterpret_cast<T*>(m_cases[position].octets)); }
    void avancer() {
        m_debut = (m_debut + 1) & (m_capacite - 1);
        --m_taille;
    }
    void grandir() {
        // A power of two, so that a position wraps with a mask. Left unwritten until used.
        const std::size_t capacite = m_capacite == 0 ? 16 : 2 * m_capacite;
        auto cases = std::make_unique_for_overwrite<Case[]>(capacite);
        for (std::size_t i = 0; i < m_taille; ++i) {
            T* ancienne = place((m_debut + i) & (m_capacite - 1));
            std::construct_at(std::launder(reinterpret_cast<T*>(cases[i].octets)), std::move(*ancienne));
            std::destroy_at(ancienne);
        }
        m_cases = std::move(cases);
        m_capacite = capacite;
        m_debut = 0;
    }

    std::unique_ptr<Case[]> m_cases;
    std::size_t m_capacite = 0;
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
    // itself, whose running task is the caller), the tasks the worker had already taken along
    // with the running one being refused before it returns; `reprendre` lets tasks run again.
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
    static_assert(std::is_nothrow_move_constructible_v<Entree>);
    void boucle();
    // Runs (or refuses) an entry the worker took, where it lies, then destroys it.
    void executerEnPlace(Entree& entree);
    void empiler(TacheBase&& tache, bool marqueur);
    static void executerTache(TacheBase& tache, bool refusee);

    // The members are grouped by who writes them: two threads writing one cache line each at
    // every task would hand the line to each other every time.
    static constexpr std::size_t kLigneCache = 64;

    // What a sender writes at every task, under the lock.
    mutable std::mutex m_mutex;
    std::condition_variable m_reveil;
    // What the senders post to.
    FileCirculaire<Entree> m_file;
    bool m_arret = false;
    // The worker waits for a task (so a new one must wake it); a batch is being run, which
    // the maintenance waits for the end of (the tasks of it that come up after the hold are
    // only refused); how many wait for that end. Read under the lock, so that no
    // notification is sent for nobody.
    bool m_endormi = false;
    bool m_tacheEnCours = false;
    int m_attentesFinTache = 0;

    // Read by both threads at every task, seldom written: as each task comes up, without the
    // lock, so that a maintenance that begins in the middle of a batch refuses the rest of it.
    alignas(kLigneCache) std::atomic<bool> m_suspendu{false};

    // The worker's own: the entries it took from `m_file` in one go, run one after the other
    // without the lock, each in its place (so nothing is added to it before the batch is
    // done). Every entry here was posted before every entry still in `m_file`.
    alignas(kLigneCache) FileCirculaire<Entree> m_lot;
    std::condition_variable m_tacheFinie;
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
