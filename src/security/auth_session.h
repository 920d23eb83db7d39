#pragma once

#include <QDateTime>
#include <QString>

namespace zelvan {

// The stored sign-in: which account stays signed in across restarts. It has no expiry;
// `identifiant` changes with every new record and is compared with nothing.
struct AuthSession {
    qint64 utilisateurId = 0;
    QString identifiant;
    QDateTime dateCreation;
};

} // namespace zelvan
