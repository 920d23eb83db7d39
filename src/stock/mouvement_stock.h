#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of the stock journal `mouvements_stock`: what moved, which way, how much, the
// stock before and after, when and from which document. Immutable once stored.
struct MouvementStock {
    std::optional<qint64> id;
    qint64 produitId = 0;
    QString produitNom;
    QString typeMouvement = QStringLiteral("autre");
    QString sens = QStringLiteral("neutre");
    double quantite = 0;
    double stockAvant = 0;
    double stockApres = 0;
    std::optional<qint64> quantiteX2;
    std::optional<qint64> stockAvantX2;
    std::optional<qint64> stockApresX2;
    QString dateMouvement;
    QString reference;
    QString sourceType;
    std::optional<qint64> sourceId;
    QString motif;
    QString observation;
    QString utilisateur;
    bool annule = false;
    std::optional<qint64> mouvementLieId;
    QString dateCreation;

    // Reads database rows and the movement maps the synchronisation engine builds from
    // remote payloads. Only `produitId` is required (an argument error otherwise); numbers of
    // any kind are converted.
    static MouvementStock fromMap(const QVariantMap& ligne);
    // The 21 fields, `annule` as 1 or 0, absent values as null.
    QVariantMap toMap() const;
    MouvementStock copyWith(qint64 nouvelId) const;

    // The 16 movement types the journal accepts, and the three directions.
    static const QStringList& typesMouvement();
    static const QStringList& sensValides();
    // Field names in the record's order.
    static const QStringList& champs();
};

} // namespace zelvan
