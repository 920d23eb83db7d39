/*
 * Builds label lines and label configurations for the tests, with defaults that a test overrides
 * where it matters. A configuration is usually made for a format and a size, then passed through
 * toutAfficher to switch its items on.
 */
#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/ligne_etiquette_produit.h"
#include "catalogue/produit.h"

#include <QList>
#include <QString>

namespace zelvan::test {

// A label line of a product named `nom` priced `prix`, in "Épicerie", sold by the "kg".
inline LigneEtiquetteProduit ligneEtiquette(const QString& code, const QString& type, int quantite,
                                            const QString& nom = QStringLiteral("Riz parfumé"),
                                            double prix = 12500) {
    LigneEtiquetteProduit l;
    // The product id is the same for all lines built here, so lines can be told apart by name,
    // code or price but not by id.
    l.produit.id = 1;
    l.produit.nom = nom;
    l.produit.prixVente = prix;
    l.produit.categorie = QStringLiteral("Épicerie");
    l.produit.unite = QStringLiteral("kg");
    l.code = code;
    l.typeCode = type;
    l.quantite = quantite;
    return l;
}

inline ConfigurationEtiquetteProduit configurationEtiquettes(const QString& format, const QString& taille,
                                                             int depart = 1) {
    // Starts from a default configuration and replaces these three values; the display switches
    // keep their defaults until toutAfficher is applied.
    return ConfigurationEtiquetteProduit().copyWith(
        {.format = format, .taille = taille, .positionDepart = depart});
}

// Every printed item on.
inline ConfigurationEtiquetteProduit toutAfficher(const ConfigurationEtiquetteProduit& c) {
    return c.copyWith({.afficherCommerce = true,
                       .afficherNomProduit = true,
                       .afficherPrix = true,
                       .afficherCategorie = true,
                       .afficherUnite = true,
                       .afficherDate = true});
}

} // namespace zelvan::test
