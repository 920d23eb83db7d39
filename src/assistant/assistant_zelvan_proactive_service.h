#pragma once

#include "assistant/analyseur_insights_proactifs.h"
#include "assistant/assistant_zelvan_proactive_snapshot.h"

#include <QDateTime>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace zelvan {

class AssistantZelvanSqliteProactiveDataSource;
class Horloge;
class PermissionAuthorizer;

// Turns the figures of the active context into a short, ranked list of insights by twelve
// fixed rules, each shown only to a user who may see the data behind it. The list is kept
// for 120 seconds per context, user, role and set of rights: a change of any of them
// reloads, so a user never sees what another user's analysis found.
class AssistantZelvanProactiveService : public AnalyseurInsightsProactifs {
public:
    // `identite` gives "anonyme" when nobody is signed in, else "<user id>:<role id>:<role code>".
    AssistantZelvanProactiveService(std::unique_ptr<AssistantZelvanSqliteProactiveDataSource> source,
                                    PermissionAuthorizer& autorisations, Horloge& horloge,
                                    std::function<QString()> identite);
    ~AssistantZelvanProactiveService() override;

    // Highest priority first; the first five unless `all`. Fails when the figures cannot be
    // read, leaving the kept list as it was.
    QList<AssistantZelvanInsight> analyser(bool all = false, bool forceRefresh = false) override;
    // Forgets the kept list (a change of session).
    void invalidate();

    // Every insight the rules raise from the figures, before any right is applied, ranked.
    static QList<AssistantZelvanInsight> detecter(const AssistantZelvanProactiveSnapshot& snapshot);
    AssistantZelvanAccess acces() const;
    static bool autorise(AssistantZelvanInsightType type, const AssistantZelvanAccess& acces);

    static constexpr qint64 dureeCacheSecondes = 120;

private:
    std::unique_ptr<AssistantZelvanSqliteProactiveDataSource> m_source;
    PermissionAuthorizer& m_autorisations;
    Horloge& m_horloge;
    std::function<QString()> m_identite;
    std::optional<QList<AssistantZelvanInsight>> m_cache;
    qint64 m_cacheMicros = 0;
    struct CleCache {
        QString contexte;
        QString identiteEtAcces;
    } m_cleCache;
    // The access record and the "identity:access" part of the key, as last derived from the
    // rights, and the rights' revision they were derived at (0: derive them at every call).
    AssistantZelvanAccess m_accesCourant;
    QString m_identiteEtAcces;
    quint64 m_revisionDroits = 0;
};

} // namespace zelvan
