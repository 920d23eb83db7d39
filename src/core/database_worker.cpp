#include "core/database_worker.h"

#include "core/evenements_en_cours.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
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

// The record is moved once, into the queue: the lock is held for that move alone.
void DatabaseWorker::empiler(TacheBase&& tache, bool marqueur) {
    bool enFile = false;
    bool reveiller = false;
    // Made before the lock, so that only its move into the queue is done under it.
    Entree entree{std::move(tache), marqueur};
    {
        std::lock_guard lock(m_mutex);
        if (!m_suspendu || marqueur) {
            m_file.push_back(std::move(entree));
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
    executerTache(entree.tache, true);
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
    m_suspendu = true;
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
        m_suspendu = false;
    }
    m_reveil.notify_all();
}

bool DatabaseWorker::estSuspendu() const {
    std::lock_guard lock(m_mutex);
    return m_suspendu;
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
    for (std::size_t restantes = m_file.size(); restantes > 0 && !m_file.empty(); --restantes) {
        // What waits for the end of the tasks before it keeps its place behind the running one.
        if (m_file.front().marqueur) {
            break;
        }
        {
            TacheBase tache = m_file.extraire().tache;
            const bool refusee = m_suspendu;
            lock.unlock();
            executerTache(tache, refusee);
        }
        lock.lock();
    }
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
            if (m_file.capacite() > kCapaciteFileGardee &&
                !m_reveil.wait_for(lock, kInactiviteAvantRestitution, tacheArrivee)) {
                m_file.liberer();
            }
            m_reveil.wait(lock, tacheArrivee);
            m_endormi = false;
        }
        if (m_file.empty()) {
            return;
        }
        {
            Entree entree = m_file.extraire();
            TacheBase& tache = entree.tache;
            // Queued before a maintenance began and not started yet: refused as the new ones are.
            const bool refusee = m_suspendu && !entree.marqueur;
            m_tacheEnCours = true;
            lock.unlock();
            executerTache(tache, refusee);
            // Destroyed at the end of this block, outside the lock: what it captured may post again.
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
