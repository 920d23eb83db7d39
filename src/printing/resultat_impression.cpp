/*
 * Converts print statuses to text and back through one table, searched from the top in both
 * directions, so that the two conversions cannot disagree.
 */
#include "printing/resultat_impression.h"

#include <array>
#include <utility>

namespace zelvan::StatutsImpression {

namespace {
// These spellings are what stored statuses are read back by, with case significant: changing one
// makes older entries read as `erreurImpression`. A new status needs a row here and a larger array
// size, or `nom` gives it the name of `erreurImpression`.
const std::array<std::pair<StatutImpression, const char*>, 9> kNoms{{
    {StatutImpression::succes, "succes"},
    {StatutImpression::annulee, "annulee"},
    {StatutImpression::imprimanteAbsente, "imprimanteAbsente"},
    {StatutImpression::nonConfiguree, "nonConfiguree"},
    {StatutImpression::permissionRefusee, "permissionRefusee"},
    {StatutImpression::connexionImpossible, "connexionImpossible"},
    {StatutImpression::erreurPreparation, "erreurPreparation"},
    {StatutImpression::erreurImpression, "erreurImpression"},
    {StatutImpression::nonSupportee, "nonSupportee"},
}};
} // namespace

QString nom(StatutImpression statut) {
    for (const auto& [valeur, texte] : kNoms) {
        if (valeur == statut) {
            return QString::fromLatin1(texte);
        }
    }
    return QStringLiteral("erreurImpression");
}

StatutImpression depuisNom(const QString& texte) {
    for (const auto& [valeur, nomValeur] : kNoms) {
        if (texte == QLatin1String(nomValeur)) {
            return valeur;
        }
    }
    return StatutImpression::erreurImpression;
}

} // namespace zelvan::StatutsImpression
