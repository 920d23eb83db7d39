#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelvan {

// One payment against a receivable; told apart from the others by its reference. The id
// is known once the row is inserted or read back.
struct PaiementCreance {
    std::optional<qint64> id;
    QString reference;
    qint64 creanceId = 0;
    double montant = 0.0;
    QString modePaiement;
    QString observation;
    QDateTime datePaiement;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;

    // Fails with an argument error when `datePaiement` is missing or unreadable.
    static PaiementCreance fromMap(const QVariantMap& ligne);
    // The ten columns named by the fields, `id` apart.
    QVariantMap toMap() const;
};

} // namespace zelvan
