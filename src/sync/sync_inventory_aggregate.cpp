#include "sync/sync_inventory_aggregate.h"

#include "core/format_error.h"
#include "sync/sync_json_lecture.h"

#include <cmath>
#include <set>
#include <string>
#include <unordered_set>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using namespace sync_json;

constexpr double tolerance = 0.000001;

const std::set<std::string>& clesEntete() {
    static const std::set<std::string> cles{
        "schema", "version", "aggregateSyncId", "action", "reference", "openedAt", "closedAt",
        "status", "user",    "observation",     "lines"};
    return cles;
}

const std::set<std::string>& clesLigne() {
    static const std::set<std::string> cles{"lineSyncId",       "productSyncId", "productName",
                                            "referenceStock",   "countedStock",  "delta",
                                            "serverStockAfter", "lotLines"};
    return cles;
}

const std::set<std::string>& clesLot() {
    static const std::set<std::string> cles{"lineSyncId",      "lotSyncId", "referenceQuantity",
                                            "countedQuantity", "delta",     "serverQuantityAfter"};
    return cles;
}

bool clesAdmises(const ordered_json& objet, const std::set<std::string>& admises) {
    for (auto it = objet.begin(); it != objet.end(); ++it)
        if (!admises.count(it.key()))
            return false;
    return true;
}

[[noreturn]] void refuser(const QString& message) {
    throw FormatError(message);
}

// A figure of a count: a finite number, never below zero.
std::optional<double> quantite(const ordered_json& objet, const char* cle) {
    const auto v = nombre(objet, cle);
    if (!v || !std::isfinite(*v) || *v < 0)
        return std::nullopt;
    return v;
}

bool coherent(double compte, double reference, const std::optional<double>& delta) {
    return delta && std::isfinite(*delta) && std::fabs(compte - reference - *delta) <= tolerance;
}

void verifierLot(const ordered_json& lot) {
    using M = SyncInventoryAggregate;
    if (!lot.is_object() || !clesAdmises(lot, clesLot()) || videApresTrim(lot, "lineSyncId") ||
        videApresTrim(lot, "lotSyncId"))
        refuser(M::messageLot());
    const auto reference = quantite(lot, "referenceQuantity");
    const auto compte = quantite(lot, "countedQuantity");
    if (!reference || !compte)
        refuser(M::messageLot());
    if (!coherent(*compte, *reference, nombre(lot, "delta")))
        refuser(M::messageLotIncoherent());
}

} // namespace

const ordered_json& SyncInventoryAggregate::validate(const ordered_json& payload) {
    using M = SyncInventoryAggregate;
    if (!payload.is_object() || !clesAdmises(payload, clesEntete()))
        refuser(M::messageContrat());
    for (const auto& cle : clesEntete())
        if (!payload.contains(cle))
            refuser(M::messageContrat());
    if (!egal(payload, "schema", "ZELVAN_INVENTORY_AGGREGATE") || !payload["version"].is_number() ||
        payload["version"] != version || videApresTrim(payload, "aggregateSyncId") ||
        videApresTrim(payload, "reference") || !egal(payload, "action", "close"))
        refuser(M::messageContrat());

    const auto& lignes = payload["lines"];
    if (!lignes.is_array() || lignes.empty())
        refuser(M::messageSansLigne());

    // Line identities are unique within the aggregate: the receiver keys its rows by them.
    std::unordered_set<std::string> vus;
    vus.reserve(lignes.size());
    for (const auto& ligne : lignes) {
        if (!ligne.is_object() || !clesAdmises(ligne, clesLigne()) || videApresTrim(ligne, "lineSyncId") ||
            videApresTrim(ligne, "productSyncId"))
            refuser(M::messageLigne());
        if (!vus.insert(texte(ligne, "lineSyncId").trimmed().toStdString()).second)
            refuser(M::messageLigne());
        const auto reference = quantite(ligne, "referenceStock");
        const auto compte = quantite(ligne, "countedStock");
        if (!reference || !compte)
            refuser(M::messageLigne());
        if (!coherent(*compte, *reference, nombre(ligne, "delta")))
            refuser(M::messageLigneIncoherente());
        const auto lots = ligne.find("lotLines");
        if (lots == ligne.end())
            continue;
        if (!lots->is_array())
            refuser(M::messageLigne());
        for (const auto& lot : *lots)
            verifierLot(lot);
    }
    return payload;
}

} // namespace zelvan
