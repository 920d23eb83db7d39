/*
 * Turns the exception that ended an update check into one sentence for the user. It is rethrown so
 * that the catch clauses can tell its type, and what they leave unanswered gets the "invalid
 * manifest" sentence. Both languages are written out here, because the exception's own message is
 * in one language only.
 */
#include "maintenance/message_verification_mise_a_jour.h"

#include "maintenance/erreur_verification_mise_a_jour.h"

namespace zelvan {

namespace {

QString selon(bool francais, const char* fr, const char* en) {
    return QString::fromUtf8(francais ? fr : en);
}

QString invalide(bool francais) {
    return selon(francais, "Le manifeste de mise à jour est invalide ou incompatible.",
                 "The update manifest is invalid or incompatible.");
}

QString connexion(bool francais) {
    return selon(francais, "Connexion Internet indisponible. Vérifiez votre connexion puis réessayez.",
                 "Internet connection unavailable. Check your connection and try again.");
}

} // namespace

QString messageErreurVerificationMiseAJour(bool francais, std::exception_ptr erreur) {
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined.
        std::rethrow_exception(std::move(erreur));
    } catch (const ErreurVerificationMiseAJour& e) {
        switch (e.type()) {
        case TypeErreurVerificationMiseAJour::manifesteNonPublie:
            return selon(francais, "Aucune mise à jour Windows n’est publiée pour le moment.",
                         "No Windows update is currently published.");
        case TypeErreurVerificationMiseAJour::connexionIndisponible:
            return connexion(francais);
        case TypeErreurVerificationMiseAJour::erreurHttp: {
            // An error without a status shows 0, and a 503 gives "HTTP error 503".
            const QString statut = QString::number(e.statutHttp().value_or(0));
            return francais ? QStringLiteral("Le serveur de mise à jour a répondu avec l’erreur HTTP %1. "
                                             "Réessayez plus tard.")
                                  .arg(statut)
                            : QStringLiteral("The update server returned HTTP error %1. Try again later.")
                                  .arg(statut);
        }
        case TypeErreurVerificationMiseAJour::manifesteInvalide:
            return invalide(francais);
        case TypeErreurVerificationMiseAJour::configurationSecuriteIncomplete:
            return selon(francais,
                         "La configuration de sécurité de la mise à jour est incomplète. L’installation est "
                         "bloquée.",
                         "The update security configuration is incomplete. Installation is blocked.");
        }
    } catch (const ErreurReseauMiseAJour& e) {
        // A failure past the connection, such as a protocol error, leaves this clause without a
        // return and gets the last sentence, as does an exception of a type not named here.
        if (e.estConnexion()) {
            return connexion(francais);
        }
    } catch (...) {
    }
    return invalide(francais);
}

// "1.4.2+37" gives "Windows 1.4.2". A text without "+" is kept whole, apart from the white space
// around it.
QString versionAfficheeAPropos(const QString& versionInstallee) {
    return QStringLiteral("Windows ") + versionInstallee.section(QLatin1Char('+'), 0, 0).trimmed();
}

} // namespace zelvan
