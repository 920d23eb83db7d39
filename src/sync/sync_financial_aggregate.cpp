/*
 * Checks a receivable or payable payload against its contract and hands back the same reference,
 * so a caller can validate and go on in one expression. The checks run from schema and version
 * through the admitted keys and the two ids to the action, and the first breach throws. A creation
 * needs nothing more; a payment or its cancellation must also carry a payment id and a positive
 * amount.
 */
#include "sync/sync_financial_aggregate.h"

#include "core/format_error.h"
#include "sync/sync_json_lecture.h"

#include <set>
#include <string>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using namespace sync_json;

// Keys admitted for every action alike; an admitted key is not thereby required, and the server
// keys are let through without a rule of their own.
const std::set<std::string>& clesAdmises() {
    static const std::set<std::string> cles{"schema",
                                            "version",
                                            "aggregateSyncId",
                                            "action",
                                            "accountSyncId",
                                            "originReference",
                                            "partySyncId",
                                            "partyName",
                                            "initialAmount",
                                            "paidAmount",
                                            "balance",
                                            "status",
                                            "createdAt",
                                            "paymentSyncId",
                                            "paymentAmount",
                                            "paymentMode",
                                            "paymentDate",
                                            "observation",
                                            "compensatesPaymentSyncId",
                                            "serverPaidAfter",
                                            "serverBalanceAfter",
                                            "serverStatusAfter"};
    return cles;
}

} // namespace

const ordered_json& SyncFinancialAggregate::validate(const QString& entityType, const ordered_json& payload) {
    // Any type other than payableEntityType is held to the receivable schema.
    const QString schemaAttendu = entityType == payableEntityType ? payableSchema : receivableSchema;
    const auto contrat = [] { throw FormatError(messageContrat()); };

    // The object test comes first, and contains before the read of version, because operator[] on
    // a const object needs the key to exist.
    if (!payload.is_object() || sync_json::texte(payload, "schema") != schemaAttendu ||
        !payload.contains("version") || !payload["version"].is_number() || payload["version"] != 1)
        contrat();
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (!clesAdmises().count(it.key()))
            contrat();
    }
    if (sync_json::texte(payload, "aggregateSyncId").trimmed().isEmpty() ||
        sync_json::texte(payload, "accountSyncId").trimmed().isEmpty())
        contrat();
    const QString action = sync_json::texte(payload, "action");
    if (action == QLatin1String("create"))
        return payload;
    if (action != QLatin1String("payment") && action != QLatin1String("paymentCancellation"))
        contrat();
    // An amount that nombre does not deliver counts as 0 and is refused; the negated comparison
    // refuses NaN too.
    if (sync_json::texte(payload, "paymentSyncId").trimmed().isEmpty() ||
        !(sync_json::nombre(payload, "paymentAmount").value_or(0.0) > 0.0))
        throw FormatError(messageReglement());
    return payload;
}

} // namespace zelvan
