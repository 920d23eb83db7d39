/*
 * Chooses the sentence shown for a failure by trying its type first and its wording last. An
 * exception_ptr is rethrown to reach the overload taking a std::exception, which tests the opening
 * failure, then the database family, then this system's own exceptions, and leaves the rest to a
 * search in the text of what(). The order of these tests matters, since the first match decides.
 * Whatever throws along the way ends in the generic sentence.
 */
#include "core/message_erreur_application_service.h"

#include "core/commit_echoue_exception.h"
#include "core/database_exception.h"
#include "core/langue_active.h"
#include "core/montant_borne.h"
#include "core/ouverture_base_exception.h"
#include "core/zelvan_exception.h"

#include <QRegularExpression>
#include <optional>

namespace zelvan {

namespace {
// Only the exact code "en" counts as English; any other text, "EN" or an empty one included, gives
// French.
bool anglais(const QString& langue) {
    return langue == QLatin1String("en");
}

QString messageDisquePlein(const QString& langue) {
    return anglais(langue) ? QStringLiteral("The disk is full: free some space, then try again.")
                           : QStringLiteral("Le disque est plein : libérez de la place, puis réessayez.");
}

std::optional<QString> depuisCode(const QString& message, const QString& langue) {
    // A rule that raises a code for its callers to tell apart ("QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE")
    // must never put that code on a screen: the known ones have their sentence, any other
    // the generic one.
    static const QRegularExpression forme(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));
    // A code needs at least one underscore and no lower-case letter: "PRIX_XAF_INVALIDE" matches,
    // while "USB" or an ordinary sentence does not. No result means the message is already fit to
    // show, and the caller falls back on it.
    if (!forme.match(message).hasMatch()) {
        return std::nullopt;
    }
    const bool en = anglais(langue);
    if (message == QLatin1String("QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE")) {
        return en ? QStringLiteral("The quantity must be a whole number of half units.")
                  : QStringLiteral("La quantité doit être un nombre entier de demi-unités.");
    }
    if (message == QLatin1String("PRIX_XAF_INVALIDE")) {
        return en ? QStringLiteral("The price must be a whole, finite and non-negative amount in FCFA.")
                  : QStringLiteral("Le prix doit être un montant entier en FCFA, fini et non négatif.");
    }
    // A code added elsewhere without its sentence above ends here, so the user sees a vague text
    // rather than the code.
    return MessageErreurApplicationService::messageGenerique(langue);
}

// The refusals every money service shares carry their English sentence here, whichever
// service's failure family wraps them.
std::optional<QString> refusCommunEnAnglais(const QString& message) {
    // Compared with the function that supplies the French text, so rewording it there keeps this
    // match working.
    if (message == MontantBorne::messageInvalide())
        return MontantBorne::messageInvalideAnglais();
    // This literal and the next must equal the thrown message to the letter, full stop included;
    // otherwise the English user gets the French sentence.
    if (message == QLatin1String("Mode de paiement inconnu."))
        return QStringLiteral("Unknown payment mode.");
    if (message == QLatin1String("Mode de paiement invalide."))
        return QStringLiteral("Invalid payment mode.");
    return std::nullopt;
}

} // namespace

QString MessageErreurApplicationService::messageGenerique() {
    return messageGenerique(LangueActive::code());
}

QString MessageErreurApplicationService::messageGenerique(const QString& langue) {
    return anglais(langue)
               ? QStringLiteral("The operation failed. No unconfirmed change was saved. Try again.")
               : QStringLiteral(
                     "L’opération a échoué. Aucune modification non validée n’a été enregistrée. Réessayez.");
}

QString MessageErreurApplicationService::messageBaseIndisponible(const QString& langue) {
    return anglais(langue) ? QStringLiteral("The database is temporarily unavailable. Try again.")
                           : QStringLiteral("La base de données est momentanément indisponible. Réessayez.");
}

bool MessageErreurApplicationService::contient(const QString& texte, const QStringList& fragments) {
    for (const QString& fragment : fragments) {
        if (texte.contains(fragment)) {
            return true;
        }
    }
    return false;
}

QString MessageErreurApplicationService::depuisTexte(const QString& brut, const QString& langue) {
    // A plain substring search on the lower-case text: crude, but a foreign failure
    // offers nothing better than its wording.
    const QString texte = brut.toLower();
    // The fragments must be lower-case, as the text now is. The groups run from top to bottom and
    // the first match wins: "USB camera disconnected" is answered as a camera failure, not a USB
    // one.
    if (contient(texte, {QStringLiteral("camera"), QStringLiteral("caméra")})) {
        // Refused access is tested before a busy camera, so a text that mentions both asks for the
        // permission.
        if (contient(texte,
                     {QStringLiteral("permission"), QStringLiteral("denied"), QStringLiteral("refus")})) {
            return QStringLiteral(
                "L’accès à la caméra a été refusé. Autorisez-le dans les paramètres de l’appareil.");
        }
        if (contient(texte, {QStringLiteral("used"), QStringLiteral("use"), QStringLiteral("occup"),
                             QStringLiteral("busy")})) {
            return QStringLiteral("La caméra est déjà utilisée. Fermez l’autre application puis réessayez.");
        }
        return QStringLiteral("La caméra n’est pas disponible sur cet appareil.");
    }
    // Kept ahead of the printer group: "Bluetooth printer not found" should speak of Bluetooth,
    // the more precise cause.
    if (contient(texte, {QStringLiteral("bluetooth")})) {
        return QStringLiteral("Activez le Bluetooth et vérifiez l’imprimante avant de réessayer.");
    }
    if (contient(texte, {QStringLiteral("usb"), QStringLiteral("device disconnected")})) {
        return QStringLiteral("Le périphérique USB a été déconnecté.");
    }
    if (contient(texte, {QStringLiteral("contexte"), QStringLiteral("entreprise"),
                         QStringLiteral("établissement")})) {
        return QStringLiteral("Sélectionnez une entreprise et un établissement avant de continuer.");
    }
    if (contient(texte,
                 {QStringLiteral("printer"), QStringLiteral("imprimante"), QStringLiteral("impression")})) {
        return QStringLiteral(
            "Aucune imprimante compatible n’est disponible. Vérifiez sa connexion puis réessayez.");
    }
    return messageGenerique(langue);
}

QString MessageErreurApplicationService::pourUtilisateur(const std::exception& erreur) {
    return pourUtilisateur(erreur, LangueActive::code());
}

QString MessageErreurApplicationService::pourUtilisateur(const std::exception& erreur,
                                                         const QString& langue) {
    try {
        // A file that cannot be opened is named in a sentence of our own.
        if (const auto* ouverture = dynamic_cast<const OuvertureBaseException*>(&erreur)) {
            // Tested before the database family, so that an opening failure which also belongs to
            // that family keeps its own sentence.
            return ouverture->messagePour(langue);
        }
        // SQLite's own wording is not for users, whatever failure family carries it.
        if (const auto* base = dynamic_cast<const DatabaseException*>(&erreur)) {
            // Must come before the two returns below: their sentences invite a new try, while here
            // the write may already have gone through and the history has to be checked first.
            if (dynamic_cast<const IssueInconnueException*>(&erreur)) {
                return anglais(langue) ? QStringLiteral("The operation could not be confirmed: the database "
                                                        "no longer answers. Restart the application and "
                                                        "check the history before trying again.")
                                       : base->message();
            }
            // A full disk is the one the user can mend: said apart from the other disk errors.
            if (disquePlein(*base)) {
                return messageDisquePlein(langue);
            }
            return messageBaseIndisponible(langue);
        }
        // Tried after the database family, because this branch can show the exception's own
        // message, which for a database failure may hold SQLite's wording.
        if (const auto* zelvan = dynamic_cast<const ZelvanException*>(&erreur)) {
            // The shared refusals are French sentences already, so only English needs the lookup;
            // without a match the message goes on to depuisCode.
            if (anglais(langue))
                if (const auto en = refusCommunEnAnglais(zelvan->message()))
                    return *en;
            // In English, "PRIX_XAF_INVALIDE" becomes the price sentence and an unknown code the
            // generic one; a message that is no code comes out unchanged.
            return depuisCode(zelvan->message(), langue).value_or(zelvan->message());
        }
        return depuisTexte(QString::fromUtf8(erreur.what()), langue);
    } catch (...) {
        // Composing a sentence can itself throw, for instance when memory runs out; the generic
        // one is a literal built at compile time.
        return messageGenerique(langue);
    }
}

QString MessageErreurApplicationService::pourUtilisateur(std::exception_ptr erreur) {
    return pourUtilisateur(std::move(erreur), LangueActive::code());
}

QString MessageErreurApplicationService::pourUtilisateur(std::exception_ptr erreur, const QString& langue) {
    // Rethrowing a null exception_ptr is undefined behaviour, so it has to be caught here.
    if (!erreur) {
        return messageGenerique(langue);
    }
    try {
        // Rethrowing is the way to get at the object behind the pointer. Caught by reference, it
        // keeps its real type, which the dynamic_casts of the other overload depend on.
        std::rethrow_exception(erreur);
    } catch (const std::exception& e) {
        return pourUtilisateur(e, langue);
    } catch (...) {
        // Something thrown that is not a std::exception, an int for example, has no text to read.
        return messageGenerique(langue);
    }
}

} // namespace zelvan
