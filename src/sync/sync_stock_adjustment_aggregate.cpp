/*
 * Checks a stock adjustment or loss and returns it untouched, or throws FormatError. The local
 * readers tell a missing or null value from a usable one, and validate uses them to test the
 * envelope, then the stock arithmetic, then the rules of a loss and of a named lot. The order
 * matters: the later conditions dereference the change in quantity, which the stock check has
 * proved present.
 */
#include "sync/sync_stock_adjustment_aggregate.h"

#include "core/format_error.h"

#include <cmath>
#include <optional>

namespace zelvan {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void refuser(const QString& message) {
    throw FormatError(message);
}

// The pointer refers into the aggregate and lives no longer than it. A key present with null gives
// a non-null pointer, so callers test is_null() as well.
const Json* valeur(const Json& aggregat, const char* cle) {
    const auto it = aggregat.find(cle);
    return it == aggregat.end() ? nullptr : &*it;
}

// A number, or nothing for a missing or null value; another kind of value breaks the contract.
std::optional<double> nombre(const Json& aggregat, const char* cle) {
    const Json* v = valeur(aggregat, cle);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_number()) {
        refuser(SyncStockAdjustmentAggregate::messageContrat());
    }
    return v->get<double>();
}

// The value as text, trimmed: a missing or null value is the empty text.
QString texte(const Json& aggregat, const char* cle) {
    const Json* v = valeur(aggregat, cle);
    if (!v || v->is_null()) {
        return {};
    }
    if (v->is_string()) {
        return QString::fromStdString(v->get<std::string>()).trimmed();
    }
    // Other kinds are taken as their JSON text, so a number 12 becomes "12" and counts as
    // non-empty.
    return QString::fromStdString(v->dump()).trimmed();
}

} // namespace

const QStringList& SyncStockAdjustmentAggregate::cles() {
    static const QStringList liste{QStringLiteral("schema"),
                                   QStringLiteral("version"),
                                   QStringLiteral("aggregateSyncId"),
                                   QStringLiteral("action"),
                                   QStringLiteral("reference"),
                                   QStringLiteral("productSyncId"),
                                   QStringLiteral("lotSyncId"),
                                   QStringLiteral("referenceStock"),
                                   QStringLiteral("referenceLotQuantity"),
                                   QStringLiteral("delta"),
                                   QStringLiteral("reason"),
                                   QStringLiteral("observation"),
                                   QStringLiteral("user"),
                                   QStringLiteral("occurredAt"),
                                   QStringLiteral("lossType"),
                                   QStringLiteral("serverStockAfter"),
                                   QStringLiteral("serverLotQuantityAfter")};
    return liste;
}

const nlohmann::ordered_json& SyncStockAdjustmentAggregate::validate(const nlohmann::ordered_json& a) {
    // This has to precede the loop over the keys, since asking an array iterator for its key
    // throws.
    if (!a.is_object()) {
        refuser(messageContrat());
    }
    // All three numbers are read up front, so a value of the wrong kind gives the contract message
    // even for the lot quantity, ahead of the key check.
    const auto referenceStock = nombre(a, "referenceStock");
    const auto delta = nombre(a, "delta");
    const auto referenceLot = nombre(a, "referenceLotQuantity");

    for (auto it = a.begin(); it != a.end(); ++it) {
        if (!cles().contains(QString::fromStdString(it.key()))) {
            refuser(messageContrat());
        }
    }
    const Json* schemaLu = valeur(a, "schema");
    const Json* versionLue = valeur(a, "version");
    // The version is compared as a double, so 1 and 1.0 both match.
    if (!schemaLu || !schemaLu->is_string() ||
        QString::fromStdString(schemaLu->get<std::string>()) != schema() || !versionLue ||
        !versionLue->is_number() || versionLue->get<double>() != version) {
        refuser(messageContrat());
    }
    const QString action = texte(a, "action");
    if (texte(a, "aggregateSyncId").isEmpty() || texte(a, "reference").isEmpty() ||
        texte(a, "productSyncId").isEmpty() ||
        (action != QLatin1String("adjustment") && action != QLatin1String("loss"))) {
        refuser(messageContrat());
    }
    // The change may empty the stock but not overdraw it, with no tolerance: from 10, -10 leaves 0
    // and passes, -11 is refused. A change of 0 is refused too.
    if (!referenceStock || !delta || !std::isfinite(*referenceStock) || !std::isfinite(*delta) ||
        *delta == 0 || *referenceStock < 0 || *referenceStock + *delta < 0) {
        refuser(messageContrat());
    }
    if (texte(a, "reason").isEmpty()) {
        refuser(messageContrat());
    }
    if (action == QLatin1String("loss")) {
        const QString type = texte(a, "lossType");
        // Zero was refused above, so refusing a positive change leaves only removals. A loss must
        // also name its lot, which an adjustment may omit.
        if (*delta > 0 || (type != QLatin1String("peremption") && type != QLatin1String("destruction")) ||
            texte(a, "lotSyncId").isEmpty()) {
            refuser(messagePerte());
        }
    }
    // Only a missing or null lot skips this check; an adjustment that names a lot needs its
    // reference quantity too.
    if (const Json* lot = valeur(a, "lotSyncId"); lot && !lot->is_null()) {
        // The margin absorbs rounding in decimal quantities: a lot of 2.5 changed by -2.5000005
        // passes, by -2.6 it is refused.
        if (!referenceLot || *referenceLot + *delta < -0.000001) {
            refuser(messageLot());
        }
    }
    return a;
}

} // namespace zelvan
