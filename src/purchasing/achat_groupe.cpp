#include "purchasing/achat_groupe.h"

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

AchatGroupe AchatGroupe::fromMap(const QVariantMap& ligne) {
    AchatGroupe a;
    a.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    a.dateAchat = ValeurLigne::texte(ligne, QStringLiteral("dateAchat"));
    a.montantTotal = decimal(ligne, QStringLiteral("montantTotal"));
    a.nombreArticles = decimal(ligne, QStringLiteral("nombreArticles"));
    a.fournisseurNom = ValeurLigne::texteOptionnel(ligne, QStringLiteral("fournisseurNom"));
    a.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    return a;
}

} // namespace zelvan
