#pragma once

#include "sync/sync_wire.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <mutex>
#include <optional>

namespace zelvan {

// What a bearer credential may act for: one enterprise and some of its establishments, with
// the uuid of every establishment of the enterprise.
struct SyncTokenGrant {
    qint64 entrepriseId = 0;
    // The request's establishment first, then the credential's.
    QList<qint64> etablissementIds;
    QMap<qint64, QString> etablissementUuids;
    // The principal device's own credential: the only one that may author user accounts.
    bool hostCredential = false;

    bool operator==(const SyncTokenGrant&) const = default;
};

// The grants of the credentials the server has seen, held in memory only and keyed by the
// credential's SHA-256, never by the credential itself. Registered again by every authorised
// request, so that a device whose rights changed gets the new grant on its next request.
// Registration comes from the listener's thread while operations read on the server
// database's worker: every access takes the lock.
class SyncTokenGrants {
public:
    void registerToken(const QString& token, const QList<qint64>& etablissementIds, qint64 entrepriseId,
                       const QMap<qint64, QString>& etablissementUuids, qint64 etablissementId,
                       bool hostCredential = false);
    std::optional<SyncTokenGrant> grant(const QString& token) const;
    // The context must be inside its credential's grant: StateError "Token invalide." without
    // a grant, "Contexte non autorisé." for another enterprise or an establishment outside it.
    SyncTokenGrant authorize(const SyncAuthContext& context) const;

    static QString messageToken() { return QStringLiteral("Token invalide."); }
    static QString messageContexte() { return QStringLiteral("Contexte non autorisé."); }

private:
    static QByteArray empreinte(const QString& token);

    mutable std::mutex m_mutex;
    QHash<QByteArray, SyncTokenGrant> m_grants;
};

} // namespace zelvan
