/*
 * Describes what a device must remember to exchange data with others. Local changes wait in the
 * outbox with their retry and server state, while other tables hold how far a context has
 * synchronised, which version of an entity each side knows and which conflicts were found.
 * Registers of applied aggregates use unique keys to stop a second application. Most keys start
 * with the enterprise and establishment, so contexts sharing one database file stay apart.
 * Transfers form a chain of header, lines and lot allocations that is deleted from the top down.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Synchronisation state: the replicated security state, the outbox, the state shared with
// the principal device and the cloud, the register of applied aggregates, and stock transfers
// between establishments, whose rows the synchronisation owns.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> syncTables() {
    // Tables are appended in step order, from 19 to 42. Within step 42 a transfer comes before its
    // lines, and the lines before their lots, so that a referenced table precedes the one that
    // names it.
    QList<TableSchema> t;
    // The enterprise id is itself the key, so an enterprise has a single row, updated as its
    // revision moves on and removed with the enterprise. Revision 0 is accepted here, unlike the
    // user revisions below.
    t << TableSchema{
        .nom = "sync_enterprise_security_state", .etape = 19, .version = 46, .sousSysteme = 17,
        .colonnes = colonnes(
            integer("entrepriseId").cle().ref("entreprises", RegleSuppression::Cascade),
            integer("securityRevision").nn().verifie("securityRevision >= 0"),
            text("appliedAtUtc").nn())};
    // Users are identified by uuid and not by the local account id, which can differ between
    // devices, and there is no foreign key to `utilisateurs`. nn() on both key columns matters: in
    // an ordinary SQLite table a composite PRIMARY KEY does not refuse NULL by itself.
    t << TableSchema{
        .nom = "sync_enterprise_security_users", .etape = 19, .version = 46, .sousSysteme = 17,
        .colonnes = colonnes(
            integer("entrepriseId").nn().ref("entreprises", RegleSuppression::Cascade),
            text("userUuid").nn(),
            integer("userRevision").nn().verifie("userRevision >= 1"),
            text("sourceDeviceId"),
            text("authorUserUuid")),
        .clePrimaire = {"entrepriseId", "userUuid"}};
    // `eventId` is unique, so an event cannot be queued twice. A new row starts with 0 attempts
    // and no retry time, server version or settlement; those columns are nullable because they are
    // filled later. Deleting the account clears `userId` but keeps the event. The partial index
    // holds a row from its insertion until `settledAtUtc` is set, so it stays small as the outbox
    // grows. SQLite uses such an index when the query's own conditions imply `settledAtUtc IS
    // NULL`, so readers must state it.
    t << TableSchema{
        .nom = "sync_outbox", .etape = 36, .version = 37, .sousSysteme = 17,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("eventId").nn().uniq(),
            text("entityType").nn(),
            text("entityId").nn(),
            text("operation").nn(),
            text("payload").nn(),
            text("status").nn(),
            integer("attemptCount").nn().def("0"),
            text("createdAtUtc").nn(),
            text("updatedAtUtc").nn(),
            text("lastAttemptAtUtc"),
            text("nextRetryAtUtc"),
            text("lastError"),
            text("sourceDeviceId").nn(),
            text("scope").nn().def("'establishment'"),
            text("tenantId"),
            text("establishmentCloudId"),
            text("cloudUserId"),
            colonnesContexteEtablissementObligatoire(),
            integer("userId").ref("utilisateurs", RegleSuppression::MettreANull),
            integer("localVersion").nn(),
            integer("expectedServerVersion"),
            text("deletedAtUtc"),
            text("deletedByCloudUserId"),
            integer("serverVersion"),
            text("syncedAtUtc"),
            // Made by the project steps at every opening (SchemaProjectSteps): when the server's
            // figures this device applies came to hold the event (its own copy pulled back), or
            // when the event was closed without the server ever holding it. Until then its stock
            // effect is this device's own, on top of every server figure.
            text("settledAtUtc")),
        .index = {
            indexSimple("idx_sync_outbox_status", {"status"}),
            indexSimple("idx_sync_outbox_context_status", {"entrepriseId", "etablissementId", "status"}),
            indexSimple("idx_sync_outbox_entity", {"entityType", "entityId", "localVersion"}),
            indexSimple("idx_sync_outbox_retry", {"nextRetryAtUtc"}),
            // Made by step 38 with the cloud tables.
            indexSimple("idx_sync_outbox_cloud_scope", {"tenantId", "establishmentCloudId", "status"}),
            // The events not settled yet, by kind: the pending quantities read only these.
            // Made by the project steps.
            indexPartiel("idx_sync_outbox_unsettled", {"entrepriseId", "etablissementId", "entityType"},
                         "settledAtUtc IS NULL")}};
    // One row per context. Everything outside the key is nullable, so the row can exist before a
    // first exchange. `serverAvailable` is a plain integer and not a booleen(), which lets NULL
    // mean that no value has been recorded.
    t << TableSchema{
        .nom = "sync_context_state", .etape = 37, .version = 38, .sousSysteme = 17,
        .colonnes = colonnes(
            integer("entrepriseId").nn(),
            integer("etablissementId").nn(),
            text("serverId"),
            text("serverCursor"),
            text("lastSyncAtUtc"),
            text("lastSuccessAtUtc"),
            text("lastError"),
            integer("serverAvailable")),
        .clePrimaire = {"entrepriseId", "etablissementId"}};
    // `sessionId` is outside the key, so a context has one checkpoint per entity type whatever the
    // session. A new session must therefore update or replace the row; a plain insertion would
    // fail. `page` and `progress` start at 0.
    t << TableSchema{
        .nom = "sync_bootstrap_checkpoint", .etape = 37, .version = 38, .sousSysteme = 17,
        .colonnes = colonnes(
            text("sessionId").nn(),
            integer("entrepriseId").nn(),
            integer("etablissementId").nn(),
            text("entityType").nn(),
            integer("page").nn().def("0"),
            integer("progress").nn().def("0"),
            text("status").nn(),
            text("lastError"),
            text("updatedAtUtc").nn()),
        .clePrimaire = {"entrepriseId", "etablissementId", "entityType"}};
    // Both versions and both copies of the data are required, so a conflict can be examined from
    // its row alone, even after the entity has changed again. `conflictKey` is nullable: the
    // unique index refuses a repeated key but accepts many rows without one.
    t << TableSchema{
        .nom = "sync_conflicts", .etape = 37, .version = 38, .sousSysteme = 17,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("conflictKey"),
            text("entityType").nn(),
            text("entityId").nn(),
            integer("localVersion").nn(),
            integer("serverVersion").nn(),
            text("localData").nn(),
            text("serverData").nn(),
            text("detectedAtUtc").nn(),
            text("status").nn(),
            integer("entrepriseId").nn(),
            integer("etablissementId").nn()),
        .index = {
            indexSimple("idx_sync_conflicts_context_status", {"entrepriseId", "etablissementId", "status"}),
            // Made by step 38.
            indexUnique("idx_sync_conflicts_key", {"conflictKey"})}};
    // Holds the server version of an entity, one row per entity and context, so a newer version
    // overwrites the older one. The key includes the type because two types may use the same
    // `entityId`.
    t << TableSchema{
        .nom = "sync_entity_state", .etape = 37, .version = 38, .sousSysteme = 17,
        .colonnes = colonnes(
            text("entityType").nn(),
            text("entityId").nn(),
            integer("serverVersion").nn(),
            integer("entrepriseId").nn(),
            integer("etablissementId").nn(),
            text("updatedAtUtc").nn()),
        .clePrimaire = {"entrepriseId", "etablissementId", "entityType", "entityId"}};
    // The primary key gives a local context one cloud identity, and the unique pair gives a cloud
    // establishment one local context, so the mapping is one to one in this database.
    // `captureEnabled` starts at 0: adding the row does not by itself switch capture on.
    t << TableSchema{
        .nom = "sync_cloud_context", .etape = 38, .version = 48, .sousSysteme = 17,
        .colonnes = colonnes(
            colonnesContexteEtablissementObligatoire(),
            text("tenantId").nn(),
            text("establishmentCloudId").nn(),
            booleen("captureEnabled", 0),
            text("bootstrapStatus"),
            integer("schemaVersion"),
            text("enrolledAtUtc"),
            text("updatedAtUtc").nn()),
        .clePrimaire = {"entrepriseId", "etablissementId"},
        .uniques = {{"tenantId", "establishmentCloudId"}}};
    // The local counterpart of `sync_entity_state`, with the same key but its own revision. A
    // deleted entity can keep its row with `tombstone` 1, so its last revision and deletion time
    // remain known after the data has gone. An insertion that leaves `tombstone` out describes a
    // live entity.
    t << TableSchema{
        .nom = "sync_local_entity_state", .etape = 38, .version = 48, .sousSysteme = 17,
        .colonnes = colonnes(
            integer("entrepriseId").nn(),
            integer("etablissementId").nn(),
            text("entityType").nn(),
            text("entityId").nn(),
            integer("localRevision").nn(),
            booleen("tombstone", 0),
            text("deletedAtUtc"),
            text("deletedByCloudUserId"),
            text("updatedAtUtc").nn()),
        .clePrimaire = {"entrepriseId", "etablissementId", "entityType", "entityId"}};
    // Only its key is known: nothing in this program reads or writes it yet.
    t << TableSchema{
        .nom = "sync_stream_state", .etape = 38, .version = 48, .sousSysteme = 17,
        .colonnes = colonnes(
            text("tenantId").nn(),
            text("establishmentCloudId").nn(),
            text("streamKey").nn(),
            integer("schemaVersion").nn()),
        .clePrimaire = {"tenantId", "establishmentCloudId", "streamKey", "schemaVersion"}};
    // Registers an aggregate together with its payload. The unique key covers context, type and
    // sync id, so inserting the same aggregate again fails, while the same id under another type
    // is accepted. `eventId` takes no part in this: it may be NULL or repeated.
    t << TableSchema{
        .nom = "sync_sale_aggregates", .etape = 39, .version = 40, .sousSysteme = 17,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("aggregateType").nn(),
            text("aggregateSyncId").nn(),
            text("eventId"),
            text("payload").nn(),
            text("appliedAtUtc").nn(),
            integer("entrepriseId").nn(),
            integer("etablissementId").nn()),
        .uniques = {{"entrepriseId", "etablissementId", "aggregateType", "aggregateSyncId"}}};
    // Source and destination must differ: establishments 3 and 4 pass, 3 and 3 are refused. The
    // table-level check is needed because the rule compares two columns. Both the sync id and the
    // reference are unique within the enterprise, not per establishment, since a transfer belongs
    // to two of them. For the same reason there are two date indexes, one for goods sent and one
    // for goods received. The status check accepts one value, so a further status needs a change
    // of this constraint.
    t << TableSchema{
        .nom = "transferts_stock", .etape = 42, .version = 45, .sousSysteme = 17,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("aggregateSyncId").nn(),
            text("reference").nn(),
            integer("entrepriseId").nn().ref("entreprises"),
            integer("etablissementSourceId").nn().ref("etablissements"),
            integer("etablissementDestinationId").nn().ref("etablissements"),
            text("dateTransfert").nn(),
            text("statut").nn().def("'VALIDE'").verifie(checkParmi("statut", {"VALIDE"})),
            texteVideParDefaut("motif"),
            texteVideParDefaut("observation"),
            texteVideParDefaut("utilisateur"),
            texteVideParDefaut("payload"),
            text("dateCreation").nn()),
        .uniques = {{"entrepriseId", "aggregateSyncId"}, {"entrepriseId", "reference"}},
        .checks = {"etablissementSourceId <> etablissementDestinationId"},
        .index = {
            indexSimple("idx_transferts_stock_source_date", {
                "entrepriseId", "etablissementSourceId", "dateTransfert"}),
            indexSimple("idx_transferts_stock_destination_date", {
                "entrepriseId", "etablissementDestinationId", "dateTransfert"})}};
    // A line names the product on each side, because the two establishments hold it under separate
    // rows, and adds sync ids beside the local ids. Moving 4 units from a stock of 10 to a stock
    // of 1 stores 10 and 6 for the source, 1 and 5 for the destination. The non-negative checks
    // refuse a transfer that would take the source below 0, but do not verify the subtraction,
    // which is up to the writer.
    t << TableSchema{
        .nom = "details_transferts_stock", .etape = 42, .version = 45, .sousSysteme = 17,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("transfertId").nn().ref("transferts_stock", RegleSuppression::Cascade),
            text("lineSyncId").nn(),
            integer("sourceProduitId").nn().ref("produits"),
            integer("destinationProduitId").nn().ref("produits"),
            text("sourceProductSyncId").nn(),
            text("destinationProductSyncId").nn(),
            reelPositif("quantite"),
            reelNonNegatif("sourceStockAvant"),
            reelNonNegatif("sourceStockApres"),
            reelNonNegatif("destinationStockAvant"),
            reelNonNegatif("destinationStockApres")),
        .uniques = {{"transfertId", "lineSyncId"}},
        .index = {
            indexSimple("idx_details_transferts_stock_transfert", {"transfertId"})}};
    // Splits a line's quantity over lots: 4 units may be 3 from one lot and 1 from another, each
    // with its own `allocationSyncId`. The quantities before and after are those of the lots, not
    // of the whole product. Deleting a transfer cascades to its lines and from there to these
    // rows, while the lots themselves are referenced without a cascade.
    t << TableSchema{
        .nom = "details_transferts_stock_lots", .etape = 42, .version = 45, .sousSysteme = 17,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("detailTransfertId").nn().ref("details_transferts_stock", RegleSuppression::Cascade),
            text("allocationSyncId").nn(),
            integer("sourceLotId").nn().ref("lots"),
            integer("destinationLotId").nn().ref("lots"),
            text("sourceLotSyncId").nn(),
            text("destinationLotSyncId").nn(),
            reelPositif("quantite"),
            reelNonNegatif("sourceQuantiteAvant"),
            reelNonNegatif("sourceQuantiteApres"),
            reelNonNegatif("destinationQuantiteAvant"),
            reelNonNegatif("destinationQuantiteApres")),
        .uniques = {{"detailTransfertId", "allocationSyncId"}},
        .index = {
            indexSimple("idx_details_transferts_stock_lots_detail", {"detailTransfertId"})}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
