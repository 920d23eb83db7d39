#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

// What happens to a referencing row when the referenced row is deleted.
enum class RegleSuppression { Aucune, Cascade, MettreANull };

// One column as a database at the current version has it.
struct ColonneSchema {
    QString nom;
    QString type; // INTEGER, TEXT, REAL
    bool nonNul = false;
    std::optional<QString> defaut; // SQL literal: 0, 'VALIDE', ''
    QString check;                 // CHECK expression on this column, without CHECK( )
    bool cleAutoIncrement = false; // INTEGER PRIMARY KEY AUTOINCREMENT
    bool clePrimaire = false;      // single-column key that is not an autoincrement
    bool unique = false;           // UNIQUE written on the column
    QString reference;             // referenced table (its `id`), empty when none
    RegleSuppression suppression = RegleSuppression::Aucune;
    // 0: part of the table's creation statement. Otherwise the creation step that adds
    // it afterwards with ALTER TABLE (the context columns, the half-unit twins, ...).
    int etapeAjout = 0;

    ColonneSchema& nn() {
        nonNul = true;
        return *this;
    }
    ColonneSchema& def(const QString& literal) {
        defaut = literal;
        return *this;
    }
    ColonneSchema& verifie(const QString& expression) {
        check = expression;
        return *this;
    }
    ColonneSchema& uniq() {
        unique = true;
        return *this;
    }
    ColonneSchema& cle() {
        clePrimaire = true;
        return *this;
    }
    ColonneSchema& ref(const QString& table, RegleSuppression regle = RegleSuppression::Aucune) {
        reference = table;
        suppression = regle;
        return *this;
    }
    ColonneSchema& ajouteeA(int etape) {
        etapeAjout = etape;
        return *this;
    }

    // The definition after the column name, as CREATE TABLE and ALTER TABLE take it.
    QString definition() const;
};

// A named index. Columns may end in " DESC".
struct IndexSchema {
    QString nom;
    QString table;
    QStringList colonnes;
    bool unique = false;
    QString condition; // partial index: the WHERE expression, empty for a full index

    QString instruction() const; // CREATE [UNIQUE] INDEX IF NOT EXISTS ...
};

// One table: its columns in the order a new database has them, its table constraints
// and its named indexes. Every member has a default, so that a table names only what it has.
struct TableSchema {
    QString nom;
    int etape = 0;       // creation step that makes it
    int version = 0;     // schema version that introduced it
    int sousSysteme = 0; // subsystem that owns its rows
    QList<ColonneSchema> colonnes{};
    QStringList clePrimaire{};    // composite primary key, empty otherwise
    QList<QStringList> uniques{}; // UNIQUE(...) constraints of several columns
    QStringList checks{};         // table-level CHECK expressions
    QList<IndexSchema> index{};

    const ColonneSchema* colonne(const QString& nomColonne) const;
    QStringList nomsColonnes() const;
    // CREATE TABLE [IF NOT EXISTS] with the columns of the creation statement only.
    QString instructionCreation(bool siAbsente) const;
};

// The schema of a database at the current version: every table with its columns,
// keys, references, checks and indexes. The creation steps generate their statements
// from it, services take table and column names from it, and tests compare it with
// what SQLite reports. Each subsystem's tables are listed in its own file of core/schema/.
class SchemaCatalogue {
public:
    static const QList<TableSchema>& tables();
    // Nothing when the name is not a table of the schema.
    static const TableSchema* table(const QString& nom);
    static const IndexSchema* index(const QString& nom);
    // Throws StateError for a name outside the schema: identifiers spliced into SQL
    // always come from here.
    static const TableSchema& exigerTable(const QString& nom);
    static const IndexSchema& exigerIndex(const QString& nom);
    static const ColonneSchema& exigerColonne(const QString& table, const QString& colonne);
};

} // namespace zelvan
