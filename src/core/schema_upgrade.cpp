/*
 * Brings an existing database file up to a newer schema by running, one after the other, the steps
 * whose number lies above the file's version and not above the target. All of them work through
 * the same DatabaseExecutor and keep no state of their own, so what one step leaves in the
 * database is the next one's starting point. A step may therefore rely on the tables and columns
 * of lower numbers, and moving one can break those after it. Below the dispatcher are the plain
 * column additions and the two helpers that the data and legacy steps share: the guarded column
 * addition and the console report.
 */
#include "core/schema_upgrade.h"

#include "core/schema_creation.h"
#include "core/zelvan_exception.h"

#include <QDebug>

namespace zelvan {

// Rejects a version below 1, an equal version and a downgrade before touching the database. After
// that it catches nothing: an exception from a step leaves the method at once, the later steps do
// not run, and undoing the earlier ones is up to the caller's transaction.
void SchemaUpgrade::onUpgrade(DatabaseExecutor& db, int ancienneVersion, int nouvelleVersion) {
    if (ancienneVersion < 1 || ancienneVersion >= nouvelleVersion) {
        throw ArgumentError(QStringLiteral("Mise à niveau impossible de la version %1 vers la version %2.")
                                .arg(ancienneVersion)
                                .arg(nouvelleVersion));
    }
    // True when the step lies in the half-open range above the old version up to and including the
    // new one. From 45 to 49, steps 46, 47, 48 and 49 run; 45 does not, since the file already has
    // it, and 40 is skipped for the same reason.
    const auto etape = [&](int version) { return ancienneVersion < version && nouvelleVersion >= version; };

    // Nothing depends on the sale aggregate register; old builds created it first.
    if (etape(40)) {
        SchemaCreation::creerRegistreAgregatsVenteSync(db);
    }
    if (etape(2)) {
        ajouterCoordonneesAchats(db);
    }
    if (etape(3)) {
        creerVentesHistoriques(db);
    }
    if (etape(4)) {
        completerVentesHistoriques(db);
    }
    if (etape(5)) {
        ajouterCheminsImages(db);
    }
    if (etape(6)) {
        regrouperVentesHistoriques(db);
    }
    if (etape(7)) {
        regrouperAchatsHistoriques(db);
    }
    // Also alters ventes_groupes, so it has to stay after step 6, which makes that table.
    if (etape(8)) {
        creerClientsHistoriques(db);
    }
    if (etape(9)) {
        creerFournisseursHistoriques(db);
    }
    if (etape(10)) {
        SchemaCreation::creerTableParametres(db);
    }
    if (etape(11)) {
        ajouterSeuilsStock(db);
    }
    if (etape(12)) {
        ajouterDescriptionProduits(db);
    }
    if (etape(13)) {
        SchemaCreation::creerTableMouvementsStock(db);
    }
    if (etape(14)) {
        SchemaCreation::creerTablesInventaires(db);
    }
    if (etape(15)) {
        ajouterSuiviLots(db);
        SchemaCreation::creerTableLots(db);
    }
    if (etape(16)) {
        SchemaCreation::creerTableDetailsVenteLots(db);
    }
    if (etape(17)) {
        SchemaCreation::creerTablePertesStock(db);
    }
    if (etape(18)) {
        SchemaCreation::creerArchitectureEntreprise(db, true);
    }
    if (etape(19)) {
        SchemaCreation::creerArchitectureUtilisateurs(db);
    }
    if (etape(20)) {
        SchemaCreation::creerTableJournalAudit(db);
    }
    if (etape(21)) {
        SchemaCreation::creerTablesCaisse(db);
    }
    if (etape(22)) {
        SchemaCreation::creerTableDepenses(db);
    }
    if (etape(23)) {
        ajouterAnnulationVentes(db);
    }
    if (etape(24)) {
        SchemaCreation::creerTablesCreancesClients(db);
    }
    // Depends on several earlier steps: it filters on ventes_groupes.statut, added at 23, looks up
    // the audit journal and the users, and inserts into creances_clients. Run any sooner, its
    // statements would name tables or columns that an old file does not have yet.
    if (etape(25)) {
        corrigerCreancesCreditHistoriques(db);
    }
    // Versions 26 to 33 each bring a module whose permission codes must exist and be
    // granted to the system roles of every enterprise: the seeding runs after the tables.
    if (etape(26)) {
        ajouterReglementAchats(db);
        SchemaCreation::creerTablesDettesFournisseurs(db);
        SchemaCreation::initialiserAutorisationsSysteme(db);
    }
    if (etape(27)) {
        SchemaCreation::creerTablesDocumentsClients(db);
        SchemaCreation::initialiserAutorisationsSysteme(db);
    }
    if (etape(28)) {
        SchemaCreation::creerTablesCommandesFournisseurs(db);
        SchemaCreation::initialiserAutorisationsSysteme(db);
    }
    if (etape(29)) {
        SchemaCreation::preparerCommandesPourReceptions(db);
        SchemaCreation::creerTablesReceptionsFournisseurs(db);
        SchemaCreation::initialiserAutorisationsSysteme(db);
    }
    if (etape(30)) {
        SchemaCreation::creerTablesBonsAchatFournisseurs(db);
        SchemaCreation::initialiserAutorisationsSysteme(db);
    }
    if (etape(31)) {
        SchemaCreation::creerTableReglementsFournisseurs(db);
        SchemaCreation::initialiserAutorisationsSysteme(db);
    }
    if (etape(32)) {
        SchemaCreation::creerTableRecusCaisse(db);
        SchemaCreation::initialiserAutorisationsSysteme(db);
    }
    // The report only reads produits, so it does not need the product code tables that the next
    // call prepares.
    if (etape(33)) {
        signalerCodesBarresInutilisables(db);
        SchemaCreation::creerTablesCodesProduits(db);
        SchemaCreation::initialiserAutorisationsSysteme(db);
    }
    if (etape(34)) {
        SchemaCreation::creerTablePaiementsElectroniques(db);
    }
    if (etape(35)) {
        ajouterAnnulationPaiementsElectroniques(db);
    }
    if (etape(36)) {
        SchemaCreation::creerTableRemboursementsPaiements(db);
    }
    if (etape(37)) {
        SchemaCreation::creerTableSyncOutbox(db);
    }
    if (etape(38)) {
        ajouterIdentifiantsSync(db);
        SchemaCreation::creerTablesSyncRemote(db);
    }
    if (etape(39)) {
        SchemaCreation::ajouterIdentifiantsReferentielsSync(db);
    }
    if (etape(41)) {
        SchemaCreation::ajouterStatutAchatsSynchronises(db);
    }
    if (etape(42)) {
        ajouterAnnulationPaiementsDettes(db);
    }
    if (etape(43)) {
        ajouterIdentifiantsLots(db);
    }
    if (etape(44)) {
        SchemaCreation::migrerInventairesAtomiques(db);
    }
    if (etape(45)) {
        SchemaCreation::creerTablesTransfertsStock(db);
    }
    if (etape(46)) {
        SchemaCreation::creerEtatSecuriteEntrepriseLocale(db);
    }
    if (etape(47)) {
        ajouterServeurContexteSync(db);
    }
    if (etape(48)) {
        migrerSocleSyncCloud(db);
    }
    if (etape(49)) {
        SchemaCreation::migrerQuantitesX2(db);
    }
}

// ---------------------------------------------------------------------------------------
// Column additions

void SchemaUpgrade::ajouterColonneSiAbsente(DatabaseExecutor& db, const QString& table,
                                            const QString& colonne, const QString& definition) {
    // SQLite refuses to add a column that already exists, and that error would stop the whole
    // upgrade; the check turns a repeat into no change. An existing column is kept as it is, even
    // if its type or default differs from `definition`. Identifiers cannot be bound as parameters,
    // hence the text substitution.
    if (!db.hasColumn(table, colonne)) {
        db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, colonne, definition));
    }
}

QStringList SchemaUpgrade::colonnes(DatabaseExecutor& db, const QString& table) {
    QStringList noms;
    for (const auto& ligne : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        noms << ligne.value(QStringLiteral("name")).toString();
    }
    return noms;
}

void SchemaUpgrade::ajouterSeuilsStock(DatabaseExecutor& db) {
    // SQLite accepts a NOT NULL column on a filled table only with a non-null default, and
    // existing rows read that default: every old product starts with both thresholds at 0 and
    // active. These additions have no guard, so a file that already has one of the columns fails
    // here.
    db.execute(QStringLiteral("ALTER TABLE produits ADD COLUMN stockMinimum INTEGER NOT NULL DEFAULT 0"));
    db.execute(QStringLiteral("ALTER TABLE produits ADD COLUMN stockMaximum INTEGER NOT NULL DEFAULT 0"));
    db.execute(QStringLiteral("ALTER TABLE produits ADD COLUMN actif INTEGER NOT NULL DEFAULT 1"));
}

void SchemaUpgrade::ajouterDescriptionProduits(DatabaseExecutor& db) {
    db.execute(QStringLiteral("ALTER TABLE produits ADD COLUMN unite TEXT NOT NULL DEFAULT ''"));
    db.execute(QStringLiteral("ALTER TABLE produits ADD COLUMN marque TEXT NOT NULL DEFAULT ''"));
    db.execute(QStringLiteral("ALTER TABLE produits ADD COLUMN emplacement TEXT NOT NULL DEFAULT ''"));
}

void SchemaUpgrade::ajouterSuiviLots(DatabaseExecutor& db) {
    db.execute(QStringLiteral("ALTER TABLE produits ADD COLUMN suiviLots INTEGER NOT NULL DEFAULT 0"));
}

void SchemaUpgrade::ajouterAnnulationVentes(DatabaseExecutor& db) {
    // Sales recorded before this step all become 'VALIDE', with a NULL cancellation date. The
    // receivables correction of step 25 compares this column with 'ANNULEE'.
    db.execute(QStringLiteral("ALTER TABLE ventes_groupes ADD COLUMN statut TEXT NOT NULL DEFAULT 'VALIDE'"));
    db.execute(QStringLiteral("ALTER TABLE ventes_groupes ADD COLUMN dateAnnulation TEXT"));
}

void SchemaUpgrade::ajouterReglementAchats(DatabaseExecutor& db) {
    db.execute(
        QStringLiteral("ALTER TABLE achats_groupes ADD COLUMN montantDecaisse REAL NOT NULL DEFAULT 0"));
    // Existing purchases get 0 in both columns, whatever their total, so none of them shows an
    // amount still to pay.
    db.execute(QStringLiteral("ALTER TABLE achats_groupes ADD COLUMN resteAPayer REAL NOT NULL DEFAULT 0"));
}

void SchemaUpgrade::ajouterAnnulationPaiementsElectroniques(DatabaseExecutor& db) {
    const QString table = QStringLiteral("paiements_electroniques");
    // The date stays nullable, so old payments read NULL there, while the reason and the user read
    // as empty text. Each column has its own check, so a table that has only some of them is
    // completed.
    ajouterColonneSiAbsente(db, table, QStringLiteral("dateAnnulation"), QStringLiteral("TEXT"));
    ajouterColonneSiAbsente(db, table, QStringLiteral("motifAnnulation"),
                            QStringLiteral("TEXT NOT NULL DEFAULT ''"));
    ajouterColonneSiAbsente(db, table, QStringLiteral("utilisateurAnnulation"),
                            QStringLiteral("TEXT NOT NULL DEFAULT ''"));
}

void SchemaUpgrade::ajouterAnnulationPaiementsDettes(DatabaseExecutor& db) {
    const QString table = QStringLiteral("paiements_dettes_fournisseurs");
    ajouterColonneSiAbsente(db, table, QStringLiteral("dateAnnulation"), QStringLiteral("TEXT"));
    ajouterColonneSiAbsente(db, table, QStringLiteral("motifAnnulation"),
                            QStringLiteral("TEXT NOT NULL DEFAULT ''"));
    ajouterColonneSiAbsente(db, table, QStringLiteral("utilisateurAnnulation"),
                            QStringLiteral("TEXT NOT NULL DEFAULT ''"));
}

void SchemaUpgrade::ajouterServeurContexteSync(DatabaseExecutor& db) {
    ajouterColonneSiAbsente(db, QStringLiteral("sync_context_state"), QStringLiteral("serverId"),
                            QStringLiteral("TEXT"));
}

// ---------------------------------------------------------------------------------------
// Console report of what is left behind

void SchemaUpgrade::signalerLignesIgnorees(DatabaseExecutor& db, const QString& selectionIds,
                                           const QString& quoi) {
    // The selection is pasted in twice, once to count all rows and once to list at most 20 ids. It
    // must therefore not end with a LIMIT of its own, while a closing ORDER BY is fine. The outer
    // SELECT reads no table, so it gives one row even when the selection is empty: a count of 0
    // and NULL ids.
    const auto ligne = db.firstRow(QStringLiteral("SELECT (SELECT COUNT(*) FROM (%1)) AS nombre, "
                                                  "(SELECT group_concat(id, ', ') FROM (%1 LIMIT 20)) AS ids")
                                       .arg(selectionIds));
    const qlonglong nombre = ligne ? ligne->value(QStringLiteral("nombre")).toLongLong() : 0;
    if (nombre <= 0) {
        return;
    }
    QString ids = ligne->value(QStringLiteral("ids")).toString();
    // With 23 rows the message gives the count 23, then 20 ids and the ellipsis; with exactly 20
    // the list is complete and gets none.
    if (nombre > 20) {
        ids += QStringLiteral(", …");
    }
    // The count is filled in first; the two texts then go in together, so a percent sign inside
    // one of them is not taken for a place marker.
    qWarning().noquote()
        << QStringLiteral("[SchemaUpgrade] %1 ligne(s) ignorée(s) : %2 (id %3)").arg(nombre).arg(quoi, ids);
}

} // namespace zelvan
