#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One refund of an electronic payment: money that went back to the customer.
struct RemboursementPaiement {
    std::optional<qint64> id;
    QString reference;
    qint64 paiementElectroniqueId = 0;
    QString paiementReference;
    double montant = 0.0;
    QString type = QStringLiteral("partiel");
    QString motif;
    QString statut = QStringLiteral("en_attente");
    QDateTime dateCreation;
    QString utilisateurNom;
    std::optional<QString> referenceOperateur;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;

    // A creation date that is absent or does not parse reads as the current time.
    static RemboursementPaiement fromMap(const QVariantMap& ligne);
    // Every column but `id`.
    QVariantMap toMap() const;
};

} // namespace zelvan
