/*
 * Builds the exceptions thrown when a step of the Windows update is refused. Both constructors end
 * in the two-argument one, which composes the full text; the one-argument form takes its detail
 * from a fixed table, while the two factories supply a detail that the table cannot give.
 */
#include "maintenance/mise_a_jour_windows_exception.h"

#include <QHash>

namespace zelvan {

MiseAJourWindowsException::MiseAJourWindowsException(const QString& code, const QString& detail)
    : ZelvanException(code + QStringLiteral(": ") + detail), m_code(code), m_detail(detail) {}

MiseAJourWindowsException::MiseAJourWindowsException(const QString& code)
    : MiseAJourWindowsException(code, messagePourCode(code)) {}

// The code has no entry in the table, because its message carries the status: 503 gives
// "TELECHARGEMENT_ECHOUE: Le serveur a répondu 503."
MiseAJourWindowsException MiseAJourWindowsException::telechargementEchoue(int statut) {
    return {QStringLiteral("TELECHARGEMENT_ECHOUE"), QStringLiteral("Le serveur a répondu %1.").arg(statut)};
}

// Shares its code with a signature refused after download, so a caller that tests code() sees one
// case; only the detail tells the two apart.
MiseAJourWindowsException MiseAJourWindowsException::paquetNonConformeAvantInstallation() {
    return {QStringLiteral("SIGNATURE_INVALIDE"),
            QStringLiteral("Le paquet n’est plus conforme avant installation.")};
}

QString MiseAJourWindowsException::messagePourCode(const QString& code) {
    // Built on the first call and kept for later ones.
    static const QHash<QString, QString> messages{
        {QStringLiteral("MANIFESTE_INVALIDE"), QStringLiteral("Les métadonnées Windows sont incomplètes.")},
        {QStringLiteral("URL_INVALIDE"), QStringLiteral("L’URL du paquet Windows n’est pas autorisée.")},
        {QStringLiteral("CONFIANCE_NON_CONFIGUREE"),
         QStringLiteral("L’identité Authenticode de production n’est pas configurée.")},
        {QStringLiteral("EDITEUR_INATTENDU"),
         QStringLiteral("Le manifeste ne correspond pas à l’éditeur approuvé.")},
        {QStringLiteral("REDIRECTION_REFUSEE"),
         QStringLiteral("Les redirections de téléchargement sont refusées.")},
        {QStringLiteral("TELECHARGEMENT_ANNULE"), QStringLiteral("Le téléchargement a été annulé.")},
        {QStringLiteral("TAILLE_INVALIDE"), QStringLiteral("Le paquet dépasse la taille annoncée.")},
        {QStringLiteral("INTEGRITE_INVALIDE"),
         QStringLiteral("La taille ou l’empreinte SHA-256 du paquet est invalide.")},
        {QStringLiteral("SIGNATURE_INVALIDE"),
         QStringLiteral("La signature Authenticode ou l’identité de l’éditeur est invalide.")},
        {QStringLiteral("AUTHENTICODE_INDISPONIBLE"),
         QStringLiteral("La signature Windows n’a pas pu être vérifiée.")},
        {QStringLiteral("AUTHENTICODE_INVALIDE"), QStringLiteral("Réponse Authenticode invalide.")},
        {QStringLiteral("LANCEMENT_IMPOSSIBLE"),
         QStringLiteral("Le programme d’installation n’a pas pu être démarré.")},
    };
    // A code outside the table, such as one passed on from InstallateurWindowsException, still
    // gets a readable sentence, and the code itself stays in the exception's text.
    return messages.value(code, QStringLiteral("La mise à jour Windows a échoué."));
}

} // namespace zelvan
