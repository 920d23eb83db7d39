#include "cash/mouvement_caisse.h"

#include "cash/valeurs_requises.h"

namespace zelvan {

using namespace caisse_lecture;

MouvementCaisse MouvementCaisse::fromMap(const QVariantMap& ligne)
{
    MouvementCaisse m;
    m.id = entierOptionnel(ligne, QStringLiteral("id"));
    m.caisseId = entierRequis(ligne, QStringLiteral("caisseId"));
    m.dateMouvement = texteRequis(ligne, QStringLiteral("dateMouvement"));
    m.type = texteRequis(ligne, QStringLiteral("type"));
    m.montant = decimalRequis(ligne, QStringLiteral("montant"));
    m.soldeApres = decimalRequis(ligne, QStringLiteral("soldeApres"));
    m.reference = texteOptionnel(ligne, QStringLiteral("reference"));
    m.description = texteOuDefaut(ligne, QStringLiteral("description"), QString());
    m.origine = texteOuDefaut(ligne, QStringLiteral("origine"), QString());
    m.utilisateurId = entierOptionnel(ligne, QStringLiteral("utilisateurId"));
    m.utilisateurNom = texteOuDefaut(ligne, QStringLiteral("utilisateurNom"), QString());
    m.entrepriseId = entierRequis(ligne, QStringLiteral("entrepriseId"));
    m.etablissementId = entierOptionnel(ligne, QStringLiteral("etablissementId"));
    return m;
}

} // namespace zelvan
