#pragma once

#include "assistant/assistant_zelvan_proactive_snapshot.h"
#include "core/database_executor.h"

#include <functional>
#include <optional>
#include <utility>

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
    // The next `contextKey` resolves the context again: the session changed what it allows.
    void oublierContexte();

private:
    DatabaseHelper& m_database;
    EnterpriseContextService& m_contexte;
    Horloge& m_horloge;
    std::function<QString()> m_devise;
    struct CleContexte {
        std::pair<qint64, qint64> ids;
        QString texte;
        // The file's data version the pair was resolved at; none: resolve again.
        std::optional<DataVersion> version;
    };
    std::optional<CleContexte> m_cleContexte;
};

} // namespace zelvan
