/*
 * Converts an enterprise between its in-memory struct and a database row, and picks the name to
 * display. Reading goes column by column through ValeurLigne, which separates required values from
 * those with a fallback; writing cleans the texts on the way out, so the stored row can differ
 * from the struct it came from. Callers that need the stored form therefore read the row back
 * through fromMap. The column keys must stay the same in both directions.
 */
#include "core/entreprise.h"

#include "core/date_iso.h"
#include "core/texte_saisi.h"
#include "core/valeur_ligne.h"

namespace zelvan {

// A trade name of "  Soleil " gives "Soleil", while one made only of spaces counts as absent and
// gives the legal name, untrimmed. With both blank the result is blank too; nothing is thrown.
QString Entreprise::nomAffiche() const {
    const QString commercial = nomCommercial.trimmed();
    return commercial.isEmpty() ? raisonSociale : commercial;
}

Entreprise Entreprise::fromMap(const QVariantMap& ligne) {
    Entreprise e;
    e.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    e.uuid = ValeurLigne::texteRequis(ligne, QStringLiteral("uuid"));
    e.raisonSociale = ValeurLigne::texte(ligne, QStringLiteral("raisonSociale"));
    e.nomCommercial = ValeurLigne::texte(ligne, QStringLiteral("nomCommercial"));
    e.niu = ValeurLigne::texte(ligne, QStringLiteral("niu"));
    e.rccm = ValeurLigne::texte(ligne, QStringLiteral("rccm"));
    e.telephone = ValeurLigne::texte(ligne, QStringLiteral("telephone"));
    e.email = ValeurLigne::texte(ligne, QStringLiteral("email"));
    e.siteWeb = ValeurLigne::texte(ligne, QStringLiteral("siteWeb"));
    e.adresse = ValeurLigne::texte(ligne, QStringLiteral("adresse"));
    e.ville = ValeurLigne::texte(ligne, QStringLiteral("ville"));
    // The third argument is the fallback for country, currency and time zone. It repeats the
    // member initialisers in the header, so change both together, or a row read without these
    // columns would differ from a freshly built Entreprise.
    e.pays = ValeurLigne::texte(ligne, QStringLiteral("pays"), QStringLiteral("Cameroun"));
    e.devise = ValeurLigne::texte(ligne, QStringLiteral("devise"), QStringLiteral("FCFA"));
    e.fuseauHoraire =
        ValeurLigne::texte(ligne, QStringLiteral("fuseauHoraire"), QStringLiteral("Africa/Douala"));
    e.logoPath = ValeurLigne::texte(ligne, QStringLiteral("logoPath"));
    e.actif = ValeurLigne::drapeau(ligne, QStringLiteral("actif"), true);
    e.dateCreation = ValeurLigne::dateRequise(ligne, QStringLiteral("dateCreation"));
    e.dateModification = ValeurLigne::dateRequise(ligne, QStringLiteral("dateModification"));
    return e;
}

// Works on a const object: the cleaning goes into the map only, and the struct keeps its texts as
// typed.
QVariantMap Entreprise::toMap() const {
    QVariantMap m;
    // Without an id the key is left out of the map rather than set to null, which lets an insert
    // obtain a new id from the database.
    if (id) {
        m.insert(QStringLiteral("id"), *id);
    }
    m.insert(QStringLiteral("uuid"), uuid);
    m.insert(QStringLiteral("raisonSociale"), TexteSaisi::nettoyer(raisonSociale, TexteSaisi::Genre::Nom));
    m.insert(QStringLiteral("nomCommercial"), TexteSaisi::nettoyer(nomCommercial, TexteSaisi::Genre::Nom));
    m.insert(QStringLiteral("niu"), TexteSaisi::nettoyer(niu, TexteSaisi::Genre::Reference));
    m.insert(QStringLiteral("rccm"), TexteSaisi::nettoyer(rccm, TexteSaisi::Genre::Reference));
    m.insert(QStringLiteral("telephone"), TexteSaisi::nettoyer(telephone, TexteSaisi::Genre::Reference));
    m.insert(QStringLiteral("email"), TexteSaisi::nettoyer(email, TexteSaisi::Genre::Nom));
    m.insert(QStringLiteral("siteWeb"), TexteSaisi::nettoyer(siteWeb, TexteSaisi::Genre::Nom));
    m.insert(QStringLiteral("adresse"), TexteSaisi::nettoyer(adresse, TexteSaisi::Genre::Note));
    m.insert(QStringLiteral("ville"), TexteSaisi::nettoyer(ville, TexteSaisi::Genre::Nom));
    m.insert(QStringLiteral("pays"), TexteSaisi::nettoyer(pays, TexteSaisi::Genre::Nom));
    m.insert(QStringLiteral("devise"), devise.trimmed());
    m.insert(QStringLiteral("fuseauHoraire"), fuseauHoraire.trimmed());
    m.insert(QStringLiteral("logoPath"), logoPath);
    // Stored as the integer 1 or 0; the edit method of the service compares the stored value with
    // 1 to detect a change of state.
    m.insert(QStringLiteral("actif"), actif ? 1 : 0);
    m.insert(QStringLiteral("dateCreation"), DateIso::local(dateCreation));
    m.insert(QStringLiteral("dateModification"), DateIso::local(dateModification));
    return m;
}

} // namespace zelvan
