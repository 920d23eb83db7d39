#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Sales: the legacy per-line rows, the sale headers and their lines.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> salesTables() {
    QList<TableSchema> t;
    t << TableSchema{
        .nom = "ventes", .etape = 5, .version = 3, .sousSysteme = 6,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("produitId").nn(),
            text("produitNom").nn(),
            integer("quantite").nn(),
            real("prixAchat").nn(),
            real("prixVente").nn(),
            real("total").nn(),
            real("benefice").nn(),
            text("date").nn(),
            integer("venteGroupeId"),
            text("reference"),
            colonnesContexteAjoutees(),
            jumeauX2Positif("quantiteX2"))};
    t << TableSchema{
        .nom = "ventes_groupes", .etape = 6, .version = 6, .sousSysteme = 6,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("dateVente").nn(),
            real("montantTotal").nn(),
            real("coutTotal").nn(),
            real("benefice").nn(),
            integer("nombreArticles").nn(),
            integer("clientId"),
            text("clientNom"),
            text("modePaiement"),
            text("reference").uniq(),
            text("statut").nn().def("'VALIDE'"),
            text("dateAnnulation"),
            colonnesContexteAjoutees(),
            jumeauX2Positif("nombreArticlesX2")),
        .index = {
            // Made by the project steps at every opening (SchemaProjectSteps).
            indexSimple("idx_ventes_groupes_contexte_date", {"entrepriseId", "etablissementId", "dateVente", "id"}),
            // One customer's sales of a context, for its figures, its history and its deletion.
            indexSimple("idx_ventes_groupes_client", {"entrepriseId", "etablissementId", "clientId", "dateVente"})}};
    t << TableSchema{
        .nom = "details_ventes", .etape = 14, .version = 6, .sousSysteme = 6,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("venteId").nn().ref("ventes_groupes"),
            integer("produitId").nn().ref("produits"),
            text("nomProduit").nn(),
            integer("quantite").nn(),
            real("prixAchatUnitaire").nn(),
            real("prixVenteUnitaire").nn(),
            real("sousTotal").nn(),
            real("beneficeLigne").nn(),
            text("codeBarres"),
            jumeauX2Positif("quantiteX2")),
        .index = {
            // Made by the project steps at every opening (SchemaProjectSteps): the lines of
            // one sale, read for the home page's newest sales and the sale's detail.
            indexSimple("idx_details_ventes_vente_id", {"venteId"}),
            // Made by the project steps at every opening: one product's lines, for its
            // statistics, read through their sales without the lines of other products.
            indexSimple("idx_details_ventes_produit", {"produitId", "venteId"})}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
