#include "core/schema/schema_builders.h"
#include "core/schema/subsystem_tables.h"

namespace zelvan::schema {

// The settings store, the enterprises and their establishments.
// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> coreTables() {
    QList<TableSchema> t;
    t << TableSchema{
        .nom = "parametres", .etape = 10, .version = 10, .sousSysteme = 1,
        .colonnes = colonnes(
            text("cle").cle().nn(),
            text("valeur").nn(),
            text("dateModification").nn())};
    t << TableSchema{
        .nom = "entreprises", .etape = 17, .version = 18, .sousSysteme = 1,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("uuid").nn().uniq(),
            texteVideParDefaut("raisonSociale"),
            texteVideParDefaut("nomCommercial"),
            texteVideParDefaut("niu"),
            texteVideParDefaut("rccm"),
            texteVideParDefaut("telephone"),
            texteVideParDefaut("email"),
            texteVideParDefaut("siteWeb"),
            texteVideParDefaut("adresse"),
            texteVideParDefaut("ville"),
            text("pays").nn().def("'Cameroun'"),
            text("devise").nn().def("'FCFA'"),
            text("fuseauHoraire").nn().def("'Africa/Douala'"),
            texteVideParDefaut("logoPath"),
            integer("actif").nn().def("1"),
            text("dateCreation").nn(),
            text("dateModification").nn())};
    t << TableSchema{
        .nom = "etablissements", .etape = 17, .version = 18, .sousSysteme = 1,
        .colonnes = colonnes(
            idAutoIncrement(),
            text("uuid").nn().uniq(),
            integer("entrepriseId").nn().ref("entreprises"),
            text("code").nn(),
            text("nom").nn(),
            texteVideParDefaut("adresse"),
            texteVideParDefaut("telephone"),
            texteVideParDefaut("email"),
            texteVideParDefaut("responsable"),
            integer("principal").nn().def("0"),
            integer("actif").nn().def("1"),
            text("dateCreation").nn(),
            text("dateModification").nn()),
        .uniques = {{"entrepriseId", "code"}},
        .index = {
            indexSimple("idx_etablissements_entreprise_id", {"entrepriseId"})}};
    // The last number handed out per reference series, so that a number once given is never
    // given again, also when the row that carried it is deleted. Made by a project step.
    t << TableSchema{
        .nom = "compteurs_references", .etape = 50, .version = 49, .sousSysteme = 1,
        .colonnes = colonnes(
            text("serie").cle(),
            integer("dernierNumero").nn())};
    // The proof a write of money leaves in its own transaction (a sale's, a purchase's, a
    // payment's reference), until its outcome is known: a row found at start names a stored
    // write whose process died before it said so. Made by a project step.
    t << TableSchema{
        .nom = "tentatives_enregistrees", .etape = 50, .version = 49, .sousSysteme = 1,
        .colonnes = colonnes(
            text("cle").cle().nn(),
            text("operation").nn(),
            real("total").nn(),
            integer("articles").nn())};
    return t;
}
// clang-format on

} // namespace zelvan::schema
