#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Purchases: the legacy per-line rows, the purchase headers and lines, and suppliers.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> purchasingTables() {
    QList<TableSchema> t;
    t << TableSchema{
        .nom = "achats", .etape = 2, .version = 1, .sousSysteme = 11,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("produitId").nn(),
            text("produitNom").nn(),
            text("fournisseur").nn(),
            text("adresse"),
            text("telephone"),
            real("quantite").nn(),
            real("prixAchat").nn(),
            text("date").nn(),
            integer("achatGroupeId"),
            text("reference"),
            colonnesContexteAjoutees(),
            jumeauX2Positif("quantiteX2"))};
    t << TableSchema{
        .nom = "achats_groupes", .etape = 3, .version = 7, .sousSysteme = 11,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("dateAchat").nn(),
            real("montantTotal").nn(),
            integer("nombreArticles").nn(),
            integer("fournisseurId"),
            text("fournisseurNom"),
            text("modePaiement"),
            text("reference").uniq(),
            text("note"),
            real("montantDecaisse").nn().def("0"),
            real("resteAPayer").nn().def("0"),
            colonnesContexteAjoutees(),
            text("statut").nn().def("'VALIDE'").ajouteeA(40),
            text("dateAnnulation").ajouteeA(40)),
        .index = {
            // Made by step 9 with the supplier indexes.
            indexSimple("idx_achats_groupes_fournisseur_id", {"fournisseurId"}),
            // Made by the project steps at every opening (SchemaProjectSteps).
            indexSimple("idx_achats_groupes_contexte_date", {"entrepriseId", "etablissementId", "dateAchat", "id"})}};
    t << TableSchema{
        .nom = "details_achats", .etape = 4, .version = 7, .sousSysteme = 11,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("achatGroupeId").nn().ref("achats_groupes"),
            integer("produitId").nn().ref("produits"),
            text("nomProduit").nn(),
            real("quantite").nn(),
            real("prixAchatUnitaire").nn(),
            real("sousTotal").nn(),
            real("ancienStock").nn(),
            real("nouveauStock").nn(),
            real("ancienPrixAchat").nn(),
            real("nouveauPrixAchatMoyen").nn(),
            text("codeBarres"),
            jumeauX2Positif("quantiteX2"),
            jumeauX2("ancienStockX2"),
            jumeauX2("nouveauStockX2")),
        .index = {
            // Made by the project steps at every opening (SchemaProjectSteps): the lines of
            // one purchase, read for the home page's newest purchases.
            indexSimple("idx_details_achats_achat_groupe_id", {"achatGroupeId"}),
            // Made by the project steps at every opening: one product's purchase lines, for
            // its statistics.
            indexSimple("idx_details_achats_produit", {"produitId", "achatGroupeId"})}};
    t << TableSchema{
        .nom = "fournisseurs", .etape = 8, .version = 9, .sousSysteme = 11,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("nom").nn(),
            text("contactPrincipal"),
            text("telephone"),
            text("whatsapp"),
            text("email"),
            text("adresse"),
            text("observations"),
            text("dateCreation").nn(),
            text("dateModification"),
            text("syncId"),
            colonnesContexteAjoutees()),
        .index = {
            indexSimple("idx_fournisseurs_nom", {"nom"}),
            indexSimple("idx_fournisseurs_telephone", {"telephone"}),
            // Made by step 35 with the synchronisation identities.
            indexUnique("idx_fournisseurs_context_sync_id", {"entrepriseId", "etablissementId", "syncId"})}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
