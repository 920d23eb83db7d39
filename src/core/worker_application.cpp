/*
 * Keeps the worker's address as an integer in a dynamic property of the application object, which
 * both methods reach by the same name.
 */
#include "core/worker_application.h"

#include <QCoreApplication>
#include <QVariant>

namespace zelvan {

namespace {
constexpr const char* kProprieteWorkerApplication = "zelvanWorkerMetier";
} // namespace

DatabaseWorker* WorkerApplication::installer(DatabaseWorker* worker) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return nullptr;
    }
    // Read before the property is overwritten, so that the caller can put the former worker back.
    // Ownership doesn't move: nothing here deletes a worker.
    DatabaseWorker* precedent = courant();
    application->setProperty(kProprieteWorkerApplication,
                             QVariant::fromValue(reinterpret_cast<quintptr>(worker)));
    return precedent;
}

DatabaseWorker* WorkerApplication::courant() {
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return nullptr;
    }
    // A property never set converts to 0, hence a null pointer.
    return reinterpret_cast<DatabaseWorker*>(
        application->property(kProprieteWorkerApplication).value<quintptr>());
}

} // namespace zelvan
