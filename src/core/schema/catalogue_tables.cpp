/*
 * Describes the product table, the codes attached to products and the counter kept for each
 * context, and returns them in that order because codes refer to products. Much of the business
 * rule sits in the unique indexes and not in the columns, so code that changes these rows must
 * expect a constraint failure.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Products and their codes.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> catalogueTables() {
    QList<TableSchema> t;
    // The two columns marked with 43 suit rows that already exist: one has the default 0 and the
    // other accepts null, so readers must handle a missing `stockX2`. In the stock value index,
    // the three columns compared for equality come first and the summed ones follow; a query that
    // needs one more column goes back to the table rows.
    t << TableSchema{
        .nom = "produits", .etape = 1, .version = 1, .sousSysteme = 4,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("nom").nn(),
            text("categorie").nn(),
            real("prixAchat").nn(),
            real("prixVente").nn(),
            real("stock").nn(),
            text("codeBarres"),
            text("image"),
            text("imagePath"),
            integer("stockMinimum").nn().def("0"),
            integer("stockMaximum").nn().def("0"),
            integer("actif").nn().def("1"),
            texteVideParDefaut("unite"),
            texteVideParDefaut("marque"),
            texteVideParDefaut("emplacement"),
            integer("suiviLots").nn().def("0"),
            text("syncId"),
            colonnesContexteAjoutees(),
            booleen("venteDemiUnite", 0).ajouteeA(43),
            integer("stockX2").verifie("stockX2 IS NULL OR stockX2 >= 0").ajouteeA(43)),
        .index = {
            // Made by step 37 with the synchronisation tables.
            indexUnique("idx_produits_context_sync_id", {"entrepriseId", "etablissementId", "syncId"}),
            // The stock value sums stock times purchase price over a context's active
            // products: read from this index alone, it leaves the wide product rows unread.
            indexSimple("idx_produits_valeur_stock", {
                "entrepriseId", "etablissementId", "actif", "prixAchat", "stockX2", "stock"})}};
    // Uniqueness applies to the normalised code and to active rows only. If "123" is deactivated
    // on product 5, product 8 can take it in the same context, but reactivating the first row then
    // fails. A product also has at most one active principal code. SQLite checks this as rows are
    // written and not at commit, so changing the principal means clearing the old flag before
    // setting the new one.
    t << TableSchema{
        .nom = "codes_produits", .etape = 34, .version = 33, .sousSysteme = 4,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("syncId"),
            colonnesContexteEtablissementObligatoire(),
            integer("produitId").nn().ref("produits"),
            text("code").nn().verifie("TRIM(code) <> ''"),
            text("codeNormalise").nn().verifie("TRIM(codeNormalise) <> ''"),
            text("typeCode").nn()
                .verifie(checkParmi("typeCode", {
                    "EAN13", "EAN8", "UPC_A", "CODE128", "CODE39", "QR", "INTERNE", "AUTRE"})),
            booleen("estPrincipal", 0),
            text("source").nn().def("'MANUEL'")
                .verifie(checkParmi("source", {"FABRICANT", "FOURNISSEUR", "INTERNE", "IMPORTE", "MANUEL"})),
            booleen("actif", 1),
            text("dateCreation").nn(),
            text("dateModification").nn(),
            integer("utilisateurCreationId").ref("utilisateurs", RegleSuppression::MettreANull),
            text("dateDerniereUtilisation"),
            integer("nombreUtilisations").nn().def("0")),
        .index = {
            indexUnique("idx_codes_produits_code_actif", {
                "entrepriseId", "etablissementId", "codeNormalise"}, "actif = 1"),
            indexUnique("idx_codes_produits_principal_actif", {
                "produitId"}, "actif = 1 AND estPrincipal = 1"),
            indexSimple("idx_codes_produits_produit", {"produitId", "actif"}),
            indexSimple("idx_codes_produits_historique", {
                "entrepriseId", "etablissementId", "dateModification"}),
            // Made by step 35 with the synchronisation identities.
            indexUnique("idx_codes_produits_context_sync_id", {"entrepriseId", "etablissementId", "syncId"})}};
    // The context itself is the primary key, so a second row for the same enterprise and
    // establishment is refused instead of starting a rival count. The value begins at 1 and can
    // never be stored as zero or less.
    t << TableSchema{
        .nom = "sequences_codes_produits", .etape = 34, .version = 33, .sousSysteme = 4,
        .colonnes = colonnes(
            colonnesContexteEtablissementObligatoire(),
            integer("prochaineValeur").nn().def("1").verifie("prochaineValeur > 0")),
        .clePrimaire = {"entrepriseId", "etablissementId"}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
