/*
 * Keeps, under one lock, a map from a credential's hash to what it may act for; registering
 * replaces the entry, and an operation's context is checked against a copy of it.
 */
#include "sync_server/sync_token_grants.h"

#include "core/zelvan_exception.h"

#include <QCryptographicHash>

namespace zelvan {

QByteArray SyncTokenGrants::empreinte(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

void SyncTokenGrants::registerToken(const QString& token, const QList<qint64>& etablissementIds,
                                    qint64 entrepriseId, const QMap<qint64, QString>& etablissementUuids,
                                    qint64 etablissementId, bool hostCredential) {
    SyncTokenGrant grant;
    grant.entrepriseId = entrepriseId;
    grant.etablissementIds << etablissementId;
    // The request's establishment already heads the list, so it is skipped here along with
    // repeats: 7 with the list 3, 7, 9, 3 gives 7, 3, 9.
    for (const qint64 id : etablissementIds) {
        if (!grant.etablissementIds.contains(id))
            grant.etablissementIds << id;
    }
    grant.etablissementUuids = etablissementUuids;
    grant.hostCredential = hostCredential;
    const QByteArray cle = empreinte(token);
    std::lock_guard verrou(m_mutex);
    m_grants.insert(cle, std::move(grant));
}

std::optional<SyncTokenGrant> SyncTokenGrants::grant(const QString& token) const {
    const QByteArray cle = empreinte(token);
    std::lock_guard verrou(m_mutex);
    const auto it = m_grants.constFind(cle);
    if (it == m_grants.cend())
        return std::nullopt;
    // Copied while the lock is held, so a later registration cannot change what the caller reads.
    return *it;
}

SyncTokenGrant SyncTokenGrants::authorize(const SyncAuthContext& context) const {
    // grant() locks the mutex itself, and it is not recursive: do not hold it here.
    const auto accorde = grant(context.token);
    if (!accorde)
        throw StateError(messageToken());
    if (accorde->entrepriseId != context.entrepriseId ||
        !accorde->etablissementIds.contains(context.etablissementId))
        throw StateError(messageContexte());
    return *accorde;
}

} // namespace zelvan
