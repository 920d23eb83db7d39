#pragma once

#include "lan/lan_client_pairing.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zelvan {

class LanConfigurationRevision;
class SecretStore;

// The only reader and writer of this device's pairings and device credentials, all kept in
// the per-user secure storage, never in a database. The storage cannot list its entries, so
// the store keeps an index entry of the paired server ids beside them. Calls may block on the
// system's storage: none is made on the UI thread.
class LanClientPairingStore {
public:
    static QString pairingKey(const QString& serverId) {
        return QStringLiteral("zelvan.lan.pairing.") + serverId;
    }
    static QString activeServerKey() { return QStringLiteral("zelvan.lan.active-server"); }
    static QString indexKey() { return QStringLiteral("zelvan.lan.pairing-index"); }
    static QString credentialReference(const QString& credentialId) {
        return QStringLiteral("zelvan.lan.client-credential.") + credentialId;
    }
    static QString claimSecretKey(const QString& pairingId) {
        return QStringLiteral("zelvan.lan.claim-secret.") + pairingId;
    }

    LanClientPairingStore(SecretStore& secrets, LanConfigurationRevision& revision);

    // The credential under the pairing's reference, the pairing, the index, then the active
    // server; the pairing becomes `current`. The writes are separate: a failure between two
    // leaves the earlier ones.
    void save(const LanClientPairing& pairing, const QString& credential,
              bool notifyConfigurationChange = true);
    // None when nothing is stored under that server id; an unreadable entry throws.
    std::optional<LanClientPairing> load(const QString& serverId);
    // The pairing the active-server entry names (none when that entry is gone); without that
    // entry, the most recently paired of the index, which becomes the active one. Index
    // entries whose pairing is gone are dropped from the index; unreadable ones are skipped.
    std::optional<LanClientPairing> loadActive();
    // The credential of `current`: LanSecurityException "Aucun serveur LAN associé." without
    // one, "Credential appareil indisponible." when it is missing or empty.
    QString token();
    // Rewrites the pairing entry only (its credential must be there, empty or not);
    // `ensureActive` runs first and its failure stops the update.
    void updateConfiguration(const LanClientPairing& pairing, const std::function<void()>& ensureActive = {},
                             bool notifyConfigurationChange = true);
    // Forgets one pairing: its entry, its credential, its index line, and the active-server
    // entry when it named it.
    void remove(const QString& serverId);

    int configurationRevision() const;
    LanConfigurationRevision& revision() { return m_revision; }
    std::optional<LanClientPairing> current() const;

    // The secret this device made for its claim of a pairing request, kept until completion.
    void saveClaimSecret(const QString& pairingId, const QString& secret);
    std::optional<QString> claimSecret(const QString& pairingId);
    void removeClaimSecret(const QString& pairingId);

private:
    QStringList readIndex();
    void writeIndex(const QStringList& serverIds);
    void setCurrent(const std::optional<LanClientPairing>& pairing);

    SecretStore& m_secrets;
    LanConfigurationRevision& m_revision;
    mutable QMutex m_mutex;
    std::optional<LanClientPairing> m_current;
};

} // namespace zelvan
