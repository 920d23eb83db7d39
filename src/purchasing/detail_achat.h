#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One line of a purchase record (`details_achats`), with the product's image path.
struct DetailAchat {
    std::optional<qint64> id;
    qint64 achatGroupeId = 0;
    qint64 produitId = 0;
    QString nomProduit;
    double quantite = 0;
    double prixAchatUnitaire = 0;
    double sousTotal = 0;
    QString imagePath;

    static DetailAchat fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
