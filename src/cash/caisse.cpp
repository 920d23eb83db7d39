#include "cash/caisse.h"

#include "cash/valeurs_requises.h"

namespace zelvan {

using namespace caisse_lecture;

Caisse Caisse::fromMap(const QVariantMap& ligne)
{
    Caisse c;
    c.id = entierOptionnel(ligne, QStringLiteral("id"));
    c.dateOuverture = texteRequis(ligne, QStringLiteral("dateOuverture"));
    c.dateFermeture = texteOptionnel(ligne, QStringLiteral("dateFermeture"));
    c.fondInitial = decimalRequis(ligne, QStringLiteral("fondInitial"));
    c.fondTheorique = decimalRequis(ligne, QStringLiteral("fondTheorique"));
    c.fondCompte = decimalOptionnel(ligne, QStringLiteral("fondCompte"));
    c.ecart = decimalRequis(ligne, QStringLiteral("ecart"));
    c.statut = texteRequis(ligne, QStringLiteral("statut"));
    c.devise = texteOuDefaut(ligne, QStringLiteral("devise"), QStringLiteral("FCFA"));
    c.utilisateurId = entierOptionnel(ligne, QStringLiteral("utilisateurId"));
    c.utilisateurNom = texteOuDefaut(ligne, QStringLiteral("utilisateurNom"), QString());
    c.observation = texteOuDefaut(ligne, QStringLiteral("observation"), QString());
    c.entrepriseId = entierRequis(ligne, QStringLiteral("entrepriseId"));
    c.etablissementId = entierOptionnel(ligne, QStringLiteral("etablissementId"));
    return c;
}

} // namespace zelvan
