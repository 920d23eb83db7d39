/*
 * Turns one row of the caisses table into a Caisse, reading each column by name through the strict
 * reader and giving defaults only to some optional columns.
 */
#include "cash/caisse.h"

#include "core/valeur_ligne.h"

namespace zelvan {

using L = ValeurLigne::Stricte;

Caisse Caisse::fromMap(const QVariantMap& ligne) {
    Caisse c;
    // A row without an id still converts, so code that needs the id tests it before dereferencing.
    c.id = L::entierOptionnel(ligne, QStringLiteral("id"));
    c.dateOuverture = L::texteRequis(ligne, QStringLiteral("dateOuverture"));
    c.dateFermeture = L::texteOptionnel(ligne, QStringLiteral("dateFermeture"));
    c.fondInitial = L::decimalRequis(ligne, QStringLiteral("fondInitial"));
    c.fondTheorique = L::decimalRequis(ligne, QStringLiteral("fondTheorique"));
    // Empty means the drawer has not been counted yet, which is different from a count of 0.
    c.fondCompte = L::decimalOptionnel(ligne, QStringLiteral("fondCompte"));
    c.ecart = L::decimalRequis(ligne, QStringLiteral("ecart"));
    c.statut = L::texteRequis(ligne, QStringLiteral("statut"));
    c.devise = L::texteOptionnel(ligne, QStringLiteral("devise")).value_or(QStringLiteral("FCFA"));
    c.utilisateurId = L::entierOptionnel(ligne, QStringLiteral("utilisateurId"));
    // A missing name becomes an empty string, while a missing utilisateurId stays an empty
    // optional.
    c.utilisateurNom = L::texteOptionnel(ligne, QStringLiteral("utilisateurNom")).value_or(QString());
    c.observation = L::texteOptionnel(ligne, QStringLiteral("observation")).value_or(QString());
    c.entrepriseId = L::entierRequis(ligne, QStringLiteral("entrepriseId"));
    c.etablissementId = L::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    return c;
}

} // namespace zelvan
