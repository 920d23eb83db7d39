/*
 * Converts a role to and from its database row. Both directions use the same column names, so a
 * column added to one has to be added to the other.
 */
#include "security/role.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

Role Role::fromMap(const QVariantMap& ligne) {
    Role r;
    r.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    r.entrepriseId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("entrepriseId"));
    r.code = ValeurLigne::texteRequis(ligne, QStringLiteral("code"));
    r.nom = ValeurLigne::texteRequis(ligne, QStringLiteral("nom"));
    r.description = ValeurLigne::texteOptionnel(ligne, QStringLiteral("description"));
    r.systeme = ValeurLigne::drapeau(ligne, QStringLiteral("systeme"), false);
    // The last argument repeats the default that the struct gives the same flag: not a system
    // role, but active.
    r.actif = ValeurLigne::drapeau(ligne, QStringLiteral("actif"), true);
    r.dateCreation = ValeurLigne::dateRequise(ligne, QStringLiteral("dateCreation"));
    return r;
}

QVariantMap Role::toMap() const {
    QVariantMap m;
    // Without an id the key is left out altogether, unlike `entrepriseId` and `description`, whose
    // keys are present even when the value is absent.
    if (id) {
        m.insert(QStringLiteral("id"), *id);
    }
    m.insert(QStringLiteral("entrepriseId"), ValeurLigne::ouNull(entrepriseId));
    m.insert(QStringLiteral("code"), code);
    m.insert(QStringLiteral("nom"), nom);
    m.insert(QStringLiteral("description"), ValeurLigne::ouNull(description));
    // Flags go to the database as the integers 1 and 0.
    m.insert(QStringLiteral("systeme"), systeme ? 1 : 0);
    m.insert(QStringLiteral("actif"), actif ? 1 : 0);
    m.insert(QStringLiteral("dateCreation"), DateIso::local(dateCreation));
    return m;
}

} // namespace zelvan
