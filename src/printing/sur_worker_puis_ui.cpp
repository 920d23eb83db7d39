/*
 * Runs work on the application's database worker, then brings the follow-up back to the thread of
 * the application object through its event queue. Both steps are skipped once the context object
 * is gone. The printing function builds on this: it prepares the bytes on the worker, then hands
 * them to the print engine from the follow-up.
 */
#include "printing/sur_worker_puis_ui.h"

#include "core/database_worker.h"
#include "core/worker_application.h"
#include "printing/imprimante_configuree.h"
#include "printing/imprimante_service.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>

namespace zelvan {

void surWorkerPuisUi(QObject* contexte, std::function<void()> travail, std::function<void()> ensuite) {
    // The worker reads this flag because a QPointer may not be checked safely while another thread
    // destroys its object.
    auto vivant = std::make_shared<std::atomic<bool>>(true);
    auto surveillance = std::make_shared<QMetaObject::Connection>(
        QObject::connect(contexte, &QObject::destroyed, [vivant] { vivant->store(false); }));
    const QPointer<QObject> garde(contexte);
    DatabaseWorker* worker = WorkerApplication::courant();
    Q_ASSERT_X(worker, "surWorkerPuisUi", "no business database worker is installed in the application");
    if (!worker) {
        return;
    }
    worker->poster(
        [vivant, surveillance, garde, travail = std::move(travail), ensuite = std::move(ensuite)]() mutable {
            // Checked only before the start: `travail` must not count on `contexte` staying alive
            // while it runs. An exception leaving it would also skip the posting of `ensuite`.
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
                    // Without this, each call would leave one more connection on a long-lived
                    // `contexte`.
                    QObject::disconnect(*surveillance);
                    if (garde && vivant->load()) {
                        ensuite();
                    }
                },
                Qt::QueuedConnection);
        });
}

// `imprimantes` is held by reference until the follow-up runs, so it must outlive the queued work.
void imprimerPrepareSurWorker(QObject* contexte, ImprimanteService& imprimantes,
                              std::function<QByteArray()> preparer, const ImprimanteConfiguree& imprimante,
                              const QString& codePermission,
                              std::function<void(const ResultatImpression&)> fin,
                              std::function<void(std::exception_ptr)> echec) {
    // Shared by both steps without a lock: the worker has finished writing before it posts the
    // follow-up that reads them.
    auto octets = std::make_shared<QByteArray>();
    auto erreur = std::make_shared<std::exception_ptr>();
    surWorkerPuisUi(
        contexte,
        [octets, erreur, preparer = std::move(preparer)] {
            try {
                *octets = preparer();
            } catch (...) {
                *erreur = std::current_exception();
            }
        },
        [&imprimantes, contexte, octets, erreur, imprimante, codePermission, fin = std::move(fin),
         echec = std::move(echec)] {
            // A failed preparation goes to `echec` and never to `fin`, and nothing is sent to the
            // printer.
            if (*erreur) {
                if (echec) {
                    echec(*erreur);
                }
                return;
            }
            // Guarded again because the engine may answer after `contexte` has been destroyed;
            // `fin` is then not called.
            const QPointer<QObject> garde(contexte);
            imprimantes.imprimerTicket(*octets, imprimante, codePermission,
                                       [garde, fin](const ResultatImpression& resultat) {
                                           if (garde && fin) {
                                               fin(resultat);
                                           }
                                       });
        });
}

} // namespace zelvan
