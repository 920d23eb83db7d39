#pragma once

#include "core/database_executor.h"
#include "core/outbox_writer.h"
#include "sync/sync_failure_category.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync/sync_operation.h"
#include "sync/sync_outbox_event.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

class AuditWriter;
class DatabaseHelper;
class Horloge;
class PermissionAuthorizer;
class SecureRandom;

// The local queue of business events waiting to reach the principal device. Business
// services enqueue inside their own transaction, so that the business rows and the event
// are committed or rolled back together.
class SynchronisationOutboxService : public OutboxWriter {
public:
    // The authorizer guards the administrator operations on the queue; enqueue checks no
    // permission (the caller's own check covers it).
    // The clock stamps every time the queue writes (UTC, six fraction digits); the random
    // source spreads the retry delays. Without them: the machine's clock and generator.
    SynchronisationOutboxService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer);
    SynchronisationOutboxService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                                 const Horloge& horloge, SecureRandom& aleatoire);

    // Inside the caller's transaction: reads the synchronisation mode of the context and
    // its enabled cloud context; in local mode without one it writes nothing and returns
    // nothing. Otherwise it inserts one pending event whose payload is the JSON of
    // `payload` reduced to the registry's fields of `entityType` (a tombstone for a
    // delete) and returns the event's `eventId` (callers that keep a link to the event,
    // such as aggregate rows, store that text). Any failure is thrown, and so fails the caller's transaction.
    std::optional<QString> enqueue(const QVariant& entityId, const QString& entityType, qint64 entrepriseId,
                                   qint64 etablissementId, DatabaseExecutor& txn, SyncOperation operation,
                                   const QVariantMap& payload,
                                   std::optional<qint64> expectedServerVersion = std::nullopt) override;

    // The same for an aggregate (or any payload already shaped as JSON): for a create or an
    // update the payload is stored as its text, keys in the order given, unchanged; a
    // stock-adjustment aggregate is checked against its contract first. A type of the
    // registry is still cut down to its fields; a delete stores the tombstone.
    std::optional<QString> enqueue(const QVariant& entityId, const QString& entityType, qint64 entrepriseId,
                                   qint64 etablissementId, DatabaseExecutor& txn, SyncOperation operation,
                                   const nlohmann::ordered_json& payload,
                                   std::optional<qint64> expectedServerVersion = std::nullopt) override;

    // The same "create" for an aggregate already turned into `texte` (the text of `payload`),
    // which is stored as it is where the whole payload travels, so that it is written once.
    // With `contratVerifie` its writer has already checked it against its contract and the
    // check is not repeated; without it the checks are those of the enqueue above.
    std::optional<QString> enqueueCreation(const QVariant& entityId, const QString& entityType,
                                           qint64 entrepriseId, qint64 etablissementId, DatabaseExecutor& txn,
                                           const nlohmann::ordered_json& payload, const QString& texte,
                                           bool contratVerifie);
    // The same for an inventory whose texts (the whole one and those of its pages) were made
    // once by `SyncInventoryAggregate::textes`.
    std::optional<QString> enqueueCreationInventaire(const QVariant& entityId, qint64 entrepriseId,
                                                     qint64 etablissementId, DatabaseExecutor& txn,
                                                     const nlohmann::ordered_json& payload,
                                                     const SyncInventoryAggregate::Textes& textes,
                                                     bool contratVerifie);
    // The same for an aggregate its writer checked and turned into text itself; only a type
    // whose payload travels whole may be handed this way (StateError otherwise).
    std::optional<QString> enqueueCreationTexte(const QVariant& entityId, const QString& entityType,
                                                qint64 entrepriseId, qint64 etablissementId,
                                                DatabaseExecutor& txn, const QString& texte);

    // The test `enqueue` makes before writing: the mode is "hybride" or "online", or the
    // context has an enabled cloud capture.
    bool contexteSynchronise(DatabaseExecutor& txn, qint64 entrepriseId, qint64 etablissementId) override;

    QString nouveauSyncId(const QString& genre) override;

    // Who is signed in: the session layer plugs its current user id in here. Without it,
    // events carry no user.
    void setUtilisateurCourant(std::function<std::optional<qint64>()> utilisateurCourant) {
        m_utilisateurCourant = std::move(utilisateurCourant);
    }

    static const QString cleIdentifiantAppareil; // "synchronisation.cloud.deviceId"

    // The run's face. Each runs on the executor it is given (the caller's transaction or
    // the connection), on the business database's worker.

    // The most events one claim takes, and how long a claimed event may stay unanswered
    // before a later run claims it again (a run that stopped before recording its outcome).
    static constexpr int tailleReclamation = 50;
    static constexpr qint64 delaiReprise = 120; // seconds
    // The retry delays, in seconds, by the number of failures already recorded (the last
    // one for every later failure); each is spread by a factor in [0.8, 1.2).
    static constexpr std::array<qint64, 5> delaisReessai{5, 15, 30, 60, 120};
    // A retryable failure that brings the count to this dead-letters the event.
    static constexpr qint64 tentativesMaximum = 5;
    static constexpr int longueurErreurMaximum = 500;

    // Claims the events of the context that are due at `maintenantMicros`: pending ones,
    // failed ones whose retry time has come, and ones left processing for 120 s or more;
    // oldest first ("createdAtUtc ASC, id ASC"), at most 50. One guarded UPDATE marks them
    // "processing" with `lastAttemptAtUtc` = now, so that two claims never take one event;
    // the events it changed are returned, in that order, as written.
    QList<SyncOutboxEvent> claimEligible(DatabaseExecutor& executor, qint64 entrepriseId,
                                         qint64 etablissementId, qint64 maintenantMicros);
    // The context's events waiting for the retry of a failed push become due at
    // `maintenantMicros`: the run calls it once the principal device has answered, which is
    // what they were waiting for. Conflicts and refused events (no retry time) stay as they are.
    // Returns the number of events made due.
    int rendreDusLesReessais(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId,
                             qint64 maintenantMicros);
    // When an accepted event stops counting on top of the server's figures.
    enum class Reglement {
        // At once: the server's copy holds it (an entity, whose copy is not pulled back).
        ALAcquittement,
        // When its own copy comes back in a pull (`marquerRegle`): an aggregate, whose stock
        // effect the figures pulled before that copy do not hold, acknowledged or not.
        AuRetourDeSaCopie,
    };
    // The principal device accepted the event: "synced", with its server version; the error
    // and the retry time are cleared. StateError when no event has this id.
    void markSynced(DatabaseExecutor& executor, const QString& eventId, std::optional<qint64> serverVersion,
                    Reglement reglement = Reglement::ALAcquittement);
    // This device's event `eventId` of that entity came back in a pull: the server's figures
    // after it hold it, so it no longer counts on top of them (`StockNonAcquitte`). Nothing
    // happens for an event of another device, or one settled already. Returns the count settled.
    static int marquerRegle(DatabaseExecutor& executor, const QString& eventId, const QString& entityType,
                            const QString& entityId, const QString& instantUtc);
    // One failure: the count rises; a retryable one plans the next try after the delay
    // of its rank (or dead-letters the event at the fifth), any other leaves it in "error"
    // without a retry time. `lastError` is the category's name, ": " and the message, on one
    // line, without any credential, at most 500 characters. StateError when no event has
    // this id; nothing is written then. Returns the event as written.
    SyncOutboxEvent markFailure(DatabaseExecutor& executor, const QString& eventId,
                                SyncFailureCategory categorie, const QString& message);
    // The principal device holds another version: "error" with the server's version (0 when
    // it gave none) and the message, and no retry time, so that no claim takes the event
    // again before the conflict is resolved. StateError when no event has this id.
    void markConflict(DatabaseExecutor& executor, const QString& eventId, const QString& message,
                      std::optional<qint64> serverVersion = std::nullopt);
    // A conflict settled: the contested events of the entity (those left in "error") are
    // closed as "synced" without being sent again, with `lastError` the resolution's sentence
    // (or none), and no longer count on top of the server's figures. Returns how many were
    // closed.
    int closeResolved(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId,
                      const QString& entityType, const QString& entityId,
                      const std::optional<QString>& message);
    // The first-server upload carried the context's events up to `jusquaId` (included): each
    // one not yet synced becomes "synced" with `message` as its note, so that no run pushes it
    // again. Security snapshots are left to the run, since the upload never carries them.
    // Every event up to `jusquaId` is then settled: the upload's figures hold it. Returns how
    // many events became "synced".
    int markIncludedInUpload(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId,
                             qint64 jusquaId, const QString& message);
    // The events of one entity left in "error" go back to "pending" with no error and no retry
    // time (the principal device now holds what they referred to). Returns how many changed.
    int retryErrorsOfEntity(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId,
                            const QString& entityType, const QString& entityId);
    // What `lastError` keeps of a text: runs of line breaks as one space, bearer tokens and
    // secret values masked, trimmed, at most 500 characters.
    static QString erreurSure(const QString& texte);

    // The administrator's face, each behind "parametres.modifier" (checked before the
    // database is touched), over one context.

    // The number of events by status (absent statuses have none).
    SyncOutboxCounts counts(qint64 entrepriseId, qint64 etablissementId);
    // A page of the context's events, oldest first ("createdAtUtc ASC, id ASC"): of one
    // status when a filter is given, after the event `afterId` when given, at most `limit`
    // (1 to 500) of them.
    QList<SyncOutboxEvent> listForContext(qint64 entrepriseId, qint64 etablissementId,
                                          std::optional<SyncOutboxStatus> statusFilter, int limit,
                                          std::optional<qint64> afterId = std::nullopt);
    // Puts one event of the context back to "pending" whatever its status (a dead letter
    // comes back this way), clears its error and retry time, keeps its count, and records
    // the act in the audit journal (never the payload). An event of another context reads
    // as not found: StateError.
    SyncOutboxEvent retry(qint64 entrepriseId, qint64 etablissementId, qint64 id);
    // The queue as the synchronisation pages show it to anyone who may run synchronisation:
    // the caller has checked that right, so these two check none of their own. A page of the
    // context's events of one status, newest first (the queue's arrival order, "id DESC"),
    // before the event `avantId` when given, at most `limit` (1 to 500) of them.
    QList<SyncOutboxEvent> pageRecente(DatabaseExecutor& executor, qint64 entrepriseId,
                                       qint64 etablissementId, SyncOutboxStatus statut, int limit,
                                       std::optional<qint64> avantId = std::nullopt);
    // What `retry` writes, on the caller's executor and behind the caller's own check.
    SyncOutboxEvent remettreEnAttente(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId,
                                      qint64 id);
    // The audit journal `retry` writes to; without it the act is not recorded.
    void setJournalAudit(AuditWriter& audit) { m_audit = &audit; }

private:
    std::optional<QString> inserer(const QVariant& entityId, const QString& entityType, qint64 entrepriseId,
                                   qint64 etablissementId, DatabaseExecutor& txn, SyncOperation operation,
                                   const std::function<QString()>& contenu,
                                   std::optional<qint64> expectedServerVersion);
    std::optional<QString> insererPagesInventaire(const QVariant& entityId, qint64 entrepriseId,
                                                  qint64 etablissementId, DatabaseExecutor& txn,
                                                  SyncOperation operation,
                                                  const SyncInventoryAggregate::Textes& textes);
    std::optional<QString> enqueueJson(const QVariant& entityId, const QString& entityType,
                                       qint64 entrepriseId, qint64 etablissementId, DatabaseExecutor& txn,
                                       SyncOperation operation, const nlohmann::ordered_json& payload,
                                       const QString* texte, bool contratVerifie,
                                       std::optional<qint64> expectedServerVersion);
    static bool modeLocal(const QVariant& mode);
    static QString identifiantAppareil(DatabaseExecutor& txn, const QVariant& lu);

    QString maintenant() const;
    static std::optional<SqlRow> lireParEventId(DatabaseExecutor& executor, const QString& eventId);

    DatabaseHelper& m_databaseHelper;
    PermissionAuthorizer& m_permissionAuthorizer;
    const Horloge& m_horloge;
    SecureRandom& m_aleatoire;
    AuditWriter* m_audit = nullptr;
    std::function<std::optional<qint64>()> m_utilisateurCourant;
};

} // namespace zelvan
