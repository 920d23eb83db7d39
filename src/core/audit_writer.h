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

// Where services record a sensitive action after their own commit; the audit journal of
// the security subsystem implements it. Writing never fails the caller.
class AuditWriter {
public:
    virtual ~AuditWriter() = default;
    virtual void enregistrerSilencieusement(const QString& action, const QString& description,
                                            const QString& module,
                                            const DetailsEntreeAudit& details = {}) noexcept = 0;
    // The same entry inside the caller's transaction, for the actions that move money: the
    // entry commits with what it records, so that a commit whose outcome is unknown can
    // neither lose it nor write it twice. A failure is thrown and rolls the caller back.
    virtual void enregistrerDansTransaction(DatabaseExecutor& transaction, const QString& action,
                                            const QString& description, const QString& module,
                                            const DetailsEntreeAudit& details = {}) = 0;
};

} // namespace zelvan
