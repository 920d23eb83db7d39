#pragma once

#include "assistant/assistant_zelvan_insight.h"

#include <QList>

namespace zelvan {

// What the home page asks for the assistant's insights: those the signed-in user may see,
// highest priority first, at most five unless `all`. Failures pass to the caller.
class AnalyseurInsightsProactifs {
public:
    virtual ~AnalyseurInsightsProactifs() = default;
    virtual QList<AssistantZelvanInsight> analyser(bool all = false, bool forceRefresh = false) = 0;
};

// Until the assistant reads the shop's data it has nothing to say: the home page shows
// its empty box.
class AucunInsightProactif : public AnalyseurInsightsProactifs {
public:
    QList<AssistantZelvanInsight> analyser(bool = false, bool = false) override { return {}; }
};

} // namespace zelvan
