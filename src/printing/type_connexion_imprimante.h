#pragma once

#include <QList>
#include <QString>

namespace zelvan {

// How a thermal printer is reached; stored by its value name.
enum class TypeConnexionImprimante { bluetooth, usb, reseau, aucune };

namespace TypesConnexionImprimante {
// "bluetooth", "usb", "reseau", "aucune".
QString nom(TypeConnexionImprimante type);
// The value of that name; `aucune` for a name that matches none.
TypeConnexionImprimante depuisNom(const QString& nom);
// The label shown on the pages and printed on the test page, the same in both languages.
QString libelle(TypeConnexionImprimante type);
// The types a user may choose, in the order of the form's drop-down.
QList<TypeConnexionImprimante> proposes();
} // namespace TypesConnexionImprimante

} // namespace zelvan
