#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `etablissements`.
struct Etablissement {
    std::optional<qint64> id;
    QString uuid;
    qint64 entrepriseId = 0;
    QString code;
    QString nom;
    QString adresse;
    QString telephone;
    QString email;
    QString responsable;
    bool principal = false;
    bool actif = true;
    QDateTime dateCreation;
    QDateTime dateModification;

    // Fails with an argument error when `uuid`, `entrepriseId`, `code`, `nom` or a date is
    // missing or unreadable.
    static Etablissement fromMap(const QVariantMap& ligne);
    // The columns in table order; `id` only when present; the code trimmed and upper-cased.
    QVariantMap toMap() const;
};

} // namespace zelvan
