/*
 * Performs the joining device's side of a pairing over HTTPS. The public methods end in `request`,
 * which sends one exchange, checks the reply's envelope and sorts failures into LanJoinException
 * or SyncFailure; those that start from a join code pass through `joinRequest`, which adds the
 * fields of the code. Each caller then checks the reply fields it needs. The claim secret in the
 * pairing store links the steps: `claim` writes it, `status` and `complete` send it, and
 * `complete` deletes it at the end.
 */
#include "lan/http_lan_join_remote_api.h"

#include "core/date_iso.h"
#include "core/format_error.h"
#include "core/secure_random.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_join_exception.h"
#include "lan/pinned_lan_http_client.h"
#include "sync/sync_failure.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

using C = SyncFailureCategory;

// Both placeholders are filled in one pass, so a percent sign followed by a digit in `suite` is
// printed as it stands.
void journal(const char* etape, const QString& suite) {
    // Paths and statuses only: bodies and headers carry the nonce, the claim secret and the
    // credential.
    qInfo().noquote() << QStringLiteral("[LAN_JOIN_HTTP] %1 %2").arg(QLatin1String(etape), suite);
}

// Strings come without quotes, other values in their JSON spelling: 12 gives "12" and null gives
// "null". Callers that treat null as missing must test for it first.
QString texte(const nlohmann::ordered_json& valeur) {
    if (valeur.is_string())
        return QString::fromStdString(valeur.get<std::string>());
    return QString::fromStdString(valeur.dump());
}

// Accepts a number where text is expected, 42 becoming "42". Null counts as primitive for the JSON
// library and therefore needs its own test; objects and arrays are refused.
QString texteExige(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null() || !it->is_primitive())
        throw FormatError(QStringLiteral("Réponse JOIN invalide."));
    return texte(*it);
}

// Fractions are cut toward zero: 12.9 gives 12 and -12.9 gives -12. A number sent as a string is
// refused.
qint64 tronque(const nlohmann::ordered_json& valeur) {
    if (valeur.is_number_integer())
        return valeur.get<qint64>();
    // The bound keeps the cast within qint64 and below 2^53, under which a double still holds
    // whole numbers exactly.
    if (valeur.is_number_float() && std::isfinite(valeur.get<double>()) &&
        std::abs(valeur.get<double>()) < 9.0e15)
        return static_cast<qint64>(valeur.get<double>());
    throw FormatError(QStringLiteral("Réponse JOIN invalide."));
}

// The fields that tie a request to its join code. The three texts go as strings, `entrepriseId` as
// a number.
nlohmann::ordered_json corpsDuCode(const LanJoinContract& code) {
    return {{"serverId", code.serverId.toStdString()},
            {"entrepriseId", code.entrepriseId},
            {"pairingId", code.pairingId.toStdString()},
            {"nonce", code.nonce.toStdString()}};
}

} // namespace

// The store and the random source are held by reference and must outlive this object.
HttpLanJoinRemoteApi::HttpLanJoinRemoteApi(LanClientPairingStore& pairingStore, SecureRandom& random,
                                           std::chrono::milliseconds timeout)
    : m_pairingStore(pairingStore), m_random(random), m_timeout(timeout) {}

nlohmann::ordered_json HttpLanJoinRemoteApi::request(const QUrl& endpoint,
                                                     const QString& certificateFingerprint,
                                                     const QByteArray& method, const QString& path,
                                                     const std::optional<nlohmann::ordered_json>& body,
                                                     const std::optional<QString>& token) {
    // Checked before the client exists and outside the try, so there is nothing to close on this
    // path.
    if (endpoint.scheme() != QLatin1String("https"))
        throw LanJoinException(QStringLiteral("HTTPS est obligatoire."));
    auto client = createPinnedLanHttpClient(certificateFingerprint, endpoint);
    try {
        journal("START", path);
        LanHttpRequest requete;
        requete.method = method;
        requete.url = endpoint;
        // Host and port stay those of the endpoint; its own path, query and fragment are replaced
        // or dropped.
        requete.url.setPath(path);
        requete.url.setQuery(QString());
        requete.url.setFragment(QString());
        if (token)
            requete.headers.append(qMakePair(QByteArray("authorization"), "Bearer " + token->toUtf8()));
        if (body) {
            requete.headers.append(
                qMakePair(QByteArray("content-type"), QByteArray("application/json; charset=utf-8")));
            requete.body = QByteArray::fromStdString(body->dump());
        }
        journal("OPENED", path);
        journal("BEFORE_CLOSE", path);
        const LanHttpReply reponse = client->exchange(requete, m_timeout, kReplyLimit);
        journal("RESPONSE", path + QLatin1Char(' ') + QString::number(reponse.status));
        // Stateless makes a sequence cut off at the end of the body an error, instead of a state
        // waiting for more input.
        QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // `decode` returns a lazy object that converts when assigned to a QString. With `auto`
        // here, the error test below would run before the decoding.
        const QString contenu = decodeur.decode(reponse.body);
        if (decodeur.hasError())
            throw FormatError(QStringLiteral("UTF8"));
        journal("BODY_DONE", path);
        // With exceptions turned off, malformed text yields a discarded value, tested next.
        const nlohmann::ordered_json json =
            nlohmann::ordered_json::parse(contenu.toStdString(), nullptr, false);
        if (json.is_discarded())
            throw FormatError(QStringLiteral("JSON"));
        if (!json.is_object())
            throw LanJoinException(QStringLiteral("Réponse JOIN invalide."));
        // The envelope is checked before the HTTP status, so a refusal must carry it too for its
        // "error" sentence to be passed on. The version is compared as a number: 1.0 passes like
        // 1, the string "1" does not.
        const auto schema = json.find("schema");
        const auto version = json.find("version");
        if (schema == json.end() || !schema->is_string() || *schema != "ZELVAN_LAN_JOIN_RESPONSE" ||
            version == json.end() || !version->is_number() || *version != 1) {
            throw LanJoinException(QStringLiteral("Réponse JOIN incompatible."));
        }
        // The refusals thrown below reach the first handler, which closes again, so `close` has to
        // accept a second call.
        client->close();
        if (reponse.status >= 200 && reponse.status <= 299)
            return json;
        const auto erreur = json.find("error");
        if (erreur == json.end() || erreur->is_null())
            throw LanJoinException(QStringLiteral("JOIN refusé."));
        throw LanJoinException(texte(*erreur));
    } catch (const LanJoinException&) {
        // Handled ahead of the catch-all, which would replace the server's sentence with the
        // general one.
        client->close();
        throw;
    } catch (const LanHttpClientFailure& f) {
        client->close();
        switch (f.fault()) {
        case LanHttpFault::tlsHandshake:
            // The one transport fault reported as a LanJoinException. `claim` therefore treats it
            // as a refusal and puts the earlier secret back.
            throw LanJoinException(QStringLiteral("Certificat serveur incorrect."));
        case LanHttpFault::timeout:
            journal("TIMEOUT", path);
            throw SyncFailure(C::Timeout, QStringLiteral("Délai JOIN dépassé."));
        case LanHttpFault::socket:
        case LanHttpFault::interrupted:
        case LanHttpFault::closed:
            throw SyncFailure(C::NetworkTransient, QStringLiteral("Connexion LAN impossible."));
        case LanHttpFault::tooLarge:
            // Leaves the switch for the contract failure below: an oversized reply is treated like
            // a malformed one.
            break;
        }
        throw SyncFailure(C::ContractPermanent, QStringLiteral("Réponse JOIN invalide."));
    } catch (...) {
        // The FormatErrors raised above for bad UTF-8 or JSON end here, and their short texts do
        // not reach the caller.
        client->close();
        throw SyncFailure(C::ContractPermanent, QStringLiteral("Réponse JOIN invalide."));
    }
}

nlohmann::ordered_json HttpLanJoinRemoteApi::joinRequest(const LanJoinContract& code, const QString& path,
                                                         const nlohmann::ordered_json& extra) {
    nlohmann::ordered_json corps = corpsDuCode(code);
    // A key of `extra` that the code's fields already use replaces that value; new keys are
    // appended in their order.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        corps[it.key()] = it.value();
    return request(QUrl(code.endpoint), code.certificateFingerprint, "POST", path, corps);
}

QString HttpLanJoinRemoteApi::verifyIdentity(const QUrl& endpoint, const QString& certificateFingerprint) {
    const auto reponse =
        request(endpoint, certificateFingerprint, "GET", QStringLiteral("/lan/join/identity"));
    // A missing id is not an error here: the caller gets an empty text and has to compare it with
    // the server it expects.
    const auto serverId = reponse.find("serverId");
    if (serverId == reponse.end() || serverId->is_null())
        return QString();
    return texte(*serverId);
}

QString HttpLanJoinRemoteApi::claim(const LanJoinContract& code, const QString& deviceId,
                                    const QString& deviceName) {
    // 32 random bytes make 43 characters once the padding is left out, from an alphabet that needs
    // no JSON escape.
    const QString secret = QString::fromLatin1(
        m_random.tirerOctets(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Kept before it leaves, so that a reply lost on the way still lets this device complete.
    const std::optional<QString> precedent = m_pairingStore.claimSecret(code.pairingId);
    // The earlier secret is read before this line because both are stored under the same
    // `pairingId`.
    m_pairingStore.saveClaimSecret(code.pairingId, secret);
    nlohmann::ordered_json reponse;
    // A SyncFailure passes through with the new secret still stored: after a timeout the server
    // may have accepted the claim, and that secret would be the one it knows.
    try {
        reponse = joinRequest(code, QStringLiteral("/lan/join/claim"),
                              {{"deviceId", deviceId.toStdString()},
                               {"deviceName", deviceName.toStdString()},
                               {"claimSecret", secret.toStdString()}});
    } catch (const LanJoinException&) {
        // Refused (already claimed, expired): the secret of this device's earlier claim of the
        // same request, still awaiting approval, stays the one that completes it.
        if (precedent)
            m_pairingStore.saveClaimSecret(code.pairingId, *precedent);
        else
            m_pairingStore.removeClaimSecret(code.pairingId);
        throw;
    }
    const auto confirmation = reponse.find("confirmationCode");
    static const QRegularExpression sixChiffres(QStringLiteral("^[0-9]{6}$"));
    // A JSON number is refused even with six digits, since a code such as 004217 would lose its
    // zeros. This check stands outside the try, so the new secret stays: the server has already
    // answered with success.
    if (confirmation == reponse.end() || !confirmation->is_string() ||
        !sixChiffres.match(texte(*confirmation)).hasMatch()) {
        throw LanJoinException(QStringLiteral("Réponse JOIN invalide."));
    }
    return texte(*confirmation);
}

LanPairingStatus HttpLanJoinRemoteApi::status(const LanJoinContract& code) {
    // The principal device tells a request's status only to the device that claimed it.
    const auto secret = m_pairingStore.claimSecret(code.pairingId);
    // Without a stored secret the question is still asked, just without that field, and the server
    // decides what to answer.
    const auto reponse = secret ? joinRequest(code, QStringLiteral("/lan/join/status"),
                                              {{"claimSecret", secret->toStdString()}})
                                : joinRequest(code, QStringLiteral("/lan/join/status"));
    const auto valeur = reponse.find("status");
    // A missing or null status becomes an empty name and goes through the same lookup. An unknown
    // name ends in a FormatError that leaves as it is, being raised outside `request`.
    const QString nom = valeur == reponse.end() || valeur->is_null() ? QString() : texte(*valeur);
    journal("STATUS_VALUE", nom);
    const auto statut = lanPairingStatusFromName(nom);
    if (!statut)
        throw FormatError(QStringLiteral("Statut de pairing inconnu."));
    return *statut;
}

LanDeviceCredential HttpLanJoinRemoteApi::complete(const LanJoinContract& code) {
    const auto secret = m_pairingStore.claimSecret(code.pairingId);
    // Refused before anything is sent, since the body below needs the secret.
    if (!secret)
        throw LanJoinException(
            QStringLiteral("Revendication absente de cet appareil : scannez à nouveau le code."));
    const auto reponse =
        joinRequest(code, QStringLiteral("/lan/join/complete"), {{"claimSecret", secret->toStdString()}});
    LanDeviceCredential credential;
    credential.credentialId = texteExige(reponse, "credentialId");
    credential.credential = texteExige(reponse, "credential");
    credential.serverId = texteExige(reponse, "serverId");
    credential.deviceId = texteExige(reponse, "deviceId");
    const auto entreprise = reponse.find("entrepriseId");
    if (entreprise == reponse.end())
        throw FormatError(QStringLiteral("Réponse JOIN invalide."));
    credential.entrepriseId = tronque(*entreprise);
    const auto ids = reponse.find("establishmentIds");
    if (ids == reponse.end() || !ids->is_array())
        throw FormatError(QStringLiteral("Réponse JOIN invalide."));
    // Repeated ids are dropped and the first-seen order is kept: 3, 5, 3 gives 3, 5. A later 3.0
    // would count as 3.
    for (const auto& id : *ids) {
        const qint64 valeur = tronque(id);
        if (!credential.establishmentIds.contains(valeur))
            credential.establishmentIds.append(valeur);
    }
    const auto moment = DateIso::lire(texteExige(reponse, "createdAtUtc"));
    if (!moment)
        throw FormatError(QStringLiteral("Réponse JOIN invalide."));
    credential.createdAtUtc = moment->toUTC();
    // Done last, after the field checks. A reply that fails one of them leaves the secret in
    // place, so `complete` can be called again with it.
    m_pairingStore.removeClaimSecret(code.pairingId);
    return credential;
}

LanContextCatalog HttpLanJoinRemoteApi::contexts(const LanClientPairing& pairing, const QString& credential) {
    // Also guarantees that `ids.first()` below has an element to read.
    if (pairing.establishmentIds.isEmpty() || credential.trimmed().isEmpty())
        throw LanJoinException(QStringLiteral("Credential ou établissements autorisés absents."));
    // Sorted on a copy so that the smallest id is sent whatever the order in the pairing: 7, 3
    // sends 3.
    QList<qint64> ids = pairing.establishmentIds;
    std::sort(ids.begin(), ids.end());
    const nlohmann::ordered_json corps = {{"serverId", pairing.serverId.toStdString()},
                                          {"deviceId", pairing.deviceId.toStdString()},
                                          {"entrepriseId", pairing.entrepriseId},
                                          {"etablissementId", ids.first()}};
    // The one request here that carries a bearer token, and its certificate comes from the stored
    // pairing instead of a join code.
    const auto reponse = request(QUrl(pairing.endpoint), pairing.certificateFingerprint, "POST",
                                 QStringLiteral("/lan/join/contexts"), corps, credential);
    const auto contextes = reponse.find("contexts");
    if (contextes == reponse.end() || !contextes->is_object())
        throw LanJoinException(QStringLiteral("Catalogue de contextes invalide."));
    LanContextCatalog catalogue = LanContextCatalog::fromJson(*contextes);
    bool dansLesDroits = catalogue.serverId() == pairing.serverId &&
                         catalogue.deviceId() == pairing.deviceId &&
                         catalogue.entrepriseId() == pairing.entrepriseId;
    // The catalogue may list fewer establishments than the pairing, but none outside it: with 3
    // and 5 allowed, 3 alone passes, while 3 and 9 is refused.
    for (const LanEstablishmentContext& e : catalogue.establishments())
        dansLesDroits = dansLesDroits && pairing.establishmentIds.contains(e.id);
    if (!dansLesDroits)
        throw LanJoinException(QStringLiteral("Contexte reçu hors des droits du credential."));
    return catalogue;
}

} // namespace zelvan
