#pragma once

#include "core/database_executor.h"
#include "core/outbox_writer.h"
#include "sync/sync_operation.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class PermissionAuthorizer;

// The local queue of business events waiting to reach the principal device. Business
// services enqueue inside their own transaction, so that the business rows and the event
// are committed or rolled back together.
class SynchronisationOutboxService : public OutboxWriter {
public:
    // The authorizer guards the administrator operations on the queue; enqueue checks no
    // permission (the caller's own check covers it).
    SynchronisationOutboxService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer);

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
    // The same for an aggregate its writer checked and turned into text itself; only a type
    // whose payload travels whole may be handed this way (StateError otherwise).
    std::optional<QString> enqueueCreationTexte(const QVariant& entityId, const QString& entityType,
                                                qint64 entrepriseId, qint64 etablissementId,
                                                DatabaseExecutor& txn, const QString& texte);

    // The test `enqueue` makes before writing: the mode is "hybride" or "online", or the
    // context has an enabled cloud capture.
    bool contexteSynchronise(DatabaseExecutor& txn, qint64 entrepriseId, qint64 etablissementId) override;

    QString nouveauSyncId(const QString& genre) override;
    QString syncIdAuPremierEnvoi(DatabaseExecutor& txn, RangeeSyncId rangee, qint64 id, const QVariant& lu,
                                 qint64 entrepriseId, qint64 etablissementId,
                                 FormeSyncId forme = FormeSyncId::Aleatoire) override;

    // Who is signed in: the session layer plugs its current user id in here. Without it,
    // events carry no user.
    void setUtilisateurCourant(std::function<std::optional<qint64>()> utilisateurCourant) {
        m_utilisateurCourant = std::move(utilisateurCourant);
    }

    static const QString cleIdentifiantAppareil; // "synchronisation.cloud.deviceId"

private:
    std::optional<QString> inserer(const QVariant& entityId, const QString& entityType, qint64 entrepriseId,
                                   qint64 etablissementId, DatabaseExecutor& txn, SyncOperation operation,
                                   const std::function<QString()>& contenu,
                                   std::optional<qint64> expectedServerVersion);
    std::optional<QString> enqueueJson(const QVariant& entityId, const QString& entityType,
                                       qint64 entrepriseId, qint64 etablissementId, DatabaseExecutor& txn,
                                       SyncOperation operation, const nlohmann::ordered_json& payload,
                                       const QString* texte, bool contratVerifie,
                                       std::optional<qint64> expectedServerVersion);
    static bool modeLocal(const QVariant& mode);
    static QString identifiantAppareil(DatabaseExecutor& txn, const QVariant& lu);

    [[maybe_unused]] DatabaseHelper& m_databaseHelper;
    [[maybe_unused]] PermissionAuthorizer& m_permissionAuthorizer;
    std::function<std::optional<qint64>()> m_utilisateurCourant;
};

} // namespace zelvan
