/*
 * Converts a stock loss between its table row and its struct, in both directions. Reading passes
 * every column through a few helpers that separate what a loss can't do without from what may be
 * absent. Writing gives back a map under the same column names, which the recording service
 * adjusts before it inserts. The identifiers that exist only after an insert are added afterwards,
 * on a copy.
 */
#include "stock/perte_stock.h"

#include "core/argument_invalide_error.h"
#include "core/date_iso.h"

namespace zelvan {

namespace {

// Null stays absent instead of turning into 0, so a loss not yet linked to a movement can't be
// mistaken for one linked to movement 0.
std::optional<qint64> entierOptionnel(const QVariant& valeur) {
    if (!valeur.isValid() || valeur.isNull()) {
        return std::nullopt;
    }
    return valeur.toLongLong();
}

// The number is read as a double and then truncated, so a column holding 12.0 gives 12. Null is
// tested apart from the conversion, and both failures raise an error that names the column.
qint64 entierRequis(const QVariantMap& ligne, const QString& cle) {
    const QVariant valeur = ligne.value(cle);
    bool ok = false;
    const double nombre = valeur.toDouble(&ok);
    if (valeur.isNull() || !ok) {
        throw ArgumentInvalideError(QStringLiteral("La perte de stock n’a pas de %1.").arg(cle), cle, valeur);
    }
    return static_cast<qint64>(nombre);
}

QString texte(const QVariantMap& ligne, const QString& cle) {
    const QVariant valeur = ligne.value(cle);
    return valeur.isNull() ? QString() : valeur.toString();
}

QDateTime dateOuEpoque(const QVariant& valeur) {
    if (!valeur.isNull()) {
        if (const auto lue = DateIso::lire(valeur.toString())) {
            return *lue;
        }
    }
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

} // namespace

PerteStock PerteStock::fromMap(const QVariantMap& ligne) {
    PerteStock p;
    p.id = entierOptionnel(ligne.value(QStringLiteral("id")));
    p.reference = texte(ligne, QStringLiteral("reference"));
    p.produitId = entierRequis(ligne, QStringLiteral("produitId"));
    p.produitNom = texte(ligne, QStringLiteral("produitNom"));
    p.lotId = entierRequis(ligne, QStringLiteral("lotId"));
    p.numeroLot = texte(ligne, QStringLiteral("numeroLot"));
    p.type = typePerteStockDepuisValeur(texte(ligne, QStringLiteral("type")));
    p.quantite = ligne.value(QStringLiteral("quantite")).toDouble();
    p.coutUnitaire = ligne.value(QStringLiteral("coutUnitaire")).toDouble();
    p.valeurPerte = ligne.value(QStringLiteral("valeurPerte")).toDouble();
    p.motif = texte(ligne, QStringLiteral("motif"));
    p.observation = texte(ligne, QStringLiteral("observation"));
    p.utilisateur = texte(ligne, QStringLiteral("utilisateur"));
    p.mouvementId = entierOptionnel(ligne.value(QStringLiteral("mouvementId")));
    p.dateCreation = dateOuEpoque(ligne.value(QStringLiteral("dateCreation")));
    return p;
}

QVariantMap PerteStock::toMap() const {
    // An absent identifier becomes an invalid QVariant, which Qt's database layer binds as NULL.
    const auto ouNull = [](const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); };
    return {
        {QStringLiteral("id"), ouNull(id)},
        {QStringLiteral("reference"), reference},
        {QStringLiteral("produitId"), produitId},
        {QStringLiteral("produitNom"), produitNom},
        {QStringLiteral("lotId"), lotId},
        {QStringLiteral("numeroLot"), numeroLot},
        {QStringLiteral("type"), valeurTypePerteStock(type)},
        {QStringLiteral("quantite"), quantite},
        {QStringLiteral("coutUnitaire"), coutUnitaire},
        {QStringLiteral("valeurPerte"), valeurPerte},
        {QStringLiteral("motif"), motif},
        {QStringLiteral("observation"), observation},
        {QStringLiteral("utilisateur"), utilisateur},
        {QStringLiteral("mouvementId"), ouNull(mouvementId)},
        {QStringLiteral("dateCreation"), DateIso::local(dateCreation)},
    };
}

// An empty argument means "keep the current value", so this can't clear an identifier. The
// recording service relies on it: one call sets `id`, a later one sets `mouvementId` and passes
// nothing for `id`.
PerteStock PerteStock::copyWith(std::optional<qint64> nouvelId,
                                std::optional<qint64> nouveauMouvementId) const {
    PerteStock copie = *this;
    if (nouvelId) {
        copie.id = nouvelId;
    }
    if (nouveauMouvementId) {
        copie.mouvementId = nouveauMouvementId;
    }
    return copie;
}

} // namespace zelvan
