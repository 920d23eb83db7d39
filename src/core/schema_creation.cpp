/*
 * Builds a new database file step by step, and holds the same steps as separate methods that can
 * be run on their own. createDB() fixes the order: base tables, then the default enterprise and
 * its context columns, then the later modules, and at the end the added columns. The steps name
 * tables, columns and indexes, while their SQL comes from SchemaCatalogue, which throws StateError
 * for a name it does not know. They share no state but the database itself: a step relies on the
 * tables, columns and parametres rows that earlier steps left there. Steps that carry data over
 * work only on rows that still lack the value, so a second pass leaves filled rows as they are.
 */
#include "core/schema_creation.h"

#include "core/autorisations_systeme.h"
#include "core/date_iso.h"
#include "core/forme_code_produit.h"
#include "core/schema_catalogue.h"
#include "core/zelvan_exception.h"

#include <algorithm>

namespace zelvan {

namespace {

// These fixed identifiers are how the enterprise step finds its two default rows again after
// inserting them. With a new uuid in a later run, the lookup would no longer lead to the rows an
// earlier run had made.
const QString uuidEntrepriseParDefaut = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString uuidEtablissementParDefaut = QStringLiteral("00000000-0000-4000-8000-000000000002");

// The tables that existed before enterprises: they receive their context columns from
// the enterprise architecture step, in this order.
const QStringList tablesHistoriques{
    QStringLiteral("produits"),       QStringLiteral("clients"),          QStringLiteral("fournisseurs"),
    QStringLiteral("achats"),         QStringLiteral("achats_groupes"),   QStringLiteral("ventes"),
    QStringLiteral("ventes_groupes"), QStringLiteral("mouvements_stock"), QStringLiteral("inventaires"),
    QStringLiteral("lots"),           QStringLiteral("pertes_stock")};

// Every table of the list is created before the first index, since CREATE INDEX fails when its
// table is missing. Either list may be empty. An index need not belong to a table of the same
// call: creerIndex() takes its table from the catalogue, so a table made by an earlier step will
// do. An index over a column that a later step adds must wait for that step.
void creerTables(DatabaseExecutor& db, const QStringList& tables, const QStringList& index) {
    for (const auto& t : tables)
        SchemaCreation::creerTable(db, t);
    for (const auto& i : index)
        SchemaCreation::creerIndex(db, i);
}

// The legacy synchronisation identifier "<prefix>-E-T-N" for rows that have none; NULL
// while the row has no context.
void remplirIdentifiantsHerites(DatabaseExecutor& db, const QString& table, const QString& colonne,
                                const QString& prefixe) {
    const auto& t = SchemaCatalogue::exigerTable(table);
    // Called only for its exception: both names are spliced into the statement below, where SQLite
    // cannot bind them, so they must be known to the catalogue. The prefix is a value and is
    // bound.
    SchemaCatalogue::exigerColonne(t.nom, colonne);
    // For prefix "supplier", a row with id 12 in enterprise 1 and establishment 1 gets
    // "supplier-legacy-1-1-12". The value is built from stored columns only, so it comes out the
    // same whenever it is computed. NULL, empty and blank values are replaced and existing
    // identifiers stay. The context test comes first because in SQL joining anything to NULL gives
    // NULL; a blank value in a row without context also becomes NULL, and a later run picks that
    // row up again.
    db.rawUpdate(QStringLiteral(
                     "UPDATE %1 SET %2 = CASE WHEN entrepriseId IS NULL OR etablissementId IS NULL THEN NULL "
                     "ELSE ? || '-legacy-' || entrepriseId || '-' || etablissementId || '-' || id END "
                     "WHERE %2 IS NULL OR TRIM(%2) = ''")
                     .arg(t.nom, colonne),
                 {prefixe});
}

} // namespace

// With plain set, the statement goes without IF NOT EXISTS, so a table that is already there makes
// it fail. Otherwise an existing table is left untouched, even when its columns differ from the
// catalogue: a changed description reaches existing files only through an added column or a
// migration, not through this call.
void SchemaCreation::creerTable(DatabaseExecutor& db, const QString& table, bool plain) {
    db.execute(SchemaCatalogue::exigerTable(table).instructionCreation(!plain));
}

// The index statement has IF NOT EXISTS in all cases. An index already present under that name is
// kept as it is, so changing its columns or condition in the catalogue does not rebuild it.
void SchemaCreation::creerIndex(DatabaseExecutor& db, const QString& index) {
    db.execute(SchemaCatalogue::exigerIndex(index).instruction());
}

// Adds the column with the catalogue's definition unless the file has it, which lets a step run on
// both new and upgraded files. An existing column is not compared with the catalogue. SQLite
// limits what can be added this way: no PRIMARY KEY or UNIQUE column, and NOT NULL only with a
// default that is not NULL. A column meant for this route must be described within those limits.
// Rows already present take the column's default, or NULL when it has none.
void SchemaCreation::ajouterColonneSiAbsente(DatabaseExecutor& db, const QString& table,
                                             const QString& colonne) {
    // Looked up before the test on the file, so a misspelt name throws at once instead of
    // depending on what the file holds.
    const auto& c = SchemaCatalogue::exigerColonne(table, colonne);
    if (db.hasColumn(table, colonne))
        return;
    db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, c.nom, c.definition()));
}

// An absent key gives nullopt, which is what makes value_or() in the enterprise step fall back on
// its default. A parameter stored as an empty text is returned as empty text, and the default is
// then not used.
std::optional<QString> SchemaCreation::lireParametre(DatabaseExecutor& db, const QString& cle) {
    const auto valeur =
        db.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ? LIMIT 1"), {cle});
    if (!valeur)
        return std::nullopt;
    return valeur->toString();
}

// The order is part of the schema. ALTER TABLE puts new columns at the end of a table, so it
// decides the column order of a new file, and several steps need what earlier ones made: 17 alters
// eleven tables and reads parametres, 29 extends a table of 28, 35 one of 34, and 43 one of 41. A
// catalogue column whose etapeAjout is not 0 is skipped by the CREATE statement, so one of the
// later steps must add it or the new file lacks it.
void SchemaCreation::createDB(DatabaseExecutor& db, int /*version*/) {
    creerTableProduits(db);                  // 1
    creerTableAchats(db);                    // 2
    creerTableAchatsGroupes(db);             // 3
    creerTableDetailsAchats(db);             // 4
    creerTableVentes(db);                    // 5
    creerTableVentesGroupes(db);             // 6
    creerTableClients(db);                   // 7
    creerTableFournisseurs(db);              // 8
    creerIndexFournisseurs(db);              // 9
    creerTableParametres(db);                // 10
    creerTableMouvementsStock(db);           // 11
    creerTablesInventaires(db);              // 12
    creerTableLots(db);                      // 13
    creerTableDetailsVentes(db);             // 14
    creerTableDetailsVenteLots(db);          // 15
    creerTablePertesStock(db);               // 16
    // Needs the tables of steps 1 to 16: it adds context columns to eleven of them and reads and
    // writes parametres. Each later step that reads entrepriseId or etablissementId from those
    // tables, such as 34 and 41, must stay below it.
    creerArchitectureEntreprise(db, true);   // 17
    creerArchitectureUtilisateurs(db);       // 18
    creerEtatSecuriteEntrepriseLocale(db);   // 19
    creerTableJournalAudit(db);              // 20
    creerTablesCaisse(db);                   // 21
    creerTableDepenses(db);                  // 22
    creerTablesCreancesClients(db);          // 23
    creerTablesDettesFournisseurs(db);       // 24
    creerTablesDocumentsClients(db);         // 25
    creerTablesCommandesFournisseurs(db);    // 26
    preparerCommandesPourReceptions(db);     // 27
    creerTablesReceptionsFournisseurs(db);   // 28
    creerTablesBonsAchatFournisseurs(db);    // 29
    creerTableReglementsFournisseurs(db);    // 30
    creerTableRecusCaisse(db);               // 31
    creerTablePaiementsElectroniques(db);    // 32
    creerTableRemboursementsPaiements(db);   // 33
    creerTablesCodesProduits(db);            // 34
    ajouterIdentifiantsReferentielsSync(db); // 35
    // A new file gets the lot synchronisation index as an upgraded one does: lot
    // synchronisation looks lots up by it.
    creerIndexSynchronisationLots(db);
    creerTableSyncOutbox(db);            // 36
    creerTablesSyncRemote(db);           // 37
    creerTablesSyncCloud(db);            // 38
    creerRegistreAgregatsVenteSync(db);  // 39
    ajouterStatutAchatsSynchronises(db); // 40
    migrerInventairesAtomiques(db);      // 41
    creerTablesTransfertsStock(db);      // 42
    migrerQuantitesX2(db);               // 43, last
}

// Runs steps 17 to 19 again in their usual order, without the ALTER TABLE part. The false is
// essential where the context columns exist, because SQLite refuses a duplicate column. The rest
// of the enterprise step still runs: the default rows, the filling of empty contexts and the two
// stored context parameters. That needs parametres and the eleven historical tables, with their
// context columns, in place.
void SchemaCreation::recreerSocleInitial(DatabaseExecutor& db) {
    creerArchitectureEntreprise(db, false);
    creerArchitectureUtilisateurs(db);
    creerEtatSecuriteEntrepriseLocale(db);
}

// Steps 1 to 8 and 14 predate "IF NOT EXISTS": on a file at version 0 that already holds
// one of these tables they fail, which stops a half-made file from being taken for new.
void SchemaCreation::creerTableProduits(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("produits"), true);
}
void SchemaCreation::creerTableAchats(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("achats"), true);
}
void SchemaCreation::creerTableAchatsGroupes(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("achats_groupes"), true);
}
void SchemaCreation::creerTableDetailsAchats(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("details_achats"), true);
}
void SchemaCreation::creerTableVentes(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("ventes"), true);
}
void SchemaCreation::creerTableVentesGroupes(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("ventes_groupes"), true);
}
void SchemaCreation::creerTableClients(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("clients"), true);
}
void SchemaCreation::creerTableFournisseurs(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("fournisseurs"), true);
}
// This one runs as step 14, after the lots, although it stands here with the first eight.
void SchemaCreation::creerTableDetailsVentes(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("details_ventes"), true);
}

// Creates no table: the ones these indexes belong to in the catalogue must already exist, which is
// why the step comes after the supplier and purchase tables.
void SchemaCreation::creerIndexFournisseurs(DatabaseExecutor& db) {
    creerTables(db, {},
                {QStringLiteral("idx_fournisseurs_nom"), QStringLiteral("idx_fournisseurs_telephone"),
                 QStringLiteral("idx_achats_groupes_fournisseur_id")});
}

// Must exist before the enterprise step, which reads the shop settings from this table and stores
// the current context in it. In a new file it is still empty at that point, so each setting takes
// its default.
void SchemaCreation::creerTableParametres(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("parametres"));
}

// Only the creation columns exist after this step. The context columns arrive at step 17 and the
// X2 columns at step 43, so none of these indexes can use them when a new file is made.
void SchemaCreation::creerTableMouvementsStock(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("mouvements_stock")},
                {QStringLiteral("idx_mouvements_stock_produit_id"),
                 QStringLiteral("idx_mouvements_stock_date"), QStringLiteral("idx_mouvements_stock_type"),
                 QStringLiteral("idx_mouvements_stock_source")});
}

void SchemaCreation::creerTablesInventaires(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("inventaires"), QStringLiteral("details_inventaire")},
                {QStringLiteral("idx_inventaires_date"), QStringLiteral("idx_inventaires_statut"),
                 QStringLiteral("idx_details_inventaire_inventaire_id"),
                 QStringLiteral("idx_details_inventaire_produit_id")});
}

void SchemaCreation::creerTableLots(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("lots")},
                {QStringLiteral("idx_lots_produit_id"), QStringLiteral("idx_lots_date_peremption"),
                 QStringLiteral("idx_lots_statut")});
}

// Kept apart from creerTableLots() so that it can be called alone on a file whose lots table is
// already there. A second call changes nothing.
void SchemaCreation::creerIndexSynchronisationLots(DatabaseExecutor& db) {
    creerIndex(db, QStringLiteral("idx_lots_context_sync_id"));
}

void SchemaCreation::creerTableDetailsVenteLots(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("details_vente_lots")},
                {QStringLiteral("idx_details_vente_lots_vente_detail_id"),
                 QStringLiteral("idx_details_vente_lots_lot_id")});
}

void SchemaCreation::creerTablePertesStock(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("pertes_stock")},
                {QStringLiteral("idx_pertes_stock_produit_id"), QStringLiteral("idx_pertes_stock_lot_id"),
                 QStringLiteral("idx_pertes_stock_date_creation"), QStringLiteral("idx_pertes_stock_type")});
}

// Creates the enterprise tables, optionally adds the context columns, inserts one default
// enterprise with one main establishment, and attaches every row without a full context to that
// pair. It then stores the pair's ids in parametres as the current context. Each part uses the one
// before: the establishment needs the enterprise id, the updates need both ids and the columns.
// Pass true only for a file whose historical tables have no context columns yet.
void SchemaCreation::creerArchitectureEntreprise(DatabaseExecutor& db, bool ajouterColonnesContexte) {
    creerTables(db, {QStringLiteral("entreprises"), QStringLiteral("etablissements")},
                {QStringLiteral("idx_etablissements_entreprise_id")});

    // Eleven tables with two columns each make 22 ALTER statements. When this part is skipped the
    // columns must already be there, since the updates further down name them in either case.
    if (ajouterColonnesContexte) {
        // Unguarded on purpose: this runs once per file, and a second run must fail
        // rather than pass silently.
        for (const auto& table : tablesHistoriques) {
            for (const auto& colonne : {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")}) {
                const auto& c = SchemaCatalogue::exigerColonne(table, colonne);
                db.execute(
                    QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, c.nom, c.definition()));
            }
        }
    }

    // Taken once, so that both default rows and both context parameters carry the same creation
    // and modification time.
    const QString maintenant = DateIso::maintenantLocal();
    const auto lire = [&db](const QString& cle) { return lireParametre(db, cle); };
    // The shop name serves three times: as legal name and trade name of the enterprise, and as
    // name of the establishment. Only the name and the currency have a default text; the other
    // settings fall back on an empty string.
    const QString nom =
        lire(QStringLiteral("boutique.nom")).value_or(QStringLiteral("Entreprise principale"));
    const QString responsable = lire(QStringLiteral("boutique.responsable")).value_or(QString());
    const QString telephone = lire(QStringLiteral("boutique.telephone")).value_or(QString());
    const QString adresse = lire(QStringLiteral("boutique.adresse")).value_or(QString());
    const QString email = lire(QStringLiteral("boutique.email")).value_or(QString());
    const QString numeroFiscal = lire(QStringLiteral("boutique.numeroFiscal")).value_or(QString());
    const QString logoPath = lire(QStringLiteral("boutique.logoPath")).value_or(QString());
    const QString devise = lire(QStringLiteral("devise.code")).value_or(QStringLiteral("FCFA"));

    // OR IGNORE drops the insert when a constraint refuses it and leaves the row already there
    // unchanged, so values edited since then are not overwritten by the shop settings.
    db.rawInsert(QStringLiteral(
                     "INSERT OR IGNORE INTO entreprises (uuid, raisonSociale, nomCommercial, niu, telephone, "
                     "email, adresse, devise, logoPath, dateCreation, dateModification) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {uuidEntrepriseParDefaut, nom, nom, numeroFiscal, telephone, email, adresse, devise,
                  logoPath, maintenant, maintenant});
    // The id is read back by uuid because an ignored insert creates no row and so has no new id to
    // give. The same query works whether the row is new or old.
    const auto entrepriseId = db.scalar(QStringLiteral("SELECT id FROM entreprises WHERE uuid = ? LIMIT 1"),
                                        {uuidEntrepriseParDefaut});
    // OR IGNORE also hides inserts refused for another reason than a duplicate, such as a NOT NULL
    // rule. Stopping here keeps the code below from reading an empty optional.
    if (!entrepriseId)
        throw StateError(QStringLiteral("Entreprise par défaut introuvable."));

    // Follows the enterprise insert because it stores that row's id. The 1 in the values marks the
    // establishment as the main one, and the shop's contact details are copied to it as well.
    db.rawInsert(
        QStringLiteral(
            "INSERT OR IGNORE INTO etablissements (uuid, entrepriseId, code, nom, adresse, telephone, "
            "email, responsable, principal, dateCreation, dateModification) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"),
        {uuidEtablissementParDefaut, *entrepriseId, QStringLiteral("PRINCIPAL"), nom, adresse, telephone,
         email, responsable, maintenant, maintenant});
    const auto etablissementId = db.scalar(
        QStringLiteral("SELECT id FROM etablissements WHERE uuid = ? LIMIT 1"), {uuidEtablissementParDefaut});
    if (!etablissementId)
        throw StateError(QStringLiteral("Établissement par défaut introuvable."));

    // Both columns are written even when only one is NULL: a row with enterprise 3 and no
    // establishment gets the default enterprise and the default establishment. That keeps the two
    // ids a matching pair, at the price of the half that was there. Rows with both ids set are not
    // touched.
    for (const auto& table : tablesHistoriques) {
        db.rawUpdate(QStringLiteral("UPDATE %1 SET entrepriseId = ?, etablissementId = ? "
                                    "WHERE entrepriseId IS NULL OR etablissementId IS NULL")
                         .arg(SchemaCatalogue::exigerTable(table).nom),
                     {*entrepriseId, *etablissementId});
    }

    // Unlike the default rows, these two parameters are written with OR REPLACE, so a rerun points
    // the current context back at the default pair. The ids are stored as decimal text, as a
    // reader of valeur gets it from lireParametre().
    db.rawInsert(
        QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
        {QStringLiteral("contexte.entrepriseId"), QString::number(entrepriseId->toLongLong()), maintenant});
    db.rawInsert(
        QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
        {QStringLiteral("contexte.etablissementId"), QString::number(etablissementId->toLongLong()),
         maintenant});
}

// Each table is created together with its indexes, and the link tables come after the tables they
// connect. The system authorisations are set up last, once the five tables and their indexes are
// in place.
void SchemaCreation::creerArchitectureUtilisateurs(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("roles")},
                {QStringLiteral("idx_roles_code_global"), QStringLiteral("idx_roles_entreprise_code"),
                 QStringLiteral("idx_roles_entreprise_id"), QStringLiteral("idx_roles_actif")});
    creerTables(db, {QStringLiteral("permissions")}, {QStringLiteral("idx_permissions_code")});
    creerTables(db, {QStringLiteral("role_permissions")},
                {QStringLiteral("idx_role_permissions_permission_id")});
    creerTables(db, {QStringLiteral("utilisateurs")},
                {QStringLiteral("idx_utilisateurs_entreprise_id"),
                 QStringLiteral("idx_utilisateurs_etablissement_id"),
                 QStringLiteral("idx_utilisateurs_nom_normalise"), QStringLiteral("idx_utilisateurs_role_id"),
                 QStringLiteral("idx_utilisateurs_actif")});
    creerTables(db, {QStringLiteral("utilisateur_etablissements")},
                {QStringLiteral("idx_utilisateur_etablissements_etablissement")});
    initialiserAutorisationsSysteme(db);
}

// A separate entry, so that the system authorisations can be initialised again without going
// through the table creation.
void SchemaCreation::initialiserAutorisationsSysteme(DatabaseExecutor& db) {
    AutorisationsSysteme::initialiser(db);
}

// Part of recreerSocleInitial() as well as step 19, so it must also work on a file that already
// has these tables.
void SchemaCreation::creerEtatSecuriteEntrepriseLocale(DatabaseExecutor& db) {
    creerTables(
        db,
        {QStringLiteral("sync_enterprise_security_state"), QStringLiteral("sync_enterprise_security_users")},
        {QStringLiteral("idx_utilisateurs_entreprise_uuid")});
}

void SchemaCreation::creerTableJournalAudit(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("journal_audit")},
                {QStringLiteral("idx_journal_audit_contexte_date"),
                 QStringLiteral("idx_journal_audit_utilisateur"),
                 QStringLiteral("idx_journal_audit_module_action")});
}

void SchemaCreation::creerTablesCaisse(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("caisses"), QStringLiteral("mouvements_caisse")},
                {QStringLiteral("idx_caisses_statut"), QStringLiteral("idx_caisses_contexte"),
                 QStringLiteral("idx_caisses_utilisateur_id"), QStringLiteral("idx_caisses_date_ouverture"),
                 QStringLiteral("idx_caisses_ouverte_contexte"),
                 QStringLiteral("idx_mouvements_caisse_caisse"), QStringLiteral("idx_mouvements_caisse_date"),
                 QStringLiteral("idx_mouvements_caisse_type"),
                 QStringLiteral("idx_mouvements_caisse_contexte"),
                 QStringLiteral("idx_mouvements_caisse_origine_reference")});
}

void SchemaCreation::creerTableDepenses(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("depenses")},
                {QStringLiteral("idx_depenses_date"), QStringLiteral("idx_depenses_categorie"),
                 QStringLiteral("idx_depenses_contexte")});
}

void SchemaCreation::creerTablesCreancesClients(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("creances_clients"), QStringLiteral("paiements_creances")},
                {QStringLiteral("idx_creances_clients_entreprise_id"),
                 QStringLiteral("idx_creances_clients_etablissement_id"),
                 QStringLiteral("idx_creances_clients_client_id"),
                 QStringLiteral("idx_creances_clients_vente_groupe_id"),
                 QStringLiteral("idx_creances_clients_statut"),
                 QStringLiteral("idx_creances_clients_date_echeance"),
                 QStringLiteral("idx_paiements_creances_entreprise_id"),
                 QStringLiteral("idx_paiements_creances_etablissement_id"),
                 QStringLiteral("idx_paiements_creances_creance_id")});
}

void SchemaCreation::creerTablesDettesFournisseurs(DatabaseExecutor& db) {
    creerTables(
        db, {QStringLiteral("dettes_fournisseurs"), QStringLiteral("paiements_dettes_fournisseurs")},
        {QStringLiteral("idx_dettes_fournisseurs_contexte"),
         QStringLiteral("idx_dettes_fournisseurs_fournisseur"),
         QStringLiteral("idx_dettes_fournisseurs_achat"), QStringLiteral("idx_dettes_fournisseurs_statut"),
         QStringLiteral("idx_dettes_fournisseurs_echeance"), QStringLiteral("idx_paiements_dettes_contexte"),
         QStringLiteral("idx_paiements_dettes_dette"), QStringLiteral("idx_paiements_dettes_date")});
}

void SchemaCreation::creerTablesDocumentsClients(DatabaseExecutor& db) {
    creerTables(db,
                {QStringLiteral("documents_clients"), QStringLiteral("details_documents_clients"),
                 QStringLiteral("paiements_documents_clients")},
                {QStringLiteral("idx_documents_clients_reference_etablissement"),
                 QStringLiteral("idx_documents_clients_reference_entreprise"),
                 QStringLiteral("idx_documents_clients_contexte"),
                 QStringLiteral("idx_documents_clients_client"),
                 QStringLiteral("idx_documents_clients_type_statut"),
                 QStringLiteral("idx_documents_clients_facture_vente"),
                 QStringLiteral("idx_details_documents_clients_document"),
                 QStringLiteral("idx_paiements_documents_clients_reference"),
                 QStringLiteral("idx_paiements_documents_clients_document")});
}

void SchemaCreation::creerTablesCommandesFournisseurs(DatabaseExecutor& db) {
    creerTables(db,
                {QStringLiteral("commandes_fournisseurs"), QStringLiteral("details_commandes_fournisseurs")},
                {QStringLiteral("idx_commandes_fournisseurs_reference"),
                 QStringLiteral("idx_commandes_fournisseurs_contexte"),
                 QStringLiteral("idx_commandes_fournisseurs_fournisseur"),
                 QStringLiteral("idx_commandes_fournisseurs_statut"),
                 QStringLiteral("idx_details_commandes_fournisseurs_commande")});
}

// Needs the two order tables of step 26. Both columns go through the guarded addition, so the step
// also works on a file that has one of them or both. Orders already stored take the column
// defaults of the catalogue.
void SchemaCreation::preparerCommandesPourReceptions(DatabaseExecutor& db) {
    ajouterColonneSiAbsente(db, QStringLiteral("commandes_fournisseurs"), QStringLiteral("etatReception"));
    ajouterColonneSiAbsente(db, QStringLiteral("details_commandes_fournisseurs"),
                            QStringLiteral("quantiteRecue"));
}

void SchemaCreation::creerTablesReceptionsFournisseurs(DatabaseExecutor& db) {
    creerTables(db,
                {QStringLiteral("bons_reception_fournisseurs"),
                 QStringLiteral("details_bons_reception_fournisseurs")},
                {QStringLiteral("idx_receptions_fournisseurs_reference"),
                 QStringLiteral("idx_receptions_fournisseurs_contexte"),
                 QStringLiteral("idx_receptions_fournisseurs_commande"),
                 QStringLiteral("idx_receptions_fournisseurs_fournisseur"),
                 QStringLiteral("idx_receptions_fournisseurs_statut"),
                 QStringLiteral("idx_details_receptions_fournisseurs_bon")});
}

// The first line extends the receipts table of step 28, so this step cannot move above it. On a
// new file the table is empty; on an upgraded one, existing receipts get the default billing
// state, or NULL when the catalogue gives none.
void SchemaCreation::creerTablesBonsAchatFournisseurs(DatabaseExecutor& db) {
    ajouterColonneSiAbsente(db, QStringLiteral("bons_reception_fournisseurs"),
                            QStringLiteral("etatFacturation"));
    creerTables(
        db, {QStringLiteral("bons_achat_fournisseurs"), QStringLiteral("details_bons_achat_fournisseurs")},
        {QStringLiteral("idx_bons_achat_reference_contexte"), QStringLiteral("idx_bons_achat_contexte_date"),
         QStringLiteral("idx_bons_achat_fournisseur"), QStringLiteral("idx_bons_achat_commande"),
         QStringLiteral("idx_bons_achat_statuts"), QStringLiteral("idx_details_bons_achat_bon"),
         QStringLiteral("idx_details_bons_achat_reception")});
}

void SchemaCreation::creerTableReglementsFournisseurs(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("reglements_fournisseurs")},
                {QStringLiteral("idx_reglements_reference_contexte"),
                 QStringLiteral("idx_reglements_contexte_date"), QStringLiteral("idx_reglements_fournisseur"),
                 QStringLiteral("idx_reglements_dette"), QStringLiteral("idx_reglements_bon_achat"),
                 QStringLiteral("idx_reglements_statut_mode")});
}

void SchemaCreation::creerTableRecusCaisse(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("recus_caisse")},
                {QStringLiteral("idx_recus_caisse_reference"),
                 QStringLiteral("idx_recus_caisse_contexte_date"), QStringLiteral("idx_recus_caisse_caisse"),
                 QStringLiteral("idx_recus_caisse_type_statut"),
                 QStringLiteral("idx_recus_caisse_validation")});
}

void SchemaCreation::creerTablePaiementsElectroniques(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("paiements_electroniques")},
                {QStringLiteral("idx_paiements_electroniques_contexte"),
                 QStringLiteral("idx_paiements_electroniques_reference_vente"),
                 QStringLiteral("idx_paiements_electroniques_statut")});
}

void SchemaCreation::creerTableRemboursementsPaiements(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("remboursements_paiements")},
                {QStringLiteral("idx_remboursements_paiements_contexte"),
                 QStringLiteral("idx_remboursements_paiements_paiement"),
                 QStringLiteral("idx_remboursements_paiements_statut")});
}

// Creates the product code tables, then copies the barcodes held in produits into them, one
// product at a time. On a new file produits is empty and nothing is copied. The query needs the
// context columns of step 17, and products without a full context are left out because a code row
// is looked up within its establishment.
void SchemaCreation::creerTablesCodesProduits(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("codes_produits"), QStringLiteral("sequences_codes_produits")},
                {QStringLiteral("idx_codes_produits_code_actif"),
                 QStringLiteral("idx_codes_produits_principal_actif"),
                 QStringLiteral("idx_codes_produits_produit"),
                 QStringLiteral("idx_codes_produits_historique")});

    // Carry each product's barcode over as its code, its key computed as every lookup
    // computes it (a no-break space, an accented letter): the step runs once per file, so
    // the key is worked out here rather than by SQL's ASCII-only functions. The lowest
    // product id gets the active principal row when two products share a code; the others
    // keep theirs, inactive, as history.
    const QString maintenant = DateIso::maintenantLocal();
    // SQLite's TRIM removes only spaces unless told otherwise, so tab, line feed and carriage
    // return are listed too; a barcode made of these alone is skipped. The order by id decides who
    // wins a shared code: the loop gives the active row to the first product it meets.
    const SqlRows produits = db.rawQuery(QStringLiteral(
        "SELECT id, entrepriseId, etablissementId, TRIM(codeBarres, ' ' || char(9) || char(10) || char(13)) "
        "AS code FROM produits WHERE codeBarres IS NOT NULL "
        "AND TRIM(codeBarres, ' ' || char(9) || char(10) || char(13)) <> '' "
        "AND entrepriseId IS NOT NULL AND etablissementId IS NOT NULL ORDER BY id"));
    for (const SqlRow& produit : produits) {
        // A product that already has its rows keeps them: a second run adds nothing.
        if (db.scalar(QStringLiteral("SELECT 1 FROM codes_produits WHERE produitId = ? LIMIT 1"),
                      {produit.value(QStringLiteral("id"))}))
            continue;
        // Two forms are kept: the trimmed text as it was entered, for the code column, and the
        // normalised key, by which codes are compared. The type below is judged on the entered
        // text, not on the key.
        const QString code = produit.value(QStringLiteral("code")).toString();
        const QString cle = FormeCodeProduit::normaliser(code);
        // A barcode made of separators only has nothing left once normalised: no code row.
        if (cle.isEmpty())
            continue;
        // The prefix is compared in upper case, so "zsp-0042" counts as internal. A text shorter
        // than four characters cannot match, since left() then returns all of it.
        const bool interne = code.left(4).toUpper() == QLatin1String("ZSP-");
        // Tests for ASCII digits only; QChar::isDigit() would also accept the digits of other
        // scripts, which no barcode type here uses.
        const bool chiffres = std::all_of(code.cbegin(), code.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        // The internal prefix is tested first, then digits and length: 13 digits give EAN13, 8
        // give EAN8, 12 give UPC_A, and ten digits or a letter among them give AUTRE. The length
        // alone decides; the check digit is not computed.
        const QString typeCode = interne                         ? QStringLiteral("INTERNE")
                                 : chiffres && code.size() == 13 ? QStringLiteral("EAN13")
                                 : chiffres && code.size() == 8  ? QStringLiteral("EAN8")
                                 : chiffres && code.size() == 12 ? QStringLiteral("UPC_A")
                                                                 : QStringLiteral("AUTRE");
        const QVariant entreprise = produit.value(QStringLiteral("entrepriseId"));
        const QVariant etablissement = produit.value(QStringLiteral("etablissementId"));
        // Asks the table this loop is filling, so it also sees the rows inserted for earlier
        // products and must run just before each insert. Only active codes of the same
        // establishment count: the same barcode in two establishments gives an active row in each.
        const bool pris = db.scalar(QStringLiteral("SELECT 1 FROM codes_produits WHERE entrepriseId = ? AND "
                                                   "etablissementId = ? AND codeNormalise = ? AND actif = 1"),
                                    {entreprise, etablissement, cle})
                              .has_value();
        // Example: products 3 and 7 of one establishment both have 12345678. Product 3 gets type
        // EAN8, principal 1 and active 1; product 7 finds the key taken and gets AUTRE with 0 and
        // 0. The source is INTERNE only for an internal code that was free; a taken internal code
        // is recorded as IMPORTE.
        db.rawInsert(
            QStringLiteral(
                "INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, codeNormalise, "
                "typeCode, estPrincipal, source, actif, dateCreation, dateModification) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {entreprise, etablissement, produit.value(QStringLiteral("id")), code, cle,
             pris ? QStringLiteral("AUTRE") : typeCode, pris ? 0 : 1,
             pris || !interne ? QStringLiteral("IMPORTE") : QStringLiteral("INTERNE"), pris ? 0 : 1,
             maintenant, maintenant});
    }
}

// For each table the order is column, values, index. Filling first means the index is built on the
// final values; one that the catalogue marks unique would be refused if several rows of a context
// still held the same empty text, while NULLs do not clash in SQLite. Needs the context columns on
// both tables, and codes_produits from step 34.
void SchemaCreation::ajouterIdentifiantsReferentielsSync(DatabaseExecutor& db) {
    const QList<QPair<QString, QString>> tables{
        {QStringLiteral("fournisseurs"), QStringLiteral("supplier")},
        {QStringLiteral("codes_produits"), QStringLiteral("product-code")}};
    for (const auto& [table, prefixe] : tables) {
        ajouterColonneSiAbsente(db, table, QStringLiteral("syncId"));
        remplirIdentifiantsHerites(db, table, QStringLiteral("syncId"), prefixe);
        // The name is assembled from the table, for instance idx_fournisseurs_context_sync_id. A
        // table added to the list must have an index of that pattern in the catalogue, or
        // creerIndex() throws.
        creerIndex(db, QStringLiteral("idx_%1_context_sync_id").arg(table));
    }
}

void SchemaCreation::creerTableSyncOutbox(DatabaseExecutor& db) {
    creerTables(db, {QStringLiteral("sync_outbox")},
                {QStringLiteral("idx_sync_outbox_status"), QStringLiteral("idx_sync_outbox_context_status"),
                 QStringLiteral("idx_sync_outbox_entity"), QStringLiteral("idx_sync_outbox_retry")});
}

// The index list is not limited to the four tables created here. Whichever table the catalogue
// gives for an index must exist by this step, together with the columns it covers.
void SchemaCreation::creerTablesSyncRemote(DatabaseExecutor& db) {
    creerTables(db,
                {QStringLiteral("sync_context_state"), QStringLiteral("sync_bootstrap_checkpoint"),
                 QStringLiteral("sync_conflicts"), QStringLiteral("sync_entity_state")},
                {QStringLiteral("idx_sync_conflicts_context_status"),
                 QStringLiteral("idx_produits_context_sync_id"),
                 QStringLiteral("idx_clients_context_sync_id")});
}

void SchemaCreation::creerTablesSyncCloud(DatabaseExecutor& db) {
    creerTables(db,
                {QStringLiteral("sync_cloud_context"), QStringLiteral("sync_local_entity_state"),
                 QStringLiteral("sync_stream_state")},
                {QStringLiteral("idx_sync_conflicts_key"), QStringLiteral("idx_sync_outbox_cloud_scope")});
}

void SchemaCreation::creerRegistreAgregatsVenteSync(DatabaseExecutor& db) {
    creerTable(db, QStringLiteral("sync_sale_aggregates"));
}

// Extends the grouped purchases of step 3. Nothing is filled in afterwards: purchases already
// stored show the defaults of the two columns, or NULL where the catalogue has none.
void SchemaCreation::ajouterStatutAchatsSynchronises(DatabaseExecutor& db) {
    ajouterColonneSiAbsente(db, QStringLiteral("achats_groupes"), QStringLiteral("statut"));
    ajouterColonneSiAbsente(db, QStringLiteral("achats_groupes"), QStringLiteral("dateAnnulation"));
}

// Gives inventories and their lines stable identifiers, then creates the tables for counted lots
// and stock adjustments. For both levels the columns are added first, then filled, then indexed.
// Inventory 5 in enterprise 1 and establishment 1 becomes "inventory-legacy-1-1-5", which is why
// the context columns of step 17 must be there.
void SchemaCreation::migrerInventairesAtomiques(DatabaseExecutor& db) {
    ajouterColonneSiAbsente(db, QStringLiteral("inventaires"), QStringLiteral("aggregateSyncId"));
    ajouterColonneSiAbsente(db, QStringLiteral("inventaires"), QStringLiteral("dateCloture"));
    remplirIdentifiantsHerites(db, QStringLiteral("inventaires"), QStringLiteral("aggregateSyncId"),
                               QStringLiteral("inventory"));
    creerIndex(db, QStringLiteral("idx_inventaires_context_aggregate_sync_id"));

    ajouterColonneSiAbsente(db, QStringLiteral("details_inventaire"), QStringLiteral("lineSyncId"));
    ajouterColonneSiAbsente(db, QStringLiteral("details_inventaire"), QStringLiteral("produitSyncId"));
    db.rawUpdate(QStringLiteral("UPDATE details_inventaire SET lineSyncId = 'inventory-line-legacy-' || id "
                                "WHERE lineSyncId IS NULL OR TRIM(lineSyncId) = ''"));
    // Copies the product's identifier onto the line, so produits.syncId must exist by now. When
    // the product is gone or has no identifier, the subquery gives NULL and the line stays without
    // one; another run tries it again.
    db.rawUpdate(QStringLiteral("UPDATE details_inventaire SET produitSyncId = "
                                "(SELECT p.syncId FROM produits p WHERE p.id = details_inventaire.produitId) "
                                "WHERE produitSyncId IS NULL OR TRIM(produitSyncId) = ''"));
    creerIndex(db, QStringLiteral("idx_inventory_lines_sync_id"));

    // These tables must be made before step 43, which adds three columns to
    // details_inventaire_lots. They have no named index in this step, hence the empty list.
    creerTables(db, {QStringLiteral("details_inventaire_lots"), QStringLiteral("stock_adjustments_sync")},
                {});
}

// Three levels: the transfer, its lines and the lots of each line. All of them are created before
// the four indexes.
void SchemaCreation::creerTablesTransfertsStock(DatabaseExecutor& db) {
    creerTables(db,
                {QStringLiteral("transferts_stock"), QStringLiteral("details_transferts_stock"),
                 QStringLiteral("details_transferts_stock_lots")},
                {QStringLiteral("idx_transferts_stock_source_date"),
                 QStringLiteral("idx_transferts_stock_destination_date"),
                 QStringLiteral("idx_details_transferts_stock_transfert"),
                 QStringLiteral("idx_details_transferts_stock_lots_detail")});
}

// Adds 22 columns to twelve tables made by earlier steps. It runs last because ALTER TABLE fails
// on a missing table, and details_inventaire_lots appears only at step 41. An X2 column holds
// twice the quantity, so that a half unit is a whole number: 2.5 is written as 5. The first column
// of the list, venteDemiUnite, is not such a twin.
void SchemaCreation::migrerQuantitesX2(DatabaseExecutor& db) {
    // One guarded addition each, in this order; nothing is back-filled: readers fall back
    // on twice the decimal column while a twin is NULL.
    const QList<QPair<QString, QString>> colonnes{
        {QStringLiteral("produits"), QStringLiteral("venteDemiUnite")},
        {QStringLiteral("produits"), QStringLiteral("stockX2")},
        {QStringLiteral("achats"), QStringLiteral("quantiteX2")},
        {QStringLiteral("details_achats"), QStringLiteral("quantiteX2")},
        {QStringLiteral("details_achats"), QStringLiteral("ancienStockX2")},
        {QStringLiteral("details_achats"), QStringLiteral("nouveauStockX2")},
        {QStringLiteral("ventes"), QStringLiteral("quantiteX2")},
        {QStringLiteral("details_ventes"), QStringLiteral("quantiteX2")},
        {QStringLiteral("ventes_groupes"), QStringLiteral("nombreArticlesX2")},
        {QStringLiteral("mouvements_stock"), QStringLiteral("quantiteX2")},
        {QStringLiteral("mouvements_stock"), QStringLiteral("stockAvantX2")},
        {QStringLiteral("mouvements_stock"), QStringLiteral("stockApresX2")},
        {QStringLiteral("lots"), QStringLiteral("quantiteDisponibleX2")},
        {QStringLiteral("details_vente_lots"), QStringLiteral("quantiteX2")},
        {QStringLiteral("details_inventaire"), QStringLiteral("stockTheoriqueX2")},
        {QStringLiteral("details_inventaire"), QStringLiteral("stockPhysiqueX2")},
        {QStringLiteral("details_inventaire"), QStringLiteral("ecartX2")},
        {QStringLiteral("details_inventaire_lots"), QStringLiteral("quantiteTheoriqueX2")},
        {QStringLiteral("details_inventaire_lots"), QStringLiteral("quantitePhysiqueX2")},
        {QStringLiteral("details_inventaire_lots"), QStringLiteral("ecartX2")},
        {QStringLiteral("details_documents_clients"), QStringLiteral("quantiteX2")},
        {QStringLiteral("details_documents_clients"), QStringLiteral("quantiteLivreeX2")}};
    // Each addition is tested separately, so a file that already has part of the columns receives
    // only the rest. The order of the list is the order in which a table gets its new columns, and
    // the catalogue lists columns in that order too; a new twin belongs in both places.
    for (const auto& [table, colonne] : colonnes)
        ajouterColonneSiAbsente(db, table, colonne);
}

} // namespace zelvan
