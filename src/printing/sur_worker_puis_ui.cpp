#include "printing/sur_worker_puis_ui.h"

#include "core/database_worker.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>

namespace zelvan {

void surWorkerPuisUi(QObject* contexte, std::function<void()> travail, std::function<void()> ensuite) {
    auto vivant = std::make_shared<std::atomic<bool>>(true);
    auto surveillance = std::make_shared<QMetaObject::Connection>(
        QObject::connect(contexte, &QObject::destroyed, [vivant] { vivant->store(false); }));
    const QPointer<QObject> garde(contexte);
    DatabaseWorker::partage().poster(
        [vivant, surveillance, garde, travail = std::move(travail), ensuite = std::move(ensuite)]() mutable {
            if (vivant->load()) {
                travail();
            }
            QCoreApplication* application = QCoreApplication::instance();
            if (!application) {
                return;
            }
            QMetaObject::invokeMethod(
                application,
                [vivant, surveillance, garde, ensuite = std::move(ensuite)] {
                    QObject::disconnect(*surveillance);
                    if (garde && vivant->load()) {
                        ensuite();
                    }
                },
                Qt::QueuedConnection);
        });
}

} // namespace zelvan
