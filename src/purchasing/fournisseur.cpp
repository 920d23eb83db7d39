/*
 * Converts a supplier between its record and the map form used for database rows. Reading goes
 * through the strict readers, so a value of the wrong kind fails instead of being coerced, and
 * writing produces the same ten keys that reading expects. A key added to one direction has to be
 * added to the other and to the key list.
 */
#include "purchasing/fournisseur.h"

#include "core/valeur_ligne.h"

namespace zelvan {

using Stricte = ValeurLigne::Stricte;

// The name and the creation date are plain strings in the record, so an absent value becomes an
// empty string; the other texts keep the difference between absent and empty.
Fournisseur Fournisseur::fromMap(const QVariantMap& ligne) {
    Fournisseur f;
    f.id = Stricte::entierOptionnel(ligne, QStringLiteral("id"));
    f.nom = Stricte::texteOptionnel(ligne, QStringLiteral("nom")).value_or(QString());
    f.contactPrincipal = Stricte::texteOptionnel(ligne, QStringLiteral("contactPrincipal"));
    f.telephone = Stricte::texteOptionnel(ligne, QStringLiteral("telephone"));
    f.whatsapp = Stricte::texteOptionnel(ligne, QStringLiteral("whatsapp"));
    f.email = Stricte::texteOptionnel(ligne, QStringLiteral("email"));
    f.adresse = Stricte::texteOptionnel(ligne, QStringLiteral("adresse"));
    f.observations = Stricte::texteOptionnel(ligne, QStringLiteral("observations"));
    f.dateCreation = Stricte::texteOptionnel(ligne, QStringLiteral("dateCreation")).value_or(QString());
    f.dateModification = Stricte::texteOptionnel(ligne, QStringLiteral("dateModification"));
    return f;
}

// A QVariantMap iterates in key order, so the record's own order is held by this list. It is built
// on the first call and shared afterwards.
const QStringList& Fournisseur::champs() {
    static const QStringList liste{QStringLiteral("id"),
                                   QStringLiteral("nom"),
                                   QStringLiteral("contactPrincipal"),
                                   QStringLiteral("telephone"),
                                   QStringLiteral("whatsapp"),
                                   QStringLiteral("email"),
                                   QStringLiteral("adresse"),
                                   QStringLiteral("observations"),
                                   QStringLiteral("dateCreation"),
                                   QStringLiteral("dateModification")};
    return liste;
}

// Absent optionals are written as nulls and not left out, so the ten keys are present whatever the
// record holds.
QVariantMap Fournisseur::toMap() const {
    return {{QStringLiteral("id"), ValeurLigne::ouNull(id)},
            {QStringLiteral("nom"), nom},
            {QStringLiteral("contactPrincipal"), ValeurLigne::ouNull(contactPrincipal)},
            {QStringLiteral("telephone"), ValeurLigne::ouNull(telephone)},
            {QStringLiteral("whatsapp"), ValeurLigne::ouNull(whatsapp)},
            {QStringLiteral("email"), ValeurLigne::ouNull(email)},
            {QStringLiteral("adresse"), ValeurLigne::ouNull(adresse)},
            {QStringLiteral("observations"), ValeurLigne::ouNull(observations)},
            {QStringLiteral("dateCreation"), dateCreation},
            {QStringLiteral("dateModification"), ValeurLigne::ouNull(dateModification)}};
}

} // namespace zelvan
