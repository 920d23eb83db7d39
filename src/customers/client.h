#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One customer as the pages see it. The context columns and the synchronisation
// identifier live only in the table.
struct Client {
    std::optional<qint64> id;
    QString nom;
    std::optional<QString> telephone;
    std::optional<QString> whatsapp;
    std::optional<QString> email;
    std::optional<QString> adresse;
    std::optional<QString> observations;
    std::optional<QString> dateCreation;
    std::optional<QString> dateModification;

    // A NULL name reads as the empty text.
    static Client fromMap(const QVariantMap& ligne);
    // The nine keys above, absent ones as NULL.
    QVariantMap toMap() const;
};

} // namespace zelvan
