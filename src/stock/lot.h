#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `lots`: a quantity of one product that entered the stock together. Immutable:
// services build new records with `copyWith`.
struct Lot {
    std::optional<qint64> id;
    qint64 produitId = 0;
    // Only from a query that joins the product's name; never stored in `lots`.
    std::optional<QString> produitNom;
    QString numeroLot;
    double quantiteDisponible = 0;
    QDateTime dateEntree;
    std::optional<QDateTime> dateFabrication;
    std::optional<QDateTime> datePeremption;
    double prixAchat = 0;
    std::optional<qint64> fournisseurId;
    QString statut = QStringLiteral("actif");
    QDateTime dateCreation;
    QDateTime dateModification;

    // `produitId` is required (an argument error otherwise). Unreadable or missing required
    // dates give 1 January 1970 00:00 local; empty or unreadable optional dates are absent.
    static Lot fromMap(const QVariantMap& ligne);
    // Twelve keys: id (null when absent), produitId, numeroLot, quantiteDisponible,
    // dateEntree, dateFabrication, datePeremption, prixAchat, fournisseurId, statut,
    // dateCreation, dateModification; dates as ISO-8601 local text, absent ones null.
    QVariantMap toMap() const;
    Lot copyWith(const std::optional<QString>& numeroLot = std::nullopt,
                 const std::optional<double>& quantiteDisponible = std::nullopt,
                 const std::optional<QString>& statut = std::nullopt,
                 const std::optional<QDateTime>& dateCreation = std::nullopt,
                 const std::optional<QDateTime>& dateModification = std::nullopt) const;

    static QDateTime dateParDefaut();
};

} // namespace zelvan
