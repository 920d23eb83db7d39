#pragma once

#include <QString>

namespace zelvan {

// What an outbox event does to its entity; stored by name.
enum class SyncOperation { Create, Update, Delete };

inline QString nomSyncOperation(SyncOperation operation) {
    switch (operation) {
    case SyncOperation::Create:
        return QStringLiteral("create");
    case SyncOperation::Update:
        return QStringLiteral("update");
    case SyncOperation::Delete:
        return QStringLiteral("delete");
    }
    return QStringLiteral("update");
}

} // namespace zelvan
