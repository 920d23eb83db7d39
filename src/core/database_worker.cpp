#include "core/database_worker.h"

#include "core/evenements_en_cours.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

namespace zelvan {

namespace {
std::atomic<bool> g_threadUiInterdit{false};
} // namespace

namespace {
// The task the calling thread's worker is running; null elsewhere.
thread_local const TacheBase* t_tacheCourante = nullptr;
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

void DatabaseWorker::poster(std::function<void()> tache) {
    TacheBase enregistrement;
    enregistrement.travail = std::move(tache);
    empiler(std::move(enregistrement), false);
}

void DatabaseWorker::poster(TacheBase tache) {
    empiler(std::move(tache), false);
}

// The record is moved once, into its place in the queue: the lock is held for that move alone.
void DatabaseWorker::empiler(TacheBase&& tache, bool marqueur) {
    bool enFile = false;
    bool reveiller = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_suspendu.load(std::memory_order_relaxed) || marqueur) {
            m_file.emplace_back(std::move(tache), marqueur);
            enFile = true;
            // A worker busy with the tasks before this one takes it without being woken.
            reveiller = m_endormi;
            // One wake-up is enough: the tasks posted while it wakes find it awake.
            m_endormi = false;
        }
    }
    if (enFile) {
        if (reveiller) {
            m_reveil.notify_one();
        }
        return;
    }
    // Refused here rather than behind the maintenance, which may be the task running now: the
    // sender hears of it at once.
    executerTache(tache, true);
}

void DatabaseWorker::attendreInactivite() {
    if (estCourant()) {
        return;
    }
    // A marker task: once it has run, everything queued before it has too.
    auto fait = std::make_shared<std::promise<void>>();
    std::future<void> futur = fait->get_future();
    TacheBase marqueur;
    marqueur.travail = [fait] { fait->set_value(); };
    empiler(std::move(marqueur), true);
    futur.wait();
}

std::optional<TacheAbandonneeException::Raison> DatabaseWorker::abandonTacheCourante() {
    const TacheBase* tache = t_tacheCourante;
    return tache ? tache->abandon() : std::nullopt;
}

void DatabaseWorker::suspendre() {
    std::lock_guard lock(m_mutex);
    m_suspendu.store(true, std::memory_order_release);
}

void DatabaseWorker::attendreTacheEnCours() {
    if (estCourant()) {
        return;
    }
    std::unique_lock lock(m_mutex);
    ++m_attentesFinTache;
    m_tacheFinie.wait(lock, [this] { return !m_tacheEnCours; });
    --m_attentesFinTache;
}

void DatabaseWorker::reprendre() {
    {
        std::lock_guard lock(m_mutex);
        m_suspendu.store(false, std::memory_order_release);
    }
    m_reveil.notify_all();
}

bool DatabaseWorker::estSuspendu() const {
    return m_suspendu.load(std::memory_order_acquire);
}

void DatabaseWorker::executerTache(TacheBase& tache, bool refusee) {
    std::optional<TacheAbandonneeException::Raison> raison;
    if (refusee) {
        raison = TacheAbandonneeException::Raison::Maintenance;
    } else {
        raison = tache.abandon();
    }
    try {
        if (raison) {
            if (tache.nonExecutee) {
                tache.nonExecutee(*raison);
            }
        } else if (tache.travail) {
            const TacheBase* precedente = t_tacheCourante;
            t_tacheCourante = &tache;
            struct Retablir {
                const TacheBase* precedente;
                ~Retablir() { t_tacheCourante = precedente; }
            } retablir{precedente};
            tache.travail();
        }
    } catch (const std::exception& erreur) {
        qWarning().noquote() << "[base] Tâche en échec :" << erreur.what();
    } catch (...) {
        qWarning().noquote() << "[base] Tâche en échec.";
    }
}

namespace {
thread_local bool t_enCession = false;
} // namespace

void DatabaseWorker::cederTachesEnAttente() {
    if (!estCourant() || t_enCession) {
        return;
    }
    t_enCession = true;
    struct Fin {
        ~Fin() { t_enCession = false; }
    } fin;
    std::unique_lock lock(m_mutex);
    // What is posted during the cession waits for the next one.
    std::size_t restantes = m_file.size();
    lock.unlock();
    // First the rest of the running task's batch, which was posted before everything still in
    // the senders' queue, then that queue. What waits for the end of the tasks before it (an
    // idle marker) keeps its place behind the running one, and so does everything after it.
    while (!m_lot.empty()) {
        if (m_lot.front().marqueur) {
            return;
        }
        executerEnPlace(*m_lot.detacher());
    }
    // Taken one at a time: the running task's place is in the batch's buffer, which must not
    // change hands nor take new entries until that task is over.
    lock.lock();
    for (; restantes > 0 && !m_file.empty(); --restantes) {
        if (m_file.front().marqueur) {
            break;
        }
        {
            TacheBase tache = m_file.extraire().tache;
            lock.unlock();
            executerTache(tache, m_suspendu.load(std::memory_order_acquire));
        }
        lock.lock();
    }
}

void DatabaseWorker::executerEnPlace(Entree& entree) {
    struct Detruire {
        Entree& entree;
        // Outside the lock: what the task captured may post again.
        ~Detruire() { std::destroy_at(&entree); }
    } detruire{entree};
    // Queued before a maintenance began and not started yet: refused as the new ones are.
    executerTache(entree.tache, !entree.marqueur && m_suspendu.load(std::memory_order_acquire));
}

namespace {
// Past this many entries, the queue's buffer is given back after a second idle.
constexpr std::size_t kCapaciteFileGardee = 1024;
constexpr auto kInactiviteAvantRestitution = std::chrono::seconds(1);
} // namespace

void DatabaseWorker::boucle() {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (!m_arret && m_file.empty()) {
            const auto tacheArrivee = [this] { return m_arret || !m_file.empty(); };
            m_endormi = true;
            // A burst's buffer is given back once the worker has stayed idle a while, not
            // between two bursts close together, which would each grow it again.
            if (std::max(m_file.capacite(), m_lot.capacite()) > kCapaciteFileGardee &&
                !m_reveil.wait_for(lock, kInactiviteAvantRestitution, tacheArrivee)) {
                m_file.liberer();
                m_lot.liberer();
            }
            m_reveil.wait(lock, tacheArrivee);
            m_endormi = false;
        }
        if (m_file.empty()) {
            return;
        }
        // Everything posted so far, taken in one go: the senders' queue gets the batch's empty
        // buffer back, and the lock is not taken again until the batch has run.
        m_lot.swap(m_file);
        m_tacheEnCours = true;
        lock.unlock();
        while (!m_lot.empty()) {
            executerEnPlace(*m_lot.detacher());
        }
        lock.lock();
        m_tacheEnCours = false;
        if (m_attentesFinTache > 0) {
            m_tacheFinie.notify_all();
        }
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
