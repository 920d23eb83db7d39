/*
 * Carries a joining device from a join code to a stored pairing, then keeps that pairing reachable
 * when the server's address changes. `requestAssociation` comes first, then `completeWhenApproved`
 * is called until it returns a pairing or throws; both refuse an expired code before touching the
 * network. `relocate` works later from the stored pairing alone. In each path the server's
 * identity is compared before anything is written to the store.
 */
#include "lan/lan_join_client_service.h"

#include "core/horloge.h"
#include "lan/http_lan_join_remote_api.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_join_exception.h"
#include "sync/sync_failure.h"

#include <algorithm>

namespace zelvan {

namespace {

// `relocate` recognises a certificate mismatch by this exact sentence, so it must stay identical
// to the one the remote API throws.
const QString certificatIncorrect = QStringLiteral("Certificat serveur incorrect.");

// Scheme, host and port: the parts a pinned connection is bound to.
bool memeAdresse(const QUrl& a, const QUrl& b) {
    // An address without a port equals the same host with port 443, and the host's letter case is
    // ignored.
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(443) == b.port(443);
}

} // namespace

LanJoinClientService::LanJoinClientService(HttpLanJoinRemoteApi& api, LanClientPairingStore& pairings,
                                           const Horloge& horloge)
    : m_api(api), m_pairings(pairings), m_horloge(horloge) {}

void LanJoinClientService::ensureCurrent(const LanJoinContract& code) const {
    if (code.isExpired(m_horloge.maintenant().toUTC()))
        throw LanJoinException(QStringLiteral("Ce code de connexion a expiré."));
}

QString LanJoinClientService::requestAssociation(const LanJoinContract& code, const QString& deviceId,
                                                 const QString& deviceName) {
    ensureCurrent(code);
    // The identity check comes before `claim`, so the device id and name are handed over only once
    // the server has answered with the expected id.
    if (m_api.verifyIdentity(code.endpoint, code.certificateFingerprint) != code.serverId)
        throw LanJoinException(QStringLiteral("Le serveurId ne correspond pas au QR."));
    return m_api.claim(code, deviceId, deviceName);
}

std::optional<LanClientPairing> LanJoinClientService::completeWhenApproved(const LanJoinContract& code) {
    ensureCurrent(code);
    switch (m_api.status(code)) {
    case LanPairingStatus::pending:
        return std::nullopt;
    case LanPairingStatus::rejected:
        throw LanJoinException(QStringLiteral("La demande a été refusée."));
    case LanPairingStatus::expired:
        // Expiry is nobody's refusal: the administrator simply did not decide in time.
        throw LanJoinException(QStringLiteral("Demande expirée."));
    case LanPairingStatus::consumed:
        throw LanJoinException(QStringLiteral("La demande n’est plus utilisable."));
    case LanPairingStatus::approved:
        break;
    }
    const LanDeviceCredential credential = m_api.complete(code);
    // A credential for another server or another `entrepriseId` is refused before anything is
    // saved.
    if (credential.serverId != code.serverId || credential.entrepriseId != code.entrepriseId)
        throw LanJoinException(QStringLiteral("Réponse d’association incohérente."));

    LanClientPairing pairing;
    pairing.serverId = credential.serverId;
    pairing.endpoint = code.endpoint.toString();
    pairing.certificateFingerprint = code.certificateFingerprint;
    pairing.credentialReference = LanClientPairingStore::credentialReference(credential.credentialId);
    pairing.deviceId = credential.deviceId;
    pairing.entrepriseId = credential.entrepriseId;
    pairing.establishmentIds = credential.establishmentIds;
    // Sorted first because `std::unique` only drops neighbours: 3, 1, 3 becomes 1, 3, 3 and then
    // 1, 3.
    std::sort(pairing.establishmentIds.begin(), pairing.establishmentIds.end());
    pairing.establishmentIds.erase(
        std::unique(pairing.establishmentIds.begin(), pairing.establishmentIds.end()),
        pairing.establishmentIds.end());
    pairing.pairedAtUtc = credential.createdAtUtc;
    m_pairings.save(pairing, credential.credential);
    return pairing;
}

LanClientPairing LanJoinClientService::relocate(const QUrl& endpoint,
                                                const std::function<void()>& ensureActive,
                                                const LanClientPairing& pairing) {
    if (endpoint.scheme() != QLatin1String("https") || endpoint.host().isEmpty())
        throw LanJoinException(QStringLiteral("Une adresse HTTPS est obligatoire."));
    QString serverId;
    try {
        serverId = m_api.verifyIdentity(endpoint, pairing.certificateFingerprint);
    } catch (const LanJoinException& e) {
        // Another certificate at the announced address: a device that merely claims the
        // server's id on the network is never followed.
        if (e.message() == certificatIncorrect)
            throw SyncFailure(SyncFailureCategory::CertificateMismatch, certificatIncorrect);
        throw;
    }
    if (serverId != pairing.serverId)
        throw SyncFailure(SyncFailureCategory::ServerIdentityMismatch,
                          QStringLiteral("Le serveur découvert a une autre identité."));
    // Asked after the network call, during which the move may have stopped being wanted; a throw
    // here ends the move even when the address turns out unchanged.
    if (ensureActive)
        ensureActive();
    // For the same address nothing is written, and the pairing comes back with its stored spelling
    // of the endpoint.
    if (memeAdresse(QUrl(pairing.endpoint), endpoint))
        return pairing;
    const LanClientPairing moved = pairing.copyWith(endpoint.toString());
    m_pairings.updateConfiguration(moved, ensureActive);
    return moved;
}

} // namespace zelvan
