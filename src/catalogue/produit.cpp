#include "catalogue/produit.h"

#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"

#include <QStringList>

namespace zelvan {

namespace {

QString texteExige(const QVariantMap& ligne, const QString& cle) {
    const auto v = ligne.value(cle);
    if (v.typeId() != QMetaType::QString) {
        throw ArgumentError(QStringLiteral("Le champ %1 du produit doit être un texte.").arg(cle));
    }
    return v.toString();
}

double nombreExige(const QVariantMap& ligne, const QString& cle) {
    const auto v = ligne.value(cle);
    if (!ValeurLigne::estNombre(v)) {
        throw ArgumentError(QStringLiteral("Le champ %1 du produit doit être un nombre.").arg(cle));
    }
    return v.toDouble();
}

// "Made whole" then compared with 1: 1.0 and 1 count, NULL and 0 do not.
bool estUn(const QVariantMap& ligne, const QString& cle) {
    const auto v = ValeurLigne::entierOptionnel(ligne, cle);
    return v && *v == 1;
}

} // namespace

const QStringList& Produit::champs() {
    static const QStringList noms{
        QStringLiteral("id"),           QStringLiteral("nom"),          QStringLiteral("categorie"),
        QStringLiteral("prixAchat"),    QStringLiteral("prixVente"),    QStringLiteral("stock"),
        QStringLiteral("codeBarres"),   QStringLiteral("imagePath"),    QStringLiteral("stockMinimum"),
        QStringLiteral("stockMaximum"), QStringLiteral("actif"),        QStringLiteral("unite"),
        QStringLiteral("marque"),       QStringLiteral("emplacement"),  QStringLiteral("suiviLots"),
        QStringLiteral("venteDemiUnite"), QStringLiteral("stockX2")};
    return noms;
}

Produit Produit::fromMap(const QVariantMap& ligne) {
    Produit p;
    p.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    p.nom = texteExige(ligne, QStringLiteral("nom"));
    p.categorie = texteExige(ligne, QStringLiteral("categorie"));
    p.prixAchat = nombreExige(ligne, QStringLiteral("prixAchat"));
    p.prixVente = nombreExige(ligne, QStringLiteral("prixVente"));
    p.stock = nombreExige(ligne, QStringLiteral("stock"));
    p.codeBarres = ValeurLigne::texte(ligne, QStringLiteral("codeBarres"));
    p.imagePath = ValeurLigne::texteOptionnel(ligne, QStringLiteral("imagePath"))
                      .value_or(ValeurLigne::texte(ligne, QStringLiteral("image")));
    p.stockMinimum = ValeurLigne::entierOptionnel(ligne, QStringLiteral("stockMinimum")).value_or(0);
    p.stockMaximum = ValeurLigne::entierOptionnel(ligne, QStringLiteral("stockMaximum")).value_or(0);
    p.actif = ValeurLigne::drapeau(ligne, QStringLiteral("actif"), true);
    p.unite = ValeurLigne::texte(ligne, QStringLiteral("unite"));
    p.marque = ValeurLigne::texte(ligne, QStringLiteral("marque"));
    p.emplacement = ValeurLigne::texte(ligne, QStringLiteral("emplacement"));
    p.suiviLots = estUn(ligne, QStringLiteral("suiviLots"));
    p.venteDemiUnite = estUn(ligne, QStringLiteral("venteDemiUnite"));
    p.stockX2 = ValeurLigne::entierOptionnel(ligne, QStringLiteral("stockX2"));
    return p;
}

QVariantMap Produit::toMap() const {
    return {
        {QStringLiteral("id"), ValeurLigne::ouNull(id)},
        {QStringLiteral("nom"), nom},
        {QStringLiteral("categorie"), categorie},
        {QStringLiteral("prixAchat"), prixAchat},
        {QStringLiteral("prixVente"), prixVente},
        {QStringLiteral("stock"), stock},
        {QStringLiteral("codeBarres"), codeBarres},
        {QStringLiteral("imagePath"), imagePath},
        {QStringLiteral("stockMinimum"), stockMinimum},
        {QStringLiteral("stockMaximum"), stockMaximum},
        {QStringLiteral("actif"), actif ? 1 : 0},
        {QStringLiteral("unite"), unite},
        {QStringLiteral("marque"), marque},
        {QStringLiteral("emplacement"), emplacement},
        {QStringLiteral("suiviLots"), suiviLots ? 1 : 0},
        {QStringLiteral("venteDemiUnite"), venteDemiUnite ? 1 : 0},
        {QStringLiteral("stockX2"), ValeurLigne::ouNull(stockX2)},
    };
}

} // namespace zelvan
