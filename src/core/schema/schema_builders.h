#pragma once

#include "core/schema_catalogue.h"

#include <QList>
#include <QString>
#include <QStringList>

// Builders for the per-subsystem table lists of the schema catalogue. Each one is named
// after the column, group of columns, check or index it makes, so that a table reads like
// its column list.
namespace zelvan::schema {

// One column of a SQL type, without constraint.
ColonneSchema integer(const QString& nom);
ColonneSchema text(const QString& nom);
ColonneSchema real(const QString& nom);
// "id INTEGER PRIMARY KEY AUTOINCREMENT".
ColonneSchema idAutoIncrement();
// INTEGER NOT NULL DEFAULT `defaut` CHECK(nom IN (0, 1)).
ColonneSchema booleen(const QString& nom, int defaut);
// TEXT NOT NULL DEFAULT ''.
ColonneSchema texteVideParDefaut(const QString& nom);
// REAL NOT NULL CHECK(nom > 0), and CHECK(nom >= 0) with or without DEFAULT 0.
ColonneSchema reelPositif(const QString& nom);
ColonneSchema reelNonNegatif(const QString& nom);
ColonneSchema reelNonNegatifZeroParDefaut(const QString& nom);
// The half-unit twin of a quantity, an INTEGER that step 43 adds; NULL until a writer
// fills it. The positive one refuses 0 and negative values.
ColonneSchema jumeauX2(const QString& nom);
ColonneSchema jumeauX2Positif(const QString& nom);

// `entrepriseId` and `etablissementId`, plain integers that step 17 adds to the legacy
// tables.
QList<ColonneSchema> colonnesContexteAjoutees();
// `entrepriseId` NOT NULL and `etablissementId`, referencing their tables.
QList<ColonneSchema> colonnesContexte();
// The same with `etablissementId` NOT NULL too.
QList<ColonneSchema> colonnesContexteEtablissementObligatoire();
// `<prefixe>Id` referencing `utilisateurs` with `regle`, then `<prefixe>Nom` TEXT NOT NULL
// DEFAULT '': who did something, kept by name when the account goes.
QList<ColonneSchema> colonnesUtilisateur(const QString& prefixe, RegleSuppression regle);
// `dateAnnulation`, then `motifAnnulation` and `utilisateurAnnulation` TEXT NOT NULL DEFAULT ''.
QList<ColonneSchema> colonnesAnnulation();

// "colonne IN ('a', 'b')".
QString checkParmi(const QString& colonne, const QStringList& valeurs);
// The statuses of a customer receivable and of a supplier debt.
QStringList statutsCompte();

// A named index; its table is the one that lists it.
IndexSchema indexSimple(const QString& nom, const QStringList& colonnes);
IndexSchema indexUnique(const QString& nom, const QStringList& colonnes, const QString& condition = {});
// An index of the rows that meet `condition` only.
IndexSchema indexPartiel(const QString& nom, const QStringList& colonnes, const QString& condition);

inline void ajouterColonnes(QList<ColonneSchema>& liste, const ColonneSchema& colonne) {
    liste << colonne;
}
inline void ajouterColonnes(QList<ColonneSchema>& liste, const QList<ColonneSchema>& groupe) {
    liste << groupe;
}
// The columns of a table in order, from single columns and groups of columns.
template <typename... Parties> QList<ColonneSchema> colonnes(const Parties&... parties) {
    QList<ColonneSchema> liste;
    (ajouterColonnes(liste, parties), ...);
    return liste;
}

} // namespace zelvan::schema
