#pragma once

#include <QSet>
#include <optional>

namespace zelvan {

// The enterprise and establishments a published sign-in allows.
struct RestrictionSession {
    qint64 entrepriseId = 0;
    QSet<qint64> etablissements;
};

// What the enterprise context asks of the signed-in session (the security subsystem's
// session notifier answers): the restriction of the sign-in published now, if any.
class SourceRestrictionSession {
public:
    virtual ~SourceRestrictionSession() = default;
    virtual std::optional<RestrictionSession> restrictionPubliee() const = 0;
};

} // namespace zelvan
