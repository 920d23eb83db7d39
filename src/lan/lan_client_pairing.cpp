/*
 * Converts a pairing to and from the JSON text kept in storage. Writing puts the fields in a fixed
 * order, and reading checks them one after another and stops at the first that is missing or has
 * the wrong form. The local helpers hold the shared rules: how a required text is read, how a
 * number becomes an integer, and how establishment ids are put in order. Both directions sort the
 * ids, so the order in which they were added does not show.
 */
#include "lan/lan_client_pairing.h"

#include "core/date_iso.h"
#include "core/format_error.h"

#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

// Returns the error instead of throwing it, so that each call site has a visible throw that ends
// its path.
FormatError defaut() {
    return FormatError(QStringLiteral("Association LAN illisible."));
}

// A missing key and an explicit null are refused alike, but an empty string is accepted. A number
// such as 42 gives "42" and true gives "true"; arrays and objects are refused.
QString texteExige(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null())
        throw defaut();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // "Taken in its text form": a number or a flag reads as it is written.
    if (it->is_primitive())
        return QString::fromStdString(it->dump());
    throw defaut();
}

// Fractions are cut toward zero: 12.9 gives 12 and -3.7 gives -3. Strings, flags and null are
// refused, even a string of digits.
qint64 entierTronque(const nlohmann::ordered_json& valeur) {
    if (valeur.is_number_integer())
        return valeur.get<qint64>();
    if (valeur.is_number_float()) {
        const double d = valeur.get<double>();
        // Within this bound a double still holds whole numbers exactly and the cast fits in 64
        // bits. Infinity and NaN must be stopped first, because converting them to an integer is
        // undefined.
        if (!std::isfinite(d) || std::abs(d) > 9.0e15)
            throw defaut();
        return static_cast<qint64>(d);
    }
    throw defaut();
}

QList<qint64> enOrdre(QList<qint64> ids) {
    std::sort(ids.begin(), ids.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first: 7, 3, 7
    // becomes 3, 7, 7 and then 3, 7.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

QString LanClientPairing::toJson() const {
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (qint64 id : enOrdre(establishmentIds))
        ids.push_back(id);
    // ordered_json keeps keys in insertion order, so the order of this list is the order in the
    // stored text.
    nlohmann::ordered_json json = {{"serverId", serverId.toStdString()},
                                   {"endpoint", endpoint.toStdString()},
                                   {"certificateFingerprint", certificateFingerprint.toStdString()},
                                   {"credentialReference", credentialReference.toStdString()},
                                   {"deviceId", deviceId.toStdString()},
                                   {"entrepriseId", entrepriseId},
                                   {"establishmentIds", ids},
                                   {"pairedAtUtc", DateIso::utc(pairedAtUtc).toStdString()}};
    if (contextCatalog)
        json["contextCatalog"] = contextCatalog->toJson();
    return QString::fromStdString(json.dump());
}

LanClientPairing LanClientPairing::fromJson(const QString& texte) {
    // With exceptions switched off, invalid JSON comes back as a discarded value, and the caller
    // gets the same FormatError as for a wrong shape.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(texte.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw defaut();
    LanClientPairing pairing;
    pairing.serverId = texteExige(json, "serverId");
    pairing.endpoint = texteExige(json, "endpoint");
    pairing.certificateFingerprint = texteExige(json, "certificateFingerprint");
    pairing.credentialReference = texteExige(json, "credentialReference");
    pairing.deviceId = texteExige(json, "deviceId");
    const auto entreprise = json.find("entrepriseId");
    if (entreprise == json.end())
        throw defaut();
    pairing.entrepriseId = entierTronque(*entreprise);
    const auto ids = json.find("establishmentIds");
    if (ids == json.end() || !ids->is_array())
        throw defaut();
    // One id that is not a number rejects the whole pairing; it is not skipped.
    for (const auto& id : *ids) {
        const qint64 valeur = entierTronque(id);
        if (!pairing.establishmentIds.contains(valeur))
            pairing.establishmentIds.append(valeur);
    }
    pairing.establishmentIds = enOrdre(pairing.establishmentIds);
    const auto moment = DateIso::lire(texteExige(json, "pairedAtUtc"));
    if (!moment)
        throw defaut();
    // Normalised to UTC: 10:00 at offset +02:00 is held as 08:00 UTC.
    pairing.pairedAtUtc = moment->toUTC();
    const auto catalogue = json.find("contextCatalog");
    // An absent key and a null both mean no catalogue yet; any other value that is not an object
    // is refused.
    if (catalogue != json.end() && !catalogue->is_null()) {
        if (!catalogue->is_object())
            throw defaut();
        pairing.contextCatalog = LanContextCatalog::fromJson(*catalogue);
    }
    return pairing;
}

LanClientPairing LanClientPairing::copyWith(const std::optional<QString>& nouvelEndpoint,
                                            const std::optional<LanContextCatalog>& nouveauCatalogue) const {
    LanClientPairing copie = *this;
    if (nouvelEndpoint)
        copie.endpoint = *nouvelEndpoint;
    if (nouveauCatalogue)
        copie.contextCatalog = nouveauCatalogue;
    return copie;
}

} // namespace zelvan
