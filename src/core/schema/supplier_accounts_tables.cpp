/*
 * Describes what is owed to suppliers and how it is paid off. A debt comes from one purchase
 * group, payments point to the debt, and a settlement ties together the debt, the purchase order
 * and, once there is one, the payment. Rows copy supplier names and references beside the ids, so
 * they stay readable when the linked row changes or goes. Amounts before and after are stored, not
 * computed by the database, so the writer must keep them in agreement across the three tables.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Supplier debts, their payments and supplier settlements.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> supplierAccountsTables() {
    QList<TableSchema> t;
    // `achatGroupeId` is unique, so a purchase group has at most one debt. `montantInitial` must
    // be above 0, `montantPaye` starts at 0, and `resteDu` has no default, so the insertion must
    // give it. For a debt of 100 with 30 paid the row holds 100, 30 and 70; the checks look at
    // each amount alone and do not compare the three. Deleting the supplier clears `fournisseurId`
    // and leaves `fournisseurNom`.
    t << TableSchema{
        .nom = "dettes_fournisseurs", .etape = 24, .version = 26, .sousSysteme = 13,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("reference").nn().uniq(),
            integer("achatGroupeId").nn().uniq().ref("achats_groupes"),
            integer("fournisseurId").ref("fournisseurs", RegleSuppression::MettreANull),
            texteVideParDefaut("fournisseurNom"),
            texteVideParDefaut("achatReference"),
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
            colonnesContexte(),
            text("createdAt").nn(),
            text("updatedAt").nn()),
        .index = {
            indexSimple("idx_dettes_fournisseurs_contexte", {"entrepriseId", "etablissementId"}),
            indexSimple("idx_dettes_fournisseurs_fournisseur", {"fournisseurId"}),
            indexSimple("idx_dettes_fournisseurs_achat", {"achatGroupeId"}),
            indexSimple("idx_dettes_fournisseurs_statut", {"statut"}),
            indexSimple("idx_dettes_fournisseurs_echeance", {"dateEcheance"})}};
    // A debt can have many payments, each above 0. Cancellation has its own columns, so a
    // cancelled payment can stay in the table: a sum of payments must take `dateAnnulation` into
    // account.
    t << TableSchema{
        .nom = "paiements_dettes_fournisseurs", .etape = 24, .version = 26, .sousSysteme = 13,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("reference").nn().uniq(),
            integer("detteFournisseurId").nn().ref("dettes_fournisseurs"),
            reelPositif("montant"),
            text("datePaiement").nn(),
            text("modePaiement").nn(),
            texteVideParDefaut("observation"),
            colonnesUtilisateur("utilisateur", RegleSuppression::MettreANull),
            colonnesAnnulation(),
            colonnesContexte(),
            text("createdAt").nn()),
        .index = {
            indexSimple("idx_paiements_dettes_contexte", {"entrepriseId", "etablissementId"}),
            indexSimple("idx_paiements_dettes_dette", {"detteFournisseurId"}),
            indexSimple("idx_paiements_dettes_date", {"datePaiement"})}};
    // The establishment is mandatory here because it is part of the unique reference index: with
    // NULL there, SQLite would accept the same reference twice. `paiementDetteId` is nullable and
    // unique, so many drafts can lack a payment while a payment belongs to at most one settlement.
    // The amounts around the settlement are a snapshot: on a debt of 100 with 30 paid, settling 20
    // stores 30 and 50 as paid, 70 and 50 as remaining. The two user groups differ by prefix,
    // giving `utilisateurCreationId` and `utilisateurValidationId` with their names.
    t << TableSchema{
        .nom = "reglements_fournisseurs", .etape = 30, .version = 31, .sousSysteme = 13,
        .colonnes = colonnes(
            idAutoIncrement(),
            colonnesContexteEtablissementObligatoire(),
            text("reference").nn(),
            integer("fournisseurId").nn().ref("fournisseurs"),
            texteVideParDefaut("fournisseurNomHistorique"),
            integer("detteFournisseurId").nn().ref("dettes_fournisseurs"),
            integer("bonAchatFournisseurId").nn().ref("bons_achat_fournisseurs"),
            texteVideParDefaut("bonAchatReference"),
            integer("paiementDetteId").uniq().ref("paiements_dettes_fournisseurs"),
            text("dateReglement").nn(),
            reelPositif("montant"),
            text("modePaiement").nn(),
            integer("caisseId").ref("caisses"),
            texteVideParDefaut("caisseNom"),
            texteVideParDefaut("referencePaiement"),
            texteVideParDefaut("observations"),
            text("statut").nn().def("'BROUILLON'")
                .verifie(checkParmi("statut", {"BROUILLON", "VALIDE", "ANNULE"})),
            real("montantInitialDette").nn().def("0"),
            real("montantPayeAvant").nn().def("0"),
            real("montantPayeApres").nn().def("0"),
            real("resteAvant").nn().def("0"),
            real("resteApres").nn().def("0"),
            colonnesUtilisateur("utilisateurCreation", RegleSuppression::MettreANull),
            colonnesUtilisateur("utilisateurValidation", RegleSuppression::MettreANull),
            text("dateValidation"),
            text("createdAt").nn(),
            text("updatedAt").nn()),
        .index = {
            indexUnique("idx_reglements_reference_contexte", {
                "entrepriseId", "etablissementId", "reference"}),
            indexSimple("idx_reglements_contexte_date", {"entrepriseId", "etablissementId", "dateReglement"}),
            indexSimple("idx_reglements_fournisseur", {"fournisseurId", "dateReglement"}),
            indexSimple("idx_reglements_dette", {"detteFournisseurId"}),
            indexSimple("idx_reglements_bon_achat", {"bonAchatFournisseurId"}),
            indexSimple("idx_reglements_statut_mode", {"statut", "modePaiement"})}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
