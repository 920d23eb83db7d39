#pragma once

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "security/role.h"
#include "security/utilisateur.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace zelvan {

// A signed-in user as the authentication service publishes it: the account, its active
// role and enterprise, the active establishments it may work in (principal first, then by
// id; never empty), the one chosen for this sign-in, and the role's permission codes as
// stored, in the order they were read.
struct AuthResult {
    Utilisateur utilisateur;
    Role role;
    Entreprise entreprise;
    QList<Etablissement> etablissementsAutorises;
    Etablissement etablissementActif;
    QStringList permissions;

    // The same sign-in with another account record (dates or password fields refreshed).
    AuthResult copyWith(const Utilisateur& autre) const {
        AuthResult copie = *this;
        copie.utilisateur = autre;
        return copie;
    }

    // The ids of `etablissementsAutorises` that carry one.
    QSet<qint64> idsEtablissementsAutorises() const {
        QSet<qint64> ids;
        for (const auto& e : etablissementsAutorises) {
            if (e.id) {
                ids.insert(*e.id);
            }
        }
        return ids;
    }
};

} // namespace zelvan
