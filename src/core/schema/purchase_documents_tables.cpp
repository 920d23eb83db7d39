/*
 * Describes the supplier documents as three pairs of header and lines: order, goods receipt and
 * bill. The links run backwards along that path: a receipt can name its order, a receipt line its
 * order line, and a bill line the receipt line it charges. These links may be NULL, so a receipt
 * or a bill can also stand without an earlier document. Lines are deleted with their header. The
 * function only builds and returns the list; suppliers, products, purchases and supplier debts are
 * referenced by table name and described elsewhere.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Purchase orders, goods receipts and purchase bills.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> purchaseDocumentsTables() {
    // Some columns below carry a later step than their table, such as etatReception, added at 27
    // to a table of step 26. They are NOT NULL and have a default, so rows already stored get a
    // value when the column is added.
    QList<TableSchema> t;
    // The supplier's name is copied and required, while fournisseurId becomes NULL when the
    // supplier is deleted, so an old order stays readable. bonReceptionId has no foreign key: it
    // points forward to a table that itself references this one, and the database does not check
    // it. statut allows only two values, and the progress of deliveries is kept apart in
    // etatReception, which has no check. The reference is unique per establishment, not over the
    // whole table.
    t << TableSchema{
        .nom = "commandes_fournisseurs", .etape = 26, .version = 28, .sousSysteme = 12,
        .colonnes = colonnes(
            idAutoIncrement(),
            colonnesContexteEtablissementObligatoire(),
            integer("fournisseurId").ref("fournisseurs", RegleSuppression::MettreANull),
            text("fournisseurNomHistorique").nn(),
            texteVideParDefaut("fournisseurTelephoneHistorique"),
            texteVideParDefaut("fournisseurEmailHistorique"),
            texteVideParDefaut("fournisseurAdresseHistorique"),
            text("reference").nn(),
            text("dateCommande").nn(),
            text("dateLivraisonPrevue"),
            text("statut").nn().def("'BROUILLON'").verifie(checkParmi("statut", {"BROUILLON", "CONVERTI"})),
            text("devise").nn().def("'FCFA'"),
            reelNonNegatifZeroParDefaut("sousTotal"),
            reelNonNegatifZeroParDefaut("remise"),
            reelNonNegatifZeroParDefaut("total"),
            texteVideParDefaut("observations"),
            colonnesUtilisateur("utilisateur", RegleSuppression::Aucune),
            integer("bonReceptionId"),
            text("createdAt").nn(),
            text("updatedAt").nn(),
            text("etatReception").nn().def("'NON_RECUE'").ajouteeA(27)),
        .index = {
            indexUnique("idx_commandes_fournisseurs_reference", {
                "entrepriseId", "etablissementId", "reference"}),
            indexSimple("idx_commandes_fournisseurs_contexte", {
                "entrepriseId", "etablissementId", "dateCommande"}),
            indexSimple("idx_commandes_fournisseurs_fournisseur", {"fournisseurId", "dateCommande"}),
            indexSimple("idx_commandes_fournisseurs_statut", {"statut"})}};
    // The product can be deleted without losing the line, since its name is copied. quantiteRecue
    // starts at 0 and no check compares it with quantite: for 10 ordered, a value of 12 is
    // accepted by the table. This differs from customer document lines, where the delivered
    // quantity is capped by a check.
    t << TableSchema{
        .nom = "details_commandes_fournisseurs", .etape = 26, .version = 28, .sousSysteme = 12,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("commandeFournisseurId").nn().ref("commandes_fournisseurs", RegleSuppression::Cascade),
            integer("produitId").ref("produits", RegleSuppression::MettreANull),
            text("produitNomHistorique").nn(),
            texteVideParDefaut("codeProduitHistorique"),
            texteVideParDefaut("uniteHistorique"),
            reelPositif("quantite"),
            reelNonNegatif("prixAchatPrevu"),
            reelNonNegatifZeroParDefaut("remise"),
            reelNonNegatif("totalLigne"),
            integer("ordre").nn().def("0"),
            real("quantiteRecue").nn().def("0").ajouteeA(27)),
        .index = {
            indexSimple("idx_details_commandes_fournisseurs_commande", {"commandeFournisseurId", "ordre"})}};
    // commandeFournisseurId may be NULL and is not unique, so goods can be received without an
    // order, and one order can be received in several parts. The creating and the validating user
    // are held in separate columns, and dateValidation may stay NULL, as on a draft. bonAchatId is
    // a plain integer without a foreign key, like the order's bonReceptionId. The index names
    // begin with idx_receptions_fournisseurs, not with the table's name, which matters when
    // searching for them.
    t << TableSchema{
        .nom = "bons_reception_fournisseurs", .etape = 28, .version = 29, .sousSysteme = 12,
        .colonnes = colonnes(
            idAutoIncrement(),
            colonnesContexteEtablissementObligatoire(),
            text("reference").nn(),
            integer("commandeFournisseurId").ref("commandes_fournisseurs"),
            texteVideParDefaut("commandeFournisseurReference"),
            integer("fournisseurId").ref("fournisseurs", RegleSuppression::MettreANull),
            text("fournisseurNomHistorique").nn(),
            text("dateReception").nn(),
            text("statut").nn().def("'BROUILLON'")
                .verifie(checkParmi("statut", {"BROUILLON", "VALIDE", "ANNULE"})),
            texteVideParDefaut("observations"),
            colonnesUtilisateur("utilisateurCreation", RegleSuppression::Aucune),
            colonnesUtilisateur("utilisateurValidation", RegleSuppression::Aucune),
            text("dateValidation"),
            integer("bonAchatId"),
            text("createdAt").nn(),
            text("updatedAt").nn(),
            text("etatFacturation").nn().def("'NON_FACTUREE'").ajouteeA(29)),
        .index = {
            indexUnique("idx_receptions_fournisseurs_reference", {
                "entrepriseId", "etablissementId", "reference"}),
            indexSimple("idx_receptions_fournisseurs_contexte", {
                "entrepriseId", "etablissementId", "dateReception"}),
            indexSimple("idx_receptions_fournisseurs_commande", {"commandeFournisseurId"}),
            indexSimple("idx_receptions_fournisseurs_fournisseur", {"fournisseurId", "dateReception"}),
            indexSimple("idx_receptions_fournisseurs_statut", {"statut"})}};
    // Unlike an order line, a received line must name an existing product, and the reference has
    // no rule that sets it to NULL. quantiteRecue has to be positive, so an ordered article of
    // which nothing arrived gets no line. quantiteCommandee and quantiteDejaRecue may be NULL,
    // which leaves room for lines that come from no order. The lot number and expiry date are held
    // per line, so one product arriving in two lots can take two lines.
    t << TableSchema{
        .nom = "details_bons_reception_fournisseurs", .etape = 28, .version = 29, .sousSysteme = 12,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("bonReceptionFournisseurId").nn().ref("bons_reception_fournisseurs", RegleSuppression::Cascade),
            integer("commandeFournisseurLigneId").ref("details_commandes_fournisseurs"),
            integer("produitId").nn().ref("produits"),
            text("produitNomHistorique").nn(),
            texteVideParDefaut("uniteHistorique"),
            real("quantiteCommandee"),
            real("quantiteDejaRecue"),
            reelPositif("quantiteRecue"),
            reelNonNegatif("prixAchatUnitaire"),
            reelNonNegatifZeroParDefaut("remise"),
            texteVideParDefaut("numeroLot"),
            text("dateExpiration"),
            texteVideParDefaut("observations"),
            integer("ordre").nn().def("0")),
        .index = {
            indexSimple("idx_details_receptions_fournisseurs_bon", {"bonReceptionFournisseurId", "ordre"})}};
    // The supplier is required here, unlike on orders and receipts. The state of the document and
    // the state of its payment are separate columns, so a bill can be 'VALIDE' and still
    // 'NON_PAYE'. achatGroupeId and detteFournisseurId are unique but may be NULL: many bills can
    // have no purchase yet, but once one bill holds purchase 12, no other can. typeOrigine is not
    // checked against commandeFournisseurId, and the amounts are not checked against each other,
    // so the writing code has to keep them in step.
    t << TableSchema{
        .nom = "bons_achat_fournisseurs", .etape = 29, .version = 30, .sousSysteme = 12,
        .colonnes = colonnes(
            idAutoIncrement(),
            colonnesContexteEtablissementObligatoire(),
            text("reference").nn(),
            integer("fournisseurId").nn().ref("fournisseurs"),
            texteVideParDefaut("fournisseurNomHistorique"),
            integer("commandeFournisseurId").ref("commandes_fournisseurs"),
            texteVideParDefaut("commandeFournisseurReference"),
            text("dateAchat").nn(),
            text("dateEcheance"),
            text("statutDocumentaire").nn().def("'BROUILLON'")
                .verifie(checkParmi("statutDocumentaire", {"BROUILLON", "VALIDE", "ANNULE"})),
            text("etatReglement").nn().def("'NON_PAYE'")
                .verifie(checkParmi("etatReglement", {"NON_PAYE", "PARTIELLEMENT_PAYE", "PAYE"})),
            text("typeOrigine").nn().def("'DIRECT'")
                .verifie(checkParmi("typeOrigine", {
                    "DIRECT", "COMMANDE_FOURNISSEUR", "RECEPTION_FOURNISSEUR"})),
            reelNonNegatifZeroParDefaut("sousTotal"),
            reelNonNegatifZeroParDefaut("remiseGlobale"),
            reelNonNegatifZeroParDefaut("total"),
            reelNonNegatifZeroParDefaut("montantPaye"),
            reelNonNegatifZeroParDefaut("montantRestant"),
            texteVideParDefaut("modePaiement"),
            texteVideParDefaut("observations"),
            integer("achatGroupeId").uniq().ref("achats_groupes"),
            integer("detteFournisseurId").uniq().ref("dettes_fournisseurs"),
            colonnesUtilisateur("utilisateurCreation", RegleSuppression::MettreANull),
            colonnesUtilisateur("utilisateurValidation", RegleSuppression::MettreANull),
            text("dateValidation"),
            text("createdAt").nn(),
            text("updatedAt").nn()),
        .index = {
            indexUnique("idx_bons_achat_reference_contexte", {
                "entrepriseId", "etablissementId", "reference"}),
            indexSimple("idx_bons_achat_contexte_date", {"entrepriseId", "etablissementId", "dateAchat"}),
            indexSimple("idx_bons_achat_fournisseur", {"fournisseurId", "dateAchat"}),
            indexSimple("idx_bons_achat_commande", {"commandeFournisseurId"}),
            indexSimple("idx_bons_achat_statuts", {"statutDocumentaire", "etatReglement"})}};
    // No unique rule covers the receipt line, so 10 units received can be billed as 6 on one bill
    // and 4 on another. The second index begins with the receipt line's id, which suits looking up
    // what has been billed for that line; a search by the receipt's id alone cannot use it as
    // directly. The product's name may be empty here, because it has a default, whereas order and
    // receipt lines must supply one.
    t << TableSchema{
        .nom = "details_bons_achat_fournisseurs", .etape = 29, .version = 30, .sousSysteme = 12,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("bonAchatFournisseurId").nn().ref("bons_achat_fournisseurs", RegleSuppression::Cascade),
            integer("produitId").ref("produits", RegleSuppression::MettreANull),
            texteVideParDefaut("produitNomHistorique"),
            texteVideParDefaut("uniteHistorique"),
            reelPositif("quantite"),
            reelNonNegatif("prixAchatUnitaire"),
            reelNonNegatifZeroParDefaut("remiseLigne"),
            reelNonNegatif("totalLigne"),
            integer("bonReceptionFournisseurId").ref("bons_reception_fournisseurs"),
            integer("bonReceptionFournisseurLigneId").ref("details_bons_reception_fournisseurs"),
            texteVideParDefaut("observations"),
            integer("ordre").nn().def("0")),
        .index = {
            indexSimple("idx_details_bons_achat_bon", {"bonAchatFournisseurId", "ordre"}),
            indexSimple("idx_details_bons_achat_reception", {
                "bonReceptionFournisseurLigneId", "bonReceptionFournisseurId"})}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
