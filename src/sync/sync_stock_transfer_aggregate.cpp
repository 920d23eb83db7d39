/*
 * Checks a stock transfer between two establishments of an enterprise and returns it unchanged
 * when it holds together. After the envelope, each line is checked in full before the next: its
 * identity and quantity, its lot allocations, then its stock before and after on both sides. Two
 * sets of identifiers live for the whole call, so duplicates are found across lines. A broken rule
 * throws FormatError, while a number or list of the wrong JSON kind throws ArgumentError, so
 * callers can meet either.
 */
#include "sync/sync_stock_transfer_aggregate.h"

#include "core/format_error.h"
#include "core/zelvan_exception.h"
#include "sync/sync_json_lecture.h"

#include <cmath>
#include <set>
#include <string>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using namespace sync_json;
using Contrat = SyncStockTransferAggregate;

// Largest gap, inclusive, at which two computed quantities still count as equal; decimal sums such
// as 0.1 + 0.2 do not land exactly on 0.3.
constexpr double tolerance = 0.000001;

const std::set<std::string>& clesTransfert() {
    static const std::set<std::string> cles{"schema",
                                            "version",
                                            "aggregateSyncId",
                                            "reference",
                                            "action",
                                            "enterpriseUuid",
                                            "sourceEstablishmentUuid",
                                            "destinationEstablishmentUuid",
                                            "occurredAt",
                                            "reason",
                                            "observation",
                                            "user",
                                            "lines"};
    return cles;
}

const std::set<std::string>& clesLigne() {
    static const std::set<std::string> cles{
        "lineSyncId",        "sourceProductSyncId", "destinationProductSyncId", "quantity",
        "sourceStockBefore", "sourceStockAfter",    "destinationStockBefore",   "destinationStockAfter",
        "lotAllocations"};
    return cles;
}

const std::set<std::string>& clesAllocation() {
    static const std::set<std::string> cles{"allocationSyncId",
                                            "sourceLotSyncId",
                                            "destinationLotSyncId",
                                            "lotNumber",
                                            "quantity",
                                            "sourceQuantityBefore",
                                            "sourceQuantityAfter",
                                            "destinationQuantityBefore",
                                            "destinationQuantityAfter",
                                            "manufacturedAt",
                                            "expiresAt",
                                            "purchasePrice"};
    return cles;
}

// Missing keys are not noticed here; the required ones are tested one by one where they are used.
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

// Missing and null both give nothing, leaving the caller to choose between a default and a
// refusal. Any other kind that is not a number throws at once and names the key.
std::optional<double> nombreLu(const ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw ArgumentError(QStringLiteral("Nombre attendu pour %1.").arg(QString::fromUtf8(cle)));
    return it->get<double>();
}

bool egalTolerance(double a, double b) {
    return std::fabs(a - b) <= tolerance;
}

// A quantity moved: a missing one counts as 0, and so is refused as not above 0.
double quantite(const ordered_json& objet) {
    return nombreLu(objet, "quantity").value_or(0.0);
}

// A null result means the line has no allocation list. An empty list gives a valid pointer
// instead, and validate exempts it from the total as well.
const ordered_json* allocationsDe(const ordered_json& ligne) {
    const auto it = ligne.find("lotAllocations");
    if (it == ligne.end() || it->is_null())
        return nullptr;
    if (!it->is_array())
        throw ArgumentError(QStringLiteral("Liste attendue pour lotAllocations."));
    return &*it;
}

// Checks the allocations of one line and returns their total.
double validerAllocations(const ordered_json& allocations, std::set<QString>& vues) {
    // The set comes from the caller and is shared between lines, so an allocation identifier used
    // on one line is refused on another.
    double total = 0;
    for (const ordered_json& a : allocations) {
        if (!a.is_object())
            refuser(Contrat::messageAllocation());
        // The quantity is read before the keys are checked, so one given as text throws
        // ArgumentError even if the allocation also has a foreign key.
        const double q = quantite(a);
        const QString id = texte(a, "allocationSyncId").trimmed();
        // The empty test stands before the insertion, so a blank identifier never enters the set.
        // Identifiers are trimmed first, which makes " A1 " a duplicate of "A1".
        if (!clesAdmises(a, clesAllocation()) || id.isEmpty() || !vues.insert(id).second ||
            videApresTrim(a, "sourceLotSyncId") || videApresTrim(a, "destinationLotSyncId") || !(q > 0))
            refuser(Contrat::messageAllocation());
        const auto sourceAvant = nombreLu(a, "sourceQuantityBefore");
        const auto sourceApres = nombreLu(a, "sourceQuantityAfter");
        const auto destinationAvant = nombreLu(a, "destinationQuantityBefore");
        const auto destinationApres = nombreLu(a, "destinationQuantityAfter");
        // The presence tests come first because the rest dereferences the values. Moving 3 from a
        // lot of 10 to one of 4 must show 7 left at the source and 7 at the destination.
        if (!sourceAvant || !sourceApres || !destinationAvant || !destinationApres || *sourceAvant < 0 ||
            *sourceApres < 0 || *destinationAvant < 0 || *destinationApres < 0 ||
            !egalTolerance(*sourceApres, *sourceAvant - q) ||
            !egalTolerance(*destinationApres, *destinationAvant + q))
            refuser(Contrat::messageProjectionLot());
        total += q;
    }
    return total;
}

} // namespace

const ordered_json& SyncStockTransferAggregate::validate(const ordered_json& t) {
    // The two establishments are compared whole: identifiers are opaque, so a difference of
    // case is a different establishment.
    if (!t.is_object() || !clesAdmises(t, clesTransfert()) ||
        !egal(t, "schema", "ZELVAN_STOCK_TRANSFER_AGGREGATE") || !t.contains("version") ||
        !t["version"].is_number() || t["version"] != 1 || !egal(t, "action", "transfer") ||
        videApresTrim(t, "aggregateSyncId") || videApresTrim(t, "reference") ||
        videApresTrim(t, "enterpriseUuid") || videApresTrim(t, "sourceEstablishmentUuid") ||
        videApresTrim(t, "destinationEstablishmentUuid") ||
        texte(t, "sourceEstablishmentUuid") == texte(t, "destinationEstablishmentUuid"))
        refuser(messageContrat());

    // The envelope is settled by now, so a transfer without usable lines gets its own message; a
    // missing key, another kind and an empty list are treated alike.
    const auto lignes = t.find("lines");
    if (lignes == t.end() || !lignes->is_array() || lignes->empty())
        refuser(messageSansLigne());

    std::set<QString> lignesVues;
    std::set<QString> allocationsVues; // across every line of the transfer
    for (const ordered_json& ligne : *lignes) {
        if (!ligne.is_object())
            refuser(messageLigne());
        // Read ahead of the line's other checks, as for allocations: a missing quantity becomes 0
        // and is refused below, one of another kind throws here.
        const double q = quantite(ligne);
        const QString id = texte(ligne, "lineSyncId").trimmed();
        if (!clesAdmises(ligne, clesLigne()) || id.isEmpty() || !lignesVues.insert(id).second ||
            videApresTrim(ligne, "sourceProductSyncId") || videApresTrim(ligne, "destinationProductSyncId") ||
            !std::isfinite(q) || !(q > 0))
            refuser(messageLigne());

        const ordered_json* allocations = allocationsDe(ligne);
        // Allocations are validated before the line's own stock figures, so a faulty lot is
        // reported ahead of a faulty projection. Without a list the total stays 0 and is not
        // compared.
        const double totalAlloue = allocations ? validerAllocations(*allocations, allocationsVues) : 0.0;

        const auto sourceAvant = nombreLu(ligne, "sourceStockBefore");
        const auto sourceApres = nombreLu(ligne, "sourceStockAfter");
        const auto destinationAvant = nombreLu(ligne, "destinationStockBefore");
        const auto destinationApres = nombreLu(ligne, "destinationStockAfter");
        // All four figures must be present, finite and not negative before the arithmetic below
        // dereferences them.
        for (const auto& v : {sourceAvant, sourceApres, destinationAvant, destinationApres}) {
            if (!v || !std::isfinite(*v) || *v < 0)
                refuser(messageProjection());
        }
        // The source must lose what the destination gains: for a quantity of 5, 20 becomes 15 on
        // one side and 2 becomes 7 on the other.
        if (!egalTolerance(*sourceApres, *sourceAvant - q) ||
            !egalTolerance(*destinationApres, *destinationAvant + q))
            refuser(messageProjectionIncoherente());
        // Allocations that exist must cover the whole line: 2 + 3 satisfies a quantity of 5, 2 + 2
        // does not. An absent, null or empty list is accepted as a line without lots.
        if (allocations && !allocations->empty() && !egalTolerance(totalAlloue, q))
            refuser(messageAllocationsIncompletes());
    }
    return t;
}

} // namespace zelvan
