// Rewrites of existing rows: receivables of historical credit sales, legacy
// synchronisation identifiers and the synchronisation base. Each is one set-based
// statement per table and touches only the rows that lack its value.
#include "core/schema_creation.h"
#include "core/schema_upgrade.h"

namespace zelvan {

namespace {

// The blanks a trim removes (space, tab, line feeds, carriage return, no-break space).
const QString kBlancs = QStringLiteral("char(32, 9, 10, 11, 12, 13, 160)");

// The characters are listed because SQLite's one-argument TRIM removes spaces only: a value made
// of a tab or a no-break space would otherwise count as filled. The result is in parentheses so
// that it can be combined with AND or NOT.
QString estVideOuBlanc(const QString& colonne) {
    return QStringLiteral("(%1 IS NULL OR TRIM(%1, %2) = '')").arg(colonne, kBlancs);
}

// A sale header sold on credit to a customer, for an amount, with no receivable yet.
QString venteACreditSansCreance() {
    // The text only works in a query that names ventes_groupes `v`. The accented spellings are
    // listed one by one because SQLite's built-in UPPER and LOWER change ASCII letters only; a
    // payment mode spelled in another way is not picked up. The final NOT EXISTS keeps a sale from
    // getting a second receivable if the correction runs again.
    return QStringLiteral(
               "v.clientId IS NOT NULL AND v.montantTotal > 0 "
               "AND TRIM(COALESCE(v.modePaiement, ''), %1) IN ('CREDIT', 'credit', 'Crédit', 'CRÉDIT', "
               "'À crédit', 'À CRÉDIT', 'A credit', 'A CREDIT') "
               "AND NOT EXISTS (SELECT 1 FROM creances_clients c WHERE c.venteGroupeId = v.id)")
        .arg(kBlancs);
}

// A cancelled sale owes nothing: it never becomes an open receivable.
const QString kVenteNonAnnulee = QStringLiteral("UPPER(TRIM(COALESCE(v.statut, ''))) <> 'ANNULEE'");
const QString kClientExiste = QStringLiteral("EXISTS (SELECT 1 FROM clients cl WHERE cl.id = v.clientId)");
// Both must exist. A NULL enterprise or establishment matches no row, so such a sale counts as
// having no context and is reported, not restored.
const QString kContexteExiste =
    QStringLiteral("EXISTS (SELECT 1 FROM entreprises e WHERE e.id = v.entrepriseId) "
                   "AND EXISTS (SELECT 1 FROM etablissements et WHERE et.id = v.etablissementId)");
// The check covers the whole table: sale 57 needs 'CRE-HIST-57' to be unused by any receivable,
// whichever sale that one belongs to.
const QString kReferenceLibre =
    QStringLiteral("NOT EXISTS (SELECT 1 FROM creances_clients c WHERE c.reference = 'CRE-HIST-' || v.id)");

// The earliest audit entry of the sale: the user who recorded it.
const QString kPremierAudit = QStringLiteral(
    "FROM journal_audit j WHERE j.module = 'ventes' AND j.entiteType = 'vente' AND j.entiteId = v.id "
    "ORDER BY j.dateHeure ASC, j.id ASC LIMIT 1");

} // namespace

// Restores the missing receivable of old credit sales in one insert, after naming those that
// cannot have one. A sale of 12000 gets 12000 as initial amount, 0 paid, 12000 remaining and the
// status 'OUVERTE', dated as the sale. The user's name comes from the audit entry even when the
// account is gone, and is empty when the sale has no entry.
void SchemaUpgrade::corrigerCreancesCreditHistoriques(DatabaseExecutor& db) {
    // The conditions add up from one report to the next: each requires what the previous one found
    // missing. A sale thus appears in one report at most, under its first obstacle, and the insert
    // takes those that pass every test. Cancelled sales are neither reported nor restored.
    const QString base = venteACreditSansCreance();
    signalerLignesIgnorees(
        db,
        QStringLiteral("SELECT v.id FROM ventes_groupes v WHERE %1 AND %2 AND NOT (%3) ORDER BY v.id")
            .arg(base, kVenteNonAnnulee, kClientExiste),
        QStringLiteral("ventes à crédit historiques dont le client n’existe plus, sans créance restaurée"));
    signalerLignesIgnorees(
        db,
        QStringLiteral("SELECT v.id FROM ventes_groupes v WHERE %1 AND %2 AND %3 AND NOT (%4) ORDER BY v.id")
            .arg(base, kVenteNonAnnulee, kClientExiste, kContexteExiste),
        QStringLiteral("ventes à crédit historiques dont l’entreprise ou l’établissement n’existe plus, sans "
                       "créance restaurée"));
    signalerLignesIgnorees(
        db,
        QStringLiteral(
            "SELECT v.id FROM ventes_groupes v WHERE %1 AND %2 AND %3 AND %4 AND NOT (%5) ORDER BY v.id")
            .arg(base, kVenteNonAnnulee, kClientExiste, kContexteExiste, kReferenceLibre),
        QStringLiteral("ventes à crédit historiques dont la référence CRE-HIST- est déjà prise"));

    // A user deleted since the sale leaves the receivable without user, as deleting a
    // user does for every row that names one.
    db.execute(
        QStringLiteral(
            "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, montantPaye, "
            "resteDu, statut, dateCreation, observation, utilisateurId, utilisateurNom, entrepriseId, "
            "etablissementId) "
            "SELECT 'CRE-HIST-' || v.id, v.id, v.clientId, v.montantTotal, 0, v.montantTotal, 'OUVERTE', "
            "v.dateVente, ? || COALESCE(v.reference, ''), "
            "(SELECT u.id FROM utilisateurs u WHERE u.id = (SELECT j.utilisateurId %1)), "
            "COALESCE((SELECT j.utilisateurNom %1), ''), "
            "v.entrepriseId, v.etablissementId "
            "FROM ventes_groupes v "
            "WHERE %2 AND %3 AND %4 AND %5 AND %6 "
            "ORDER BY v.id")
            .arg(kPremierAudit, base, kVenteNonAnnulee, kClientExiste, kContexteExiste, kReferenceLibre),
        {QStringLiteral("Créance restaurée depuis la vente historique ")});
}

// To be selected, a barcode must survive the TRIM yet be empty after the REPLACE chain, which
// removes the same four blanks plus char(29). It must therefore contain char(29): a space followed
// by char(29) is reported, while a barcode of spaces alone counts as absent and is not. Products
// without enterprise or establishment are passed over. Nothing is written.
void SchemaUpgrade::signalerCodesBarresInutilisables(DatabaseExecutor& db) {
    // A barcode made only of separators has nothing left once normalised: the product
    // keeps it in `produits.codeBarres`, but no product code is made from it.
    signalerLignesIgnorees(
        db,
        QStringLiteral(
            "SELECT p.id FROM produits p WHERE p.entrepriseId IS NOT NULL AND p.etablissementId IS NOT NULL "
            "AND p.codeBarres IS NOT NULL AND TRIM(p.codeBarres, char(32, 9, 10, 13)) <> '' "
            "AND REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(p.codeBarres, ' ', ''), char(9), ''), "
            "char(10), ''), char(13), ''), char(29), '') = '' ORDER BY p.id"),
        QStringLiteral("produits dont le code-barres est vide une fois normalisé, sans code produit"));
}

void SchemaUpgrade::remplirIdentifiantsHistoriques(DatabaseExecutor& db, const QString& table,
                                                   const QString& colonne, const QString& prefixe) {
    // With the prefix 'product-legacy-', row 37 of enterprise 1 and establishment 2 gets
    // 'product-legacy-1-2-37'. The value depends only on the row, so computing it again gives the
    // same text, and the id keeps it unique within the table. The casts prevent a number stored as
    // 1.0 from appearing as such. Identifiers already present are left alone; a blank one becomes
    // NULL when the row has no context.
    db.execute(QStringLiteral("UPDATE %1 SET %2 = CASE WHEN entrepriseId IS NULL OR etablissementId IS NULL "
                              "THEN NULL ELSE ? || CAST(entrepriseId AS INTEGER) || '-' || "
                              "CAST(etablissementId AS INTEGER) || '-' || id END "
                              "WHERE %3")
                   .arg(table, colonne, estVideOuBlanc(colonne)),
               {prefixe});
}

void SchemaUpgrade::ajouterIdentifiantsSync(DatabaseExecutor& db) {
    ajouterColonneSiAbsente(db, QStringLiteral("produits"), QStringLiteral("syncId"), QStringLiteral("TEXT"));
    remplirIdentifiantsHistoriques(db, QStringLiteral("produits"), QStringLiteral("syncId"),
                                   QStringLiteral("product-legacy-"));
    ajouterColonneSiAbsente(db, QStringLiteral("clients"), QStringLiteral("syncId"), QStringLiteral("TEXT"));
    remplirIdentifiantsHistoriques(db, QStringLiteral("clients"), QStringLiteral("syncId"),
                                   QStringLiteral("client-legacy-"));
}

void SchemaUpgrade::ajouterIdentifiantsLots(DatabaseExecutor& db) {
    ajouterColonneSiAbsente(db, QStringLiteral("lots"), QStringLiteral("syncId"), QStringLiteral("TEXT"));
    remplirIdentifiantsHistoriques(db, QStringLiteral("lots"), QStringLiteral("syncId"),
                                   QStringLiteral("batch-legacy-"));
    // Comes last, once the column exists and the old lots have their identifiers.
    SchemaCreation::creerIndexSynchronisationLots(db);
}

void SchemaUpgrade::migrerSocleSyncCloud(DatabaseExecutor& db) {
    const QString outbox = QStringLiteral("sync_outbox");
    // Entries already waiting in the outbox take the scope 'establishment'; the columns added
    // after this one have no default, so those entries read NULL there.
    ajouterColonneSiAbsente(db, outbox, QStringLiteral("scope"),
                            QStringLiteral("TEXT NOT NULL DEFAULT 'establishment'"));
    ajouterColonneSiAbsente(db, outbox, QStringLiteral("tenantId"), QStringLiteral("TEXT"));
    ajouterColonneSiAbsente(db, outbox, QStringLiteral("establishmentCloudId"), QStringLiteral("TEXT"));
    ajouterColonneSiAbsente(db, outbox, QStringLiteral("cloudUserId"), QStringLiteral("TEXT"));
    ajouterColonneSiAbsente(db, outbox, QStringLiteral("expectedServerVersion"), QStringLiteral("INTEGER"));
    ajouterColonneSiAbsente(db, outbox, QStringLiteral("deletedAtUtc"), QStringLiteral("TEXT"));
    ajouterColonneSiAbsente(db, outbox, QStringLiteral("deletedByCloudUserId"), QStringLiteral("TEXT"));

    ajouterColonneSiAbsente(db, QStringLiteral("sync_conflicts"), QStringLiteral("conflictKey"),
                            QStringLiteral("TEXT"));
    // Conflict 12 gets 'legacy-12'. Only NULL or blank keys are filled, so a key already set
    // survives a second run.
    db.execute(QStringLiteral("UPDATE sync_conflicts SET conflictKey = 'legacy-' || id WHERE %1")
                   .arg(estVideOuBlanc(QStringLiteral("conflictKey"))));

    SchemaCreation::creerTablesSyncCloud(db);
}

} // namespace zelvan
