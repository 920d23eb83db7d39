#pragma once

#include "core/database_executor.h"

#include <QString>
#include <optional>

namespace zelvan {

// Which system roles one seeding run covers.
struct PorteeAutorisationsSysteme {
    // Set: the six roles of this enterprise only. Unset: the global role and the roles of
    // every enterprise.
    std::optional<qint64> entrepriseId{};
    // Whether grants replicated by the synchronisation are left as they are: an enterprise
    // with a row in `sync_enterprise_security_state` gets its missing roles but no grant,
    // and neither does the global role, shared by every enterprise, while any enterprise is
    // replicated.
    bool respecterReplication = false;
    // The creation date of the roles written; none: the machine's clock, for the creation and
    // the upgrade steps of the file, which run before any service holds a clock.
    std::optional<QString> horodatage{};
};

// Writes the permission catalogue and the system roles with their grants. The creation
// and upgrade steps, the opening of a file and the per-enterprise seeding of the roles
// service all go through here, so that they cannot drift apart. Only missing rows are
// added: no row is deleted, no name, description, flag or date is rewritten, and a second
// run adds nothing.
class AutorisationsSysteme {
public:
    // Every catalogue entry, in catalogue order, in one statement; existing codes are kept.
    static void ecrirePermissions(DatabaseExecutor& db);
    // The catalogue, then the roles of `portee` and, unless replicated, their grants.
    static void initialiser(DatabaseExecutor& db, const PorteeAutorisationsSysteme& portee = {});
    // Whether `initialiser` with this scope would add nothing; reads only.
    static bool estAJour(DatabaseExecutor& db, const PorteeAutorisationsSysteme& portee = {});
};

} // namespace zelvan
