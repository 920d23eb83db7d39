/*
 * Gives a failed update check its French sentence, and sorts Qt's network errors into those that
 * mean the server was not reached and the others. The check uses that sorting when no HTTP status
 * came, to choose between the connection type and a plain network exception.
 */
#include "maintenance/erreur_verification_mise_a_jour.h"

namespace zelvan {

namespace {

QString messageFrancais(TypeErreurVerificationMiseAJour type, std::optional<int> statut) {
    switch (type) {
    case TypeErreurVerificationMiseAJour::manifesteNonPublie:
        return QStringLiteral("Aucune mise à jour Windows n’est publiée pour le moment.");
    case TypeErreurVerificationMiseAJour::connexionIndisponible:
        return QStringLiteral("Connexion Internet indisponible. Vérifiez votre connexion puis réessayez.");
    case TypeErreurVerificationMiseAJour::erreurHttp:
        return QStringLiteral(
                   "Le serveur de mise à jour a répondu avec l’erreur HTTP %1. Réessayez plus tard.")
            .arg(statut.value_or(0));
    // Leaves the switch for the sentence after it, which also answers a value outside the
    // enumeration.
    case TypeErreurVerificationMiseAJour::manifesteInvalide:
        break;
    case TypeErreurVerificationMiseAJour::configurationSecuriteIncomplete:
        return QStringLiteral(
            "La configuration de sécurité de la mise à jour est incomplète. L’installation est bloquée.");
    }
    return QStringLiteral("Le manifeste de mise à jour est invalide ou incompatible.");
}

} // namespace

// The base class is initialised first, so the sentence is built from the parameters and not from
// the members, which are not set yet.
ErreurVerificationMiseAJour::ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour type,
                                                         std::optional<int> statutHttp)
    : ZelvanException(messageFrancais(type, statutHttp)), m_type(type), m_statutHttp(statutHttp) {}

bool ErreurReseauMiseAJour::estConnexion() const {
    switch (m_code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    // The code a reply ends with after abort(), so a request that the program cut short counts as
    // a lost connection.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    // NoError lands here too: a caller that takes a missing answer without an error for a lost
    // connection must test for it itself.
    default:
        return false;
    }
}

} // namespace zelvan
