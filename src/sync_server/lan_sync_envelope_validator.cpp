/*
 * Checks the JSON body of each sync and join request by shape alone, then turns accepted push
 * events into outbox records. Control goes from the route checks in validate or join, through the
 * whole-tree limits, to the payload rules of each entity type; the first broken rule throws and
 * ends the check. The tree walk has to come before entityWithinWalkedBody, which relies on its
 * limits without repeating them. The validator keeps no state between calls. The reader at the end
 * works on an already checked body and reports a wrong shape as FormatError instead of an HTTP
 * refusal.
 */
#include "sync_server/lan_sync_envelope_validator.h"

#include "core/date_iso.h"
#include "core/format_error.h"
#include "sync/sync_enterprise_security_aggregate.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_financial_aggregate.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync/sync_purchase_aggregate.h"
#include "sync/sync_sale_aggregate.h"
#include "sync/sync_stock_adjustment_aggregate.h"
#include "sync/sync_stock_transfer_aggregate.h"
#include "sync_server/lan_json_body.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

// Being noreturn, it lets callers test a pointer, call this, and dereference the pointer on the
// next line without an else branch.
[[noreturn]] void refuser() {
    throw LanHttpFailure::invalidPayload();
}

// Gives null for a missing key, and also when `objet` is not an object, since find then returns
// end. A key holding JSON null still gives a non-null pointer. The pointer looks into `objet` and
// is valid only while that value lives unchanged.
const ordered_json* trouver(const ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    return it == objet.end() ? nullptr : &*it;
}

// Optional members treat a missing key and an explicit null alike. Callers test this before using
// operator[] on a const body, because that operator must not be given a missing key.
bool absentOuNul(const ordered_json& objet, const char* cle) {
    const ordered_json* v = trouver(objet, cle);
    return !v || v->is_null();
}

// The size test comes first because texte.size() - fin.size() is unsigned and would wrap round for
// a text shorter than the suffix.
bool finitPar(std::string_view texte, std::string_view fin) {
    return texte.size() >= fin.size() && texte.compare(texte.size() - fin.size(), fin.size(), fin) == 0;
}

// A key whose texts are dates: it begins with "date" in any case, or ends with "AtUtc".
bool cleDeDate(const std::string& cle) {
    if (cle.size() >= 4) {
        // Lowers ASCII letters only, so "dateVente" and "DateVente" both count as date keys. The
        // "AtUtc" suffix below is compared with its exact case.
        const auto bas = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
        if (bas(cle[0]) == 'd' && bas(cle[1]) == 'a' && bas(cle[2]) == 't' && bas(cle[3]) == 'e')
            return true;
    }
    return finitPar(cle, "AtUtc");
}

bool chiffre(char c) {
    return c >= '0' && c <= '9';
}

// A date text from outside: at least ten characters, "yyyy-MM-dd" first, a real calendar day,
// and readable as a whole by the system's one reader of instants.
void verifierDate(const std::string& texte) {
    if (texte.size() < 10)
        refuser();
    // These are the digit positions of "yyyy-MM-dd"; positions 4 and 7 hold the dashes. Checking
    // them first lets `nombre` subtract '0' without testing its characters.
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!chiffre(texte[static_cast<std::size_t>(i)]))
            refuser();
    }
    if (texte[4] != '-' || texte[7] != '-')
        refuser();
    // Reads n decimal digits from `debut`: for "2024-02-30", (0, 4) gives 2024, (5, 2) gives 2 and
    // (8, 2) gives 30. QDate then finds no such day and the text is refused.
    const auto nombre = [&texte](int debut, int n) {
        int v = 0;
        for (int i = debut; i < debut + n; ++i)
            v = v * 10 + (texte[static_cast<std::size_t>(i)] - '0');
        return v;
    };
    if (!QDate(nombre(0, 4), nombre(5, 2), nombre(8, 2)).isValid())
        refuser();
    if (!DateIso::lireStricte(QString::fromStdString(texte)))
        refuser();
}

// The payloads of the registry are flat rows; what each column may hold.
const std::set<std::string, std::less<>>& champsBinaires() {
    // Flags travel as the number 0 or 1, not as JSON booleans. A flag column left out of this set
    // would fall to the last rule of verifierValeurDeRegistre and have to be a string.
    static const std::set<std::string, std::less<>> cles{"actif", "principal", "estPrincipal", "suiviLots",
                                                         "venteDemiUnite"};
    return cles;
}

// Columns that must hold a number, held to maxNamedNumber in absolute value, so negative amounts
// pass. A new numeric column has to be added here, or its numbers are refused as non-strings.
const std::set<std::string, std::less<>>& champsNumeriques() {
    static const std::set<std::string, std::less<>> cles{
        "prixAchat", "prixVente", "stock", "stockMinimum", "stockMaximum", "quantiteDisponible"};
    return cles;
}

// The only values the "cle" column of a "businessSetting" row may take. A setting not listed here
// is refused in both push and bootstrap.
const QStringList& clesParametresPartages() {
    static const QStringList cles{
        QStringLiteral("boutique.nom"),       QStringLiteral("boutique.responsable"),
        QStringLiteral("boutique.telephone"), QStringLiteral("boutique.adresse"),
        QStringLiteral("boutique.email"),     QStringLiteral("boutique.numeroFiscal"),
        QStringLiteral("devise.code")};
    return cles;
}

// Whether `cle` names one of the type's columns. The columns are ASCII names: a key of ASCII
// bytes is compared as it is, without making a text of it for each key of each event.
bool colonneDe(const SyncEntityDefinition& definition, const std::string& cle) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // for ASCII. Non-ASCII keys have to be decoded from UTF-8, as a Latin-1 view would misread
    // their bytes.
    const bool ascii =
        std::all_of(cle.begin(), cle.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii)
        return definition.fields.contains(QString::fromStdString(cle));
    return definition.fields.contains(QLatin1String(cle.data(), static_cast<qsizetype>(cle.size())));
}

// Chooses the rule for a column from its name, and the first match wins. Null is accepted in any
// column, nested values in none, and a name that matches no rule must hold a string.
void verifierValeurDeRegistre(const std::string& cle, const ordered_json& valeur) {
    if (valeur.is_object() || valeur.is_array())
        refuser();
    if (valeur.is_null())
        return;
    // Tested before the "Id" rule because "SyncId" also ends in "Id": a key such as
    // "produitSyncId" must hold a text identifier, while "produitId" must hold an integer of at
    // least 1.
    const bool identifiantTexte =
        finitPar(cle, "SyncId") || finitPar(cle, "Uuid") || cle == "uuid" || cle == "syncId";
    if (identifiantTexte) {
        LanSyncEnvelopeValidator::id(valeur);
        return;
    }
    if (cle == "id" || finitPar(cle, "Id")) {
        LanSyncEnvelopeValidator::integer(valeur, 1);
        return;
    }
    if (champsNumeriques().count(cle)) {
        if (!valeur.is_number() || std::fabs(valeur.get<double>()) > LanSyncEnvelopeValidator::maxNamedNumber)
            refuser();
        return;
    }
    if (champsBinaires().count(cle)) {
        // is_number is false for JSON true and false, so those are refused, while 1 and 1.0 both
        // pass.
        if (!valeur.is_number() || (valeur.get<double>() != 0.0 && valeur.get<double>() != 1.0))
            refuser();
        return;
    }
    if (!valeur.is_string())
        refuser();
}

// A registry entity's delete travels as {"entityId", "entityType", "tombstone": true}.
bool pierreTombale(const QString& entityType, const ordered_json& payload) {
    // Exactly three members, together with the three lookups below, means that no other key can be
    // present. The form of the entity id is left to the caller.
    if (payload.size() != 3)
        return false;
    const ordered_json* tombe = trouver(payload, "tombstone");
    const ordered_json* type = trouver(payload, "entityType");
    const ordered_json* id = trouver(payload, "entityId");
    // The type named inside must be the one the envelope announces. Otherwise the payload does not
    // count as a tombstone and goes on to the ordinary column checks.
    return tombe && type && id && tombe->is_boolean() && tombe->get<bool>() && type->is_string() &&
           QString::fromStdString(type->get<std::string>()) == entityType;
}

// get_ref throws when the value is not a string, so callers check the type first, mostly through
// `id`.
QString texte(const ordered_json& valeur) {
    return QString::fromStdString(valeur.get_ref<const std::string&>());
}

// The identity an entity or aggregate payload carries: its key column, or the entity id of
// the page an inventory travels as.
QString identite(const QString& entityType, const ordered_json& payload, const char* cleIdentite) {
    const ordered_json* valeur = trouver(payload, cleIdentite);
    if (!valeur)
        refuser();
    LanSyncEnvelopeValidator::id(*valeur);
    QString id = texte(*valeur);
    // Each page of an inventory needs an identity of its own, so the page index is combined with
    // the aggregate's id. An inventory with no "page" key keeps the plain id; a "page" that is not
    // an object is refused.
    if (entityType == SyncInventoryAggregate::entityType) {
        if (const ordered_json* page = trouver(payload, "page")) {
            const ordered_json* index = page->is_object() ? trouver(*page, "index") : nullptr;
            const ordered_json* count = page->is_object() ? trouver(*page, "count") : nullptr;
            if (!index || !count)
                refuser();
            LanSyncEnvelopeValidator::integer(*index, 1);
            LanSyncEnvelopeValidator::integer(*count, 1);
            const qint64 k = index->get<qint64>();
            const qint64 n = count->get<qint64>();
            // Pages count from 1: index 3 of count 5 passes, index 6 of count 5 does not. The
            // bound on the count also keeps k small enough for the cast to int.
            if (k > n || n > LanSyncEnvelopeValidator::maxInventoryPages)
                refuser();
            id = SyncInventoryAggregate::entityIdDePage(id, static_cast<int>(k));
        }
    }
    return id;
}

// The device, enterprise and establishment must all be present; a null in one of them fails its
// own type check. `userId` may be missing or null, and may go down to -1.
void verifierContexte(const ordered_json& corps) {
    const ordered_json* deviceId = trouver(corps, "deviceId");
    if (!deviceId)
        refuser();
    LanSyncEnvelopeValidator::id(*deviceId);
    for (const char* cle : {"entrepriseId", "etablissementId"}) {
        const ordered_json* v = trouver(corps, cle);
        if (!v)
            refuser();
        LanSyncEnvelopeValidator::integer(*v, 1);
    }
    if (!absentOuNul(corps, "userId"))
        LanSyncEnvelopeValidator::integer(corps["userId"], -1);
}

// Accepts one of a closed list of names, compared with exact case. `facultatif` excuses only a
// missing or null member: a value that is present must still be a listed name.
void verifierNom(const ordered_json& objet, const char* cle, std::initializer_list<const char*> noms,
                 bool facultatif) {
    const ordered_json* v = trouver(objet, cle);
    if (!v || v->is_null()) {
        if (facultatif)
            return;
        refuser();
    }
    if (!v->is_string())
        refuser();
    const std::string& nom = v->get_ref<const std::string&>();
    for (const char* admis : noms) {
        if (nom == admis)
            return;
    }
    refuser();
}

} // namespace

// Refuses unknown keys but does not notice missing ones. A push body without "events" passes here
// and is refused by the later lookup, so each required key needs a check of its own.
void LanSyncEnvelopeValidator::fields(const ordered_json& object,
                                      std::initializer_list<const char*> allowed) {
    if (!object.is_object())
        refuser();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool admis = false;
        for (const char* cle : allowed) {
            if (it.key() == cle) {
                admis = true;
                break;
            }
        }
        if (!admis)
            refuser();
    }
}

void LanSyncEnvelopeValidator::id(const ordered_json& value) {
    if (!value.is_string())
        refuser();
    // Nearly every identifier is plain ASCII: read as bytes, with the same three rules (a
    // control character is refused, so only spaces can make it blank).
    const std::string& octets = value.get_ref<const std::string&>();
    // More than 256 bytes does not yet mean too long: 200 two-byte characters take 400 bytes but
    // count as 200 in a QString. Such texts skip the byte loop and are measured after decoding.
    if (octets.size() <= static_cast<std::size_t>(maxIdentifier)) {
        bool ascii = true;
        bool blanc = true;
        for (const char o : octets) {
            const auto c = static_cast<unsigned char>(o);
            // The byte loop cannot judge a non-ASCII text, so it stops here and the decoded text
            // is checked again from its start.
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            if (c < 0x20 || c == 0x7F)
                refuser();
            blanc = blanc && c == ' ';
        }
        if (ascii) {
            if (blanc)
                refuser();
            return;
        }
    }
    const QString texte = QString::fromStdString(value.get_ref<const std::string&>());
    if (texte.size() > maxIdentifier || texte.trimmed().isEmpty())
        refuser();
    for (const QChar c : texte) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            refuser();
    }
}

void LanSyncEnvelopeValidator::integer(const ordered_json& value, qint64 min) {
    if (value.is_number_unsigned()) {
        // The upper bound is tested while the value is still unsigned. Cast first,
        // 18446744073709551615 would become -1 and pass where min is -1, as it is for `userId`.
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(maxInteger) || min > maxInteger)
            refuser();
        if (static_cast<qint64>(value.get<std::uint64_t>()) < min)
            refuser();
        return;
    }
    // Refuses floats, even whole ones such as 1.0, along with texts, booleans and null. What
    // remains below is an integer held as signed.
    if (!value.is_number_integer())
        refuser();
    const qint64 v = value.get<qint64>();
    if (v < min || v > maxInteger)
        refuser();
}

// Walks the value recursively, the root at depth 0, and refuses anything below depth 32, which
// also bounds the recursion. `key` is handed down so that a text can be judged by the name it
// stands under.
void LanSyncEnvelopeValidator::tree(const ordered_json& value, int depth, const std::string& key) const {
    if (depth > maxDepth)
        refuser();
    switch (value.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::boolean:
        return;
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float: {
        const double d = value.get<double>();
        // The finiteness test is needed for NaN, for which the comparison with maxNumber is false.
        if (!std::isfinite(d) || std::fabs(d) > maxNumber)
            refuser();
        return;
    }
    case ordered_json::value_t::string: {
        const std::string& texte = value.get_ref<const std::string&>();
        // Bytes first: a text of at most 16 384 characters has at most three times as many.
        if (texte.size() > static_cast<std::size_t>(LanJsonBody::maxString) &&
            QString::fromStdString(texte).size() > LanJsonBody::maxString)
            refuser();
        // An empty text under a date key passes here. A caller that needs a real date must refuse
        // the empty text itself, as validate does for "createdAtUtc".
        if (!texte.empty() && cleDeDate(key))
            verifierDate(texte);
        return;
    }
    case ordered_json::value_t::array:
        if (value.size() > static_cast<std::size_t>(LanJsonBody::maxArray))
            refuser();
        // Elements keep the key of their array, so the texts of an array standing under a date key
        // are checked as dates too.
        for (const auto& element : value)
            tree(element, depth + 1, key);
        return;
    case ordered_json::value_t::object:
        if (value.size() > static_cast<std::size_t>(LanJsonBody::maxEntries))
            refuser();
        for (auto it = value.begin(); it != value.end(); ++it) {
            // A UTF-8 text never has fewer bytes than its QString has characters, so only a key
            // over the limit in bytes needs decoding and counting.
            if (it.key().size() > static_cast<std::size_t>(LanJsonBody::maxKeyLength) &&
                QString::fromStdString(it.key()).size() > LanJsonBody::maxKeyLength)
                refuser();
            tree(it.value(), depth + 1, it.key());
        }
        return;
    case ordered_json::value_t::binary:
    case ordered_json::value_t::discarded:
        break;
    }
    refuser();
}

// Entry for a payload that stands alone: it runs the tree limits itself, with the payload as depth
// 0, then applies the same rules as for a payload inside a body.
void LanSyncEnvelopeValidator::entity(const QString& entityType, const ordered_json& payload,
                                      const std::optional<QString>& entityId) const {
    if (!payload.is_object())
        refuser();
    tree(payload);
    entityWithinWalkedBody(entityType, payload, entityId);
}

// Needs `tree` to have run over a value that contains this payload, as number, length, depth and
// date limits are not repeated here. Flat registry rows are checked column by column; the other
// known types go to their aggregate's own contract, whose exceptions pass through unchanged.
void LanSyncEnvelopeValidator::entityWithinWalkedBody(const QString& entityType, const ordered_json& payload,
                                                      const std::optional<QString>& entityId) const {
    if (!payload.is_object())
        refuser();
    const char* cleIdentite = "aggregateSyncId";
    // Owns the characters `cleIdentite` points to for a registry type, so it must live until
    // identite has been called.
    std::string cleRegistre;
    const bool registre =
        SyncEntityRegistry::supports(entityType) && !SyncEntityRegistry::definition(entityType).payloadWhole;
    if (registre) {
        const SyncEntityDefinition& definition = SyncEntityRegistry::definition(entityType);
        // Handled before the column loop and returned from at once, because a delete carries its
        // identity in "entityId" rather than in the key column.
        if (pierreTombale(entityType, payload)) {
            const ordered_json& cible = payload["entityId"];
            id(cible);
            if (entityId && texte(cible) != *entityId)
                refuser();
            return;
        }
        // Only the columns present are checked, so a row may leave some out. The key column is the
        // exception: identite refuses a row without it.
        for (auto it = payload.begin(); it != payload.end(); ++it) {
            if (!colonneDe(definition, it.key()))
                refuser();
            verifierValeurDeRegistre(it.key(), it.value());
        }
        cleRegistre = definition.keyColumn.toStdString();
        cleIdentite = cleRegistre.c_str();
        if (entityType == QLatin1String("businessSetting")) {
            const ordered_json* cle = trouver(payload, "cle");
            if (!cle || !cle->is_string() || !clesParametresPartages().contains(texte(*cle)))
                refuser();
        }
    } else if (entityType == SyncEnterpriseSecurityAggregate::entityType) {
        SyncEnterpriseSecurityAggregate::validate(payload);
        cleIdentite = "userUuid";
    } else if (entityType == SyncSaleAggregate::entityType) {
        SyncSaleAggregate::validate(payload);
    } else if (entityType == SyncPurchaseAggregate::entityType) {
        SyncPurchaseAggregate::validate(payload);
    } else if (entityType == SyncInventoryAggregate::entityType) {
        SyncInventoryAggregate::validate(payload);
    } else if (entityType == QLatin1String("stockAdjustmentAggregate")) {
        SyncStockAdjustmentAggregate::validate(payload);
    } else if (entityType == SyncStockTransferAggregate::entityType) {
        SyncStockTransferAggregate::validate(payload);
    } else if (entityType == SyncFinancialAggregate::receivableEntityType ||
               entityType == SyncFinancialAggregate::payableEntityType) {
        SyncFinancialAggregate::validate(entityType, payload);
    } else {
        // A type that is neither in the registry nor one of the aggregates above is refused, so a
        // new aggregate needs its own branch here.
        refuser();
    }
    // The event's entity id must equal the identity found in the payload. For a paged inventory
    // that is the id of the page, not the bare "aggregateSyncId".
    const QString valeur = identite(entityType, payload, cleIdentite);
    if (entityId && valeur != *entityId)
        refuser();
}

// Order decides which refusal is answered: method, then path, then version, then schema and the
// rest. A GET on an unknown path therefore reads as an invalid payload, while a POST there gives
// NotFound.
void LanSyncEnvelopeValidator::validate(const QString& path, const QString& method,
                                        const ordered_json& body) const {
    if (!body.is_object())
        refuser();
    if (path == QLatin1String("/sync/status")) {
        if (method != QLatin1String("GET") || !body.empty())
            refuser();
        return;
    }
    if (method != QLatin1String("POST"))
        refuser();
    const bool push = path == QLatin1String("/sync/push");
    const bool pull = path == QLatin1String("/sync/pull");
    const bool bootstrap = path == QLatin1String("/sync/bootstrap");
    if (!push && !pull && !bootstrap)
        throw LanHttpFailure(SyncWireError::NotFound);
    // Numeric equality: 1 and 1.0 both name the first version, the text "1" does not.
    const ordered_json* version = trouver(body, "version");
    if (!version || !version->is_number() || version->get<double>() != 1.0)
        throw LanHttpFailure(SyncWireError::UnsupportedVersion);
    const ordered_json* schema = trouver(body, "schema");
    // Push and pull share the batch schema name; bootstrap has its own.
    if (!schema || !schema->is_string() || *schema != (bootstrap ? kSyncBootstrapSchema : kSyncBatchSchema))
        refuser();
    verifierContexte(body);
    // Walks the whole body once, before any payload is looked at, which is what allows
    // entityWithinWalkedBody to be used for events and items below.
    tree(body);

    if (push) {
        fields(body,
               {"schema", "version", "deviceId", "entrepriseId", "etablissementId", "userId", "events"});
        const ordered_json* events = trouver(body, "events");
        if (!events || !events->is_array() || events->size() > static_cast<std::size_t>(maxItems))
            refuser();
        for (const auto& event : *events) {
            if (!event.is_object())
                refuser();
            fields(event, {"eventId", "entityType", "entityId", "operation", "scope", "localVersion",
                           "expectedServerVersion", "payload", "createdAtUtc"});
            for (const char* cle : {"eventId", "entityType", "entityId"}) {
                const ordered_json* v = trouver(event, cle);
                if (!v)
                    refuser();
                id(*v);
            }
            verifierNom(event, "operation", {"create", "update", "delete"}, false);
            verifierNom(event, "scope", {"establishment", "enterprise"}, true);
            const ordered_json* localVersion = trouver(event, "localVersion");
            if (!localVersion)
                refuser();
            // A local version starts at 1, whereas the expected server version may be 0 or be left
            // out altogether.
            integer(*localVersion, 1);
            if (!absentOuNul(event, "expectedServerVersion"))
                integer(event["expectedServerVersion"], 0);
            const ordered_json* cree = trouver(event, "createdAtUtc");
            // Read as an instant by the body's walk, like every non-empty text under a date key.
            if (!cree || !cree->is_string() || cree->get_ref<const std::string&>().empty())
                refuser();
            const ordered_json* payload = trouver(event, "payload");
            if (!payload || !payload->is_object())
                refuser();
            // The body's walk above went through the payload with tighter depth.
            entityWithinWalkedBody(texte(event["entityType"]), *payload, texte(event["entityId"]));
        }
        return;
    }
    if (pull) {
        fields(body, {"schema", "version", "deviceId", "entrepriseId", "etablissementId", "userId", "cursor",
                      "limit"});
        // The cursor is a text of decimal digits. Testing each character excludes the sign that
        // toLongLong would accept, and the conversion catches overflow: "9223372036854775807"
        // passes, "9223372036854775808" is refused although it has only 19 digits.
        if (!absentOuNul(body, "cursor")) {
            const ordered_json& cursor = body["cursor"];
            if (!cursor.is_string())
                refuser();
            const std::string& chiffres = cursor.get_ref<const std::string&>();
            if (chiffres.empty() || chiffres.size() > 20)
                refuser();
            for (const char c : chiffres) {
                if (!chiffre(c))
                    refuser();
            }
            bool lu = false;
            QByteArray(chiffres.data(), static_cast<qsizetype>(chiffres.size())).toLongLong(&lu);
            if (!lu)
                refuser();
        }
        if (!absentOuNul(body, "limit")) {
            integer(body["limit"], 1);
            // A limit above the maximum is refused, not lowered to it.
            if (body["limit"].get<qint64>() > kSyncPullLimitMax)
                refuser();
        }
        return;
    }
    fields(body, {"schema", "version", "deviceId", "entrepriseId", "etablissementId", "userId", "sessionId",
                  "entityType", "page", "isLastPage", "items", "securityRevision"});
    for (const char* cle : {"sessionId", "entityType"}) {
        const ordered_json* v = trouver(body, cle);
        if (!v)
            refuser();
        id(*v);
    }
    const ordered_json* page = trouver(body, "page");
    if (!page)
        refuser();
    integer(*page, 0);
    const ordered_json* dernier = trouver(body, "isLastPage");
    if (!dernier || !dernier->is_boolean())
        refuser();
    const QString entityType = texte(body["entityType"]);
    // The revision is compulsory for the enterprise security aggregate and must be missing or null
    // for any other type.
    if (entityType == SyncEnterpriseSecurityAggregate::entityType) {
        const ordered_json* revision = trouver(body, "securityRevision");
        if (!revision)
            refuser();
        integer(*revision, 0);
    } else if (!absentOuNul(body, "securityRevision")) {
        refuser();
    }
    const ordered_json* items = trouver(body, "items");
    if (!items || !items->is_array() || items->size() > static_cast<std::size_t>(maxItems))
        refuser();
    // Holds the identities met in this page, so that no entity can come twice in it. Two pages of
    // one inventory have different identities and may stand together; repeats across separate
    // requests are not seen here.
    QSet<QString> vus;
    const char* cleIdentite = "aggregateSyncId";
    std::string cleRegistre;
    // Must choose the same key as entityWithinWalkedBody does, or the duplicate test would look at
    // another member than the one already checked.
    if (SyncEntityRegistry::supports(entityType) &&
        !SyncEntityRegistry::definition(entityType).payloadWhole) {
        cleRegistre = SyncEntityRegistry::definition(entityType).keyColumn.toStdString();
        cleIdentite = cleRegistre.c_str();
    } else if (entityType == SyncEnterpriseSecurityAggregate::entityType) {
        cleIdentite = "userUuid";
    }
    for (const auto& item : *items) {
        if (!item.is_object())
            refuser();
        entityWithinWalkedBody(entityType, item);
        // Unlike a push event, an item has no entity id beside it, so its identity is read from
        // the item itself. An item in tombstone form does not get past this call without its key
        // column.
        const QString valeur = identite(entityType, item, cleIdentite);
        if (vus.contains(valeur))
            refuser();
        vus.insert(valeur);
    }
}

// Checks what all join routes share first, then picks the allowed keys by path. The "contexts"
// route returns early because it has no pairing id or nonce.
void LanSyncEnvelopeValidator::join(const QString& path, const ordered_json& body) const {
    if (!body.is_object())
        refuser();
    tree(body);
    const ordered_json* serverId = trouver(body, "serverId");
    const ordered_json* entrepriseId = trouver(body, "entrepriseId");
    if (!serverId || !entrepriseId)
        refuser();
    id(*serverId);
    integer(*entrepriseId, 1);
    // Proves presence only. A member holding null is returned as it is, and the `id` or `integer`
    // call around it then refuses it.
    const auto requis = [&body](const char* cle) -> const ordered_json& {
        const ordered_json* v = trouver(body, cle);
        if (!v)
            refuser();
        return *v;
    };
    if (path == QLatin1String("/lan/join/contexts")) {
        fields(body, {"serverId", "entrepriseId", "deviceId", "etablissementId"});
        id(requis("deviceId"));
        integer(requis("etablissementId"), 1);
        return;
    }
    const bool claim = path == QLatin1String("/lan/join/claim");
    // The claim secret the joining device made: sent with its claim, and again to follow and to
    // complete it, so that only the claimant learns the request's fate.
    const bool secret =
        claim || path == QLatin1String("/lan/join/complete") || path == QLatin1String("/lan/join/status");
    if (claim)
        fields(body,
               {"serverId", "entrepriseId", "pairingId", "nonce", "deviceId", "deviceName", "claimSecret"});
    else if (secret)
        fields(body, {"serverId", "entrepriseId", "pairingId", "nonce", "claimSecret"});
    else
        fields(body, {"serverId", "entrepriseId", "pairingId", "nonce"});
    id(requis("pairingId"));
    id(requis("nonce"));
    if (claim) {
        id(requis("deviceId"));
        id(requis("deviceName"));
    }
    // A missing or null claim secret passes this check; one that is sent must have the form of an
    // identifier.
    if (secret && !absentOuNul(body, "claimSecret"))
        id(body["claimSecret"]);
}

std::optional<LanHttpFailure> LanSyncEnvelopeValidator::verdict(const QString& path, const QString& method,
                                                                const QByteArray& body) {
    // Parsing stands inside the try as well, so failures of LanJsonBody also become a verdict. The
    // first handler keeps the refusal's own code, such as NotFound; the second turns other
    // standard exceptions into an invalid payload.
    try {
        const ordered_json corps = LanJsonBody::parse(path, body);
        const LanSyncEnvelopeValidator validateur;
        if (path.startsWith(QLatin1String("/lan/join/")))
            validateur.join(path, corps);
        else
            validateur.validate(path, method, corps);
        return std::nullopt;
    } catch (const LanHttpFailure& refus) {
        return refus;
    } catch (const std::exception&) {
        return LanHttpFailure::invalidPayload();
    }
}

// Builds one outbox record from an event, throwing FormatError at the first member it cannot read.
// Ranges and key sets are not checked again here, so the body should have passed `validate` first.
SyncOutboxEvent SyncPushEventReader::read(const ordered_json& event, qint64 position,
                                          const SyncAuthContext& context, const QString& nowUtc) {
    const auto texteRequis = [&event](const char* cle) {
        const ordered_json* v = event.is_object() ? trouver(event, cle) : nullptr;
        if (!v || !v->is_string())
            throw FormatError(syncWireMessageLecture());
        return texte(*v);
    };
    SyncOutboxEvent e;
    e.id = position;
    e.eventId = texteRequis("eventId");
    e.entityType = texteRequis("entityType");
    e.entityId = texteRequis("entityId");
    e.operation = syncOperationDeNom(texteRequis("operation"));
    const ordered_json* payload = trouver(event, "payload");
    if (!payload || !payload->is_object())
        throw FormatError(syncWireMessageLecture());
    // ordered_json keeps members in the order they were sent, so the stored text has the device's
    // key order, though not its spacing.
    e.payload = QString::fromStdString(payload->dump());
    // Kept as the device wrote it, once it reads as an instant.
    e.createdAtUtc = texteRequis("createdAtUtc");
    if (!DateIso::lire(e.createdAtUtc))
        throw FormatError(syncWireMessageLecture());
    e.updatedAtUtc = nowUtc;
    e.status = SyncOutboxStatus::Pending;
    e.attemptCount = 0;
    // Device, enterprise, establishment and user come from the context passed in, not from what
    // the body says of them.
    e.sourceDeviceId = context.deviceId;
    e.entrepriseId = context.entrepriseId;
    e.etablissementId = context.etablissementId;
    e.userId = context.userId;
    const ordered_json* localVersion = trouver(event, "localVersion");
    if (!localVersion || !localVersion->is_number())
        throw FormatError(syncWireMessageLecture());
    // Any JSON number is taken here and its fraction dropped, so 3.7 would give 3; a validated
    // event holds only integers.
    e.localVersion = static_cast<qint64>(std::trunc(localVersion->get<double>()));
    e.scope = absentOuNul(event, "scope") ? SyncScope::Establishment : syncScopeDeNom(texteRequis("scope"));
    if (const ordered_json* attendue = trouver(event, "expectedServerVersion");
        attendue && !attendue->is_null()) {
        if (!attendue->is_number())
            throw FormatError(syncWireMessageLecture());
        // The sent value fills both fields. When it is missing or null, both keep the defaults of
        // SyncOutboxEvent.
        e.serverVersion = static_cast<qint64>(std::trunc(attendue->get<double>()));
        e.expectedServerVersion = e.serverVersion;
    }
    return e;
}

// Reads events in their sent order. A missing or null "events" gives an empty list, while another
// type throws. One unreadable event throws for the whole batch, so no partial list is returned.
QList<SyncOutboxEvent> SyncPushEventReader::readAll(const ordered_json& body, const SyncAuthContext& context,
                                                    const QString& nowUtc) {
    QList<SyncOutboxEvent> events;
    const ordered_json* liste = body.is_object() ? trouver(body, "events") : nullptr;
    if (!liste || liste->is_null())
        return events;
    if (!liste->is_array())
        throw FormatError(syncWireMessageLecture());
    events.reserve(static_cast<qsizetype>(liste->size()));
    qint64 position = 0;
    // Incremented before use, so the first event gets position 1, which `read` stores as the
    // record's id.
    for (const auto& event : *liste)
        events.append(read(event, ++position, context, nowUtc));
    return events;
}

ordered_json syncBootstrapItem(const ordered_json& item) {
    if (!item.is_object())
        throw FormatError(syncWireMessageLecture());
    return item;
}

} // namespace zelvan
