#pragma once

#include <QString>
#include <optional>

namespace zelvan {

// The signed-in account as business services write it on their rows and messages.
struct IdentiteUtilisateur {
    std::optional<qint64> id;
    QString nomUtilisateur;
    QString nomComplet;
    // The enterprise and the active establishment of the sign-in, when it has them.
    std::optional<qint64> entrepriseId;
    std::optional<qint64> etablissementId;
};

// Who is signed in, for the services that record it; the security context implements it
// and tests give their own. Nothing when nobody is signed in.
class UtilisateurConnecte {
public:
    virtual ~UtilisateurConnecte() = default;
    virtual std::optional<IdentiteUtilisateur> utilisateurConnecte() const = 0;
};

} // namespace zelvan
