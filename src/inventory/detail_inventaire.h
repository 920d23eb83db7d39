#pragma once

#include "core/date_iso.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

class SqlRowView;

// One product line of an inventory: the stock expected when it was added (frozen) and the
// stock counted, none while not counted. The half-unit twins and the synchronisation ids
// stay in the row, read by the operations that need them.
struct DetailInventaire {
    std::optional<qint64> id;
    qint64 inventaireId = 0;
    qint64 produitId = 0;
    QString produitNom;
    std::optional<QString> unite;
    double stockTheorique = 0;
    std::optional<double> stockPhysique;
    std::optional<double> ecart;
    std::optional<QString> observation;
    QDateTime dateCreation;
    QDateTime dateModification;

    bool estCompte() const { return stockPhysique.has_value(); }

    // Numbers of either kind are accepted; `inventaireId` and `produitId` are required (an
    // argument error otherwise); an absent or unreadable date becomes 1 January 1970 local.
    static DetailInventaire fromMap(const QVariantMap& ligne);
    // The same from a row read by position, in the order of `colonnes()`. A list's reader keeps
    // its `DatesLues` from row to row: the lines of one draft share their dates.
    struct DatesLues {
        LecteurDateIso creation;
        LecteurDateIso modification;
    };
    static DetailInventaire depuisLigne(const SqlRowView& ligne, DatesLues& dates);
    static DetailInventaire depuisLigne(const SqlRowView& ligne) {
        DatesLues dates;
        return depuisLigne(ligne, dates);
    }
    // The eleven columns of the record, in the order of the table.
    static const QString& colonnes();
    QVariantMap toMap() const;
    DetailInventaire copyWith(std::optional<qint64> nouvelId, std::optional<double> nouveauStockPhysique,
                              std::optional<double> nouvelEcart, std::optional<QString> nouvelleObservation,
                              const QDateTime& nouvelleModification) const;
};

} // namespace zelvan
