#include "ui/background_task.h"

#include "core/database_worker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThread>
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

bool BackgroundTask::enCours(const VolUnique& vol) {
    return volsEnCours().contains(vol.cle);
}

void BackgroundTask::poster(QObject* contexte, std::function<bool()> voulu, const VolUnique* vol,
                            std::function<void()> surWorker, std::function<void()> surUi) {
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
    DatabaseWorker::partage().poster([vivant, surveillance, garde, cle, voulu,
                                      surWorker = std::move(surWorker), surUi = std::move(surUi)]() mutable {
        const bool aFaire = vivant->load() && (!voulu || voulu());
        if (aFaire) {
            surWorker();
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) {
            return;
        }
        // Through the application, which outlives every page: the context may be gone by the
        // time the event is handled, and only the UI thread may look at it.
        QMetaObject::invokeMethod(
            application,
            [aFaire, surveillance, garde, cle, voulu, surUi = std::move(surUi)] {
                QObject::disconnect(*surveillance);
                --g_tachesEnVol;
                if (!cle.isEmpty()) {
                    volsEnCours().remove(cle);
                }
                if (aFaire && garde && (!voulu || voulu())) {
                    surUi();
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace zelvan
