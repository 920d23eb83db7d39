#pragma once

#include "sync/lan_http_limits.h"
#include "sync_server/server_operation_queue.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zelvan {

// One reply of the server: a JSON body, or its text already written (a pull page is encoded
// straight from its records).
struct SyncHttpReply {
    int status = 200;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    std::optional<std::string> encoded;
};

// One request as the HTTP layer hands it to a route handler: its line and headers already
// read under the layer's limits, and everything a handler may do with it. The layer owns the
// socket, the counters and the clock; the handler decides what to answer. All of it is used on
// the thread of `context()`, where every future it gives completes.
class SyncHttpExchange {
public:
    virtual ~SyncHttpExchange() = default;

    virtual QString method() const = 0;
    virtual QString path() const = 0;
    // A header by its lower-case name; none when absent.
    virtual std::optional<QString> header(const QByteArray& name) const = 0;
    virtual const LanHttpLimits& limits() const = 0;
    // Continuations of the request run on this object's thread.
    virtual QObject* context() const = 0;

    // What the server's operations of this request carry: its deadline, and the flag set once
    // its sender no longer waits.
    virtual RequestScope scope() const = 0;
    // Throws 408 "TIMEOUT" once the request's time is spent or a step of it timed out.
    virtual void checkDeadline() const = 0;

    // The body, read (bounded by the path's limit, within the body timeout) and parsed off the
    // server's thread (nesting, strict UTF-8, an object; within the parse timeout). Fails with
    // the LanHttpFailure of the refusal. Asked once per request.
    virtual QFuture<nlohmann::ordered_json> body() = 0;
    // Waits for `operation` at most `limit`: completes as it does, or fails with 408 "TIMEOUT"
    // first (marking the request's deadline passed). The operation stays in the request's work
    // until it has really ended, so that `drain` waits for it.
    virtual QFuture<void> work(QFuture<void> operation, std::chrono::milliseconds limit) = 0;
    // Ends once every operation given to `work` has ended.
    virtual QFuture<void> drain() = 0;

    // The per-device rate window and slot; a refusal (429) takes no slot.
    virtual void enterDevice(const QString& key) = 0;
    virtual void leaveDevice(const QString& key) = 0;

    // Writes the reply (an error closes the connection); a socket failure is not reported.
    // Once per request.
    virtual void respond(const SyncHttpReply& reply) = 0;
    virtual bool responded() const = 0;
};

} // namespace zelvan
