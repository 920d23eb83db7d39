/*
 * Describes how stock is held by lot and how its changes are traced. A lot carries the available
 * quantity, a link table tells which lots a sale line drew from, and the journal records the level
 * before and after a movement. Losses and replicated adjustments have their own registers, each
 * row naming a product. Product names and lot numbers are copied into several rows, so the history
 * reads without a join. Quantities are REAL, and those of the tables made up to step 15 also have
 * an integer twin counted in halves.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// The stock journal, lots, the lots each sale line took, losses and the register of
// replicated stock adjustments.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> stockTables() {
    QList<TableSchema> t;
    // `produitId` has no foreign key and the name is copied beside it, so a movement can outlive
    // its product. `sourceType` and `sourceId` together point to the originating row, hence their
    // joint index. The twins use the variant without a positive check because a level can reach 0:
    // going from 2.5 to 0 gives `stockAvantX2` 5 and `stockApresX2` 0.
    t << TableSchema{
        .nom = "mouvements_stock", .etape = 11, .version = 13, .sousSysteme = 5,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("produitId").nn(),
            texteVideParDefaut("produitNom"),
            text("typeMouvement").nn(),
            text("sens").nn(),
            real("quantite").nn().def("0"),
            real("stockAvant").nn().def("0"),
            real("stockApres").nn().def("0"),
            text("dateMouvement").nn(),
            texteVideParDefaut("reference"),
            texteVideParDefaut("sourceType"),
            integer("sourceId"),
            texteVideParDefaut("motif"),
            texteVideParDefaut("observation"),
            texteVideParDefaut("utilisateur"),
            integer("annule").nn().def("0"),
            integer("mouvementLieId"),
            text("dateCreation").nn(),
            colonnesContexteAjoutees(),
            jumeauX2("quantiteX2"),
            jumeauX2("stockAvantX2"),
            jumeauX2("stockApresX2")),
        .index = {
            indexSimple("idx_mouvements_stock_produit_id", {"produitId"}),
            indexSimple("idx_mouvements_stock_date", {"dateMouvement"}),
            indexSimple("idx_mouvements_stock_type", {"typeMouvement"}),
            indexSimple("idx_mouvements_stock_source", {"sourceType", "sourceId"})}};
    // A lot number is unique per product, so two products may both have a lot "A1". `syncId` is
    // nullable, and the unique index that ends with it still accepts many lots without one, since
    // SQLite treats NULLs as distinct. An emptied lot keeps its row with quantity 0, which neither
    // the REAL column nor its twin refuses.
    t << TableSchema{
        .nom = "lots", .etape = 13, .version = 15, .sousSysteme = 5,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("syncId"),
            integer("produitId").nn(),
            text("numeroLot").nn(),
            real("quantiteDisponible").nn().def("0"),
            text("dateEntree").nn(),
            text("dateFabrication"),
            text("datePeremption"),
            real("prixAchat").nn().def("0"),
            integer("fournisseurId"),
            text("statut").nn().def("'actif'"),
            text("dateCreation").nn(),
            text("dateModification").nn(),
            colonnesContexteAjoutees(),
            jumeauX2("quantiteDisponibleX2")),
        .uniques = {{"produitId", "numeroLot"}},
        .index = {
            indexSimple("idx_lots_produit_id", {"produitId"}),
            indexSimple("idx_lots_date_peremption", {"datePeremption"}),
            indexSimple("idx_lots_statut", {"statut"}),
            // Lot synchronisation finds lots by this key: made after the context
            // columns exist, on new and upgraded files alike.
            indexUnique("idx_lots_context_sync_id", {"entrepriseId", "etablissementId", "syncId"})}};
    // One row per lot used by a sale line: 5 units taken as 3 from one lot and 2 from another make
    // two rows. The unique pair refuses the same lot twice for a line, so a further draw must be
    // added to the existing row. Both referenced tables come from earlier steps, 13 and 14.
    t << TableSchema{
        .nom = "details_vente_lots", .etape = 15, .version = 16, .sousSysteme = 5,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("venteDetailId").nn().ref("details_ventes"),
            integer("lotId").nn().ref("lots"),
            reelPositif("quantite"),
            text("numeroLot").nn(),
            text("datePeremption"),
            text("dateCreation").nn(),
            jumeauX2("quantiteX2")),
        .uniques = {{"venteDetailId", "lotId"}},
        .index = {
            indexSimple("idx_details_vente_lots_vente_detail_id", {"venteDetailId"}),
            indexSimple("idx_details_vente_lots_lot_id", {"lotId"})}};
    // `lotId` is required, so a loss is charged to a lot and not just to a product. `mouvementId`
    // may stay NULL and has no foreign key. The quantity is the amount lost, above 0; its
    // direction is implied by the table.
    t << TableSchema{
        .nom = "pertes_stock", .etape = 16, .version = 17, .sousSysteme = 5,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("reference").nn().uniq(),
            integer("produitId").nn(),
            texteVideParDefaut("produitNom"),
            integer("lotId").nn(),
            texteVideParDefaut("numeroLot"),
            text("type").nn().verifie(checkParmi("type", {"peremption", "destruction"})),
            reelPositif("quantite"),
            real("coutUnitaire").nn().def("0"),
            real("valeurPerte").nn().def("0"),
            text("motif").nn(),
            texteVideParDefaut("observation"),
            texteVideParDefaut("utilisateur"),
            integer("mouvementId"),
            text("dateCreation").nn(),
            colonnesContexteAjoutees()),
        .index = {
            indexSimple("idx_pertes_stock_produit_id", {"produitId"}),
            indexSimple("idx_pertes_stock_lot_id", {"lotId"}),
            indexSimple("idx_pertes_stock_date_creation", {"dateCreation"}),
            indexSimple("idx_pertes_stock_type", {"type"})}};
    // The unique key makes a second insertion of the same aggregate in a context fail, so a
    // replayed adjustment cannot be registered twice. `variation` has no sign check because an
    // adjustment can go either way, such as -2 or 3. The context columns are NOT NULL from the
    // start, as the table is made after step 17.
    t << TableSchema{
        .nom = "stock_adjustments_sync", .etape = 41, .version = 44, .sousSysteme = 5,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("aggregateSyncId").nn(),
            text("action").nn(),
            text("reference").nn(),
            integer("produitId").nn(),
            integer("lotId"),
            real("variation").nn(),
            text("motif").nn(),
            text("payload").nn(),
            text("appliedAtUtc").nn(),
            integer("entrepriseId").nn(),
            integer("etablissementId").nn()),
        .uniques = {{"entrepriseId", "etablissementId", "aggregateSyncId"}}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
