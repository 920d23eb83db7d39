#pragma once

#include <QDateTime>
#include <QString>

namespace zelvan {

// The states of a conflict, stored by name in `sync_conflicts.status`.
enum class SyncConflictStatus { Open, KeepLocal, KeepServer, Resolved, Superseded };

QString nomSyncConflictStatus(SyncConflictStatus statut);
// StateError for a name outside the list.
SyncConflictStatus syncConflictStatusDeNom(const QString& nom);

// Where a conflict comes from: an event of this device that the principal device contested,
// or a pulled change that this device could not apply.
enum class SyncConflictKind { Push, Inbound };

// One conflict as the conflicts page lists it.
struct SyncConflict {
    qint64 id = 0;
    QString entityType;
    QString entityId;
    qint64 localVersion = 0;
    qint64 serverVersion = 0;
    // Push: the event's payload. Inbound: {"kind": "inbound", "message": the refusal}.
    QString localData;
    // Push: what the principal device answered. Inbound: the pulled change, as on the wire,
    // without any password hash or salt.
    QString serverData;
    QDateTime detectedAtUtc;
    SyncConflictStatus status = SyncConflictStatus::Open;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;

    SyncConflictKind kind() const;
    // The refusal of an inbound change; empty for a push conflict.
    QString message() const;
};

} // namespace zelvan
