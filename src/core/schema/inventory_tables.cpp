/*
 * Describes stock counts on three levels, as a list of TableSchema values: an inventory, one line
 * per product, and the counts per lot under a line. Cascade rules tie the levels together, so
 * deleting an inventory removes its lines and lot counts. Products and lots are held as plain ids
 * without a foreign key.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Inventories, their product lines and their per-lot counts.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> inventoryTables() {
    QList<TableSchema> t;
    // statut starts as 'brouillon' and has no check, so the schema accepts any other text. The
    // user is kept as text, not as a reference. The columns of step 41 may be NULL, which lets
    // rows written before that step remain valid; several inventories with a NULL aggregateSyncId
    // do not collide in the unique index.
    t << TableSchema{
        .nom = "inventaires", .etape = 12, .version = 14, .sousSysteme = 14,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("reference").nn().uniq(),
            text("dateInventaire").nn(),
            text("statut").nn().def("'brouillon'"),
            text("observation"),
            text("utilisateur"),
            text("dateCreation").nn(),
            text("dateModification").nn(),
            colonnesContexteAjoutees(),
            text("aggregateSyncId").ajouteeA(41),
            text("dateCloture").ajouteeA(41)),
        .index = {
            indexSimple("idx_inventaires_date", {"dateInventaire"}),
            indexSimple("idx_inventaires_statut", {"statut"}),
            // Made by step 41 with the atomic inventories.
            indexUnique("idx_inventaires_context_aggregate_sync_id", {
                "entrepriseId", "etablissementId", "aggregateSyncId"})}};
    // A product appears once per inventory: product 7 can be in inventories 1 and 2, but not twice
    // in 1. stockTheorique is required while stockPhysique and ecart may be NULL, so a line can be
    // stored before it is counted, and NULL stays distinct from a count of 0.
    t << TableSchema{
        .nom = "details_inventaire", .etape = 12, .version = 14, .sousSysteme = 14,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("inventaireId").nn().ref("inventaires", RegleSuppression::Cascade),
            integer("produitId").nn(),
            text("produitNom").nn(),
            text("unite"),
            integer("stockTheorique").nn(),
            integer("stockPhysique"),
            integer("ecart"),
            text("observation"),
            text("dateCreation").nn(),
            text("dateModification").nn(),
            text("lineSyncId").ajouteeA(41),
            text("produitSyncId").ajouteeA(41),
            jumeauX2("stockTheoriqueX2"),
            jumeauX2("stockPhysiqueX2"),
            jumeauX2("ecartX2")),
        .uniques = {{"inventaireId", "produitId"}},
        .index = {
            indexSimple("idx_details_inventaire_inventaire_id", {"inventaireId"}),
            indexSimple("idx_details_inventaire_produit_id", {"produitId"}),
            // Made by step 41 with the atomic inventories.
            indexUnique("idx_inventory_lines_sync_id", {"inventaireId", "lineSyncId"})}};
    // Here the expected, counted and difference quantities are all required, so a lot row can only
    // be written once its count is known. Within one inventory, both lineSyncId and lotSyncId are
    // unique, so storing the same line or the same lot a second time is refused.
    t << TableSchema{
        .nom = "details_inventaire_lots", .etape = 41, .version = 44, .sousSysteme = 14,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("inventaireId").nn().ref("inventaires", RegleSuppression::Cascade),
            integer("detailInventaireId").nn().ref("details_inventaire", RegleSuppression::Cascade),
            text("lineSyncId").nn(),
            integer("lotId").nn(),
            text("lotSyncId").nn(),
            real("quantiteTheorique").nn(),
            real("quantitePhysique").nn(),
            real("ecart").nn(),
            text("dateCreation").nn(),
            jumeauX2("quantiteTheoriqueX2"),
            jumeauX2("quantitePhysiqueX2"),
            jumeauX2("ecartX2")),
        .uniques = {{"inventaireId", "lineSyncId"}, {"inventaireId", "lotSyncId"}}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
