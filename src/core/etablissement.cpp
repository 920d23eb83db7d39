/*
 * Converts an establishment between its struct and a database row. Identity, owning enterprise,
 * code, name and dates must be readable, while the contact texts and flags have fallbacks. Writing
 * cleans the texts and normalises the code, so a struct read back from the database may differ
 * from the one that was written.
 */
#include "core/etablissement.h"

#include "core/date_iso.h"
#include "core/texte_saisi.h"
#include "core/valeur_ligne.h"

namespace zelvan {

// Throws on the first required value that is missing, so an empty map never yields an
// establishment. Callers use this to turn a failed read-back into an error.
Etablissement Etablissement::fromMap(const QVariantMap& ligne) {
    Etablissement e;
    e.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    e.uuid = ValeurLigne::texteRequis(ligne, QStringLiteral("uuid"));
    e.entrepriseId = ValeurLigne::entierRequis(ligne, QStringLiteral("entrepriseId"));
    e.code = ValeurLigne::texteRequis(ligne, QStringLiteral("code"));
    e.nom = ValeurLigne::texteRequis(ligne, QStringLiteral("nom"));
    e.adresse = ValeurLigne::texte(ligne, QStringLiteral("adresse"));
    e.telephone = ValeurLigne::texte(ligne, QStringLiteral("telephone"));
    e.email = ValeurLigne::texte(ligne, QStringLiteral("email"));
    e.responsable = ValeurLigne::texte(ligne, QStringLiteral("responsable"));
    // The fallbacks differ: without these columns the establishment counts as active but not as
    // the principal one.
    e.principal = ValeurLigne::drapeau(ligne, QStringLiteral("principal"), false);
    e.actif = ValeurLigne::drapeau(ligne, QStringLiteral("actif"), true);
    e.dateCreation = ValeurLigne::dateRequise(ligne, QStringLiteral("dateCreation"));
    e.dateModification = ValeurLigne::dateRequise(ligne, QStringLiteral("dateModification"));
    return e;
}

QVariantMap Etablissement::toMap() const {
    QVariantMap m;
    // An absent id leaves the key out, as an insert needs in order to obtain a new one.
    if (id) {
        m.insert(QStringLiteral("id"), *id);
    }
    m.insert(QStringLiteral("uuid"), uuid);
    m.insert(QStringLiteral("entrepriseId"), entrepriseId);
    // A code typed as " dla1 " is stored as "DLA1". Only the map receives this form; the member
    // keeps the typed text.
    m.insert(QStringLiteral("code"), code.trimmed().toUpper());
    m.insert(QStringLiteral("nom"), TexteSaisi::nettoyer(nom, TexteSaisi::Genre::Nom));
    m.insert(QStringLiteral("adresse"), TexteSaisi::nettoyer(adresse, TexteSaisi::Genre::Note));
    m.insert(QStringLiteral("telephone"), TexteSaisi::nettoyer(telephone, TexteSaisi::Genre::Reference));
    m.insert(QStringLiteral("email"), TexteSaisi::nettoyer(email, TexteSaisi::Genre::Nom));
    m.insert(QStringLiteral("responsable"), TexteSaisi::nettoyer(responsable, TexteSaisi::Genre::Nom));
    m.insert(QStringLiteral("principal"), principal ? 1 : 0);
    m.insert(QStringLiteral("actif"), actif ? 1 : 0);
    m.insert(QStringLiteral("dateCreation"), DateIso::local(dateCreation));
    m.insert(QStringLiteral("dateModification"), DateIso::local(dateModification));
    return m;
}

} // namespace zelvan
