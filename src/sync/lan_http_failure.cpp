/*
 * Describes each refusal by one table row and builds the exception and JSON body from it.
 * syncWireError() goes from the enum to a row, syncWireErrorDeCode() from a received code back to
 * the enum. The LanHttpFailure constructor that takes an enum value copies the row's status, code
 * and message, and json() writes the last two.
 */
#include "sync/lan_http_failure.h"

namespace zelvan {

const QList<SyncWireErrorEntry>& syncWireErrors() {
    // The row order must follow the enum, because syncWireError() uses the enum value as the
    // index: Timeout is 5 and finds the sixth row, 408. A new error needs its row at the same
    // place.
    static const QList<SyncWireErrorEntry> table{
        {SyncWireError::NotFound, 404, "NOT_FOUND", QStringLiteral("Route inconnue.")},
        {SyncWireError::MethodNotAllowed, 405, "METHOD_NOT_ALLOWED",
         QStringLiteral("Méthode non autorisée.")},
        {SyncWireError::Unauthorized, 401, "UNAUTHORIZED", QStringLiteral("Authentification refusée.")},
        {SyncWireError::UnsupportedVersion, 400, "UNSUPPORTED_VERSION",
         QStringLiteral("Version incompatible.")},
        {SyncWireError::InvalidPayload, 400, "INVALID_PAYLOAD", QStringLiteral("Payload invalide.")},
        {SyncWireError::Timeout, 408, "TIMEOUT", QStringLiteral("Délai de requête dépassé.")},
        {SyncWireError::PayloadTooLarge, 413, "PAYLOAD_TOO_LARGE",
         QStringLiteral("Requête trop volumineuse.")},
        {SyncWireError::ResponseTooLarge, 413, "RESPONSE_TOO_LARGE",
         QStringLiteral("Réponse trop volumineuse. Réduisez le jeu de données.")},
        {SyncWireError::RateLimited, 429, "RATE_LIMITED",
         QStringLiteral("Trop de requêtes. Réessayez plus tard.")},
    };
    return table;
}

const SyncWireErrorEntry& syncWireError(SyncWireError error) {
    return syncWireErrors()[static_cast<int>(error)];
}

// The code tells refusals apart where the status cannot: 400 and 413 each stand on two rows.
std::optional<SyncWireError> syncWireErrorDeCode(const QString& code) {
    for (const auto& entree : syncWireErrors()) {
        if (code == QLatin1String(entree.code))
            return entree.error;
    }
    return std::nullopt;
}

QByteArray lanReasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    // Each status of the table has a case above; a new one without a case would get "Error".
    default:
        return "Error";
    }
}

LanHttpFailure::LanHttpFailure(SyncWireError error)
    : LanHttpFailure(syncWireError(error).status, QString::fromLatin1(syncWireError(error).code),
                     syncWireError(error).message) {}

nlohmann::ordered_json LanHttpFailure::json() const {
    nlohmann::ordered_json corps = nlohmann::ordered_json::object();
    corps["code"] = m_code.toStdString();
    corps["error"] = message().toStdString();
    return corps;
}

} // namespace zelvan
