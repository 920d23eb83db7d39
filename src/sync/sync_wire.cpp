/*
 * Converts the sync protocol's messages (push batches, pull pages, bootstrap pages and their
 * replies) between the program's structures and JSON. Two routes stand side by side: the toJson
 * and fromJson pairs go through an ordered_json tree, while the encode methods append text
 * straight to one string and decodeEnvelopedReply reads a push reply without building a tree. Both
 * routes have to agree on fields, order and defaults, so a change to one must be carried to the
 * other. Reading text into a tree tries a quick scanner first and falls back to the library's
 * parser when the scanner declines. What the fromJson readers refuse throws FormatError through
 * refuser; a wrong envelope throws SyncFailure.
 */
#include "sync/sync_wire.h"

#include "core/format_error.h"
#include "sync/sync_json_scanner.h"
#include "sync/sync_payload_builder.h"

#include <QByteArrayView>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

// Being noreturn, it lets the readers test a pointer for null, call this, and dereference the
// pointer on the next line without an else branch.
[[noreturn]] void refuser() {
    throw FormatError(syncWireMessageLecture());
}

std::string texteStd(const QString& texte) {
    return texte.toStdString();
}

// The value must already be known to hold a string: get_ref throws the library's own type error on
// another kind, not the FormatError the readers promise. Callers test is_string first.
QString versQString(const ordered_json& valeur) {
    return QString::fromStdString(valeur.get_ref<const std::string&>());
}

// A number truncated towards zero, as the readers take versions and revisions.
qint64 tronque(const ordered_json& valeur) {
    // True for signed and unsigned integers alike. They skip the double below, which could not
    // hold every integer beyond 2^53 exactly.
    if (valeur.is_number_integer())
        return valeur.get<qint64>();
    const double d = valeur.get<double>();
    // The bound sits just under 2^63 (about 9.223e18), so the cast that follows stays within
    // qint64's range. Within it, 3.9 gives 3 and -3.9 gives -3.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        refuser();
    return static_cast<qint64>(std::trunc(d));
}

// The text form of a value: a string itself, a number in its JSON form.
QString formeTexte(const ordered_json& valeur) {
    if (valeur.is_string())
        return versQString(valeur);
    if (valeur.is_null())
        return QString();
    // The number 42 becomes "42". A boolean, list or object is not refused here either and comes
    // out as its JSON text, so a caller that wants a narrower set checks the kind before or the
    // text after.
    return QString::fromStdString(valeur.dump());
}

// Null means the key is absent; a key present with a JSON null gives a pointer to that null, and
// callers test for it apart. The pointer leads into the object itself, so it holds no longer than
// the object stays alive and unchanged.
const ordered_json* trouver(const ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    return it == objet.end() ? nullptr : &*it;
}

// An empty optional becomes an explicit null rather than a missing key. Fields that must vanish
// when unset are guarded by an if at their own place instead.
ordered_json optionnel(const std::optional<qint64>& valeur) {
    return valeur ? ordered_json(*valeur) : ordered_json(nullptr);
}

ordered_json optionnel(const std::optional<QString>& valeur) {
    return valeur ? ordered_json(texteStd(*valeur)) : ordered_json(nullptr);
}

// The tree keeps its keys in insertion order, so the place of this call decides where the three
// fields stand in the text. SyncPushBatch::encode repeats that order by hand.
void ecrireContexte(ordered_json& corps, const SyncAuthContext& context) {
    corps["deviceId"] = texteStd(context.deviceId);
    corps["entrepriseId"] = context.entrepriseId;
    corps["etablissementId"] = context.etablissementId;
}

ordered_json acks(const QList<SyncEventAck>& liste) {
    ordered_json tableau = ordered_json::array();
    for (const auto& ack : liste)
        tableau.push_back(ack.toJson());
    return tableau;
}

// Lenient about the list, strict about its contents: a missing key or a value that is not a list
// gives an empty list, but one malformed element makes SyncEventAck::fromJson throw and the whole
// read fail.
QList<SyncEventAck> lireAcks(const ordered_json& objet, const char* cle) {
    QList<SyncEventAck> liste;
    const ordered_json* valeur = trouver(objet, cle);
    if (!valeur || !valeur->is_array())
        return liste;
    for (const auto& element : *valeur)
        liste.append(SyncEventAck::fromJson(element));
    return liste;
}

} // namespace

ordered_json SyncEventAck::toJson() const {
    ordered_json json = ordered_json::object();
    json["eventId"] = texteStd(eventId);
    json["serverVersion"] = optionnel(serverVersion);
    json["message"] = optionnel(message);
    return json;
}

// Requires a string eventId. The version and the message may be absent or null, which leaves their
// optionals empty, but a value of another kind is refused rather than ignored.
SyncEventAck SyncEventAck::fromJson(const ordered_json& json) {
    if (!json.is_object())
        refuser();
    SyncEventAck ack;
    const ordered_json* eventId = trouver(json, "eventId");
    if (!eventId || !eventId->is_string())
        refuser();
    ack.eventId = versQString(*eventId);
    if (const ordered_json* version = trouver(json, "serverVersion"); version && !version->is_null()) {
        if (!version->is_number())
            refuser();
        ack.serverVersion = tronque(*version);
    }
    if (const ordered_json* message = trouver(json, "message"); message && !message->is_null()) {
        if (!message->is_string())
            refuser();
        ack.message = versQString(*message);
    }
    return ack;
}

ordered_json SyncPushResult::toJson() const {
    ordered_json json = ordered_json::object();
    json["accepted"] = acks(accepted);
    json["rejected"] = acks(rejected);
    json["conflicts"] = acks(conflicts);
    return json;
}

// The aggregate is filled by position, so the three reads must follow the order in which the
// struct declares its lists.
SyncPushResult SyncPushResult::fromJson(const ordered_json& json) {
    if (!json.is_object())
        refuser();
    return SyncPushResult{lireAcks(json, "accepted"), lireAcks(json, "rejected"),
                          lireAcks(json, "conflicts")};
}

ordered_json SyncPushBatch::toJson() const {
    ordered_json corps = ordered_json::object();
    corps["schema"] = kSyncBatchSchema;
    corps["version"] = kSyncWireVersion;
    ecrireContexte(corps, context);
    corps["userId"] = optionnel(context.userId);
    ordered_json evenements = ordered_json::array();
    evenements.get_ptr<ordered_json::array_t*>()->reserve(static_cast<std::size_t>(events.size()));
    for (const auto& event : events) {
        // With exceptions turned off, broken text yields a discarded value instead of the
        // library's parse error, so bad text and a payload that is not an object end in the same
        // FormatError.
        ordered_json payload = ordered_json::parse(event.payload.toStdString(), nullptr, false);
        if (payload.is_discarded() || !payload.is_object())
            throw FormatError(QStringLiteral("Payload d’événement illisible."));
        ordered_json e = ordered_json::object();
        // Room for every member first: the object's storage copies (never moves) its members
        // when it grows, and the ninth would copy the whole payload once more.
        e.get_ptr<ordered_json::object_t*>()->reserve(9);
        e["eventId"] = texteStd(event.eventId);
        e["entityType"] = texteStd(event.entityType);
        e["entityId"] = texteStd(event.entityId);
        e["operation"] = texteStd(nomSyncOperation(event.operation));
        e["localVersion"] = event.localVersion;
        e["scope"] = texteStd(nomSyncScope(event.scope));
        // The expected version wins, and the last known server version stands in for it. With no
        // expected version and a server version of 7 the field is 7; with neither it is null. The
        // encode method applies the same rule.
        e["expectedServerVersion"] =
            optionnel(event.expectedServerVersion ? event.expectedServerVersion : event.serverVersion);
        // Moving hands the parsed tree over without copying it; the local payload must not be read
        // after this line.
        e["payload"] = std::move(payload);
        e["createdAtUtc"] = texteStd(event.createdAtUtc);
        evenements.push_back(std::move(e));
    }
    corps["events"] = std::move(evenements);
    return corps;
}

ordered_json syncPullRequestJson(const SyncAuthContext& context, const std::optional<QString>& cursor,
                                 std::optional<int> limit) {
    ordered_json corps = ordered_json::object();
    corps["schema"] = kSyncBatchSchema;
    corps["version"] = kSyncWireVersion;
    ecrireContexte(corps, context);
    // The two optional arguments differ on the wire: a missing cursor is sent as null, while a
    // missing limit leaves its key out.
    corps["cursor"] = optionnel(cursor);
    if (limit)
        corps["limit"] = *limit;
    return corps;
}

ordered_json syncRemoteChangeToJson(const SyncRemoteChange& change) {
    ordered_json json = ordered_json::object();
    json["entityType"] = texteStd(change.entityType);
    json["entityId"] = texteStd(change.entityId);
    json["operation"] = texteStd(nomSyncOperation(change.operation));
    json["serverVersion"] = change.serverVersion;
    ordered_json data = ordered_json::object();
    // Data can carry its own JSON text, and that text takes precedence over the map entries. Text
    // that does not parse makes the library throw here, as exceptions are left on.
    if (const QByteArray* texte = change.data.json()) {
        // The stored text, as the reply writes it: its keys in their own order.
        data = ordered_json::parse(texte->cbegin(), texte->cend());
    } else {
        // A QVariantMap is walked in key order, so these members come out sorted by name, whatever
        // order they were inserted in.
        for (auto it = change.data.cbegin(); it != change.data.cend(); ++it)
            data[texteStd(it.key())] = SyncPayloadBuilder::versJson(it.value());
    }
    json["data"] = std::move(data);
    // An empty scope is written as "establishment", the same default the reader applies to a
    // missing or null scope.
    json["scope"] = change.scope.isEmpty() ? std::string("establishment") : texteStd(change.scope);
    return json;
}

// Builds one change and refuses the whole of it at the first bad field. The type, the operation
// and the version are required; the id, the data and the scope may be missing.
SyncRemoteChange syncRemoteChangeFromJson(const ordered_json& json) {
    if (!json.is_object())
        refuser();
    SyncRemoteChange change;
    const ordered_json* type = trouver(json, "entityType");
    if (!type || !type->is_string())
        refuser();
    change.entityType = versQString(*type);
    // An id sent as a number is accepted and kept as text, so 15 and "15" give the same entityId.
    // A missing id is not refused and leaves the field as constructed.
    if (const ordered_json* id = trouver(json, "entityId"))
        change.entityId = formeTexte(*id);
    const ordered_json* operation = trouver(json, "operation");
    if (!operation || !operation->is_string())
        refuser();
    // The match is exact, case included: "Create" is refused. A new operation needs its branch
    // here as well as its name in nomSyncOperation, which does the writing.
    const std::string& nom = operation->get_ref<const std::string&>();
    if (nom == "create")
        change.operation = SyncOperation::Create;
    else if (nom == "update")
        change.operation = SyncOperation::Update;
    else if (nom == "delete")
        change.operation = SyncOperation::Delete;
    else
        refuser();
    const ordered_json* version = trouver(json, "serverVersion");
    if (!version || !version->is_number())
        refuser();
    change.serverVersion = tronque(*version);
    // Missing or null data leaves the change with its default data; a list or a scalar is refused
    // before the conversion.
    if (const ordered_json* data = trouver(json, "data"); data && !data->is_null()) {
        if (!data->is_object())
            refuser();
        change.data = sync_json::versVariant(*data).toMap();
    }
    const ordered_json* scope = trouver(json, "scope");
    // A scope of another kind passes through its text form first and is then caught by the test
    // below: the number 1 becomes "1" and is refused.
    change.scope = scope && !scope->is_null() ? formeTexte(*scope) : QStringLiteral("establishment");
    if (change.scope != QLatin1String("establishment") && change.scope != QLatin1String("enterprise"))
        refuser();
    return change;
}

ordered_json SyncPullResult::toJson() const {
    ordered_json json = ordered_json::object();
    ordered_json liste = ordered_json::array();
    for (const auto& change : changes)
        liste.push_back(syncRemoteChangeToJson(change));
    json["changes"] = std::move(liste);
    json["cursor"] = texteStd(cursor);
    json["hasMore"] = hasMore;
    // Left out when unset rather than written as null. The reader takes an absent key and a null
    // alike, and encode leaves it out too.
    if (securityRevision)
        json["securityRevision"] = *securityRevision;
    return json;
}

SyncPullResult SyncPullResult::fromJson(const ordered_json& json) {
    if (!json.is_object())
        refuser();
    SyncPullResult resultat;
    const ordered_json* changes = trouver(json, "changes");
    if (!changes || !changes->is_array())
        refuser();
    for (const auto& element : *changes)
        resultat.changes.append(syncRemoteChangeFromJson(element));
    const ordered_json* cursor = trouver(json, "cursor");
    // The cursor is required, as text or as a whole number: 42 is kept as "42", while 4.5 or null
    // is refused.
    if (!cursor || !(cursor->is_string() || cursor->is_number_integer()))
        refuser();
    resultat.cursor = formeTexte(*cursor);
    if (const ordered_json* revision = trouver(json, "securityRevision"); revision && !revision->is_null()) {
        if (!revision->is_number())
            refuser();
        resultat.securityRevision = tronque(*revision);
    }
    // A server that does not page sends no "hasMore": its reply is the whole answer.
    const ordered_json* plus = trouver(json, "hasMore");
    // A value that is not a boolean, such as 1 or "true", also reads as false and is not refused.
    resultat.hasMore = plus && plus->is_boolean() && plus->get<bool>();
    return resultat;
}

namespace {

// The text writer of `SyncPullResult::encode`, byte for byte what `dump()` writes.
void ecrireOctets(std::string& sortie, const char* debut, const char* fin);

void ecrireTexte(std::string& sortie, const QString& texte) {
    // Keys and most values are plain ASCII with nothing to escape: copied straight into the
    // output in one pass, which gives way to the general writer at the first other character.
    const auto* unites = reinterpret_cast<const char16_t*>(texte.constData());
    // Takes the length once, before the output grows, since the loop and the room reserved below
    // both rest on it.
    const qsizetype n = texte.size();
    const std::size_t base = sortie.size();
    // Adds room for the text and its two quotes, all filled with quotes: for abc that is five of
    // them, of which the loop overwrites the middle three. The first and the last are then already
    // the delimiters.
    sortie.append(static_cast<std::size_t>(n) + 2, '"');
    char* d = sortie.data() + base + 1;
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = unites[i];
        if (c < 0x20 || c >= 0x80 || c == u'"' || c == u'\\') {
            // Cutting back to the starting size drops the half-written text and also serves as the
            // signal tested after the loop. A finished copy, even of an empty text with its two
            // quotes, leaves the size different from base.
            sortie.resize(base);
            // The units before i have already passed as ASCII, so the scan goes on from i to learn
            // whether the rest is ASCII too. That decides between a cheap narrowing and a real
            // UTF-8 conversion.
            for (qsizetype j = i; j < n && ascii; ++j)
                ascii = unites[j] < 0x80;
            break;
        }
        d[i] = static_cast<char>(c);
    }
    if (sortie.size() != base)
        return;
    // A unit of 0x80 or more has no one-byte UTF-8 form, so the whole text is converted before it
    // is escaped.
    if (!ascii) {
        const QByteArray utf8 = texte.toUtf8();
        ecrireOctets(sortie, utf8.constData(), utf8.constData() + utf8.size());
        return;
    }
    // From here the text is ASCII with something to escape. Up to 256 characters are narrowed on
    // the stack, which spares an allocation for short values.
    char tampon[256];
    if (texte.size() <= static_cast<qsizetype>(sizeof tampon)) {
        for (qsizetype i = 0; i < texte.size(); ++i)
            tampon[i] = static_cast<char>(texte[i].unicode());
        ecrireOctets(sortie, tampon, tampon + texte.size());
        return;
    }
    // For ASCII, Latin-1 and UTF-8 give the same bytes, so the simpler conversion is enough for a
    // long text.
    const QByteArray latin1 = texte.toLatin1();
    ecrireOctets(sortie, latin1.constData(), latin1.constData() + latin1.size());
}

void ecrireOctets(std::string& sortie, const char* debut, const char* fin) {
    // The bytes are expected to be UTF-8 already. Those from 0x80 up are copied as they are,
    // because the comparison with 0x20 is made on unsigned values; a plain signed char would make
    // them look like control characters.
    sortie += '"';
    for (const char* p = debut; p != fin; ++p) {
        // A run of characters written as they are goes in at once.
        const char* suite = p;
        while (suite != fin && *suite != '"' && *suite != '\\' && static_cast<unsigned char>(*suite) >= 0x20)
            ++suite;
        sortie.append(p, static_cast<std::size_t>(suite - p));
        if (suite == fin)
            break;
        // Puts p on the character to escape, and the loop's own ++p then steps past it. For a,
        // newline, b the passes write the run a, the two characters \n, then the run b.
        p = suite;
        const char c = *p;
        const auto octet = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            sortie += "\\\"";
            break;
        case '\\':
            sortie += "\\\\";
            break;
        case '\b':
            sortie += "\\b";
            break;
        case '\f':
            sortie += "\\f";
            break;
        case '\n':
            sortie += "\\n";
            break;
        case '\r':
            sortie += "\\r";
            break;
        case '\t':
            sortie += "\\t";
            break;
        default:
            if (octet < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", octet);
                sortie += hex;
            } else {
                sortie += c;
            }
        }
    }
    sortie += '"';
}

void ecrireEntier(std::string& sortie, qint64 n) {
    // The longest qint64, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code needs no test.
    char tampon[24];
    const auto fin = std::to_chars(tampon, tampon + sizeof tampon, n).ptr;
    sortie.append(tampon, fin);
}

void ecrireValeur(std::string& sortie, const QVariant& valeur);

// Appends the map in key order, calling ecrireValeur for each value, which comes back here for a
// nested map. An empty map gives {}.
void ecrireMap(std::string& sortie, const QVariantMap& map) {
    sortie += '{';
    bool premier = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!premier)
            sortie += ',';
        premier = false;
        ecrireTexte(sortie, it.key());
        sortie += ':';
        ecrireValeur(sortie, it.value());
    }
    sortie += '}';
}

void ecrireValeur(std::string& sortie, const QVariant& valeur) {
    // Must come before the switch: an invalid variant has no type to choose a case by.
    if (!valeur.isValid() || valeur.isNull()) {
        sortie += "null";
        return;
    }
    switch (valeur.typeId()) {
    case QMetaType::Bool:
        sortie += valeur.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        ecrireEntier(sortie, valeur.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = valeur.toDouble();
        // JSON has no form for infinity or NaN; null is what the library's dump writes for them as
        // well.
        if (!std::isfinite(d)) {
            sortie += "null";
            return;
        }
        // A whole decimal (most prices and stocks) is its integer and ".0", as the dump writes it
        // below 1e15; any other keeps the dump's shortest form that reads back the same.
        if (d == std::trunc(d) && std::fabs(d) < 1e15 && !(d == 0 && std::signbit(d))) {
            // For 1250.0 this writes 1250 and the next line adds .0, which keeps the value a
            // decimal for the reader. Negative zero is kept out of this branch because the integer
            // cast would lose its sign.
            ecrireEntier(sortie, static_cast<qint64>(d));
            sortie += ".0";
            return;
        }
        sortie += ordered_json(d).dump();
        return;
    }
    case QMetaType::QString:
        ecrireTexte(sortie, valeur.toString());
        return;
    case QMetaType::QVariantMap:
        ecrireMap(sortie, valeur.toMap());
        return;
    default:
        break;
    }
    // Whatever else the writer of the payloads turns into JSON (unsigned numbers, dates, lists).
    sortie += SyncPayloadBuilder::versJson(valeur).dump();
}

} // namespace

std::string SyncPullResult::encode(const QString& serverId) const {
    std::string sortie;
    // A guess at 256 bytes a change plus the envelope. A wrong guess costs a regrowth or some
    // spare room, not correctness.
    sortie.reserve(static_cast<std::size_t>(changes.size()) * 256 + 128);
    // The envelope is spelled out by hand in the order SyncResponseEnvelope::wrap uses. Its schema
    // and version are literals here, while wrap, check and the push reader use the shared
    // constants, so a change to those constants must be made here too.
    sortie += R"({"schema":"ZELVAN_SYNC_RESPONSE","version":1,"serverId":)";
    ecrireTexte(sortie, serverId);
    sortie += R"(,"changes":[)";
    bool premier = true;
    for (const auto& change : changes) {
        if (!premier)
            sortie += ',';
        premier = false;
        sortie += R"({"entityType":)";
        ecrireTexte(sortie, change.entityType);
        sortie += R"(,"entityId":)";
        ecrireTexte(sortie, change.entityId);
        sortie += R"(,"operation":)";
        ecrireTexte(sortie, nomSyncOperation(change.operation));
        sortie += R"(,"serverVersion":)";
        ecrireEntier(sortie, change.serverVersion);
        sortie += R"(,"data":)";
        // Stored text goes out as it stands, without being parsed or escaped, so it has to be a
        // complete JSON value already. This saves the parse and the dump that
        // syncRemoteChangeToJson goes through for the same field.
        if (const QByteArray* texte = change.data.json())
            sortie.append(texte->constData(), static_cast<std::size_t>(texte->size()));
        else
            ecrireMap(sortie, change.data);
        sortie += R"(,"scope":)";
        // Same default as in syncRemoteChangeToJson, so both routes send the same scope for a
        // change that has none.
        ecrireTexte(sortie, change.scope.isEmpty() ? QStringLiteral("establishment") : change.scope);
        sortie += '}';
    }
    sortie += R"(],"cursor":)";
    ecrireTexte(sortie, cursor);
    // Written even when false, unlike the revision below, which appears only when it is set.
    sortie += hasMore ? R"(,"hasMore":true)" : R"(,"hasMore":false)";
    if (securityRevision) {
        sortie += R"(,"securityRevision":)";
        ecrireEntier(sortie, *securityRevision);
    }
    sortie += '}';
    return sortie;
}

namespace {

// The key is a raw piece of JSON, not a name: callers pass the leading comma, the quotes and the
// colon along with it, and it is appended without escaping.
void ecrireAcks(std::string& sortie, const char* cle, const QList<SyncEventAck>& liste) {
    sortie += cle;
    sortie += '[';
    bool premier = true;
    for (const auto& ack : liste) {
        if (!premier)
            sortie += ',';
        premier = false;
        sortie += R"({"eventId":)";
        ecrireTexte(sortie, ack.eventId);
        sortie += R"(,"serverVersion":)";
        // A missing version or message is written as null, as SyncEventAck::toJson does, so each
        // acknowledgement carries its three keys.
        if (ack.serverVersion)
            ecrireEntier(sortie, *ack.serverVersion);
        else
            sortie += "null";
        sortie += R"(,"message":)";
        if (ack.message)
            ecrireTexte(sortie, *ack.message);
        else
            sortie += "null";
        sortie += '}';
    }
    sortie += ']';
}

} // namespace

std::string SyncPushResult::encode(const QString& serverId) const {
    std::string sortie;
    // The three lists share one reservation of about 64 bytes an entry; long messages may still
    // make the string grow.
    sortie.reserve(static_cast<std::size_t>(accepted.size() + rejected.size() + conflicts.size()) * 64 + 128);
    sortie += R"({"schema":"ZELVAN_SYNC_RESPONSE","version":1,"serverId":)";
    ecrireTexte(sortie, serverId);
    ecrireAcks(sortie, R"(,"accepted":)", accepted);
    ecrireAcks(sortie, R"(,"rejected":)", rejected);
    ecrireAcks(sortie, R"(,"conflicts":)", conflicts);
    sortie += '}';
    return sortie;
}

namespace {

// The reader of a push reply in its plain form. Every method answers false on whatever it does
// not vouch for; nothing it declines is an error of its own.
class LecturePushPlate {
public:
    // Borrows the buffer and copies nothing: the texts it reads are views into it, so the buffer
    // has to outlive the reader.
    LecturePushPlate(const char* debut, const char* fin) : m_p(debut), m_fin(fin) {}

    // Takes the members in whatever order they come, at most once each. Schema, version and server
    // id are required, while a missing list stays empty. When it answers false, the result may
    // already hold part of the acknowledgements and must be thrown away.
    bool lire(const QString& serverId, SyncPushResult& resultat) {
        bool schema = false, version = false, serveur = false;
        bool listes[3] = {false, false, false};
        // The position in this array is the number given to each list name further down, so both
        // must be changed together.
        QList<SyncEventAck>* cibles[3] = {&resultat.accepted, &resultat.rejected, &resultat.conflicts};
        if (!car('{'))
            return false;
        blancs();
        if (m_p != m_fin && *m_p == '}')
            return false; // no envelope
        for (;;) {
            std::string_view cle;
            if (!texte(cle) || !car(':'))
                return false;
            blancs();
            if (cle == "schema") {
                std::string_view valeur;
                if (schema || !texte(valeur) || valeur != kSyncResponseSchema)
                    return false;
                schema = true;
            } else if (cle == "version") {
                qint64 n = 0;
                if (version || !entier(n) || n != kSyncWireVersion)
                    return false;
                version = true;
            } else if (cle == "serverId") {
                std::string_view valeur;
                // Another server's id is declined like any other surprise; no identity error is
                // raised from here.
                if (serveur || !texte(valeur) ||
                    QLatin1StringView(valeur.data(), static_cast<qsizetype>(valeur.size())) != serverId)
                    return false;
                serveur = true;
            } else {
                const int i = cle == "accepted" ? 0 : cle == "rejected" ? 1 : cle == "conflicts" ? 2 : -1;
                // A name outside the known ones gives -1 and ends the attempt, so a member added
                // to the reply has to be taught to this reader or its replies will no longer be
                // read this way.
                if (i < 0 || listes[i] || !acks(*cibles[i]))
                    return false;
                listes[i] = true;
            }
            // After a comma the loop asks for another key, so a comma left before the closing
            // brace fails in texte at the next turn.
            if (!suite())
                break;
        }
        // The last call to suite has skipped the blanks, so m_p stands on whatever follows the
        // last member; that must be the closing brace.
        if (!schema || !version || !serveur || m_p == m_fin || *m_p != '}')
            return false;
        ++m_p;
        blancs();
        // Blanks may trail the object; other text after it makes the reply declined.
        return m_p == m_fin;
    }

private:
    void blancs() {
        while (m_p != m_fin && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    // Skips blanks and then consumes the expected character. On a mismatch the character is left
    // in place, though the blanks before it are gone.
    bool car(char c) {
        blancs();
        if (m_p == m_fin || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // After a member or an element: true on ',' (another follows); otherwise false, what
    // follows left unread for the caller's closing check.
    bool suite() {
        blancs();
        if (m_p != m_fin && *m_p == ',') {
            ++m_p;
            blancs();
            return true;
        }
        return false;
    }

    bool texte(std::string_view& valeur) {
        blancs();
        if (m_p == m_fin || *m_p != '"')
            return false;
        const char* debut = ++m_p;
        while (m_p != m_fin && *m_p != '"') {
            const auto octet = static_cast<unsigned char>(*m_p);
            // Printable ASCII without a backslash is its own decoded form, which is what allows a
            // view into the buffer instead of a copy. An escape, an accent or a control character
            // declines the whole reply: "déjà" is not read here.
            if (octet < 0x20 || octet > 0x7e || octet == '\\')
                return false;
            ++m_p;
        }
        if (m_p == m_fin)
            return false;
        valeur = std::string_view(debut, static_cast<std::size_t>(m_p - debut));
        ++m_p;
        return true;
    }

    // A whole non-negative number of at most 18 digits, JSON's form (no leading zero).
    bool entier(qint64& n) {
        // Does not skip blanks, so the caller must already stand on the first digit. A minus sign
        // is no digit, which leaves the count at zero and declines a negative number.
        const char* debut = m_p;
        n = 0;
        while (m_p != m_fin && *m_p >= '0' && *m_p <= '9') {
            n = n * 10 + (*m_p - '0');
            ++m_p;
        }
        const auto chiffres = m_p - debut;
        // "0" passes on its own, while "07" is declined, as JSON allows no leading zero.
        if (chiffres == 0 || chiffres > 18 || (chiffres > 1 && *debut == '0'))
            return false;
        // A fraction or an exponent makes it another number.
        return m_p == m_fin || (*m_p != '.' && *m_p != 'e' && *m_p != 'E');
    }

    bool nul() {
        // On failure the position has not moved, so the caller can go on to try a number or a text
        // at the same spot. What follows the word is left to the next check: nullx fails when a
        // comma or a brace is looked for.
        if (m_fin - m_p < 4 || std::memcmp(m_p, "null", 4) != 0)
            return false;
        m_p += 4;
        return true;
    }

    bool acks(QList<SyncEventAck>& liste) {
        if (!car('['))
            return false;
        blancs();
        // An empty list has to be caught before the loop, whose first step demands an element.
        if (m_p != m_fin && *m_p == ']') {
            ++m_p;
            return true;
        }
        do {
            SyncEventAck ack;
            if (!ackUn(ack))
                return false;
            // A list is most often a whole batch's: grown once instead of step by step.
            if (liste.isEmpty())
                liste.reserve(64);
            liste.append(std::move(ack));
        } while (suite());
        // Suite answered false without consuming what it saw, so a missing bracket, or an element
        // not set off by a comma, is caught here.
        return car(']');
    }

    // Reads one acknowledgement under stricter rules than SyncEventAck::fromJson: a repeated or
    // unknown key is declined. The event id is required, and the other two may be null or absent.
    bool ackUn(SyncEventAck& ack) {
        if (!car('{'))
            return false;
        bool evenement = false, version = false, message = false;
        blancs();
        if (m_p != m_fin && *m_p == '}')
            return false; // no eventId
        do {
            std::string_view cle;
            if (!texte(cle) || !car(':'))
                return false;
            blancs();
            std::string_view valeur;
            if (cle == "eventId") {
                if (evenement || !texte(valeur))
                    return false;
                // The view holds only printable ASCII, so Latin-1 decoding is exact and spares the
                // UTF-8 decoder. The copy also frees the result from the input buffer.
                ack.eventId = QString::fromLatin1(valeur.data(), static_cast<qsizetype>(valeur.size()));
                evenement = true;
            } else if (cle == "serverVersion") {
                qint64 n = 0;
                if (version)
                    return false;
                // For a null the optional stays empty, yet the flag below is still set, so a
                // second serverVersion is declined after a null too.
                if (!nul()) {
                    if (!entier(n))
                        return false;
                    ack.serverVersion = n;
                }
                version = true;
            } else if (cle == "message") {
                if (message)
                    return false;
                if (!nul()) {
                    if (!texte(valeur))
                        return false;
                    ack.message = QString::fromLatin1(valeur.data(), static_cast<qsizetype>(valeur.size()));
                }
                message = true;
            } else {
                return false;
            }
        } while (suite());
        return evenement && car('}');
    }

    const char* m_p;
    const char* m_fin;
};

} // namespace

std::optional<SyncPushResult> SyncPushResult::decodeEnvelopedReply(const char* debut, const char* fin,
                                                                   const QString& serverId) {
    // Filled in place and returned only on success, so a partly read reply does not reach the
    // caller. An empty answer means the text is not in the plain form or not from this server; it
    // does not say that the JSON is broken.
    SyncPushResult resultat;
    if (!LecturePushPlate(debut, fin).lire(serverId, resultat))
        return std::nullopt;
    return resultat;
}

namespace {

// The plain texts read by the one scanner straight into the document, with the library's own
// types (a non-negative integer unsigned). An object's members wait on one shared stack and are
// moved into it once it closes: the object's storage holds its keys as constants, so growing it
// would copy every member already there with its whole subtree.
class SortieDocument {
public:
    static constexpr bool valeurs = true;
    using Valeur = ordered_json;
    // Marks where an open object's members begin on the shared stack; the object itself is not
    // built until it closes.
    struct Objet {
        std::size_t debut = 0;
    };
    using Tableau = ordered_json::array_t;

    explicit SortieDocument(sync_json::ClesRepetees cles) : m_cles(cles) {}

    void texte(ordered_json& v, const char* debut, std::size_t n, bool) {
        v = ordered_json::string_t(debut, n);
    }
    // Negative and non-negative integers keep separate types, which versVariant later relies on to
    // choose its branch.
    void negatif(ordered_json& v, std::int64_t n) { v = static_cast<ordered_json::number_integer_t>(n); }
    void positif(ordered_json& v, std::uint64_t n) { v = static_cast<ordered_json::number_unsigned_t>(n); }
    void decimal(ordered_json& v, double d) { v = d; }
    void booleen(ordered_json& v, bool b) { v = b; }
    void nul(ordered_json& v) { v = nullptr; }
    // With one outer member already waiting, an inner object opens at 1 and its members go to 1
    // and beyond. Closing it cuts the stack back to 1, and the finished object can then be added
    // as the outer one's second member.
    void ouvrir(Objet& objet) { objet.debut = m_membres.size(); }
    bool membre(Objet& objet, const char* cle, std::size_t n, bool, ordered_json&& v) {
        const std::string_view nom(cle, n);
        // The search begins at this object's own first member, so a key may recur in an enclosing
        // object without clashing. It is linear, which makes the cost grow with the square of an
        // object's member count.
        for (std::size_t i = objet.debut; i < m_membres.size(); ++i) {
            if (m_membres[i].first == nom) {
                // Answering false reports the repeated key as a refusal; nothing of the new value
                // is stored.
                if (m_cles == sync_json::ClesRepetees::refusees)
                    return false;
                // The last value at the first one's place, as the library keeps it.
                m_membres[i].second = std::move(v);
                return true;
            }
        }
        m_membres.emplace_back(ordered_json::string_t(cle, n), std::move(v));
        return true;
    }
    // Objects must close innermost first, since this takes the whole top of the stack from debut
    // on. The members are appended without a search for duplicates, which membre has already
    // settled.
    void fermer(Objet& objet, ordered_json& v) {
        v = ordered_json::object();
        auto& membres = *v.get_ptr<ordered_json::object_t*>();
        // The exact count is reserved first, so the storage does not grow during the loop and each
        // member is moved once.
        membres.reserve(m_membres.size() - objet.debut);
        for (std::size_t i = objet.debut; i < m_membres.size(); ++i)
            membres.emplace_back(std::move(m_membres[i].first), std::move(m_membres[i].second));
        // Removes the emptied entries; left there, they would be taken for members of the
        // enclosing object.
        m_membres.erase(m_membres.begin() + static_cast<std::ptrdiff_t>(objet.debut), m_membres.end());
    }
    void element(Tableau& tableau, ordered_json&& v) { tableau.push_back(std::move(v)); }
    void fermer(Tableau& tableau, ordered_json& v) { v = std::move(tableau); }

private:
    sync_json::ClesRepetees m_cles;
    std::vector<std::pair<ordered_json::string_t, ordered_json>> m_membres;
};

} // namespace

namespace {

// Builds the document from the parser's events. An object's members are gathered apart and
// moved into it once it closes: the object's own storage holds its keys as constants, so
// growing it would copy every member already there with its whole subtree.
class ConstructeurDocument {
public:
    using string_t = ordered_json::string_t;

    explicit ConstructeurDocument(sync_json::ClesRepetees cles) : m_cles(cles) {}

    // Holds the finished document, but only once the parser has reported success; after a failure
    // it may be half built.
    ordered_json racine;

    bool null() { return valeur(nullptr); }
    bool boolean(bool v) { return valeur(v); }
    bool number_integer(ordered_json::number_integer_t v) { return valeur(v); }
    bool number_unsigned(ordered_json::number_unsigned_t v) { return valeur(v); }
    bool number_float(ordered_json::number_float_t v, const string_t&) { return valeur(v); }
    bool string(string_t& v) { return valeur(std::move(v)); }
    bool binary(ordered_json::binary_t&) { return false; }
    bool start_object(std::size_t) { return ouvrir(ordered_json::object()); }
    // Chooses the slot that the next value will fill. For {"a":1,"b":2,"a":3} the second a goes
    // back to slot 0, so the result is a = 3 followed by b = 2, unless repeated keys are refused.
    bool key(string_t& cle) {
        Cadre& cadre = m_pile.back();
        for (std::size_t i = 0; i < cadre.membres.size(); ++i) {
            if (cadre.membres[i].first == cle) {
                if (m_cles == sync_json::ClesRepetees::refusees)
                    return false;
                cadre.place = i;
                return true;
            }
        }
        // The null holds the place until the value arrives; placer then overwrites it.
        cadre.membres.emplace_back(std::move(cle), nullptr);
        cadre.place = cadre.membres.size() - 1;
        return true;
    }
    bool end_object() {
        Cadre& cadre = m_pile.back();
        // The object already sits in its final place, empty, since start_object. The gathered
        // members are moved into it there, and the frame can then be dropped.
        auto& objet = *cadre.valeur->get_ptr<ordered_json::object_t*>();
        objet.reserve(cadre.membres.size());
        for (auto& [nom, membre] : cadre.membres)
            objet.emplace_back(std::move(nom), std::move(membre));
        m_pile.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return ouvrir(ordered_json::array()); }
    bool end_array() {
        m_pile.pop_back();
        return true;
    }
    // Answering false ends the parse quietly, so bad input becomes a failed sax_parse rather than
    // an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // An open object or array; an object's members wait in `membres` until it closes.
    struct Cadre {
        // Points at the container where it lives: in racine, in its parent's list, or in its
        // parent's waiting members.
        ordered_json* valeur;
        std::vector<std::pair<string_t, ordered_json>> membres;
        // An index and not a pointer, because membres may move its contents elsewhere when it
        // grows.
        std::size_t place = 0;
    };

    template <typename V> bool valeur(V&& v) {
        placer(ordered_json(std::forward<V>(v)));
        return true;
    }

    bool ouvrir(ordered_json&& v) {
        ordered_json* nouveau = placer(std::move(v));
        // Growing the stack moves the frames, but a moved vector keeps its buffer, so addresses of
        // values waiting in a lower frame's membres still hold. Storing members inside the frame
        // itself would break them.
        m_pile.push_back(Cadre{nouveau, {}});
        return true;
    }

    // Where a new value goes: the root, the end of the open array, or the open object's member
    // under the last key. Nothing is added to a parent while one of its children is open, so
    // the address given stays valid until that child closes.
    ordered_json* placer(ordered_json&& v) {
        // An empty stack means the value is the document itself, be it a scalar or the outermost
        // container.
        if (m_pile.empty()) {
            racine = std::move(v);
            return &racine;
        }
        Cadre& parent = m_pile.back();
        if (parent.valeur->is_array()) {
            parent.valeur->push_back(std::move(v));
            return &parent.valeur->back();
        }
        ordered_json& membre = parent.membres[parent.place].second;
        membre = std::move(v);
        return &membre;
    }

    sync_json::ClesRepetees m_cles;
    std::vector<Cadre> m_pile;
};

} // namespace

// An empty answer means the scanner declined the text within the given bounds; a caller that needs
// a verdict on the text has to ask the full parser, as lireDocument does. The partly built tree is
// dropped.
std::optional<ordered_json> sync_json::lireDocumentSimple(const char* debut, const char* fin,
                                                          const BornesLecture& bornes, ClesRepetees cles) {
    SortieDocument sortie(cles);
    ordered_json racine;
    if (!LecteurJsonSimple<SortieDocument>(debut, fin, sortie, bornes).lire(racine))
        return std::nullopt;
    return racine;
}

ordered_json sync_json::lireDocument(const char* debut, const char* fin, ClesRepetees cles) {
    // The move avoids copying the whole tree out of the optional.
    if (std::optional<ordered_json> simple = lireDocumentSimple(debut, fin, BornesLecture{}, cles))
        return std::move(*simple);
    // The second attempt starts again from the first byte with a fresh builder; nothing is kept
    // from the scanner.
    ConstructeurDocument constructeur(cles);
    // The last argument makes the parser refuse text after the document. Failure, a refused
    // repeated key included, comes back as a discarded value and not as an exception, so callers
    // must test is_discarded.
    if (!ordered_json::sax_parse(debut, fin, &constructeur, ordered_json::input_format_t::json, true))
        return ordered_json(ordered_json::value_t::discarded);
    return std::move(constructeur.racine);
}

bool syncPayloadIsJsonObject(const char* debut, const char* fin) {
    // Steps over the blanks JSON allows, so that the first real character can tell an object from
    // a list or a scalar before the full check.
    while (debut != fin && (*debut == ' ' || *debut == '\t' || *debut == '\n' || *debut == '\r'))
        ++debut;
    if (debut == fin || *debut != '{')
        return false;
    sync_json::SortieVerification sortie;
    sync_json::SortieVerification::Valeur racine;
    // The scanner answers for plain texts without a tree; when it declines, the library's own
    // check decides, so a valid object in a less plain form still passes.
    return sync_json::LecteurJsonSimple<sync_json::SortieVerification>(debut, fin, sortie).lire(racine) ||
           ordered_json::accept(debut, fin);
}

namespace {

bool blanc(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The payload as the outbox keeps it, its leading blanks left out, once it reads as one JSON
// object: checked where it was written, without building its tree, which is then never needed
// on this side. A plain ASCII text is copied straight in; any other goes through its UTF-8.
void ecrirePayload(std::string& sortie, const QString& payload) {
    // Views the text as raw UTF-16 units so the loop below avoids a QChar call for each character.
    const auto* unites = reinterpret_cast<const char16_t*>(payload.constData());
    const qsizetype n = payload.size();
    qsizetype i = 0;
    while (i < n && blanc(unites[i]))
        ++i;
    const std::size_t base = sortie.size();
    // The spaces are mere room, overwritten one by one below. A payload of blanks alone adds
    // nothing and is refused by the check at the end.
    sortie.append(static_cast<std::size_t>(n - i), ' ');
    char* d = sortie.data() + base;
    for (qsizetype j = i; j < n; ++j) {
        if (unites[j] >= 0x80) {
            // The first unit beyond ASCII undoes the partial copy, and the whole payload is
            // converted afresh. That is why the leading blanks are skipped a second time, now on
            // bytes.
            sortie.resize(base);
            const QByteArray utf8 = payload.toUtf8();
            const char* debut = utf8.constData();
            const char* fin = debut + utf8.size();
            while (debut != fin && (*debut == ' ' || *debut == '\t' || *debut == '\n' || *debut == '\r'))
                ++debut;
            sortie.append(debut, static_cast<std::size_t>(fin - debut));
            break;
        }
        d[j - i] = static_cast<char>(unites[j]);
    }
    // Looks only at what was appended since base. When it throws, the rejected text is still in
    // the output, so the caller must give up the string; encode does so because its string is a
    // local.
    if (!syncPayloadIsJsonObject(sortie.data() + base, sortie.data() + sortie.size()))
        throw FormatError(QStringLiteral("Payload d’événement illisible."));
}

} // namespace

// Writes the same fields in the same order as toJson, but each payload goes in as its own text, so
// its spacing and number forms are kept where toJson would write them anew. One unreadable payload
// throws and loses the whole batch.
std::string SyncPushBatch::encode() const {
    std::string sortie;
    sortie.reserve(static_cast<std::size_t>(events.size()) * 384 + 256);
    sortie += R"({"schema":)";
    ecrireTexte(sortie, QString::fromLatin1(kSyncBatchSchema));
    sortie += R"(,"version":)";
    ecrireEntier(sortie, kSyncWireVersion);
    sortie += R"(,"deviceId":)";
    ecrireTexte(sortie, context.deviceId);
    sortie += R"(,"entrepriseId":)";
    ecrireEntier(sortie, context.entrepriseId);
    sortie += R"(,"etablissementId":)";
    ecrireEntier(sortie, context.etablissementId);
    sortie += R"(,"userId":)";
    if (context.userId)
        ecrireEntier(sortie, *context.userId);
    else
        sortie += "null";
    sortie += R"(,"events":[)";
    bool premier = true;
    for (const auto& event : events) {
        if (!premier)
            sortie += ',';
        premier = false;
        sortie += R"({"eventId":)";
        ecrireTexte(sortie, event.eventId);
        sortie += R"(,"entityType":)";
        ecrireTexte(sortie, event.entityType);
        sortie += R"(,"entityId":)";
        ecrireTexte(sortie, event.entityId);
        sortie += R"(,"operation":)";
        ecrireTexte(sortie, nomSyncOperation(event.operation));
        sortie += R"(,"localVersion":)";
        ecrireEntier(sortie, event.localVersion);
        sortie += R"(,"scope":)";
        ecrireTexte(sortie, nomSyncScope(event.scope));
        sortie += R"(,"expectedServerVersion":)";
        // Must follow the same fallback as toJson, or the two forms of one batch would announce
        // different versions.
        const std::optional<qint64> attendue =
            event.expectedServerVersion ? event.expectedServerVersion : event.serverVersion;
        if (attendue)
            ecrireEntier(sortie, *attendue);
        else
            sortie += "null";
        sortie += R"(,"payload":)";
        ecrirePayload(sortie, event.payload);
        sortie += R"(,"createdAtUtc":)";
        ecrireTexte(sortie, event.createdAtUtc);
        sortie += '}';
    }
    sortie += "]}";
    return sortie;
}

ordered_json SyncBootstrapPage::toJson(const SyncAuthContext& context) const {
    ordered_json corps = ordered_json::object();
    corps["schema"] = kSyncBootstrapSchema;
    corps["version"] = kSyncWireVersion;
    ecrireContexte(corps, context);
    corps["sessionId"] = texteStd(sessionId);
    corps["entityType"] = texteStd(entityType);
    corps["page"] = page;
    corps["isLastPage"] = isLastPage;
    ordered_json liste = ordered_json::array();
    for (const auto& item : items)
        liste.push_back(item);
    corps["items"] = std::move(liste);
    // Present only when set, as in a pull reply; an absent key and a null read back the same.
    if (securityRevision)
        corps["securityRevision"] = *securityRevision;
    return corps;
}

// Mostly lenient: a missing session, type or page number keeps its default. An answer that is not
// an object, a wrong kind of items list or item, or a revision that is not a number is refused.
SyncBootstrapPage SyncBootstrapPage::fromJson(const ordered_json& json) {
    if (!json.is_object())
        refuser();
    SyncBootstrapPage page;
    if (const ordered_json* v = trouver(json, "sessionId"))
        page.sessionId = formeTexte(*v);
    if (const ordered_json* v = trouver(json, "entityType"))
        page.entityType = formeTexte(*v);
    // A page that is not a number is passed over, not refused, unlike the revision further down.
    if (const ordered_json* v = trouver(json, "page"); v && v->is_number())
        page.page = tronque(*v);
    const ordered_json* dernier = trouver(json, "isLastPage");
    page.isLastPage = dernier && dernier->is_boolean() && dernier->get<bool>();
    if (const ordered_json* items = trouver(json, "items"); items && !items->is_null()) {
        if (!items->is_array())
            refuser();
        page.items.reserve(items->size());
        for (const auto& item : *items) {
            // One item that is not an object refuses the whole page, so no page comes back with
            // part of its items.
            if (!item.is_object())
                refuser();
            page.items.push_back(item);
        }
    }
    if (const ordered_json* revision = trouver(json, "securityRevision"); revision && !revision->is_null()) {
        if (!revision->is_number())
            refuser();
        page.securityRevision = tronque(*revision);
    }
    return page;
}

ordered_json SyncBootstrapResult::toJson() const {
    // The library reads a braced list of pairs that each begin with a text as an object, so this
    // gives two named members and not a list of lists.
    return ordered_json{{"accepted", accepted}, {"serverHasData", serverHasData}};
}

SyncBootstrapResult SyncBootstrapResult::fromJson(const ordered_json& json) {
    if (!json.is_object())
        refuser();
    // A missing key, or a value that is not a boolean, counts as false, so an incomplete reply
    // does not pass for an acceptance.
    const auto vrai = [&json](const char* cle) {
        const ordered_json* v = trouver(json, cle);
        return v && v->is_boolean() && v->get<bool>();
    };
    return SyncBootstrapResult{vrai("accepted"), vrai("serverHasData")};
}

ordered_json SyncServerStatus::toJson() const {
    ordered_json json = ordered_json::object();
    json["available"] = available;
    json["message"] = optionnel(message);
    return json;
}

ordered_json SyncResponseEnvelope::wrap(const QString& serverId, const ordered_json& reply) {
    ordered_json corps = ordered_json::object();
    corps["schema"] = kSyncResponseSchema;
    corps["version"] = kSyncWireVersion;
    corps["serverId"] = texteStd(serverId);
    // The reply's members are copied after the envelope's. A reply with its own schema, version or
    // serverId would overwrite the value set above, so those names are reserved.
    for (auto it = reply.begin(); it != reply.end(); ++it)
        corps[it.key()] = it.value();
    return corps;
}

void SyncResponseEnvelope::check(const ordered_json& reply, const QString& pairedServerId) {
    // A reply that is not an object leaves both pointers null and fails below as a contract
    // failure.
    const ordered_json* schema = reply.is_object() ? trouver(reply, "schema") : nullptr;
    const ordered_json* version = reply.is_object() ? trouver(reply, "version") : nullptr;
    // The version must be an integer, so 1.0 is refused whatever the constant is. The contract is
    // settled before the server id is looked at, which decides the category reported when both are
    // wrong.
    if (!schema || !version || !schema->is_string() || *schema != kSyncResponseSchema ||
        !version->is_number_integer() || version->get<qint64>() != kSyncWireVersion)
        throw SyncFailure(SyncFailureCategory::ContractPermanent, messageSchema());
    const ordered_json* serverId = trouver(reply, "serverId");
    // A missing id or one that is not text counts as a mismatch, and the comparison is exact, case
    // included.
    if (!serverId || !serverId->is_string() || versQString(*serverId) != pairedServerId)
        throw SyncFailure(SyncFailureCategory::ServerIdentityMismatch, messageServerId());
}

// Turns a JSON value into the matching variant, calling itself for lists and objects. Nulls and
// discarded values become an invalid variant, which ecrireValeur writes back as null.
QVariant sync_json::versVariant(const ordered_json& valeur) {
    switch (valeur.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::discarded:
        return QVariant();
    case ordered_json::value_t::boolean:
        return valeur.get<bool>();
    case ordered_json::value_t::number_integer:
        return static_cast<qint64>(valeur.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned: {
        const auto n = valeur.get<std::uint64_t>();
        // The parsers give non-negative integers as unsigned, so ordinary numbers come this way
        // and become qint64. 9223372036854775807 still fits; one more turns into a double and may
        // lose its last digits.
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(n);
        return static_cast<double>(n);
    }
    case ordered_json::value_t::number_float:
        return valeur.get<double>();
    case ordered_json::value_t::string:
        return versQString(valeur);
    case ordered_json::value_t::array: {
        QVariantList liste;
        liste.reserve(static_cast<qsizetype>(valeur.size()));
        for (const auto& element : valeur)
            liste.append(versVariant(element));
        return liste;
    }
    case ordered_json::value_t::object: {
        QVariantMap map;
        // The map sorts by key, so the document's own member order is lost here; a change written
        // again from such a map has its keys in sorted order.
        for (auto it = valeur.begin(); it != valeur.end(); ++it)
            map.insert(QString::fromStdString(it.key()), versVariant(it.value()));
        return map;
    }
    case ordered_json::value_t::binary:
        break;
    }
    return QVariant();
}

} // namespace zelvan
