/*
 * Keeps pairings, their credentials and claim secrets in the secret store, and remembers the
 * current pairing in memory. A pairing is spread over several entries: the pairing itself, its
 * credential, a line in the index and, for one server, the active-server entry. Saving or loading
 * sets the current pairing, and token() then reads the credential that this pairing names. The
 * mutex guards only the in-memory pairing, not a sequence of storage calls. Changes to the
 * configuration advance the shared revision after the new state is in place.
 */
#include "lan/lan_client_pairing_store.h"

#include "lan/lan_configuration_revision.h"
#include "lan/lan_security_exception.h"
#include "platform/secret_store.h"

#include <QMutexLocker>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace zelvan {

namespace {

QString texteDe(const QByteArray& octets) {
    return QString::fromUtf8(octets);
}

QString indisponible() {
    return QStringLiteral("Credential appareil indisponible.");
}

} // namespace

LanClientPairingStore::LanClientPairingStore(SecretStore& secrets, LanConfigurationRevision& revision)
    : m_secrets(secrets), m_revision(revision) {}

void LanClientPairingStore::setCurrent(const std::optional<LanClientPairing>& pairing) {
    // The mutex is not recursive, so neither this method nor current() may be called while it is
    // held.
    QMutexLocker verrou(&m_mutex);
    m_current = pairing;
}

std::optional<LanClientPairing> LanClientPairingStore::current() const {
    QMutexLocker verrou(&m_mutex);
    // Returns a copy, so the caller can go on using it after the lock is released and another
    // thread has changed the pairing.
    return m_current;
}

int LanClientPairingStore::configurationRevision() const {
    return m_revision.value();
}

// A missing index, invalid JSON and a value that is not an array all count as empty. Entries that
// are not strings and repeats are dropped: ["a", 3, "a", "b"] gives a, b.
QStringList LanClientPairingStore::readIndex() {
    const auto texte = m_secrets.lire(indexKey());
    if (!texte)
        return {};
    const auto json = nlohmann::ordered_json::parse(texte->toStdString(), nullptr, false);
    QStringList ids;
    if (json.is_discarded() || !json.is_array())
        return ids;
    for (const auto& id : json)
        if (id.is_string() && !ids.contains(QString::fromStdString(id.get<std::string>())))
            ids.append(QString::fromStdString(id.get<std::string>()));
    return ids;
}

void LanClientPairingStore::writeIndex(const QStringList& serverIds) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const QString& id : serverIds)
        json.push_back(id.toStdString());
    m_secrets.ecrire(indexKey(), QByteArray::fromStdString(json.dump()));
}

void LanClientPairingStore::save(const LanClientPairing& pairing, const QString& credential,
                                 bool notifyConfigurationChange) {
    // The credential goes first, so that a stored pairing does not refer to a credential not yet
    // written. The active-server entry follows once the pairing it names exists.
    m_secrets.ecrire(pairing.credentialReference, credential.toUtf8());
    m_secrets.ecrire(pairingKey(pairing.serverId), pairing.toJson().toUtf8());
    QStringList index = readIndex();
    if (!index.contains(pairing.serverId)) {
        index.append(pairing.serverId);
        writeIndex(index);
    }
    m_secrets.ecrire(activeServerKey(), pairing.serverId.toUtf8());
    // Memory follows storage, and the revision comes last: a listener called directly by the
    // signal already finds the new pairing in current(), and the mutex is free again.
    setCurrent(pairing);
    if (notifyConfigurationChange)
        m_revision.advance();
}

// Also replaces the current pairing, even with none when nothing is stored. The active-server
// entry is left as it is.
std::optional<LanClientPairing> LanClientPairingStore::load(const QString& serverId) {
    const auto texte = m_secrets.lire(pairingKey(serverId));
    std::optional<LanClientPairing> pairing;
    if (texte) {
        try {
            pairing = LanClientPairing::fromJson(texteDe(*texte));
        } catch (...) {
            // Clears the current pairing before passing the error on, so that token() cannot go on
            // with the credential of the pairing loaded earlier.
            setCurrent(std::nullopt);
            throw;
        }
    }
    setCurrent(pairing);
    return pairing;
}

std::optional<LanClientPairing> LanClientPairingStore::loadActive() {
    const auto actif = m_secrets.lire(activeServerKey());
    // A blank entry counts as no entry and leads to the search through the index.
    if (actif && !texteDe(*actif).trimmed().isEmpty())
        return load(texteDe(*actif).trimmed());

    const QStringList index = readIndex();
    QStringList garde;
    QList<LanClientPairing> lisibles;
    for (const QString& serverId : index) {
        const auto texte = m_secrets.lire(pairingKey(serverId));
        if (!texte)
            continue; // gone: the index forgets it
        // Kept before the parse is tried, so an unreadable pairing keeps its index line and only a
        // vanished one loses it.
        garde.append(serverId);
        try {
            lisibles.append(LanClientPairing::fromJson(texteDe(*texte)));
        } catch (...) {
            // An unreadable pairing is not a reason to lose the others.
        }
    }
    if (garde != index)
        writeIndex(garde);
    if (lisibles.isEmpty()) {
        setCurrent(std::nullopt);
        return std::nullopt;
    }
    // Newest first, and stable: with pairings made at 9:00, 11:00 and 11:00, the 11:00 one that
    // stands first in the index wins.
    std::stable_sort(
        lisibles.begin(), lisibles.end(),
        [](const LanClientPairing& a, const LanClientPairing& b) { return a.pairedAtUtc > b.pairedAtUtc; });
    const QString elu = lisibles.first().serverId.trimmed();
    // Storing the choice lets the next call take the short path at the top instead of searching
    // again.
    m_secrets.ecrire(activeServerKey(), elu.toUtf8());
    return load(elu);
}

// The credential is read from storage at each call and not kept in memory, so a replaced or erased
// one takes effect at once. A pairing must have been loaded or saved before.
QString LanClientPairingStore::token() {
    const auto pairing = current();
    if (!pairing)
        throw LanSecurityException(QStringLiteral("Aucun serveur LAN associé."));
    const auto credential = m_secrets.lire(pairing->credentialReference);
    if (!credential || credential->isEmpty())
        throw LanSecurityException(indisponible());
    return texteDe(*credential);
}

void LanClientPairingStore::updateConfiguration(const LanClientPairing& pairing,
                                                const std::function<void()>& ensureActive,
                                                bool notifyConfigurationChange) {
    if (!m_secrets.lire(pairing.credentialReference))
        throw LanSecurityException(indisponible());
    // Runs before the write, so an exception from it leaves both the stored entry and the current
    // pairing unchanged.
    if (ensureActive)
        ensureActive();
    m_secrets.ecrire(pairingKey(pairing.serverId), pairing.toJson().toUtf8());
    setCurrent(pairing);
    if (notifyConfigurationChange)
        m_revision.advance();
}

void LanClientPairingStore::remove(const QString& serverId) {
    // The pairing has to be read before it is erased, because only its text tells under which key
    // the credential is stored.
    const auto texte = m_secrets.lire(pairingKey(serverId));
    if (texte) {
        try {
            m_secrets.effacer(LanClientPairing::fromJson(texteDe(*texte)).credentialReference);
        } catch (...) {
            // An unreadable entry names no credential it could be trusted with.
        }
    }
    m_secrets.effacer(pairingKey(serverId));
    QStringList index = readIndex();
    if (index.removeAll(serverId) > 0)
        writeIndex(index);
    const auto actif = m_secrets.lire(activeServerKey());
    // Trimmed in the same way as loadActive reads it, so both agree on which server is active.
    if (actif && texteDe(*actif).trimmed() == serverId)
        m_secrets.effacer(activeServerKey());
    {
        // The test and the reset share one lock; otherwise another thread could set a different
        // pairing in between and lose it.
        QMutexLocker verrou(&m_mutex);
        if (m_current && m_current->serverId == serverId)
            m_current.reset();
    }
    // Advances even when nothing was stored under that id, so listeners may be told without a
    // visible change.
    m_revision.advance();
}

void LanClientPairingStore::saveClaimSecret(const QString& pairingId, const QString& secret) {
    m_secrets.ecrire(claimSecretKey(pairingId), secret.toUtf8());
}

// An empty stored secret is reported as none, so a caller that gets a value has at least one
// character.
std::optional<QString> LanClientPairingStore::claimSecret(const QString& pairingId) {
    const auto secret = m_secrets.lire(claimSecretKey(pairingId));
    if (!secret || secret->isEmpty())
        return std::nullopt;
    return texteDe(*secret);
}

void LanClientPairingStore::removeClaimSecret(const QString& pairingId) {
    m_secrets.effacer(claimSecretKey(pairingId));
}

} // namespace zelvan
