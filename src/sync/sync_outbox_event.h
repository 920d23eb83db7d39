#pragma once

#include "sync/sync_operation.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// Where an outbox event stands; stored by name.
enum class SyncOutboxStatus { Pending, Processing, Synced, Error, DeadLetter };

QString nomSyncOutboxStatus(SyncOutboxStatus statut);
// The status of a stored name; throws FormatError for a name outside the enumeration.
SyncOutboxStatus syncOutboxStatusDeNom(const QString& nom);

// Whether an event concerns one establishment or the whole enterprise; stored by name.
enum class SyncScope { Establishment, Enterprise };

QString nomSyncScope(SyncScope scope);
SyncScope syncScopeDeNom(const QString& nom);

SyncOperation syncOperationDeNom(const QString& nom);

// One row of `sync_outbox` in memory. The times are the stored UTC texts.
struct SyncOutboxEvent {
    qint64 id = 0;
    QString eventId;
    QString entityType;
    QString entityId;
    SyncOperation operation = SyncOperation::Create;
    QString payload; // JSON text
    SyncOutboxStatus status = SyncOutboxStatus::Pending;
    qint64 attemptCount = 0;
    QString createdAtUtc;
    QString updatedAtUtc;
    std::optional<QString> lastAttemptAtUtc;
    std::optional<QString> nextRetryAtUtc;
    std::optional<QString> lastError;
    QString sourceDeviceId;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    std::optional<qint64> userId;
    qint64 localVersion = 0;
    SyncScope scope = SyncScope::Establishment;
    std::optional<qint64> serverVersion;
    std::optional<QString> syncedAtUtc;
    std::optional<QString> tenantId;
    std::optional<QString> establishmentCloudId;
    std::optional<qint64> expectedServerVersion;

    // From a row: the required numbers and texts must be there (FormatError otherwise),
    // `operation`, `status` and `scope` are looked up by name ("establishment" when NULL),
    // `createdAtUtc` and `updatedAtUtc` must read as instants; the optional times that do
    // not read as instants are none; a NULL `expectedServerVersion` takes `serverVersion`.
    static SyncOutboxEvent fromMap(const QVariantMap& row);
    // The columns of the record, by their names (nones as null values).
    QVariantMap toMap() const;

    bool operator==(const SyncOutboxEvent&) const = default;
};

// The number of events of one context by status; a status without events is absent.
struct SyncOutboxCounts {
    QMap<SyncOutboxStatus, qint64> parStatut;

    qint64 nombre(SyncOutboxStatus statut) const { return parStatut.value(statut, 0); }
    qint64 total() const {
        qint64 n = 0;
        for (const qint64 v : parStatut)
            n += v;
        return n;
    }
};

} // namespace zelvan
