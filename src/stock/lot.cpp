/*
 * Converts a lot between its database row and its record, and makes changed copies of the record.
 * The two directions are not mirror images: reading accepts the joined product name and fills in
 * missing values, while writing leaves that name out and turns dates back into text.
 */
#include "stock/lot.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

namespace {

// `LotService` falls back on the same default when it reads lots by column position, so both ways
// of reading give one value for one bad date.
QDateTime dateOuDefaut(const QVariantMap& ligne, const QString& cle) {
    return ValeurLigne::dateOptionnelle(ligne, cle).value_or(Lot::dateParDefaut());
}

} // namespace

QDateTime Lot::dateParDefaut() {
    // Midnight on the machine's own clock, like the local dates of the rows, so not the UTC epoch
    // in other time zones.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

Lot Lot::fromMap(const QVariantMap& ligne) {
    Lot l;
    l.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    l.produitId = ValeurLigne::entierRequis(ligne, QStringLiteral("produitId"));
    l.produitNom = ValeurLigne::texteOptionnel(ligne, QStringLiteral("produitNom"));
    l.numeroLot = ValeurLigne::texte(ligne, QStringLiteral("numeroLot"));
    l.quantiteDisponible = ValeurLigne::decimal(ligne, QStringLiteral("quantiteDisponible"));
    l.dateEntree = dateOuDefaut(ligne, QStringLiteral("dateEntree"));
    l.dateFabrication = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateFabrication"));
    l.datePeremption = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("datePeremption"));
    l.prixAchat = ValeurLigne::decimal(ligne, QStringLiteral("prixAchat"));
    l.fournisseurId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("fournisseurId"));
    l.statut = ValeurLigne::texte(ligne, QStringLiteral("statut"), QStringLiteral("actif"));
    l.dateCreation = dateOuDefaut(ligne, QStringLiteral("dateCreation"));
    l.dateModification = dateOuDefaut(ligne, QStringLiteral("dateModification"));
    return l;
}

// The sync id and the enterprise and establishment columns are not in the map either; a caller
// that needs them adds them, as `LotService::ajouterLot` does.
QVariantMap Lot::toMap() const {
    return {
        {QStringLiteral("id"), ValeurLigne::ouNull(id)},
        {QStringLiteral("produitId"), produitId},
        {QStringLiteral("numeroLot"), numeroLot},
        {QStringLiteral("quantiteDisponible"), quantiteDisponible},
        {QStringLiteral("dateEntree"), DateIso::local(dateEntree)},
        {QStringLiteral("dateFabrication"), ValeurLigne::ouNull(dateFabrication)},
        {QStringLiteral("datePeremption"), ValeurLigne::ouNull(datePeremption)},
        {QStringLiteral("prixAchat"), prixAchat},
        {QStringLiteral("fournisseurId"), ValeurLigne::ouNull(fournisseurId)},
        {QStringLiteral("statut"), statut},
        {QStringLiteral("dateCreation"), DateIso::local(dateCreation)},
        {QStringLiteral("dateModification"), DateIso::local(dateModification)},
    };
}

// An empty argument means "keep the value", so this method cannot clear a field. Fields without a
// parameter, such as the expiry or the price, carry over unchanged.
Lot Lot::copyWith(const std::optional<QString>& nouveauNumero, const std::optional<double>& nouvelleQuantite,
                  const std::optional<QString>& nouveauStatut,
                  const std::optional<QDateTime>& nouvelleCreation,
                  const std::optional<QDateTime>& nouvelleModification) const {
    Lot copie = *this;
    if (nouveauNumero)
        copie.numeroLot = *nouveauNumero;
    if (nouvelleQuantite)
        copie.quantiteDisponible = *nouvelleQuantite;
    if (nouveauStatut)
        copie.statut = *nouveauStatut;
    if (nouvelleCreation)
        copie.dateCreation = *nouvelleCreation;
    if (nouvelleModification)
        copie.dateModification = *nouvelleModification;
    return copie;
}

} // namespace zelvan
