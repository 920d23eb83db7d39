#pragma once

#include "core/database_worker.h"
#include "core/tache_base.h"
#include "sync/lan_http_failure.h"
#include "sync_server/synchronisation_server_store.h"

#include <QFuture>
#include <QPromise>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zelvan {

// What one request grants its work: the instant past which nothing of it should start or be
// kept, and the flag that says its sender no longer waits. Handed explicitly to each call.
struct RequestScope {
    std::optional<TacheBase::Horloge::time_point> deadline;
    AnnulationTache cancellation;
};

// The server's operations, one after another on the server database's own worker, each as
// one store transaction committed before its answer. At most `limit` operations are accepted
// at once (running or waiting): one more is refused before it queues, with 429 "RATE_LIMITED".
// An operation whose request is cancelled or out of time does not start; one that runs past its
// deadline is rolled back at its end instead of committed. Its slot is given back only when its
// work has really ended, so that no other operation starts under it.
class ServerOperationQueue {
public:
    static constexpr int defaultLimit = 32;

    // `initialisation` (opening the server database) runs on the worker before the first
    // operation; when it fails, that operation fails with its error and the next one tries again,
    // so that a file briefly unavailable at start does not stop the server for the whole session.
    ServerOperationQueue(DatabaseWorker& worker, SynchronisationServerStore& store, int limit = defaultLimit,
                         std::function<void()> initialisation = {})
        : m_worker(worker), m_store(store), m_limit(limit), m_initialisation(std::move(initialisation)) {}

    // Accepted and not yet ended.
    int pending() const { return m_pending.load(); }

    // Queues `operation` (run inside one store operation) and gives its result later; throws
    // LanHttpFailure 429 at once when `limit` operations are already accepted. A failure of the
    // operation, or TacheAbandonneeException for one that did not start or came too late,
    // reaches the future.
    template <typename Operation>
    auto submit(const RequestScope& scope, Operation operation) -> QFuture<std::invoke_result_t<Operation>> {
        using Resultat = std::invoke_result_t<Operation>;
        if (m_pending.fetch_add(1) >= m_limit) {
            m_pending.fetch_sub(1);
            throw LanHttpFailure(SyncWireError::RateLimited);
        }
        auto promesse = std::make_shared<QPromise<Resultat>>();
        promesse->start();
        QFuture<Resultat> future = promesse->future();
        TacheBase tache;
        tache.echeance = scope.deadline;
        tache.annulation = scope.cancellation;
        tache.travail = [this, promesse, scope, operation = std::move(operation)]() mutable {
            std::exception_ptr echec;
            [[maybe_unused]] std::optional<std::conditional_t<std::is_void_v<Resultat>, bool, Resultat>>
                resultat;
            try {
                if (!m_initialise) {
                    if (m_initialisation)
                        m_initialisation();
                    m_initialise = true;
                }
                if constexpr (std::is_void_v<Resultat>) {
                    m_store.operation([&] {
                        operation();
                        verifierAvantCommit(scope);
                    });
                } else {
                    m_store.operation([&] {
                        resultat.emplace(operation());
                        verifierAvantCommit(scope);
                    });
                }
            } catch (...) {
                echec = std::current_exception();
            }
            // The slot first: a result or a failure already wakes whoever waits for it, who may
            // submit again at once or destroy the queue, so nothing of `this` is touched after.
            m_pending.fetch_sub(1);
            if (echec) {
                promesse->setException(echec);
            } else if constexpr (!std::is_void_v<Resultat>) {
                promesse->addResult(std::move(*resultat));
            }
            promesse->finish();
        };
        tache.nonExecutee = [this, promesse](TacheAbandonneeException::Raison raison) {
            m_pending.fetch_sub(1);
            promesse->setException(std::make_exception_ptr(TacheAbandonneeException(raison)));
            promesse->finish();
        };
        m_worker.poster(std::move(tache));
        return future;
    }

private:
    // A late or abandoned operation is not kept: throwing here rolls its transaction back.
    static void verifierAvantCommit(const RequestScope& scope) {
        TacheBase controle;
        controle.echeance = scope.deadline;
        controle.annulation = scope.cancellation;
        if (const auto raison = controle.abandon())
            throw TacheAbandonneeException(*raison);
    }

    DatabaseWorker& m_worker;
    SynchronisationServerStore& m_store;
    int m_limit;
    std::function<void()> m_initialisation;
    // Read and written on the worker only.
    bool m_initialise = false;
    std::atomic<int> m_pending{0};
};

} // namespace zelvan
