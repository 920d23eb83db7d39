#include "purchasing/achat_groupe.h"

#include "core/valeur_ligne.h"

namespace zelvan {

AchatGroupe AchatGroupe::fromMap(const QVariantMap& ligne) {
    AchatGroupe a;
    a.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    a.dateAchat = ValeurLigne::texte(ligne, QStringLiteral("dateAchat"));
    a.montantTotal = ValeurLigne::decimal(ligne, QStringLiteral("montantTotal"));
    a.nombreArticles = ValeurLigne::decimal(ligne, QStringLiteral("nombreArticles"));
    a.fournisseurNom = ValeurLigne::texteOptionnel(ligne, QStringLiteral("fournisseurNom"));
    a.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    return a;
}

} // namespace zelvan
