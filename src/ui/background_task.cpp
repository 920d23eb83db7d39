#include "ui/background_task.h"

#include "core/database_worker.h"
#include "core/worker_application.h"
#include "ui/page.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace zelvan {

namespace {
// The flights under way; touched on the UI thread only.
QSet<QString>& volsEnCours() {
    static QSet<QString> vols;
    return vols;
}
// Tasks launched and not yet handed back; touched on the UI thread only.
int g_tachesEnVol = 0;
} // namespace

void BackgroundTask::lancer(QObject* contexte, std::function<void()> travail, std::function<void()> succes,
                            std::function<void(std::exception_ptr)> echec) {
    struct Rien {};
    lancerSi<Rien>(
        contexte, {},
        [travail = std::move(travail)] {
            travail();
            return Rien{};
        },
        [succes = std::move(succes)](const Rien&) {
            if (succes) {
                succes();
            }
        },
        std::move(echec));
}

int BackgroundTask::tachesEnVol() {
    return g_tachesEnVol;
}

namespace {

// A zero timer rather than a posted call: the events the step posted (the layout, the paint)
// and the timers already due run before the next step, where posted calls would follow one
// another in the same turn.
void etapeSuivante(const QPointer<QObject>& contexte, std::function<bool()> etape) {
    QTimer::singleShot(0, QCoreApplication::instance(), [contexte, etape = std::move(etape)]() mutable {
        if (contexte && etape()) {
            etapeSuivante(contexte, std::move(etape));
            return;
        }
        --g_tachesEnVol;
    });
}

} // namespace

void BackgroundTask::poursuivre(QObject* contexte, std::function<bool()> etape) {
    Q_ASSERT(contexte && QCoreApplication::instance());
    ++g_tachesEnVol;
    etapeSuivante(QPointer<QObject>(contexte), std::move(etape));
}

bool BackgroundTask::enCours(const VolUnique& vol) {
    return volsEnCours().contains(vol.cle);
}

bool BackgroundTask::estAnnulation(const std::exception_ptr& erreur) {
    try {
        std::rethrow_exception(erreur);
    } catch (const TacheAbandonneeException& abandon) {
        return abandon.raison() == TacheAbandonneeException::Raison::Annulee;
    } catch (...) {
        return false;
    }
}

void BackgroundTask::poster(QObject* contexte, AnnulationTache annulation, std::function<bool()> voulu,
                            const VolUnique* vol, std::function<void(std::exception_ptr)> surWorker,
                            std::function<void()> surUi, DatabaseWorker* cible) {
    Q_ASSERT(contexte);
    Q_ASSERT(QCoreApplication::instance() && contexte->thread() == QCoreApplication::instance()->thread());
    // Read on the worker, which must never touch the context itself.
    auto vivant = std::make_shared<std::atomic<bool>>(true);
    auto surveillance = std::make_shared<QMetaObject::Connection>(
        QObject::connect(contexte, &QObject::destroyed, [vivant] { vivant->store(false); }));
    const QPointer<QObject> garde(contexte);
    const QString cle = vol ? vol->cle : QString();
    if (!cle.isEmpty()) {
        volsEnCours().insert(cle);
    }
    ++g_tachesEnVol;
    // Hands the outcome back to the UI thread, through the application, which outlives every
    // page: the context may be gone by the time the event is handled, and only the UI thread
    // may look at it.
    auto rendre = [surveillance, garde, cle, voulu, surUi = std::move(surUi)](bool aFaire) mutable {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [aFaire, surveillance, garde, cle, voulu, surUi = std::move(surUi)] {
                QObject::disconnect(*surveillance);
                --g_tachesEnVol;
                if (!cle.isEmpty()) {
                    volsEnCours().remove(cle);
                }
                // A page that has finished (closed with its result) takes nothing more: its
                // closing already said what it had to say.
                const auto* page = qobject_cast<const Page*>(garde.data());
                if (aFaire && garde && !(page && page->estTerminee()) && (!voulu || voulu())) {
                    surUi();
                }
            },
            Qt::QueuedConnection);
    };
    // Shared by the two ways the worker ends the task: only one of them is called.
    auto partage = std::make_shared<std::pair<std::function<void(std::exception_ptr)>, decltype(rendre)>>(
        std::move(surWorker), std::move(rendre));
    TacheBase tache;
    tache.annulation = std::move(annulation);
    tache.travail = [vivant, voulu, partage] {
        const bool aFaire = vivant->load() && (!voulu || voulu());
        if (aFaire) {
            partage->first(nullptr);
        }
        partage->second(aFaire);
    };
    tache.nonExecutee = [vivant, partage](TacheAbandonneeException::Raison raison) {
        // A cancelled work says nothing; a refused one tells its page why, if it is still open.
        const bool aDire = raison != TacheAbandonneeException::Raison::Annulee && vivant->load();
        if (aDire) {
            partage->first(std::make_exception_ptr(TacheAbandonneeException(raison)));
        }
        partage->second(aDire);
    };
    DatabaseWorker* worker = cible ? cible : WorkerApplication::courant();
    Q_ASSERT_X(worker, "BackgroundTask", "no business database worker is installed in the application");
    if (!worker) {
        partage->first(
            std::make_exception_ptr(StateError(QStringLiteral("Aucune base de données n’est ouverte."))));
        partage->second(true);
        return;
    }
    worker->poster(std::move(tache));
}

} // namespace zelvan
