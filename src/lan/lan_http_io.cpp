/*
 * Builds the bytes of HTTP replies under a size limit and parses request bodies, handing the
 * larger ones to a worker. A reply is encoded first, then wrapped with its status line and
 * headers, and an encoding past the limit is swapped for a refusal. A small body may be settled at
 * once; for the others a worker races a timer, and whichever reaches the context's thread first
 * settles the shared promise.
 */
#include "lan/lan_http_io.h"

#include "sync/lan_http_failure.h"
#include "sync_server/lan_json_body.h"

#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QRunnable>
#include <nlohmann/detail/output/output_adapters.hpp>
#include <nlohmann/detail/output/serializer.hpp>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

// The encoder writes here; the first chunk past the cap stops the whole encoding.
class BoundedJsonSink final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    BoundedJsonSink(QByteArray& out, qsizetype cap) : m_out(out), m_cap(cap) {}
    void write_character(char c) override { write_characters(&c, 1); }
    // The size is tested before the append, so m_out never grows past the cap: with a cap of 10
    // and 8 bytes held, a chunk of 2 fits, while a chunk of 3 throws and leaves the 8.
    void write_characters(const char* s, std::size_t length) override {
        if (m_out.size() + static_cast<qsizetype>(length) > m_cap)
            throw LanHttpFailure(SyncWireError::PayloadTooLarge);
        m_out.append(s, static_cast<qsizetype>(length));
    }

private:
    QByteArray& m_out;
    qsizetype m_cap;
};

QByteArray tooLarge(const LanHttpLimits& limits, bool& close) {
    const LanHttpFailure refusal(SyncWireError::ResponseTooLarge);
    close = true;
    // The refusal is encoded under the same limit, so maxResponseBytes must leave room for this
    // small body.
    return lanReplyBytes(refusal.status(), encodeLanJson(refusal.json(), limits.maxResponseBytes), true);
}

} // namespace

QByteArray encodeLanJson(const ordered_json& body, qsizetype cap) {
    QByteArray out;
    auto sink = std::make_shared<BoundedJsonSink>(out, cap);
    nlohmann::detail::serializer<ordered_json> serializer(sink, ' ');
    serializer.dump(body, false, false, 0);
    return out;
}

QByteArray lanReplyBytes(int status, const QByteArray& body, bool close) {
    QByteArray bytes;
    bytes.reserve(body.size() + 200);
    bytes += "HTTP/1.1 " + QByteArray::number(status) + ' ' +
             (status < 400 ? QByteArray("OK") : lanReasonPhrase(status)) + "\r\n";
    bytes += "Content-Type: application/json; charset=utf-8\r\n";
    // QByteArray::size counts bytes, not characters, which is what this header needs when the text
    // has accents.
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close || status >= 400)
        bytes += "Connection: close\r\n";
    if (status == 429)
        bytes += "Retry-After: 60\r\n";
    bytes += "\r\n";
    bytes += body;
    return bytes;
}

QByteArray writeLanResponseBytes(int status, const ordered_json& body, const LanHttpLimits& limits,
                                 bool& close) {
    try {
        const QByteArray encoded = encodeLanJson(body, limits.maxResponseBytes);
        // Updated before the reply is built, so the caller's flag and the Connection header agree:
        // a 404 sets it even when it came in false.
        close = close || status >= 400;
        return lanReplyBytes(status, encoded, close);
    } catch (const LanHttpFailure&) {
        return tooLarge(limits, close);
    }
}

QByteArray writeLanResponseBytes(int status, const std::string& encoded, const LanHttpLimits& limits,
                                 bool& close) {
    if (static_cast<qsizetype>(encoded.size()) > limits.maxResponseBytes)
        return tooLarge(limits, close);
    close = close || status >= 400;
    return lanReplyBytes(status, QByteArray::fromStdString(encoded), close);
}

QFuture<ordered_json> parseLanBody(const QString& path, const QByteArray& bytes, QObject* context,
                                   QThreadPool& pool, LanClock& clock, const LanHttpLimits& limits) {
    // A body of 65536 bytes still qualifies, one of 65537 goes to the worker. When parsePlain
    // returns nothing, this promise is dropped with its future never handed out, and the worker
    // path starts a new one.
    if (bytes.size() <= kLanBodyReadInPlace) {
        // A small plain body costs less to read here in one pass than the hand-off to a worker
        // and back; what the pass declines goes to the worker as any other body.
        QPromise<ordered_json> pret;
        pret.start();
        try {
            if (std::optional<ordered_json> lu = LanJsonBody::parsePlain(path, bytes)) {
                pret.addResult(std::move(*lu));
                pret.finish();
                return pret.future();
            }
        } catch (const LanHttpFailure&) {
            pret.setException(std::current_exception());
            pret.finish();
            return pret.future();
        }
    }
    // Shared by the timer callback and the worker's completion. The flag needs no lock because
    // both touch it on the context's thread.
    struct Settle {
        QPromise<ordered_json> promise;
        bool done = false;
        std::shared_ptr<LanTimer> timer;
    };
    auto settle = std::make_shared<Settle>();
    settle->promise.start();
    QFuture<ordered_json> future = settle->promise.future();
    // Settled on the context's thread only, so that the timer and the result never race.
    settle->timer = clock.after(context, limits.parseTimeout, [settle] {
        if (settle->done)
            return;
        settle->done = true;
        settle->promise.setException(std::make_exception_ptr(LanHttpFailure(SyncWireError::Timeout)));
        settle->promise.finish();
    });
    QPointer<QObject> target(context);
    // The worker gets its own copy of the bytes and shares nothing else with the server.
    pool.start([target, settle, path, bytes]() {
        std::exception_ptr failure;
        ordered_json object;
        // An exception must not escape a pool thread, so a failure is caught and carried as a
        // value: a LanHttpFailure keeps its own code, anything else becomes an invalid payload.
        try {
            object = LanJsonBody::parse(path, bytes);
        } catch (const LanHttpFailure&) {
            failure = std::current_exception();
        } catch (...) {
            failure = std::make_exception_ptr(LanHttpFailure::invalidPayload());
        }
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target.data(),
            [settle, failure, object = std::move(object)]() mutable {
                settle->timer->cancel();
                // When the timer fired first, the parsed object is dropped here, since the promise
                // may be settled only once.
                if (settle->done)
                    return;
                settle->done = true;
                if (failure)
                    settle->promise.setException(failure);
                else
                    settle->promise.addResult(std::move(object));
                settle->promise.finish();
            },
            Qt::QueuedConnection);
    });
    return future;
}

} // namespace zelvan
