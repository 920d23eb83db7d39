#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvan {

// The one rule that gives a lot its status; every writer of a lot stores what it returns.
class StatutsLot {
public:
    static QString actif() { return QStringLiteral("actif"); }
    static QString epuise() { return QStringLiteral("epuise"); }
    static QString expire() { return QStringLiteral("expire"); }

    // "epuise" when the quantity is not above 0; "actif" without an expiry date; otherwise
    // "expire" when the expiry's calendar day is before the calendar day of `maintenant`
    // (the machine's clock when absent; services pass the moment of their own clock), so a
    // lot is still active on its expiry day.
    static QString calculer(const std::optional<QDateTime>& datePeremption, double quantite,
                            const std::optional<QDateTime>& maintenant = std::nullopt);
};

} // namespace zelvan
