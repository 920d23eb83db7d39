#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <nlohmann/json.hpp>

namespace zelvan {

// Turns what a business service hands to the outbox into the JSON payload of its event:
// plain entities are cut down to the registry's fields, deletions become tombstones.
class SyncPayloadBuilder {
public:
    // The payload JSON text of a plain entity. Throws StateError for a type outside the
    // registry.
    static QString build(const QString& entityType, const QVariantMap& payload);
    // The pairs of `values` whose key is a field of the type, keys in ascending order;
    // a field present with a null value stays, an absent one stays absent.
    static nlohmann::ordered_json buildValues(const QString& entityType, const QVariantMap& values);
    static QStringList fieldsFor(const QString& entityType);
    // The fields a business row of the type owns: `fieldsFor` without the local id, the sync
    // id and the two context ids.
    static QStringList businessFieldsFor(const QString& entityType);
    // The fields an inbound change of the type may write: `fieldsFor`, and for a product
    // its picture (`image`, `imagePath`).
    static QStringList inboundFieldsFor(const QString& entityType);
    // {"entityId": ..., "entityType": ..., "tombstone": true}
    static QString tombstone(const QString& entityId, const QString& entityType);

    // One value as JSON: null, booleans, integers (1500), decimals (1500.0), texts,
    // lists and maps.
    static nlohmann::ordered_json versJson(const QVariant& valeur);
    static QString texte(const nlohmann::ordered_json& json);
};

} // namespace zelvan
