#pragma once

#include "stock/type_perte_stock.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `pertes_stock`: units withdrawn from one lot, with their cost at the time.
struct PerteStock {
    std::optional<qint64> id;
    QString reference;
    qint64 produitId = 0;
    QString produitNom;
    qint64 lotId = 0;
    QString numeroLot;
    TypePerteStock type = TypePerteStock::destruction;
    double quantite = 0;
    double coutUnitaire = 0;
    double valeurPerte = 0;
    QString motif;
    QString observation;
    QString utilisateur;
    std::optional<qint64> mouvementId;
    QDateTime dateCreation;

    // Absent texts read as empty, absent numbers as 0, an unreadable date as 1 January
    // 1970 00:00 local time; a missing `produitId` or `lotId` is an argument error.
    static PerteStock fromMap(const QVariantMap& ligne);
    // The fifteen columns, `id` and `mouvementId` null when absent.
    QVariantMap toMap() const;
    PerteStock copyWith(std::optional<qint64> nouvelId = std::nullopt,
                        std::optional<qint64> nouveauMouvementId = std::nullopt) const;
};

} // namespace zelvan
