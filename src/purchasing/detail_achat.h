#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One line of a purchase record (`details_achats`): what was bought, and the product's stock
// and purchase price before and after, so that the history shows how the average cost moved.
struct DetailAchat {
    std::optional<qint64> id;
    qint64 achatGroupeId = 0;
    qint64 produitId = 0;
    QString nomProduit;
    double quantite = 0;
    double prixAchatUnitaire = 0;
    double sousTotal = 0;
    double ancienStock = 0;
    double nouveauStock = 0;
    double ancienPrixAchat = 0;
    double nouveauPrixAchatMoyen = 0;
    QString imagePath;

    static DetailAchat fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
