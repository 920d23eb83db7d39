/*
 * Maps each connection type to its stored name and its display label, and reads the stored name
 * back.
 */
#include "printing/type_connexion_imprimante.h"

namespace zelvan::TypesConnexionImprimante {

QString nom(TypeConnexionImprimante type) {
    // There is no default case, so a compiler can warn when a new value is left out.
    switch (type) {
    case TypeConnexionImprimante::bluetooth:
        return QStringLiteral("bluetooth");
    case TypeConnexionImprimante::usb:
        return QStringLiteral("usb");
    case TypeConnexionImprimante::reseau:
        return QStringLiteral("reseau");
    case TypeConnexionImprimante::aucune:
        break;
    }
    return QStringLiteral("aucune");
}

TypeConnexionImprimante depuisNom(const QString& valeur) {
    // Comparing with nom keeps reading and writing in step. The match is exact: "usb" is found,
    // "USB" gives aucune. A new type must be added to this list too, or its stored name reads back
    // as aucune.
    for (const auto type : {TypeConnexionImprimante::bluetooth, TypeConnexionImprimante::usb,
                            TypeConnexionImprimante::reseau}) {
        if (valeur == nom(type)) {
            return type;
        }
    }
    return TypeConnexionImprimante::aucune;
}

QString libelle(TypeConnexionImprimante type) {
    switch (type) {
    case TypeConnexionImprimante::bluetooth:
        return QStringLiteral("Bluetooth");
    case TypeConnexionImprimante::usb:
        return QStringLiteral("USB");
    case TypeConnexionImprimante::reseau:
        return QStringLiteral("Réseau Wi-Fi");
    case TypeConnexionImprimante::aucune:
        break;
    }
    return QStringLiteral("Non configurée");
}

QList<TypeConnexionImprimante> proposes() {
    return {TypeConnexionImprimante::bluetooth, TypeConnexionImprimante::reseau,
            TypeConnexionImprimante::usb};
}

} // namespace zelvan::TypesConnexionImprimante
