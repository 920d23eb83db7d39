/*
 * Builds an AchatGroupe from a row keyed by column name, leaving the conversion of the values to
 * ValeurLigne.
 */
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
    a.modePaiement = ValeurLigne::texteOptionnel(ligne, QStringLiteral("modePaiement"));
    a.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    // The valid status is handed over as the fallback, so a row without a status does not count as
    // cancelled in estAnnule.
    a.statut = ValeurLigne::texte(ligne, QStringLiteral("statut"), statutValide());
    a.dateAnnulation = ValeurLigne::texteOptionnel(ligne, QStringLiteral("dateAnnulation"));
    return a;
}

} // namespace zelvan
