#pragma once

#include "core/database_executor.h"

#include <QString>
#include <optional>

namespace zelvan {

// The creation procedure of a new database: each step is a separate operation on an
// executor so that the upgrade and the reset of commercial data can run it again. The
// tables, columns and indexes each step makes are described once in SchemaCatalogue.
//
// Steps 1 to 8 and 14 are plain CREATE TABLE statements (they fail on an existing table);
// every other step creates only what is missing and can run again on an existing file.
class SchemaCreation {
public:
    // Runs every creation step, 1 to 43, in order (inside the opening's exclusive
    // transaction). The version argument is the new version and is not used.
    static void createDB(DatabaseExecutor& db, int version);
    // The three steps the reset of commercial data runs again on emptied tables: the
    // enterprise architecture without column additions, the user architecture with its
    // seeding, and the local enterprise security state.
    static void recreerSocleInitial(DatabaseExecutor& db);

    // Steps 1 to 8: one plain CREATE TABLE each.
    static void creerTableProduits(DatabaseExecutor& db);
    static void creerTableAchats(DatabaseExecutor& db);
    static void creerTableAchatsGroupes(DatabaseExecutor& db);
    static void creerTableDetailsAchats(DatabaseExecutor& db);
    static void creerTableVentes(DatabaseExecutor& db);
    static void creerTableVentesGroupes(DatabaseExecutor& db);
    static void creerTableClients(DatabaseExecutor& db);
    static void creerTableFournisseurs(DatabaseExecutor& db);
    // Step 9.
    static void creerIndexFournisseurs(DatabaseExecutor& db);
    // Step 10.
    static void creerTableParametres(DatabaseExecutor& db);
    // Steps 11 to 13.
    static void creerTableMouvementsStock(DatabaseExecutor& db);
    static void creerTablesInventaires(DatabaseExecutor& db);
    static void creerTableLots(DatabaseExecutor& db);
    // Step 14: plain CREATE TABLE.
    static void creerTableDetailsVentes(DatabaseExecutor& db);
    // Steps 15 and 16.
    static void creerTableDetailsVenteLots(DatabaseExecutor& db);
    static void creerTablePertesStock(DatabaseExecutor& db);
    // Step 17. With `ajouterColonnesContexte`, first adds `entrepriseId` and
    // `etablissementId` to the eleven legacy tables without looking whether they exist.
    static void creerArchitectureEntreprise(DatabaseExecutor& db, bool ajouterColonnesContexte);
    // Step 18: security tables, then the seeding of the permission catalogue and roles.
    static void creerArchitectureUtilisateurs(DatabaseExecutor& db);
    // Step 19.
    static void creerEtatSecuriteEntrepriseLocale(DatabaseExecutor& db);
    // Steps 20 to 26.
    static void creerTableJournalAudit(DatabaseExecutor& db);
    static void creerTablesCaisse(DatabaseExecutor& db);
    static void creerTableDepenses(DatabaseExecutor& db);
    static void creerTablesCreancesClients(DatabaseExecutor& db);
    static void creerTablesDettesFournisseurs(DatabaseExecutor& db);
    static void creerTablesDocumentsClients(DatabaseExecutor& db);
    static void creerTablesCommandesFournisseurs(DatabaseExecutor& db);
    // Step 27 (also the upgrade to version 29).
    static void preparerCommandesPourReceptions(DatabaseExecutor& db);
    // Steps 28 to 34.
    static void creerTablesReceptionsFournisseurs(DatabaseExecutor& db);
    static void creerTablesBonsAchatFournisseurs(DatabaseExecutor& db);
    static void creerTableReglementsFournisseurs(DatabaseExecutor& db);
    static void creerTableRecusCaisse(DatabaseExecutor& db);
    static void creerTablePaiementsElectroniques(DatabaseExecutor& db);
    static void creerTableRemboursementsPaiements(DatabaseExecutor& db);
    static void creerTablesCodesProduits(DatabaseExecutor& db);
    // Step 35 (also the upgrade to version 39).
    static void ajouterIdentifiantsReferentielsSync(DatabaseExecutor& db);
    // Steps 36 to 39.
    static void creerTableSyncOutbox(DatabaseExecutor& db);
    static void creerTablesSyncRemote(DatabaseExecutor& db);
    static void creerTablesSyncCloud(DatabaseExecutor& db);
    static void creerRegistreAgregatsVenteSync(DatabaseExecutor& db);
    // Step 40 (also the upgrade to version 41).
    static void ajouterStatutAchatsSynchronises(DatabaseExecutor& db);
    // Step 41 (also the upgrade to version 44).
    static void migrerInventairesAtomiques(DatabaseExecutor& db);
    // Step 42.
    static void creerTablesTransfertsStock(DatabaseExecutor& db);
    // Step 43, the last (also the upgrade to version 49).
    static void migrerQuantitesX2(DatabaseExecutor& db);
    // The lot synchronisation index (entrepriseId, etablissementId, syncId), created
    // when missing. Both the creation and the upgrade to version 43 make it.
    static void creerIndexSynchronisationLots(DatabaseExecutor& db);

    // Seeding of the permission catalogue, the system roles of every enterprise and their
    // grants, replicated or not (AutorisationsSysteme): inserts what is missing and changes
    // nothing that exists.
    static void initialiserAutorisationsSysteme(DatabaseExecutor& db);
    // The `valeur` of one `parametres` row, or nothing when the key has no row.
    static std::optional<QString> lireParametre(DatabaseExecutor& db, const QString& cle);

    // Creates one table of the catalogue ("IF NOT EXISTS" unless `plain`), without its
    // indexes; columns added by later steps are not part of the statement.
    static void creerTable(DatabaseExecutor& db, const QString& table, bool plain = false);
    // Creates the named index of the catalogue when no index of that name exists.
    static void creerIndex(DatabaseExecutor& db, const QString& index);
    // Adds one column that a later step gives the table, when "PRAGMA table_info(" does
    // not list it yet.
    static void ajouterColonneSiAbsente(DatabaseExecutor& db, const QString& table, const QString& colonne);
};

} // namespace zelvan
