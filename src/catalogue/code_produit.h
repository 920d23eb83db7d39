#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `codes_produits`: a barcode, internal code, QR content or free code of a
// product. `codeNormalise` is the form every comparison uses; `code` the trimmed text as
// entered.
struct CodeProduit {
    std::optional<qint64> id;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    qint64 produitId = 0;
    QString code;
    std::optional<QString> codeNormalise;
    QString typeCode = QStringLiteral("AUTRE");
    bool estPrincipal = false;
    QString source = QStringLiteral("MANUEL");
    bool actif = true;
    QDateTime dateCreation;
    QDateTime dateModification;
    std::optional<qint64> utilisateurCreationId;
    std::optional<QDateTime> dateDerniereUtilisation;
    qint64 nombreUtilisations = 0;

    // Fails with an argument error naming the column when `entrepriseId`,
    // `etablissementId` or `produitId` holds no number. Unreadable creation and change
    // dates read as 1 January 1970.
    static CodeProduit fromMap(const QVariantMap& ligne);
    // The columns by name (no `syncId`); `id` only when present.
    QVariantMap toMap() const;
};

} // namespace zelvan
