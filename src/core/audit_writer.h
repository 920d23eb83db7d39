#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

class DatabaseExecutor;

// The optional details of an audit entry being written.
struct DetailsEntreeAudit {
    std::optional<QString> entiteType;
    std::optional<qint64> entiteId;
    std::optional<QVariantMap> anciennesValeurs;
    std::optional<QVariantMap> nouvellesValeurs;
};

// Where services record a sensitive action; the audit journal of the security subsystem
// implements it. Writing after the commit never fails the caller.
class AuditWriter {
public:
    virtual ~AuditWriter() = default;
    virtual void enregistrerSilencieusement(const QString& action, const QString& description,
                                            const QString& module,
                                            const DetailsEntreeAudit& details = {}) noexcept = 0;
    // The same entry written through the caller's open transaction, so that it commits or
    // rolls back with the money or stock write it records. Writes nothing without a
    // sign-in; a failure to write throws, and the caller's transaction rolls back with it.
    virtual void enregistrerDansTransaction(DatabaseExecutor& transaction, const QString& action,
                                            const QString& description, const QString& module,
                                            const DetailsEntreeAudit& details = {}) = 0;
};

} // namespace zelvan
