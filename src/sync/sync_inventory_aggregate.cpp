/*
 * Checks a closed inventory and cuts a large one into pages of at most lignesParPage lines.
 * Validation goes from the header to the lines and from each line to its lots, and stops at the
 * first breach by throwing. The cutting exists twice: once as JSON values and once as text written
 * directly, and both must keep the same slices and key order so that their results match. Neither
 * form validates what it cuts, and a page can itself be validated, since its page key is admitted.
 */
#include "sync/sync_inventory_aggregate.h"

#include "core/format_error.h"
#include "core/zelvan_exception.h"
#include "sync/sync_json_lecture.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using namespace sync_json;

// Absolute slack for counted - reference = delta, because decimal fractions are not exact in
// binary: 0.3 - 0.1 - 0.2 leaves about -0.00000000000000003, not 0.
constexpr double tolerance = 0.000001;

const std::set<std::string>& clesInventaire() {
    static const std::set<std::string> cles{"schema",    "version",     "aggregateSyncId", "action",
                                            "reference", "openedAt",    "closedAt",        "status",
                                            "user",      "observation", "lines",           "page"};
    return cles;
}

// serverStockAfter here and serverQuantityAfter in the lots are admitted, but no rule below reads
// them.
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

// Refuses unknown keys only; a missing key passes, so the callers test the required ones
// themselves.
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

// A number field: nothing when missing or null; another kind of value is a type fault of
// the sender, not a broken rule.
std::optional<double> nombreLu(const ordered_json& objet, const char* cle) {
    // Null is treated like a missing key, which leaves it to the caller to decide whether the
    // number was required.
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw ArgumentError(QStringLiteral("Nombre attendu pour %1.").arg(QString::fromUtf8(cle)));
    return it->get<double>();
}

// An empty optional counts as not finite, so a true result also makes it legal to dereference the
// value.
bool fini(const std::optional<double>& v) {
    return v && std::isfinite(*v);
}

// The page key of a large inventory: both integers, 1 <= index <= count.
bool pageValide(const ordered_json& page) {
    // A size of 2 together with both names leaves no room for a third key.
    if (!page.is_object() || page.size() != 2 || !page.contains("index") || !page.contains("count"))
        return false;
    const ordered_json& index = page["index"];
    const ordered_json& count = page["count"];
    // The JSON type must be integer: 1.0 is refused although its value is whole.
    if (!index.is_number_integer() || !count.is_number_integer())
        return false;
    const auto k = index.get<long long>();
    const auto n = count.get<long long>();
    return k >= 1 && k <= n;
}

// Lots are optional: a missing, null or empty list passes. Each lot is judged on its own numbers.
void validerLots(const ordered_json& ligne) {
    const auto lots = ligne.find("lotLines");
    if (lots == ligne.end() || lots->is_null())
        return;
    if (!lots->is_array())
        throw ArgumentError(QStringLiteral("Liste attendue pour lotLines."));
    for (const ordered_json& lot : *lots) {
        if (!lot.is_object())
            refuser(SyncInventoryAggregate::messageLot());
        const auto reference = nombreLu(lot, "referenceQuantity");
        const auto compte = nombreLu(lot, "countedQuantity");
        const auto delta = nombreLu(lot, "delta");
        // The empty optionals are ruled out before they are dereferenced. With reference 10 and
        // counted 7, delta -3 passes, while delta 3 leaves -6 and is refused. Writing the test as
        // a negated <= also refuses NaN, for which every ordered comparison is false.
        if (!clesAdmises(lot, clesLot()) || videApresTrim(lot, "lineSyncId") ||
            videApresTrim(lot, "lotSyncId") || !reference || !compte || !delta || *reference < 0 ||
            *compte < 0 || !(std::fabs(*compte - *reference - *delta) <= tolerance))
            refuser(SyncInventoryAggregate::messageLotIncoherent());
    }
}

} // namespace

const ordered_json& SyncInventoryAggregate::validate(const ordered_json& a) {
    // The order matters: the object test guards the key walk, and contains guards the read of
    // version, since operator[] on a const object needs an existing key.
    if (!a.is_object() || !clesAdmises(a, clesInventaire()) ||
        !egal(a, "schema", "ZELVAN_INVENTORY_AGGREGATE") || !a.contains("version") ||
        !a["version"].is_number() || a["version"] != 1 || videApresTrim(a, "aggregateSyncId") ||
        !egal(a, "action", "close") || videApresTrim(a, "reference"))
        refuser(messageContrat());
    // A page key that is present must be well formed, so a null one is refused rather than taken
    // as absent.
    if (const auto page = a.find("page"); page != a.end() && !pageValide(*page))
        refuser(messageContrat());

    const auto lignes = a.find("lines");
    if (lignes == a.end() || !lignes->is_array() || lignes->empty())
        refuser(messageSansLigne());

    // Holds the trimmed line ids, so two ids that differ only by surrounding spaces count as
    // duplicates.
    std::set<QString> vues;
    for (const ordered_json& ligne : *lignes) {
        if (!ligne.is_object())
            refuser(messageLigne());
        // The three numbers are read first, so that a type fault shows before any rule.
        const auto reference = nombreLu(ligne, "referenceStock");
        const auto compte = nombreLu(ligne, "countedStock");
        const auto delta = nombreLu(ligne, "delta");
        const QString id = texte(ligne, "lineSyncId").trimmed();
        // insert both records the id and reports a repeat through second. The fini tests must stay
        // ahead of the dereferences that follow them.
        if (!clesAdmises(ligne, clesLigne()) || id.isEmpty() || !vues.insert(id).second ||
            videApresTrim(ligne, "productSyncId") || !fini(reference) || !fini(compte) || !fini(delta) ||
            *reference < 0 || *compte < 0 || !(std::fabs(*compte - *reference - *delta) <= tolerance))
            refuser(messageLigneIncoherente());
        // Lots come after the line's own rules, so a line that breaks both is reported as an
        // incoherent line.
        validerLots(ligne);
    }
    return a;
}

bool SyncInventoryAggregate::enPages(const ordered_json& aggregat) {
    if (!aggregat.is_object())
        return false;
    const auto lignes = aggregat.find("lines");
    // Strictly more: 500 lines still travel as one event, 501 become two pages.
    return lignes != aggregat.end() && lignes->is_array() && lignes->size() > std::size_t(lignesParPage);
}

QList<ordered_json> SyncInventoryAggregate::pages(const ordered_json& aggregat) {
    if (!enPages(aggregat))
        return {aggregat};
    const auto lignes = aggregat.find("lines");
    const std::size_t total = lignes->size();
    // Division rounded up: 1001 lines give (1001 + 499) / 500 = 3 pages.
    const long long nombrePages = static_cast<long long>((total + lignesParPage - 1) / lignesParPage);
    QList<ordered_json> resultat;
    resultat.reserve(static_cast<qsizetype>(nombrePages));
    for (long long k = 1; k <= nombrePages; ++k) {
        // The header in its own order, the slice of lines where the lines stand, the page last.
        ordered_json page = ordered_json::object();
        // ordered_json keeps insertion order, so walking the source keys in turn gives every page
        // the same header order.
        for (auto it = aggregat.begin(); it != aggregat.end(); ++it) {
            if (it.key() == "lines") {
                ordered_json tranche = ordered_json::array();
                const std::size_t debut = std::size_t(k - 1) * lignesParPage;
                // The last page may be short: for 1001 lines, page 3 runs from 1000 to min(1001,
                // 1500) = 1001, a single line.
                const std::size_t fin = std::min(total, debut + lignesParPage);
                for (std::size_t i = debut; i < fin; ++i)
                    tranche.push_back((*lignes)[i]);
                page["lines"] = std::move(tranche);
            } else if (it.key() != "page") {
                page[it.key()] = it.value();
            }
        }
        // A page key already in the source was skipped above, so this one is the only one and
        // stands last.
        page["page"] = ordered_json{{"index", k}, {"count", nombrePages}};
        resultat.push_back(std::move(page));
    }
    return resultat;
}

SyncInventoryAggregate::Textes SyncInventoryAggregate::textes(const ordered_json& aggregat) {
    Textes resultat;
    // On a value that is not an object find yields end(), so the lookup may precede the type test
    // below.
    const auto lignes = aggregat.find("lines");
    if (!aggregat.is_object() || lignes == aggregat.end() || !lignes->is_array()) {
        resultat.entier = QString::fromStdString(aggregat.dump());
        return resultat;
    }
    // The compact form of an object: "{", each key and value joined by ",", "}". The lines
    // are written once and their texts put together for the whole and for each page.
    std::vector<std::string> textesLignes;
    textesLignes.reserve(lignes->size());
    // Size of all line texts plus one comma each; it serves only to reserve memory.
    std::size_t tailleLignes = 0;
    for (const ordered_json& ligne : *lignes) {
        textesLignes.push_back(ligne.dump());
        tailleLignes += textesLignes.back().size() + 1;
    }
    // Writes the keys for lines debut to fin, without the closing brace, because a page still has
    // its page key to add. The result tells whether no key was written, and so whether a comma is
    // needed before the next one.
    const auto ecrire = [&](bool pagine, std::size_t debut, std::size_t fin, std::string& sortie) {
        sortie += '{';
        bool premier = true;
        for (auto it = aggregat.begin(); it != aggregat.end(); ++it) {
            if (pagine && it.key() == "page")
                continue;
            if (!premier)
                sortie += ',';
            premier = false;
            // Dumping the key as a JSON string adds the quotes and the escapes.
            sortie += ordered_json(it.key()).dump();
            sortie += ':';
            if (it.key() != "lines") {
                sortie += it.value().dump();
                continue;
            }
            sortie += '[';
            for (std::size_t i = debut; i < fin; ++i) {
                if (i > debut)
                    sortie += ',';
                sortie += textesLignes[i];
            }
            sortie += ']';
        }
        return premier;
    };
    const std::size_t total = textesLignes.size();
    std::string entier;
    entier.reserve(tailleLignes + 1024);
    ecrire(false, 0, total, entier);
    entier += '}';
    resultat.entier = QString::fromStdString(entier);
    // A small inventory leaves the page list empty, whereas pages() returns the aggregate itself
    // as its one element.
    if (total <= std::size_t(lignesParPage))
        return resultat;
    const long long nombrePages = static_cast<long long>((total + lignesParPage - 1) / lignesParPage);
    resultat.pages.reserve(static_cast<qsizetype>(nombrePages));
    for (long long k = 1; k <= nombrePages; ++k) {
        const std::size_t debut = std::size_t(k - 1) * lignesParPage;
        const std::size_t fin = std::min(total, debut + lignesParPage);
        std::string page;
        // An average share of the line texts plus room for the header; a longer page simply grows.
        page.reserve(tailleLignes / std::size_t(nombrePages) + 1024);
        const bool vide = ecrire(true, debut, fin, page);
        if (!vide)
            page += ',';
        // Must stay in step with pages(): the key comes last, index before count. The third page
        // of three ends with "page":{"index":3,"count":3}}.
        page += "\"page\":";
        page += ordered_json{{"index", k}, {"count", nombrePages}}.dump();
        page += '}';
        resultat.pages.push_back(QString::fromStdString(page));
    }
    return resultat;
}

// The first page keeps the bare id, as an uncut inventory does: for A the pages are A, A#2, A#3.
// An index below 1 also gives the bare id.
QString SyncInventoryAggregate::entityIdDePage(const QString& aggregateSyncId, int index) {
    return index <= 1 ? aggregateSyncId : QStringLiteral("%1#%2").arg(aggregateSyncId).arg(index);
}

} // namespace zelvan
