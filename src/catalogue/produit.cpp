/*
 * Builds a product from a map or from a database row, and turns it back into a map. Both readings
 * go through `construire`, which asks for values by index, so the order of `champs`, the indexes
 * in `construire` and the SELECT list of `colonnesLigne` form one contract and must change
 * together. Required texts and numbers throw when their type is wrong, while several other fields
 * fall back to a default.
 */
#include "catalogue/produit.h"

#include "core/database_executor.h"
#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"

#include <QStringList>

namespace zelvan {

namespace {

// The type itself is checked, so a number or an invalid value is refused rather than converted to
// text.
QString texteExige(const QVariant& v, const char* champ) {
    if (v.typeId() != QMetaType::QString) {
        throw ArgumentError(
            QStringLiteral("Le champ %1 du produit doit être un texte.").arg(QLatin1String(champ)));
    }
    return v.toString();
}

double nombreExige(const QVariant& v, const char* champ) {
    if (!ValeurLigne::estNombre(v)) {
        throw ArgumentError(
            QStringLiteral("Le champ %1 du produit doit être un nombre.").arg(QLatin1String(champ)));
    }
    return v.toDouble();
}

// "Made whole" then compared with 1: 1.0 and 1 count, NULL and 0 do not.
bool estUn(const QVariant& v) {
    const auto entier = ValeurLigne::entierDe(v);
    return entier && *entier == 1;
}

// The columns read, in the order `construire` asks for them: the record's fields, then the
// old `image` column that an empty `imagePath` falls back to.
const QStringList& colonnesLues() {
    static const QStringList noms = Produit::champs() + QStringList{QStringLiteral("image")};
    return noms;
}

// One reading for a map and for a row taken by position: `valeur(i)` is the value of
// column i of `colonnesLues`, null when absent.
template <typename Valeur> Produit construire(const Valeur& valeur) {
    Produit p;
    p.id = ValeurLigne::entierDe(valeur(0));
    p.nom = texteExige(valeur(1), "nom");
    p.categorie = texteExige(valeur(2), "categorie");
    p.prixAchat = nombreExige(valeur(3), "prixAchat");
    p.prixVente = nombreExige(valeur(4), "prixVente");
    p.stock = nombreExige(valeur(5), "stock");
    p.codeBarres = ValeurLigne::texteDe(valeur(6));
    // Index 17 is `image`, just after the seventeen fields numbered 0 to 16; a field added to
    // `champs` moves it.
    p.imagePath = ValeurLigne::texteOptionnelDe(valeur(7)).value_or(ValeurLigne::texteDe(valeur(17)));
    p.stockMinimum = ValeurLigne::entierDe(valeur(8)).value_or(0);
    p.stockMaximum = ValeurLigne::entierDe(valeur(9)).value_or(0);
    p.actif = ValeurLigne::drapeauDe(valeur(10), true);
    p.unite = ValeurLigne::texteDe(valeur(11));
    p.marque = ValeurLigne::texteDe(valeur(12));
    p.emplacement = ValeurLigne::texteDe(valeur(13));
    p.suiviLots = estUn(valeur(14));
    p.venteDemiUnite = estUn(valeur(15));
    // Kept optional, unlike the minimum and maximum: an absent count must not become 0, which
    // would read as a real stock of zero half units.
    p.stockX2 = ValeurLigne::entierDe(valeur(16));
    return p;
}

} // namespace

// The position of each name is its index in `construire`. Swapping two names here would silently
// swap two columns of the same type, such as `prixAchat` and `prixVente`.
const QStringList& Produit::champs() {
    static const QStringList noms{QStringLiteral("id"),           QStringLiteral("nom"),
                                  QStringLiteral("categorie"),    QStringLiteral("prixAchat"),
                                  QStringLiteral("prixVente"),    QStringLiteral("stock"),
                                  QStringLiteral("codeBarres"),   QStringLiteral("imagePath"),
                                  QStringLiteral("stockMinimum"), QStringLiteral("stockMaximum"),
                                  QStringLiteral("actif"),        QStringLiteral("unite"),
                                  QStringLiteral("marque"),       QStringLiteral("emplacement"),
                                  QStringLiteral("suiviLots"),    QStringLiteral("venteDemiUnite"),
                                  QStringLiteral("stockX2")};
    return noms;
}

// A key the map lacks yields an invalid QVariant, so a map without `nom` throws, whereas one
// without `stockMinimum` gives 0.
Produit Produit::fromMap(const QVariantMap& ligne) {
    const QStringList& noms = colonnesLues();
    return construire([&](int i) { return ligne.value(noms.at(i)); });
}

const QString& Produit::colonnesLigne() {
    static const QString liste = colonnesLues().join(QStringLiteral(", "));
    return liste;
}

Produit Produit::depuisLigne(const SqlRowView& ligne) {
    return construire([&](int i) { return ligne.value(i); });
}

// Absent optionals keep their key with a null value, so a writer that builds its column list from
// the keys still covers them.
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
