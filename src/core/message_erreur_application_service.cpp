#include "core/message_erreur_application_service.h"

#include "core/database_exception.h"
#include "core/ouverture_base_exception.h"
#include "core/zelvan_exception.h"

namespace zelvan {

QString MessageErreurApplicationService::messageGenerique() {
    return QStringLiteral("L’opération a échoué. Aucune modification non validée n’a été enregistrée. Réessayez.");
}

bool MessageErreurApplicationService::contient(const QString& texte, const QStringList& fragments) {
    for (const QString& fragment : fragments) {
        if (texte.contains(fragment)) {
            return true;
        }
    }
    return false;
}

QString MessageErreurApplicationService::depuisTexte(const QString& brut) {
    // A plain substring search on the lower-case text: crude, but a foreign failure
    // offers nothing better than its wording.
    const QString texte = brut.toLower();
    if (contient(texte, {QStringLiteral("camera"), QStringLiteral("caméra")})) {
        if (contient(texte, {QStringLiteral("permission"), QStringLiteral("denied"), QStringLiteral("refus")})) {
            return QStringLiteral("L’accès à la caméra a été refusé. Autorisez-le dans les paramètres de l’appareil.");
        }
        if (contient(texte, {QStringLiteral("used"), QStringLiteral("use"), QStringLiteral("occup"),
                             QStringLiteral("busy")})) {
            return QStringLiteral("La caméra est déjà utilisée. Fermez l’autre application puis réessayez.");
        }
        return QStringLiteral("La caméra n’est pas disponible sur cet appareil.");
    }
    if (contient(texte, {QStringLiteral("bluetooth")})) {
        return QStringLiteral("Activez le Bluetooth et vérifiez l’imprimante avant de réessayer.");
    }
    if (contient(texte, {QStringLiteral("usb"), QStringLiteral("device disconnected")})) {
        return QStringLiteral("Le périphérique USB a été déconnecté.");
    }
    if (contient(texte, {QStringLiteral("contexte"), QStringLiteral("entreprise"), QStringLiteral("établissement")})) {
        return QStringLiteral("Sélectionnez une entreprise et un établissement avant de continuer.");
    }
    if (contient(texte, {QStringLiteral("printer"), QStringLiteral("imprimante"), QStringLiteral("impression")})) {
        return QStringLiteral("Aucune imprimante compatible n’est disponible. Vérifiez sa connexion puis réessayez.");
    }
    return messageGenerique();
}

QString MessageErreurApplicationService::pourUtilisateur(const std::exception& erreur) {
    try {
        // A file that cannot be opened is named in a sentence of our own.
        if (const auto* ouverture = dynamic_cast<const OuvertureBaseException*>(&erreur)) {
            return ouverture->message();
        }
        // SQLite's own wording is not for users, whatever failure family carries it.
        if (dynamic_cast<const DatabaseException*>(&erreur)) {
            return QStringLiteral("La base de données est momentanément indisponible. Réessayez.");
        }
        if (const auto* zelvan = dynamic_cast<const ZelvanException*>(&erreur)) {
            return zelvan->message();
        }
        return depuisTexte(QString::fromUtf8(erreur.what()));
    } catch (...) {
        return messageGenerique();
    }
}

QString MessageErreurApplicationService::pourUtilisateur(std::exception_ptr erreur) {
    if (!erreur) {
        return messageGenerique();
    }
    try {
        std::rethrow_exception(erreur);
    } catch (const std::exception& e) {
        return pourUtilisateur(e);
    } catch (...) {
        return messageGenerique();
    }
}

} // namespace zelvan
