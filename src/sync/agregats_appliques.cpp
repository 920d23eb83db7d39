/*
 * Reads and writes the rows of sync_sale_aggregates and converts payloads between pulled Qt
 * values, JSON and stored text. A row is found by entrepriseId, etablissementId, aggregateType and
 * aggregateSyncId together. The methods keep no state: each statement goes through the executor
 * the caller passes. A pulled map goes through json(), whose result can be given to enregistrer()
 * or remplacerPayload(), which store it as texte() writes it; lire() hands that text back
 * unparsed.
 */
#include "sync/agregats_appliques.h"

#include "core/format_error.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace zelvan {

// No row gives nullopt, whereas a row with a NULL or empty event id gives a record whose eventId
// is nullopt. Callers need the difference to tell an unknown aggregate from a pulled one.
std::optional<AgregatsAppliques::Enregistrement>
AgregatsAppliques::lire(DatabaseExecutor& transaction, const QString& aggregateType,
                        const QString& aggregateSyncId, qint64 entrepriseId, qint64 etablissementId) {
    std::optional<Enregistrement> trouve;
    transaction.rawQueryEach(
        QStringLiteral("SELECT eventId, payload FROM sync_sale_aggregates WHERE entrepriseId = ? AND "
                       "etablissementId = ? AND aggregateType = ? AND aggregateSyncId = ? LIMIT 1"),
        {entrepriseId, etablissementId, aggregateType, aggregateSyncId}, [&trouve](const SqlRowView& ligne) {
            Enregistrement e;
            if (!ligne.isNull(0) && !ligne.text(0).isEmpty())
                e.eventId = ligne.text(0);
            e.payload = ligne.text(1);
            trouve = e;
        });
    return trouve;
}

// eventId is left out of the columns, which marks the row as pulled rather than sent by this
// device. The INSERT has no conflict clause, so it does not replace a row already there; lire()
// comes first.
void AgregatsAppliques::enregistrer(DatabaseExecutor& transaction, const QString& aggregateType,
                                    const QString& aggregateSyncId, const nlohmann::ordered_json& payload,
                                    qint64 entrepriseId, qint64 etablissementId) {
    transaction.rawInsert(
        QStringLiteral(
            "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, payload, appliedAtUtc, "
            "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?)"),
        {aggregateType, aggregateSyncId, texte(payload),
         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), entrepriseId, etablissementId});
}

// Only payload changes: the row keeps its eventId, so it still reads as this device's own copy.
// When no row matches, nothing is written.
void AgregatsAppliques::remplacerPayload(DatabaseExecutor& transaction, const QString& aggregateType,
                                         const QString& aggregateSyncId,
                                         const nlohmann::ordered_json& payload, qint64 entrepriseId,
                                         qint64 etablissementId) {
    transaction.rawUpdate(
        QStringLiteral("UPDATE sync_sale_aggregates SET payload = ? WHERE entrepriseId = ? AND "
                       "etablissementId = ? AND aggregateType = ? AND aggregateSyncId = ?"),
        {texte(payload), entrepriseId, etablissementId, aggregateType, aggregateSyncId});
}

// The WHERE does not look at eventId, so the caller must know that the row is its own copy before
// it asks for the deletion.
void AgregatsAppliques::oublier(DatabaseExecutor& transaction, const QString& aggregateType,
                                const QString& aggregateSyncId, qint64 entrepriseId, qint64 etablissementId) {
    transaction.rawUpdate(QStringLiteral("DELETE FROM sync_sale_aggregates WHERE entrepriseId = ? AND "
                                         "etablissementId = ? AND aggregateType = ? AND aggregateSyncId = ?"),
                          {entrepriseId, etablissementId, aggregateType, aggregateSyncId});
}

namespace {

// Whole numbers up to 2^53 are exact in a double.
constexpr double kEntierExact = 9007199254740992.0;

// A pulled value as JSON, read straight from the map the wire gave. A decimal that holds a
// whole number reads as that integer (a quantity sent as 2.0 is the integer 2), as a JSON
// text of it would read, so that the contracts' integer checks and the stored text do not
// depend on how the sender wrote the number.
nlohmann::ordered_json versJson(const QVariant& valeur) {
    switch (valeur.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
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
        // Unsigned values keep their own type, since those above 2^63 - 1 would turn negative as
        // int64.
        return static_cast<std::uint64_t>(valeur.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = valeur.toDouble();
        // JSON has no form for NaN or infinity.
        if (!std::isfinite(d))
            return nullptr;
        // 2.0 becomes 2 and 2.5 stays a double. The bound is tested before the cast: 1e300 is
        // whole too, but converting it to int64 would be undefined.
        if (std::abs(d) <= kEntierExact && std::trunc(d) == d)
            return static_cast<std::int64_t>(d);
        return d;
    }
    case QMetaType::QVariantList: {
        auto tableau = nlohmann::ordered_json::array();
        for (const QVariant& element : valeur.toList())
            tableau.push_back(versJson(element));
        return tableau;
    }
    case QMetaType::QVariantMap: {
        // A map's keys in their order (the map's own), as an object's are written.
        auto objet = nlohmann::ordered_json::object();
        const QVariantMap map = valeur.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            objet[it.key().toStdString()] = versJson(it.value());
        return objet;
    }
    default:
        // Strings arrive here, and so does any type without a case above, as whatever text
        // QVariant makes of it.
        return valeur.toString().toStdString();
    }
}

} // namespace

// Only the top-level eventId is taken out; one nested deeper stays in the payload. QVariantMap
// iterates in key order and ordered_json keeps insertion order, so the stored text does not depend
// on the order the sender used.
nlohmann::ordered_json AgregatsAppliques::json(const QVariantMap& donnees, std::optional<QString>* eventId) {
    if (eventId) {
        const QVariant evenement = donnees.value(QStringLiteral("eventId"));
        *eventId = evenement.isValid() && !evenement.isNull() ? std::optional<QString>(evenement.toString())
                                                              : std::nullopt;
    }
    auto resultat = nlohmann::ordered_json::object();
    for (auto it = donnees.cbegin(); it != donnees.cend(); ++it) {
        if (it.key() != QLatin1String("eventId"))
            resultat[it.key().toStdString()] = versJson(it.value());
    }
    return resultat;
}

QVariant AgregatsAppliques::valeur(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null())
        return {};
    // Integers are tested before is_number(), which is true for them as well, so that 2 is bound
    // as an integer and not as 2.0.
    if (it->is_number_integer())
        return QVariant(it->get<qint64>());
    if (it->is_number())
        return QVariant(it->get<double>());
    if (it->is_boolean())
        return QVariant(it->get<bool>());
    if (it->is_string())
        return QVariant(QString::fromStdString(it->get<std::string>()));
    return QVariant(QString::fromStdString(it->dump()));
}

QString AgregatsAppliques::texte(const nlohmann::ordered_json& payload) {
    return QString::fromStdString(payload.dump());
}

} // namespace zelvan
