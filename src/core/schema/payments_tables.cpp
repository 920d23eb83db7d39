/*
 * Describes electronic payments and the refunds made on them, as a list of TableSchema values. A
 * payment is tied to its sale only by the text of the sale's reference, while a refund holds a
 * real foreign key to its payment and a copy of the payment's reference.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Electronic payments and their refunds.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> paymentsTables() {
    QList<TableSchema> t;
    // venteReference is indexed but not unique, so one sale can have several payments, for example
    // a failed try and a later one. statut has neither a default nor a check: an insert must
    // supply it. canalPaiement and devise are required and have defaults, without which they could
    // not be added to a table that already holds rows.
    t << TableSchema{
        .nom = "paiements_electroniques", .etape = 32, .version = 34, .sousSysteme = 10,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("reference").nn().uniq(),
            text("venteReference").nn(),
            text("modePaiement").nn(),
            reelPositif("montant"),
            text("statut").nn(),
            text("dateCreation").nn(),
            text("referenceOperateur"),
            texteVideParDefaut("utilisateurNom"),
            colonnesContexte(),
            colonnesAnnulation(),
            // Made by the project steps at every opening (SchemaProjectSteps).
            text("canalPaiement").nn().def("'QR'"),
            text("devise").nn().def("'FCFA'"),
            texteVideParDefaut("observation")),
        .index = {
            indexSimple("idx_paiements_electroniques_contexte", {
                "entrepriseId", "etablissementId", "dateCreation"}),
            indexSimple("idx_paiements_electroniques_reference_vente", {"venteReference"}),
            indexSimple("idx_paiements_electroniques_statut", {"statut"})}};
    // Several refunds can point to one payment, and they are deleted with it. The check on motif
    // trims first, so both '' and '   ' are refused. statut defaults to 'reussi', so a refund
    // still in progress has to be inserted as 'en_attente' explicitly.
    t << TableSchema{
        .nom = "remboursements_paiements", .etape = 33, .version = 36, .sousSysteme = 10,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("reference").nn().uniq(),
            integer("paiementElectroniqueId").nn().ref("paiements_electroniques", RegleSuppression::Cascade),
            text("paiementReference").nn(),
            reelPositif("montant"),
            text("type").nn().verifie(checkParmi("type", {"total", "partiel"})),
            text("motif").nn().verifie("TRIM(motif) <> ''"),
            text("statut").nn().def("'reussi'")
                .verifie(checkParmi("statut", {"en_attente", "reussi", "echoue"})),
            text("dateCreation").nn(),
            texteVideParDefaut("utilisateurNom"),
            text("referenceOperateur"),
            colonnesContexte()),
        .index = {
            indexSimple("idx_remboursements_paiements_contexte", {
                "entrepriseId", "etablissementId", "dateCreation"}),
            indexSimple("idx_remboursements_paiements_paiement", {"paiementReference"}),
            indexSimple("idx_remboursements_paiements_statut", {"statut"})}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
