/*
 * Moves one inventory line between three forms: the struct, a map keyed by column name and a
 * database row read by position. Both readers keep null apart from zero in the optional fields, so
 * a line not yet counted is never taken for one counted at 0, and both put the same fixed day in
 * place of a date they cannot read. The reader by position relies on the column list kept beside
 * it, so the two change together. Written back to a map, an empty optional becomes null again.
 */
#include "inventory/detail_inventaire.h"

#include "core/database_executor.h"
#include "core/date_iso.h"
#include "core/zelvan_exception.h"

namespace zelvan {

namespace {

QDateTime epoque() {
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// The flag carries the null state of the variant, which `toString()` loses by turning null into an
// empty text.
QDateTime dateOuEpoque(const QString& texte, bool absent) {
    if (!absent) {
        if (const auto lue = DateIso::lire(texte))
            return *lue;
    }
    return epoque();
}

// The reader belongs to the caller and is passed by reference, so what it holds from one row is
// still there for the next.
QDateTime dateOuEpoque(LecteurDateIso& lecteur, const SqlRowView& l, int colonne) {
    if (!l.isNull(colonne)) {
        if (const auto lue = lecteur.lire(l.text(colonne)))
            return *lue;
    }
    return epoque();
}

std::optional<double> reelOuRien(const QVariant& valeur) {
    return valeur.isNull() ? std::nullopt : std::optional<double>(valeur.toDouble());
}

std::optional<QString> texteOuRien(const QVariant& valeur) {
    return valeur.isNull() ? std::nullopt : std::optional<QString>(valeur.toString());
}

// An empty optional gives an invalid QVariant, whose `isNull()` is true, so `fromMap` reads it
// back as nothing.
template <typename T> QVariant versVariant(const std::optional<T>& v) {
    return v ? QVariant(*v) : QVariant();
}

// A key missing from the map counts as null too, since `value()` then returns an invalid variant.
qint64 requis(const QVariant& valeur, const char* nom) {
    if (valeur.isNull())
        throw ArgumentError(QStringLiteral("Champ obligatoire absent : %1").arg(QLatin1String(nom)));
    return valeur.toLongLong();
}

} // namespace

DetailInventaire DetailInventaire::fromMap(const QVariantMap& ligne) {
    DetailInventaire d;
    const QVariant id = ligne.value(QStringLiteral("id"));
    if (!id.isNull())
        d.id = id.toLongLong();
    d.inventaireId = requis(ligne.value(QStringLiteral("inventaireId")), "inventaireId");
    d.produitId = requis(ligne.value(QStringLiteral("produitId")), "produitId");
    d.produitNom = ligne.value(QStringLiteral("produitNom")).toString();
    d.unite = texteOuRien(ligne.value(QStringLiteral("unite")));
    d.stockTheorique = ligne.value(QStringLiteral("stockTheorique")).toDouble();
    d.stockPhysique = reelOuRien(ligne.value(QStringLiteral("stockPhysique")));
    d.ecart = reelOuRien(ligne.value(QStringLiteral("ecart")));
    d.observation = texteOuRien(ligne.value(QStringLiteral("observation")));
    const QVariant creation = ligne.value(QStringLiteral("dateCreation"));
    const QVariant modification = ligne.value(QStringLiteral("dateModification"));
    d.dateCreation = dateOuEpoque(creation.toString(), creation.isNull());
    d.dateModification = dateOuEpoque(modification.toString(), modification.isNull());
    return d;
}

// The columns carry the alias `d`, which the query must give to the table. The text is built once,
// and the reference stays valid while the program runs.
const QString& DetailInventaire::colonnes() {
    static const QString c = QStringLiteral("d.id, d.inventaireId, d.produitId, d.produitNom, d.unite, "
                                            "d.stockTheorique, d.stockPhysique, d.ecart, "
                                            "d.observation, d.dateCreation, d.dateModification");
    return c;
}

DetailInventaire DetailInventaire::depuisLigne(const SqlRowView& l, DatesLues& dates) {
    // Read by position: a list of thousands of lines would otherwise build a map per row.
    DetailInventaire d;
    // Index 0 is the id and index 10 the modification date; a column inserted in `colonnes()`
    // shifts each index after it.
    if (!l.isNull(0))
        d.id = l.integer(0);
    d.inventaireId = l.integer(1);
    d.produitId = l.integer(2);
    d.produitNom = l.text(3);
    if (!l.isNull(4))
        d.unite = l.text(4);
    d.stockTheorique = l.real(5);
    if (!l.isNull(6))
        d.stockPhysique = l.real(6);
    if (!l.isNull(7))
        d.ecart = l.real(7);
    if (!l.isNull(8))
        d.observation = l.text(8);
    d.dateCreation = dateOuEpoque(dates.creation, l, 9);
    d.dateModification = dateOuEpoque(dates.modification, l, 10);
    return d;
}

QVariantMap DetailInventaire::toMap() const {
    return {{QStringLiteral("id"), versVariant(id)},
            {QStringLiteral("inventaireId"), inventaireId},
            {QStringLiteral("produitId"), produitId},
            {QStringLiteral("produitNom"), produitNom},
            {QStringLiteral("unite"), versVariant(unite)},
            {QStringLiteral("stockTheorique"), stockTheorique},
            {QStringLiteral("stockPhysique"), versVariant(stockPhysique)},
            {QStringLiteral("ecart"), versVariant(ecart)},
            {QStringLiteral("observation"), versVariant(observation)},
            {QStringLiteral("dateCreation"), DateIso::local(dateCreation)},
            {QStringLiteral("dateModification"), DateIso::local(dateModification)}};
}

// Nothing means "keep", so a copy cannot bring a counted line back to uncounted. The difference is
// not worked out from the new count: a caller who changes one passes the other as well.
DetailInventaire DetailInventaire::copyWith(std::optional<qint64> nouvelId,
                                            std::optional<double> nouveauStockPhysique,
                                            std::optional<double> nouvelEcart,
                                            std::optional<QString> nouvelleObservation,
                                            const QDateTime& nouvelleModification) const {
    DetailInventaire copie = *this;
    if (nouvelId)
        copie.id = nouvelId;
    if (nouveauStockPhysique)
        copie.stockPhysique = nouveauStockPhysique;
    if (nouvelEcart)
        copie.ecart = nouvelEcart;
    if (nouvelleObservation)
        copie.observation = nouvelleObservation;
    // An invalid date plays the part that an empty optional plays above.
    if (nouvelleModification.isValid())
        copie.dateModification = nouvelleModification;
    return copie;
}

} // namespace zelvan
