/*
 * Turns a database row, keyed by column name, into one purchase line by passing its values through
 * the tolerant readers of ValeurLigne.
 */
#include "purchasing/detail_achat.h"

#include "core/valeur_ligne.h"

namespace zelvan {

DetailAchat DetailAchat::fromMap(const QVariantMap& ligne) {
    DetailAchat d;
    // The line's own id stays optional, so a missing one remains distinguishable, whereas a
    // missing purchase or product id becomes 0. Code that receives the record must therefore read
    // 0 there as no link rather than as a real row.
    d.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    d.achatGroupeId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("achatGroupeId")).value_or(0);
    d.produitId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("produitId")).value_or(0);
    d.nomProduit = ValeurLigne::texte(ligne, QStringLiteral("nomProduit"));
    d.quantite = ValeurLigne::decimal(ligne, QStringLiteral("quantite"));
    d.prixAchatUnitaire = ValeurLigne::decimal(ligne, QStringLiteral("prixAchatUnitaire"));
    d.sousTotal = ValeurLigne::decimal(ligne, QStringLiteral("sousTotal"));
    d.ancienStock = ValeurLigne::decimal(ligne, QStringLiteral("ancienStock"));
    d.nouveauStock = ValeurLigne::decimal(ligne, QStringLiteral("nouveauStock"));
    d.ancienPrixAchat = ValeurLigne::decimal(ligne, QStringLiteral("ancienPrixAchat"));
    d.nouveauPrixAchatMoyen = ValeurLigne::decimal(ligne, QStringLiteral("nouveauPrixAchatMoyen"));
    d.imagePath = ValeurLigne::texte(ligne, QStringLiteral("imagePath"));
    return d;
}

} // namespace zelvan
