// Versions 2 to 9: the tables of the first versions, which held one row per product
// sold or bought, and their regrouping into a header and its lines.
#include "core/schema_creation.h"
#include "core/schema_upgrade.h"

namespace zelvan {

// The default gives existing purchases an empty address and phone. Both values stay in `achats`:
// the regrouping of step 7 does not carry them into the new header.
void SchemaUpgrade::ajouterCoordonneesAchats(DatabaseExecutor& db) {
    db.execute(QStringLiteral("ALTER TABLE achats ADD COLUMN adresse TEXT DEFAULT ''"));
    db.execute(QStringLiteral("ALTER TABLE achats ADD COLUMN telephone TEXT DEFAULT ''"));
}

// One row holds one product sold, with its own total and profit. There is no IF NOT EXISTS: a file
// below version 3 that already has a `ventes` table stops the upgrade here.
void SchemaUpgrade::creerVentesHistoriques(DatabaseExecutor& db) {
    db.execute(QStringLiteral("CREATE TABLE ventes ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "produitId INTEGER NOT NULL, "
                              "produitNom TEXT NOT NULL, "
                              "quantite INTEGER NOT NULL, "
                              "prixAchat REAL NOT NULL, "
                              "prixVente REAL NOT NULL, "
                              "total REAL NOT NULL, "
                              "benefice REAL NOT NULL, "
                              "date TEXT NOT NULL)"));
}

void SchemaUpgrade::completerVentesHistoriques(DatabaseExecutor& db) {
    // Files that reached version 3 through this upgrade already have both columns; the
    // guard keeps them, and any other error still stops the upgrade.
    ajouterColonneSiAbsente(db, QStringLiteral("ventes"), QStringLiteral("prixAchat"),
                            QStringLiteral("REAL DEFAULT 0"));
    ajouterColonneSiAbsente(db, QStringLiteral("ventes"), QStringLiteral("benefice"),
                            QStringLiteral("REAL DEFAULT 0"));
}

void SchemaUpgrade::ajouterCheminsImages(DatabaseExecutor& db) {
    db.execute(QStringLiteral("ALTER TABLE produits ADD COLUMN imagePath TEXT DEFAULT ''"));
    // The column has just been added, so every product holds '' and the first condition lets all
    // of them through. Products whose `image` is NULL keep the empty path, and the old column
    // stays in place.
    db.execute(
        QStringLiteral("UPDATE produits SET imagePath = image WHERE imagePath = '' AND image IS NOT NULL"));
}

// Turns each legacy sale row into a header of its own with a single line; rows are not merged,
// even when they share a date. The legacy rows are kept and receive the id and reference of their
// header. The order matters: reports, headers, lines, then the link back, because a NULL
// venteGroupeId is what marks a row as still to be grouped.
void SchemaUpgrade::regrouperVentesHistoriques(DatabaseExecutor& db) {
    // The table may already be there with headers in it, which is why the code below handles
    // earlier ids and references already taken. `clientId` has no foreign key: the clients table
    // only arrives at step 8.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ventes_groupes ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "dateVente TEXT NOT NULL, "
                              "montantTotal REAL NOT NULL, "
                              "coutTotal REAL NOT NULL, "
                              "benefice REAL NOT NULL, "
                              "nombreArticles INTEGER NOT NULL, "
                              "clientId INTEGER, "
                              "modePaiement TEXT, "
                              "reference TEXT UNIQUE)"));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS details_ventes ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "venteId INTEGER NOT NULL, "
                              "produitId INTEGER NOT NULL, "
                              "nomProduit TEXT NOT NULL, "
                              "quantite INTEGER NOT NULL, "
                              "prixAchatUnitaire REAL NOT NULL, "
                              "prixVenteUnitaire REAL NOT NULL, "
                              "sousTotal REAL NOT NULL, "
                              "beneficeLigne REAL NOT NULL, "
                              "codeBarres TEXT, "
                              "FOREIGN KEY (venteId) REFERENCES ventes_groupes(id), "
                              "FOREIGN KEY (produitId) REFERENCES produits(id))"));
    // Just added, the column is NULL in every row, so all legacy sales start out as ungrouped.
    db.execute(QStringLiteral("ALTER TABLE ventes ADD COLUMN venteGroupeId INTEGER"));
    db.execute(QStringLiteral("ALTER TABLE ventes ADD COLUMN reference TEXT"));

    // A line needs its product (the line table references it) and a free historical
    // reference; rows without either stay ungrouped and are named on the console.
    signalerLignesIgnorees(
        db,
        QStringLiteral("SELECT v.id FROM ventes v WHERE v.venteGroupeId IS NULL AND NOT EXISTS "
                       "(SELECT 1 FROM produits p WHERE p.id = v.produitId) ORDER BY v.id"),
        QStringLiteral("ventes historiques dont le produit n’existe plus, laissées sans regroupement"));
    // Has to run before the headers are inserted: afterwards each new header would hold the
    // reference of its own sale, and every row being grouped would be reported as a clash. A sale
    // with no product and a taken reference appears in both reports.
    signalerLignesIgnorees(
        db,
        QStringLiteral("SELECT v.id FROM ventes v WHERE v.venteGroupeId IS NULL AND EXISTS "
                       "(SELECT 1 FROM ventes_groupes g WHERE g.reference = 'HIST-' || v.id) "
                       "ORDER BY v.id"),
        QStringLiteral("ventes historiques dont la référence HIST- est déjà prise"));

    // Three set-based statements instead of three per row. The new headers are told apart
    // from any earlier one by their id, above the highest id before the insert, and each
    // leads back to its legacy row through the id written in its reference.
    const qlonglong dernierId = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM ventes_groupes"))
                                    .value_or(QVariant(0))
                                    .toLongLong();
    // A table that held no header cannot hold a reference already.
    const QString referenceLibre =
        dernierId == 0
            ? QString()
            : QStringLiteral(
                  "AND NOT EXISTS (SELECT 1 FROM ventes_groupes g WHERE g.reference = 'HIST-' || v.id) ");
    // Sale 42, with 3 units bought at 500, a total of 2100 and a profit of 600, gives the header
    // 'HIST-42' with a cost of 500 * 3 = 1500 and 3 articles. Total and profit are copied, not
    // recomputed, and a NULL purchase price counts as 0. The reference is UNIQUE, so without the
    // optional filter a single clash would make the whole insert fail.
    db.execute(
        QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                       "nombreArticles, reference) "
                       "SELECT v.date, CAST(v.total AS REAL), "
                       "CAST(COALESCE(v.prixAchat, 0) AS REAL) * CAST(v.quantite AS INTEGER), "
                       "CAST(COALESCE(v.benefice, 0) AS REAL), CAST(v.quantite AS INTEGER), 'HIST-' || v.id "
                       "FROM ventes v "
                       "WHERE v.venteGroupeId IS NULL "
                       "AND EXISTS (SELECT 1 FROM produits p WHERE p.id = v.produitId) "
                       "%1"
                       "ORDER BY v.id")
            .arg(referenceLibre));
    // 'HIST-' has five characters, so the legacy id starts at the sixth: 'HIST-42' gives 42. If
    // the highest id was 10 before the insert, only headers from 11 up are read, which keeps
    // earlier ones from receiving a line. In SQLite, CROSS JOIN also fixes the loop order: headers
    // outside, each legacy sale then found by its primary key.
    db.execute(
        QStringLiteral(
            "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, prixAchatUnitaire, "
            "prixVenteUnitaire, sousTotal, beneficeLigne) "
            "SELECT g.id, v.produitId, v.produitNom, CAST(v.quantite AS INTEGER), "
            "CAST(COALESCE(v.prixAchat, 0) AS REAL), CAST(v.prixVente AS REAL), CAST(v.total AS REAL), "
            "CAST(COALESCE(v.benefice, 0) AS REAL) "
            "FROM ventes_groupes g CROSS JOIN ventes v ON v.id = CAST(SUBSTR(g.reference, 6) AS INTEGER) "
            "WHERE g.id > ? AND v.venteGroupeId IS NULL "
            "ORDER BY g.id"),
        {dernierId});
    // Must stay last: it fills the column that the line insert tests for NULL, so run before it,
    // no line would be created. Rows that were reported and skipped have no new header and keep
    // NULL in both columns.
    db.execute(QStringLiteral("UPDATE ventes SET venteGroupeId = n.groupeId, reference = n.reference "
                              "FROM (SELECT g.id AS groupeId, g.reference AS reference, "
                              "CAST(SUBSTR(g.reference, 6) AS INTEGER) AS venteId FROM ventes_groupes g "
                              "WHERE g.id > ?) AS n "
                              "WHERE ventes.id = n.venteId AND ventes.venteGroupeId IS NULL"),
               {dernierId});
}

// Same path as for the sales: one header and one line per legacy row, then the link back. It is
// simpler because achats_groupes is created here without IF NOT EXISTS: the table starts empty, so
// neither a highest id nor a check for taken references is needed. An existing table of that name
// stops the upgrade.
void SchemaUpgrade::regrouperAchatsHistoriques(DatabaseExecutor& db) {
    db.execute(QStringLiteral("CREATE TABLE achats_groupes ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "dateAchat TEXT NOT NULL, "
                              "montantTotal REAL NOT NULL, "
                              "nombreArticles INTEGER NOT NULL, "
                              "fournisseurId INTEGER, "
                              "fournisseurNom TEXT, "
                              "modePaiement TEXT, "
                              "reference TEXT UNIQUE, "
                              "note TEXT)"));
    // The stock and price columns are NOT NULL, so the copy below has to supply a value for each,
    // even for old purchases.
    db.execute(QStringLiteral("CREATE TABLE details_achats ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "achatGroupeId INTEGER NOT NULL, "
                              "produitId INTEGER NOT NULL, "
                              "nomProduit TEXT NOT NULL, "
                              "quantite INTEGER NOT NULL, "
                              "prixAchatUnitaire REAL NOT NULL, "
                              "sousTotal REAL NOT NULL, "
                              "ancienStock INTEGER NOT NULL, "
                              "nouveauStock INTEGER NOT NULL, "
                              "ancienPrixAchat REAL NOT NULL, "
                              "nouveauPrixAchatMoyen REAL NOT NULL, "
                              "codeBarres TEXT, "
                              "FOREIGN KEY (achatGroupeId) REFERENCES achats_groupes(id), "
                              "FOREIGN KEY (produitId) REFERENCES produits(id))"));
    db.execute(QStringLiteral("ALTER TABLE achats ADD COLUMN achatGroupeId INTEGER"));
    db.execute(QStringLiteral("ALTER TABLE achats ADD COLUMN reference TEXT"));

    // The exact opposite of the filter on the header insert, so the ids named here are the rows
    // that insert leaves out. Without that filter, a line would point to a product that no longer
    // exists.
    signalerLignesIgnorees(
        db,
        QStringLiteral("SELECT a.id FROM achats a WHERE a.achatGroupeId IS NULL AND NOT EXISTS "
                       "(SELECT 1 FROM produits p WHERE p.id = a.produitId) ORDER BY a.id"),
        QStringLiteral("achats historiques dont le produit n’existe plus, laissés sans regroupement"));

    // The table was just created: every header of this insert is new, and leads back to
    // its legacy row through the id written in its reference.
    db.execute(QStringLiteral(
        "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurNom, reference) "
        "SELECT a.date, CAST(a.quantite AS INTEGER) * CAST(a.prixAchat AS REAL), CAST(a.quantite AS "
        "INTEGER), "
        "a.fournisseur, 'HIST-A-' || a.id "
        "FROM achats a "
        "WHERE a.achatGroupeId IS NULL AND EXISTS (SELECT 1 FROM produits p WHERE p.id = a.produitId) "
        "ORDER BY a.id"));
    // 'HIST-A-' has seven characters, so the id starts at the eighth: 'HIST-A-15' gives 15. A
    // purchase of 4 units at 250 becomes a line of 1000, with stock going from 0 to 4 and 250 as
    // both old and average price. These stock figures derive from the purchase alone and do not
    // tell what was in stock at that date.
    db.execute(QStringLiteral(
        "INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, prixAchatUnitaire, "
        "sousTotal, "
        "ancienStock, nouveauStock, ancienPrixAchat, nouveauPrixAchatMoyen) "
        "SELECT g.id, a.produitId, a.produitNom, CAST(a.quantite AS INTEGER), CAST(a.prixAchat AS REAL), "
        "CAST(a.quantite AS INTEGER) * CAST(a.prixAchat AS REAL), 0, CAST(a.quantite AS INTEGER), "
        "CAST(a.prixAchat AS REAL), CAST(a.prixAchat AS REAL) "
        "FROM achats_groupes g CROSS JOIN achats a ON a.id = CAST(SUBSTR(g.reference, 8) AS INTEGER) "
        "WHERE a.achatGroupeId IS NULL "
        "ORDER BY g.id"));
    // Needs no lower bound on the id, since all headers come from the insert above. It runs after
    // the line insert, which relies on achatGroupeId still being NULL.
    db.execute(
        QStringLiteral("UPDATE achats SET achatGroupeId = n.groupeId, reference = n.reference "
                       "FROM (SELECT g.id AS groupeId, g.reference AS reference, "
                       "CAST(SUBSTR(g.reference, 8) AS INTEGER) AS achatId FROM achats_groupes g) AS n "
                       "WHERE achats.id = n.achatId AND achats.achatGroupeId IS NULL"));
}

void SchemaUpgrade::creerClientsHistoriques(DatabaseExecutor& db) {
    db.execute(QStringLiteral("CREATE TABLE clients ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "nom TEXT NOT NULL, "
                              "telephone TEXT, "
                              "whatsapp TEXT, "
                              "email TEXT, "
                              "adresse TEXT, "
                              "observations TEXT, "
                              "dateCreation TEXT, "
                              "dateModification TEXT)"));
    // Nullable and without default: headers that already exist, including those just regrouped,
    // have no customer name.
    db.execute(QStringLiteral("ALTER TABLE ventes_groupes ADD COLUMN clientNom TEXT"));
}

// Creates the supplier table but puts no row in it: the supplier names of old purchases are not
// turned into suppliers, and regrouped purchases keep a NULL fournisseurId beside the copied name.
void SchemaUpgrade::creerFournisseursHistoriques(DatabaseExecutor& db) {
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fournisseurs ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "nom TEXT NOT NULL, "
                              "contactPrincipal TEXT, "
                              "telephone TEXT, "
                              "whatsapp TEXT, "
                              "email TEXT, "
                              "adresse TEXT, "
                              "observations TEXT, "
                              "dateCreation TEXT NOT NULL, "
                              "dateModification TEXT)"));
    // One reading of the table serves both guards.
    const QStringList existantes = colonnes(db, QStringLiteral("achats_groupes"));
    // A file that has just gone through step 7 already has both columns, so neither is added; the
    // checks serve files whose achats_groupes was made without them. The list is read before the
    // first ALTER and still holds for the second check, because adding one column does not affect
    // the other.
    if (!existantes.contains(QStringLiteral("fournisseurId"))) {
        db.execute(QStringLiteral("ALTER TABLE achats_groupes ADD COLUMN fournisseurId INTEGER"));
    }
    if (!existantes.contains(QStringLiteral("fournisseurNom"))) {
        db.execute(QStringLiteral("ALTER TABLE achats_groupes ADD COLUMN fournisseurNom TEXT"));
    }
    // Last, so that the table and both columns are in place when the index is created.
    SchemaCreation::creerIndexFournisseurs(db);
}

} // namespace zelvan
