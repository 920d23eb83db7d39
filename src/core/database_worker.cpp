#include "core/database_worker.h"

#include "core/evenements_en_cours.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <atomic>

namespace zelvan {

namespace {
std::atomic<bool> g_threadUiInterdit{false};
} // namespace

DatabaseWorker::DatabaseWorker() {
    m_thread = std::thread([this] { boucle(); });
    m_id = m_thread.get_id();
}

DatabaseWorker::~DatabaseWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_arret = true;
    }
    m_reveil.notify_all();
    m_thread.join();
}

DatabaseWorker& DatabaseWorker::partage() {
    static DatabaseWorker worker;
    return worker;
}

void DatabaseWorker::poster(std::function<void()> tache) {
    {
        std::lock_guard lock(m_mutex);
        m_file.push_back(std::move(tache));
    }
    m_reveil.notify_one();
}

void DatabaseWorker::attendreInactivite() {
    if (estCourant()) {
        return;
    }
    // A marker task: once it has run, everything queued before it has too.
    executer([] {});
}

void DatabaseWorker::boucle() {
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
        } catch (const std::exception& erreur) {
            qWarning().noquote() << "[base] Tâche en échec :" << erreur.what();
        } catch (...) {
            qWarning().noquote() << "[base] Tâche en échec.";
        }
        // Destroyed here, outside the lock: what it captured may post again.
        tache = nullptr;
        lock.lock();
    }
}

void DatabaseWorker::interdireThreadUi(bool interdit) {
    g_threadUiInterdit.store(interdit);
}

namespace {
thread_local int t_profondeurEvenements = 0;
} // namespace

void EvenementsEnCours::entrer() {
    ++t_profondeurEvenements;
}

void EvenementsEnCours::sortir() {
    --t_profondeurEvenements;
}

int EvenementsEnCours::profondeur() {
    return t_profondeurEvenements;
}

bool DatabaseWorker::threadUiInterdit() {
    return g_threadUiInterdit.load();
}

void DatabaseWorker::verifierHorsThreadUi(const QString& instruction) {
#ifndef NDEBUG
    if (!g_threadUiInterdit.load(std::memory_order_relaxed)) {
        return;
    }
    const QCoreApplication* application = QCoreApplication::instance();
    // Only the window's thread: a service's test runs on the main thread of a bare
    // QCoreApplication, where waiting is harmless.
    if (!application || QThread::currentThread() != application->thread() ||
        !application->inherits("QApplication")) {
        return;
    }
    // Outside every event delivery: start-up before the event loop, or a test setting up its
    // data; what a page does in answer to an event always runs inside one.
    if (EvenementsEnCours::profondeur() == 0) {
        return;
    }
    qFatal("Instruction SQL sur le thread de l'interface : \"%s\". Une page appelle ses services par "
           "BackgroundTask, qui les exécute sur le thread de la base.",
           qPrintable(instruction.simplified().left(300)));
#else
    Q_UNUSED(instruction);
#endif
}

} // namespace zelvan
