#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvan {

// One plain entity type replicated row by row.
struct SyncEntityDefinition {
    QString entityType; // name used in events and on the wire
    QString table;      // local table of the rows
    QString keyColumn;  // column whose value is the entity id of an event
    QStringList fields; // the only columns a payload of this type may carry, in declaration order
    int order = 0;      // dependency order, lower first
    bool establishmentScoped = false; // rows carry entrepriseId and etablissementId
    // An aggregate: its payload travels whole, in the key order its writer built, and
    // `fields` lists the top-level keys its contract admits.
    bool payloadWhole = false;
};

// The constant catalogue of replicated entity types.
class SyncEntityRegistry {
public:
    // Every entry, in declaration order.
    static const QList<SyncEntityDefinition>& entries();
    // Throws StateError for a type outside the registry.
    static const SyncEntityDefinition& definition(const QString& entityType);
    static bool supports(const QString& entityType);
    // The entity types sorted by `order`, lowest first.
    static QStringList orderedTypes();
};

} // namespace zelvan
