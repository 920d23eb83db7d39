#pragma once

#include "assistant/assistant_zelvan_proactive_snapshot.h"

#include <functional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class Horloge;

// Reads the figures of the insights for the active enterprise and establishment, each group
// only under its flag, one statement after another on the caller's thread (the database
// worker for a page). The sales and purchases that were cancelled count nowhere; every
// statement over the sales is bounded by the context-and-date index, so that its cost follows
// the last months of activity, not the shop's whole history.
class AssistantZelvanSqliteProactiveDataSource {
public:
    AssistantZelvanSqliteProactiveDataSource(DatabaseHelper& database, EnterpriseContextService& contexte,
                                             Horloge& horloge, std::function<QString()> devise);

    // Fails as a whole when the context cannot be resolved or a statement fails.
    AssistantZelvanProactiveSnapshot lire(const AssistantZelvanAccess& acces);
    // "<entreprise>:<établissement>" of the active context.
    QString contextKey();

private:
    DatabaseHelper& m_database;
    EnterpriseContextService& m_contexte;
    Horloge& m_horloge;
    std::function<QString()> m_devise;
    std::optional<std::pair<std::pair<qint64, qint64>, QString>> m_cleContexte;
};

} // namespace zelvan
