/*
 * Checks the database schema that SchemaCreation builds, by running its steps on real databases
 * and reading the result back with SQL. The tests cover what a new database holds, what happens
 * when steps run again or on emptied base tables, how older rows gain a context, codes and
 * synchronisation ids, and which statements the constraints refuse. Each test starts from the
 * fixture's `base` database and counts on its default enterprise, its establishment and its seeded
 * roles being there. Work that must succeed or fail as a whole goes through `transaction`, and the
 * tests of repeated runs compare a fingerprint of counts taken before and after.
 */
#include "core/database_helper.h"
#include "core/permissions_application.h"
#include "core/schema_catalogue.h"
#include "core/schema_creation.h"
#include "support/test_database.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::DatabaseTest;
using zelvan::test::TestDatabase;

namespace {

// The result of `scalar` is dereferenced without a test, so the query must return a row. COUNT(*)
// does so even on an empty table, where it gives 0.
qint64 compter(DatabaseExecutor& db, const QString& sql, const QVariantList& args = {}) {
    return db.scalar(sql, args)->toLongLong();
}

// Row count of every table and the number of schema objects: what a second run of the
// creation steps must leave unchanged.
QMap<QString, qint64> empreinte(DatabaseExecutor& db) {
    // Only counts are kept, so two equal fingerprints show that nothing was added or removed, not
    // that the values inside the rows are the same. A test that cares about values has to read
    // them itself, as the seeding test does for a renamed role. The "#" in the last two keys sets
    // them apart from the table names that share the map.
    QMap<QString, qint64> e;
    for (const auto& t : SchemaCatalogue::tables())
        e.insert(t.nom, compter(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.nom)));
    // sqlite_master has a row for each index, trigger and view as well as each table, so a step
    // that created a second index under another name would show here.
    e.insert(QStringLiteral("#objets"), compter(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master")));
    e.insert(QStringLiteral("#colonnes"),
             compter(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master m, pragma_table_info(m.name) "
                                        "WHERE m.type = 'table'")));
    return e;
}

// Every creation step that may run on a database that already has its tables, in the
// order of the creation procedure (the plain statements and the unguarded context
// columns excluded).
void relancerEtapesReexecutables(DatabaseExecutor& db) {
    // A new creation step that is safe to repeat belongs in this list at its place in the
    // procedure, otherwise the test of a second run does not cover it.
    SchemaCreation::creerIndexFournisseurs(db);
    SchemaCreation::creerTableParametres(db);
    SchemaCreation::creerTableMouvementsStock(db);
    SchemaCreation::creerTablesInventaires(db);
    SchemaCreation::creerTableLots(db);
    SchemaCreation::creerTableDetailsVenteLots(db);
    SchemaCreation::creerTablePertesStock(db);
    // With `false` the step leaves out the context columns. With `true` it would throw on a
    // database that already has them and undo the whole transaction.
    SchemaCreation::creerArchitectureEntreprise(db, false);
    SchemaCreation::creerArchitectureUtilisateurs(db);
    SchemaCreation::creerEtatSecuriteEntrepriseLocale(db);
    SchemaCreation::creerTableJournalAudit(db);
    SchemaCreation::creerTablesCaisse(db);
    SchemaCreation::creerTableDepenses(db);
    SchemaCreation::creerTablesCreancesClients(db);
    SchemaCreation::creerTablesDettesFournisseurs(db);
    SchemaCreation::creerTablesDocumentsClients(db);
    SchemaCreation::creerTablesCommandesFournisseurs(db);
    SchemaCreation::preparerCommandesPourReceptions(db);
    SchemaCreation::creerTablesReceptionsFournisseurs(db);
    SchemaCreation::creerTablesBonsAchatFournisseurs(db);
    SchemaCreation::creerTableReglementsFournisseurs(db);
    SchemaCreation::creerTableRecusCaisse(db);
    SchemaCreation::creerTablePaiementsElectroniques(db);
    SchemaCreation::creerTableRemboursementsPaiements(db);
    SchemaCreation::creerTablesCodesProduits(db);
    SchemaCreation::ajouterIdentifiantsReferentielsSync(db);
    SchemaCreation::creerIndexSynchronisationLots(db);
    SchemaCreation::creerTableSyncOutbox(db);
    SchemaCreation::creerTablesSyncRemote(db);
    SchemaCreation::creerTablesSyncCloud(db);
    SchemaCreation::creerRegistreAgregatsVenteSync(db);
    SchemaCreation::ajouterStatutAchatsSynchronises(db);
    SchemaCreation::migrerInventairesAtomiques(db);
    SchemaCreation::creerTablesTransfertsStock(db);
    SchemaCreation::migrerQuantitesX2(db);
}

// The default arguments place the product in the default enterprise and establishment. A
// QVariant() is bound as NULL, which is how callers make a product without a barcode or without
// part of its context. No id is returned: callers rely on ids rising from 1 in insertion order in
// a table that starts empty.
void insererProduit(DatabaseExecutor& db, const QVariant& codeBarres, const QVariant& entrepriseId = 1,
                    const QVariant& etablissementId = 1) {
    db.execute(
        QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, codeBarres, "
                       "entrepriseId, etablissementId) VALUES ('P', '', 0, 0, 0, ?, ?, ?)"),
        {codeBarres, entrepriseId, etablissementId});
}

// Empties the base tables the way the reset of commercial data does, inside `txn`.
void viderSocle(DatabaseExecutor& txn) {
    // Foreign keys are then checked at commit and not after each statement. SQLite drops this
    // setting when the transaction ends, so the function must run inside one, and the caller must
    // leave the references consistent before it commits.
    txn.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    // Tables that refer to others come before those they refer to: the grants before the roles and
    // permissions, the establishments before the enterprises.
    for (const auto& t : {"role_permissions", "utilisateur_etablissements", "utilisateurs", "roles",
                          "permissions", "sync_enterprise_security_users", "sync_enterprise_security_state",
                          "etablissements", "entreprises"})
        txn.execute(QStringLiteral("DELETE FROM %1").arg(QString::fromUtf8(t)));
    // The context keys hold the ids of the pair just deleted, so they go with it. Other settings
    // such as boutique.nom stay, and the step that recreates the enterprise reads its name and
    // details from them.
    txn.execute(QStringLiteral("DELETE FROM parametres WHERE cle LIKE 'contexte.%'"));
}

} // namespace

// The sixty-two tables of version 49 and the two that project steps add: the reference
// counters and the proofs of writes of money in flight.
TEST_F(DatabaseTest, NewDatabaseHoldsTheSixtyFourTablesAtVersion49) {
    // The version and the table count are literal on purpose of comparison: a step that adds a
    // table has to change the expected count here as well.
    auto& db = base.db();
    EXPECT_EQ(compter(db, QStringLiteral("PRAGMA user_version")), 49);
    // SQLite creates sqlite_sequence by itself for AUTOINCREMENT keys, so it is left out of the
    // count.
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                         "AND name <> 'sqlite_sequence'")),
              64);
    // foreign_key_check returns one row per broken reference, so an empty result means that there
    // is none. integrity_check works the other way and returns a single row with "ok".
    EXPECT_TRUE(db.rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    EXPECT_EQ(db.rawQuery(QStringLiteral("PRAGMA integrity_check"))
                  .value(0)
                  .value(QStringLiteral("integrity_check")),
              QStringLiteral("ok"));
}

// table_info lists columns in their order in the table, and ALTER TABLE ADD COLUMN puts a new one
// at the end. The comparison is therefore sensitive to order: moving a column from an added step
// into the CREATE TABLE statement would fail here even though the set of columns stays the same.
TEST_F(DatabaseTest, ProductsHaveTheirCreationColumnsThenTheAddedOnes) {
    auto& db = base.db();
    QStringList colonnes;
    for (const auto& row : db.rawQuery(QStringLiteral("PRAGMA table_info(produits)")))
        colonnes << row.value(QStringLiteral("name")).toString();
    EXPECT_EQ(colonnes,
              (QStringList{"id",           "nom",        "categorie",    "prixAchat",       "prixVente",
                           "stock",        "codeBarres", "image",        "imagePath",       "stockMinimum",
                           "stockMaximum", "actif",      "unite",        "marque",          "emplacement",
                           "suiviLots",    "syncId",     "entrepriseId", "etablissementId", "venteDemiUnite",
                           "stockX2"}));
}

TEST_F(DatabaseTest, NewDatabaseHoldsTheDefaultPairAndTheContextKeysAndNoUser) {
    auto& db = base.db();
    const auto entreprises = db.rawQuery(QStringLiteral("SELECT * FROM entreprises"));
    ASSERT_EQ(entreprises.size(), 1);
    const auto& e = entreprises.first();
    EXPECT_EQ(e.value(QStringLiteral("id")).toInt(), 1);
    // The uuids of the default pair are fixed values, the same in each new database, and the test
    // that recreates the foundation expects them again.
    EXPECT_EQ(e.value(QStringLiteral("uuid")), QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(e.value(QStringLiteral("raisonSociale")), QStringLiteral("Entreprise principale"));
    EXPECT_EQ(e.value(QStringLiteral("nomCommercial")), QStringLiteral("Entreprise principale"));
    // These details have no shop setting to come from in a new database. The column name is
    // streamed into the assertion so that a failure says which one differs.
    for (const auto& vide : {"niu", "rccm", "telephone", "email", "siteWeb", "adresse", "ville", "logoPath"})
        EXPECT_EQ(e.value(QString::fromUtf8(vide)), QString()) << vide;
    EXPECT_EQ(e.value(QStringLiteral("devise")), QStringLiteral("FCFA"));
    EXPECT_EQ(e.value(QStringLiteral("pays")), QStringLiteral("Cameroun"));
    EXPECT_EQ(e.value(QStringLiteral("fuseauHoraire")), QStringLiteral("Africa/Douala"));
    EXPECT_EQ(e.value(QStringLiteral("actif")).toInt(), 1);

    const auto etablissements = db.rawQuery(QStringLiteral("SELECT * FROM etablissements"));
    ASSERT_EQ(etablissements.size(), 1);
    const auto& et = etablissements.first();
    EXPECT_EQ(et.value(QStringLiteral("uuid")), QStringLiteral("00000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(et.value(QStringLiteral("entrepriseId")).toInt(), 1);
    EXPECT_EQ(et.value(QStringLiteral("code")), QStringLiteral("PRINCIPAL"));
    EXPECT_EQ(et.value(QStringLiteral("nom")), QStringLiteral("Entreprise principale"));
    EXPECT_EQ(et.value(QStringLiteral("principal")).toInt(), 1);
    EXPECT_EQ(et.value(QStringLiteral("responsable")), QString());

    // Settings are stored as text, so the id 1 is compared with the string "1".
    EXPECT_EQ(SchemaCreation::lireParametre(db, QStringLiteral("contexte.entrepriseId")),
              QStringLiteral("1"));
    EXPECT_EQ(SchemaCreation::lireParametre(db, QStringLiteral("contexte.etablissementId")),
              QStringLiteral("1"));
    // The two context keys are the only settings, so creation writes no default for the shop's
    // name or currency into this table. The defaults seen above live in the enterprise row alone.
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM parametres")), 2);
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM utilisateurs")), 0);
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM produits")), 0);
}

TEST_F(DatabaseTest, SeedingGrantsEachSystemRoleItsCodes) {
    auto& db = base.db();
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM permissions")), 107);
    // Ids follow the catalogue order on a fresh database.
    const auto premiere = db.firstRow(QStringLiteral("SELECT code FROM permissions ORDER BY id LIMIT 1"));
    EXPECT_EQ(premiere->value(QStringLiteral("code")), QStringLiteral("codes_produits.voir"));
    // The code is split at the dot: "ia.financiere" gives the module "ia" and the action
    // "financiere".
    const auto ia =
        db.firstRow(QStringLiteral("SELECT module, action, description FROM permissions WHERE code = ?"),
                    {QStringLiteral("ia.financiere")});
    EXPECT_EQ(ia->value(QStringLiteral("module")), QStringLiteral("ia"));
    EXPECT_EQ(ia->value(QStringLiteral("action")), QStringLiteral("financiere"));
    EXPECT_EQ(ia->value(QStringLiteral("description")),
              QStringLiteral("Utiliser les analyses financières d’Assistant ZelVan"));

    // Number of permissions granted to each role. A permission added to the catalogue changes the
    // total of 107 and the count of each role that receives it, here and in the sums of the tests
    // below.
    const QList<QPair<QString, int>> attendus{
        {"super_admin", 107}, {"administrateur", 107}, {"gerant", 70},       {"comptable", 31},
        {"caissier", 22},     {"magasinier", 28},      {"lecture_seule", 23}};
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM roles")), 7);
    for (const auto& [code, nombre] : attendus) {
        SCOPED_TRACE(code.toStdString());
        const auto role = db.firstRow(
            QStringLiteral("SELECT id, entrepriseId, systeme, actif FROM roles WHERE code = ?"), {code});
        // Stops the test before the role is dereferenced when the code is not found.
        ASSERT_TRUE(role);
        EXPECT_EQ(role->value(QStringLiteral("systeme")).toInt(), 1);
        EXPECT_EQ(role->value(QStringLiteral("actif")).toInt(), 1);
        // super_admin belongs to no enterprise and has a NULL entrepriseId. The other six roles
        // each belong to one, which gives 1 + 6 = 7 rows for a single enterprise.
        EXPECT_EQ(role->value(QStringLiteral("entrepriseId")).isNull(),
                  code == QStringLiteral("super_admin"));
        EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE roleId = ?"),
                          {role->value(QStringLiteral("id"))}),
                  nombre);
    }
    // Read-only holds exactly the "voir" actions, not those that merely begin with it.
    EXPECT_EQ(compter(db, QStringLiteral(
                              "SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.roleId "
                              "JOIN permissions p ON p.id = rp.permissionId "
                              "WHERE r.code = 'lecture_seule' AND p.action <> 'voir'")),
              0);
}

TEST_F(DatabaseTest, SeedingGivesEveryEnterpriseItsRolesAndAddsNothingTheSecondTime) {
    auto& db = base.db();
    // This insert only adds the enterprise row. Its roles are expected from the seeding run that
    // follows, which has to go through the enterprises already present.
    db.execute(QStringLiteral(
        "INSERT INTO entreprises (uuid, dateCreation, dateModification) VALUES ('e2', 'd', 'd')"));
    db.transaction([](DatabaseExecutor& txn) { SchemaCreation::initialiserAutorisationsSysteme(txn); });
    // One global role plus six for each of the two enterprises: 1 + 2 * 6 = 13.
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM roles")), 13);
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM roles WHERE code = 'super_admin'")), 1);
    const auto grants = compter(db, QStringLiteral("SELECT COUNT(*) FROM role_permissions"));
    // The 107 grants of super_admin count once, and the 281 of the six enterprise roles count once
    // per enterprise: 107 + 2 * 281 = 669.
    EXPECT_EQ(grants, 107 + 2 * (107 + 70 + 31 + 22 + 28 + 23));

    // A renamed role and a reworded permission are left as they are.
    db.execute(QStringLiteral("UPDATE roles SET nom = 'Chef' WHERE code = 'gerant'"));
    db.execute(QStringLiteral("UPDATE permissions SET description = 'x' WHERE code = 'ventes.voir'"));
    db.transaction([](DatabaseExecutor& txn) { SchemaCreation::initialiserAutorisationsSysteme(txn); });
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM roles")), 13);
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM role_permissions")), grants);
    // Both enterprises have a "gerant" role, so the update renamed two rows. With the count of
    // roles still at 13, this shows that seeding recognises a role by its code and not by its
    // name.
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM roles WHERE nom = 'Chef'")), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT description FROM permissions WHERE code = 'ventes.voir'"))
                  ->toString(),
              QStringLiteral("x"));
}

TEST_F(DatabaseTest, SeedingWithoutEnterpriseGivesOnlyTheGlobalRole) {
    auto& db = base.db();
    // Emptying and seeding share one transaction because the deferral of foreign keys set by
    // viderSocle ends at the commit.
    db.transaction([](DatabaseExecutor& txn) {
        viderSocle(txn);
        SchemaCreation::creerArchitectureUtilisateurs(txn);
    });
    // With no enterprise to attach them to, the six enterprise roles are not created. The global
    // role still receives the full catalogue of 107 permissions, which the step has to insert
    // again since viderSocle deleted them.
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM roles")), 1);
    EXPECT_EQ(
        compter(db, QStringLiteral(
                        "SELECT COUNT(*) FROM roles WHERE code = 'super_admin' AND entrepriseId IS NULL")),
        1);
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM role_permissions")), 107);
}

TEST_F(DatabaseTest, SecondRunOfTheCreationStepsChangesNothing) {
    auto& db = base.db();
    const auto avant = empreinte(db);
    // The steps run in a single transaction, so an exception in one of them would fail the test
    // and not leave half of a second run behind.
    db.transaction([](DatabaseExecutor& txn) { relancerEtapesReexecutables(txn); });
    EXPECT_EQ(empreinte(db), avant);
    EXPECT_TRUE(db.rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
}

TEST_F(DatabaseTest, ReopeningACurrentFileChangesNothing) {
    const auto avant = empreinte(base.db());
    // The executor is fetched again through base.db() after the reopening, and no reference to it
    // is held across the closing.
    base.helper().fermerPourMaintenance();
    base.helper().rouvrirApresMaintenance();
    EXPECT_EQ(empreinte(base.db()), avant);
    // A second database created from nothing has to end up with as many schema objects as the
    // reopened one, so opening an existing file neither skips nor adds any.
    TestDatabase autre;
    EXPECT_EQ(empreinte(autre.db()).value(QStringLiteral("#objets")), avant.value(QStringLiteral("#objets")));
}

TEST_F(DatabaseTest, OldestStepsAndContextColumnsRefuseToRunTwice) {
    auto& db = base.db();
    const auto avant = empreinte(db);
    // The whole procedure on a file that already holds its tables fails on the first
    // plain CREATE TABLE; the unguarded context columns fail on a duplicate column.
    EXPECT_ANY_THROW(db.transaction([](DatabaseExecutor& txn) { SchemaCreation::createDB(txn, 49); }));
    EXPECT_ANY_THROW(db.transaction(
        [](DatabaseExecutor& txn) { SchemaCreation::creerArchitectureEntreprise(txn, true); }));
    // Both exceptions leave through `transaction`, so what the steps did before failing must have
    // been rolled back. The equal fingerprint confirms it.
    EXPECT_EQ(empreinte(db), avant);
}

TEST_F(DatabaseTest, RecreatingTheFoundationRestoresThePairCatalogueAndRolesWithoutUser) {
    auto& db = base.db();
    // A user and a settings value that the reset keeps.
    db.execute(QStringLiteral("INSERT INTO parametres VALUES ('boutique.nom', 'Chez Ali', 'd')"));
    // The user is there to be removed by viderSocle, and the count of zero at the end shows that
    // the recreation does not bring one back. Of the two rows added here, only the setting
    // survives.
    db.execute(
        QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, nomComplet, nomUtilisateur, "
                       "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, dateCreation) "
                       "VALUES ('u1', 1, 'A', 'a', 'a', 'h', 's', 2, 'd')"));
    // Between the two calls no enterprise exists. Doing both in one transaction means that this
    // state is never committed and that foreign keys are checked once the new rows are in place.
    db.transaction([this](DatabaseExecutor& txn) {
        viderSocle(txn);
        base.helper().recreerSocleInitialApresReinitialisation(txn);
    });
    const auto e = db.rawQuery(QStringLiteral("SELECT id, uuid, raisonSociale FROM entreprises"));
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].value(QStringLiteral("uuid")), QStringLiteral("00000000-0000-4000-8000-000000000001"));
    // The name comes from the boutique.nom setting that survived the emptying, not from the
    // default "Entreprise principale".
    EXPECT_EQ(e[0].value(QStringLiteral("raisonSociale")), QStringLiteral("Chez Ali"));
    const auto et = db.rawQuery(QStringLiteral("SELECT id, uuid, code FROM etablissements"));
    ASSERT_EQ(et.size(), 1);
    EXPECT_EQ(et[0].value(QStringLiteral("uuid")), QStringLiteral("00000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(et[0].value(QStringLiteral("code")), QStringLiteral("PRINCIPAL"));
    // The ids are read from the new rows and not assumed to be 1, since SQLite does not reuse the
    // id of a deleted row in an AUTOINCREMENT table.
    EXPECT_EQ(SchemaCreation::lireParametre(db, QStringLiteral("contexte.entrepriseId")),
              e[0].value(QStringLiteral("id")).toString());
    EXPECT_EQ(SchemaCreation::lireParametre(db, QStringLiteral("contexte.etablissementId")),
              et[0].value(QStringLiteral("id")).toString());
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM permissions")), 107);
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM roles")), 7);
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM roles WHERE entrepriseId = ?"),
                      {e[0].value(QStringLiteral("id"))}),
              6);
    // 107 for super_admin and 107 for administrateur, then the five smaller roles: 214 + 174 =
    // 388.
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM role_permissions")),
              107 * 2 + 70 + 31 + 22 + 28 + 23);
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM utilisateurs")), 0);
    EXPECT_TRUE(db.rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
}

TEST_F(DatabaseTest, EnterpriseStepNamesThePairAfterTheShopSettings) {
    auto& db = base.db();
    // The base tables are emptied first because the step takes names and details from the settings
    // when it creates the pair. An existing enterprise would be kept, as the next test shows.
    db.transaction([](DatabaseExecutor& txn) {
        viderSocle(txn);
        for (const auto& [cle, valeur] : QList<QPair<QString, QString>>{{"boutique.nom", ""},
                                                                        {"boutique.responsable", "Awa"},
                                                                        {"boutique.telephone", "699"},
                                                                        {"boutique.adresse", "Akwa"},
                                                                        {"boutique.email", "a@b.cm"},
                                                                        {"boutique.numeroFiscal", "NIU1"},
                                                                        {"boutique.logoPath", "/l.png"},
                                                                        {"devise.code", "XAF"}})
            txn.execute(QStringLiteral("INSERT INTO parametres VALUES (?, ?, 'd')"), {cle, valeur});
        SchemaCreation::creerArchitectureEntreprise(txn, false);
    });
    const auto e = db.firstRow(QStringLiteral("SELECT * FROM entreprises"));
    // A name stored empty stays empty: only a missing key gives the default name.
    EXPECT_EQ(e->value(QStringLiteral("raisonSociale")), QString());
    EXPECT_EQ(e->value(QStringLiteral("nomCommercial")), QString());
    // The setting and the column differ in name here: boutique.numeroFiscal fills niu, and further
    // down devise.code fills devise.
    EXPECT_EQ(e->value(QStringLiteral("niu")), QStringLiteral("NIU1"));
    EXPECT_EQ(e->value(QStringLiteral("telephone")), QStringLiteral("699"));
    EXPECT_EQ(e->value(QStringLiteral("email")), QStringLiteral("a@b.cm"));
    EXPECT_EQ(e->value(QStringLiteral("adresse")), QStringLiteral("Akwa"));
    EXPECT_EQ(e->value(QStringLiteral("logoPath")), QStringLiteral("/l.png"));
    EXPECT_EQ(e->value(QStringLiteral("devise")), QStringLiteral("XAF"));
    const auto et = db.firstRow(QStringLiteral("SELECT * FROM etablissements"));
    // The person in charge is stored on the establishment, while the telephone number goes to both
    // the enterprise and the establishment.
    EXPECT_EQ(et->value(QStringLiteral("responsable")), QStringLiteral("Awa"));
    EXPECT_EQ(et->value(QStringLiteral("telephone")), QStringLiteral("699"));
}

TEST_F(DatabaseTest, EnterpriseStepAttachesRowsLackingAContextAndKeepsTheOthers) {
    auto& db = base.db();
    db.execute(QStringLiteral(
        "INSERT INTO entreprises (uuid, dateCreation, dateModification) VALUES ('e2', 'd', 'd')"));
    // Establishment 7 is not created by this test. The step looks at whether both ids are present,
    // not at whether they lead to a row, so the second product keeps (2, 7) while the first goes
    // from (2, NULL) to (1, 1).
    insererProduit(db, QVariant(), 2, QVariant()); // half a context: given the default pair
    insererProduit(db, QVariant(), 2, 7);          // a full context: kept
    const auto avant =
        db.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'contexte.entrepriseId'"));
    db.transaction([](DatabaseExecutor& txn) { SchemaCreation::creerArchitectureEntreprise(txn, false); });
    const auto rows =
        db.rawQuery(QStringLiteral("SELECT entrepriseId, etablissementId FROM produits ORDER BY id"));
    EXPECT_EQ(rows[0].value(QStringLiteral("entrepriseId")).toInt(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("etablissementId")).toInt(), 1);
    EXPECT_EQ(rows[1].value(QStringLiteral("entrepriseId")).toInt(), 2);
    EXPECT_EQ(rows[1].value(QStringLiteral("etablissementId")).toInt(), 7);
    // The step finds the existing pair and adds no third enterprise, and the context setting still
    // names the same one.
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM entreprises")), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'contexte.entrepriseId'")),
              avant);
}

TEST_F(DatabaseTest, ProductBarcodesBecomeCodesOnce) {
    auto& db = base.db();
    // The number in each remark is the product id, which follows insertion order. Of the 13
    // products, 8 and 10 have nothing left once cleaned and 9 has no context, so 10 rows are
    // expected.
    insererProduit(db, QStringLiteral("4006381333931"));               // 1: EAN13
    insererProduit(db, QStringLiteral(" 4006381333931 "));             // 2: same code once trimmed
    insererProduit(db, QStringLiteral("zsp-000123"));                  // 3: internal prefix in lower case
    insererProduit(db, QStringLiteral("96385074"));                    // 4: EAN8
    insererProduit(db, QStringLiteral("12345678901"));                 // 5: 11 digits
    insererProduit(db, QStringLiteral("400638133393A"));               // 6: 13 characters with a letter
    insererProduit(db, QStringLiteral("036000291452"));                // 7: UPC-A
    insererProduit(db, QStringLiteral("   "));                         // 8: blank
    insererProduit(db, QStringLiteral("111"), QVariant(), QVariant()); // 9: no context
    insererProduit(db, QStringLiteral("\x1d\x1d"));                    // 10: separators only
    insererProduit(db, QStringLiteral("5901234\u00a0123457"));         // 11: no-break space inside
    insererProduit(db, QStringLiteral("café-12"));                     // 12: accented letter
    insererProduit(db, QStringLiteral("CAFÉ-12"));                     // 13: the same code as 12
    db.transaction([](DatabaseExecutor& txn) { SchemaCreation::creerTablesCodesProduits(txn); });

    // One expected row of codes_produits. `code` is the text as stored, while `cle` is the
    // normalised form by which duplicates are found.
    struct Attendu {
        int produitId;
        const char* code;
        const char* type;
        int principal;
        const char* source;
        int actif;
        // The key the lookups compute; the code in upper case when absent.
        const char* cle = nullptr;
    };
    // The first product to hold a code gets the active principal row. A later one with the same
    // key still gets a row, but inactive, not principal and typed AUTRE: product 2 repeats product
    // 1, and product 13 repeats product 12. The schema allows only one active occurrence of a code
    // in a context, so inserting them active would fail.
    const Attendu attendus[] = {{1, "4006381333931", "EAN13", 1, "IMPORTE", 1},
                                {2, "4006381333931", "AUTRE", 0, "IMPORTE", 0},
                                {3, "zsp-000123", "INTERNE", 1, "INTERNE", 1},
                                {4, "96385074", "EAN8", 1, "IMPORTE", 1},
                                {5, "12345678901", "AUTRE", 1, "IMPORTE", 1},
                                {6, "400638133393A", "AUTRE", 1, "IMPORTE", 1},
                                {7, "036000291452", "UPC_A", 1, "IMPORTE", 1},
                                {11, "5901234\u00a0123457", "AUTRE", 1, "IMPORTE", 1, "5901234123457"},
                                {12, "café-12", "AUTRE", 1, "IMPORTE", 1, "CAFÉ-12"},
                                {13, "CAFÉ-12", "AUTRE", 0, "IMPORTE", 0, "CAFÉ-12"}};
    const auto rows = db.rawQuery(QStringLiteral("SELECT * FROM codes_produits ORDER BY produitId"));
    // Checked with ASSERT because the loop below indexes `rows` by the length of `attendus`.
    ASSERT_EQ(rows.size(), std::size(attendus));
    for (size_t i = 0; i < std::size(attendus); ++i) {
        const auto& a = attendus[i];
        const auto& r = rows[static_cast<int>(i)];
        SCOPED_TRACE(a.produitId);
        EXPECT_EQ(r.value(QStringLiteral("produitId")).toInt(), a.produitId);
        EXPECT_EQ(r.value(QStringLiteral("code")), QString::fromUtf8(a.code));
        // The stored code keeps its case and its inner no-break space, and only the key is folded:
        // "zsp-000123" becomes "ZSP-000123". SQLite's built-in upper() changes only ASCII letters,
        // so the key "CAFÉ-12" needs folding that knows accented letters.
        EXPECT_EQ(r.value(QStringLiteral("codeNormalise")),
                  a.cle ? QString::fromUtf8(a.cle) : QString::fromUtf8(a.code).toUpper());
        EXPECT_EQ(r.value(QStringLiteral("typeCode")), QString::fromUtf8(a.type));
        EXPECT_EQ(r.value(QStringLiteral("estPrincipal")).toInt(), a.principal);
        EXPECT_EQ(r.value(QStringLiteral("source")), QString::fromUtf8(a.source));
        EXPECT_EQ(r.value(QStringLiteral("actif")).toInt(), a.actif);
        // A new row is given the same moment for its creation and its modification.
        EXPECT_EQ(r.value(QStringLiteral("dateCreation")), r.value(QStringLiteral("dateModification")));
    }
    // Run again: every product already has its row.
    db.transaction([](DatabaseExecutor& txn) { SchemaCreation::creerTablesCodesProduits(txn); });
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM codes_produits")), 10);
}

TEST_F(DatabaseTest, LegacySynchronisationIdsFillOnlyRowsWithAContextAndNoId) {
    auto& db = base.db();
    const QString fournisseur =
        QStringLiteral("INSERT INTO fournisseurs (nom, dateCreation, syncId, entrepriseId, "
                       "etablissementId) VALUES ('F', 'd', ?, ?, ?)");
    // Four rows with ids 1 to 4: no id, a blank id, an id of its own, and no enterprise.
    db.execute(fournisseur, {QVariant(), 1, 1});
    db.execute(fournisseur, {QStringLiteral("  "), 1, 1});
    db.execute(fournisseur, {QStringLiteral("supplier-abc"), 1, 1});
    db.execute(fournisseur, {QVariant(), QVariant(), 1});
    db.transaction([](DatabaseExecutor& txn) { SchemaCreation::ajouterIdentifiantsReferentielsSync(txn); });
    QStringList ids;
    for (const auto& r : db.rawQuery(QStringLiteral("SELECT syncId FROM fournisseurs ORDER BY id")))
        ids << r.value(QStringLiteral("syncId")).toString();
    // A generated id is made of a prefix, the enterprise, the establishment and the row id, so row
    // 2 of context (1, 1) gives "supplier-legacy-1-1-2". The blank id counts as missing, and the
    // row without an enterprise keeps its NULL, which reads back as an empty string.
    EXPECT_EQ(ids,
              (QStringList{"supplier-legacy-1-1-1", "supplier-legacy-1-1-2", "supplier-abc", QString()}));
}

// Constraints that services rely on: each case is a set-up followed by a statement that
// the schema must refuse.
TEST_F(DatabaseTest, SchemaRefusesWhatItsKeysAndChecksForbid) {
    // `nom` labels a failure, the statements of `preparation` must all succeed, and `refuse` must
    // throw.
    struct Cas {
        const char* nom;
        QStringList preparation;
        QString refuse;
    };
    const QString caisse =
        QStringLiteral("INSERT INTO caisses (dateOuverture, statut, entrepriseId, etablissementId) "
                       "VALUES ('d', '%1', 1, 1)");
    // The placeholder has no quotes around it, so it can take either NULL or an enterprise id.
    const QString role = QStringLiteral(
        "INSERT INTO roles (entrepriseId, code, nom, dateCreation) VALUES (%1, 'x', 'X', 'd')");
    // The placeholders are the uuid and the normalised name. The case of two users gives them
    // different uuids, so that only the name can clash.
    const QString utilisateur = QStringLiteral(
        "INSERT INTO utilisateurs (uuid, entrepriseId, nomComplet, nomUtilisateur, nomUtilisateurNormalise, "
        "motDePasseHash, motDePasseSalt, roleId, dateCreation) VALUES ('%1', 1, 'A', 'a', '%2', 'h', 's', 2, "
        "'d')");
    const QString produit =
        QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock) "
                       "VALUES ('P', '', 0, 0, 0)");
    // The placeholders are the product id, the normalised code, the principal flag and the active
    // flag. The products they refer to have ids 1 and 2 because each case starts from a new
    // database.
    const QString code =
        QStringLiteral("INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, "
                       "codeNormalise, typeCode, estPrincipal, actif, dateCreation, dateModification) "
                       "VALUES (1, 1, %1, 'c', '%2', 'AUTRE', %3, %4, 'd', 'd')");
    // Several preparations also show what the schema accepts: a closed register beside an open
    // one, the same role code for the global role and an enterprise, an inactive principal code
    // beside an active one. SQLite treats NULLs as distinct in a unique key, so refusing two
    // global roles takes more than a plain key on enterprise and code.
    const QList<Cas> cas{
        {"second open register of a context",
         {caisse.arg("ouverte"), caisse.arg("cloturee")},
         caisse.arg("ouverte")},
        {"register status outside its codes", {}, caisse.arg("fermee")},
        {"two global roles with one code", {role.arg("NULL")}, role.arg("NULL")},
        {"two roles with one code in an enterprise", {role.arg("NULL"), role.arg("1")}, role.arg("1")},
        {"user name not normalised", {}, utilisateur.arg("u1", " Ali")},
        {"two users with one normalised name", {utilisateur.arg("u1", "ali")}, utilisateur.arg("u2", "ali")},
        {"second active occurrence of a code",
         {produit, produit, code.arg("1", "C1", "1", "1")},
         code.arg("2", "C1", "0", "1")},
        {"second active principal code of a product",
         {produit, code.arg("1", "C1", "1", "1"), code.arg("1", "C0", "1", "0")},
         code.arg("1", "C2", "1", "1")},
        {"transfer within one establishment",
         {},
         "INSERT INTO transferts_stock (aggregateSyncId, reference, entrepriseId, etablissementSourceId, "
         "etablissementDestinationId, dateTransfert, dateCreation) VALUES ('a', 'r', 1, 1, 1, 'd', 'd')"},
        {"negative half-unit stock",
         {},
         "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2) "
         "VALUES ('P', '', 0, 0, 0, -1)"},
        {"deleting an enterprise still referenced", {}, "DELETE FROM entreprises"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A database per case keeps the rows of one case from causing or hiding a refusal in the
        // next.
        TestDatabase propre;
        auto& db = propre.db();
        for (const auto& sql : c.preparation)
            db.execute(sql);
        // Any exception satisfies this check, so a refused statement has to be valid apart from
        // the one rule that it breaks.
        EXPECT_ANY_THROW(db.execute(c.refuse));
    }
}

TEST_F(DatabaseTest, DeletionRulesCascadeOrEmptyTheReferences) {
    auto& db = base.db();
    db.execute(
        QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, nomComplet, nomUtilisateur, "
                       "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, dateCreation) "
                       "VALUES ('u1', 1, 'A', 'a', 'a', 'h', 's', 2, 'd')"));
    // Links user 1 to establishment 1. Both ids are the first of their tables.
    db.execute(QStringLiteral("INSERT INTO utilisateur_etablissements VALUES (1, 1)"));
    db.execute(
        QStringLiteral("INSERT INTO journal_audit (entrepriseId, utilisateurId, action, module, dateHeure) "
                       "VALUES (1, 1, 'a', 'm', 'd')"));
    db.execute(QStringLiteral("DELETE FROM utilisateurs"));
    // The link to the establishment is deleted with the user, whereas the audit entry stays and
    // only loses its reference. Reading the NULL on the next line needs that row to exist still.
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM utilisateur_etablissements")), 0);
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT utilisateurId FROM journal_audit"))->isNull());
    const auto grants = compter(db, QStringLiteral("SELECT COUNT(*) FROM role_permissions"));
    // There is one enterprise, so one role matches, and its 70 grants disappear with it while
    // those of the other roles remain.
    db.execute(QStringLiteral("DELETE FROM roles WHERE code = 'gerant'"));
    EXPECT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM role_permissions")), grants - 70);
}
