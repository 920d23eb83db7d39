/*
 * Reads an inventory from a map keyed by column name, filling gaps with defaults, and writes its
 * stored part back. The three computed figures go one way only: they are read from the map but
 * never written, so an inventory rebuilt from its own map shows them as 0.
 */
#include "inventory/inventaire.h"

#include "core/date_iso.h"

#include <cmath>

namespace zelvan {

namespace {

QDateTime dateOuEpoque(const QVariant& valeur) {
    if (!valeur.isNull()) {
        if (const auto lue = DateIso::lire(valeur.toString()))
            return *lue;
    }
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

qint64 compte(const QVariant& valeur) {
    if (valeur.isNull())
        return 0;
    const double v = valeur.toDouble();
    return std::isfinite(v) ? static_cast<qint64>(std::trunc(v)) : 0;
}

std::optional<QString> texteOuRien(const QVariant& valeur) {
    return valeur.isNull() ? std::nullopt : std::optional<QString>(valeur.toString());
}

QVariant versVariant(const std::optional<QString>& texte) {
    return texte ? QVariant(*texte) : QVariant();
}

} // namespace

Inventaire Inventaire::fromMap(const QVariantMap& ligne) {
    Inventaire i;
    const QVariant id = ligne.value(QStringLiteral("id"));
    if (!id.isNull())
        i.id = id.toLongLong();
    i.reference = ligne.value(QStringLiteral("reference")).toString();
    i.dateInventaire = dateOuEpoque(ligne.value(QStringLiteral("dateInventaire")));
    // Only a null status becomes a draft; an unknown text is kept as it is, and `estBrouillon()`
    // is then false.
    const QVariant statut = ligne.value(QStringLiteral("statut"));
    i.statut = statut.isNull() ? statutBrouillon() : statut.toString();
    i.observation = texteOuRien(ligne.value(QStringLiteral("observation")));
    i.utilisateur = texteOuRien(ligne.value(QStringLiteral("utilisateur")));
    i.dateCreation = dateOuEpoque(ligne.value(QStringLiteral("dateCreation")));
    i.dateModification = dateOuEpoque(ligne.value(QStringLiteral("dateModification")));
    i.nombreProduits = compte(ligne.value(QStringLiteral("nombreProduits")));
    i.nombreProduitsComptes = compte(ligne.value(QStringLiteral("nombreProduitsComptes")));
    i.ecartTotal = compte(ligne.value(QStringLiteral("ecartTotal")));
    return i;
}

QVariantMap Inventaire::toMap() const {
    return {{QStringLiteral("id"), id ? QVariant(*id) : QVariant()},
            {QStringLiteral("reference"), reference},
            {QStringLiteral("dateInventaire"), DateIso::local(dateInventaire)},
            {QStringLiteral("statut"), statut},
            {QStringLiteral("observation"), versVariant(observation)},
            {QStringLiteral("utilisateur"), versVariant(utilisateur)},
            {QStringLiteral("dateCreation"), DateIso::local(dateCreation)},
            {QStringLiteral("dateModification"), DateIso::local(dateModification)}};
}

// Works on a copy, so the original keeps its own id.
Inventaire Inventaire::copyWith(qint64 nouvelId) const {
    Inventaire copie = *this;
    copie.id = nouvelId;
    return copie;
}

} // namespace zelvan
