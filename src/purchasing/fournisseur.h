#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One supplier of the directory. The sync id and the context ids live only in the table.
struct Fournisseur {
    std::optional<qint64> id;
    QString nom;
    std::optional<QString> contactPrincipal;
    std::optional<QString> telephone;
    std::optional<QString> whatsapp;
    std::optional<QString> email;
    std::optional<QString> adresse;
    std::optional<QString> observations;
    QString dateCreation;
    std::optional<QString> dateModification;

    // A value of another kind than integer (`id`) or text is an argument error.
    static Fournisseur fromMap(const QVariantMap& ligne);
    // The ten keys in the record's order, "id" null when absent.
    QVariantMap toMap() const;
    static const QStringList& champs();
};

} // namespace zelvan
