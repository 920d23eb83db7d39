/*
 * Converts a permission between its database row and the struct, using the same column names in
 * both directions.
 */
#include "security/permission.h"

#include "core/valeur_ligne.h"

namespace zelvan {

Permission Permission::fromMap(const QVariantMap& ligne) {
    Permission p;
    p.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    p.code = ValeurLigne::texteRequis(ligne, QStringLiteral("code"));
    p.module = ValeurLigne::texteRequis(ligne, QStringLiteral("module"));
    p.action = ValeurLigne::texteRequis(ligne, QStringLiteral("action"));
    p.description = ValeurLigne::texteOptionnel(ligne, QStringLiteral("description"));
    return p;
}

QVariantMap Permission::toMap() const {
    QVariantMap m;
    // A permission without an id leaves the key out altogether, whereas an absent description
    // still gets its key, through `ouNull`.
    if (id) {
        m.insert(QStringLiteral("id"), *id);
    }
    m.insert(QStringLiteral("code"), code);
    m.insert(QStringLiteral("module"), module);
    m.insert(QStringLiteral("action"), action);
    m.insert(QStringLiteral("description"), ValeurLigne::ouNull(description));
    return m;
}

} // namespace zelvan
