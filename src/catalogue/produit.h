#pragma once

#include <QString>
#include <QTypeInfo>
#include <QVariantMap>
#include <optional>

namespace zelvan {

class SqlRowView;

// One row of `produits`. A plain value: pages build it from their fields, services from rows.
struct Produit {
    std::optional<qint64> id;
    QString nom;
    QString categorie;
    double prixAchat = 0;
    double prixVente = 0;
    double stock = 0;
    QString codeBarres;
    QString imagePath;
    qint64 stockMinimum = 0;
    qint64 stockMaximum = 0;
    bool actif = true;
    QString unite;
    QString marque;
    QString emplacement;
    bool suiviLots = false;
    bool venteDemiUnite = false;
    std::optional<qint64> stockX2;

    // Fails with an argument error when `nom` or `categorie` is not text, or a price or the
    // stock is not a number. `imagePath` falls back to the old `image` column.
    static Produit fromMap(const QVariantMap& ligne);
    // The same reading of a row selected with `colonnesLigne()`, taken by column position:
    // for long lists, where building a map per row would cost more than the query.
    static Produit depuisLigne(const SqlRowView& ligne);
    // The columns `depuisLigne` expects, in its order, ready for a SELECT.
    static const QString& colonnesLigne();
    // Exactly the seventeen fields above ("id" and "stockX2" null when absent; flags 1 or 0);
    // no `image`, `syncId` or context columns: the writer adds what it needs.
    QVariantMap toMap() const;
    // The field names in the record's order.
    static const QStringList& champs();
};

} // namespace zelvan

// Texts, numbers and optional integers only: a list of products grows by moving its memory
// rather than by building each product again (100 000 of them in a catalogue).
Q_DECLARE_TYPEINFO(zelvan::Produit, Q_RELOCATABLE_TYPE);
