/*
 * Answers one sync HTTP request as a chain of steps on the exchange's context thread: check path,
 * method and credential, authorise the device, read the body, settle the context, validate, call
 * the gateway, reply. When all three identity headers are present the device is authorised before
 * the body is read; otherwise the body is read first, to learn who is asking. A step that fails
 * ends the chain through finish(), which replies, waits for operations still running, gives back
 * the device slot and completes the future handed to the caller.
 */
#include "sync_server/sync_http_handler.h"

#include "core/horloge.h"
#include "core/tache_base.h"
#include "sync/lan_http_failure.h"
#include "sync_server/lan_json_body.h"
#include "sync_server/lan_sync_envelope_validator.h"

#include <QDateTime>
#include <QPromise>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

// begin() admits exactly these four paths, which is why the last branch of route() can take
// whatever remains as bootstrap.
const QString kStatus = QStringLiteral("/sync/status");
const QString kPush = QStringLiteral("/sync/push");
const QString kPull = QStringLiteral("/sync/pull");
const QString kBootstrap = QStringLiteral("/sync/bootstrap");
// A credential longer than this is refused before anything looks it up.
constexpr int kMaxCredential = 512;

SyncHttpReply refusal(const LanHttpFailure& failure) {
    SyncHttpReply reply;
    reply.status = failure.status();
    reply.body = failure.json();
    return reply;
}

SyncHttpReply refusal(SyncWireError error) {
    return refusal(LanHttpFailure(error));
}

// Any failure of a step as its reply: the layer's own refusals as they are, a server operation
// that came too late as a timeout, everything else (server logic, readers) as a bad payload.
SyncHttpReply replyFor(std::exception_ptr failure) {
    // The type held by an exception_ptr can only be told by rethrowing it, hence the throw and
    // catch within one function.
    try {
        std::rethrow_exception(failure);
    } catch (const LanHttpFailure& f) {
        return refusal(f);
    } catch (const TacheAbandonneeException&) {
        return refusal(SyncWireError::Timeout);
    } catch (...) {
        return refusal(SyncWireError::InvalidPayload);
    }
}

// A header id as the decimal integer it spells; 0 when it is not one.
qint64 headerId(const QString& text) {
    // 0 works as "not an id", because authorise() refuses anything below 1: "abc" and "0" end the
    // same way.
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? v : 0;
}

// Asks the validator the body's ids go through, so a device id from a header has to meet the same
// rules as one from the JSON.
bool wireId(const QString& id) {
    try {
        LanSyncEnvelopeValidator::id(ordered_json(id.toStdString()));
        return true;
    } catch (const LanHttpFailure&) {
        return false;
    }
}

// State of one request across its asynchronous steps. Each continuation holds a shared_ptr to it,
// and that alone keeps it alive between steps. It must therefore be created by make_shared before
// begin() runs, since shared_from_this() needs an existing owner.
class Request : public std::enable_shared_from_this<Request> {
public:
    Request(std::shared_ptr<SyncHttpExchange> exchange, SyncHttpHandlerSetup setup)
        : m_ex(std::move(exchange)), m_setup(std::move(setup)) {
        // Marks the future as running from the start; finish() is what completes it.
        m_done.start();
    }

    QFuture<void> future() { return m_done.future(); }

    // The cheapest refusals come first, before any credential lookup or body read. Only the status
    // path takes GET, the other three POST.
    void begin() {
        const QString path = m_ex->path();
        if (path != kStatus && path != kPush && path != kPull && path != kBootstrap)
            return finish(refusal(SyncWireError::NotFound));
        const QString expected = path == kStatus ? QStringLiteral("GET") : QStringLiteral("POST");
        if (m_ex->method() != expected)
            return finish(refusal(SyncWireError::MethodNotAllowed));
        const QString authorization = m_ex->header("authorization").value_or(QString());
        // 7 is the length of "Bearer " with its space. Any other scheme, or a different letter
        // case, leaves m_credential empty, and the next check refuses it.
        if (authorization.startsWith(QLatin1String("Bearer ")))
            m_credential = authorization.mid(7);
        if (m_credential.isEmpty() || m_credential.size() > kMaxCredential)
            return finish(refusal(SyncWireError::Unauthorized));

        m_hDevice = m_ex->header("x-zelvan-device-id");
        m_hEntreprise = m_ex->header("x-zelvan-entreprise-id");
        m_hEtablissement = m_ex->header("x-zelvan-etablissement-id");
        // With only one or two of the headers, authorisation waits until resolveContext() has
        // filled in the rest from the body or the setup.
        m_headersComplete = m_hDevice && m_hEntreprise && m_hEtablissement;
        if (m_headersComplete) {
            auto self = shared_from_this();
            authorise(*m_hDevice, headerId(*m_hEntreprise), headerId(*m_hEtablissement),
                      [self] { self->readBody(); });
        } else {
            readBody();
        }
    }

private:
    // The device's credential is checked (within the authorisation time), then its slot is
    // taken; the slot is remembered so that it is given back after the reply.
    void authorise(const QString& deviceId, qint64 entrepriseId, qint64 etablissementId,
                   std::function<void()> next) {
        // Malformed ids are refused here as a bad payload, so the authenticator is asked only
        // about a well-formed device and ids of at least 1.
        if (!wireId(deviceId) || entrepriseId < 1 || etablissementId < 1)
            return finish(refusal(SyncWireError::InvalidPayload));
        // The authenticator can fail in two ways, by throwing at once or through its future; both
        // are turned into a refusal.
        QFuture<void> verdict;
        try {
            verdict = m_setup.authenticator->authorise(m_credential, deviceId, entrepriseId, etablissementId);
        } catch (...) {
            return finish(refusal(SyncWireError::Unauthorized));
        }
        // For example "7:" followed by the device id. The etablissement is left out, so a device
        // shares one slot across all etablissements of its entreprise.
        const QString key = QString::number(entrepriseId) + QLatin1Char(':') + deviceId;
        auto self = shared_from_this();
        m_ex->work(verdict, m_ex->limits().authorizationTimeout)
            .then(m_ex->context(), [self, key, next = std::move(next)](QFuture<void> limited) {
                try {
                    // The future has already ended when the continuation runs, so this does not
                    // block; it is called to rethrow a stored failure.
                    limited.waitForFinished();
                } catch (const LanHttpFailure& f) {
                    // Only a timeout keeps its own answer. Any other failure of the check, even an
                    // internal one, reads as Unauthorized, so an authenticator that breaks never
                    // admits a device.
                    return self->finish(
                        refusal(f.status() == 408 ? SyncWireError::Timeout : SyncWireError::Unauthorized));
                } catch (...) {
                    return self->finish(refusal(SyncWireError::Unauthorized));
                }
                try {
                    self->m_ex->enterDevice(key);
                } catch (...) {
                    return self->finish(replyFor(std::current_exception()));
                }
                // Set only once enterDevice() has succeeded: after its refusal, finish() must not
                // give back a slot that was never taken.
                self->m_deviceKey = key;
                next();
            });
    }

    // Runs either after the headers' authorisation or straight from begin(); m_headersComplete
    // tells resolveContext() which it was.
    void readBody() {
        auto self = shared_from_this();
        m_ex->body().then(m_ex->context(), [self](QFuture<ordered_json> read) {
            try {
                self->m_body = LanJsonBody::takeFrom(read);
            } catch (...) {
                return self->finish(replyFor(std::current_exception()));
            }
            self->resolveContext();
        });
    }

    // The context the body names, falling back to the headers and then to the principal
    // device's own.
    void resolveContext() {
        try {
            // Read through a const reference, because operator[] on a mutable JSON object would
            // add a missing key to the body that is validated later.
            const ordered_json& b = m_body;
            // A request naming no device anywhere becomes "status-device"; its headers are then
            // incomplete, so that name still has to pass authorise() below.
            ordered_json device = b.contains("deviceId") ? b["deviceId"]
                                  : m_hDevice            ? ordered_json(m_hDevice->toStdString())
                                                         : ordered_json("status-device");
            // The body wins over the header, the header over the setup. A header that is no number
            // gives 0 instead of falling through to the setup's id, so a bad header is not
            // silently replaced.
            const auto idOf = [&b](const char* key, const std::optional<QString>& header, qint64 own) {
                if (b.contains(key))
                    return b[key];
                if (header)
                    return ordered_json(headerId(*header));
                return ordered_json(own);
            };
            const ordered_json entreprise = idOf("entrepriseId", m_hEntreprise, m_setup.entrepriseId);
            const ordered_json etablissement =
                idOf("etablissementId", m_hEtablissement, m_setup.etablissementId);
            // Shapes are checked before the typed reads below, and any throw in this block ends as
            // InvalidPayload.
            LanSyncEnvelopeValidator::id(device);
            LanSyncEnvelopeValidator::integer(entreprise, 1);
            LanSyncEnvelopeValidator::integer(etablissement, 1);
            m_auth.token = m_credential;
            m_auth.deviceId = QString::fromStdString(device.get<std::string>());
            m_auth.entrepriseId = entreprise.get<qint64>();
            m_auth.etablissementId = etablissement.get<qint64>();
            // userId is optional: when absent or not an integer it is left unset here, without a
            // refusal.
            if (b.contains("userId") && b["userId"].is_number_integer())
                m_auth.userId = b["userId"].get<qint64>();
        } catch (...) {
            return finish(refusal(SyncWireError::InvalidPayload));
        }
        // Compared as text, not as numbers: a header "07" was authorised as 7, but "7" differs
        // from "07" and the request is refused. Likewise a body naming entreprise 5 cannot ride on
        // a slot granted for 7.
        if (m_headersComplete) {
            // The device was admitted for the headers' context: the body must name the same
            // one, spelled the same way.
            if (m_auth.deviceId != *m_hDevice || QString::number(m_auth.entrepriseId) != *m_hEntreprise ||
                QString::number(m_auth.etablissementId) != *m_hEtablissement)
                return finish(refusal(SyncWireError::Unauthorized));
            return validate();
        }
        // No slot is held yet on this path, so the device is authorised now with the settled ids,
        // before anything is validated or run.
        auto self = shared_from_this();
        authorise(m_auth.deviceId, m_auth.entrepriseId, m_auth.etablissementId, [self] { self->validate(); });
    }

    void validate() {
        try {
            LanSyncEnvelopeValidator().validate(m_ex->path(), m_ex->method(), m_body);
            // Reading and authorising may have used up the time; checking here avoids starting
            // gateway work for a request that is already late.
            m_ex->checkDeadline();
            // Inside the try because route() reads the events or the bootstrap page before
            // starting any operation; what those readers throw becomes a reply here. Later
            // failures are handled in limited().
            route();
        } catch (...) {
            finish(replyFor(std::current_exception()));
        }
    }

    // Runs the route within the work time; `reply` turns the gateway's result into the reply,
    // called only once the result is there.
    template <typename T, typename Reply> void limited(QFuture<T> operation, Reply reply) {
        auto self = shared_from_this();
        m_ex->work(QFuture<void>(operation), m_ex->limits().workTimeout)
            .then(m_ex->context(), [self, operation, reply](QFuture<void> w) {
                try {
                    // On a timeout this throws, so result() below is never reached and cannot
                    // block on an operation that is still running.
                    w.waitForFinished();
                    self->finish(reply(operation.result()));
                } catch (...) {
                    self->finish(replyFor(std::current_exception()));
                }
            });
    }

    SyncHttpReply envelope(const ordered_json& reply) const {
        SyncHttpReply r;
        r.body = SyncResponseEnvelope::wrap(m_setup.serverId, reply);
        return r;
    }

    void route() {
        // Made for this request from its scope, so the operations it starts carry the deadline and
        // the flag of a sender that has gone.
        const std::shared_ptr<SynchronisationRemoteGateway> gateway = m_setup.gateway(m_ex->scope());
        const QString path = m_ex->path();
        const QString serverId = m_setup.serverId;
        if (path == kStatus) {
            // Capturing plain `this` is enough: the continuation in limited() owns the request
            // until the reply function has run.
            limited(gateway->status(m_auth),
                    [this](const SyncServerStatus& s) { return envelope(s.toJson()); });
        } else if (path == kPush) {
            SyncPushBatch batch;
            batch.context = m_auth;
            // One reading of the clock serves the whole batch, turned from milliseconds into
            // microseconds by the factor 1000.
            batch.events = SyncPushEventReader::readAll(
                m_body, m_auth, Horloge::texteUtc(QDateTime::currentMSecsSinceEpoch() * 1000));
            // Each payload goes on beside the text the reader wrote of it, moved out of the body
            // (read no more): the server logic does not parse that text back.
            ordered_json& events = m_body["events"];
            // Payloads are matched to events by position, so they are passed on only if both
            // counts agree; otherwise batch.payloads stays empty. This has to follow readAll(),
            // which still needs the payloads in the body.
            if (events.is_array() && events.size() == static_cast<std::size_t>(batch.events.size())) {
                batch.payloads.reserve(events.size());
                for (ordered_json& event : events)
                    batch.payloads.push_back(std::move(event["payload"]));
            }
            limited(gateway->push(batch), [serverId](const SyncPushResult& r) {
                SyncHttpReply reply;
                reply.encoded = r.encode(serverId);
                return reply;
            });
        } else if (path == kPull) {
            // A cursor that is not a string, or a limit that is not an integer, is passed on as
            // absent; the gateway then gets no value for it.
            std::optional<QString> cursor;
            if (m_body.contains("cursor") && m_body["cursor"].is_string())
                cursor = QString::fromStdString(m_body["cursor"].get<std::string>());
            std::optional<int> limit;
            if (m_body.contains("limit") && m_body["limit"].is_number_integer())
                limit = m_body["limit"].get<int>();
            const int maxChanges = m_ex->limits().maxChanges;
            limited(gateway->pull(m_auth, cursor, limit), [serverId, maxChanges](const SyncPullResult& r) {
                // A page of exactly maxChanges goes through; one more and the whole page is
                // refused, not cut short.
                if (r.changes.size() > maxChanges)
                    return refusal(SyncWireError::PayloadTooLarge);
                SyncHttpReply reply;
                reply.encoded = r.encode(serverId);
                return reply;
            });
        } else {
            const SyncBootstrapPage page = SyncBootstrapPage::fromJson(m_body);
            limited(gateway->bootstrap(m_auth, page), [this](const SyncBootstrapResult& r) {
                ordered_json reply = ordered_json::object();
                reply["accepted"] = r.accepted;
                reply["serverHasData"] = r.serverHasData;
                return envelope(reply);
            });
        }
    }

    // Writes the reply, waits for every operation started for the request, then gives the
    // device slot back: an operation that outlived its time still holds the slot.
    void finish(const SyncHttpReply& reply) {
        m_ex->respond(reply);
        auto self = shared_from_this();
        m_ex->drain().then(m_ex->context(), [self](QFuture<void>) {
            // Requests refused before enterDevice() hold no slot and have nothing to give back.
            if (self->m_deviceKey)
                self->m_ex->leaveDevice(*self->m_deviceKey);
            self->m_deviceKey.reset();
            // Completed last, so whoever waits on the future knows that the operations have ended
            // and the slot is free again.
            self->m_done.finish();
        });
    }

    std::shared_ptr<SyncHttpExchange> m_ex;
    SyncHttpHandlerSetup m_setup;
    QPromise<void> m_done;
    QString m_credential;
    // The headers are kept as received, because resolveContext() compares their exact spelling
    // with the settled ids.
    std::optional<QString> m_hDevice;
    std::optional<QString> m_hEntreprise;
    std::optional<QString> m_hEtablissement;
    bool m_headersComplete = false;
    // Holds a value only while the request occupies a device slot.
    std::optional<QString> m_deviceKey;
    ordered_json m_body = ordered_json::object();
    SyncAuthContext m_auth;
};

} // namespace

// Starts the request and returns a future that ends after the reply and the draining, not at the
// reply itself. The setup is copied into the request, which outlives this call: once the local
// pointer is gone, the pending continuations keep the request alive.
QFuture<void> handleSyncHttpRequest(std::shared_ptr<SyncHttpExchange> exchange,
                                    const SyncHttpHandlerSetup& setup) {
    auto request = std::make_shared<Request>(std::move(exchange), setup);
    QFuture<void> done = request->future();
    request->begin();
    return done;
}

} // namespace zelvan
