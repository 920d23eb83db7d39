#pragma once

#include "core/database_executor.h"

#include <QString>
#include <QStringList>

namespace zelvan {

// The upgrade procedure of a database written by an earlier version of the program.
//
// Every step belongs to one schema version; a step runs when the old version is below
// its number and the new version reaches it. The step of version 40 runs first, then 2 to
// 39 and 41 to 49 in rising order. Steps that make tables of the current schema call the
// creation steps of SchemaCreation; the shapes of the tables that only old versions
// created, and every rewrite of old rows, live here.
//
// Old rows that can no longer be carried over (a sale whose product was deleted, a credit
// sale whose customer is gone, a barcode that is blank once normalised) are left where
// they are and named on the console: one bad row must not make the file impossible to
// open. A statement of the schema itself that fails still fails the whole upgrade.
class SchemaUpgrade {
public:
    // Runs every version step above `ancienneVersion` up to `nouvelleVersion`, inside the
    // opening's exclusive transaction: a failure leaves the file as it was.
    static void onUpgrade(DatabaseExecutor& db, int ancienneVersion, int nouvelleVersion);

private:
    // Versions 2 to 9: the per-line tables of the first versions and their regrouping.
    static void ajouterCoordonneesAchats(DatabaseExecutor& db);     // 2
    static void creerVentesHistoriques(DatabaseExecutor& db);       // 3
    static void completerVentesHistoriques(DatabaseExecutor& db);   // 4
    static void ajouterCheminsImages(DatabaseExecutor& db);         // 5
    static void regrouperVentesHistoriques(DatabaseExecutor& db);   // 6
    static void regrouperAchatsHistoriques(DatabaseExecutor& db);   // 7
    static void creerClientsHistoriques(DatabaseExecutor& db);      // 8
    static void creerFournisseursHistoriques(DatabaseExecutor& db); // 9

    // Column additions of versions 11 to 47 that are not creation steps.
    static void ajouterSeuilsStock(DatabaseExecutor& db);                      // 11
    static void ajouterDescriptionProduits(DatabaseExecutor& db);              // 12
    static void ajouterSuiviLots(DatabaseExecutor& db);                        // 15
    static void ajouterAnnulationVentes(DatabaseExecutor& db);                 // 23
    static void ajouterReglementAchats(DatabaseExecutor& db);                  // 26
    static void ajouterAnnulationPaiementsElectroniques(DatabaseExecutor& db); // 35
    static void ajouterAnnulationPaiementsDettes(DatabaseExecutor& db);        // 42
    static void ajouterServeurContexteSync(DatabaseExecutor& db);              // 47

    // Data rewrites.
    static void corrigerCreancesCreditHistoriques(DatabaseExecutor& db); // 25
    static void signalerCodesBarresInutilisables(DatabaseExecutor& db);  // 33, before the copy
    static void ajouterIdentifiantsSync(DatabaseExecutor& db);           // 38
    static void ajouterIdentifiantsLots(DatabaseExecutor& db);           // 43
    static void migrerSocleSyncCloud(DatabaseExecutor& db);              // 48

    // Adds `colonne` with `definition` (type, default and check, without the name) when
    // "PRAGMA table_info(" of `table` does not list it. Names come from this file only.
    static void ajouterColonneSiAbsente(DatabaseExecutor& db, const QString& table, const QString& colonne,
                                        const QString& definition);
    // The column names that "PRAGMA table_info(" lists for `table`.
    static QStringList colonnes(DatabaseExecutor& db, const QString& table);
    // Writes "<prefixe>E-T-N" into `colonne` of every row of `table` whose value is NULL or
    // blank; NULL when the row has no enterprise or establishment.
    static void remplirIdentifiantsHistoriques(DatabaseExecutor& db, const QString& table,
                                               const QString& colonne, const QString& prefixe);
    // Names on the console the rows that `selectionIds` (a SELECT of one column `id`)
    // returns, when there are any: what the upgrade leaves behind and why.
    static void signalerLignesIgnorees(DatabaseExecutor& db, const QString& selectionIds,
                                       const QString& quoi);
};

} // namespace zelvan
