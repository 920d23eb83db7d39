#pragma once

#include "core/zelvan_exception.h"

#include <QNetworkReply>
#include <optional>

namespace zelvan {

enum class PlateformeMiseAJour;

// The five ways a check fails, in the order the about page lists their messages.
enum class TypeErreurVerificationMiseAJour {
    manifesteNonPublie,
    connexionIndisponible,
    erreurHttp,
    manifesteInvalide,
    configurationSecuriteIncomplete,
};

// A failed update check: its type and, for an HTTP answer, the status code.
class ErreurVerificationMiseAJour : public ZelvanException {
public:
    explicit ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour type,
                                         std::optional<int> statutHttp = std::nullopt);
    TypeErreurVerificationMiseAJour type() const { return m_type; }
    std::optional<int> statutHttp() const { return m_statutHttp; }

private:
    TypeErreurVerificationMiseAJour m_type;
    std::optional<int> m_statutHttp;
};

// A manifest (or a version) that breaks one of the format rules, with the rule's message.
class FormatManifesteException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// A Windows manifest without a usable signer identity: installation is blocked, which the
// user is told apart from a manifest that is merely malformed.
class ConfigurationSecuriteMiseAJourException : public ZelvanException {
public:
    ConfigurationSecuriteMiseAJourException()
        : ZelvanException(QStringLiteral("Incomplete Windows update security configuration.")) {}
};

// A network failure of an update request that is not one of the check's own types (a
// connection lost while the body arrives, a protocol error), or a download that went silent.
class ErreurReseauMiseAJour : public ZelvanException {
public:
    ErreurReseauMiseAJour(const QString& message, QNetworkReply::NetworkError code)
        : ZelvanException(message), m_code(code) {}
    QNetworkReply::NetworkError code() const { return m_code; }
    // Whether the failure lies in reaching the server at all (refused, unreachable, silent,
    // handshake failed) rather than in what it answered.
    bool estConnexion() const;

private:
    QNetworkReply::NetworkError m_code;
};

} // namespace zelvan
