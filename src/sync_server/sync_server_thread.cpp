/*
 * Runs functions on a dedicated thread by queuing them to an object that lives there; the blocking
 * call is a queued one whose end, or failure, comes back through a future.
 */
#include "sync_server/sync_server_thread.h"

#include <QMetaObject>
#include <exception>
#include <future>

namespace zelvan {

SyncServerThread::SyncServerThread() : m_contexte(std::make_unique<QObject>()) {
    m_thread.setObjectName(QStringLiteral("serveur-sync"));
    m_contexte->moveToThread(&m_thread);
    m_thread.start();
}

SyncServerThread::~SyncServerThread() {
    // The context belongs to the thread: it is deleted there, before the loop ends.
    QObject* contexte = m_contexte.release();
    QMetaObject::invokeMethod(
        contexte, [contexte] { delete contexte; }, Qt::QueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void SyncServerThread::poster(std::function<void()> travail) {
    QMetaObject::invokeMethod(m_contexte.get(), std::move(travail), Qt::QueuedConnection);
}

void SyncServerThread::executer(const std::function<void()>& travail) {
    std::promise<void> fin;
    auto attente = fin.get_future();
    // The captures by reference stay valid because get() below holds this frame until the promise
    // is settled. An exception from travail is rethrown there, on the calling thread.
    poster([&] {
        try {
            travail();
            fin.set_value();
        } catch (...) {
            fin.set_exception(std::current_exception());
        }
    });
    attente.get();
}

} // namespace zelvan
