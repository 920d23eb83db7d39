/*
 * Carries the synchronisation calls to the paired server over one pinned client, created with the
 * gateway and reused from call to call. `exchange` adds the credential and returns the raw body of
 * a 2xx reply, `objetDeReponse` parses it, `enCategories` turns failures into SyncFailure, and
 * `validateEnvelope` checks the reply before a result type decodes it. The work runs on the
 * calling thread, and the futures returned are already finished. `status` reports a failure inside
 * its result; push, pull and bootstrap put theirs in the future.
 */
#include "lan/http_synchronisation_remote_gateway.h"

#include "core/format_error.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/pinned_lan_http_client.h"

#include <QPromise>

namespace zelvan {

namespace {

using C = SyncFailureCategory;

// Runs `travail` before returning, which is why the callers' lambdas may capture their arguments
// by reference. An exception is stored and thrown again when the result is read.
template <typename T, typename F> QFuture<T> termine(F&& travail) {
    QPromise<T> promesse;
    promesse.start();
    try {
        promesse.addResult(travail());
    } catch (...) {
        promesse.setException(std::current_exception());
    }
    // Needed on both paths: a promise destroyed unfinished cancels its future.
    promesse.finish();
    return promesse.future();
}

// Decoded as UTF-8 because the messages contain accented letters.
SyncFailure echec(C categorie, const char* message, std::optional<int> statut = std::nullopt) {
    return SyncFailure(categorie, QString::fromUtf8(message), statut);
}

} // namespace

SyncFailureCategory syncFailureCategoryForStatus(int status) {
    switch (status) {
    case 401:
        return C::Authentication;
    case 403:
        return C::Authorization;
    case 409:
        return C::BusinessConflict;
    case 408:
    // Listed by itself because the default would count 504 among the server errors.
    case 504:
        return C::Timeout;
    case 429:
        return C::ServerUnavailable;
    default:
        // The rest of the 5xx range, such as 503, counts as unavailable; what remains, such as 404
        // or a redirect, is a contract failure.
        return status >= 500 ? C::ServerUnavailable : C::ContractPermanent;
    }
}

HttpSynchronisationRemoteGateway::HttpSynchronisationRemoteGateway(const QString& endpoint,
                                                                   const QString& certificateFingerprint,
                                                                   const QString& serverId,
                                                                   LanClientPairingStore& pairingStore,
                                                                   std::chrono::milliseconds timeout)
    : m_endpoint(endpoint), m_pairingStore(pairingStore), m_timeout(timeout),
      m_certificateFingerprint(certificateFingerprint), m_serverId(serverId) {
    // Both checks come before the client is created, so a refused configuration leaves no gateway
    // and no client. The trimming below serves the test alone; the fingerprint is passed on as
    // given.
    if (m_endpoint.scheme() != QLatin1String("https"))
        throw echec(C::ContractPermanent, "HTTPS est obligatoire hors environnement localhost DEV/TEST.");
    if (m_certificateFingerprint.trimmed().isEmpty())
        throw echec(C::ContractPermanent, "Configuration de pinning TLS invalide.");
    m_client = createPinnedLanHttpClient(m_certificateFingerprint, m_endpoint);
}

HttpSynchronisationRemoteGateway::~HttpSynchronisationRemoteGateway() = default;

void HttpSynchronisationRemoteGateway::close() {
    m_client->close();
}

QByteArray HttpSynchronisationRemoteGateway::exchange(const QByteArray& method, const QString& path,
                                                      const SyncAuthContext& context,
                                                      std::optional<QByteArray> body) {
    // Read from the store on each exchange, so a credential replaced or removed there takes effect
    // at the next call.
    const QString credential = m_pairingStore.token().trimmed();
    if (credential.isEmpty())
        throw echec(C::Authentication, "Authentification de synchronisation absente.");

    LanHttpRequest requete;
    requete.method = method;
    requete.url = m_endpoint;
    // Keeps the host and port of the endpoint and nothing of its own path, query or fragment.
    requete.url.setPath(path);
    requete.url.setQuery(QString());
    requete.url.setFragment(QString());
    // A refusal is judged by its status alone: the message below is built from the number, so the
    // body is not needed.
    requete.readBodyOfRefusal = false;
    requete.headers = {
        {"authorization", "Bearer " + credential.toUtf8()},
        {"x-zelvan-device-id", context.deviceId.toUtf8()},
        {"x-zelvan-entreprise-id", QByteArray::number(context.entrepriseId)},
        {"x-zelvan-etablissement-id", QByteArray::number(context.etablissementId)},
        {"content-type", "application/json; charset=utf-8"},
        {"connection", "keep-alive"},
    };
    requete.body = std::move(body);

    LanHttpReply reponse = m_client->exchange(requete, m_timeout, kReplyLimit);
    // The status travels with the failure next to its category, so the caller can still tell apart
    // codes that share one, such as 429 and 503.
    if (reponse.status < 200 || reponse.status > 299) {
        throw SyncFailure(syncFailureCategoryForStatus(reponse.status),
                          QStringLiteral("Synchronisation refusée (HTTP %1).").arg(reponse.status),
                          reponse.status);
    }
    // A member of a local variable is not moved implicitly on return; without the move the byte
    // array would be copied.
    return std::move(reponse.body);
}

namespace {

// The reply object of a 2xx body. Tested as UTF-8 and parsed from the bytes themselves:
// decoding them to a text only to encode it back cost more than the parse.
nlohmann::ordered_json objetDeReponse(const QByteArray& corps) {
    if (!corps.isValidUtf8())
        throw FormatError(QStringLiteral("UTF8"));
    nlohmann::ordered_json json =
        sync_json::lireDocument(corps.constData(), corps.constData() + corps.size());
    if (json.is_discarded())
        throw FormatError(QStringLiteral("JSON"));
    // Well-formed JSON of another kind, such as an array, is refused as a SyncFailure, which
    // `enCategories` lets through with this message. The two FormatErrors above are reworded there
    // as a malformed reply.
    if (!json.is_object())
        throw echec(C::ContractPermanent, "Réponse serveur invalide.");
    return json;
}

// What `etape` throws, as the categories the engine acts on.
template <typename Etape> auto enCategories(Etape&& etape) -> decltype(etape()) {
    try {
        return etape();
    } catch (const LanHttpClientFailure& f) {
        // Each listed fault throws, so the line after the switch serves a value outside the list.
        switch (f.fault()) {
        case LanHttpFault::timeout:
            throw echec(C::Timeout, "Délai de synchronisation dépassé.");
        case LanHttpFault::tlsHandshake:
            throw echec(C::CertificateMismatch, "Certificat serveur incorrect.");
        case LanHttpFault::socket:
            throw echec(C::NetworkTransient, "Connexion LAN impossible.");
        case LanHttpFault::interrupted:
        case LanHttpFault::closed:
            throw echec(C::NetworkTransient, "Connexion LAN interrompue.");
        case LanHttpFault::tooLarge:
            throw echec(C::ContractPermanent, "Réponse serveur malformée.");
        }
        throw echec(C::ContractPermanent, "Transport LAN invalide.");
    } catch (const SyncFailure&) {
        // Has to precede the catch-all, which would turn an authentication or timeout failure into
        // a permanent contract failure.
        throw;
    } catch (const FormatError&) {
        throw echec(C::ContractPermanent, "Réponse serveur malformée.");
    } catch (...) {
        // The pairing store's own failures included: their text may name storage details.
        throw echec(C::ContractPermanent, "Transport LAN invalide.");
    }
}

} // namespace

nlohmann::ordered_json
HttpSynchronisationRemoteGateway::request(const QByteArray& method, const QString& path,
                                          const SyncAuthContext& context,
                                          const std::optional<nlohmann::ordered_json>& body) {
    // Stays empty when there is no body, which differs from sending an empty JSON value.
    std::optional<QByteArray> texte;
    if (body)
        texte = QByteArray::fromStdString(body->dump());
    return send(method, path, context, std::move(texte));
}

nlohmann::ordered_json HttpSynchronisationRemoteGateway::send(const QByteArray& method, const QString& path,
                                                              const SyncAuthContext& context,
                                                              std::optional<QByteArray> body) {
    // The body is moved out inside the lambda, so this works because `enCategories` calls its step
    // once.
    return enCategories([&] { return objetDeReponse(exchange(method, path, context, std::move(body))); });
}

nlohmann::ordered_json
HttpSynchronisationRemoteGateway::validateEnvelope(nlohmann::ordered_json reply) const {
    // Runs outside `enCategories`, so what `check` throws keeps its own type. The reply is handed
    // back to let the callers chain the decoding.
    SyncResponseEnvelope::check(reply, m_serverId);
    return reply;
}

QFuture<SyncServerStatus> HttpSynchronisationRemoteGateway::status(const SyncAuthContext& context) {
    SyncServerStatus resultat;
    try {
        // The reply's content is not read further: a 2xx answer with a valid envelope is enough to
        // count as available.
        validateEnvelope(request("GET", QStringLiteral("/sync/status"), context, std::nullopt));
        resultat.available = true;
    } catch (const SyncFailure& f) {
        resultat.available = false;
        resultat.message = f.message();
        resultat.failure = f;
    } catch (...) {
        // Covers what the envelope check may throw besides SyncFailure, so that the caller finds a
        // category here too.
        const SyncFailure f = echec(C::ContractPermanent, "Réponse de synchronisation invalide.");
        resultat.available = false;
        resultat.message = f.message();
        resultat.failure = f;
    }
    return termine<SyncServerStatus>([&] { return resultat; });
}

QFuture<SyncPushResult> HttpSynchronisationRemoteGateway::push(const SyncPushBatch& batch) {
    return termine<SyncPushResult>([&] {
        // Written straight as text: the body of fifty events is the largest a run sends.
        QByteArray corps = QByteArray::fromStdString(batch.encode());
        // Kept as raw bytes because they may be read twice: by the direct decoder, then by the
        // full parser if that one returns nothing.
        const QByteArray reponse = enCategories(
            [&] { return exchange("POST", QStringLiteral("/sync/push"), batch.context, std::move(corps)); });
        // The acknowledgements straight from the bytes when the reply is in the server's plain
        // form; any other goes through the document, which decides as before.
        if (std::optional<SyncPushResult> lu = SyncPushResult::decodeEnvelopedReply(
                reponse.constData(), reponse.constData() + reponse.size(), m_serverId))
            return std::move(*lu);
        // The slower path: parse, check the envelope, decode. Only the parse is translated by
        // `enCategories`; an exception from the two later steps enters the future with its own
        // type.
        return SyncPushResult::fromJson(
            validateEnvelope(enCategories([&] { return objetDeReponse(reponse); })));
    });
}

QFuture<SyncPullResult> HttpSynchronisationRemoteGateway::pull(const SyncAuthContext& context,
                                                               const std::optional<QString>& cursor,
                                                               std::optional<int> limit) {
    return termine<SyncPullResult>([&] {
        // Evaluated from the inside out, so the envelope is checked before the page is decoded.
        // `context` is used twice, for the request body and for the identifying headers set in
        // `exchange`.
        return SyncPullResult::fromJson(validateEnvelope(request(
            "POST", QStringLiteral("/sync/pull"), context, syncPullRequestJson(context, cursor, limit))));
    });
}

QFuture<SyncBootstrapResult> HttpSynchronisationRemoteGateway::bootstrap(const SyncAuthContext& context,
                                                                         const SyncBootstrapPage& page) {
    return termine<SyncBootstrapResult>([&] {
        // Same chain as in `pull`, with the page writing its own request body from the context.
        return SyncBootstrapResult::fromJson(validateEnvelope(
            request("POST", QStringLiteral("/sync/bootstrap"), context, page.toJson(context))));
    });
}

} // namespace zelvan
