/*
 * Builds the table descriptions for the cash subsystem and returns them as one list. Tables are
 * appended so that a referenced cash table comes before those that point to it: sessions, then
 * movements, then expenses and receipts. Default values are SQL text, which is why strings carry
 * inner quotes, as in "'ouverte'", while numbers such as "0" do not. The `statut` strings appear
 * in defaults, checks and a partial index, so renaming one means changing each of these together.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Cash register sessions, their movements, expenses and cash receipts.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> cashTables() {
    QList<TableSchema> t;
    // A row is one session, from opening to closing, not a physical register. The partial unique
    // index covers only rows whose `statut` is 'ouverte': context (1, 1) may hold fifty closed
    // sessions and one open one, but inserting a second open one fails. Closing a session takes it
    // out of the index and frees the place. `dateFermeture` and `fondCompte` accept null, so an
    // open session need not invent values for them.
    t << TableSchema{
        .nom = "caisses", .etape = 21, .version = 21, .sousSysteme = 7,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("dateOuverture").nn(),
            text("dateFermeture"),
            reelNonNegatifZeroParDefaut("fondInitial"),
            real("fondTheorique").nn().def("0"),
            real("fondCompte"),
            real("ecart").nn().def("0"),
            text("statut").nn().def("'ouverte'").verifie(checkParmi("statut", {"ouverte", "cloturee"})),
            text("devise").nn().def("'FCFA'"),
            colonnesUtilisateur("utilisateur", RegleSuppression::MettreANull),
            texteVideParDefaut("observation"),
            colonnesContexte()),
        .index = {
            indexSimple("idx_caisses_statut", {"statut"}),
            indexSimple("idx_caisses_contexte", {"entrepriseId", "etablissementId"}),
            indexSimple("idx_caisses_utilisateur_id", {"utilisateurId"}),
            indexSimple("idx_caisses_date_ouverture", {"dateOuverture"}),
            indexUnique("idx_caisses_ouverte_contexte", {
                "entrepriseId", "etablissementId"}, "statut = 'ouverte'")}};
    // Deleting a session deletes its movements by cascade, while deleting a user only empties the
    // link to that user. The amount is kept from going below zero, so the direction of a movement
    // cannot be read from its sign and has to come from `type`, which has no check on its values.
    // `soldeApres` has no lower bound in the table; code that must refuse a negative balance has
    // to do so before inserting.
    t << TableSchema{
        .nom = "mouvements_caisse", .etape = 21, .version = 21, .sousSysteme = 7,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("caisseId").nn().ref("caisses", RegleSuppression::Cascade),
            text("dateMouvement").nn(),
            text("type").nn(),
            reelNonNegatif("montant"),
            real("soldeApres").nn(),
            text("reference"),
            texteVideParDefaut("description"),
            texteVideParDefaut("origine"),
            colonnesUtilisateur("utilisateur", RegleSuppression::MettreANull),
            colonnesAnnulation(),
            colonnesContexte()),
        .index = {
            indexSimple("idx_mouvements_caisse_caisse", {"caisseId"}),
            indexSimple("idx_mouvements_caisse_date", {"dateMouvement"}),
            indexSimple("idx_mouvements_caisse_type", {"type"}),
            indexSimple("idx_mouvements_caisse_contexte", {"entrepriseId", "etablissementId"}),
            // Made by the project steps at every opening (SchemaProjectSteps).
            indexSimple("idx_mouvements_caisse_contexte_date", {"entrepriseId", "etablissementId", "dateMouvement"}),
            indexSimple("idx_mouvements_caisse_origine_reference", {"origine", "reference"})}};
    // Column names use underscores here, unlike the other cash tables, so a query copied from them
    // must say `entreprise_id` and not `entrepriseId`. The reference is unique over the whole
    // table: "D-1" used by enterprise 1 cannot be used again by enterprise 2. The session and
    // movement links accept null, so an expense can be stored without touching a cash session.
    t << TableSchema{
        .nom = "depenses", .etape = 22, .version = 22, .sousSysteme = 7,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("reference").nn().uniq(),
            text("categorie").nn(),
            reelPositif("montant"),
            text("description").nn(),
            texteVideParDefaut("beneficiaire"),
            text("mode_paiement").nn().def("'Espèces'"),
            text("date_depense").nn(),
            texteVideParDefaut("observation"),
            integer("caisse_id").ref("caisses"),
            integer("mouvement_caisse_id").ref("mouvements_caisse"),
            integer("utilisateur_id").ref("utilisateurs"),
            texteVideParDefaut("utilisateur_nom"),
            integer("entreprise_id").nn().ref("entreprises"),
            integer("etablissement_id").ref("etablissements"),
            text("statut").nn().def("'validee'"),
            text("date_creation").nn()),
        .index = {
            indexSimple("idx_depenses_date", {"date_depense"}),
            indexSimple("idx_depenses_categorie", {"categorie"}),
            indexSimple("idx_depenses_contexte", {"entreprise_id", "etablissement_id"}),
            // Made by the project steps at every opening (SchemaProjectSteps).
            indexSimple("idx_depenses_contexte_date", {"entreprise_id", "etablissement_id", "date_depense"})}};
    // `caisseId` and `sessionCaisseId` both point to `caisses`, but only the first is required.
    // The unique `mouvementCaisseId` lets a movement back at most one receipt; SQLite does not
    // count nulls as equal, so any number of receipts can still be without a movement. References
    // are unique within an enterprise and establishment, so "R-1" may exist once in each. The
    // validation and cancellation dates accept null because a new row starts as 'BROUILLON'.
    t << TableSchema{
        .nom = "recus_caisse", .etape = 31, .version = 32, .sousSysteme = 7,
        .colonnes = colonnes(
            idAutoIncrement(),
            colonnesContexteEtablissementObligatoire(),
            integer("caisseId").nn().ref("caisses"),
            integer("sessionCaisseId").ref("caisses"),
            integer("mouvementCaisseId").uniq().ref("mouvements_caisse"),
            text("reference").nn(),
            text("typeRecu").nn().verifie(checkParmi("typeRecu", {"ENTREE", "SORTIE"})),
            text("motif").nn(),
            texteVideParDefaut("description"),
            reelPositif("montant"),
            texteVideParDefaut("modePaiement"),
            texteVideParDefaut("nomRemettantOuBeneficiaire"),
            texteVideParDefaut("telephone"),
            texteVideParDefaut("numeroPiece"),
            texteVideParDefaut("observations"),
            text("statut").nn().def("'BROUILLON'")
                .verifie(checkParmi("statut", {"BROUILLON", "VALIDE", "ANNULE"})),
            text("dateCreation").nn(),
            text("dateValidation"),
            text("dateAnnulation"),
            colonnesUtilisateur("utilisateurCreation", RegleSuppression::MettreANull),
            colonnesUtilisateur("utilisateurValidation", RegleSuppression::MettreANull),
            colonnesUtilisateur("utilisateurAnnulation", RegleSuppression::MettreANull),
            texteVideParDefaut("motifAnnulation"),
            text("updatedAt").nn()),
        .index = {
            indexUnique("idx_recus_caisse_reference", {"entrepriseId", "etablissementId", "reference"}),
            indexSimple("idx_recus_caisse_contexte_date", {
                "entrepriseId", "etablissementId", "dateCreation"}),
            indexSimple("idx_recus_caisse_caisse", {"caisseId", "sessionCaisseId"}),
            indexSimple("idx_recus_caisse_type_statut", {"typeRecu", "statut"}),
            indexSimple("idx_recus_caisse_validation", {"dateValidation"})}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
