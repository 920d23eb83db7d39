/*
 * Turns a join code into JSON text and back. `encode` writes the fields as they are, while
 * `decode` checks in stages: JSON shape, schema and version, HTTPS parameters, the remaining
 * members, then expiry, and throws at the first stage that fails. The small readers throw as well,
 * so a missing member never yields a half-filled contract.
 */
#include "lan/lan_join_contract.h"

#include "core/date_iso.h"
#include "lan/lan_certificate_factory.h"
#include "lan/lan_join_exception.h"

#include <QRegularExpression>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void invalide() {
    throw LanJoinException(QStringLiteral("Code de connexion ZelVan invalide."));
}

// A member read by its text form: a number where text is expected is its decimal text.
QString texte(const Json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end())
        invalide();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    // Seventeen significant digits are enough to give a double back exactly.
    if (it->is_number_float())
        return QString::number(it->get<double>(), 'g', 17);
    invalide();
}

double nombre(const Json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || !it->is_number())
        invalide();
    const double valeur = it->get<double>();
    if (!std::isfinite(valeur))
        invalide();
    return valeur;
}

int portParDefaut(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : -1);
}

} // namespace

QString LanJoinContract::encode() const {
    Json json;
    // `ordered_json` keeps insertion order, so the order of these assignments is the order in the
    // text.
    json["schema"] = "ZELVAN_LAN_JOIN";
    json["version"] = 1;
    json["serverId"] = serverId.toStdString();
    json["serverName"] = serverName.toStdString();
    json["entrepriseId"] = entrepriseId;
    json["endpoint"] = endpoint.toString().toStdString();
    json["port"] = port;
    json["certificateFingerprint"] = certificateFingerprint.toStdString();
    json["pairingId"] = pairingId.toStdString();
    json["nonce"] = nonce.toStdString();
    json["expiresAtUtc"] = DateIso::utc(expiresAtUtc).toStdString();
    return QString::fromStdString(json.dump());
}

bool LanJoinContract::isExpired(const QDateTime& now) const {
    // The instant of expiry itself already counts as expired.
    return now.toUTC() >= expiresAtUtc.toUTC();
}

LanJoinContract LanJoinContract::decode(const QString& text) {
    return decode(text, QDateTime::currentDateTimeUtc());
}

LanJoinContract LanJoinContract::decode(const QString& text, const QDateTime& nowUtc) {
    // With exceptions off, malformed text gives a discarded value instead of a parse error.
    const Json json = Json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        invalide();

    const auto schema = json.find("schema");
    const auto version = json.find("version");
    // Read as a double, so both 1 and 1.0 are accepted as the version.
    if (schema == json.end() || !schema->is_string() || schema->get<std::string>() != "ZELVAN_LAN_JOIN" ||
        version == json.end() || !version->is_number() || version->get<double>() != 1.0)
        throw LanJoinException(QStringLiteral("Code ZelVan incompatible."));

    const QUrl endpoint(texte(json, "endpoint"), QUrl::StrictMode);
    if (!endpoint.isValid())
        invalide();
    // Kept as a double until its range is checked, since converting a huge value to int would be
    // undefined; 8443.9 is cut to 8443.
    const double portBrut = std::trunc(nombre(json, "port"));
    const QString empreinte =
        LanCertificateFactory::normalizeFingerprint(texte(json, "certificateFingerprint"));

    static const QRegularExpression hex64(QStringLiteral("^[0-9A-F]{64}$"));
    const int portUri = portParDefaut(endpoint);
    const bool portValide = portBrut >= 1 && portBrut <= 65535;
    // An endpoint naming port 8443 needs a `port` of 8443. One that names none, or 443, reads as
    // 443 and goes with whatever valid `port` the code gives.
    if (endpoint.scheme() != QLatin1String("https") || endpoint.host().isEmpty() || !portValide ||
        (portUri != 443 && portUri != static_cast<int>(portBrut)) || !hex64.match(empreinte).hasMatch())
        throw LanJoinException(QStringLiteral("Paramètres HTTPS du code invalides."));

    LanJoinContract contrat;
    contrat.endpoint = endpoint;
    contrat.port = static_cast<int>(portBrut);
    contrat.certificateFingerprint = empreinte;
    contrat.serverId = texte(json, "serverId");
    contrat.serverName = texte(json, "serverName");
    contrat.pairingId = texte(json, "pairingId");
    contrat.nonce = texte(json, "nonce");
    const double entreprise = nombre(json, "entrepriseId");
    // Up to 2^53, about 9.007e15, a double holds whole numbers exactly, so the bound keeps the
    // cast both in range and exact; a fraction is dropped, 12.7 becoming 12.
    if (std::abs(entreprise) > 9.0e15)
        invalide();
    contrat.entrepriseId = static_cast<qint64>(entreprise);
    const auto expire = DateIso::lire(texte(json, "expiresAtUtc"));
    if (!expire || !expire->isValid())
        invalide();
    contrat.expiresAtUtc = expire->toUTC();

    // Blanks alone count as missing, but the values themselves are kept untrimmed.
    if (contrat.serverId.trimmed().isEmpty() || contrat.pairingId.trimmed().isEmpty() ||
        contrat.nonce.trimmed().isEmpty())
        throw LanJoinException(QStringLiteral("Code ZelVan incomplet."));
    // Checked last, so a code that is both malformed and old is reported as malformed.
    if (contrat.isExpired(nowUtc))
        throw LanJoinException(QStringLiteral("Ce code de connexion a expiré."));
    return contrat;
}

} // namespace zelvan
