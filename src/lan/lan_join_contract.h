#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace zelvan {

// The join code: where the principal device is, which certificate to pin, and the single-use
// pairing id and nonce of one open request. Its text is compact JSON, keys in a fixed order.
struct LanJoinContract {
    QString serverId;
    QString serverName;
    qint64 entrepriseId = 0;
    QUrl endpoint;
    int port = 0;
    QString certificateFingerprint;
    QString pairingId;
    QString nonce;
    QDateTime expiresAtUtc;

    QString encode() const;
    // Throws LanJoinException with one of its six sentences; `nowUtc` decides the expiry.
    static LanJoinContract decode(const QString& text, const QDateTime& nowUtc);
    static LanJoinContract decode(const QString& text);
    bool isExpired(const QDateTime& now) const;
};

} // namespace zelvan
