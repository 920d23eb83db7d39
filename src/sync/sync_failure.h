#pragma once

#include "core/zelvan_exception.h"
#include "sync/sync_failure_category.h"

#include <optional>

namespace zelvan {

// The failure type of synchronisation code: a category that decides what happens next, the
// French sentence users read, and the HTTP status when the failure came from an answer of the
// principal device.
class SyncFailure : public ZelvanException {
public:
    SyncFailure(SyncFailureCategory category, const QString& message,
                std::optional<int> statusCode = std::nullopt)
        : ZelvanException(message), m_category(category), m_statusCode(statusCode) {}

    SyncFailureCategory category() const { return m_category; }
    std::optional<int> statusCode() const { return m_statusCode; }

private:
    SyncFailureCategory m_category;
    std::optional<int> m_statusCode;
};

} // namespace zelvan
