#pragma once

#include "core/zelvan_exception.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// The refusals the principal device answers on its synchronisation and join routes. Both ends
// read this one table: the server to write the error body, the client to recognise it.
enum class SyncWireError {
    NotFound,
    MethodNotAllowed,
    Unauthorized,
    UnsupportedVersion,
    InvalidPayload,
    Timeout,
    PayloadTooLarge,
    ResponseTooLarge,
    RateLimited,
};

struct SyncWireErrorEntry {
    SyncWireError error;
    int status;
    const char* code;
    QString message;
};

// The nine rows, in the order above.
const QList<SyncWireErrorEntry>& syncWireErrors();
const SyncWireErrorEntry& syncWireError(SyncWireError error);
// The row of an error code ("INVALID_PAYLOAD"); none for a code outside the table.
std::optional<SyncWireError> syncWireErrorDeCode(const QString& code);
// The reason phrase of a refusal's status line ("Bad Request"; "Error" for a status outside
// the list).
QByteArray lanReasonPhrase(int status);

// A refusal with its HTTP status and its error body {"code", "error"}.
class LanHttpFailure : public ZelvanException {
public:
    LanHttpFailure(int status, const QString& code, const QString& error)
        : ZelvanException(error), m_status(status), m_code(code) {}
    explicit LanHttpFailure(SyncWireError error);

    int status() const { return m_status; }
    QString code() const { return m_code; }
    QString error() const { return message(); }
    // {"code": ..., "error": ...}
    nlohmann::ordered_json json() const;
    // Only a refusal for too many requests asks the client to wait.
    bool retryAfter() const { return m_status == 429; }

    static LanHttpFailure invalidPayload() { return LanHttpFailure(SyncWireError::InvalidPayload); }

private:
    int m_status;
    QString m_code;
};

} // namespace zelvan
