/*
 * Keeps the server's side of local network security in the server database: the HTTPS identity,
 * pairing requests, paired devices and their credentials. A pairing goes through creation, claim,
 * approval and completion; the later steps read the row again and refuse a request that is
 * consumed, rejected or expired. Nonces, claim secrets and credentials are stored as SHA-256
 * hashes, so the tables never hold the plain values. The private key lives in the secret store,
 * and the identity row has only its reference. Authentication then needs nothing but the
 * credential tables.
 */
#include "lan/lan_security_service.h"

#include "core/database_connection.h"
#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "lan/lan_certificate_factory.h"
#include "lan/lan_security_exception.h"
#include "platform/secret_store.h"
#include "sync_server/lan_server_database_helper.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QtEndian>
#include <algorithm>

namespace zelvan {

namespace {

constexpr qint64 microsParSeconde = 1'000'000;

const QString msgPairingInvalide = QStringLiteral("Pairing invalide.");
const QString msgDejaRevendique = QStringLiteral("Ce code JOIN a déjà été revendiqué par un autre appareil.");
const QString msgSecretRevendication = QStringLiteral("Secret de revendication invalide.");
const QString msgCredentialRefuse = QStringLiteral("Credential appareil refusé.");

// The URL-safe alphabet without padding lets tokens travel in links and headers unchanged. 32
// bytes give 43 characters, the length secretBienForme expects.
QByteArray base64Url(const QByteArray& octets) {
    return octets.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Text that yields no instant becomes 0, the epoch, so a pairing whose expiry cannot be read
// counts as expired long ago rather than as valid.
qint64 micros(const QVariant& valeur) {
    return DateIso::lireMicrosecondes(valeur.toString()).value_or(0);
}

// The division drops what is below a millisecond, the finest step QDateTime holds: 1,234,567
// microseconds become 1,234 ms. Expiry tests therefore compare the integers, not these dates.
QDateTime moment(qint64 micros) {
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
}

// NULL and empty text both mean "has not happened"; readPairing derives its four state flags from
// this.
bool estRempli(const QVariant& valeur) {
    return !valeur.isNull() && !valeur.toString().isEmpty();
}

// A claim secret is what the joining device drew: 32 random bytes in base64url, 43 characters.
bool secretBienForme(const QString& secret) {
    if (secret.size() != 43)
        return false;
    // The ASCII ranges are spelled out because QChar::isLetterOrNumber would also accept accented
    // letters, which base64url never contains.
    return std::all_of(secret.cbegin(), secret.cend(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
               c == QLatin1Char('_');
    });
}

LanServerIdentity identite(const SqlRow& ligne) {
    LanServerIdentity id;
    id.serverId = ligne.value(QStringLiteral("serverId")).toString();
    id.serverName = ligne.value(QStringLiteral("serverName")).toString();
    id.entrepriseId = static_cast<qint64>(ligne.value(QStringLiteral("entrepriseId")).toDouble());
    id.certificatePem = ligne.value(QStringLiteral("certificatePem")).toString();
    id.certificateFingerprint = ligne.value(QStringLiteral("certificateFingerprint")).toString();
    id.privateKeyReference = ligne.value(QStringLiteral("privateKeyReference")).toString();
    // A date that cannot be read leaves an invalid QDateTime instead of making the whole identity
    // fail to load.
    id.createdAtUtc =
        DateIso::lire(ligne.value(QStringLiteral("createdAtUtc")).toString()).value_or(QDateTime()).toUTC();
    id.active = ligne.value(QStringLiteral("active")).toLongLong() == 1;
    return id;
}

} // namespace

// A pairing request as it stood when read. The flags come from timestamp columns and several can
// be true together: a completed pairing is claimed, approved and consumed at once, which is why
// statusOf tests them in a fixed order.
struct LanSecurityService::PairingRow {
    QString pairingId;
    QString deviceId;
    QString deviceName;
    qint64 entrepriseId = 0;
    // Microseconds since the epoch, the unit of nowMicros, so the two compare directly.
    qint64 expiresAt = 0;
    bool claimed = false;
    bool approved = false;
    bool consumed = false;
    bool rejected = false;
    // Empty until claimPairing fills it, in the same write as the confirmation code.
    QString claimSecretHash;
    QString confirmationCode;
};

LanSecurityService::LanSecurityService(LanServerDatabaseHelper& database, SecretStore& secretStore,
                                       const Horloge& clock, SecureRandom& random)
    : m_database(database), m_secretStore(secretStore), m_clock(clock), m_random(random) {}

// The server id is part of the key, so the private keys of two identities do not overwrite each
// other in the store.
QString LanSecurityService::privateKeyStorageKey(const QString& serverId) {
    return QStringLiteral("zelvan.lan.server-key.") + serverId;
}

// There is no salt because the hash is itself the search key for nonces and credentials: the same
// text must always give the same value. Changing the algorithm or the encoding would leave every
// stored hash without a match.
QString LanSecurityService::hash(const QString& text) {
    return QString::fromLatin1(
        base64Url(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)));
}

// Derives the six digits that the claiming device receives and the pending request shows. The
// first four digest bytes are read as a big-endian number, reduced modulo a million and padded
// with zeros: 4,000,012,345 leaves 12345, written 012345. The order of nonce and secret and the
// byte order are part of the result, so any other computation of the code has to match them.
QString LanSecurityService::confirmationCode(const QString& nonce, const QString& claimSecret) {
    const QByteArray empreinte =
        QCryptographicHash::hash(nonce.toUtf8() + claimSecret.toUtf8(), QCryptographicHash::Sha256);
    const quint32 valeur = qFromBigEndian<quint32>(empreinte.constData());
    return QStringLiteral("%1").arg(valeur % 1'000'000u, 6, 10, QLatin1Char('0'));
}

// The argument counts bytes, not characters: 18 bytes give 24 characters, 24 give 32 and 40 give
// 54.
QString LanSecurityService::randomToken(int bytes) {
    const QByteArray octets = m_random.tirerOctets(bytes);
    // A short draw has to stop here, as a token made from fewer bytes would be easier to guess and
    // yet look ordinary.
    if (octets.size() != bytes)
        throw StateError(QStringLiteral("Générateur aléatoire indisponible."));
    return QString::fromLatin1(base64Url(octets));
}

quint32 LanSecurityService::randomSerial() {
    // Uniform in [0, 2^31 - 1): 31 random bits, the one value above the range drawn again.
    for (;;) {
        const QByteArray octets = m_random.tirerOctets(4);
        if (octets.size() != 4)
            throw StateError(QStringLiteral("Générateur aléatoire indisponible."));
        // The mask clears the top bit. Drawing again, rather than taking a remainder, keeps every
        // serial equally likely, and a second round is needed only about once in two billion
        // draws.
        const quint32 valeur = qFromBigEndian<quint32>(octets.constData()) & 0x7FFFFFFFu;
        if (valeur < 0x7FFFFFFFu)
            return valeur;
    }
}

qint64 LanSecurityService::nowMicros() const {
    return m_clock.maintenantMicros();
}

QString LanSecurityService::nowText() const {
    return Horloge::texteUtc(nowMicros());
}

// ---- identity -------------------------------------------------------------------------------

std::optional<LanServerIdentity> LanSecurityService::loadIdentity() {
    // The identity is inserted with singleton 1, so one row is expected; an empty table means that
    // none has been created yet and gives nullopt.
    const auto ligne = m_database.database()->firstRow(
        QStringLiteral("SELECT * FROM lan_server_identity ORDER BY singleton LIMIT 1"));
    if (!ligne)
        return std::nullopt;
    return identite(*ligne);
}

// Creates the identity once. A later call for the same enterprise returns the stored one and
// ignores serverName and hosts, so a new name or address does not alter the certificate.
LanServerIdentity LanSecurityService::initializeIdentity(qint64 entrepriseId, const QString& serverName,
                                                         const QStringList& hosts) {
    if (const auto existante = loadIdentity()) {
        // Pairing requests hand out this identity's fingerprint, so another enterprise is refused
        // rather than given a replacement certificate.
        if (existante->entrepriseId != entrepriseId)
            throw LanSecurityException(
                QStringLiteral("L’identité serveur appartient à une autre entreprise."));
        // The row is of no use without its key, since the certificate could not serve TLS. The
        // loss is reported here instead of a new identity being made in silence.
        if (!m_secretStore.lire(existante->privateKeyReference))
            throw LanSecurityException(
                QStringLiteral("La clé privée de l’identité serveur est indisponible."));
        return *existante;
    }

    // Read once, so that the certificate and the row's createdAtUtc are based on the same instant.
    const qint64 maintenant = nowMicros();
    const LanCertificateMaterial materiel =
        LanCertificateFactory::create(serverName, hosts, moment(maintenant), randomSerial());
    const QString serverId = randomToken(24);
    const QString reference = privateKeyStorageKey(serverId);

    // The key is written before the row. If this write fails, no identity refers to a missing key;
    // if the insertion fails, the key is erased again below.
    m_secretStore.ecrire(reference, materiel.privateKeyPem);
    try {
        m_database.database()->execute(
            QStringLiteral(
                "INSERT INTO lan_server_identity (singleton, serverId, serverName, entrepriseId, "
                "certificatePem, certificateFingerprint, privateKeyReference, createdAtUtc, active) "
                "VALUES (1, ?, ?, ?, ?, ?, ?, ?, 1)"),
            {serverId, serverName, entrepriseId, QString::fromLatin1(materiel.certificatePem),
             materiel.fingerprint, reference, Horloge::texteUtc(maintenant)});
    } catch (...) {
        // No key may outlive the identity it was made for.
        try {
            // An unavailable store is ignored here so that the insertion error, thrown again
            // below, remains the one the caller sees.
            m_secretStore.effacer(reference);
        } catch (const SecretStoreIndisponible&) {
        }
        throw;
    }
    // Read back from the table, so the first call returns the same form as later ones, with the
    // creation date parsed from its stored text. The insertion has just succeeded, so the row is
    // there.
    return *loadIdentity();
}

// Builds the TLS configuration from the stored identity. An inactive identity, an absent or
// unreadable key and an empty chain each end in an exception, so a configuration is returned only
// with a certificate and a key in it.
QSslConfiguration LanSecurityService::createSecurityContext() {
    const auto identity = loadIdentity();
    if (!identity || !identity->active)
        throw LanSecurityException(QStringLiteral("Identité serveur HTTPS inactive."));
    const auto pem = m_secretStore.lire(identity->privateKeyReference);
    if (!pem || pem->isEmpty())
        throw LanSecurityException(QStringLiteral("Clé privée serveur indisponible."));
    // No passphrase is given, so the stored PEM has to be an unencrypted RSA key; anything else
    // gives a null key, caught just below.
    const QSslKey key(*pem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull())
        throw LanSecurityException(QStringLiteral("Clé privée serveur indisponible."));
    // Text without a readable certificate gives an empty list rather than an error, hence the test
    // that follows.
    const QList<QSslCertificate> chaine =
        QSslCertificate::fromData(identity->certificatePem.toUtf8(), QSsl::Pem);
    if (chaine.isEmpty())
        throw LanSecurityException(QStringLiteral("Identité serveur HTTPS inactive."));

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({});
    configuration.setLocalCertificateChain(chaine);
    configuration.setPrivateKey(key);
    // Clients that offer nothing newer than TLS 1.1 fail the handshake.
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // A server asks no certificate of its clients: devices prove themselves with their credential.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    return configuration;
}

// ---- pairing rows ---------------------------------------------------------------------------

std::optional<LanSecurityService::PairingRow>
LanSecurityService::readPairing(DatabaseExecutor& db, const QString& pairingId,
                                const std::optional<QString>& nonceHash) {
    QString sql = QStringLiteral(
        "SELECT pairingId, deviceId, deviceName, entrepriseId, expiresAtUtc, claimedAtUtc, approvedAtUtc, "
        "consumedAtUtc, rejectedAtUtc, claimSecretHash, confirmationCode FROM lan_pairing_requests "
        "WHERE pairingId = ?");
    QVariantList args{pairingId};
    // With a nonce hash, a wrong nonce and an unknown id both give nullopt, and the caller cannot
    // tell them apart. Approval, rejection and listing pass nullopt because they work from the
    // pairing id alone.
    if (nonceHash) {
        sql += QStringLiteral(" AND nonceHash = ?");
        args << *nonceHash;
    }
    const auto ligne = db.firstRow(sql, args);
    if (!ligne)
        return std::nullopt;
    PairingRow row;
    row.pairingId = ligne->value(QStringLiteral("pairingId")).toString();
    row.deviceId = ligne->value(QStringLiteral("deviceId")).toString();
    row.deviceName = ligne->value(QStringLiteral("deviceName")).toString();
    row.entrepriseId = ligne->value(QStringLiteral("entrepriseId")).toLongLong();
    row.expiresAt = micros(ligne->value(QStringLiteral("expiresAtUtc")));
    row.claimed = estRempli(ligne->value(QStringLiteral("claimedAtUtc")));
    row.approved = estRempli(ligne->value(QStringLiteral("approvedAtUtc")));
    row.consumed = estRempli(ligne->value(QStringLiteral("consumedAtUtc")));
    row.rejected = estRempli(ligne->value(QStringLiteral("rejectedAtUtc")));
    row.claimSecretHash = ligne->value(QStringLiteral("claimSecretHash")).toString();
    row.confirmationCode = ligne->value(QStringLiteral("confirmationCode")).toString();
    return row;
}

// The order of the tests decides. Consumed and rejected are final and win over the clock, so a
// completed pairing still reads as consumed after its expiry. Expiry comes before approval, so an
// approved request that was not completed in time reads as expired. A request that is claimed but
// not approved is still pending.
LanPairingStatus LanSecurityService::statusOf(const PairingRow& row) const {
    if (row.consumed)
        return LanPairingStatus::consumed;
    if (row.rejected)
        return LanPairingStatus::rejected;
    // The instant of expiry already counts as expired. requirePairingUsable makes the same
    // comparison, and the two have to stay alike or a request shown as pending could be refused.
    if (nowMicros() >= row.expiresAt)
        return LanPairingStatus::expired;
    if (row.approved)
        return LanPairingStatus::approved;
    return LanPairingStatus::pending;
}

LanPendingPairing LanSecurityService::pendingOf(DatabaseExecutor& db, const PairingRow& row) const {
    LanPendingPairing pending;
    pending.pairingId = row.pairingId;
    pending.deviceId = row.deviceId;
    pending.deviceName = row.deviceName;
    pending.entrepriseId = row.entrepriseId;
    pending.expiresAtUtc = moment(row.expiresAt);
    pending.status = statusOf(row);
    pending.confirmationCode = row.confirmationCode;
    // Before the claim, deviceId is the value given at creation and not yet the one the joining
    // device announces, so the query would concern the wrong device.
    if (row.claimed) {
        // True when the device is active and still holds an unrevoked credential. Completing this
        // pairing would then end the credential it uses now.
        pending.deviceAlreadyPaired =
            db.scalar(
                  QStringLiteral("SELECT EXISTS (SELECT 1 FROM lan_devices d JOIN lan_device_credentials c "
                                 "ON c.deviceId = d.deviceId AND c.entrepriseId = d.entrepriseId "
                                 "WHERE d.deviceId = ? AND d.entrepriseId = ? AND d.status = 'active' "
                                 "AND c.revokedAtUtc IS NULL)"),
                  {row.deviceId, row.entrepriseId})
                ->toInt() == 1;
    }
    return pending;
}

// Throws unless the request can still move forward. Approval is left out because the callers need
// opposite answers: claimPairing refuses an approved request and completePairing requires one.
void LanSecurityService::requirePairingUsable(const PairingRow& row) const {
    if (row.consumed || row.rejected)
        throw LanSecurityException(QStringLiteral("Pairing déjà utilisé ou refusé."));
    if (nowMicros() >= row.expiresAt)
        throw LanSecurityException(QStringLiteral("Pairing expiré."));
}

// An unclaimed request has no stored hash and is refused with the same message as a wrong secret.
void LanSecurityService::requireClaimSecret(const PairingRow& row, const QString& claimSecret) const {
    // Only the device that claimed the request may follow it up: the nonce alone is in the
    // join code, which may have been seen by anyone near the screen.
    if (row.claimSecretHash.isEmpty() || !secretBienForme(claimSecret) ||
        hash(claimSecret) != row.claimSecretHash)
        throw LanSecurityException(msgSecretRevendication);
}

// Takes the executor so that a caller inside a transaction writes the event along with its change:
// if the transaction is rolled back, the entry goes too.
void LanSecurityService::audit(DatabaseExecutor& db, const QString& eventType, const QString& deviceId,
                               qint64 entrepriseId) {
    db.execute(
        QStringLiteral("INSERT INTO lan_security_audit (eventType, deviceId, entrepriseId, occurredAtUtc, "
                       "details) VALUES (?, ?, ?, ?, '{}')"),
        {eventType, deviceId, entrepriseId, nowText()});
}

// ---- pairing --------------------------------------------------------------------------------

LanPairingRequest LanSecurityService::createPairingRequest(const QString& deviceId, const QUrl& endpoint,
                                                           qint64 entrepriseId) {
    // The identity has to exist first, since the request carries its server id and certificate
    // fingerprint.
    const auto identity = loadIdentity();
    if (!identity || identity->entrepriseId != entrepriseId)
        throw LanSecurityException(QStringLiteral("Entreprise de pairing refusée."));
    LanPairingRequest request;
    request.pairingId = randomToken(18);
    // The plain nonce leaves only in the returned request. The table receives its hash, so a lost
    // join code cannot be rebuilt from the database and a new request is needed.
    request.nonce = randomToken(32);
    request.serverId = identity->serverId;
    request.deviceId = deviceId;
    // A placeholder until claimPairing writes the name the device gives.
    request.deviceName = QStringLiteral("En attente");
    request.entrepriseId = entrepriseId;
    request.endpoint = endpoint;
    request.certificateFingerprint = identity->certificateFingerprint;
    // Worked out in microseconds: a lifetime of 300 seconds would add 300,000,000. The row's text
    // and the returned date come from this one value, the latter cut to milliseconds.
    const qint64 expire = nowMicros() + pairingLifetimeSeconds * microsParSeconde;
    request.expiresAtUtc = moment(expire);

    auto db = m_database.database();
    db->transaction([&](DatabaseExecutor& txn) {
        txn.execute(
            QStringLiteral("INSERT INTO lan_pairing_requests (pairingId, nonceHash, deviceId, deviceName, "
                           "entrepriseId, endpoint, certificateFingerprint, expiresAtUtc) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {request.pairingId, hash(request.nonce), deviceId, request.deviceName, entrepriseId,
             endpoint.toString(), request.certificateFingerprint, Horloge::texteUtc(expire)});
        audit(txn, QStringLiteral("pairing_created"), deviceId, entrepriseId);
    });
    return request;
}

// Binds a request to the first device that presents its nonce with a claim secret, and returns the
// confirmation code. A device that lost the reply can repeat the identical claim and get the same
// code, as long as the request is neither approved, closed nor expired.
QString LanSecurityService::claimPairing(const QString& deviceId, const QString& deviceName,
                                         const QString& nonce, const QString& pairingId,
                                         const QString& claimSecret) {
    if (deviceId.trimmed().isEmpty() || deviceName.trimmed().isEmpty())
        throw LanSecurityException(QStringLiteral("Identité appareil incomplète."));
    auto db = m_database.database();
    auto row = readPairing(*db, pairingId, hash(nonce));
    if (!row)
        throw LanSecurityException(msgPairingInvalide);
    if (!secretBienForme(claimSecret))
        throw LanSecurityException(msgSecretRevendication);
    requirePairingUsable(*row);
    // After approval even a repeated claim is refused; the device continues with its secret
    // through pairingStatusWithNonce or completePairing.
    if (row->approved)
        throw LanSecurityException(QStringLiteral("Pairing déjà approuvé."));

    const QString secretHash = hash(claimSecret);
    if (!row->claimed) {
        const QString code = confirmationCode(nonce, claimSecret);
        // One conditional write settles two claims at once: only one finds the row unclaimed.
        const bool gagne = db->transaction([&](DatabaseExecutor& txn) {
            const int changes = txn.rawUpdate(
                QStringLiteral(
                    "UPDATE lan_pairing_requests SET deviceId = ?, deviceName = ?, claimedAtUtc = ?, "
                    "claimSecretHash = ?, confirmationCode = ? "
                    "WHERE pairingId = ? AND claimedAtUtc IS NULL"),
                {deviceId, deviceName, nowText(), secretHash, code, pairingId});
            // The loser of a race changes no row, so it leaves no audit entry either.
            if (changes == 1)
                audit(txn, QStringLiteral("pairing_claimed"), deviceId, row->entrepriseId);
            return changes == 1;
        });
        if (gagne) {
            // Called once the transaction has ended, so a listener that lists the pairings finds
            // the claim already stored.
            notifyPairingListeners();
            return code;
        }
        // The race was lost and the earlier reading is stale. The new one shows whether the
        // winning claim was this same device's repeated request. The nonce needs no second check,
        // as the first reading already matched it.
        row = readPairing(*db, pairingId, std::nullopt);
        if (!row)
            throw LanSecurityException(msgPairingInvalide);
    }
    // Already claimed: only the very same claim, secret included, is answered again.
    if (row->deviceId == deviceId && row->deviceName == deviceName && row->claimSecretHash == secretHash)
        return row->confirmationCode;
    throw LanSecurityException(msgDejaRevendique);
}

// Grants the claimed device its establishments but makes no credential: completePairing does that
// when the device returns with its secret. For a device already paired, the new establishments
// apply at once to the credential it still holds, because authenticate reads them from the table.
void LanSecurityService::approvePairing(const QSet<qint64>& establishmentIds, const QString& pairingId) {
    if (establishmentIds.isEmpty())
        throw LanSecurityException(QStringLiteral("Aucun établissement autorisé."));
    auto db = m_database.database();
    // The claim can be tested outside the transaction because nothing in this service clears
    // claimedAtUtc. Expiry, rejection and consumption can occur in between, so they are tested on
    // the row read inside.
    const auto avant = readPairing(*db, pairingId, std::nullopt);
    if (!avant)
        throw LanSecurityException(QStringLiteral("Pairing inconnu."));
    if (!avant->claimed)
        throw LanSecurityException(QStringLiteral("Appareil en attente de revendication du code JOIN."));

    QList<qint64> ids(establishmentIds.cbegin(), establishmentIds.cend());
    std::sort(ids.begin(), ids.end());
    db->transaction([&](DatabaseExecutor& txn) {
        const auto row = readPairing(txn, pairingId, std::nullopt);
        if (!row)
            throw LanSecurityException(QStringLiteral("Pairing inconnu."));
        requirePairingUsable(*row);
        const QString maintenant = nowText();
        txn.execute(QStringLiteral("UPDATE lan_pairing_requests SET approvedAtUtc = ? WHERE pairingId = ?"),
                    {maintenant, pairingId});
        // An upsert, not a replacement: the device's credentials point at its row.
        txn.execute(QStringLiteral("INSERT INTO lan_devices (deviceId, entrepriseId, deviceName, status, "
                                   "createdAtUtc, revokedAtUtc) VALUES (?, ?, ?, 'active', ?, NULL) "
                                   "ON CONFLICT (deviceId, entrepriseId) DO UPDATE SET "
                                   "deviceName = excluded.deviceName, status = 'active', "
                                   "createdAtUtc = excluded.createdAtUtc, revokedAtUtc = NULL"),
                    {row->deviceId, row->entrepriseId, row->deviceName, maintenant});
        // Cleared before the insertions so that the device ends up with exactly the given ids: if
        // it had 1 and 2 and the approval names 2 and 3, it keeps 2, gains 3 and loses 1.
        txn.execute(
            QStringLiteral("DELETE FROM lan_device_establishments WHERE deviceId = ? AND entrepriseId = ?"),
            {row->deviceId, row->entrepriseId});
        for (qint64 id : ids)
            txn.execute(QStringLiteral("INSERT INTO lan_device_establishments (deviceId, entrepriseId, "
                                       "etablissementId) VALUES (?, ?, ?)"),
                        {row->deviceId, row->entrepriseId, id});
        audit(txn, QStringLiteral("pairing_approved"), row->deviceId, row->entrepriseId);
    });
}

// Works on a pending request, claimed or not. Once a request is approved, access is withdrawn
// through revokeDevice instead. The status is read inside the transaction, so it is the one the
// update acts on.
void LanSecurityService::rejectPairing(const QString& pairingId) {
    auto db = m_database.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto row = readPairing(txn, pairingId, std::nullopt);
        if (!row || statusOf(*row) != LanPairingStatus::pending)
            throw LanSecurityException(QStringLiteral("Pairing non refusable."));
        txn.execute(QStringLiteral("UPDATE lan_pairing_requests SET rejectedAtUtc = ? WHERE pairingId = ?"),
                    {nowText(), pairingId});
        audit(txn, QStringLiteral("pairing_rejected"), row->deviceId, row->entrepriseId);
    });
}

// Returns the id, then the full credential: the id, a dot and 40 random bytes, which makes 24 + 1
// + 54 = 79 characters. The dot is outside the base64url alphabet, so it marks the boundary
// without ambiguity. The stored hash covers the whole string, id included.
std::pair<QString, QString> LanSecurityService::drawCredential() {
    const QString credentialId = randomToken(18);
    return {credentialId, credentialId + QLatin1Char('.') + randomToken(40)};
}

// Has to run inside the caller's transaction: between the two statements the device has no valid
// credential, and a failure of the second must undo the first.
void LanSecurityService::replaceCredential(DatabaseExecutor& db, const QString& deviceId, qint64 entrepriseId,
                                           const QString& credentialId, const QString& credential,
                                           const QString& now) {
    // A device holds one credential at a time: the new one ends every earlier one.
    db.execute(QStringLiteral("UPDATE lan_device_credentials SET revokedAtUtc = ?, rotatedAtUtc = ? "
                              "WHERE deviceId = ? AND entrepriseId = ? AND revokedAtUtc IS NULL"),
               {now, now, deviceId, entrepriseId});
    db.execute(QStringLiteral(
                   "INSERT INTO lan_device_credentials (credentialId, deviceId, entrepriseId, secretHash, "
                   "createdAtUtc) VALUES (?, ?, ?, ?, ?)"),
               {credentialId, deviceId, entrepriseId, hash(credential), now});
}

QList<qint64> LanSecurityService::establishmentsOf(DatabaseExecutor& db, const QString& deviceId,
                                                   qint64 entrepriseId) {
    QList<qint64> ids;
    for (const auto& ligne :
         db.rawQuery(QStringLiteral("SELECT etablissementId FROM lan_device_establishments "
                                    "WHERE deviceId = ? AND entrepriseId = ? "
                                    "ORDER BY etablissementId"),
                     {deviceId, entrepriseId}))
        ids << ligne.value(QStringLiteral("etablissementId")).toLongLong();
    return ids;
}

// Exchanges an approved pairing for a credential, once. The plain credential is returned only
// here, as the table keeps its hash; a device that loses the reply has to pair again.
LanDeviceCredential LanSecurityService::completePairing(const QString& nonce, const QString& pairingId,
                                                        const QString& claimSecret) {
    auto db = m_database.database();
    LanDeviceCredential resultat;
    // Drawn before the transaction, so a failing random generator stops the exchange before
    // anything is written.
    const auto [credentialId, credential] = drawCredential();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto row = readPairing(txn, pairingId, hash(nonce));
        if (!row)
            throw LanSecurityException(QStringLiteral("Nonce invalide."));
        // The secret is checked before the state, so a caller who has only the join code gets the
        // same refusal whether the request is open, used or expired.
        requireClaimSecret(*row, claimSecret);
        requirePairingUsable(*row);
        if (!row->approved)
            throw LanSecurityException(QStringLiteral("Approbation serveur requise."));
        resultat.establishmentIds = establishmentsOf(txn, row->deviceId, row->entrepriseId);
        const QString maintenant = nowText();
        replaceCredential(txn, row->deviceId, row->entrepriseId, credentialId, credential, maintenant);
        // The condition on consumedAtUtc makes the exchange single-use. If no row changes, the
        // exception undoes the credential just inserted and the revocation of the earlier one.
        if (txn.rawUpdate(QStringLiteral("UPDATE lan_pairing_requests SET consumedAtUtc = ? "
                                         "WHERE pairingId = ? AND consumedAtUtc IS NULL"),
                          {maintenant, pairingId}) != 1)
            throw LanSecurityException(QStringLiteral("Pairing déjà utilisé ou refusé."));
        resultat.deviceId = row->deviceId;
        resultat.entrepriseId = row->entrepriseId;
    });
    const auto identity = loadIdentity();
    audit(*db, QStringLiteral("pairing_completed"), resultat.deviceId, resultat.entrepriseId);
    resultat.credentialId = credentialId;
    resultat.credential = credential;
    resultat.serverId = identity ? identity->serverId : QString();
    resultat.createdAtUtc = moment(nowMicros());
    return resultat;
}

// Asks for neither nonce nor secret, and answers an unknown id with nullopt where
// pairingStatusWithNonce throws.
std::optional<LanPendingPairing> LanSecurityService::pairingStatus(const QString& pairingId) {
    auto db = m_database.database();
    const auto row = readPairing(*db, pairingId, std::nullopt);
    if (!row)
        return std::nullopt;
    return pendingOf(*db, *row);
}

LanPendingPairing LanSecurityService::pairingStatusWithNonce(const QString& nonce, const QString& pairingId,
                                                             const QString& claimSecret) {
    auto db = m_database.database();
    const auto row = readPairing(*db, pairingId, hash(nonce));
    if (!row)
        throw LanSecurityException(msgPairingInvalide);
    // Usability is not required here: a rejected, expired or consumed request is still reported,
    // so the device can learn how its pairing ended.
    requireClaimSecret(*row, claimSecret);
    return pendingOf(*db, *row);
}

QList<LanPendingPairing> LanSecurityService::listPendingPairings() {
    auto db = m_database.database();
    QList<LanPendingPairing> liste;
    // Unclaimed requests are left out because approvePairing would refuse them. The query looks at
    // the timestamps alone; expiry depends on the clock and is left to statusOf below.
    const SqlRows lignes = db->rawQuery(
        QStringLiteral("SELECT pairingId FROM lan_pairing_requests WHERE claimedAtUtc IS NOT NULL "
                       "AND approvedAtUtc IS NULL AND consumedAtUtc IS NULL AND rejectedAtUtc IS NULL "
                       "ORDER BY expiresAtUtc"));
    for (const auto& ligne : lignes) {
        // Each row is read again through readPairing, so the list follows the same state rules as
        // the other methods.
        const auto row = readPairing(*db, ligne.value(QStringLiteral("pairingId")).toString(), std::nullopt);
        // An expired request is left out and stays expired: it was never refused by anyone.
        if (!row || statusOf(*row) != LanPairingStatus::pending)
            continue;
        liste << pendingOf(*db, *row);
    }
    return liste;
}

// ---- credentials ----------------------------------------------------------------------------

LanDeviceCredential LanSecurityService::provisionHostCredential(const QString& deviceId, qint64 entrepriseId,
                                                                const QSet<qint64>& establishmentIds) {
    if (deviceId.trimmed().isEmpty() || establishmentIds.isEmpty())
        throw LanSecurityException(QStringLiteral("Identité hôte incomplète."));
    const auto identity = loadIdentity();
    if (!identity || identity->entrepriseId != entrepriseId)
        throw LanSecurityException(QStringLiteral("Entreprise hôte refusée."));
    // Each call draws a new credential, and replaceCredential ends the host's earlier one, so the
    // caller has to use the returned value from then on.
    const auto [credentialId, credential] = drawCredential();
    QList<qint64> ids(establishmentIds.cbegin(), establishmentIds.cend());
    std::sort(ids.begin(), ids.end());

    auto db = m_database.database();
    // The host goes through no pairing request: its device row, its establishments and its
    // credential are written together, so a failure leaves the previous ones in force.
    db->transaction([&](DatabaseExecutor& txn) {
        const QString maintenant = nowText();
        txn.execute(
            QStringLiteral("INSERT INTO lan_devices (deviceId, entrepriseId, deviceName, status, "
                           "createdAtUtc, revokedAtUtc) VALUES (?, ?, 'Poste Windows ZelVan', 'active', ?, "
                           "NULL) ON CONFLICT (deviceId, entrepriseId) DO UPDATE SET "
                           "deviceName = excluded.deviceName, status = 'active', "
                           "createdAtUtc = excluded.createdAtUtc, revokedAtUtc = NULL"),
            {deviceId, entrepriseId, maintenant});
        txn.execute(
            QStringLiteral("DELETE FROM lan_device_establishments WHERE deviceId = ? AND entrepriseId = ?"),
            {deviceId, entrepriseId});
        for (qint64 id : ids)
            txn.execute(QStringLiteral("INSERT INTO lan_device_establishments (deviceId, entrepriseId, "
                                       "etablissementId) VALUES (?, ?, ?)"),
                        {deviceId, entrepriseId, id});
        replaceCredential(txn, deviceId, entrepriseId, credentialId, credential, maintenant);
    });
    audit(*db, QStringLiteral("host_credential_provisioned"), deviceId, entrepriseId);

    LanDeviceCredential resultat;
    resultat.credentialId = credentialId;
    resultat.credential = credential;
    resultat.serverId = identity->serverId;
    resultat.deviceId = deviceId;
    resultat.entrepriseId = entrepriseId;
    // Sorted above, so the host receives its ids in the same ascending order that establishmentsOf
    // gives a paired device.
    resultat.establishmentIds = ids;
    resultat.createdAtUtc = moment(nowMicros());
    return resultat;
}

// The hash alone finds the credential; the announced device and enterprise are then compared with
// the stored ones, and the establishment comes last. The result is filled from the database, not
// from the request.
LanAuthenticatedDevice LanSecurityService::authenticate(const QString& deviceId, qint64 entrepriseId,
                                                        qint64 etablissementId, const QString& credential) {
    // One statement: the credential by its hash, its device still active, and the device's
    // establishments, so that a revocation is seen on the very next request.
    LanAuthenticatedDevice device;
    bool trouve = false;
    m_database.database()->rawQueryEach(
        QStringLiteral("SELECT c.deviceId, c.entrepriseId, e.etablissementId FROM lan_device_credentials c "
                       "JOIN lan_devices d ON d.deviceId = c.deviceId AND d.entrepriseId = c.entrepriseId "
                       "LEFT JOIN lan_device_establishments e ON e.deviceId = c.deviceId "
                       "AND e.entrepriseId = c.entrepriseId "
                       "WHERE c.secretHash = ? AND c.revokedAtUtc IS NULL AND d.status = 'active'"),
        {hash(credential)}, [&](const SqlRowView& ligne) {
            // The join gives one row per establishment: a device with 4 and 7 yields two rows with
            // the same device columns. Those are taken from the first row, while the ids are
            // gathered from both.
            if (!trouve) {
                device.deviceId = ligne.text(0);
                device.entrepriseId = ligne.integer(1);
                trouve = true;
            }
            // The LEFT JOIN keeps a device without establishments as one row with a null id. The
            // credential is then still recognised, and the refusal concerns the establishment.
            if (!ligne.isNull(2))
                device.establishmentIds.insert(ligne.integer(2));
        });
    // An unknown credential, a revoked one and one belonging to another device get the same
    // message, so the reply does not tell which test failed.
    if (!trouve || device.deviceId != deviceId || device.entrepriseId != entrepriseId)
        throw LanSecurityException(msgCredentialRefuse);
    if (!device.establishmentIds.contains(etablissementId))
        throw LanSecurityException(QStringLiteral("Établissement non autorisé."));
    return device;
}

void LanSecurityService::revokeDevice(const QString& deviceId, qint64 entrepriseId) {
    auto db = m_database.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto statut = txn.scalar(
            QStringLiteral("SELECT status FROM lan_devices WHERE deviceId = ? AND entrepriseId = ?"),
            {deviceId, entrepriseId});
        if (!statut)
            throw LanSecurityException(QStringLiteral("Appareil inconnu."));
        // A second revocation changes nothing, so the date of the first one stands and no further
        // audit entry is added.
        if (statut->toString() == QLatin1String("revoked"))
            return;
        const QString maintenant = nowText();
        txn.execute(QStringLiteral("UPDATE lan_devices SET status = 'revoked', revokedAtUtc = ? "
                                   "WHERE deviceId = ? AND entrepriseId = ?"),
                    {maintenant, deviceId, entrepriseId});
        // The device's status alone would already make authenticate refuse. Ending the credentials
        // matters for later: approvePairing sets the status back to active, which would otherwise
        // bring the old ones back to life.
        txn.execute(QStringLiteral("UPDATE lan_device_credentials SET revokedAtUtc = ? "
                                   "WHERE deviceId = ? AND entrepriseId = ? AND revokedAtUtc IS NULL"),
                    {maintenant, deviceId, entrepriseId});
        audit(txn, QStringLiteral("device_revoked"), deviceId, entrepriseId);
    });
}

// ---- listeners ------------------------------------------------------------------------------

int LanSecurityService::addPairingChangeListener(std::function<void()> listener) {
    QMutexLocker verrou(&m_listenersMutex);
    // Ids count upwards and do not depend on the list's positions, so removing one listener leaves
    // the other handles valid.
    const int id = m_nextListenerId++;
    m_listeners.append({id, std::move(listener)});
    return id;
}

// A listener already copied by notifyPairingListeners can still run once after its removal, so
// whatever it captures has to outlive that call. An unknown id removes nothing.
void LanSecurityService::removePairingChangeListener(int listenerId) {
    QMutexLocker verrou(&m_listenersMutex);
    m_listeners.removeIf([listenerId](const auto& entree) { return entree.first == listenerId; });
}

void LanSecurityService::notifyPairingListeners() {
    QList<std::pair<int, std::function<void()>>> copie;
    {
        // The lock covers the copy alone. QMutex is not recursive, so a listener that added or
        // removed a listener while it was held would deadlock.
        QMutexLocker verrou(&m_listenersMutex);
        copie = m_listeners;
    }
    for (const auto& [id, listener] : copie)
        listener();
}

} // namespace zelvan
