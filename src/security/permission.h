#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `permissions`: a code "module.action" with its two halves.
struct Permission {
    std::optional<qint64> id;
    QString code;
    QString module;
    QString action;
    std::optional<QString> description;

    // Fails with an argument error when `code`, `module` or `action` is missing.
    static Permission fromMap(const QVariantMap& ligne);
    QVariantMap toMap() const;
};

} // namespace zelvan
