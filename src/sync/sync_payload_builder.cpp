/*
 * Builds the JSON texts that describe an entity's change or its deletion. The entity registry
 * decides which fields of an entity type may appear; the values given for them are converted
 * recursively from QVariant, and the result is written as compact text. Fields come out sorted, so
 * equal values give the same text whatever the order of declaration.
 */
#include "sync/sync_payload_builder.h"

#include "core/date_iso.h"
#include "sync/sync_entity_registry.h"

#include <QDateTime>
#include <algorithm>

namespace zelvan {

nlohmann::ordered_json SyncPayloadBuilder::versJson(const QVariant& valeur) {
    if (!valeur.isValid() || valeur.isNull())
        return nullptr;
    switch (valeur.typeId()) {
    case QMetaType::Bool:
        return valeur.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return static_cast<std::int64_t>(valeur.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return static_cast<std::uint64_t>(valeur.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return valeur.toDouble();
    case QMetaType::QDateTime:
        return DateIso::local(valeur.toDateTime()).toStdString();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // Made an array explicitly so that an empty list is written [] and not null; the object
        // below likewise gives {}.
        auto tableau = nlohmann::ordered_json::array();
        for (const auto& element : valeur.toList())
            tableau.push_back(versJson(element));
        return tableau;
    }
    case QMetaType::QVariantMap: {
        auto objet = nlohmann::ordered_json::object();
        const auto map = valeur.toMap();
        // QMap iterates in ascending key order, so nested objects come out sorted too.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            objet[it.key().toStdString()] = versJson(it.value());
        return objet;
    }
    // Other types go through their text form, which is empty when QVariant has no such conversion.
    default:
        return valeur.toString().toStdString();
    }
}

QString SyncPayloadBuilder::texte(const nlohmann::ordered_json& json) {
    return QString::fromStdString(json.dump());
}

QStringList SyncPayloadBuilder::fieldsFor(const QString& entityType) {
    return SyncEntityRegistry::definition(entityType).fields;
}

// Works on a copy, so the registry's own list keeps the four identifiers and buildValues still
// writes them.
QStringList SyncPayloadBuilder::businessFieldsFor(const QString& entityType) {
    QStringList champs = fieldsFor(entityType);
    for (const auto& local : {QStringLiteral("id"), QStringLiteral("syncId"), QStringLiteral("entrepriseId"),
                              QStringLiteral("etablissementId")})
        champs.removeAll(local);
    return champs;
}

QStringList SyncPayloadBuilder::inboundFieldsFor(const QString& entityType) {
    QStringList champs = fieldsFor(entityType);
    if (entityType == QLatin1String("product"))
        champs << QStringLiteral("image") << QStringLiteral("imagePath");
    return champs;
}

nlohmann::ordered_json SyncPayloadBuilder::buildValues(const QString& entityType, const QVariantMap& values) {
    QStringList champs = fieldsFor(entityType);
    // Ascending order of the characters' codes, whatever the declaration order.
    std::sort(champs.begin(), champs.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    auto objet = nlohmann::ordered_json::object();
    for (const auto& champ : champs) {
        // A listed field missing from the values is left out, while one present but null is
        // written as null. Values whose key is not a listed field are dropped silently.
        const auto it = values.constFind(champ);
        if (it != values.cend())
            objet[champ.toStdString()] = versJson(it.value());
    }
    return objet;
}

QString SyncPayloadBuilder::build(const QString& entityType, const QVariantMap& payload) {
    return texte(buildValues(entityType, payload));
}

// Keys keep their insertion order, giving for example
// {"entityId":"42","entityType":"product","tombstone":true}. Both parameters are texts with the id
// first, so swapping them would still compile.
QString SyncPayloadBuilder::tombstone(const QString& entityId, const QString& entityType) {
    nlohmann::ordered_json objet;
    objet["entityId"] = entityId.toStdString();
    objet["entityType"] = entityType.toStdString();
    objet["tombstone"] = true;
    return texte(objet);
}

} // namespace zelvan
