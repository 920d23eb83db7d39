/*
 * Describes the customer side of the database as data: each block appends one TableSchema to a
 * list, and the function returns that list without running any SQL itself. The tables follow two
 * chains that start at the customer: a sale on credit gives a debt with its payments, and an
 * issued document has its lines and its own payments. A document can also point to a sale and to a
 * debt, which joins the two chains. Tables are appended after those of this list that they
 * reference, while ventes_groupes, produits and utilisateurs are referenced by name only and are
 * not described here.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Customers, their receivables and payments, and the documents issued to them.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> customersTables() {
    // Defaults and checks are pieces of SQL text, so a text default carries its own single quotes
    // inside the C++ string, as in "'OUVERTE'", while a number such as "0" does not. A text
    // default written without the inner quotes would be read as an SQL name rather than as a
    // value.
    QList<TableSchema> t;
    // A customer needs only a name, and names may repeat, since nothing here makes nom unique.
    // syncId may be NULL, and NULLs do not collide in an SQL unique index: two customers with (1,
    // 2, NULL) can stand side by side, while a second (1, 2, 'abc') is refused.
    t << TableSchema{
        .nom = "clients", .etape = 7, .version = 8, .sousSysteme = 8,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("nom").nn(),
            text("telephone"),
            text("whatsapp"),
            text("email"),
            text("adresse"),
            text("observations"),
            text("dateCreation"),
            text("dateModification"),
            text("syncId"),
            colonnesContexteAjoutees()),
        .index = {
            // Made by step 37 with the synchronisation tables.
            indexUnique("idx_clients_context_sync_id", {"entrepriseId", "etablissementId", "syncId"})}};
    // venteGroupeId is both required and unique, so a debt belongs to one sale and a sale has at
    // most one debt. The allowed states come from statutsCompte(), not from a list written here;
    // 'OUVERTE' has to stay among them, or an insert that relies on the default would fail the
    // check. The table has no check across montantInitial, montantPaye and resteDu, so their
    // agreement rests on the code that writes them.
    t << TableSchema{
        .nom = "creances_clients", .etape = 23, .version = 24, .sousSysteme = 8,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("reference").nn().uniq(),
            integer("venteGroupeId").nn().uniq().ref("ventes_groupes"),
            integer("clientId").nn().ref("clients"),
            reelPositif("montantInitial"),
            reelNonNegatifZeroParDefaut("montantPaye"),
            reelNonNegatif("resteDu"),
            text("statut").nn().def("'OUVERTE'").verifie(checkParmi("statut", statutsCompte())),
            text("dateCreation").nn(),
            text("dateEcheance"),
            text("dateDernierPaiement"),
            texteVideParDefaut("observation"),
            colonnesUtilisateur("utilisateur", RegleSuppression::MettreANull),
            colonnesAnnulation(),
            colonnesContexte()),
        .index = {
            indexSimple("idx_creances_clients_entreprise_id", {"entrepriseId"}),
            indexSimple("idx_creances_clients_etablissement_id", {"etablissementId"}),
            indexSimple("idx_creances_clients_client_id", {"clientId"}),
            indexSimple("idx_creances_clients_vente_groupe_id", {"venteGroupeId"}),
            indexSimple("idx_creances_clients_statut", {"statut"}),
            indexSimple("idx_creances_clients_date_echeance", {"dateEcheance"})}};
    // creanceId is not unique, so one debt can be settled in several payments, and its index
    // serves to find them. The customer is not stored here but reached through the debt's
    // clientId. The reference is unique over the whole table, not per enterprise or establishment.
    // modePaiement has no list of allowed values, so a new mode needs no change to the schema.
    t << TableSchema{
        .nom = "paiements_creances", .etape = 23, .version = 24, .sousSysteme = 8,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("reference").nn().uniq(),
            integer("creanceId").nn().ref("creances_clients"),
            reelPositif("montant"),
            text("modePaiement").nn(),
            texteVideParDefaut("observation"),
            text("datePaiement").nn(),
            colonnesUtilisateur("utilisateur", RegleSuppression::MettreANull),
            colonnesAnnulation(),
            colonnesContexte()),
        .index = {
            indexSimple("idx_paiements_creances_entreprise_id", {"entrepriseId"}),
            indexSimple("idx_paiements_creances_etablissement_id", {"etablissementId"}),
            indexSimple("idx_paiements_creances_creance_id", {"creanceId"})}};
    // The customer's name is copied and required, while clientId becomes NULL when the customer is
    // deleted, so the document stays readable. The reference needs two partial unique indexes
    // because NULLs count as distinct: with etablissementId NULL, two invoices 'F-1' of enterprise
    // 1 would both pass an index that includes that column, so the second index leaves it out. The
    // last index allows one 'facture' per sale in an enterprise, while a 'proforma' for the same
    // sale is not limited. documentOrigineId points back into this same table.
    t << TableSchema{
        .nom = "documents_clients", .etape = 25, .version = 27, .sousSysteme = 8,
        .colonnes = colonnes(
            idAutoIncrement(),
            colonnesContexte(),
            integer("clientId").ref("clients", RegleSuppression::MettreANull),
            text("clientNomHistorique").nn(),
            texteVideParDefaut("clientTelephoneHistorique"),
            texteVideParDefaut("clientEmailHistorique"),
            texteVideParDefaut("clientAdresseHistorique"),
            text("type").nn()
                .verifie(checkParmi("type", {
                    "facture", "proforma", "recuPaiement", "recuAcompte", "recuCreance", "releveCompte",
                    "bonLivraison", "bonCommande"})),
            text("reference").nn(),
            text("dateDocument").nn(),
            text("statut").nn()
                .verifie(checkParmi("statut", {
                    "BROUILLON", "VALIDE", "ENVOYE", "ACCEPTE", "REFUSE", "EXPIRE", "CONVERTI", "PREPARE",
                    "PARTIELLEMENT_LIVRE", "LIVRE", "ANNULE"})),
            text("devise").nn(),
            reelNonNegatifZeroParDefaut("sousTotal"),
            reelNonNegatifZeroParDefaut("remise"),
            reelNonNegatifZeroParDefaut("taxe"),
            reelNonNegatifZeroParDefaut("total"),
            reelNonNegatifZeroParDefaut("montantPaye"),
            reelNonNegatifZeroParDefaut("resteDu"),
            text("validiteJusquAu"),
            text("dateLivraisonPrevue"),
            integer("venteGroupeId").ref("ventes_groupes"),
            integer("creanceClientId").ref("creances_clients"),
            integer("documentOrigineId").ref("documents_clients"),
            colonnesUtilisateur("utilisateur", RegleSuppression::Aucune),
            texteVideParDefaut("notes"),
            texteVideParDefaut("conditions"),
            text("dateAnnulation"),
            integer("utilisateurAnnulationId").ref("utilisateurs"),
            texteVideParDefaut("motifAnnulation"),
            text("createdAt").nn(),
            text("updatedAt").nn()),
        .index = {
            indexUnique("idx_documents_clients_reference_etablissement", {
                "entrepriseId", "etablissementId", "type", "reference"}, "etablissementId IS NOT NULL"),
            indexUnique("idx_documents_clients_reference_entreprise", {
                "entrepriseId", "type", "reference"}, "etablissementId IS NULL"),
            indexSimple("idx_documents_clients_contexte", {
                "entrepriseId", "etablissementId", "dateDocument"}),
            indexSimple("idx_documents_clients_client", {"clientId", "dateDocument"}),
            indexSimple("idx_documents_clients_type_statut", {"type", "statut"}),
            indexUnique("idx_documents_clients_facture_vente", {
                "entrepriseId", "venteGroupeId"}, "type = 'facture' AND venteGroupeId IS NOT NULL")}};
    // Lines are deleted with their document, but outlive their product, whose name is kept in
    // produitNomHistorique. The delivery rule stands at table level because it compares two
    // columns: with quantite 5, a quantiteLivree of 5 passes and 6 is refused, and so is lowering
    // quantite to 4 once 5 are delivered. ordre is the second index column, so a document's lines
    // can be read in order; it defaults to 0 and is not unique, so lines can tie.
    t << TableSchema{
        .nom = "details_documents_clients", .etape = 25, .version = 27, .sousSysteme = 8,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("documentClientId").nn().ref("documents_clients", RegleSuppression::Cascade),
            integer("produitId").ref("produits", RegleSuppression::MettreANull),
            text("produitNomHistorique").nn(),
            texteVideParDefaut("codeProduitHistorique"),
            texteVideParDefaut("uniteHistorique"),
            reelPositif("quantite"),
            reelNonNegatifZeroParDefaut("quantiteLivree"),
            reelNonNegatif("prixUnitaire"),
            reelNonNegatifZeroParDefaut("remise"),
            reelNonNegatifZeroParDefaut("taxe"),
            reelNonNegatif("totalLigne"),
            integer("ordre").nn().def("0"),
            jumeauX2("quantiteX2"),
            jumeauX2("quantiteLivreeX2")),
        .checks = {"quantiteLivree <= quantite"},
        .index = {
            indexSimple("idx_details_documents_clients_document", {"documentClientId", "ordre"})}};
    // Unlike the lines, payments have no Cascade rule on their document. soldeAvant and soldeApres
    // are stored with each payment, so the balance at that moment can be read without replaying
    // the earlier ones; no check compares them with montant. The reference is unique across the
    // whole table, whereas a document's reference may repeat in another enterprise.
    t << TableSchema{
        .nom = "paiements_documents_clients", .etape = 25, .version = 27, .sousSysteme = 8,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("documentClientId").nn().ref("documents_clients"),
            text("reference").nn(),
            text("type").nn(),
            reelPositif("montant"),
            text("modePaiement").nn(),
            texteVideParDefaut("objet"),
            reelNonNegatif("soldeAvant"),
            reelNonNegatif("soldeApres"),
            text("datePaiement").nn(),
            colonnesUtilisateur("utilisateur", RegleSuppression::Aucune),
            texteVideParDefaut("notes"),
            text("createdAt").nn()),
        .index = {
            indexUnique("idx_paiements_documents_clients_reference", {"reference"}),
            indexSimple("idx_paiements_documents_clients_document", {"documentClientId", "datePaiement"})}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
