#pragma once

#include "core/cles_parametres.h"
#include "security/auth_session.h"
#include "security/sqlite_auth_session_store.h"

#include <QString>
#include <optional>

namespace zelvan {

class DatabaseExecutor;
class DatabaseHelper;
class Horloge;

// Saves, restores and deletes the stored sign-in: three rows "auth.session.*" of `parametres`.
class AuthSessionService {
public:
    static inline const QString cleUtilisateurId = cles::sessionUtilisateurId;
    static inline const QString cleIdentifiant = cles::sessionIdentifiant;
    static inline const QString cleDateCreation = cles::sessionDateCreation;

    // `horloge` dates a new record.
    AuthSessionService(DatabaseHelper& databaseHelper, Horloge& horloge);

    // Writes a new record for the account, replacing any earlier one. An id below 1 throws
    // ArgumentError "Identifiant de session invalide." before anything is written.
    AuthSession enregistrerSession(qint64 utilisateurId);
    // The same inside the caller's transaction (a sign-in writes its dates and the record in
    // one commit).
    AuthSession enregistrerSessionAvecExecutor(DatabaseExecutor& transaction, qint64 utilisateurId);
    // The stored record when it is usable; an unusable one is deleted. Never throws.
    std::optional<AuthSession> restaurerSession();
    void supprimerSession();

private:
    static QString genererIdentifiant();
    AuthSession nouvelleSession(qint64 utilisateurId) const;
    static QList<QPair<QString, QString>> lignes(const AuthSession& session);

    SqliteAuthSessionStore m_store;
    Horloge& m_horloge;
};

} // namespace zelvan
