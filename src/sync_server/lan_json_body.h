#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// Turns the bytes of a request body into its JSON object, refusing what could cost the
// server more than the body's own size before anything is built: invalid UTF-8, brackets
// nested deeper than 32, an object of more than 128 entries or with a key longer than 128
// characters, an array of more than 500 elements, a string longer than 16 384 characters,
// a negative zero, and a key written twice in one object (the second value would otherwise
// shadow the first one unseen). Every refusal is LanHttpFailure 400 "INVALID_PAYLOAD".
class LanJsonBody {
public:
    static constexpr int maxDepth = 32;
    static constexpr int maxEntries = 128;
    static constexpr int maxKeyLength = 128;
    static constexpr int maxArray = 500;
    static constexpr int maxString = 16384;

    // The body limit of a route: 2 MiB for "/sync/push" and "/sync/bootstrap", 16 KiB for
    // every other path.
    static qsizetype limitFor(const QString& path);

    // The pre-scan alone, over the raw bytes, without recursion and in memory bounded by the
    // depth; throws the refusal.
    static void prescan(const QByteArray& body);
    // The body of `path`: over the route's limit 413 "PAYLOAD_TOO_LARGE"; empty (or blanks
    // only) an empty object; otherwise pre-scanned, parsed, and required to be an object.
    static nlohmann::ordered_json parse(const QString& path, const QByteArray& body);
    // `parse` for the plain bodies this system's clients send, in one pass: the route's limit and
    // the empty body as `parse`, then the document when the one scanner reads it within the same
    // bounds as the pre-scan's; none when it declines the body, which `parse` then decides.
    static std::optional<nlohmann::ordered_json> parsePlain(const QString& path, const QByteArray& body);
    // The document of a finished parse, moved out of the future rather than copied (it is the
    // whole body); the parse's failure passes on. The future must not be read again after.
    static nlohmann::ordered_json takeFrom(QFuture<nlohmann::ordered_json>& parsed);
};

} // namespace zelvan
