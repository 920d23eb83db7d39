#pragma once

#include "finance/synthese_financiere.h"

#include <QList>
#include <QString>
#include <array>
#include <utility>

namespace zelvan {

// The indicators set beside their previous value, in the order the dashboard lists them.
enum class IndicateurFinancierCompare {
    chiffreAffaires,
    beneficeBrut,
    beneficeNet,
    achats,
    depenses,
    nombreVentes,
    nombreAchats,
    ticketMoyen,
    margeBrute,
};

inline constexpr std::array<IndicateurFinancierCompare, 9> indicateursFinanciersCompares{
    IndicateurFinancierCompare::chiffreAffaires, IndicateurFinancierCompare::beneficeBrut,
    IndicateurFinancierCompare::beneficeNet,     IndicateurFinancierCompare::achats,
    IndicateurFinancierCompare::depenses,        IndicateurFinancierCompare::nombreVentes,
    IndicateurFinancierCompare::nombreAchats,    IndicateurFinancierCompare::ticketMoyen,
    IndicateurFinancierCompare::margeBrute,
};

// Which way a figure moved.
enum class TendanceFinanciere { augmentation, diminution, stable };

// Whether that move is good news for the shop: purchases are neither, spending less is.
enum class EvaluationFinanciere { amelioration, degradation, neutre, stable };

struct VariationFinanciere {
    double valeurActuelle = 0.0;
    double valeurPrecedente = 0.0;
    // Signed percent of the previous value's size.
    double pourcentage = 0.0;
    TendanceFinanciere tendance = TendanceFinanciere::stable;
    EvaluationFinanciere evaluation = EvaluationFinanciere::stable;

    bool operator==(const VariationFinanciere&) const = default;
};

// A range's synthesis beside the previous range's, the nine variations in the order above
// and the three-sentence summary.
struct ComparaisonFinanciere {
    SyntheseFinanciere actuelle;
    SyntheseFinanciere precedente;
    QList<std::pair<IndicateurFinancierCompare, VariationFinanciere>> variations;
    QString resume;

    // Every indicator has its entry.
    const VariationFinanciere& variation(IndicateurFinancierCompare indicateur) const;
};

} // namespace zelvan
