/*
 * Answers the join routes over HTTP, one `JoinRequest` per exchange. `begin` loads the server's
 * identity, `route` answers the identity route or reads the body, and the checked body leads
 * either to `contexts` and `catalogue` or to `pairing`. Security and catalogue calls are posted to
 * their workers by `onWorker`, and `step` brings each result back to the exchange's context.
 * Success and failure alike go through `finish`, which writes a single reply and then ends the
 * request's future.
 */
#include "lan/lan_join_http_handler.h"

#include "core/database_worker.h"
#include "core/date_iso.h"
#include "core/tache_base.h"
#include "lan/lan_security_exception.h"
#include "lan/lan_security_service.h"
#include "sync/lan_http_failure.h"
#include "sync_server/lan_sync_envelope_validator.h"

#include <QPromise>
#include <algorithm>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

const QString kPrefix = QStringLiteral("/lan/join/");
const QString kIdentity = QStringLiteral("/lan/join/identity");
const QString kContexts = QStringLiteral("/lan/join/contexts");
const QString kClaim = QStringLiteral("/lan/join/claim");
const QString kStatus = QStringLiteral("/lan/join/status");
const QString kComplete = QStringLiteral("/lan/join/complete");

// These sentences also choose the HTTP status through `lanJoinStatusFor`: `msgContexteRefuse` and
// `msgCatalogueRefuse` give 403 because they contain "refus", `msgServeurIndisponible` gives 400
// because nothing matches. Rewording one can change its status.
const QString msgServeurIndisponible = QStringLiteral("Serveur LAN indisponible.");
const QString msgContexteRefuse = QStringLiteral("Contexte serveur ou entreprise refusé.");
const QString msgCatalogueRefuse = QStringLiteral("Catalogue de contextes indisponible ou refusé.");
const QString msgPairingIncomplet = QStringLiteral("Pairing incomplet.");
const QString msgMethode = QStringLiteral("Méthode JOIN non autorisée.");
const QString msgRoute = QStringLiteral("Route JOIN inconnue.");
const QString msgInvalide = QStringLiteral("Requête JOIN invalide.");

ordered_json envelope() {
    ordered_json body = ordered_json::object();
    body["schema"] = "ZELVAN_LAN_JOIN_RESPONSE";
    body["version"] = 1;
    return body;
}

// The envelope's members come first in the reply, followed by the route's own in their given
// order.
SyncHttpReply success(const ordered_json& members) {
    SyncHttpReply reply;
    reply.status = 200;
    reply.body = envelope();
    for (auto it = members.begin(); it != members.end(); ++it)
        reply.body[it.key()] = it.value();
    return reply;
}

// Every failure as its reply in the envelope: the layer's refusals with their code, the
// security service's by their sentence, a step that came too late as a timeout, anything else
// (a catalogue that does not hold together included) as one plain sentence that tells the
// joining device nothing of the server's insides.
SyncHttpReply failureReply(std::exception_ptr failure) {
    SyncHttpReply reply;
    reply.body = envelope();
    try {
        std::rethrow_exception(failure);
    } catch (const LanHttpFailure& f) {
        reply.status = f.status();
        reply.body["code"] = f.code().toStdString();
        reply.body["error"] = f.error().toStdString();
    } catch (const TacheAbandonneeException&) {
        // A task the worker gave up answers exactly like an expired deadline, code and sentence
        // included.
        const LanHttpFailure f(SyncWireError::Timeout);
        reply.status = f.status();
        reply.body["code"] = f.code().toStdString();
        reply.body["error"] = f.error().toStdString();
    } catch (const LanSecurityException& e) {
        reply.status = lanJoinStatusFor(e.message());
        reply.body["error"] = e.message().toStdString();
    } catch (...) {
        reply.status = 400;
        reply.body["error"] = msgInvalide.toStdString();
    }
    return reply;
}

// A missing member and one of another type both read as an empty string, so callers need a single
// test for either.
QString text(const ordered_json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

// Runs `action` on `worker` under the request's deadline and cancellation; without a worker
// (a tool that drives the service on its own thread) it runs here.
template <typename Action>
auto onWorker(DatabaseWorker* worker, const RequestScope& scope, Action action)
    -> QFuture<std::invoke_result_t<Action>> {
    using Result = std::invoke_result_t<Action>;
    // Shared because two callbacks may settle it: `run` with the action's outcome, or
    // `nonExecutee` when the worker abandons the task without running it.
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> future = promise->future();
    auto run = [promise, action = std::move(action)]() mutable {
        try {
            promise->addResult(action());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    if (!worker) {
        // No worker is involved, so the future is already finished when it is returned.
        run();
        return future;
    }
    TacheBase task;
    // The flag is shared rather than copied, so a cancellation made after posting is still visible
    // to the queued task.
    task.echeance = scope.deadline;
    task.annulation = scope.cancellation;
    task.travail = std::move(run);
    task.nonExecutee = [promise](TacheAbandonneeException::Raison raison) {
        promise->setException(std::make_exception_ptr(TacheAbandonneeException(raison)));
        promise->finish();
    };
    worker->poster(std::move(task));
    return future;
}

// Lives as long as some continuation holds it: each asynchronous step captures
// `shared_from_this()`, so an instance must be owned by a `shared_ptr` before `begin` is called.
class JoinRequest : public std::enable_shared_from_this<JoinRequest> {
public:
    JoinRequest(std::shared_ptr<SyncHttpExchange> exchange, LanJoinHttpSetup setup)
        : m_ex(std::move(exchange)), m_setup(std::move(setup)) {
        m_done.start();
    }

    QFuture<void> future() { return m_done.future(); }

    void begin() {
        if (!m_setup.security)
            return fail(std::make_exception_ptr(LanSecurityException(msgServeurIndisponible)));
        // The service is captured as a bare pointer, so it must outlive the tasks queued on the
        // security worker.
        LanSecurityService* security = m_setup.security;
        step(onWorker(m_setup.securityWorker, m_ex->scope(), [security] { return security->loadIdentity(); }),
             m_ex->limits().authorizationTimeout,
             [](JoinRequest& self, const std::optional<LanServerIdentity>& identity) {
                 // Runs before routing, so an inactive server refuses every join route alike, the
                 // identity route included.
                 if (!identity || !identity->active)
                     throw LanSecurityException(msgServeurIndisponible);
                 self.m_identity = *identity;
                 self.route();
             });
    }

private:
    // Waits for `operation` within `limit`, then hands its result to `next` on the server's
    // thread; any failure on the way, `next`'s own included, becomes the reply.
    template <typename T, typename Next>
    void step(QFuture<T> operation, std::chrono::milliseconds limit, Next next) {
        auto self = shared_from_this();
        m_ex->work(QFuture<void>(operation), limit)
            .then(m_ex->context(), [self, operation, next](QFuture<void> limited) {
                try {
                    // Rethrows a timeout or the operation's failure, so `result()` is reached only
                    // when the limited wait succeeded.
                    limited.waitForFinished();
                    next(*self, operation.result());
                } catch (...) {
                    self->fail(std::current_exception());
                }
            });
    }

    void route() {
        const QString path = m_ex->path();
        const QString method = m_ex->method();
        if (method == QLatin1String("GET") && path == kIdentity)
            return identity();
        // The method is checked before the path, so a GET of an unknown route gets 405, while a
        // POST to it goes on to have its body read first.
        if (method != QLatin1String("POST"))
            throw LanSecurityException(msgMethode);
        readBody();
    }

    void identity() {
        // The identity route takes no body at all: a declared one, even empty and chunked, is
        // a request of some other kind.
        const QString length = m_ex->header("content-length").value_or(QString()).trimmed();
        const QString transfer = m_ex->header("transfer-encoding").value_or(QString());
        bool ok = false;
        const qint64 declared = length.toLongLong(&ok);
        // No length or "0" goes through; "5" and "abc" are both refused, the latter because it
        // does not parse.
        if ((!length.isEmpty() && (!ok || declared >= 1)) ||
            transfer.contains(QLatin1String("chunked"), Qt::CaseInsensitive))
            throw LanHttpFailure::invalidPayload();
        finish(success(m_identity.toPublicJson()));
    }

    void readBody() {
        auto self = shared_from_this();
        // This continuation does not go through `step`, so it needs its own catch: an exception
        // that escaped it would leave the request without a reply.
        m_ex->body().then(m_ex->context(), [self](QFuture<ordered_json> read) {
            try {
                self->m_body = read.result();
                // The shape is checked before the members are used, and the deadline once the body
                // is in, since receiving it may have taken most of the time.
                LanSyncEnvelopeValidator().join(self->m_ex->path(), self->m_body);
                self->m_ex->checkDeadline();
                self->validateContext();
                if (self->m_ex->path() == kContexts)
                    self->contexts();
                else
                    self->pairing();
            } catch (...) {
                self->fail(std::current_exception());
            }
        });
    }

    void validateContext() const {
        const auto entreprise = m_body.find("entrepriseId");
        // `entrepriseId` must be a JSON integer: 5.0 or "5" is refused even when the server's id
        // is 5. Either mismatch gives the same sentence, so the reply does not tell which one was
        // wrong.
        if (text(m_body, "serverId") != m_identity.serverId || entreprise == m_body.end() ||
            !entreprise->is_number_integer() || entreprise->get<qint64>() != m_identity.entrepriseId)
            throw LanSecurityException(msgContexteRefuse);
    }

    void contexts() {
        // The scheme word exactly as written here: the server accepts one spelling only.
        const QString authorization = m_ex->header("authorization").value_or(QString());
        if (!authorization.startsWith(QLatin1String("Bearer ")))
            throw LanSecurityException(msgCatalogueRefuse);
        // Seven is the length of "Bearer ", its space included.
        const QString credential = authorization.mid(7);
        const QString deviceId = text(m_body, "deviceId");
        const qint64 entrepriseId = m_identity.entrepriseId;
        // A missing member becomes null here and `get` throws, which `readBody` answers with the
        // general 400.
        const qint64 etablissementId = m_body["etablissementId"].get<qint64>();
        LanSecurityService* security = m_setup.security;
        step(onWorker(m_setup.securityWorker, m_ex->scope(),
                      [security, deviceId, entrepriseId, etablissementId, credential] {
                          return security->authenticate(deviceId, entrepriseId, etablissementId, credential);
                      }),
             m_ex->limits().authorizationTimeout,
             [](JoinRequest& self, const LanAuthenticatedDevice& device) { self.catalogue(device); });
    }

    void catalogue(const LanAuthenticatedDevice& device) {
        // Joins both ids, 12 and "abc" giving "12:abc", so equal device ids under two
        // `entrepriseId` values are counted apart.
        const QString key = QString::number(device.entrepriseId) + QLatin1Char(':') + device.deviceId;
        m_ex->enterDevice(key);
        // Set only after `enterDevice` returned: a refused entry throws first, and `finish` then
        // has no slot to give back.
        m_deviceKey = key;
        if (!m_setup.catalogueLoader)
            throw LanSecurityException(msgCatalogueRefuse);
        auto loader = m_setup.catalogueLoader;
        const QString serverId = m_identity.serverId;
        const QFuture<LanContextCatalog> read =
            onWorker(m_setup.catalogueWorker, m_ex->scope(),
                     [loader, serverId, device] { return loader(serverId, device); });
        // Recorded before waiting, because a timeout calls `finish` while the read may still be
        // running, and the slot must wait for the read itself rather than for the limited step.
        m_catalogueEnded = QFuture<void>(read);
        step(read, m_ex->limits().workTimeout, [](JoinRequest& self, const LanContextCatalog& catalogue) {
            self.finish(success(ordered_json::object({{"contexts", catalogue.toJson()}})));
        });
    }

    void pairing() {
        const QString path = m_ex->path();
        const QString pairingId = text(m_body, "pairingId");
        const QString nonce = text(m_body, "nonce");
        if (pairingId.isEmpty() || nonce.isEmpty())
            throw LanSecurityException(msgPairingIncomplet);
        // Made by the joining device at claim time; only its hash is kept here.
        const QString secret = text(m_body, "claimSecret");
        LanSecurityService* security = m_setup.security;
        const auto limit = m_ex->limits().workTimeout;
        if (path == kClaim) {
            const QString deviceId = text(m_body, "deviceId");
            const QString deviceName = text(m_body, "deviceName");
            step(onWorker(m_setup.securityWorker, m_ex->scope(),
                          [security, deviceId, deviceName, nonce, pairingId, secret] {
                              return security->claimPairing(deviceId, deviceName, nonce, pairingId, secret);
                          }),
                 limit, [](JoinRequest& self, const QString& confirmation) {
                     // A successful claim answers "pending"; the joining device learns the
                     // decision later from the status route.
                     self.finish(success(ordered_json::object(
                         {{"status", "pending"}, {"confirmationCode", confirmation.toStdString()}})));
                 });
        } else if (path == kStatus) {
            step(onWorker(m_setup.securityWorker, m_ex->scope(),
                          [security, nonce, pairingId, secret] {
                              return security->pairingStatusWithNonce(nonce, pairingId, secret);
                          }),
                 limit, [](JoinRequest& self, const LanPendingPairing& pending) {
                     self.finish(success(ordered_json::object(
                         {{"status", lanPairingStatusName(pending.status).toStdString()}})));
                 });
        } else if (path == kComplete) {
            step(onWorker(m_setup.securityWorker, m_ex->scope(),
                          [security, nonce, pairingId, secret] {
                              return security->completePairing(nonce, pairingId, secret);
                          }),
                 limit, [](JoinRequest& self, const LanDeviceCredential& credential) {
                     QList<qint64> ids = credential.establishmentIds;
                     // Sorted on a copy, the credential being const, so the ids leave in ascending
                     // order whatever order the service gave.
                     std::sort(ids.begin(), ids.end());
                     ordered_json establishments = ordered_json::array();
                     for (qint64 id : ids)
                         establishments.push_back(id);
                     self.finish(success(ordered_json::object(
                         {{"credentialId", credential.credentialId.toStdString()},
                          {"credential", credential.credential.toStdString()},
                          {"serverId", credential.serverId.toStdString()},
                          {"deviceId", credential.deviceId.toStdString()},
                          {"entrepriseId", credential.entrepriseId},
                          {"establishmentIds", establishments},
                          {"createdAtUtc", DateIso::utc(credential.createdAtUtc).toStdString()}})));
                 });
        } else {
            // Reached only after the body and the context were accepted, so a 404 tells of the
            // route alone: a wrong `serverId` is refused first.
            throw LanSecurityException(msgRoute);
        }
    }

    void fail(std::exception_ptr failure) { finish(failureReply(failure)); }

    // Writes the reply once; the device slot goes back only when the catalogue read has really
    // ended, so that a read that outlived its time still counts against the device.
    void finish(const SyncHttpReply& reply) {
        if (m_finished)
            return;
        // Set before responding, so a late failure or a second call finds the request already
        // answered.
        m_finished = true;
        m_ex->respond(reply);
        if (!m_deviceKey) {
            m_done.finish();
            return;
        }
        auto self = shared_from_this();
        // When the loader is missing no read was started; a ready future then lets the slot go
        // back without waiting.
        QFuture<void> ended = m_catalogueEnded.value_or(QtFuture::makeReadyFuture());
        // Taking the future itself makes this run after a failed read as well as a successful one,
        // so a failure does not keep the slot.
        ended.then(m_ex->context(), [self](QFuture<void>) {
            self->m_ex->leaveDevice(*self->m_deviceKey);
            self->m_deviceKey.reset();
            self->m_done.finish();
        });
    }

    std::shared_ptr<SyncHttpExchange> m_ex;
    LanJoinHttpSetup m_setup;
    QPromise<void> m_done;
    bool m_finished = false;
    // Filled by `begin` before `route` runs; the later steps compare and answer from this copy.
    LanServerIdentity m_identity;
    ordered_json m_body = ordered_json::object();
    // Has a value while this request occupies a device slot.
    std::optional<QString> m_deviceKey;
    // The catalogue read once started; the device slot waits for it.
    std::optional<QFuture<void>> m_catalogueEnded;
};

} // namespace

// The first match wins, and the tests are case-sensitive. The two exact sentences come first, so
// the searches below cannot catch their words; a sentence containing both "expir" and "refus"
// gives 410, not 403.
int lanJoinStatusFor(const QString& message) {
    if (message == msgMethode)
        return 405;
    if (message == msgRoute)
        return 404;
    if (message.contains(QLatin1String("Approbation")))
        return 409;
    if (message.contains(QLatin1String("expir")))
        return 410;
    if (message.contains(QStringLiteral("utilisé")))
        return 410;
    if (message.contains(QLatin1String("refus")))
        return 403;
    return 400;
}

std::optional<QFuture<void>> handleLanJoinHttpRequest(std::shared_ptr<SyncHttpExchange> exchange,
                                                      const LanJoinHttpSetup& setup) {
    if (!exchange->path().startsWith(kPrefix))
        return std::nullopt;
    // The setup is copied into the request, which its pending continuations keep alive after this
    // function returns.
    auto request = std::make_shared<JoinRequest>(std::move(exchange), setup);
    QFuture<void> done = request->future();
    request->begin();
    return done;
}

LanJoinHandler lanJoinHandler(LanJoinHttpSetup setup) {
    return [setup = std::move(setup)](std::shared_ptr<SyncHttpExchange> exchange) -> QFuture<void> {
        if (auto done = handleLanJoinHttpRequest(std::move(exchange), setup))
            return *done;
        // For a path outside the prefix the future is ready at once and nothing has been written
        // to the exchange.
        return QtFuture::makeReadyFuture();
    };
}

} // namespace zelvan
