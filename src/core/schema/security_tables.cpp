/*
 * Describes who may do what, and the record of what was done. An account points to one role, and a
 * role reaches its permissions through a link table, so changing a role's grants affects all its
 * accounts without touching their rows. A second link table attaches accounts to establishments,
 * beside the one named in the account itself. The journal keeps the author's name next to the id,
 * so an entry stays readable once the account is deleted.
 */
#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// Roles, the permission catalogue, their grants, user accounts and the audit journal.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> securityTables() {
    QList<TableSchema> t;
    // A NULL `entrepriseId` marks a role shared by all enterprises. SQLite treats NULLs as
    // distinct in a unique index, so one index on (entrepriseId, code) would accept two global
    // roles with the same code. The two partial indexes divide the rows: global codes are unique
    // among themselves, the others within their enterprise.
    t << TableSchema{
        .nom = "roles", .etape = 18, .version = 19, .sousSysteme = 2,
        .colonnes = colonnes(
            idAutoIncrement(),
            integer("entrepriseId").ref("entreprises"),
            text("code").nn(),
            text("nom").nn(),
            text("description"),
            booleen("systeme", 0),
            booleen("actif", 1),
            text("dateCreation").nn()),
        .index = {
            indexUnique("idx_roles_code_global", {"code"}, "entrepriseId IS NULL"),
            indexUnique("idx_roles_entreprise_code", {"entrepriseId", "code"}, "entrepriseId IS NOT NULL"),
            indexSimple("idx_roles_entreprise_id", {"entrepriseId"}),
            indexSimple("idx_roles_actif", {"actif"})}};
    // Grants hold the integer id, so rewording a description or module leaves them intact.
    t << TableSchema{
        .nom = "permissions", .etape = 18, .version = 19, .sousSysteme = 2,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("code").nn().uniq(),
            text("module").nn(),
            text("action").nn(),
            text("description")),
        .index = {
            indexUnique("idx_permissions_code", {"code"})}};
    // The pair is the key, so a permission is granted at most once to a role. That key starts with
    // `roleId` and serves lookups by role; the index on `permissionId` serves the opposite
    // direction, including the cascade when a permission is deleted.
    t << TableSchema{
        .nom = "role_permissions", .etape = 18, .version = 19, .sousSysteme = 2,
        .colonnes = colonnes(
            integer("roleId").nn().ref("roles", RegleSuppression::Cascade),
            integer("permissionId").nn().ref("permissions", RegleSuppression::Cascade)),
        .clePrimaire = {"roleId", "permissionId"},
        .index = {
            indexSimple("idx_role_permissions_permission_id", {"permissionId"})}};
    // The normalised name is what makes a login unique, within one enterprise: two enterprises can
    // both have "ana". The check compares the value with its own trimmed lower-case form, so "ana"
    // passes while "Ana" and " ana" are refused; the writer must normalise before inserting. An
    // account inserted without `doitChangerMotDePasse` gets 1.
    t << TableSchema{
        .nom = "utilisateurs", .etape = 18, .version = 19, .sousSysteme = 2,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("uuid").nn().uniq(),
            colonnesContexte(),
            text("nomComplet").nn(),
            text("nomUtilisateur").nn(),
            text("nomUtilisateurNormalise").nn()
                .verifie("nomUtilisateurNormalise = LOWER(TRIM(nomUtilisateurNormalise))"),
            text("motDePasseHash").nn(),
            text("motDePasseSalt").nn(),
            integer("roleId").nn().ref("roles"),
            booleen("actif", 1),
            booleen("doitChangerMotDePasse", 1),
            text("dateCreation").nn(),
            text("dateModification"),
            text("derniereConnexion")),
        .uniques = {{"entrepriseId", "nomUtilisateurNormalise"}},
        .index = {
            indexSimple("idx_utilisateurs_entreprise_id", {"entrepriseId"}),
            indexSimple("idx_utilisateurs_etablissement_id", {"etablissementId"}),
            indexSimple("idx_utilisateurs_nom_normalise", {"nomUtilisateurNormalise"}),
            indexSimple("idx_utilisateurs_role_id", {"roleId"}),
            indexSimple("idx_utilisateurs_actif", {"actif"}),
            // Made by step 19 with the replicated security state.
            indexUnique("idx_utilisateurs_entreprise_uuid", {"entrepriseId", "uuid"})}};
    // Links go with the account, by the cascade on `utilisateurId`.
    t << TableSchema{
        .nom = "utilisateur_etablissements", .etape = 18, .version = 19, .sousSysteme = 2,
        .colonnes = colonnes(
            integer("utilisateurId").nn().ref("utilisateurs", RegleSuppression::Cascade),
            integer("etablissementId").nn().ref("etablissements")),
        .clePrimaire = {"utilisateurId", "etablissementId"},
        .index = {
            indexSimple("idx_utilisateur_etablissements_etablissement", {"etablissementId"})}};
    // `entiteType` and `entiteId` name the affected row without a foreign key, so an entry can
    // outlast it. The date index takes "dateHeure DESC" as its last term, which suits reading a
    // context's newest entries first.
    t << TableSchema{
        .nom = "journal_audit", .etape = 20, .version = 20, .sousSysteme = 2,
        .colonnes = colonnes(
            idAutoIncrement(),
            colonnesContexte(),
            colonnesUtilisateur("utilisateur", RegleSuppression::MettreANull),
            text("action").nn(),
            text("module").nn(),
            text("entiteType"),
            integer("entiteId"),
            texteVideParDefaut("description"),
            text("dateHeure").nn(),
            text("anciennesValeurs"),
            text("nouvellesValeurs")),
        .index = {
            indexSimple("idx_journal_audit_contexte_date", {
                "entrepriseId", "etablissementId", "dateHeure DESC"}),
            indexSimple("idx_journal_audit_utilisateur", {"utilisateurId"}),
            indexSimple("idx_journal_audit_module_action", {"module", "action"})}};
    return t;
}
// clang-format on

} // namespace zelvan::schema
