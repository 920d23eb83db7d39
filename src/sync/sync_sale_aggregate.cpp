/*
 * Checks the JSON payload of a sale or its cancellation and throws FormatError at the first broken
 * rule, or returns the same object. Successive passes go from the envelope to the lines, the stock
 * projection and the lot allocations, so a fault of an earlier kind on the last line is reported
 * before one of a later kind on the first. Quantities are compared as whole half units, which
 * makes the final total exact. The last pass relies on the line quantities proved by the third.
 */
#include "sync/sync_sale_aggregate.h"

#include "core/format_error.h"
#include "sync/sync_json_lecture.h"

#include <cmath>
#include <set>
#include <string>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using namespace sync_json;

const std::set<std::string>& clesVente() {
    static const std::set<std::string> cles{
        "schema",       "version",         "aggregateSyncId", "action",    "originalAggregateSyncId",
        "dateVente",    "reference",       "clientSyncId",    "clientNom", "modePaiement",
        "montantTotal", "montantEncaisse", "coutTotal",       "benefice",  "nombreArticles",
        "lines"};
    return cles;
}

const std::set<std::string>& clesLigne() {
    static const std::set<std::string> cles{"lineSyncId",        "productSyncId",    "nomProduit",
                                            "quantite",          "quantiteX2",       "prixAchatUnitaire",
                                            "prixVenteUnitaire", "sousTotal",        "beneficeLigne",
                                            "codeBarres",        "serverStockAfter", "lotAllocations"};
    return cles;
}

const std::set<std::string>& clesAllocation() {
    static const std::set<std::string> cles{
        "allocationSyncId", "lotSyncId",       "numeroLot",      "quantite",  "quantiteX2",
        "dateEntree",       "dateFabrication", "datePeremption", "prixAchat", "serverQuantityAfter"};
    return cles;
}

// An empty object passes, as does one with keys missing: this guards against additions only.
bool clesAdmises(const ordered_json& objet, const std::set<std::string>& admises) {
    for (auto it = objet.begin(); it != objet.end(); ++it) {
        if (!admises.count(it.key()))
            return false;
    }
    return true;
}

[[noreturn]] void refuser(const QString& message) {
    throw FormatError(message);
}

// Half units of a line or an allocation: `quantiteX2`, or the quantity doubled and rounded
// when it is absent; nothing when neither is a number.
std::optional<long long> demiUnites(const ordered_json& objet) {
    // When quantiteX2 is present it decides alone: an unusable one gives nothing instead of
    // falling back on quantite.
    if (contient(objet, "quantiteX2")) {
        const auto x2 = nombre(objet, "quantiteX2");
        if (!x2 || !std::isfinite(*x2))
            return std::nullopt;
        return std::llround(*x2);
    }
    const auto quantite = nombre(objet, "quantite");
    if (!quantite || !std::isfinite(*quantite))
        return std::nullopt;
    // A quantity of 1.5 gives 3 half units. Halves round away from zero, so 0.25 gives 1 while 0.2
    // gives 0.
    return std::llround(*quantite * 2.0);
}

} // namespace

const ordered_json& SyncSaleAggregate::validate(const ordered_json& payload) {
    // 1. Keys, schema and version.
    if (!payload.is_object() || !clesAdmises(payload, clesVente()) ||
        !egal(payload, "schema", "ZELVAN_SALE_AGGREGATE") || !payload.contains("version") ||
        !payload["version"].is_number() || payload["version"] != 1)
        refuser(messageContrat());

    // 2. Identity, action and lines.
    const bool vente = !contient(payload, "action") || egal(payload, "action", "sale");
    // A payload without an action is taken as a sale. Any action other than the two known ones is
    // refused, and a cancellation also needs a non-blank originalAggregateSyncId.
    const bool annulation = egal(payload, "action", "cancellation");
    // A missing key yields end(), which the condition below tests before it dereferences the
    // iterator.
    const auto lignes = payload.find("lines");
    if (videApresTrim(payload, "aggregateSyncId") || videApresTrim(payload, "reference") ||
        (!vente && !annulation) || (annulation && videApresTrim(payload, "originalAggregateSyncId")) ||
        lignes == payload.end() || !lignes->is_array() || lignes->empty())
        refuser(messageIncomplete());

    // 3. Each line.
    for (const auto& ligne : *lignes) {
        // The object test comes first so that the key lookups after it run on an object only.
        if (!ligne.is_object() || !clesAdmises(ligne, clesLigne()) || videApresTrim(ligne, "lineSyncId") ||
            videApresTrim(ligne, "productSyncId"))
            refuser(messageLigne());
        const auto x2 = demiUnites(ligne);
        // The least quantity accepted is one half unit, so a quantity of 0.2, rounded to 0, is
        // refused.
        if (!x2 || *x2 < 1)
            refuser(messageLigne());
    }
    // 4. The principal device's stock projection.
    for (const auto& ligne : *lignes) {
        // The projection is optional, but when present it must be a number of at least 0. An
        // exhausted stock of 0 is valid, and the negated comparison also refuses NaN.
        if (contient(ligne, "serverStockAfter")) {
            const auto stock = nombre(ligne, "serverStockAfter");
            if (!stock || !(*stock >= 0.0))
                refuser(messageProjectionStock());
        }
    }
    // 5. Allocation lists.
    for (const auto& ligne : *lignes) {
        if (contient(ligne, "lotAllocations")) {
            const auto& allocations = ligne["lotAllocations"];
            // A line without lots omits the key; an empty list is not another way to say so.
            if (!allocations.is_array() || allocations.empty())
                refuser(messageAllocations());
        }
    }
    // 6. Each allocation.
    for (const auto& ligne : *lignes) {
        if (!contient(ligne, "lotAllocations"))
            continue;
        for (const auto& allocation : ligne["lotAllocations"]) {
            if (!allocation.is_object() || !clesAdmises(allocation, clesAllocation()) ||
                videApresTrim(allocation, "allocationSyncId") || videApresTrim(allocation, "lotSyncId"))
                refuser(messageAllocation());
            // The plain quantity is required here even when the allocation carries quantiteX2,
            // which only the total in the next pass prefers.
            const auto quantite = nombre(allocation, "quantite");
            if (!quantite || !std::isfinite(*quantite) || *quantite <= 0.0)
                refuser(messageAllocation());
        }
    }
    // 7. The allocations cover the line exactly.
    for (const auto& ligne : *lignes) {
        if (!contient(ligne, "lotAllocations"))
            continue;
        long long total = 0;
        for (const auto& allocation : ligne["lotAllocations"]) {
            const auto x2 = demiUnites(allocation);
            if (!x2)
                refuser(messageAllocationsIncompletes());
            total += *x2;
        }
        // The line's half units are dereferenced unchecked because pass 3 refused lines without
        // them. A line of 2.5 needs 5: allocations of 1.5 and 1 give 3 + 2 and pass, while 1.5
        // alone gives 3 and is refused.
        if (total != *demiUnites(ligne))
            refuser(messageAllocationsIncompletes());
    }
    return payload;
}

} // namespace zelvan
