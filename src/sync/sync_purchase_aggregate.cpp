/*
 * Checks the JSON payload of a purchase or its cancellation, refusing it with FormatError at the
 * first broken rule and otherwise handing back the same object. The checks run as successive
 * passes, from the envelope to the lines and then their lots, and the last pass dereferences a
 * quantity that an earlier one proved present. Since a pass covers the lines before the next one
 * starts, the message depends on the rank of the rule, not on the position of the line.
 */
#include "sync/sync_purchase_aggregate.h"

#include "core/format_error.h"
#include "sync/sync_json_lecture.h"

#include <cmath>
#include <set>
#include <string>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using namespace sync_json;

const std::set<std::string>& clesAchat() {
    static const std::set<std::string> cles{
        "schema",       "version",         "aggregateSyncId", "action",         "originalAggregateSyncId",
        "dateAchat",    "reference",       "supplierSyncId",  "fournisseurNom", "modePaiement",
        "montantTotal", "montantDecaisse", "resteAPayer",     "nombreArticles", "lines"};
    return cles;
}

const std::set<std::string>& clesLigne() {
    static const std::set<std::string> cles{
        "lineSyncId",    "productSyncId", "nomProduit", "quantite",         "prixAchatUnitaire",
        "sousTotal",     "codeBarres",    "suiviLots",  "serverStockAfter", "serverAverageCostAfter",
        "lotAllocations"};
    return cles;
}

// Catches foreign keys only: an object lacking an admitted key passes, so a required key needs its
// own check.
bool clesAdmises(const ordered_json& objet, const std::set<std::string>& admises) {
    for (auto it = objet.begin(); it != objet.end(); ++it)
        if (!admises.count(it.key()))
            return false;
    return true;
}

[[noreturn]] void refuser(const QString& message) {
    throw FormatError(message);
}

// Only a JSON true makes a line tracked; a missing key, null, 1 or "true" leaves it untracked.
bool suiviLots(const ordered_json& ligne) {
    const auto it = ligne.find("suiviLots");
    return it != ligne.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

// The presence of the version is tested before it is indexed, because indexing a const object by
// an absent key is undefined. The comparison is numeric, so 1.0 passes as 1.
const ordered_json& SyncPurchaseAggregate::validate(const ordered_json& payload) {
    using M = SyncPurchaseAggregate;
    // 1. Keys, schema and version.
    if (!payload.is_object() || !clesAdmises(payload, clesAchat()) ||
        !egal(payload, "schema", "ZELVAN_PURCHASE_AGGREGATE") || !payload.contains("version") ||
        !payload["version"].is_number() || payload["version"] != 1)
        refuser(M::messageContrat());

    // 2. Identity, action and lines.
    const bool achat = !contient(payload, "action") || egal(payload, "action", "purchase");
    // A payload without an action counts as a purchase; a cancellation must say so and carry a
    // non-blank originalAggregateSyncId.
    const bool annulation = egal(payload, "action", "cancellation");
    const auto lignes = payload.find("lines");
    if (videApresTrim(payload, "aggregateSyncId") || videApresTrim(payload, "reference") ||
        (!achat && !annulation) || (annulation && videApresTrim(payload, "originalAggregateSyncId")) ||
        lignes == payload.end() || !lignes->is_array() || lignes->empty())
        refuser(M::messageIncomplet());

    // 3. Each line is an object.
    for (const auto& ligne : *lignes)
        if (!ligne.is_object())
            refuser(M::messageLigneObjet());

    // 4. Each line's keys, identities and quantity.
    for (const auto& ligne : *lignes) {
        const auto quantite = nombre(ligne, "quantite");
        if (!clesAdmises(ligne, clesLigne()) || videApresTrim(ligne, "lineSyncId") ||
            videApresTrim(ligne, "productSyncId") || !quantite || !std::isfinite(*quantite) ||
            !(*quantite > 0))
            refuser(M::messageLigne());
    }

    // 5 and 6. A tracked line names exactly its one lot; an untracked line names none.
    for (const auto& ligne : *lignes) {
        const auto allocations = ligne.find("lotAllocations");
        // On an untracked line the mere presence of the key is refused, even with null or an empty
        // list.
        if (!suiviLots(ligne)) {
            if (allocations != ligne.end())
                refuser(M::messageAllocationInattendue());
            continue;
        }
        if (allocations == ligne.end() || !allocations->is_array() || allocations->size() != 1)
            refuser(M::messageAllocation());
        const auto& allocation = allocations->front();
        if (!allocation.is_object() || videApresTrim(allocation, "allocationSyncId") ||
            videApresTrim(allocation, "lotSyncId") || videApresTrim(allocation, "numeroLot"))
            refuser(M::messageAllocation());
        // The line's quantity is dereferenced unchecked because pass 4 proved it a number. For a
        // line of 10, an allocation of 10.0000005 passes and 10.00001 is refused.
        const auto quantite = nombre(allocation, "quantite");
        if (!quantite || !(std::fabs(*quantite - *nombre(ligne, "quantite")) <= 0.000001))
            refuser(M::messageAllocation());
    }
    return payload;
}

} // namespace zelvan
