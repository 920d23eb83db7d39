#include "core/schema_catalogue.h"
#include "support/test_database.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::DatabaseTest;

namespace {

// Every named index of a database at the current version, as the schema documentation
// lists it: name, table, key columns, uniqueness, partial condition.
struct IndexAttendu {
    // Unique within the list: the final count compares the number of entries with the number of
    // indexes in the database, which only works if no name is repeated.
    const char* nom;
    const char* table;
    // Key columns in index order, separated by commas with no spaces, because the text is split on
    // the comma and compared item by item. A descending key carries the suffix " DESC", as in
    // "dateHeure DESC".
    const char* colonnes;
    bool unique;
    // The text after WHERE, character for character, or "" for an index over all rows; never null,
    // since its first character is read. Conditions matter for unique indexes on nullable columns:
    // SQLite treats NULLs as distinct, so uniqueness on (entrepriseId, code) alone would accept
    // two roles with a NULL entrepriseId and the same code. The separate index on code, limited to
    // "entrepriseId IS NULL", closes that gap.
    const char* condition;
};

// Each entry is looked up by table and then by name, so the order of entries is free. Adding or
// removing one also means changing the expected number in the test that walks this list. Some
// conditions carry a rule on the data: uniqueness limited to "statut = 'ouverte'" allows many
// caisses per establishment but a single open one, and "actif = 1" lets an inactive product code
// share its value with an active one.
const IndexAttendu indexAttendus[] = {
    {"idx_produits_context_sync_id", "produits", "entrepriseId,etablissementId,syncId", true, ""},
    {"idx_produits_valeur_stock", "produits", "entrepriseId,etablissementId,actif,prixAchat,stockX2,stock",
     false, ""},
    {"idx_achats_groupes_fournisseur_id", "achats_groupes", "fournisseurId", false, ""},
    {"idx_achats_groupes_contexte_date", "achats_groupes", "entrepriseId,etablissementId,dateAchat,id", false,
     ""},
    {"idx_ventes_groupes_contexte_date", "ventes_groupes", "entrepriseId,etablissementId,dateVente,id", false,
     ""},
    {"idx_ventes_groupes_client", "ventes_groupes", "entrepriseId,etablissementId,clientId,dateVente", false,
     ""},
    {"idx_details_ventes_vente_id", "details_ventes", "venteId", false, ""},
    {"idx_details_achats_achat_groupe_id", "details_achats", "achatGroupeId", false, ""},
    {"idx_details_ventes_produit", "details_ventes", "produitId,venteId", false, ""},
    {"idx_details_achats_produit", "details_achats", "produitId,achatGroupeId", false, ""},
    {"idx_clients_context_sync_id", "clients", "entrepriseId,etablissementId,syncId", true, ""},
    {"idx_fournisseurs_nom", "fournisseurs", "nom", false, ""},
    {"idx_fournisseurs_telephone", "fournisseurs", "telephone", false, ""},
    {"idx_fournisseurs_context_sync_id", "fournisseurs", "entrepriseId,etablissementId,syncId", true, ""},
    {"idx_mouvements_stock_produit_id", "mouvements_stock", "produitId", false, ""},
    {"idx_mouvements_stock_date", "mouvements_stock", "dateMouvement", false, ""},
    {"idx_mouvements_stock_type", "mouvements_stock", "typeMouvement", false, ""},
    {"idx_mouvements_stock_source", "mouvements_stock", "sourceType,sourceId", false, ""},
    {"idx_inventaires_date", "inventaires", "dateInventaire", false, ""},
    {"idx_inventaires_statut", "inventaires", "statut", false, ""},
    {"idx_inventaires_context_aggregate_sync_id", "inventaires",
     "entrepriseId,etablissementId,aggregateSyncId", true, ""},
    {"idx_details_inventaire_inventaire_id", "details_inventaire", "inventaireId", false, ""},
    {"idx_details_inventaire_produit_id", "details_inventaire", "produitId", false, ""},
    {"idx_inventory_lines_sync_id", "details_inventaire", "inventaireId,lineSyncId", true, ""},
    {"idx_lots_produit_id", "lots", "produitId", false, ""},
    {"idx_lots_date_peremption", "lots", "datePeremption", false, ""},
    {"idx_lots_statut", "lots", "statut", false, ""},
    {"idx_lots_context_sync_id", "lots", "entrepriseId,etablissementId,syncId", true, ""},
    {"idx_details_vente_lots_vente_detail_id", "details_vente_lots", "venteDetailId", false, ""},
    {"idx_details_vente_lots_lot_id", "details_vente_lots", "lotId", false, ""},
    {"idx_pertes_stock_produit_id", "pertes_stock", "produitId", false, ""},
    {"idx_pertes_stock_lot_id", "pertes_stock", "lotId", false, ""},
    {"idx_pertes_stock_date_creation", "pertes_stock", "dateCreation", false, ""},
    {"idx_pertes_stock_type", "pertes_stock", "type", false, ""},
    {"idx_etablissements_entreprise_id", "etablissements", "entrepriseId", false, ""},
    {"idx_roles_code_global", "roles", "code", true, "entrepriseId IS NULL"},
    {"idx_roles_entreprise_code", "roles", "entrepriseId,code", true, "entrepriseId IS NOT NULL"},
    {"idx_roles_entreprise_id", "roles", "entrepriseId", false, ""},
    {"idx_roles_actif", "roles", "actif", false, ""},
    {"idx_permissions_code", "permissions", "code", true, ""},
    {"idx_role_permissions_permission_id", "role_permissions", "permissionId", false, ""},
    {"idx_utilisateurs_entreprise_id", "utilisateurs", "entrepriseId", false, ""},
    {"idx_utilisateurs_etablissement_id", "utilisateurs", "etablissementId", false, ""},
    {"idx_utilisateurs_nom_normalise", "utilisateurs", "nomUtilisateurNormalise", false, ""},
    {"idx_utilisateurs_role_id", "utilisateurs", "roleId", false, ""},
    {"idx_utilisateurs_actif", "utilisateurs", "actif", false, ""},
    {"idx_utilisateurs_entreprise_uuid", "utilisateurs", "entrepriseId,uuid", true, ""},
    {"idx_utilisateur_etablissements_etablissement", "utilisateur_etablissements", "etablissementId", false,
     ""},
    {"idx_journal_audit_contexte_date", "journal_audit", "entrepriseId,etablissementId,dateHeure DESC", false,
     ""},
    {"idx_journal_audit_utilisateur", "journal_audit", "utilisateurId", false, ""},
    {"idx_journal_audit_module_action", "journal_audit", "module,action", false, ""},
    {"idx_caisses_statut", "caisses", "statut", false, ""},
    {"idx_caisses_contexte", "caisses", "entrepriseId,etablissementId", false, ""},
    {"idx_caisses_utilisateur_id", "caisses", "utilisateurId", false, ""},
    {"idx_caisses_date_ouverture", "caisses", "dateOuverture", false, ""},
    {"idx_caisses_ouverte_contexte", "caisses", "entrepriseId,etablissementId", true, "statut = 'ouverte'"},
    {"idx_mouvements_caisse_caisse", "mouvements_caisse", "caisseId", false, ""},
    {"idx_mouvements_caisse_date", "mouvements_caisse", "dateMouvement", false, ""},
    {"idx_mouvements_caisse_type", "mouvements_caisse", "type", false, ""},
    {"idx_mouvements_caisse_contexte", "mouvements_caisse", "entrepriseId,etablissementId", false, ""},
    {"idx_mouvements_caisse_contexte_date", "mouvements_caisse", "entrepriseId,etablissementId,dateMouvement",
     false, ""},
    {"idx_mouvements_caisse_origine_reference", "mouvements_caisse", "origine,reference", false, ""},
    {"idx_depenses_date", "depenses", "date_depense", false, ""},
    {"idx_depenses_categorie", "depenses", "categorie", false, ""},
    {"idx_depenses_contexte", "depenses", "entreprise_id,etablissement_id", false, ""},
    {"idx_depenses_contexte_date", "depenses", "entreprise_id,etablissement_id,date_depense", false, ""},
    {"idx_creances_clients_entreprise_id", "creances_clients", "entrepriseId", false, ""},
    {"idx_creances_clients_etablissement_id", "creances_clients", "etablissementId", false, ""},
    {"idx_creances_clients_client_id", "creances_clients", "clientId", false, ""},
    {"idx_creances_clients_vente_groupe_id", "creances_clients", "venteGroupeId", false, ""},
    {"idx_creances_clients_statut", "creances_clients", "statut", false, ""},
    {"idx_creances_clients_date_echeance", "creances_clients", "dateEcheance", false, ""},
    {"idx_paiements_creances_entreprise_id", "paiements_creances", "entrepriseId", false, ""},
    {"idx_paiements_creances_etablissement_id", "paiements_creances", "etablissementId", false, ""},
    {"idx_paiements_creances_creance_id", "paiements_creances", "creanceId", false, ""},
    {"idx_dettes_fournisseurs_contexte", "dettes_fournisseurs", "entrepriseId,etablissementId", false, ""},
    {"idx_dettes_fournisseurs_fournisseur", "dettes_fournisseurs", "fournisseurId", false, ""},
    {"idx_dettes_fournisseurs_achat", "dettes_fournisseurs", "achatGroupeId", false, ""},
    {"idx_dettes_fournisseurs_statut", "dettes_fournisseurs", "statut", false, ""},
    {"idx_dettes_fournisseurs_echeance", "dettes_fournisseurs", "dateEcheance", false, ""},
    {"idx_paiements_dettes_contexte", "paiements_dettes_fournisseurs", "entrepriseId,etablissementId", false,
     ""},
    {"idx_paiements_dettes_dette", "paiements_dettes_fournisseurs", "detteFournisseurId", false, ""},
    {"idx_paiements_dettes_date", "paiements_dettes_fournisseurs", "datePaiement", false, ""},
    {"idx_documents_clients_reference_etablissement", "documents_clients",
     "entrepriseId,etablissementId,type,reference", true, "etablissementId IS NOT NULL"},
    {"idx_documents_clients_reference_entreprise", "documents_clients", "entrepriseId,type,reference", true,
     "etablissementId IS NULL"},
    {"idx_documents_clients_contexte", "documents_clients", "entrepriseId,etablissementId,dateDocument",
     false, ""},
    {"idx_documents_clients_client", "documents_clients", "clientId,dateDocument", false, ""},
    {"idx_documents_clients_type_statut", "documents_clients", "type,statut", false, ""},
    {"idx_documents_clients_facture_vente", "documents_clients", "entrepriseId,venteGroupeId", true,
     "type = 'facture' AND venteGroupeId IS NOT NULL"},
    {"idx_details_documents_clients_document", "details_documents_clients", "documentClientId,ordre", false,
     ""},
    {"idx_paiements_documents_clients_reference", "paiements_documents_clients", "reference", true, ""},
    {"idx_paiements_documents_clients_document", "paiements_documents_clients",
     "documentClientId,datePaiement", false, ""},
    {"idx_commandes_fournisseurs_reference", "commandes_fournisseurs",
     "entrepriseId,etablissementId,reference", true, ""},
    {"idx_commandes_fournisseurs_contexte", "commandes_fournisseurs",
     "entrepriseId,etablissementId,dateCommande", false, ""},
    {"idx_commandes_fournisseurs_fournisseur", "commandes_fournisseurs", "fournisseurId,dateCommande", false,
     ""},
    {"idx_commandes_fournisseurs_statut", "commandes_fournisseurs", "statut", false, ""},
    {"idx_details_commandes_fournisseurs_commande", "details_commandes_fournisseurs",
     "commandeFournisseurId,ordre", false, ""},
    {"idx_receptions_fournisseurs_reference", "bons_reception_fournisseurs",
     "entrepriseId,etablissementId,reference", true, ""},
    {"idx_receptions_fournisseurs_contexte", "bons_reception_fournisseurs",
     "entrepriseId,etablissementId,dateReception", false, ""},
    {"idx_receptions_fournisseurs_commande", "bons_reception_fournisseurs", "commandeFournisseurId", false,
     ""},
    {"idx_receptions_fournisseurs_fournisseur", "bons_reception_fournisseurs", "fournisseurId,dateReception",
     false, ""},
    {"idx_receptions_fournisseurs_statut", "bons_reception_fournisseurs", "statut", false, ""},
    {"idx_details_receptions_fournisseurs_bon", "details_bons_reception_fournisseurs",
     "bonReceptionFournisseurId,ordre", false, ""},
    {"idx_bons_achat_reference_contexte", "bons_achat_fournisseurs", "entrepriseId,etablissementId,reference",
     true, ""},
    {"idx_bons_achat_contexte_date", "bons_achat_fournisseurs", "entrepriseId,etablissementId,dateAchat",
     false, ""},
    {"idx_bons_achat_fournisseur", "bons_achat_fournisseurs", "fournisseurId,dateAchat", false, ""},
    {"idx_bons_achat_commande", "bons_achat_fournisseurs", "commandeFournisseurId", false, ""},
    {"idx_bons_achat_statuts", "bons_achat_fournisseurs", "statutDocumentaire,etatReglement", false, ""},
    {"idx_details_bons_achat_bon", "details_bons_achat_fournisseurs", "bonAchatFournisseurId,ordre", false,
     ""},
    {"idx_details_bons_achat_reception", "details_bons_achat_fournisseurs",
     "bonReceptionFournisseurLigneId,bonReceptionFournisseurId", false, ""},
    {"idx_reglements_reference_contexte", "reglements_fournisseurs", "entrepriseId,etablissementId,reference",
     true, ""},
    {"idx_reglements_contexte_date", "reglements_fournisseurs", "entrepriseId,etablissementId,dateReglement",
     false, ""},
    {"idx_reglements_fournisseur", "reglements_fournisseurs", "fournisseurId,dateReglement", false, ""},
    {"idx_reglements_dette", "reglements_fournisseurs", "detteFournisseurId", false, ""},
    {"idx_reglements_bon_achat", "reglements_fournisseurs", "bonAchatFournisseurId", false, ""},
    {"idx_reglements_statut_mode", "reglements_fournisseurs", "statut,modePaiement", false, ""},
    {"idx_recus_caisse_reference", "recus_caisse", "entrepriseId,etablissementId,reference", true, ""},
    {"idx_recus_caisse_contexte_date", "recus_caisse", "entrepriseId,etablissementId,dateCreation", false,
     ""},
    {"idx_recus_caisse_caisse", "recus_caisse", "caisseId,sessionCaisseId", false, ""},
    {"idx_recus_caisse_type_statut", "recus_caisse", "typeRecu,statut", false, ""},
    {"idx_recus_caisse_validation", "recus_caisse", "dateValidation", false, ""},
    {"idx_paiements_electroniques_contexte", "paiements_electroniques",
     "entrepriseId,etablissementId,dateCreation", false, ""},
    {"idx_paiements_electroniques_reference_vente", "paiements_electroniques", "venteReference", false, ""},
    {"idx_paiements_electroniques_statut", "paiements_electroniques", "statut", false, ""},
    {"idx_remboursements_paiements_contexte", "remboursements_paiements",
     "entrepriseId,etablissementId,dateCreation", false, ""},
    {"idx_remboursements_paiements_paiement", "remboursements_paiements", "paiementReference", false, ""},
    {"idx_remboursements_paiements_statut", "remboursements_paiements", "statut", false, ""},
    {"idx_codes_produits_code_actif", "codes_produits", "entrepriseId,etablissementId,codeNormalise", true,
     "actif = 1"},
    {"idx_codes_produits_principal_actif", "codes_produits", "produitId", true,
     "actif = 1 AND estPrincipal = 1"},
    {"idx_codes_produits_produit", "codes_produits", "produitId,actif", false, ""},
    {"idx_codes_produits_historique", "codes_produits", "entrepriseId,etablissementId,dateModification",
     false, ""},
    {"idx_codes_produits_context_sync_id", "codes_produits", "entrepriseId,etablissementId,syncId", true, ""},
    {"idx_sync_outbox_status", "sync_outbox", "status", false, ""},
    {"idx_sync_outbox_context_status", "sync_outbox", "entrepriseId,etablissementId,status", false, ""},
    {"idx_sync_outbox_entity", "sync_outbox", "entityType,entityId,localVersion", false, ""},
    {"idx_sync_outbox_retry", "sync_outbox", "nextRetryAtUtc", false, ""},
    {"idx_sync_outbox_cloud_scope", "sync_outbox", "tenantId,establishmentCloudId,status", false, ""},
    {"idx_sync_outbox_unsettled", "sync_outbox", "entrepriseId,etablissementId,entityType", false,
     "settledAtUtc IS NULL"},
    {"idx_sync_conflicts_context_status", "sync_conflicts", "entrepriseId,etablissementId,status", false, ""},
    {"idx_sync_conflicts_key", "sync_conflicts", "conflictKey", true, ""},
    {"idx_transferts_stock_source_date", "transferts_stock",
     "entrepriseId,etablissementSourceId,dateTransfert", false, ""},
    {"idx_transferts_stock_destination_date", "transferts_stock",
     "entrepriseId,etablissementDestinationId,dateTransfert", false, ""},
    {"idx_details_transferts_stock_transfert", "details_transferts_stock", "transfertId", false, ""},
    {"idx_details_transferts_stock_lots_detail", "details_transferts_stock_lots", "detailTransfertId", false,
     ""},
};

// Turns an SQL NULL into a null string, the same value the catalogue side falls back to when a
// column has no default.
QString texte(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

// What SQLite reports for the named indexes of a table: name -> (unique, partial).
struct IndexRapporte {
    // False until read from SQLite, as is the next flag, so a default-built value describes a
    // plain index with no columns.
    bool unique = false;
    bool partiel = false;
    // How the index came to be, in SQLite's own letters: "c" for CREATE INDEX, "u" for a UNIQUE
    // constraint, "pk" for a PRIMARY KEY.
    QString origine;
    QStringList colonnes; // " DESC" appended for descending keys
};

// The result also contains the indexes SQLite creates by itself for constraints and keys; callers
// tell them apart by origine. A table without indexes gives an empty map.
QMap<QString, IndexRapporte> indexDe(DatabaseExecutor& db, const QString& table) {
    QMap<QString, IndexRapporte> resultat;
    for (const auto& row : db.rawQuery(QStringLiteral("PRAGMA index_list(%1)").arg(table))) {
        IndexRapporte r;
        r.unique = row.value(QStringLiteral("unique")).toInt() == 1;
        r.partiel = row.value(QStringLiteral("partial")).toInt() == 1;
        r.origine = row.value(QStringLiteral("origin")).toString();
        const QString nom = row.value(QStringLiteral("name")).toString();
        for (const auto& col : db.rawQuery(QStringLiteral("PRAGMA index_xinfo(%1)").arg(nom))) {
            // index_xinfo also returns auxiliary columns, such as the rowid that ends each entry
            // of an ordinary index; those have key 0. For idx_journal_audit_contexte_date this
            // leaves entrepriseId, etablissementId and "dateHeure DESC".
            if (col.value(QStringLiteral("key")).toInt() != 1)
                continue;
            QString c = col.value(QStringLiteral("name")).toString();
            if (col.value(QStringLiteral("desc")).toInt() == 1)
                c += QStringLiteral(" DESC");
            r.colonnes << c;
        }
        resultat.insert(nom, r);
    }
    return resultat;
}

QString conditionDe(DatabaseExecutor& db, const QString& index) {
    const auto sql =
        db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"), {index});
    if (!sql)
        return {};
    const QString texteSql = sql->toString();
    // The search is case-sensitive and expects one space on each side, so the creation SQL must
    // write WHERE that way. The 7 skipped below is the length of " WHERE ": text ending in
    // "(produitId) WHERE actif = 1" gives "actif = 1".
    const auto position = texteSql.indexOf(QStringLiteral(" WHERE "));
    return position < 0 ? QString() : texteSql.mid(position + 7).trimmed();
}

} // namespace

TEST_F(DatabaseTest, EveryDocumentedIndexExistsWithItsColumnsUniquenessAndCondition) {
    auto& db = base.db();
    // Counted while walking the list, then used twice: against the fixed number and against the
    // number of indexes in the database.
    int nombre = 0;
    for (const auto& attendu : indexAttendus) {
        ++nombre;
        const QString nom = QString::fromUtf8(attendu.nom);
        SCOPED_TRACE(nom.toStdString());
        const auto index = indexDe(db, QString::fromUtf8(attendu.table));
        // Stops the whole test at the first missing index, because value() would otherwise return
        // a default-built entry and the checks below would report misleading differences.
        ASSERT_TRUE(index.contains(nom));
        const auto& r = index.value(nom);
        // Both sides are ordered lists, so swapped columns fail: an index on (produitId, venteId)
        // does not serve the same lookups as one on (venteId, produitId).
        EXPECT_EQ(r.colonnes, QString::fromUtf8(attendu.colonnes).split(QLatin1Char(',')));
        EXPECT_EQ(r.unique, attendu.unique);
        // Shows that the index comes from a CREATE INDEX statement and not from a constraint
        // inside the table definition.
        EXPECT_EQ(r.origine, QStringLiteral("c"));
        // A non-empty expected condition must go with SQLite's own partial flag. This does not
        // depend on how conditionDe cuts the text, so a WHERE it failed to find would still show
        // up as a mismatch.
        EXPECT_EQ(r.partiel, *attendu.condition != '\0');
        // Qt treats a null string and an empty one as equal, so the null result for an index
        // without a condition matches "".
        EXPECT_EQ(conditionDe(db, nom), QString::fromUtf8(attendu.condition));
    }
    // Guards the list itself: dropping an entry together with its index would otherwise keep both
    // sides in agreement.
    EXPECT_EQ(nombre, 144);
    // No named index beyond the documented ones.
    const auto total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                                "AND name NOT LIKE 'sqlite_autoindex_%'"));
    // The loop proved that each listed index exists, so equal totals leave no room for others; one
    // unlisted index would make the database count 145 against 144.
    EXPECT_EQ(total->toInt(), nombre);
}

TEST_F(DatabaseTest, LotsOfOneContextCannotShareASynchronisationId) {
    auto& db = base.db();
    // The lots below refer to product 1, so this row has to be the first one in produits. It also
    // gives them an existing parent.
    db.execute(
        QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, entrepriseId, "
                       "etablissementId) VALUES ('Riz', '', 0, 0, 0, 1, 1)"));
    // The syncId, product and enterprise are fixed in the text; the two placeholders are the lot
    // number and the establishment.
    const QString lot =
        QStringLiteral("INSERT INTO lots (syncId, produitId, numeroLot, dateEntree, dateCreation, "
                       "dateModification, entrepriseId, etablissementId) VALUES "
                       "('batch-1', 1, ?, '2026-01-01', '2026-01-01', '2026-01-01', 1, ?)");
    // The three inserts differ just where it counts. The first stores the key (1, 1, "batch-1").
    // The second has another lot number but repeats that key, so idx_lots_context_sync_id has to
    // reject it. The last changes the establishment, giving (1, 2, "batch-1"), and must be
    // accepted; an exception there would fail the test.
    db.execute(lot, {QStringLiteral("L1"), 1});
    EXPECT_ANY_THROW(db.execute(lot, {QStringLiteral("L2"), 1}));
    // The same id in another establishment is another lot.
    db.execute(lot, {QStringLiteral("L3"), 2});
}

// The catalogue is what every later service and test reads: it must describe exactly the
// database the creation procedure makes.
TEST_F(DatabaseTest, CatalogueMatchesWhatSqliteReports) {
    auto& db = base.db();
    // The sqlite_sequence table is left out because SQLite creates it on its own as soon as a
    // table uses AUTOINCREMENT, so the catalogue does not describe it.
    QSet<QString> tablesBase;
    for (const auto& row : db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                      "AND name <> 'sqlite_sequence'")))
        tablesBase.insert(row.value(QStringLiteral("name")).toString());
    QSet<QString> tablesCatalogue;
    for (const auto& t : SchemaCatalogue::tables())
        tablesCatalogue.insert(t.nom);
    EXPECT_EQ(tablesBase, tablesCatalogue);
    // The set comparison above cannot see a table entered twice in the catalogue; this count on
    // the list itself can.
    EXPECT_EQ(SchemaCatalogue::tables().size(), 64);

    // Runs across all tables and is compared after the outer loop, so it must not be reset for
    // each table.
    int clesAutoIncrement = 0;
    for (const auto& t : SchemaCatalogue::tables()) {
        SCOPED_TRACE(t.nom.toStdString());
        // Columns: order, type, NOT NULL, default, key position.
        const auto info = db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(t.nom));
        // Has to stop the test on a difference, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(info.size(), t.colonnes.size());
        for (int i = 0; i < info.size(); ++i) {
            const auto& c = t.colonnes.at(i);
            SCOPED_TRACE(c.nom.toStdString());
            // Columns are matched by position, not looked up by name, so the catalogue must list
            // them in the order of the table. A column inserted in the middle on one side makes
            // every later position disagree.
            EXPECT_EQ(info[i].value(QStringLiteral("name")).toString(), c.nom);
            EXPECT_EQ(info[i].value(QStringLiteral("type")).toString(), c.type);
            EXPECT_EQ(info[i].value(QStringLiteral("notnull")).toInt() == 1, c.nonNul);
            // SQLite reports a default as SQL text, so the catalogue must store it in that form
            // too: an empty-string default is two quote characters, which keeps it distinct from a
            // column with no default.
            EXPECT_EQ(texte(info[i].value(QStringLiteral("dflt_value"))), c.defaut.value_or(QString()));
            // Mirrors the pk column of table_info: 0 for a column outside the key, otherwise its
            // position in the key counted from 1. A key declared in a single column gives 1. In a
            // composite key the second name has list index 1 and so gives 2, whatever its place
            // among the table's columns.
            int positionCle = 0;
            if (c.cleAutoIncrement || c.clePrimaire)
                positionCle = 1;
            else if (t.clePrimaire.contains(c.nom))
                positionCle = static_cast<int>(t.clePrimaire.indexOf(c.nom)) + 1;
            EXPECT_EQ(info[i].value(QStringLiteral("pk")).toInt(), positionCle);
            if (c.cleAutoIncrement)
                ++clesAutoIncrement;
        }

        // Checks: each one is part of the stored definition of the table.
        const QString definition =
            db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                      {t.nom})
                ->toString();
        // SQLite keeps the text of the CREATE TABLE statement, so checks can be found by plain
        // search. The match is exact, including spaces: a check attached to a column is written
        // "CHECK(" and one belonging to the table "CHECK (". The creation SQL has to keep both
        // spellings.
        for (const auto& c : t.colonnes) {
            if (!c.check.isEmpty()) {
                EXPECT_TRUE(definition.contains(QStringLiteral("CHECK(%1)").arg(c.check)))
                    << c.nom.toStdString();
            }
        }
        for (const auto& c : t.checks)
            EXPECT_TRUE(definition.contains(QStringLiteral("CHECK (%1)").arg(c))) << c.toStdString();

        // References: every one points at `id` with its delete rule.
        QSet<QString> refsBase;
        // Each reference becomes one string such as "produitId>produits/CASCADE", so column,
        // target and delete rule are compared at once. Sets are used because SQLite's order for
        // foreign keys need not follow the columns.
        for (const auto& row : db.rawQuery(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(t.nom))) {
            // SQLite reports NULL here when a REFERENCES clause names no column, so the creation
            // SQL has to write the target column out.
            EXPECT_EQ(row.value(QStringLiteral("to")).toString(), QStringLiteral("id"));
            refsBase.insert(row.value(QStringLiteral("from")).toString() + QLatin1Char('>') +
                            row.value(QStringLiteral("table")).toString() + QLatin1Char('/') +
                            row.value(QStringLiteral("on_delete")).toString());
        }
        QSet<QString> refsCatalogue;
        for (const auto& c : t.colonnes) {
            if (c.reference.isEmpty())
                continue;
            // Translates the catalogue's rule into SQLite's wording. Anything other than Cascade
            // or MettreANull is expected as NO ACTION, which is what SQLite reports when no ON
            // DELETE is given; a RESTRICT in the table would therefore fail.
            const QString regle = c.suppression == RegleSuppression::Cascade ? QStringLiteral("CASCADE")
                                  : c.suppression == RegleSuppression::MettreANull
                                      ? QStringLiteral("SET NULL")
                                      : QStringLiteral("NO ACTION");
            refsCatalogue.insert(c.nom + QLatin1Char('>') + c.reference + QLatin1Char('/') + regle);
        }
        EXPECT_EQ(refsBase, refsCatalogue);

        // Indexes: the named ones, the unique constraints and the composite key.
        const auto index = indexDe(db, t.nom);
        QSet<QString> nommesBase;
        QSet<QString> uniquesBase;
        // Splits the indexes by origin because they need different comparisons: explicit ones have
        // stable names, while those made for constraints get automatic names and can be matched
        // just by their columns.
        for (auto it = index.cbegin(); it != index.cend(); ++it) {
            if (it->origine == QStringLiteral("c"))
                nommesBase.insert(it.key());
            else if (it->origine == QStringLiteral("u"))
                uniquesBase.insert(it->colonnes.join(QLatin1Char(',')));
            else if (it->origine == QStringLiteral("pk")) {
                // An INTEGER PRIMARY KEY is the rowid itself and has no index, so this point is
                // reached for text or composite keys. When the catalogue gives no composite key,
                // the expected key is the first column, so a single text key must be declared
                // first in its table.
                EXPECT_EQ(it->colonnes,
                          t.clePrimaire.isEmpty() ? QStringList{t.colonnes.first().nom} : t.clePrimaire);
            }
        }
        QSet<QString> nommesCatalogue;
        for (const auto& i : t.index) {
            SCOPED_TRACE(i.nom.toStdString());
            nommesCatalogue.insert(i.nom);
            // An index entry repeats the name of its table, which must agree with the table it is
            // listed under.
            EXPECT_EQ(i.table, t.nom);
            // Needed before the value() calls below, which return a default-built entry for an
            // unknown name.
            ASSERT_TRUE(index.contains(i.nom));
            EXPECT_EQ(index.value(i.nom).colonnes, i.colonnes);
            EXPECT_EQ(index.value(i.nom).unique, i.unique);
            EXPECT_EQ(conditionDe(db, i.nom), i.condition);
        }
        // The loop covered indexes the catalogue lists; this comparison also catches a named index
        // the catalogue does not have.
        EXPECT_EQ(nommesBase, nommesCatalogue);
        // Gathers both ways of declaring uniqueness, a flag on one column or a list for the table,
        // in the comma-joined form used for SQLite's side. The order of columns counts: "a,b" and
        // "b,a" are different entries.
        QSet<QString> uniquesCatalogue;
        for (const auto& c : t.colonnes)
            if (c.unique)
                uniquesCatalogue.insert(c.nom);
        for (const auto& u : t.uniques)
            uniquesCatalogue.insert(u.join(QLatin1Char(',')));
        EXPECT_EQ(uniquesBase, uniquesCatalogue);
    }
    // Fifty tables have their own autoincrement key, the twelve others a text, single or
    // composite key.
    EXPECT_EQ(clesAutoIncrement, 50);
}

TEST(SchemaCatalogue, NamesOutsideTheSchemaAreRefused) {
    EXPECT_NE(SchemaCatalogue::table(QStringLiteral("produits")), nullptr);
    // The whole name has to match, so text that merely begins with a known table is refused with a
    // null result.
    EXPECT_EQ(SchemaCatalogue::table(QStringLiteral("produits; DROP TABLE produits")), nullptr);
    // The exiger functions throw for an unknown name where table() returns null, so their callers
    // have no null to test.
    EXPECT_ANY_THROW(SchemaCatalogue::exigerTable(QStringLiteral("inconnue")));
    EXPECT_ANY_THROW(SchemaCatalogue::exigerIndex(QStringLiteral("idx_inconnu")));
    // The table is a real one here, so the exception has to come from the column lookup.
    EXPECT_ANY_THROW(SchemaCatalogue::exigerColonne(QStringLiteral("produits"), QStringLiteral("inconnue")));
    // With both names known the same call returns the column's description instead of throwing,
    // and its etapeAjout must be 43.
    EXPECT_EQ(
        SchemaCatalogue::exigerColonne(QStringLiteral("produits"), QStringLiteral("stockX2")).etapeAjout, 43);
}
