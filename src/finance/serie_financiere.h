#pragma once

#include <QDateTime>
#include <QList>

namespace zelvan {

// The size of a series' intervals, chosen from the length of the range.
enum class GranulariteFinanciere { heure, jour, semaine, mois };

// One interval of a series. Revenue, cost, purchases, expenses and cash flows are at least
// 0; the two profits are worked out from them and may be negative.
struct PointSerieFinanciere {
    QDateTime debut;
    double chiffreAffaires = 0.0;
    double coutDesVentes = 0.0;
    double beneficeBrut = 0.0;
    double beneficeNet = 0.0;
    double achats = 0.0;
    double depenses = 0.0;
    double encaissements = 0.0;
    double decaissements = 0.0;

    bool operator==(const PointSerieFinanciere&) const = default;
};

// Every interval of the range in time order, those without activity at zero.
struct SerieFinanciereResultat {
    GranulariteFinanciere granularite = GranulariteFinanciere::jour;
    QList<PointSerieFinanciere> points;

    // Money came in or went out somewhere in the range: a cost of goods alone is no activity.
    bool contientActivite() const {
        for (const auto& p : points) {
            if (p.chiffreAffaires != 0.0 || p.achats != 0.0 || p.depenses != 0.0 || p.encaissements != 0.0 ||
                p.decaissements != 0.0) {
                return true;
            }
        }
        return false;
    }
};

} // namespace zelvan
