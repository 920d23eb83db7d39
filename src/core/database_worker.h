#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace zelvan {

// The one thread on which the program's statements run. Services stay plain synchronous
// functions: a page hands a whole service call to this thread (through BackgroundTask) and
// gets its result back on the UI thread, so that the window never waits for a read. Tasks
// run one after the other, in the order they were posted, which is also what serialises
// the pages' calls on the one connection.
//
// Code that is not the UI of a running program (the services' tests, a benchmark's
// set-up, a tool) may still call services on its own thread: the connection's lock keeps
// them apart from the worker.
class DatabaseWorker {
public:
    DatabaseWorker();
    // Runs what is still queued, then stops the thread.
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    // The process's worker, created on the first call (start-up makes that call before the
    // first database access) and shared by every later one.
    static DatabaseWorker& partage();

    // Queues `tache`; it must not throw (what it throws is logged and dropped).
    void poster(std::function<void()> tache);

    // Runs `action` on the worker and waits for it: its result, or its failure rethrown
    // here. Meant for start-up, before any window exists, and for tests; a page never
    // waits. Called on the worker itself, it runs at once.
    template <typename Action> auto executer(Action&& action) -> std::invoke_result_t<Action>;

    // Returns once every task posted before the call has run (the end of a test, the
    // closing of the composition root, whose services the tasks use).
    void attendreInactivite();

    bool estCourant() const { return std::this_thread::get_id() == m_id; }

    // In builds with assertions, a statement run on the UI thread of a running program
    // (the thread of a QApplication) stops the program with a message naming it, so that a
    // page that forgot to go through the worker is caught by its first test. Off until a
    // program turns it on.
    static void interdireThreadUi(bool interdit);
    static bool threadUiInterdit();
    // Stops the program when the rule above is on and `instruction` is about to run on the
    // UI thread; nothing in builds without assertions.
    static void verifierHorsThreadUi(const QString& instruction);

private:
    void boucle();

    std::mutex m_mutex;
    std::condition_variable m_reveil;
    std::deque<std::function<void()>> m_file;
    bool m_arret = false;
    std::thread m_thread;
    std::thread::id m_id;
};

template <typename Action> auto DatabaseWorker::executer(Action&& action) -> std::invoke_result_t<Action> {
    using Resultat = std::invoke_result_t<Action>;
    if (estCourant()) {
        return action();
    }
    // Shared: the caller may wake and leave while the worker is still inside set_value.
    auto promesse = std::make_shared<std::promise<Resultat>>();
    std::future<Resultat> futur = promesse->get_future();
    poster([promesse, &action] {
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
    });
    return futur.get();
}

} // namespace zelvan
