/*
 * Joins the table descriptions of the subsystems into one ordered, read-only list and writes the
 * SQL for them. The first lookup builds that list: it gives each index the name of its table and
 * sorts the tables by step. Later lookups scan the same list by exact name and, for an unknown
 * one, return null or throw. The SQL comes from the descriptions themselves: a table's CREATE
 * statement calls definition() on each column it keeps.
 */
#include "core/schema_catalogue.h"

#include "core/schema/subsystem_tables.h"
#include "core/zelvan_exception.h"

#include <algorithm>

namespace zelvan {

QString ColonneSchema::definition() const {
    // The key comes first because SQLite takes AUTOINCREMENT only straight after PRIMARY KEY on an
    // INTEGER column. The other parts appear only when set: type INTEGER with nonNul and defaut
    // "0" gives "INTEGER NOT NULL DEFAULT 0".
    QString sql = type;
    if (cleAutoIncrement)
        sql += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    if (clePrimaire)
        sql += QStringLiteral(" PRIMARY KEY");
    if (nonNul)
        sql += QStringLiteral(" NOT NULL");
    if (unique)
        sql += QStringLiteral(" UNIQUE");
    // The default is spliced in as it stands, so a text value must carry its own SQL quotes.
    if (defaut)
        sql += QStringLiteral(" DEFAULT ") + *defaut;
    if (!check.isEmpty())
        sql += QStringLiteral(" CHECK(%1)").arg(check);
    // suppression counts only beside a reference, and Aucune adds no ON DELETE clause.
    if (!reference.isEmpty()) {
        sql += QStringLiteral(" REFERENCES %1(id)").arg(reference);
        if (suppression == RegleSuppression::Cascade)
            sql += QStringLiteral(" ON DELETE CASCADE");
        else if (suppression == RegleSuppression::MettreANull)
            sql += QStringLiteral(" ON DELETE SET NULL");
    }
    return sql;
}

QString IndexSchema::instruction() const {
    QString sql = QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3(%4)")
                      .arg(unique ? QStringLiteral("UNIQUE ") : QString(), nom, table,
                           colonnes.join(QStringLiteral(", ")));
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql;
}

const ColonneSchema* TableSchema::colonne(const QString& nomColonne) const {
    for (const auto& c : colonnes)
        if (c.nom == nomColonne)
            return &c;
    return nullptr;
}

QStringList TableSchema::nomsColonnes() const {
    QStringList noms;
    for (const auto& c : colonnes)
        noms << c.nom;
    return noms;
}

QString TableSchema::instructionCreation(bool siAbsente) const {
    QStringList parties;
    // Columns with a later step are left out here because ALTER TABLE adds them afterwards;
    // nomsColonnes() still lists them.
    for (const auto& c : colonnes)
        if (c.etapeAjout == 0)
            parties << c.nom + QLatin1Char(' ') + c.definition();
    if (!clePrimaire.isEmpty())
        parties << QStringLiteral("PRIMARY KEY (%1)").arg(clePrimaire.join(QStringLiteral(", ")));
    for (const auto& u : uniques)
        parties << QStringLiteral("UNIQUE (%1)").arg(u.join(QStringLiteral(", ")));
    for (const auto& c : checks)
        parties << QStringLiteral("CHECK (%1)").arg(c);
    return QStringLiteral("CREATE TABLE %1%2 (\n  %3\n)")
        .arg(siAbsente ? QStringLiteral("IF NOT EXISTS ") : QString(), nom,
             parties.join(QStringLiteral(",\n  ")));
}

namespace {

// The subsystems' tables joined in creation-step order; tables of one step keep the order
// of their subsystem's list.
QList<TableSchema> construire() {
    QList<TableSchema> t;
    for (auto&& tablesDuSousSysteme :
         {schema::coreTables(), schema::securityTables(), schema::catalogueTables(), schema::stockTables(),
          schema::salesTables(), schema::cashTables(), schema::customersTables(), schema::paymentsTables(),
          schema::purchasingTables(), schema::purchaseDocumentsTables(), schema::supplierAccountsTables(),
          schema::inventoryTables(), schema::syncTables()})
        t << tablesDuSousSysteme;
    // An index is on the table that lists it.
    for (auto& table : t)
        for (auto& index : table.index)
            index.table = table.nom;
    // A plain std::sort could swap tables that share a step.
    std::stable_sort(t.begin(), t.end(),
                     [](const TableSchema& a, const TableSchema& b) { return a.etape < b.etape; });
    return t;
}

} // namespace

const QList<TableSchema>& SchemaCatalogue::tables() {
    // Built once on first use and constant afterwards, so the pointers and references handed out
    // stay valid while the program runs.
    static const QList<TableSchema> catalogue = construire();
    return catalogue;
}

const TableSchema* SchemaCatalogue::table(const QString& nom) {
    for (const auto& t : tables())
        if (t.nom == nom)
            return &t;
    return nullptr;
}

const IndexSchema* SchemaCatalogue::index(const QString& nom) {
    for (const auto& t : tables())
        for (const auto& i : t.index)
            if (i.nom == nom)
                return &i;
    return nullptr;
}

const TableSchema& SchemaCatalogue::exigerTable(const QString& nom) {
    if (const auto* t = table(nom))
        return *t;
    throw StateError(QStringLiteral("Table inconnue du schéma : %1").arg(nom));
}

const IndexSchema& SchemaCatalogue::exigerIndex(const QString& nom) {
    if (const auto* i = index(nom))
        return *i;
    throw StateError(QStringLiteral("Index inconnu du schéma : %1").arg(nom));
}

const ColonneSchema& SchemaCatalogue::exigerColonne(const QString& table, const QString& colonne) {
    // An unknown table already throws inside exigerTable(), so the message below is about a column
    // missing from a known table.
    if (const auto* c = exigerTable(table).colonne(colonne))
        return *c;
    throw StateError(QStringLiteral("Colonne inconnue du schéma : %1.%2").arg(table, colonne));
}

} // namespace zelvan
