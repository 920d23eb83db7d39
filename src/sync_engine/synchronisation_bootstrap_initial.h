#pragma once

#include "sync/sync_wire.h"
#include "sync_engine/synchronisation_bootstrap_items.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace zelvan {

class ApplicationChangementsEntrants;
class DatabaseExecutor;
class DatabaseHelper;
class PermissionAuthorizer;
class SynchronisationOutboxService;
class SynchronisationRemoteGateway;

// A device's first meeting with a principal device: either it takes the principal device's
// data as a first snapshot, or, when the principal device is empty, it gives it its own,
// type by type in pages of 50, each page checkpointed after the server's reply so that an
// interrupted upload resumes where it stopped. Runs on the sync thread inside the client run
// (or an explicit upload); its database steps run on the business database's worker.
class SynchronisationBootstrapInitial {
public:
    struct Dependances {
        DatabaseHelper& database;
        SynchronisationRemoteGateway& gateway;
        ApplicationChangementsEntrants& entrants;
        SynchronisationOutboxService& outbox;
        PermissionAuthorizer& autorisations;
        // The id of the paired principal device; empty when none is paired.
        std::function<QString()> serverId;
        // Throws when the run's scope is no longer the active one.
        std::function<void()> verifierPortee;
    };

    explicit SynchronisationBootstrapInitial(Dependances dependances);

    // The client run calls it before its first exchange: takes the first snapshot or
    // uploads this device's data, as the context's state says. The ids of `auth` are the
    // context's local ids.
    void avantPremierEchange(const SyncAuthContext& auth) { ensureCurrentServerBootstrap(auth); }

    void ensureCurrentServerBootstrap(const SyncAuthContext& auth);
    // Whether a first snapshot was taken.
    bool tryInitialInboundSnapshot(const SyncAuthContext& auth, bool dejaInitialise);
    // Uploads every type. With `rapprocher` a principal device that already holds data takes
    // the upload anyway (its own copies win), which the user asks for by "Rapprocher".
    void uploadInitial(const SyncAuthContext& auth, bool rapprocher = false);
    // One type's pages, from its checkpoint on; returns the items sent.
    qint64 uploadType(const SyncAuthContext& auth, const QString& type, bool rapprocher = false,
                      const SynchronisationBootstrapItems::Options& options = {});
    // The explicit upload: behind "parametres.modifier", in hybride mode only.
    void bootstrapInitial(const SyncAuthContext& auth);
    // Upload then pull, for a principal device that already holds data.
    void rapprocher(const SyncAuthContext& auth);

    // (session id or none, next page) of one type's upload with the current server.
    std::pair<std::optional<QString>, qint64> checkpoint(qint64 entrepriseId, qint64 etablissementId,
                                                         const QString& entityType);
    void saveCheckpoint(qint64 entrepriseId, qint64 etablissementId, const QString& entityType,
                        const QString& sessionId, qint64 page, qint64 progress, const QString& status);
    void markCurrentServerBootstrapped(qint64 entrepriseId, qint64 etablissementId);
    void makeMissingReferenceConflictsRetryable(qint64 entrepriseId, qint64 etablissementId);
    static QString bootstrapServerKey(qint64 entrepriseId, qint64 etablissementId);

    static QString messageConflit() {
        return QStringLiteral("BOOTSTRAP_CONFLICT : le serveur contient déjà des données.");
    }
    static QString messagePageRefusee() { return QStringLiteral("Page de bootstrap refusée."); }
    static QString messageModeHybride() { return QStringLiteral("Le bootstrap exige le mode Hybride."); }
    static QString messageInclus() { return QStringLiteral("Inclus dans l’envoi initial."); }

    // The snapshot is pulled in the largest pages the server gives (the inbound loop slices
    // them into short transactions), so that a large shop's snapshot stays within the
    // listener's requests per device and minute.
    static constexpr int limitePull = kSyncPullLimitMax;

private:
    template <typename Action> auto surBase(Action&& action);
    void enregistrerSucces(const SyncAuthContext& auth, const QString& serverId, const QString& curseur);
    void enregistrerCurseur(const SyncAuthContext& auth, const QString& serverId, const QString& curseur);
    bool contexteInitialise(qint64 entrepriseId, qint64 etablissementId, const QString& serverId);

    Dependances m_d;
    // The session of the upload under way, shared by all its types.
    std::optional<QString> m_sessionUpload;
};

} // namespace zelvan
