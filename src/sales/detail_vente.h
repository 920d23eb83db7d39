#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One sale line as the pages see it, with its product's lot-tracking flag.
struct DetailVente {
    std::optional<qint64> id;
    QString nomProduit;
    qint64 quantite = 0;
    std::optional<qint64> quantiteX2;
    double prixVenteUnitaire = 0.0;
    double sousTotal = 0.0;
    double beneficeLigne = 0.0;
    bool suiviLots = false;

    // The half units, or the rounded whole quantity doubled for rows written before them.
    qint64 demiUnites() const { return quantiteX2.value_or(quantite * 2); }
    QString quantiteFormatee() const;

    static DetailVente fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
