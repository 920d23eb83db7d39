#pragma once

#include "core/zelvan_exception.h"
#include "sync/sync_failure.h"
#include "sync/sync_failure_category.h"

#include <QString>
#include <chrono>
#include <exception>

namespace zelvan {

// What one run did: events accepted, rejected and answered with a conflict by the principal
// device, and changes received by the pull.
struct SynchronisationRunResult {
    qint64 acceptedCount = 0;
    qint64 rejectedCount = 0;
    qint64 conflictCount = 0;
    qint64 receivedCount = 0;
};

// The run's scope stopped being the active one (another user, context or pairing, or the
// application leaving). Nothing went wrong with the exchange: it counts as no failure.
class SyncRunCancelled : public ZelvanException {
public:
    SyncRunCancelled() : ZelvanException(QStringLiteral("Synchronisation annulée : contexte inactif.")) {}
};

// The engine's own refusal, such as asking for a run on a device that has no principal
// device to talk to.
class SynchronisationHybrideException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// Whether a run's failure counts: a cancelled run moves no back-off step, touches no outbox
// attempt and pauses nothing.
bool estEchecCompte(const std::exception_ptr& erreur);

enum class SyncFailureAction { Retry, Pause, Conflict, UserIntervention };

QString nomSyncFailureAction(SyncFailureAction action);

// Puts any failure into a category: a SyncFailure keeps its own; malformed data is a broken
// contract; any other text is read for the fragments the transports and the server write,
// in French and English.
class SyncFailureClassifier {
public:
    static SyncFailureCategory classify(const std::exception_ptr& erreur);
    static SyncFailureCategory classify(const std::exception& erreur);
    // The fragment rule alone, on the text as the error writes it.
    static SyncFailureCategory classifyText(const QString& texte);
};

class SyncFailurePolicy {
public:
    static SyncFailureAction action(SyncFailureCategory categorie);
};

// The wait after consecutive retryable failures: 30 s, doubled each time, never above 300 s.
class SyncRetryBackoffPolicy {
public:
    static constexpr std::chrono::seconds initialDelay{30};
    static constexpr std::chrono::seconds maxDelay{300};
    static std::chrono::seconds delayForFailure(int consecutiveFailures);
};

// What the screens show about the link to the principal device.
enum class LanSyncConnectivityState {
    NoNetwork,
    ServerAbsent,
    ServerAvailable,
    Synchronizing,
    Synchronized,
    Reconnecting,
    AuthenticationRequired,
    CertificateChanged,
    Conflict,
};

QString nomLanSyncConnectivityState(LanSyncConnectivityState etat);

} // namespace zelvan
