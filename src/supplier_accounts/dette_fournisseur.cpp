/*
 * Converts supplier debts between database rows and `DetteFournisseur` values. One column table,
 * `kColonnesDette`, drives the reading side: it gives `fromMap` its keys, `fromRow` its positions
 * and `colonnes()` its SELECT list, and both readers pass through the same template, so they share
 * one set of rules. `toMap` goes the other way and spells its column names out itself. A new
 * column therefore has to be added to the table, to the template under the matching index, and to
 * `toMap`.
 */
#include "supplier_accounts/dette_fournisseur.h"

#include "core/database_executor.h"
#include "core/date_iso.h"
#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"

#include <QStringList>

namespace zelvan {

namespace {

// The columns in the order `lire` reads them.
constexpr const char* kColonnesDette[] = {"id",
                                          "reference",
                                          "achatGroupeId",
                                          "fournisseurId",
                                          "fournisseurNom",
                                          "achatReference",
                                          "montantInitial",
                                          "montantPaye",
                                          "resteDu",
                                          "statut",
                                          "dateCreation",
                                          "dateEcheance",
                                          "dateDernierPaiement",
                                          "observation",
                                          "utilisateurId",
                                          "utilisateurNom",
                                          "dateAnnulation",
                                          "motifAnnulation",
                                          "utilisateurAnnulation",
                                          "entrepriseId",
                                          "etablissementId",
                                          "createdAt",
                                          "updatedAt"};

// One reading of the record for both a map and a stepped row: `valeur(i)` is the value of
// column `kColonnesDette[i]`, an invalid one when the map lacks the key.
template <typename Valeur> DetteFournisseur lireDette(const Valeur& valeur) {
    // Called just when an error message is built, so a normal read never converts the column names
    // here.
    const auto colonne = [](int i) { return QString::fromLatin1(kColonnesDette[i]); };
    // For the columns a debt cannot do without: the purchase record and the enterprise. A value
    // with no readable integer throws with the column's name instead of leaving the field at 0.
    const auto requis = [&](int i) {
        const auto v = ValeurLigne::entierDe(valeur(i));
        if (!v)
            throw ArgumentError(QStringLiteral("Valeur entière manquante : %1").arg(colonne(i)));
        return *v;
    };
    const auto decimal = [&](int i) { return ValeurLigne::decimalDe(valeur(i)); };
    const auto date = [&](int i) { return ValeurLigne::dateDe(valeur(i)); };
    // An absent due date is a normal state, but a debt without its creation or record timestamps
    // is refused, hence a throwing variant beside `date`.
    const auto dateRequise = [&](int i) {
        const auto d = date(i);
        if (!d)
            throw ArgumentError(QStringLiteral("Date manquante ou illisible : %1").arg(colonne(i)));
        return *d;
    };
    const auto texte = [&](int i, const QString& defaut = {}) {
        return ValeurLigne::texteDe(valeur(i), defaut);
    };
    DetteFournisseur d;
    // The indices below are positions in `kColonnesDette`: 0 is `id`, 10 is `dateCreation`, 22 is
    // `updatedAt`. Inserting a name in the middle of the table shifts every later index, and a
    // wrong one would put a value in the wrong field without a compile error.
    d.id = ValeurLigne::entierDe(valeur(0));
    d.reference = texte(1);
    d.achatGroupeId = requis(2);
    d.fournisseurId = ValeurLigne::entierDe(valeur(3));
    d.fournisseurNom = texte(4);
    d.achatReference = texte(5);
    d.montantInitial = decimal(6);
    d.montantPaye = decimal(7);
    d.resteDu = decimal(8);
    d.statut = texte(9, DetteFournisseur::statutOuverte);
    d.dateCreation = dateRequise(10);
    d.dateEcheance = date(11);
    d.dateDernierPaiement = date(12);
    d.observation = texte(13);
    d.utilisateurId = ValeurLigne::entierDe(valeur(14));
    d.utilisateurNom = texte(15);
    d.dateAnnulation = date(16);
    d.motifAnnulation = texte(17);
    d.utilisateurAnnulation = texte(18);
    d.entrepriseId = requis(19);
    d.etablissementId = ValeurLigne::entierDe(valeur(20));
    d.createdAt = dateRequise(21);
    d.updatedAt = dateRequise(22);
    return d;
}

} // namespace

DetteFournisseur DetteFournisseur::fromMap(const QVariantMap& ligne) {
    // Looks values up by name, so the map may come from a `SELECT *` in whatever column order.
    return lireDette([&ligne](int i) { return ligne.value(QLatin1String(kColonnesDette[i])); });
}

DetteFournisseur DetteFournisseur::fromRow(const SqlRowView& ligne) {
    // Takes the position as is, without checking names: the row must come from a SELECT whose list
    // is exactly `colonnes()`.
    return lireDette([&ligne](int i) { return ligne.value(i); });
}

// Joins the table once, on the first call, and returns the same string afterwards; the reference
// stays valid for the rest of the program.
const QString& DetteFournisseur::colonnes() {
    static const QString liste = [] {
        QStringList noms;
        for (const char* nom : kColonnesDette)
            noms << QString::fromLatin1(nom);
        return noms.join(QStringLiteral(", "));
    }();
    return liste;
}

// Copies the whole debt, then overwrites the fields whose outer optional is set. For `id` and
// `dateDernierPaiement` the value is itself an optional, so a set outer with an empty inner clears
// the field, while an empty outer keeps it.
DetteFournisseur DetteFournisseur::copyWith(const Changements& c) const {
    DetteFournisseur d = *this;
    if (c.id)
        d.id = *c.id;
    if (c.montantPaye)
        d.montantPaye = *c.montantPaye;
    if (c.resteDu)
        d.resteDu = *c.resteDu;
    if (c.statut)
        d.statut = *c.statut;
    if (c.dateDernierPaiement)
        d.dateDernierPaiement = *c.dateDernierPaiement;
    if (c.updatedAt)
        d.updatedAt = *c.updatedAt;
    return d;
}

// `id` is left out so that an insert lets the database assign it. Optional fields go through
// `ouNull`, while the three required dates are turned into text directly.
QVariantMap DetteFournisseur::toMap() const {
    return {
        {QStringLiteral("reference"), reference},
        {QStringLiteral("achatGroupeId"), achatGroupeId},
        {QStringLiteral("fournisseurId"), ValeurLigne::ouNull(fournisseurId)},
        {QStringLiteral("fournisseurNom"), fournisseurNom},
        {QStringLiteral("achatReference"), achatReference},
        {QStringLiteral("montantInitial"), montantInitial},
        {QStringLiteral("montantPaye"), montantPaye},
        {QStringLiteral("resteDu"), resteDu},
        {QStringLiteral("statut"), statut},
        {QStringLiteral("dateCreation"), DateIso::local(dateCreation)},
        {QStringLiteral("dateEcheance"), ValeurLigne::ouNull(dateEcheance)},
        {QStringLiteral("dateDernierPaiement"), ValeurLigne::ouNull(dateDernierPaiement)},
        {QStringLiteral("observation"), observation},
        {QStringLiteral("utilisateurId"), ValeurLigne::ouNull(utilisateurId)},
        {QStringLiteral("utilisateurNom"), utilisateurNom},
        {QStringLiteral("dateAnnulation"), ValeurLigne::ouNull(dateAnnulation)},
        {QStringLiteral("motifAnnulation"), motifAnnulation},
        {QStringLiteral("utilisateurAnnulation"), utilisateurAnnulation},
        {QStringLiteral("entrepriseId"), entrepriseId},
        {QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId)},
        {QStringLiteral("createdAt"), DateIso::local(createdAt)},
        {QStringLiteral("updatedAt"), DateIso::local(updatedAt)},
    };
}

} // namespace zelvan
