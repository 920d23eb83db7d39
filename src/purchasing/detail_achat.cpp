#include "purchasing/detail_achat.h"

#include "core/valeur_ligne.h"

namespace zelvan {

namespace {
double decimal(const QVariantMap& ligne, const QString& cle) {
    const QVariant v = ligne.value(cle);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return v.isNull() || !ok ? 0.0 : d;
}
} // namespace

DetailAchat DetailAchat::fromMap(const QVariantMap& ligne) {
    DetailAchat d;
    d.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    d.achatGroupeId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("achatGroupeId")).value_or(0);
    d.produitId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("produitId")).value_or(0);
    d.nomProduit = ValeurLigne::texte(ligne, QStringLiteral("nomProduit"));
    d.quantite = decimal(ligne, QStringLiteral("quantite"));
    d.prixAchatUnitaire = decimal(ligne, QStringLiteral("prixAchatUnitaire"));
    d.sousTotal = decimal(ligne, QStringLiteral("sousTotal"));
    d.imagePath = ValeurLigne::texte(ligne, QStringLiteral("imagePath"));
    return d;
}

} // namespace zelvan
