/*
 * Reads and writes text settings with single SQL statements on the caller's executor. No method
 * opens a transaction, so several calls succeed or fail together only if the caller's executor is
 * already in one. Key lists become bound IN lists, and each method that takes one settles the
 * empty list before building SQL.
 */
#include "core/settings_store.h"

#include "core/database_executor.h"
#include "core/sql_liste.h"

namespace zelvan {

std::optional<QString> SettingsStore::lire(DatabaseExecutor& executor, const QString& cle) {
    const auto valeur =
        executor.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ? LIMIT 1"), {cle});
    if (!valeur || valeur->isNull()) {
        return std::nullopt;
    }
    return valeur->toString();
}

QHash<QString, QString> SettingsStore::lirePlusieurs(DatabaseExecutor& executor, const QStringList& cles) {
    QHash<QString, QString> lues;
    if (cles.isEmpty()) {
        return lues;
    }
    const auto lignes = executor.rawQuery(
        QStringLiteral("SELECT cle, valeur FROM parametres WHERE cle IN (%1)").arg(marqueursIn(cles.size())),
        valeursIn(cles));
    for (const auto& ligne : lignes) {
        const QVariant valeur = ligne.value(QStringLiteral("valeur"));
        // A key whose value is NULL is left out, just like one without a row, so callers test for
        // presence.
        if (!valeur.isNull()) {
            lues.insert(ligne.value(QStringLiteral("cle")).toString(), valeur.toString());
        }
    }
    return lues;
}

void SettingsStore::ecrire(DatabaseExecutor& executor, const QString& cle, const QString& valeur,
                           const QString& horodatage) {
    // OR REPLACE deletes the conflicting row and inserts a new one, so a column not listed here
    // would fall back to its default.
    executor.rawInsert(
        QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
        {cle, valeur, horodatage});
}

bool SettingsStore::ecrireSiAbsent(DatabaseExecutor& executor, const QString& cle, const QString& valeur,
                                   const QString& horodatage) {
    // Run as an update to get the count of rows changed: 1 when inserted, 0 when ignored. One
    // statement both tests and writes, which leaves no gap between the two.
    return executor.rawUpdate(
               QStringLiteral(
                   "INSERT OR IGNORE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
               {cle, valeur, horodatage}) > 0;
}

void SettingsStore::supprimer(DatabaseExecutor& executor, const QStringList& cles) {
    if (cles.isEmpty()) {
        return;
    }
    executor.execute(QStringLiteral("DELETE FROM parametres WHERE cle IN (%1)").arg(marqueursIn(cles.size())),
                     valeursIn(cles));
}

void SettingsStore::supprimerSauf(DatabaseExecutor& executor, const QStringList& conservees) {
    // An empty list means keep nothing and clears the whole table, whereas in supprimer it deletes
    // nothing.
    if (conservees.isEmpty()) {
        executor.execute(QStringLiteral("DELETE FROM parametres"));
        return;
    }
    executor.execute(
        QStringLiteral("DELETE FROM parametres WHERE cle NOT IN (%1)").arg(marqueursIn(conservees.size())),
        valeursIn(conservees));
}

} // namespace zelvan
