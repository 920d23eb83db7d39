#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelvan {

// One expense: a sum paid out of the shop that is not a purchase of goods. Recorded once,
// complete, and never edited afterwards.
struct Depense {
    std::optional<qint64> id;
    QString reference;
    QString categorie;
    double montant = 0.0;
    QString description;
    QString beneficiaire;
    QString modePaiement = QStringLiteral("Espèces");
    // The stored `date_depense` text.
    QString dateDepense;

    // Reads a `depenses` row; throws ArgumentError when a column the record keeps is missing
    // or mistyped, or when one of the row's other columns holds a value of the wrong type.
    static Depense fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
