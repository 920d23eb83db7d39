#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

namespace zelvan {

// The principal device's server thread: a QThread with its own event loop, where the listener
// lives and where the answers of the server database's worker come back. Nothing of the server
// runs on the window's thread, so a push from another till never delays the local checkout.
class SyncServerThread {
public:
    SyncServerThread();
    // Stops the event loop and waits for the thread.
    ~SyncServerThread();
    SyncServerThread(const SyncServerThread&) = delete;
    SyncServerThread& operator=(const SyncServerThread&) = delete;

    // An object living on the thread: the context of continuations and queued calls.
    QObject* contexte() const { return m_contexte.get(); }
    QThread& thread() { return m_thread; }

    // Runs `travail` on the thread without waiting.
    void poster(std::function<void()> travail);
    // Runs `travail` on the thread and waits for it (tools and tests; never from the thread
    // itself).
    void executer(const std::function<void()>& travail);

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_contexte;
};

} // namespace zelvan
