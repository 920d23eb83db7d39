/*
 * Builds a database file as a given older schema version would have left it, with sample rows, so
 * that a test can start from that version. construire opens the file, has creerSchema make the
 * tables and remplirExemples fill them in one transaction, then stamps the version number. The
 * schema is driven by three lists: the columns of the oldest tables with their first version, the
 * creation steps with theirs, and the columns to take away again. The lists are applied in that
 * order. The sample rows refer to one another by bare ids, so they rely on an empty file and on
 * the order of the inserts.
 */
#include "legacy_database.h"

#include "core/database_connection.h"
#include "core/schema_creation.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <vector>

namespace zelvan::test {

namespace {

// The tables that only the first versions created, with the version that gave each
// column. Table constraints ("FOREIGN KEY ...") go after the columns.
struct ColonneHistorique {
    // Must match a name in kTablesHistoriques, since creerSchema walks that list and looks up the
    // columns by name.
    const char* table;
    // First version that has the column. A file of version 11 gets stockMinimum (11) but not unite
    // (12).
    int depuis;
    // Goes into CREATE TABLE as it stands. The beginning of the text tells a column from a FOREIGN
    // KEY clause.
    const char* definition;
};

// Entries of one table give its columns in the order written, which need not follow the versions:
// adresse (2) stands ahead of quantite (1) in achats. A table exists from its lowest version on,
// so ventes appears at 3.
const ColonneHistorique kColonnesHistoriques[] = {
    {"produits", 1, "id INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"produits", 1, "nom TEXT NOT NULL"},
    {"produits", 1, "categorie TEXT NOT NULL"},
    {"produits", 1, "prixAchat REAL NOT NULL"},
    {"produits", 1, "prixVente REAL NOT NULL"},
    {"produits", 1, "stock REAL NOT NULL"},
    {"produits", 1, "codeBarres TEXT"},
    {"produits", 1, "image TEXT"},
    {"produits", 5, "imagePath TEXT DEFAULT ''"},
    {"produits", 11, "stockMinimum INTEGER NOT NULL DEFAULT 0"},
    {"produits", 11, "stockMaximum INTEGER NOT NULL DEFAULT 0"},
    {"produits", 11, "actif INTEGER NOT NULL DEFAULT 1"},
    {"produits", 12, "unite TEXT NOT NULL DEFAULT ''"},
    {"produits", 12, "marque TEXT NOT NULL DEFAULT ''"},
    {"produits", 12, "emplacement TEXT NOT NULL DEFAULT ''"},
    {"produits", 15, "suiviLots INTEGER NOT NULL DEFAULT 0"},
    {"produits", 18, "entrepriseId INTEGER"},
    {"produits", 18, "etablissementId INTEGER"},
    {"produits", 38, "syncId TEXT"},

    {"achats", 1, "id INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"achats", 1, "produitId INTEGER NOT NULL"},
    {"achats", 1, "produitNom TEXT NOT NULL"},
    {"achats", 1, "fournisseur TEXT"},
    {"achats", 2, "adresse TEXT DEFAULT ''"},
    {"achats", 2, "telephone TEXT DEFAULT ''"},
    {"achats", 1, "quantite INTEGER NOT NULL"},
    {"achats", 1, "prixAchat REAL NOT NULL"},
    {"achats", 1, "date TEXT NOT NULL"},
    {"achats", 7, "achatGroupeId INTEGER"},
    {"achats", 7, "reference TEXT"},
    {"achats", 18, "entrepriseId INTEGER"},
    {"achats", 18, "etablissementId INTEGER"},

    {"ventes", 3, "id INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"ventes", 3, "produitId INTEGER NOT NULL"},
    {"ventes", 3, "produitNom TEXT NOT NULL"},
    {"ventes", 3, "quantite INTEGER NOT NULL"},
    {"ventes", 3, "prixAchat REAL NOT NULL"},
    {"ventes", 3, "prixVente REAL NOT NULL"},
    {"ventes", 3, "total REAL NOT NULL"},
    {"ventes", 3, "benefice REAL NOT NULL"},
    {"ventes", 3, "date TEXT NOT NULL"},
    {"ventes", 6, "venteGroupeId INTEGER"},
    {"ventes", 6, "reference TEXT"},
    {"ventes", 18, "entrepriseId INTEGER"},
    {"ventes", 18, "etablissementId INTEGER"},

    {"ventes_groupes", 6, "id INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"ventes_groupes", 6, "dateVente TEXT NOT NULL"},
    {"ventes_groupes", 6, "montantTotal REAL NOT NULL"},
    {"ventes_groupes", 6, "coutTotal REAL NOT NULL"},
    {"ventes_groupes", 6, "benefice REAL NOT NULL"},
    {"ventes_groupes", 6, "nombreArticles INTEGER NOT NULL"},
    {"ventes_groupes", 6, "clientId INTEGER"},
    {"ventes_groupes", 6, "modePaiement TEXT"},
    {"ventes_groupes", 6, "reference TEXT UNIQUE"},
    {"ventes_groupes", 8, "clientNom TEXT"},
    {"ventes_groupes", 18, "entrepriseId INTEGER"},
    {"ventes_groupes", 18, "etablissementId INTEGER"},
    {"ventes_groupes", 23, "statut TEXT NOT NULL DEFAULT 'VALIDE'"},
    {"ventes_groupes", 23, "dateAnnulation TEXT"},

    {"details_ventes", 6, "id INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"details_ventes", 6, "venteId INTEGER NOT NULL"},
    {"details_ventes", 6, "produitId INTEGER NOT NULL"},
    {"details_ventes", 6, "nomProduit TEXT NOT NULL"},
    {"details_ventes", 6, "quantite INTEGER NOT NULL"},
    {"details_ventes", 6, "prixAchatUnitaire REAL NOT NULL"},
    {"details_ventes", 6, "prixVenteUnitaire REAL NOT NULL"},
    {"details_ventes", 6, "sousTotal REAL NOT NULL"},
    {"details_ventes", 6, "beneficeLigne REAL NOT NULL"},
    {"details_ventes", 6, "codeBarres TEXT"},
    {"details_ventes", 6, "FOREIGN KEY (venteId) REFERENCES ventes_groupes(id)"},
    {"details_ventes", 6, "FOREIGN KEY (produitId) REFERENCES produits(id)"},

    {"achats_groupes", 7, "id INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"achats_groupes", 7, "dateAchat TEXT NOT NULL"},
    {"achats_groupes", 7, "montantTotal REAL NOT NULL"},
    {"achats_groupes", 7, "nombreArticles INTEGER NOT NULL"},
    {"achats_groupes", 7, "fournisseurId INTEGER"},
    {"achats_groupes", 7, "fournisseurNom TEXT"},
    {"achats_groupes", 7, "modePaiement TEXT"},
    {"achats_groupes", 7, "reference TEXT UNIQUE"},
    {"achats_groupes", 7, "note TEXT"},
    {"achats_groupes", 18, "entrepriseId INTEGER"},
    {"achats_groupes", 18, "etablissementId INTEGER"},
    {"achats_groupes", 26, "montantDecaisse REAL NOT NULL DEFAULT 0"},
    {"achats_groupes", 26, "resteAPayer REAL NOT NULL DEFAULT 0"},
    {"achats_groupes", 41, "statut TEXT NOT NULL DEFAULT 'VALIDE'"},
    {"achats_groupes", 41, "dateAnnulation TEXT"},

    {"details_achats", 7, "id INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"details_achats", 7, "achatGroupeId INTEGER NOT NULL"},
    {"details_achats", 7, "produitId INTEGER NOT NULL"},
    {"details_achats", 7, "nomProduit TEXT NOT NULL"},
    {"details_achats", 7, "quantite INTEGER NOT NULL"},
    {"details_achats", 7, "prixAchatUnitaire REAL NOT NULL"},
    {"details_achats", 7, "sousTotal REAL NOT NULL"},
    {"details_achats", 7, "ancienStock INTEGER NOT NULL"},
    {"details_achats", 7, "nouveauStock INTEGER NOT NULL"},
    {"details_achats", 7, "ancienPrixAchat REAL NOT NULL"},
    {"details_achats", 7, "nouveauPrixAchatMoyen REAL NOT NULL"},
    {"details_achats", 7, "codeBarres TEXT"},
    {"details_achats", 7, "FOREIGN KEY (achatGroupeId) REFERENCES achats_groupes(id)"},
    {"details_achats", 7, "FOREIGN KEY (produitId) REFERENCES produits(id)"},

    {"clients", 8, "id INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"clients", 8, "nom TEXT NOT NULL"},
    {"clients", 8, "telephone TEXT"},
    {"clients", 8, "whatsapp TEXT"},
    {"clients", 8, "email TEXT"},
    {"clients", 8, "adresse TEXT"},
    {"clients", 8, "observations TEXT"},
    {"clients", 8, "dateCreation TEXT"},
    {"clients", 8, "dateModification TEXT"},
    {"clients", 18, "entrepriseId INTEGER"},
    {"clients", 18, "etablissementId INTEGER"},
    {"clients", 38, "syncId TEXT"},

    {"fournisseurs", 9, "id INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"fournisseurs", 9, "nom TEXT NOT NULL"},
    {"fournisseurs", 9, "contactPrincipal TEXT"},
    {"fournisseurs", 9, "telephone TEXT"},
    {"fournisseurs", 9, "whatsapp TEXT"},
    {"fournisseurs", 9, "email TEXT"},
    {"fournisseurs", 9, "adresse TEXT"},
    {"fournisseurs", 9, "observations TEXT"},
    {"fournisseurs", 9, "dateCreation TEXT NOT NULL"},
    {"fournisseurs", 9, "dateModification TEXT"},
    {"fournisseurs", 18, "entrepriseId INTEGER"},
    {"fournisseurs", 18, "etablissementId INTEGER"},
    {"fournisseurs", 39, "syncId TEXT"},
};

// In the order of their first version (a line table after the tables it references).
const char* const kTablesHistoriques[] = {"produits",       "achats",         "ventes",
                                          "ventes_groupes", "details_ventes", "achats_groupes",
                                          "details_achats", "clients",        "fournisseurs"};

// The tables of the current schema, made by the creation step that the version that
// introduced them ran.
struct EtapeHistorique {
    // Lowest version whose file includes the step; a request for that version or a later one runs
    // it.
    int version;
    // Receives the caller's executor, so the step runs inside the transaction opened by
    // construire. The wrapper lets plain functions and lambdas share one list.
    std::function<void(DatabaseExecutor&)> executer;
};

// Adds the two columns as nullable and without a default. The table must exist and must not have
// them yet, as SQLite refuses a duplicate column.
void ajouterContexte(DatabaseExecutor& db, const char* table) {
    db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN entrepriseId INTEGER").arg(QLatin1String(table)));
    db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN etablissementId INTEGER").arg(QLatin1String(table)));
}

// Steps run in the order written, so a new one goes after those whose tables it needs. Gaps in the
// numbers are expected: 11, 12, 23 and 41 add columns through kColonnesHistoriques, while 35, 42
// and 47 appear in kColonnesTardives. Version 25 changes nothing in the schema built here,
// although the sample rows change at it.
const std::vector<EtapeHistorique>& etapesHistoriques() {
    using S = SchemaCreation;
    // Built at the first call and shared afterwards. The entries keep no database of their own, so
    // one list serves whatever file or version is asked for.
    static const std::vector<EtapeHistorique> etapes{
        {9, S::creerIndexFournisseurs},
        {10, S::creerTableParametres},
        {13, S::creerTableMouvementsStock},
        {14, S::creerTablesInventaires},
        {15, S::creerTableLots},
        {16, S::creerTableDetailsVenteLots},
        {17, S::creerTablePertesStock},
        {18,
         [](DatabaseExecutor& db) {
             // The legacy tables written out above carry their context columns already.
             for (const char* table : {"mouvements_stock", "inventaires", "lots", "pertes_stock"}) {
                 // These four tables come from earlier steps of this list, not from
                 // kColonnesHistoriques, so nothing has given them the two columns before this
                 // point.
                 ajouterContexte(db, table);
             }
             S::creerArchitectureEntreprise(db, false);
         }},
        {19, S::creerArchitectureUtilisateurs},
        {20, S::creerTableJournalAudit},
        {21, S::creerTablesCaisse},
        {22, S::creerTableDepenses},
        {24, S::creerTablesCreancesClients},
        {26, S::creerTablesDettesFournisseurs},
        {27, S::creerTablesDocumentsClients},
        {28, S::creerTablesCommandesFournisseurs},
        {29,
         [](DatabaseExecutor& db) {
             // Both calls belong to version 29, with the orders prepared before the reception
             // tables are made; no requested version gets one without the other.
             S::preparerCommandesPourReceptions(db);
             S::creerTablesReceptionsFournisseurs(db);
         }},
        {30, S::creerTablesBonsAchatFournisseurs},
        {31, S::creerTableReglementsFournisseurs},
        {32, S::creerTableRecusCaisse},
        {33, S::creerTablesCodesProduits},
        {34, S::creerTablePaiementsElectroniques},
        {36, S::creerTableRemboursementsPaiements},
        {37, S::creerTableSyncOutbox},
        {38, S::creerTablesSyncRemote},
        {39, S::ajouterIdentifiantsReferentielsSync},
        {40, S::creerRegistreAgregatsVenteSync},
        {43, S::creerIndexSynchronisationLots},
        {44, S::migrerInventairesAtomiques},
        {45, S::creerTablesTransfertsStock},
        {46, S::creerEtatSecuriteEntrepriseLocale},
        {48, S::creerTablesSyncCloud},
    };
    return etapes;
}

// Columns that today's creation statements hold but that a file older than `version`
// did not have yet: the fixture removes them again.
struct ColonneTardive {
    const char* table;
    const char* colonne;
    // First version that keeps the column. codes_produits.syncId (39) is dropped from a file of
    // version 38 and stays in one of version 39.
    int version;
};

// A step runs today's code whatever version is asked for: at 37, sync_outbox is made with scope,
// which belongs to 48. A column added to such a creation statement needs an entry here, or older
// files would have it from the start. Entries for a table not made yet have no effect.
const ColonneTardive kColonnesTardives[] = {
    {"codes_produits", "syncId", 39},
    {"paiements_electroniques", "dateAnnulation", 35},
    {"paiements_electroniques", "motifAnnulation", 35},
    {"paiements_electroniques", "utilisateurAnnulation", 35},
    {"paiements_dettes_fournisseurs", "dateAnnulation", 42},
    {"paiements_dettes_fournisseurs", "motifAnnulation", 42},
    {"paiements_dettes_fournisseurs", "utilisateurAnnulation", 42},
    {"lots", "syncId", 43},
    {"sync_context_state", "serverId", 47},
    {"sync_outbox", "scope", 48},
    {"sync_outbox", "tenantId", 48},
    {"sync_outbox", "establishmentCloudId", 48},
    {"sync_outbox", "cloudUserId", 48},
    {"sync_outbox", "expectedServerVersion", 48},
    {"sync_outbox", "deletedAtUtc", 48},
    {"sync_outbox", "deletedByCloudUserId", 48},
    {"sync_conflicts", "conflictKey", 48},
};

// SQLite refuses to drop a column that an index still uses, so the indexes naming it go first. The
// function returns quietly when the table or the column is absent, which is the normal case for a
// version older than the table.
void retirerColonne(DatabaseExecutor& db, const QString& table, const QString& colonne) {
    if (!db.hasTable(table) || !db.hasColumn(table, colonne)) {
        return;
    }
    for (const auto& index : db.rawQuery(QStringLiteral("PRAGMA index_list(%1)").arg(table))) {
        const QString nom = index.value(QStringLiteral("name")).toString();
        // The automatic indexes behind UNIQUE and PRIMARY KEY cannot be dropped by name. SQLite
        // also refuses to drop a column that carries such a constraint itself, so this function
        // does not suit one.
        if (nom.startsWith(QLatin1String("sqlite_autoindex"))) {
            continue;
        }
        // An index over several columns is dropped whole as soon as one of them is the column to
        // remove. The loop then stops, as one match is enough.
        for (const auto& colonneIndex : db.rawQuery(QStringLiteral("PRAGMA index_info(%1)").arg(nom))) {
            if (colonneIndex.value(QStringLiteral("name")).toString() == colonne) {
                db.execute(QStringLiteral("DROP INDEX %1").arg(nom));
                break;
            }
        }
    }
    db.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, colonne));
}

// Stands in where the exact date does not matter, including date columns that inserer fills by
// itself. It is also the moment of sale header 2, as entete builds it.
const QString kDate = QStringLiteral("2021-05-02T10:00:00.000");

} // namespace

// Expects a database without these tables, as CREATE TABLE is issued without IF NOT EXISTS. The
// oldest tables come first because later steps may refer to them.
void LegacyDatabase::creerSchema(DatabaseExecutor& db, int version) {
    for (const char* table : kTablesHistoriques) {
        // Constraints are gathered apart because SQL wants them after the last column, wherever
        // they stand in the list.
        QStringList colonnes;
        QStringList contraintes;
        for (const auto& colonne : kColonnesHistoriques) {
            // Compares the text of the names; two equal literals need not share an address, so
            // comparing pointers would not do.
            if (qstrcmp(colonne.table, table) != 0 || colonne.depuis > version) {
                continue;
            }
            const QString definition = QLatin1String(colonne.definition);
            (definition.startsWith(QLatin1String("FOREIGN KEY")) ? contraintes : colonnes) << definition;
        }
        // No column at this version means the table had not been introduced: at version 5, ventes
        // is created and ventes_groupes is skipped.
        if (!colonnes.isEmpty()) {
            db.execute(QStringLiteral("CREATE TABLE %1 (%2)")
                           .arg(QLatin1String(table), (colonnes + contraintes).join(QStringLiteral(", "))));
        }
    }
    // Includes the requested version itself: for 18, the steps numbered 9 to 18 run.
    for (const auto& etape : etapesHistoriques()) {
        if (etape.version <= version) {
            etape.executer(db);
        }
    }
    // Has to come after the steps, since a column can be taken away once the step that makes it
    // has run, not before.
    for (const auto& tardive : kColonnesTardives) {
        if (version < tardive.version) {
            retirerColonne(db, QLatin1String(tardive.table), QLatin1String(tardive.colonne));
        }
    }
}

// Inserts a row from just the values that matter to a sample and completes it from the table's own
// description. The same call therefore works at versions whose required columns differ. The map is
// taken by value, so the additions stay out of the caller's copy.
qint64 LegacyDatabase::inserer(DatabaseExecutor& db, const QString& table, QVariantMap valeurs) {
    for (const auto& colonne : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        const QString nom = colonne.value(QStringLiteral("name")).toString();
        // Leaves a column alone when the caller named it, when it is part of the primary key, when
        // it accepts null or when it has a default. A key given with a null value counts as named,
        // so the null is what gets inserted.
        if (valeurs.contains(nom) || colonne.value(QStringLiteral("pk")).toInt() != 0 ||
            colonne.value(QStringLiteral("notnull")).toInt() == 0 ||
            !colonne.value(QStringLiteral("dflt_value")).isNull()) {
            continue;
        }
        // Matches on part of the type: INTEGER gives 1, REAL gives 1.0, and other types give a
        // date or the text x depending on the column name. An id column filled this way points at
        // row 1, which has to exist if a foreign key covers it.
        const QString type = colonne.value(QStringLiteral("type")).toString().toUpper();
        if (type.contains(QLatin1String("INT"))) {
            valeurs.insert(nom, 1);
        } else if (type.contains(QLatin1String("REAL"))) {
            valeurs.insert(nom, 1.0);
        } else {
            valeurs.insert(nom, nom.startsWith(QLatin1String("date")) ? kDate : QStringLiteral("x"));
        }
    }
    return db.insert(table, valeurs);
}

// The sample shop. Ids are those of a fresh file, so the tests can name them.
//   Products: 1 "Savon" (13-digit barcode with surrounding blanks, an old image path),
//   2 "Riz" (a barcode made of a group separator only), 3 "Huile" (8-digit barcode);
//   from version 18 to 37, 4 "Sucre" without enterprise or establishment.
//   Legacy sales (versions 3 to 5): 1 of 3 "Savon" at 150 sold 600, 2 of a deleted product,
//   3 of 2 "Huile" at 800 sold 2000. Legacy purchases (versions 1 to 6): 1 of 4 "Savon"
//   at 250 from "Sodeco", 2 of a deleted product.
//   Sale headers (versions 6 to 24): 1 cash; 2 " Crédit " to customer 1; 3 cancelled
//   credit sale (from 23); 4 "A credit" to a deleted customer; 5 "À CRÉDIT" without
//   reference; 6 "crédit" (not a credit mode); 7 credit of amount 0; 8 credit in a deleted
//   establishment (from 18); 9 credit that already has its receivable (24).
//   Audit (20 to 24): two entries for sale 2, the earlier one written second.
//   Customer 1 (from 8), suppliers 1 and, from 18 to 38, 2 without context (from 9),
//   an inventory with two lines (14 to 43), a lot (15 to 42), an outbox event (37 to 47)
//   and a conflict (38 to 47).
void LegacyDatabase::remplirExemples(DatabaseExecutor& db, int version) {
    // The oldest tables gain entrepriseId and etablissementId at 18; naming those columns in an
    // insert into an older file would fail.
    const bool contexte = version >= 18;
    // Adds the context to its own copy of the values, or returns them unchanged below 18, so that
    // callers need not test the version.
    const auto avecContexte = [&](QVariantMap valeurs) {
        if (contexte) {
            valeurs.insert(QStringLiteral("entrepriseId"), 1);
            valeurs.insert(QStringLiteral("etablissementId"), 1);
        }
        return valeurs;
    };

    // The selling price is derived from the cost: 150 gives 187.5. The old sale lines further down
    // carry prices of their own, such as 200 for the same product.
    const auto produit = [&](const QString& nom, const QString& code, double prixAchat) {
        QVariantMap p{{QStringLiteral("nom"), nom},
                      {QStringLiteral("categorie"), QStringLiteral("Épicerie")},
                      {QStringLiteral("prixAchat"), prixAchat},
                      {QStringLiteral("prixVente"), prixAchat * 1.25},
                      {QStringLiteral("stock"), 10},
                      {QStringLiteral("codeBarres"), code}};
        return avecContexte(p);
    };
    auto savon = produit(QStringLiteral("Savon"), QStringLiteral(" 6001234567890 "), 150);
    savon.insert(QStringLiteral("image"), QStringLiteral("img/savon.png"));
    auto riz = produit(QStringLiteral("Riz"), QString(QChar(29)), 500);
    auto huile = produit(QStringLiteral("Huile"), QStringLiteral("12345678"), 800);
    // The syncId column of produits appears at 38. Older files must not receive the key, since the
    // insert would name an unknown column.
    if (version >= 38) {
        savon.insert(QStringLiteral("syncId"), QStringLiteral("product-savon"));
        riz.insert(QStringLiteral("syncId"), QStringLiteral("product-riz"));
        huile.insert(QStringLiteral("syncId"), QStringLiteral("product-huile"));
    }
    // The order gives the ids 1, 2 and 3 in a fresh file. Changing it would make the sales, the
    // purchases, the lot and the inventory lines point at other products, as they use the bare
    // numbers.
    for (const auto& p : {savon, riz, huile}) {
        inserer(db, QStringLiteral("produits"), p);
    }
    // Does not go through avecContexte, so both context columns stay null: they are nullable, and
    // inserer does not fill such columns.
    if (contexte && version < 38) {
        inserer(db, QStringLiteral("produits"),
                {{QStringLiteral("nom"), QStringLiteral("Sucre")},
                 {QStringLiteral("categorie"), QString()},
                 {QStringLiteral("prixAchat"), 300},
                 {QStringLiteral("prixVente"), 400},
                 {QStringLiteral("stock"), 1}});
    }

    // Ends at 6, because version 7 brings achats_groupes; files from then on get no rows in
    // achats.
    if (version < 7) {
        const auto achat = [&](int produitId, const QString& nom, int quantite, double prix) {
            inserer(db, QStringLiteral("achats"),
                    {{QStringLiteral("produitId"), produitId},
                     {QStringLiteral("produitNom"), nom},
                     {QStringLiteral("fournisseur"), QStringLiteral("Sodeco")},
                     {QStringLiteral("quantite"), quantite},
                     {QStringLiteral("prixAchat"), prix},
                     {QStringLiteral("date"), QStringLiteral("2020-02-01T09:00:00.000")}});
        };
        achat(1, QStringLiteral("Savon"), 4, 250);
        // achats declares no foreign key on produitId, so 77, which matches no product, is
        // accepted even though foreign keys are on.
        achat(77, QStringLiteral("Produit supprimé"), 1, 100);
    }

    // Covers the versions where ventes exists and ventes_groupes does not.
    if (version >= 3 && version < 6) {
        const auto vente = [&](int produitId, const QString& nom, int quantite, double prixAchat,
                               double prixVente, double total, double benefice) {
            inserer(db, QStringLiteral("ventes"),
                    {{QStringLiteral("produitId"), produitId},
                     {QStringLiteral("produitNom"), nom},
                     {QStringLiteral("quantite"), quantite},
                     {QStringLiteral("prixAchat"), prixAchat},
                     {QStringLiteral("prixVente"), prixVente},
                     {QStringLiteral("total"), total},
                     {QStringLiteral("benefice"), benefice},
                     {QStringLiteral("date"), QStringLiteral("2020-03-01T10:00:00.000")}});
        };
        // The figures agree with one another: 3 at 200 make 600, with a profit of 3 x (200 - 150)
        // = 150. Likewise 1 x (120 - 100) = 20 and 2 x (1000 - 800) = 400. Keep total and profit
        // in step when changing a price.
        vente(1, QStringLiteral("Savon"), 3, 150, 200, 600, 150);
        vente(99, QStringLiteral("Produit supprimé"), 1, 100, 120, 120, 20);
        vente(3, QStringLiteral("Huile"), 2, 800, 1000, 2000, 400);
    }

    // Comes before the sale headers and the receivable that name customer 1. In files of version 6
    // and 7 there is no customer table, yet header 2 still says 1; ventes_groupes has no foreign
    // key on clientId to prevent it.
    if (version >= 8) {
        inserer(db, QStringLiteral("clients"),
                avecContexte({{QStringLiteral("nom"), QStringLiteral("Awa Ndiaye")}}));
    }
    if (version >= 9) {
        inserer(db, QStringLiteral("fournisseurs"),
                avecContexte({{QStringLiteral("nom"), QStringLiteral("Sodeco")},
                              {QStringLiteral("dateCreation"), kDate}}));
        // Skips avecContexte, so this supplier has null in both context columns. It is left out
        // from 39 on, the version that gives suppliers a syncId.
        if (contexte && version < 39) {
            inserer(db, QStringLiteral("fournisseurs"),
                    {{QStringLiteral("nom"), QStringLiteral("Sans contexte")},
                     {QStringLiteral("dateCreation"), kDate}});
        }
    }

    if (version >= 6 && version < 25) {
        // numero sets the day of the sale and also equals the row id, because the headers are
        // inserted in sequence: number 4 is dated 2021-05-04. It must be a single digit, as the
        // date pattern already holds the leading zero. The amount is split evenly, so 1500 gives a
        // cost and a profit of 750.
        const auto entete = [&](int numero, const QVariant& mode, const QVariant& clientId, double montant,
                                const QVariant& reference, QVariantMap extra = {}) {
            QVariantMap v = avecContexte(
                {{QStringLiteral("dateVente"), QStringLiteral("2021-05-0%1T10:00:00.000").arg(numero)},
                 {QStringLiteral("montantTotal"), montant},
                 {QStringLiteral("coutTotal"), montant / 2},
                 {QStringLiteral("benefice"), montant / 2},
                 {QStringLiteral("nombreArticles"), 1},
                 {QStringLiteral("clientId"), clientId},
                 {QStringLiteral("modePaiement"), mode},
                 {QStringLiteral("reference"), reference}});
            // Applied after the common values so that it can replace them: header 8 ends up with
            // establishment 9 in place of the 1 set by avecContexte.
            for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
                v.insert(it.key(), it.value());
            }
            inserer(db, QStringLiteral("ventes_groupes"), v);
        };
        // A default-constructed QVariant is null, which gives a header without a customer or, for
        // number 5, without a reference. UNIQUE on reference does not stand in the way of a null.
        const QVariant aucun;
        entete(1, QStringLiteral("ESPECES"), aucun, 500, QStringLiteral("VTE-1"));
        entete(2, QStringLiteral(" Crédit "), 1, 1500, QStringLiteral("VTE-2"));
        if (version >= 23) {
            entete(3, QStringLiteral("CREDIT"), 1, 800, QStringLiteral("VTE-3"),
                   {{QStringLiteral("statut"), QStringLiteral("ANNULEE")},
                    {QStringLiteral("dateAnnulation"), kDate}});
        } else {
            // Before 23 there is no statut column to mark a cancelled sale. An ordinary cash sale
            // takes its place, so that the headers after it keep their ids.
            entete(3, QStringLiteral("ESPECES"), aucun, 800, QStringLiteral("VTE-3"));
        }
        // Customer 42 is not among the sample rows; the header can hold the number because
        // clientId has no foreign key.
        entete(4, QStringLiteral("A credit"), 42, 700, QStringLiteral("VTE-4"));
        entete(5, QStringLiteral("À CRÉDIT"), 1, 900, aucun);
        entete(6, QStringLiteral("crédit"), 1, 400, QStringLiteral("VTE-6"));
        entete(7, QStringLiteral("CREDIT"), 1, 0, QStringLiteral("VTE-7"));
        if (contexte) {
            entete(8, QStringLiteral("CREDIT"), 1, 650, QStringLiteral("VTE-8"),
                   {{QStringLiteral("etablissementId"), 9}});
        } else {
            // Without context columns, the case of the missing establishment cannot be written. A
            // cash sale of the same amount stands in for it.
            entete(8, QStringLiteral("ESPECES"), aucun, 650, QStringLiteral("VTE-8"));
        }
        if (version >= 24) {
            entete(9, QStringLiteral("CREDIT"), 1, 300, QStringLiteral("VTE-9"));
            // Refers to header 9 by number, so it must follow that insert. Nothing has been paid:
            // 0 paid and 300 due make up the 300 of the sale.
            inserer(db, QStringLiteral("creances_clients"),
                    {{QStringLiteral("reference"), QStringLiteral("CRE-9")},
                     {QStringLiteral("venteGroupeId"), 9},
                     {QStringLiteral("clientId"), 1},
                     {QStringLiteral("montantInitial"), 300},
                     {QStringLiteral("montantPaye"), 0},
                     {QStringLiteral("resteDu"), 300},
                     {QStringLiteral("statut"), QStringLiteral("OUVERTE")},
                     {QStringLiteral("dateCreation"), kDate},
                     {QStringLiteral("entrepriseId"), 1},
                     {QStringLiteral("etablissementId"), 1}});
        }
        // Needs a role in the table already, because this function inserts none: it has to come
        // from the schema steps. The user is created next, since the audit rows carry its id.
        if (version >= 20) {
            const qint64 roleId =
                db.scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
            const qint64 utilisateurId =
                inserer(db, QStringLiteral("utilisateurs"),
                        {{QStringLiteral("uuid"), QStringLiteral("u-1")},
                         {QStringLiteral("entrepriseId"), 1},
                         {QStringLiteral("etablissementId"), 1},
                         {QStringLiteral("nomComplet"), QStringLiteral("Caisse Une")},
                         {QStringLiteral("nomUtilisateur"), QStringLiteral("caisse1")},
                         {QStringLiteral("nomUtilisateurNormalise"), QStringLiteral("caisse1")},
                         {QStringLiteral("motDePasseHash"), QStringLiteral("h")},
                         {QStringLiteral("motDePasseSalt"), QStringLiteral("s")},
                         {QStringLiteral("roleId"), roleId},
                         {QStringLiteral("dateCreation"), kDate}});
            const auto audit = [&](const QString& quand, const QString& nom) {
                inserer(db, QStringLiteral("journal_audit"),
                        {{QStringLiteral("entrepriseId"), 1},
                         {QStringLiteral("etablissementId"), 1},
                         {QStringLiteral("utilisateurId"), utilisateurId},
                         {QStringLiteral("utilisateurNom"), nom},
                         {QStringLiteral("action"), QStringLiteral("creer")},
                         {QStringLiteral("module"), QStringLiteral("ventes")},
                         {QStringLiteral("entiteType"), QStringLiteral("vente")},
                         {QStringLiteral("entiteId"), 2},
                         {QStringLiteral("dateHeure"), quand}});
            };
            // Ids and times run in opposite directions: the lowest id belongs to 11:00 and the
            // earliest time to the second row. A lookup by id and one by date therefore give
            // different names.
            audit(QStringLiteral("2021-05-02T11:00:00.000"), QStringLiteral("Seconde saisie"));
            audit(QStringLiteral("2021-05-02T10:00:00.000"), QStringLiteral("Caisse Une"));
        }
    }

    // Ends at 43, just before the inventory migration step of version 44, so the file holds an
    // inventory in its earlier form.
    if (version >= 14 && version < 44) {
        const qint64 inventaireId =
            inserer(db, QStringLiteral("inventaires"),
                    avecContexte({{QStringLiteral("reference"), QStringLiteral("INV-1")},
                                  {QStringLiteral("dateInventaire"), kDate},
                                  {QStringLiteral("statut"), QStringLiteral("brouillon")},
                                  {QStringLiteral("dateCreation"), kDate}}));
        // The two lines concern Savon and Huile. The theoretical 10 equals the stock given to the
        // products, and the difference is 9 - 10 = -1.
        for (int produitId : {1, 3}) {
            inserer(db, QStringLiteral("details_inventaire"),
                    {{QStringLiteral("inventaireId"), inventaireId},
                     {QStringLiteral("produitId"), produitId},
                     {QStringLiteral("produitNom"),
                      produitId == 1 ? QStringLiteral("Savon") : QStringLiteral("Huile")},
                     {QStringLiteral("stockTheorique"), 10},
                     {QStringLiteral("stockPhysique"), 9},
                     {QStringLiteral("ecart"), -1},
                     {QStringLiteral("dateCreation"), kDate}});
        }
    }
    // Stops at 42, as lots gains its syncId at 43. The lot belongs to product 1 and therefore
    // comes after the products.
    if (version >= 15 && version < 43) {
        inserer(db, QStringLiteral("lots"),
                avecContexte({{QStringLiteral("produitId"), 1},
                              {QStringLiteral("numeroLot"), QStringLiteral("LOT-A")},
                              {QStringLiteral("quantiteDisponible"), 5},
                              {QStringLiteral("statut"), QStringLiteral("actif")},
                              {QStringLiteral("dateCreation"), kDate}}));
    }
    // Stops at 47, before the columns that version 48 adds to the outbox. Required columns not
    // named here are completed by inserer.
    if (version >= 37 && version < 48) {
        inserer(db, QStringLiteral("sync_outbox"),
                {{QStringLiteral("eventId"), QStringLiteral("evt-1")},
                 {QStringLiteral("entityType"), QStringLiteral("product")},
                 {QStringLiteral("entityId"), QStringLiteral("1")},
                 {QStringLiteral("entrepriseId"), 1},
                 {QStringLiteral("etablissementId"), 1},
                 {QStringLiteral("status"), QStringLiteral("pending")}});
    }
    // Begins with the sync tables of version 38. conflictKey is not given, because that column
    // arrives at 48, where this row is no longer made.
    if (version >= 38 && version < 48) {
        inserer(db, QStringLiteral("sync_conflicts"),
                {{QStringLiteral("entrepriseId"), 1},
                 {QStringLiteral("etablissementId"), 1},
                 {QStringLiteral("entityType"), QStringLiteral("product")},
                 {QStringLiteral("status"), QStringLiteral("open")}});
    }
}

// Creates the parent folders if needed. The path should lead to a new file: existing tables would
// make the creation statements fail, and existing rows would shift the sample ids.
void LegacyDatabase::construire(const QString& chemin, int version) {
    QDir().mkpath(QFileInfo(chemin).path());
    DatabaseConnection connexion(chemin);
    // SQLite ignores this setting inside a transaction and keeps it per connection, so it has to
    // be issued here, before the transaction opens.
    connexion.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Schema and rows share one transaction. The rows come second, since the inserts need their
    // tables and inserer reads the columns left after the late ones are removed.
    connexion.transaction([&](DatabaseExecutor& db) {
        creerSchema(db, version);
        remplirExemples(db, version);
    });
    connexion.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
    // Closes the connection here, so that a test can open the file again with its own.
    connexion.close();
}

} // namespace zelvan::test
