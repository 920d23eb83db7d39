/*
 * Converts one `codes_produits` row between its column map and the typed CodeProduit. fromMap
 * reads the columns through ValeurLigne, with defaults where a value may be missing; toMap writes
 * the same column names back, flags as 1 or 0 and the two change dates as text. The round trip is
 * not exact: a creation or change date that fell back to the epoch is written back as that epoch.
 */
#include "catalogue/code_produit.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

namespace {
// A fixed fallback, rather than the current time, makes repeated reads of the same row give equal
// values.
QDateTime dateOuEpoque(const QVariantMap& ligne, const QString& cle) {
    if (const auto date = ValeurLigne::dateOptionnelle(ligne, cle)) {
        return *date;
    }
    // No time zone is given, so this is midnight in local time, not in UTC.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}
} // namespace

CodeProduit CodeProduit::fromMap(const QVariantMap& ligne) {
    CodeProduit c;
    c.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    c.entrepriseId = ValeurLigne::entierRequis(ligne, QStringLiteral("entrepriseId"));
    c.etablissementId = ValeurLigne::entierRequis(ligne, QStringLiteral("etablissementId"));
    c.produitId = ValeurLigne::entierRequis(ligne, QStringLiteral("produitId"));
    c.code = ValeurLigne::texte(ligne, QStringLiteral("code"));
    c.codeNormalise = ValeurLigne::texteOptionnel(ligne, QStringLiteral("codeNormalise"));
    // The fallbacks here and for the source and the two flags match the member defaults of the
    // struct, so keep both in step.
    c.typeCode = ValeurLigne::texte(ligne, QStringLiteral("typeCode"), QStringLiteral("AUTRE"));
    c.estPrincipal = ValeurLigne::drapeau(ligne, QStringLiteral("estPrincipal"), false);
    c.source = ValeurLigne::texte(ligne, QStringLiteral("source"), QStringLiteral("MANUEL"));
    c.actif = ValeurLigne::drapeau(ligne, QStringLiteral("actif"), true);
    c.dateCreation = dateOuEpoque(ligne, QStringLiteral("dateCreation"));
    c.dateModification = dateOuEpoque(ligne, QStringLiteral("dateModification"));
    c.utilisateurCreationId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("utilisateurCreationId"));
    c.dateDerniereUtilisation =
        ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateDerniereUtilisation"));
    c.nombreUtilisations =
        ValeurLigne::entierOptionnel(ligne, QStringLiteral("nombreUtilisations")).value_or(0);
    return c;
}

QVariantMap CodeProduit::toMap() const {
    QVariantMap m;
    // An absent id leaves the key out instead of writing null, so an insert built from this map
    // lets the database choose it.
    if (id) {
        m.insert(QStringLiteral("id"), *id);
    }
    m.insert(QStringLiteral("entrepriseId"), entrepriseId);
    m.insert(QStringLiteral("etablissementId"), etablissementId);
    m.insert(QStringLiteral("produitId"), produitId);
    m.insert(QStringLiteral("code"), code);
    // Unlike `id`, the other optional columns keep their key when empty.
    m.insert(QStringLiteral("codeNormalise"), ValeurLigne::ouNull(codeNormalise));
    m.insert(QStringLiteral("typeCode"), typeCode);
    m.insert(QStringLiteral("estPrincipal"), estPrincipal ? 1 : 0);
    m.insert(QStringLiteral("source"), source);
    m.insert(QStringLiteral("actif"), actif ? 1 : 0);
    m.insert(QStringLiteral("dateCreation"), DateIso::local(dateCreation));
    m.insert(QStringLiteral("dateModification"), DateIso::local(dateModification));
    m.insert(QStringLiteral("utilisateurCreationId"), ValeurLigne::ouNull(utilisateurCreationId));
    m.insert(QStringLiteral("dateDerniereUtilisation"), ValeurLigne::ouNull(dateDerniereUtilisation));
    m.insert(QStringLiteral("nombreUtilisations"), nombreUtilisations);
    return m;
}

} // namespace zelvan
