/*
 * Converts goods receipts and their lines between database rows and typed values. A line can be
 * read by two routes, by key from a map or by column position from a row selected with the shared
 * column list, and both must give the same result. Required ids, quantities, prices and dates stop
 * the reading when absent, while optional ones stay empty. Writing goes back to a map of column
 * values in which an empty optional becomes a null and the row's own id is left out, so that an
 * insertion gets a new one.
 */
#include "purchase_documents/bon_reception_fournisseur.h"

#include "core/database_executor.h"
#include "core/date_iso.h"
#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"

namespace zelvan {

namespace {
using V = ValeurLigne;

// An absent key yields an invalid QVariant, which counts as null, so a missing column, a null and
// a non-numeric value all give no value instead of 0.
std::optional<double> decimalOptionnel(const QVariantMap& m, const QString& cle) {
    const QVariant v = m.value(cle);
    if (v.isNull() || !V::estNombre(v))
        return std::nullopt;
    return v.toDouble();
}
} // namespace

BonReceptionFournisseurLigne BonReceptionFournisseurLigne::fromMap(const QVariantMap& m) {
    BonReceptionFournisseurLigne l;
    l.id = V::entierOptionnel(m, QStringLiteral("id"));
    l.bonReceptionFournisseurId = V::entierRequis(m, QStringLiteral("bonReceptionFournisseurId"));
    l.commandeFournisseurLigneId = V::entierOptionnel(m, QStringLiteral("commandeFournisseurLigneId"));
    l.produitId = V::entierRequis(m, QStringLiteral("produitId"));
    l.produitNomHistorique = V::texte(m, QStringLiteral("produitNomHistorique"));
    l.uniteHistorique = V::texte(m, QStringLiteral("uniteHistorique"));
    // These two may be empty: without an ordered quantity, `quantiteRestante` has nothing to
    // subtract from and the received quantity has no limit to respect. The received quantity and
    // the price below have no such fallback.
    l.quantiteCommandee = decimalOptionnel(m, QStringLiteral("quantiteCommandee"));
    l.quantiteDejaRecue = decimalOptionnel(m, QStringLiteral("quantiteDejaRecue"));
    l.quantiteRecue = V::Stricte::decimalRequis(m, QStringLiteral("quantiteRecue"));
    l.prixAchatUnitaire = V::Stricte::decimalRequis(m, QStringLiteral("prixAchatUnitaire"));
    l.remise = V::decimal(m, QStringLiteral("remise"));
    l.numeroLot = V::texte(m, QStringLiteral("numeroLot"));
    l.dateExpiration = V::dateOptionnelle(m, QStringLiteral("dateExpiration"));
    l.observations = V::texte(m, QStringLiteral("observations"));
    l.ordre = V::entierOptionnel(m, QStringLiteral("ordre")).value_or(0);
    return l;
}

const QString& BonReceptionFournisseurLigne::colonnesLigne() {
    // The position of each name is the index `depuisLigne` reads, from 0 for `id` to 14 for
    // `ordre`. Moving, adding or removing a column here means renumbering there, since a shift
    // would put values in the wrong fields.
    static const QString colonnes = QStringLiteral(
        "id, bonReceptionFournisseurId, commandeFournisseurLigneId, produitId, produitNomHistorique, "
        "uniteHistorique, quantiteCommandee, quantiteDejaRecue, quantiteRecue, prixAchatUnitaire, remise, "
        "numeroLot, dateExpiration, observations, ordre");
    return colonnes;
}

BonReceptionFournisseurLigne BonReceptionFournisseurLigne::depuisLigne(const SqlRowView& r) {
    // Each column read by the rule `fromMap` applies to its key.
    const auto decimalOptionnelDe = [](const QVariant& v) {
        return v.isNull() || !V::estNombre(v) ? std::nullopt : std::optional<double>(v.toDouble());
    };
    // The key serves only the error text, since a value fetched by position does not carry its
    // column name.
    const auto decimalRequisDe = [](const QVariant& v, const char* cle) {
        if (!V::estNombre(v))
            throw ArgumentError(
                QStringLiteral("Valeur manquante ou de type invalide : %1").arg(QLatin1String(cle)));
        return v.toDouble();
    };
    // Tests the optional before dereferencing it, so that a null product or receipt id raises an
    // error rather than becoming id 0.
    const auto entierRequisDe = [](const QVariant& v, const char* cle) {
        const auto valeur = V::entierDe(v);
        if (!valeur)
            throw ArgumentError(QStringLiteral("Valeur entière manquante : %1").arg(QLatin1String(cle)));
        return *valeur;
    };
    BonReceptionFournisseurLigne l;
    l.id = V::entierDe(r.value(0));
    l.bonReceptionFournisseurId = entierRequisDe(r.value(1), "bonReceptionFournisseurId");
    l.commandeFournisseurLigneId = V::entierDe(r.value(2));
    l.produitId = entierRequisDe(r.value(3), "produitId");
    l.produitNomHistorique = V::texteDe(r.value(4));
    l.uniteHistorique = V::texteDe(r.value(5));
    l.quantiteCommandee = decimalOptionnelDe(r.value(6));
    l.quantiteDejaRecue = decimalOptionnelDe(r.value(7));
    l.quantiteRecue = decimalRequisDe(r.value(8), "quantiteRecue");
    l.prixAchatUnitaire = decimalRequisDe(r.value(9), "prixAchatUnitaire");
    // A discount that is null or does not convert counts as 0 and lets the line through, unlike
    // the quantity and the price above.
    if (const QVariant remise = r.value(10); !remise.isNull()) {
        bool ok = false;
        const double d = remise.toDouble(&ok);
        l.remise = ok ? d : 0.0;
    }
    l.numeroLot = V::texteDe(r.value(11));
    // Null and empty text both leave the line without an expiry date; only other text reaches the
    // date reader.
    if (const QVariant date = r.value(12); !date.isNull() && !date.toString().isEmpty())
        l.dateExpiration = DateIso::lire(date.toString());
    l.observations = V::texteDe(r.value(13));
    l.ordre = V::entierDe(r.value(14)).value_or(0);
    return l;
}

// Empty quantities must be stored as null, not 0. An ordered quantity of 0 would read back as a
// real limit: `quantiteRestante` would give 0 - 0 = 0 and a received quantity of 5 would be
// refused, whereas a free line has no limit at all.
QVariantMap BonReceptionFournisseurLigne::toMap() const {
    const auto ouNull = [](const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); };
    return {{QStringLiteral("bonReceptionFournisseurId"), bonReceptionFournisseurId},
            {QStringLiteral("commandeFournisseurLigneId"), V::ouNull(commandeFournisseurLigneId)},
            {QStringLiteral("produitId"), produitId},
            {QStringLiteral("produitNomHistorique"), produitNomHistorique.trimmed()},
            {QStringLiteral("uniteHistorique"), uniteHistorique.trimmed()},
            {QStringLiteral("quantiteCommandee"), ouNull(quantiteCommandee)},
            {QStringLiteral("quantiteDejaRecue"), ouNull(quantiteDejaRecue)},
            {QStringLiteral("quantiteRecue"), quantiteRecue},
            {QStringLiteral("prixAchatUnitaire"), prixAchatUnitaire},
            {QStringLiteral("remise"), remise},
            {QStringLiteral("numeroLot"), numeroLot.trimmed()},
            {QStringLiteral("dateExpiration"),
             dateExpiration ? QVariant(DateIso::local(*dateExpiration)) : QVariant()},
            {QStringLiteral("observations"), observations.trimmed()},
            {QStringLiteral("ordre"), ordre}};
}

// The company and establishment ids are required, while those of the order, the supplier and the
// users are optional, since a receipt can exist without an order and a draft has no validator yet.
BonReceptionFournisseur BonReceptionFournisseur::fromMap(const QVariantMap& m) {
    BonReceptionFournisseur b;
    b.id = V::entierOptionnel(m, QStringLiteral("id"));
    b.entrepriseId = V::entierRequis(m, QStringLiteral("entrepriseId"));
    b.etablissementId = V::entierRequis(m, QStringLiteral("etablissementId"));
    b.reference = V::texte(m, QStringLiteral("reference"));
    b.commandeFournisseurId = V::entierOptionnel(m, QStringLiteral("commandeFournisseurId"));
    b.commandeFournisseurReference = V::texte(m, QStringLiteral("commandeFournisseurReference"));
    b.fournisseurId = V::entierOptionnel(m, QStringLiteral("fournisseurId"));
    b.fournisseurNomHistorique = V::texte(m, QStringLiteral("fournisseurNomHistorique"));
    b.dateReception = V::dateRequise(m, QStringLiteral("dateReception"));
    // The fallback is the status a new receipt starts with.
    b.statut = V::texte(m, QStringLiteral("statut"), brouillon());
    b.observations = V::texte(m, QStringLiteral("observations"));
    b.utilisateurCreationId = V::entierOptionnel(m, QStringLiteral("utilisateurCreationId"));
    b.utilisateurCreationNom = V::texte(m, QStringLiteral("utilisateurCreationNom"));
    b.utilisateurValidationId = V::entierOptionnel(m, QStringLiteral("utilisateurValidationId"));
    b.utilisateurValidationNom = V::texte(m, QStringLiteral("utilisateurValidationNom"));
    // A validation date that cannot be read is left out rather than failing the receipt.
    if (const auto texte = V::texteOptionnel(m, QStringLiteral("dateValidation"));
        texte && DateIso::lire(*texte))
        b.dateValidation = *texte;
    b.bonAchatId = V::entierOptionnel(m, QStringLiteral("bonAchatId"));
    b.createdAt = V::dateRequise(m, QStringLiteral("createdAt"));
    b.updatedAt = V::dateRequise(m, QStringLiteral("updatedAt"));
    return b;
}

// Of the texts, only the observations are trimmed here; `creerBrouillon` trims the supplier name
// before it reaches the receipt. The validation date goes out as the text that was read, without a
// round trip through QDateTime, which holds milliseconds and would lose finer digits.
QVariantMap BonReceptionFournisseur::toMap() const {
    return {{QStringLiteral("entrepriseId"), entrepriseId},
            {QStringLiteral("etablissementId"), etablissementId},
            {QStringLiteral("reference"), reference},
            {QStringLiteral("commandeFournisseurId"), V::ouNull(commandeFournisseurId)},
            {QStringLiteral("commandeFournisseurReference"), commandeFournisseurReference},
            {QStringLiteral("fournisseurId"), V::ouNull(fournisseurId)},
            {QStringLiteral("fournisseurNomHistorique"), fournisseurNomHistorique},
            {QStringLiteral("dateReception"), DateIso::local(dateReception)},
            {QStringLiteral("statut"), statut},
            {QStringLiteral("observations"), observations.trimmed()},
            {QStringLiteral("utilisateurCreationId"), V::ouNull(utilisateurCreationId)},
            {QStringLiteral("utilisateurCreationNom"), utilisateurCreationNom},
            {QStringLiteral("utilisateurValidationId"), V::ouNull(utilisateurValidationId)},
            {QStringLiteral("utilisateurValidationNom"), utilisateurValidationNom},
            {QStringLiteral("dateValidation"), dateValidation ? QVariant(*dateValidation) : QVariant()},
            {QStringLiteral("bonAchatId"), V::ouNull(bonAchatId)},
            {QStringLiteral("createdAt"), DateIso::local(createdAt)},
            {QStringLiteral("updatedAt"), DateIso::local(updatedAt)}};
}

} // namespace zelvan
