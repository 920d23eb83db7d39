/*
 * Turns a sign-in into three text rows of the settings store and back. Both ways of saving build
 * and check the record first, then hand all its rows to the store in one call. Reading accepts the
 * rows only as a complete set and clears what is left of a partial one, so a later start does not
 * meet it again.
 */
#include "security/auth_session_service.h"

#include "core/database_executor.h"
#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "core/zelvan_exception.h"

namespace zelvan {

AuthSessionService::AuthSessionService(DatabaseHelper& databaseHelper, Horloge& horloge)
    : m_store(databaseHelper, horloge), m_horloge(horloge) {}

QString AuthSessionService::genererIdentifiant() {
    // 24 random bytes written in hexadecimal give 48 characters.
    return QString::fromLatin1(SecureRandom::octets(24).toHex());
}

AuthSession AuthSessionService::nouvelleSession(qint64 utilisateurId) const {
    if (utilisateurId < 1)
        throw ArgumentError(QStringLiteral("Identifiant de session invalide."));
    return AuthSession{utilisateurId, genererIdentifiant(), m_horloge.maintenant()};
}

QList<QPair<QString, QString>> AuthSessionService::lignes(const AuthSession& session) {
    return {
        {cleUtilisateurId, QString::number(session.utilisateurId)},
        {cleIdentifiant, session.identifiant},
        {cleDateCreation, DateIso::local(session.dateCreation)},
    };
}

AuthSession AuthSessionService::enregistrerSession(qint64 utilisateurId) {
    const AuthSession session = nouvelleSession(utilisateurId);
    m_store.enregistrerTout(lignes(session));
    return session;
}

AuthSession AuthSessionService::enregistrerSessionAvecExecutor(DatabaseExecutor& transaction,
                                                               qint64 utilisateurId) {
    const AuthSession session = nouvelleSession(utilisateurId);
    m_store.enregistrerToutAvecExecutor(transaction, lignes(session));
    return session;
}

std::optional<AuthSession> AuthSessionService::restaurerSession() {
    try {
        const auto texteId = m_store.lire(cleUtilisateurId);
        const auto identifiant = m_store.lire(cleIdentifiant);
        const auto texteDate = m_store.lire(cleDateCreation);

        bool idLu = false;
        const qint64 id = texteId.value_or(QString()).toLongLong(&idLu);
        const auto date = DateIso::lire(texteDate.value_or(QString()));

        // Id "12" with a blank identifier fails here, and since the id was read the rows are
        // deleted. A lone id row holding "abc" reads as nothing, so it stays.
        if (idLu && id >= 1 && identifiant && !identifiant->trimmed().isEmpty() && date)
            return AuthSession{id, *identifiant, *date};
        // A stray row that parsed into nothing is left alone; a partial record is removed.
        if (idLu || identifiant || date)
            supprimerSession();
        return std::nullopt;
    } catch (...) {
        // The deletion may fail for the same reason as the read; its own exception is swallowed so
        // that the caller just gets an absent session.
        try {
            supprimerSession();
        } catch (...) {
        }
        return std::nullopt;
    }
}

void AuthSessionService::supprimerSession() {
    m_store.supprimerTout({cleUtilisateurId, cleIdentifiant, cleDateCreation});
}

} // namespace zelvan
