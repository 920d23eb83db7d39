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

class DatabaseExecutor;

// Where services record a sensitive action; the audit journal of the security subsystem
// implements it.
class AuditWriter {
public:
    virtual ~AuditWriter() = default;
    // For actions that write nothing else (a sign-in, a refused attempt): its own statement,
    // and writing never fails the caller.
    virtual void enregistrerSilencieusement(const QString& action, const QString& description,
                                            const QString& module,
                                            const DetailsEntreeAudit& details = {}) noexcept = 0;
    // For every money and stock write: the entry goes into the write's own transaction, so
    // that neither is stored without the other. A failure is thrown, and so rolls the write
    // back. Writes nothing without a sign-in.
    virtual void enregistrerDansTransaction(DatabaseExecutor& transaction, const QString& action,
                                            const QString& description, const QString& module,
                                            const DetailsEntreeAudit& details = {}) = 0;
};

} // namespace zelvan
