#pragma once

#include "supplier_accounts/dette_fournisseur.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One payment of a supplier debt: the initial payment of a bill or a validated settlement.
// Never updated once written.
struct PaiementDetteFournisseur {
    std::optional<qint64> id;
    QString reference;
    qint64 detteFournisseurId = 0;
    double montant = 0.0;
    QDateTime datePaiement;
    QString modePaiement;
    QString observation;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;
    QDateTime createdAt;

    // A missing text gives the empty text; the debt id, the enterprise and the amount must be
    // there, and both dates must read as ISO-8601 (argument error otherwise).
    static PaiementDetteFournisseur fromMap(const QVariantMap& ligne);
    // Every column but `id` and the cancellation columns.
    QVariantMap toMap() const;
};

// What a settlement did to a debt: the payment written, the debt as read before and after.
struct ResultatReglementDetteFournisseur {
    PaiementDetteFournisseur paiement;
    DetteFournisseur detteAvant;
    DetteFournisseur detteApres;
};

} // namespace zelvan
