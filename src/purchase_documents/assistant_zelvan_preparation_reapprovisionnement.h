#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// A restocking proposal, with which the assistant opens the purchase-order form: one line
// per product to order, with a whole quantity of at least 1, the product's purchase price
// and its usual supplier when it has one.
struct AssistantZelvanPreparationReapprovisionnement {
    struct Ligne {
        qint64 produitId = 0;
        QString produitNom;
        qint64 quantiteSuggeree = 1;
        double prixAchat = 0;
        std::optional<qint64> fournisseurId;
    };

    QList<Ligne> lignes;

    // The one supplier every line names; none when the list is empty, a line has no
    // supplier, or two lines name different ones.
    std::optional<qint64> fournisseurCommunId() const;
};

} // namespace zelvan
