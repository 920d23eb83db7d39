#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One physical inventory of the active establishment, with the figures its reads compute
// over its lines.
struct Inventaire {
    static QString statutBrouillon() { return QStringLiteral("brouillon"); }
    static QString statutValide() { return QStringLiteral("valide"); }

    std::optional<qint64> id;
    QString reference;
    QDateTime dateInventaire;
    QString statut = statutBrouillon();
    std::optional<QString> observation;
    std::optional<QString> utilisateur;
    QDateTime dateCreation;
    QDateTime dateModification;
    // Computed by the reads, never stored: lines, counted lines, sum of the differences
    // truncated toward zero.
    qint64 nombreProduits = 0;
    qint64 nombreProduitsComptes = 0;
    qint64 ecartTotal = 0;

    bool estBrouillon() const { return statut == statutBrouillon(); }

    // An absent or unreadable date becomes 1 January 1970 00:00 local; an absent count 0, a
    // real one truncated toward zero.
    static Inventaire fromMap(const QVariantMap& ligne);
    // The eight stored columns, dates as ISO-8601 text; none of the computed figures.
    QVariantMap toMap() const;
    Inventaire copyWith(qint64 nouvelId) const;
};

} // namespace zelvan
