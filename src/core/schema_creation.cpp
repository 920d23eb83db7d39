#include "core/schema_creation.h"

namespace zelvan {

void SchemaCreation::createDB(DatabaseExecutor& db, int /*version*/) { creerTableParametres(db); }
void SchemaCreation::recreerSocleInitial(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableProduits(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableAchats(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableAchatsGroupes(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableDetailsAchats(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableVentes(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableVentesGroupes(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableClients(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableFournisseurs(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerIndexFournisseurs(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableParametres(DatabaseExecutor& db) {
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS parametres (cle TEXT PRIMARY KEY, valeur TEXT NOT NULL, dateModification TEXT NOT NULL)"));
}
void SchemaCreation::creerTableMouvementsStock(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesInventaires(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableLots(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableDetailsVentes(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableDetailsVenteLots(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablePertesStock(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerArchitectureEntreprise(DatabaseExecutor& /*db*/, bool /*ajouterColonnesContexte*/) {}
void SchemaCreation::creerArchitectureUtilisateurs(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerEtatSecuriteEntrepriseLocale(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableJournalAudit(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesCaisse(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableDepenses(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesCreancesClients(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesDettesFournisseurs(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesDocumentsClients(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesCommandesFournisseurs(DatabaseExecutor& /*db*/) {}
void SchemaCreation::preparerCommandesPourReceptions(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesReceptionsFournisseurs(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesBonsAchatFournisseurs(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableReglementsFournisseurs(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableRecusCaisse(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablePaiementsElectroniques(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableRemboursementsPaiements(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesCodesProduits(DatabaseExecutor& /*db*/) {}
void SchemaCreation::ajouterIdentifiantsReferentielsSync(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTableSyncOutbox(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesSyncRemote(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesSyncCloud(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerRegistreAgregatsVenteSync(DatabaseExecutor& /*db*/) {}
void SchemaCreation::ajouterStatutAchatsSynchronises(DatabaseExecutor& /*db*/) {}
void SchemaCreation::migrerInventairesAtomiques(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerTablesTransfertsStock(DatabaseExecutor& /*db*/) {}
void SchemaCreation::migrerQuantitesX2(DatabaseExecutor& /*db*/) {}
void SchemaCreation::creerIndexSynchronisationLots(DatabaseExecutor& /*db*/) {}
void SchemaCreation::initialiserAutorisationsSysteme(DatabaseExecutor& /*db*/) {}
std::optional<QString> SchemaCreation::lireParametre(DatabaseExecutor& /*db*/, const QString& /*cle*/) { return std::nullopt; }
void SchemaCreation::creerTable(DatabaseExecutor& /*db*/, const QString& /*table*/, bool /*plain*/) {}
void SchemaCreation::creerIndex(DatabaseExecutor& /*db*/, const QString& /*index*/) {}
void SchemaCreation::ajouterColonneSiAbsente(DatabaseExecutor& /*db*/, const QString& /*table*/, const QString& /*colonne*/) {}

} // namespace zelvan
