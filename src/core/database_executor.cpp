/*
 * Turns table names, value maps and query options into SQL text plus a list of bound arguments,
 * then hands both to the raw calls, which do the actual work. Identifiers are quoted and values
 * travel as `?` arguments, while `where` and `orderBy` enter the text as given. In each statement
 * the arguments must follow the order of their placeholders. The last helpers read through
 * `rawQuery` and reduce its rows to one value, one row or a yes/no.
 */
#include "core/database_executor.h"

namespace zelvan {

namespace {
// An embedded quote is doubled, so a"b becomes "a""b" and stays one identifier.
QString quoted(const QString& identifier) {
    QString copy = identifier;
    copy.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + copy + QLatin1Char('"');
}

// Gives the same text as `quoted`, but written straight into the caller's buffer; a copy is made
// only when the name holds a quote.
void appendQuoted(QString& sql, const QString& identifier) {
    sql += QLatin1Char('"');
    if (identifier.contains(QLatin1Char('"'))) {
        QString copy = identifier;
        sql += copy.replace(QLatin1Char('"'), QLatin1String("\"\""));
    } else {
        sql += identifier;
    }
    sql += QLatin1Char('"');
}
} // namespace

SqlRows DatabaseExecutor::query(const QString& table, const QueryOptions& options) {
    QString sql = options.distinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT ");
    if (options.columns.isEmpty()) {
        sql += QLatin1Char('*');
    } else {
        QStringList cols;
        // Each entry is quoted as a column name, so an expression cannot be passed here.
        for (const auto& c : options.columns) {
            cols << quoted(c);
        }
        sql += cols.join(QStringLiteral(", "));
    }
    sql += QStringLiteral(" FROM ") + quoted(table);
    if (!options.where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + options.where;
    }
    if (!options.orderBy.isEmpty()) {
        sql += QStringLiteral(" ORDER BY ") + options.orderBy;
    }
    // Limit and offset come after the where arguments, as in the text: `a = ?` with 5, limit 10
    // and offset 20 binds 5, 10, 20.
    QVariantList args = options.whereArgs;
    if (options.limit) {
        sql += QStringLiteral(" LIMIT ?");
        args << *options.limit;
    }
    if (options.offset) {
        // SQLite accepts OFFSET only after a LIMIT; a negative limit means no bound.
        if (!options.limit) {
            sql += QStringLiteral(" LIMIT -1");
        }
        sql += QStringLiteral(" OFFSET ?");
        args << *options.offset;
    }
    return rawQuery(sql, args);
}

qint64 DatabaseExecutor::insert(const QString& table, const QVariantMap& values, ConflictAlgorithm conflict) {
    QString verb = QStringLiteral("INSERT");
    if (conflict == ConflictAlgorithm::Ignore) {
        verb = QStringLiteral("INSERT OR IGNORE");
    } else if (conflict == ConflictAlgorithm::Replace) {
        verb = QStringLiteral("INSERT OR REPLACE");
    }
    // An empty column list is not valid SQL; this form fills the row from the column defaults.
    if (values.isEmpty()) {
        return rawInsert(verb + QStringLiteral(" INTO ") + quoted(table) + QStringLiteral(" DEFAULT VALUES"));
    }
    // Built in one buffer: a writer of many rows (sale lines, their lots and movements)
    // builds this text once per row.
    QString sql;
    // Only a size estimate: a 5-letter table and 3 columns reserve 32 + 5 + 84 = 121 characters,
    // and longer names simply make the buffer grow.
    sql.reserve(32 + table.size() + 28 * static_cast<qsizetype>(values.size()));
    sql += verb;
    sql += QLatin1String(" INTO ");
    appendQuoted(sql, table);
    sql += QLatin1String(" (");
    QVariantList args;
    args.reserve(values.size());
    // The map iterates in key order, so the same set of columns gives the same text, which a
    // statement cache keyed by text can reuse. Names and arguments are gathered in one pass, which
    // keeps them paired.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it != values.cbegin()) {
            sql += QLatin1String(", ");
        }
        appendQuoted(sql, it.key());
        args << it.value();
    }
    sql += QLatin1String(") VALUES (");
    for (qsizetype i = 0; i < args.size(); ++i) {
        sql += i == 0 ? QLatin1String("?") : QLatin1String(", ?");
    }
    sql += QLatin1Char(')');
    return rawInsert(sql, args);
}

int DatabaseExecutor::update(const QString& table, const QVariantMap& values, const QString& where,
                             const QVariantList& whereArgs) {
    // With nothing to set, the SET clause would be invalid SQL, so no statement is run.
    if (values.isEmpty()) {
        return 0;
    }
    QStringList sets;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << quoted(it.key()) + QStringLiteral(" = ?");
        args << it.value();
    }
    QString sql =
        QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    // An empty `where` updates every row of the table.
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where;
    }
    // The SET placeholders come first in the text: two values and `id = ?` with 7 bind the two
    // values, then 7.
    args << whereArgs;
    return rawUpdate(sql, args);
}

int DatabaseExecutor::remove(const QString& table, const QString& where, const QVariantList& whereArgs) {
    QString sql = QStringLiteral("DELETE FROM ") + quoted(table);
    // An empty `where` deletes every row.
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where;
    }
    return rawDelete(sql, whereArgs);
}

// `nullopt` means that no value came back; a count of 0 is returned as a present 0.
std::optional<QVariant> DatabaseExecutor::scalar(const QString& sql, const QVariantList& arguments) {
    const auto rows = rawQuery(sql, arguments);
    if (rows.isEmpty() || rows.first().isEmpty()) {
        return std::nullopt;
    }
    // Column order is lost in a map; a scalar query has one column.
    return rows.first().first();
}

// The whole result is fetched before its first row is kept, so a query matching many rows gains
// from its own LIMIT 1.
std::optional<SqlRow> DatabaseExecutor::firstRow(const QString& sql, const QVariantList& arguments) {
    const auto rows = rawQuery(sql, arguments);
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.first();
}

bool DatabaseExecutor::hasColumn(const QString& table, const QString& column) {
    const auto rows = rawQuery(QStringLiteral("PRAGMA table_info(") + quoted(table) + QLatin1Char(')'));
    for (const auto& row : rows) {
        if (row.value(QStringLiteral("name")).toString() == column) {
            return true;
        }
    }
    return false;
}

bool DatabaseExecutor::hasTable(const QString& table) {
    // Here the name is compared as a value, so it is bound and not quoted. Views do not count as
    // tables.
    return !rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
                     {table})
                .isEmpty();
}

} // namespace zelvan
