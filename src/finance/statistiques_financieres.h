#pragma once

#include <QtGlobal>

namespace zelvan {

// The money figures of a period: what the sales brought and cost, what was spent, and the
// margin left.
struct StatistiquesFinancieres {
    double chiffreAffaires = 0.0;
    double coutAchats = 0.0;
    double beneficeBrut = 0.0;
    double totalDepenses = 0.0;
    double beneficeNet = 0.0;
    qint64 nombreVentes = 0;
    qint64 nombreAchats = 0;
    qint64 nombreDepenses = 0;

    // Every amount and count at zero.
    static StatistiquesFinancieres zero() { return {}; }

    bool operator==(const StatistiquesFinancieres&) const = default;
};

} // namespace zelvan
