#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `roles`; `entrepriseId` is absent for the global role.
struct Role {
    std::optional<qint64> id;
    std::optional<qint64> entrepriseId;
    QString code;
    QString nom;
    std::optional<QString> description;
    bool systeme = false;
    bool actif = true;
    QDateTime dateCreation;

    // Fails with an argument error when `code`, `nom` or a readable `dateCreation` is missing.
    static Role fromMap(const QVariantMap& ligne);
    QVariantMap toMap() const;
};

} // namespace zelvan
