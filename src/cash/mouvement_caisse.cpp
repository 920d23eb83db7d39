/*
 * Builds a cash movement from one row of named columns through the strict readers, which refuse a
 * value of the wrong type.
 */
#include "cash/mouvement_caisse.h"

#include "core/valeur_ligne.h"

namespace zelvan {

using L = ValeurLigne::Stricte;

// The movement is filled locally and returned at the end, so a reader that throws leaves the
// caller no half-filled one.
MouvementCaisse MouvementCaisse::fromMap(const QVariantMap& ligne) {
    MouvementCaisse m;
    m.id = L::entierOptionnel(ligne, QStringLiteral("id"));
    m.caisseId = L::entierRequis(ligne, QStringLiteral("caisseId"));
    m.dateMouvement = L::texteRequis(ligne, QStringLiteral("dateMouvement"));
    m.type = L::texteRequis(ligne, QStringLiteral("type"));
    m.montant = L::decimalRequis(ligne, QStringLiteral("montant"));
    m.soldeApres = L::decimalRequis(ligne, QStringLiteral("soldeApres"));
    // An absent reference stays distinct from an empty one; the description, origin and user name
    // below merge both into an empty string.
    m.reference = L::texteOptionnel(ligne, QStringLiteral("reference"));
    m.description = L::texteOptionnel(ligne, QStringLiteral("description")).value_or(QString());
    m.origine = L::texteOptionnel(ligne, QStringLiteral("origine")).value_or(QString());
    m.utilisateurId = L::entierOptionnel(ligne, QStringLiteral("utilisateurId"));
    m.utilisateurNom = L::texteOptionnel(ligne, QStringLiteral("utilisateurNom")).value_or(QString());
    m.entrepriseId = L::entierRequis(ligne, QStringLiteral("entrepriseId"));
    m.etablissementId = L::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    return m;
}

} // namespace zelvan
