#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace zelvan {

// The inclusive bounds of a report: from the first moment of its first day to 23:59:59 of
// its last, or to now for the periods that run until now.
struct PeriodeRapport {
    QDateTime debut;
    QDateTime fin;

    bool operator==(const PeriodeRapport&) const = default;
};

// The eight figures of a periodic report for the active enterprise and establishment. The
// product figures are of now; the others of the period's days.
struct Rapport {
    qint64 nombreAchats = 0;
    qint64 nombreVentes = 0;
    qint64 nombreProduits = 0;
    qint64 nombreStockFaible = 0;
    double montantAchats = 0;
    double chiffreAffaires = 0;
    double benefice = 0;
    double valeurStock = 0;

    QVariantMap toMap() const {
        return {{QStringLiteral("nombreAchats"), nombreAchats},
                {QStringLiteral("nombreVentes"), nombreVentes},
                {QStringLiteral("nombreProduits"), nombreProduits},
                {QStringLiteral("nombreStockFaible"), nombreStockFaible},
                {QStringLiteral("montantAchats"), montantAchats},
                {QStringLiteral("chiffreAffaires"), chiffreAffaires},
                {QStringLiteral("benefice"), benefice},
                {QStringLiteral("valeurStock"), valeurStock}};
    }
};

// One point of the report's sales evolution: the hour ("09"), month ("2025-03") or day
// ("2025-03-05") key and its sums. Only keys that hold a sale exist.
struct PointEvolutionRapport {
    QString periode;
    double chiffreAffaires = 0;
    double benefice = 0;

    QVariantMap toMap() const {
        return {{QStringLiteral("periode"), periode},
                {QStringLiteral("chiffreAffaires"), chiffreAffaires},
                {QStringLiteral("benefice"), benefice}};
    }
};

} // namespace zelvan
