/*
 * Empties a fixed list of tables, trims the settings and rebuilds the initial rows, all in one
 * transaction run inside the maintenance stop, then invalidates the session. The table lists drive
 * both the deletions and the reset of the automatic counters, so a table added to a list is
 * covered by both. The permission and the table names are checked before the stop begins, and the
 * session is touched only once the stop has returned without an error.
 */
#include "maintenance/reinitialisation_donnees_commerciales_service.h"

#include "core/arret_base.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/invalidation_session.h"
#include "core/permission_authorizer.h"
#include "core/schema_catalogue.h"
#include "core/settings_store.h"
#include "core/sql_liste.h"

namespace zelvan {

ReinitialisationDonneesCommercialesService::ReinitialisationDonneesCommercialesService(
    DatabaseHelper& databaseHelper, ArretBase& arret, InvalidationSession& session,
    PermissionAuthorizer& permissionAuthorizer)
    : m_db(databaseHelper), m_arret(arret), m_session(session), m_authorizer(permissionAuthorizer) {}

// A table named in neither this list nor tablesSecurite keeps its rows. With foreign keys
// enforced, a kept row that still points to a deleted one would make the commit fail, unless its
// key has a delete action.
const QStringList& ReinitialisationDonneesCommercialesService::tablesMetier() {
    static const QStringList tables = {
        QStringLiteral("produits"),
        QStringLiteral("clients"),
        QStringLiteral("fournisseurs"),
        QStringLiteral("achats"),
        QStringLiteral("achats_groupes"),
        QStringLiteral("details_achats"),
        QStringLiteral("ventes"),
        QStringLiteral("ventes_groupes"),
        QStringLiteral("details_ventes"),
        QStringLiteral("lots"),
        QStringLiteral("details_vente_lots"),
        QStringLiteral("mouvements_stock"),
        QStringLiteral("pertes_stock"),
        QStringLiteral("inventaires"),
        QStringLiteral("details_inventaire"),
        QStringLiteral("details_inventaire_lots"),
        QStringLiteral("transferts_stock"),
        QStringLiteral("details_transferts_stock"),
        QStringLiteral("details_transferts_stock_lots"),
        QStringLiteral("codes_produits"),
        QStringLiteral("sequences_codes_produits"),
        QStringLiteral("commandes_fournisseurs"),
        QStringLiteral("details_commandes_fournisseurs"),
        QStringLiteral("bons_reception_fournisseurs"),
        QStringLiteral("details_bons_reception_fournisseurs"),
        QStringLiteral("bons_achat_fournisseurs"),
        QStringLiteral("details_bons_achat_fournisseurs"),
        QStringLiteral("dettes_fournisseurs"),
        QStringLiteral("paiements_dettes_fournisseurs"),
        QStringLiteral("reglements_fournisseurs"),
        QStringLiteral("documents_clients"),
        QStringLiteral("details_documents_clients"),
        QStringLiteral("paiements_documents_clients"),
        QStringLiteral("creances_clients"),
        QStringLiteral("paiements_creances"),
        QStringLiteral("caisses"),
        QStringLiteral("mouvements_caisse"),
        QStringLiteral("recus_caisse"),
        QStringLiteral("depenses"),
        QStringLiteral("paiements_electroniques"),
        QStringLiteral("remboursements_paiements"),
        QStringLiteral("tentatives_enregistrees"),
        QStringLiteral("journal_audit"),
        QStringLiteral("stock_adjustments_sync"),
        QStringLiteral("sync_sale_aggregates"),
        QStringLiteral("sync_context_state"),
        QStringLiteral("sync_bootstrap_checkpoint"),
        QStringLiteral("sync_conflicts"),
        QStringLiteral("sync_entity_state"),
        QStringLiteral("sync_outbox"),
        QStringLiteral("sync_cloud_context"),
        QStringLiteral("sync_local_entity_state"),
        QStringLiteral("sync_stream_state"),
    };
    return tables;
}

const QStringList& ReinitialisationDonneesCommercialesService::tablesSecurite() {
    static const QStringList tables = {
        QStringLiteral("sync_enterprise_security_users"),
        QStringLiteral("sync_enterprise_security_state"),
        QStringLiteral("utilisateur_etablissements"),
        QStringLiteral("utilisateurs"),
        QStringLiteral("role_permissions"),
        QStringLiteral("roles"),
        QStringLiteral("permissions"),
        QStringLiteral("etablissements"),
        QStringLiteral("entreprises"),
    };
    return tables;
}

// Full key names, handed to SettingsStore as the exceptions to the deletion. A setting that must
// outlive a reset has to be added here.
const QStringList& ReinitialisationDonneesCommercialesService::clesConservees() {
    static const QStringList cles = {
        QStringLiteral("apparence.langue"),
        QStringLiteral("legal.eula.version"),
        QStringLiteral("legal.privacy.version"),
        QStringLiteral("legal.accepted_at"),
        QStringLiteral("licence.identifiantAppareil"),
    };
    return cles;
}

void ReinitialisationDonneesCommercialesService::reinitialiser(const std::function<void()>& callback) {
    // The hub shows the entry only to holders of the code; the service asks again so that
    // no other caller can wipe the device without it.
    m_authorizer.exiger(QStringLiteral("parametres.modifier"));

    // A copy of the shared static list, so appending the security tables leaves tablesMetier
    // itself unchanged.
    QStringList videes = tablesMetier();
    videes += tablesSecurite();
    // Table names are spliced into the statements; each one must be a table of the schema.
    for (const QString& table : videes) {
        // A table name cannot be bound as a parameter, hence the check. It runs before the stop,
        // so a wrong name ends the call while the base is still in normal use.
        SchemaCatalogue::exigerTable(table);
    }

    m_arret.executer([&](const QString& chemin) {
        DatabaseConnection db(chemin);
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        db.transaction([&](DatabaseExecutor& txn) {
            // Checked at commit, so that the order of the deletions cannot break a reference.
            txn.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
            for (const QString& table : videes) {
                txn.execute(QStringLiteral("DELETE FROM ") + table);
            }

            SettingsStore::supprimerSauf(txn, clesConservees());

            // After the settings are gone, so that the default enterprise takes the default
            // name and currency.
            m_db.recreerSocleInitialApresReinitialisation(txn);

            // SQLite creates this table only when the schema has an AUTOINCREMENT column. Without
            // the test, the deletion would fail on a schema that has none and roll back the whole
            // reset.
            if (txn.hasTable(QStringLiteral("sqlite_sequence"))) {
                // Runs after the initial rows are recreated, so the counters those insertions
                // wrote go too. SQLite then numbers from the largest identifier present: with rows
                // up to 1, the next one is 2. Tables outside the two lists keep their counters.
                txn.execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name IN (%1)")
                                .arg(marqueursIn(videes.size())),
                            valeursIn(videes));
            }
        });
    });

    // An exception from the stop skips this line, so a reset that was rolled back leaves the user
    // signed in.
    m_session.invaliderApresReinitialisation(callback);
}

} // namespace zelvan
