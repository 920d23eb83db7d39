/*
 * Declares the tables and indexes of the LAN server's SQLite database as data and turns each table
 * into its CREATE statement. Two builder functions assemble the lists, one for synchronisation and
 * one for device security; the public accessors keep each list in a static, and
 * LanServerDatabaseHelper walks them to create or upgrade a file. The helper does so only when the
 * file's user_version is below LanServerSchema::version, so a table or index added here reaches
 * existing files only once that version is raised.
 */
#include "sync_server/lan_server_schema.h"

#include "core/schema/schema_builders.h"

namespace zelvan {

namespace {

using namespace schema;

// clang-format off
QList<TableSchema> construireSync() {
    QList<TableSchema> t;
    t << TableSchema{.nom = "server_metadata", .colonnes = colonnes(
            text("key").cle(),
            text("value").nn())};
    t << TableSchema{.nom = "sync_tenants", .colonnes = colonnes(
            integer("entrepriseId").cle(),
            text("metadata").nn())};
    // The establishment is part of the key, so one token hash may hold several rows, one for each
    // context it opens.
    t << TableSchema{.nom = "sync_authorized_contexts", .colonnes = colonnes(
            text("tokenHash").nn(),
            integer("entrepriseId").nn(),
            integer("etablissementId").nn(),
            text("etablissementUuid")),
        .clePrimaire = {"tokenHash", "entrepriseId", "etablissementId"}};
    t << TableSchema{.nom = "sync_processed_events", .colonnes = colonnes(
            text("eventId").cle(),
            text("processedAtUtc").nn())};
    // The key leaves out the establishment: the same aggregateSyncId arriving for two
    // establishments of one enterprise is a single row. The line and allocation tables below
    // extend this key by one column.
    t << TableSchema{.nom = "sync_processed_aggregates", .colonnes = colonnes(
            integer("entrepriseId").nn(),
            text("entityType").nn(),
            text("aggregateSyncId").nn()),
        .clePrimaire = {"entrepriseId", "entityType", "aggregateSyncId"}};
    t << TableSchema{.nom = "sync_processed_lines", .colonnes = colonnes(
            integer("entrepriseId").nn(),
            text("entityType").nn(),
            text("aggregateSyncId").nn(),
            text("lineSyncId").nn()),
        .clePrimaire = {"entrepriseId", "entityType", "aggregateSyncId", "lineSyncId"}};
    t << TableSchema{.nom = "sync_processed_allocations", .colonnes = colonnes(
            integer("entrepriseId").nn(),
            text("entityType").nn(),
            text("aggregateSyncId").nn(),
            text("allocationSyncId").nn()),
        .clePrimaire = {"entrepriseId", "entityType", "aggregateSyncId", "allocationSyncId"}};
    // The key order serves paging: with enterprise and establishment fixed, rows sort by
    // entityType then entityId, the pair after which a snapshot page resumes. A deleted entity can
    // stay as a row with deleted = 1, keeping its serverVersion.
    t << TableSchema{.nom = "sync_canonical_entities", .colonnes = colonnes(
            integer("entrepriseId").nn(),
            integer("etablissementId").nn(),
            text("entityType").nn(),
            text("entityId").nn(),
            integer("serverVersion").nn().verifie("serverVersion > 0"),
            integer("deleted").nn().verifie("deleted IN (0, 1)"),
            text("payload").nn()),
        .clePrimaire = {"entrepriseId", "etablissementId", "entityType", "entityId"},
        .index = {indexSimple("idx_server_entities_context_type", {"entrepriseId", "etablissementId", "entityType"})}};
    // The cursor is unique over the whole log, not per establishment, so one establishment's
    // changes may have gaps between their cursors. The index fixes the two context columns first
    // and then ranges over the cursor, which suits reading the changes after a given one.
    t << TableSchema{.nom = "sync_change_log", .colonnes = colonnes(
            integer("cursor").cle(),
            integer("entrepriseId").nn(),
            integer("etablissementId").nn(),
            text("entityType").nn(),
            text("entityId").nn(),
            text("operation").nn(),
            integer("serverVersion").nn(),
            text("payload").nn()),
        .index = {indexSimple("idx_server_changes_context_cursor", {"entrepriseId", "etablissementId", "cursor"})}};
    t << TableSchema{.nom = "sync_bootstrap_pages", .colonnes = colonnes(
            text("pageKey").cle(),
            text("acceptedAtUtc").nn())};
    // The key combined with the check on 1 limits the table to one row.
    t << TableSchema{.nom = "sync_server_snapshot", .colonnes = colonnes(
            integer("singleton").cle().verifie("singleton = 1"),
            integer("schemaVersion").nn(),
            text("payload").nn(),
            text("updatedAtUtc").nn())};
    return t;
}

QList<TableSchema> construireSecurite() {
    QList<TableSchema> t;
    t << TableSchema{.nom = "lan_server_identity", .colonnes = colonnes(
            integer("singleton").cle().verifie("singleton = 1"),
            text("serverId").nn().uniq(),
            text("serverName").nn(),
            integer("entrepriseId").nn(),
            text("certificatePem").nn(),
            text("certificateFingerprint").nn().uniq(),
            text("privateKeyReference").nn(),
            text("createdAtUtc").nn(),
            integer("active").nn().verifie("active IN (0, 1)"))};
    // The claim and confirmation columns must stay nullable: the helper adds them to older files
    // with ALTER TABLE as plain TEXT, and the rows already there hold NULL. A further column needs
    // the same step in the helper, since creating the tables again does not alter one that exists.
    t << TableSchema{.nom = "lan_pairing_requests", .colonnes = colonnes(
            text("pairingId").cle(),
            text("nonceHash").nn().uniq(),
            text("deviceId").nn(),
            text("deviceName").nn(),
            integer("entrepriseId").nn(),
            text("endpoint").nn(),
            text("certificateFingerprint").nn(),
            text("expiresAtUtc").nn(),
            text("claimedAtUtc"),
            text("approvedAtUtc"),
            text("consumedAtUtc"),
            text("rejectedAtUtc"),
            // The hash of the secret the joining device made for its claim, and the six digits
            // both screens show.
            text("claimSecretHash"),
            text("confirmationCode")),
        .index = {indexSimple("idx_lan_pairing_expiration", {"expiresAtUtc", "consumedAtUtc"})}};
    // The same deviceId may be registered under two enterprises, with a separate status in each.
    // This pair is also the parent key that the foreign keys added in createStatement refer to, so
    // it must stay unique.
    t << TableSchema{.nom = "lan_devices", .colonnes = colonnes(
            text("deviceId").nn(),
            integer("entrepriseId").nn(),
            text("deviceName").nn(),
            text("status").nn().verifie(checkParmi("status", {"active", "revoked"})),
            text("createdAtUtc").nn(),
            text("revokedAtUtc")),
        .clePrimaire = {"deviceId", "entrepriseId"}};
    // A device may have several credentials, for instance a revoked one beside its replacement;
    // the index reaches those whose revokedAtUtc is NULL without reading the others.
    t << TableSchema{.nom = "lan_device_credentials", .colonnes = colonnes(
            text("credentialId").cle(),
            text("deviceId").nn(),
            integer("entrepriseId").nn(),
            text("secretHash").nn().uniq(),
            text("createdAtUtc").nn(),
            text("rotatedAtUtc"),
            text("revokedAtUtc")),
        .index = {indexSimple("idx_lan_credentials_device_active", {"deviceId", "entrepriseId", "revokedAtUtc"})}};
    t << TableSchema{.nom = "lan_device_establishments", .colonnes = colonnes(
            text("deviceId").nn(),
            integer("entrepriseId").nn(),
            integer("etablissementId").nn()),
        .clePrimaire = {"deviceId", "entrepriseId", "etablissementId"}};
    // deviceId is nullable and has no foreign key, so an event can be recorded without a
    // registered device.
    t << TableSchema{.nom = "lan_security_audit", .colonnes = colonnes(
            idAutoIncrement(),
            text("eventType").nn(),
            text("deviceId"),
            integer("entrepriseId").nn(),
            text("occurredAtUtc").nn(),
            text("details").nn())};
    // The index declarations above give only a name and columns; the owning table is filled in
    // here, by reference so that the stored entries change. CREATE INDEX needs that name.
    for (auto& table : t)
        for (auto& index : table.index)
            index.table = table.nom;
    return t;
}
// clang-format on

} // namespace

const QList<TableSchema>& LanServerSchema::syncTables() {
    // Built on the first call and shared afterwards; the initialisation of a local static is
    // thread-safe, and the returned reference stays valid until the program ends.
    static const QList<TableSchema> tables = [] {
        QList<TableSchema> t = construireSync();
        for (auto& table : t)
            for (auto& index : table.index)
                index.table = table.nom;
        return t;
    }();
    return tables;
}

const QList<TableSchema>& LanServerSchema::securityTables() {
    static const QList<TableSchema> tables = construireSecurite();
    return tables;
}

QList<TableSchema> LanServerSchema::tables() {
    return syncTables() + securityTables();
}

// Security indexes come first, the order in which the helper creates them, whereas tables() puts
// the synchronisation tables first.
QList<IndexSchema> LanServerSchema::indexes() {
    QList<IndexSchema> liste;
    for (const auto& table : securityTables())
        liste << table.index;
    for (const auto& table : syncTables())
        liste << table.index;
    return liste;
}

QString LanServerSchema::createStatement(const TableSchema& table) {
    QString sql = table.instructionCreation(true);
    // A device's credentials and establishments belong to a registered device of the enterprise.
    if (table.nom == QLatin1String("lan_device_credentials") ||
        table.nom == QLatin1String("lan_device_establishments")) {
        // Removes the closing newline and parenthesis so that the constraint can follow the last
        // column or key clause, then puts them back. This depends on the exact ending of the
        // generated text: another ending would give broken SQL. SQLite enforces the constraint
        // only on connections with foreign_keys on, which the helper sets at each opening.
        sql.chop(2);
        sql += QStringLiteral(
            ",\n  FOREIGN KEY (deviceId, entrepriseId) REFERENCES lan_devices (deviceId, entrepriseId)\n)");
    }
    return sql;
}

} // namespace zelvan
