#pragma once

#include "lan/lan_http_runtime.h"
#include "sync/lan_http_limits.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <nlohmann/json.hpp>

namespace zelvan {

// The body as compact UTF-8 JSON, written into a sink capped at `cap` bytes: a reply that would
// grow past it throws 413 "PAYLOAD_TOO_LARGE" before the whole of it is ever held. Other
// encoding errors (a string that is not UTF-8) pass as they are.
QByteArray encodeLanJson(const nlohmann::ordered_json& body, qsizetype cap);

// The whole reply as it goes on the socket: status line, headers, empty line, body. A status
// of 400 or above always says "Connection: close"; only 429 says "Retry-After: 60".
QByteArray lanReplyBytes(int status, const QByteArray& body, bool close);

// The bytes of the reply of `status` and `body`: encoded under `limits`, or the 413
// "RESPONSE_TOO_LARGE" reply in its place when they would be too large. `close` is set when
// the connection must close after it.
QByteArray writeLanResponseBytes(int status, const nlohmann::ordered_json& body, const LanHttpLimits& limits,
                                 bool& close);
QByteArray writeLanResponseBytes(int status, const std::string& encoded, const LanHttpLimits& limits,
                                 bool& close);

// A body of at most this many bytes that the one-pass reader reads is read on the calling thread:
// bounded by its size, it costs a few tens of microseconds.
inline constexpr qsizetype kLanBodyReadInPlace = 65536;

// Parses a request body away from the server's thread: strict UTF-8, the nesting scan, the
// JSON decoder, an object required. The future completes on `context`'s thread with the
// object, or fails with 400 "INVALID_PAYLOAD", or with 408 "TIMEOUT" when the parse takes
// longer than the limits allow (its late result is dropped). A body of at most
// `kLanBodyReadInPlace` bytes that the one pass reads, or refuses for its route's limit, is
// settled before the call returns.
QFuture<nlohmann::ordered_json> parseLanBody(const QString& path, const QByteArray& bytes, QObject* context,
                                             QThreadPool& pool, LanClock& clock, const LanHttpLimits& limits);

} // namespace zelvan
