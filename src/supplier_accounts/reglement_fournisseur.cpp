/*
 * Builds settlement vouchers from either a key-value map or a row of a SELECT, and supplies the
 * column list for that SELECT. A single table of names, `kColonnesReglement`, drives all three:
 * its positions are the indexes used by `lireReglement`, the keys looked up by `fromMap` and the
 * order produced by `colonnes`. Both entry points wrap their source in a small accessor, so the
 * same checks and defaults apply to each. The first required value that fails stops the reading
 * with an ArgumentError.
 */
#include "supplier_accounts/reglement_fournisseur.h"

#include "core/argument_invalide_error.h"
#include "core/database_executor.h"
#include "core/date_iso.h"
#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"

#include <QStringList>

namespace zelvan {

namespace {

// The columns in the order `lire` reads them.
constexpr const char* kColonnesReglement[] = {"id",
                                              "entrepriseId",
                                              "etablissementId",
                                              "reference",
                                              "fournisseurId",
                                              "fournisseurNomHistorique",
                                              "detteFournisseurId",
                                              "bonAchatFournisseurId",
                                              "bonAchatReference",
                                              "paiementDetteId",
                                              "dateReglement",
                                              "montant",
                                              "modePaiement",
                                              "caisseId",
                                              "caisseNom",
                                              "referencePaiement",
                                              "observations",
                                              "statut",
                                              "montantInitialDette",
                                              "montantPayeAvant",
                                              "montantPayeApres",
                                              "resteAvant",
                                              "resteApres",
                                              "utilisateurCreationId",
                                              "utilisateurCreationNom",
                                              "utilisateurValidationId",
                                              "utilisateurValidationNom",
                                              "dateValidation",
                                              "createdAt",
                                              "updatedAt"};

// One reading of the record for both a map and a stepped row: `valeur(i)` is the value of
// column `kColonnesReglement[i]`, an invalid one when the map lacks the key.
template <typename Valeur> ReglementFournisseur lireReglement(const Valeur& valeur) {
    // Used only in the error messages, so that they name the column rather than its index: a map
    // without the debt id fails with "Valeur entière manquante : detteFournisseurId", taken from
    // index 6.
    const auto colonne = [](int i) { return QString::fromLatin1(kColonnesReglement[i]); };
    const auto entier = [&](int i) { return ValeurLigne::entierDe(valeur(i)); };
    const auto requis = [&](int i) {
        const auto v = entier(i);
        if (!v)
            throw ArgumentError(QStringLiteral("Valeur entière manquante : %1").arg(colonne(i)));
        return *v;
    };
    const auto decimal = [&](int i) { return ValeurLigne::decimalDe(valeur(i)); };
    const auto montantRequis = [&](int i) {
        const QVariant v = valeur(i);
        if (!ValeurLigne::estNombre(v))
            throw ArgumentError(QStringLiteral("Valeur numérique manquante : %1").arg(colonne(i)));
        return v.toDouble();
    };
    const auto date = [&](int i) { return ValeurLigne::dateDe(valeur(i)); };
    const auto dateRequise = [&](int i) {
        const auto d = date(i);
        if (!d)
            throw ArgumentError(QStringLiteral("Date manquante ou illisible : %1").arg(colonne(i)));
        return *d;
    };
    const auto texte = [&](int i, const QString& defaut = {}) {
        return ValeurLigne::texteDe(valeur(i), defaut);
    };
    // The numbers below are positions in `kColonnesReglement`. Inserting a column in the middle
    // shifts those after it, and a wrong index may still read without error when the types agree,
    // such as 21 and 22 for the balances before and after. Adding at the end, from index 30,
    // leaves the existing ones alone.
    ReglementFournisseur r;
    r.id = entier(0);
    r.entrepriseId = requis(1);
    r.etablissementId = requis(2);
    r.reference = texte(3);
    r.fournisseurId = requis(4);
    r.fournisseurNomHistorique = texte(5);
    r.detteFournisseurId = requis(6);
    r.bonAchatFournisseurId = requis(7);
    r.bonAchatReference = texte(8);
    r.paiementDetteId = entier(9);
    r.dateReglement = dateRequise(10);
    r.montant = montantRequis(11);
    r.modePaiement = texte(12);
    r.caisseId = entier(13);
    r.caisseNom = texte(14);
    r.referencePaiement = texte(15);
    r.observations = texte(16);
    r.statut = texte(17, ReglementFournisseur::statutBrouillon);
    r.montantInitialDette = decimal(18);
    r.montantPayeAvant = decimal(19);
    r.montantPayeApres = decimal(20);
    r.resteAvant = decimal(21);
    r.resteApres = decimal(22);
    r.utilisateurCreationId = entier(23);
    r.utilisateurCreationNom = texte(24);
    r.utilisateurValidationId = entier(25);
    r.utilisateurValidationNom = texte(26);
    // Kept as an optional, unlike the three other dates, because a draft has not been validated
    // yet.
    r.dateValidation = date(27);
    r.createdAt = dateRequise(28);
    r.updatedAt = dateRequise(29);
    return r;
}

} // namespace

// Looks each column up by name, so the order of the map and any extra keys do not matter. A key
// that is absent comes back as an invalid QVariant, which the shared reader then refuses or
// replaces by a default.
ReglementFournisseur ReglementFournisseur::fromMap(const QVariantMap& ligne) {
    return lireReglement([&ligne](int i) { return ligne.value(QLatin1String(kColonnesReglement[i])); });
}

// Trusts position alone: the SELECT must begin with `colonnes()` exactly as given. Further columns
// may follow it from index 30 without disturbing the reading.
ReglementFournisseur ReglementFournisseur::fromRow(const SqlRowView& ligne) {
    return lireReglement([&ligne](int i) { return ligne.value(i); });
}

// The list is built on the first call and kept for the life of the program, so the returned
// reference stays valid. The names carry no table prefix; in a join, a name such as `id` that
// another table also has would be ambiguous.
const QString& ReglementFournisseur::colonnes() {
    static const QString liste = [] {
        QStringList noms;
        for (const char* nom : kColonnesReglement)
            noms << QString::fromLatin1(nom);
        return noms.join(QStringLiteral(", "));
    }();
    return liste;
}

} // namespace zelvan
