/*
 * Makes changed copies of a label configuration and tells thermal formats from the others.
 */
#include "catalogue/configuration_etiquette_produit.h"

namespace zelvan {

ConfigurationEtiquetteProduit
ConfigurationEtiquetteProduit::copyWith(const ConfigurationEtiquetteProduit::Modifications& m) const {
    Champs c = m_champs;
    // An absent field falls back to the copied value: with only positionDepart set to 3, a format
    // of A4_3 stays A4_3. No value is checked here.
    c.format = m.format.value_or(c.format);
    c.taille = m.taille.value_or(c.taille);
    c.afficherCommerce = m.afficherCommerce.value_or(c.afficherCommerce);
    c.afficherNomProduit = m.afficherNomProduit.value_or(c.afficherNomProduit);
    c.afficherPrix = m.afficherPrix.value_or(c.afficherPrix);
    c.afficherCategorie = m.afficherCategorie.value_or(c.afficherCategorie);
    c.afficherUnite = m.afficherUnite.value_or(c.afficherUnite);
    c.afficherDate = m.afficherDate.value_or(c.afficherDate);
    c.positionDepart = m.positionDepart.value_or(c.positionDepart);
    return ConfigurationEtiquetteProduit(std::move(c));
}

bool ConfigurationEtiquetteProduit::estThermique(const QString& format) {
    // The match is exact and case-sensitive: thermique_58 would count as A4.
    return format == QLatin1String("THERMIQUE_58") || format == QLatin1String("THERMIQUE_80");
}

} // namespace zelvan
