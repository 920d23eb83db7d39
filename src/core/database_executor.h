#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace zelvan {

using SqlRow = QVariantMap;
using SqlRows = QList<QVariantMap>;

// What an insert does when the row collides with a unique key.
enum class ConflictAlgorithm { None, Ignore, Replace };

struct QueryOptions {
    QStringList columns; // empty: every column
    QString where;       // without the WHERE keyword; values as "?"
    QVariantList whereArgs;
    QString orderBy; // without the ORDER BY keywords
    std::optional<int> limit;
    std::optional<int> offset;
    bool distinct = false;
};

// One row of a statement being stepped, read by column position; valid only while the
// visitor that receives it runs.
class SqlRowView {
public:
    virtual ~SqlRowView() = default;
    virtual int columnCount() const = 0;
    // qlonglong, double, QString, QByteArray or a null QVariant, as `rawQuery` gives them.
    virtual QVariant value(int column) const = 0;
    // The same value read straight into the type the reader wants, with SQLite's own
    // conversions (a REAL made integer is truncated, NULL gives 0 or the empty text).
    virtual bool isNull(int column) const { return value(column).isNull(); }
    virtual qint64 integer(int column) const { return value(column).toLongLong(); }
    virtual double real(int column) const { return value(column).toDouble(); }
    virtual QString text(int column) const { return value(column).toString(); }
    // The column's text as its UTF-8 bytes, without a copy: valid while the visitor runs.
    virtual QByteArrayView utf8(int column) const = 0;
};

// A mark of the state of a connection's data. Two equal marks mean that no row changed in
// between, neither through that connection nor through a commit of any other one.
struct DataVersion {
    quint64 connection = 0;
    quint32 file = 0;
    qint64 changes = 0;
    bool operator==(const DataVersion&) const = default;
};

// What both the connection and an open transaction offer. Values are bound with "?";
// table and column names given here come from the program's schema, never from input.
// Values read back are qlonglong, double, QString, QByteArray or a null QVariant.
class DatabaseExecutor {
public:
    virtual ~DatabaseExecutor() = default;

    virtual void execute(const QString& sql, const QVariantList& arguments = {}) = 0;
    virtual SqlRows rawQuery(const QString& sql, const QVariantList& arguments = {}) = 0;
    // Hands each row to `visitor` as it is stepped, without building a map per row: for
    // readers of many rows (journal pages) where the map would cost more than the query.
    virtual void rawQueryEach(const QString& sql, const QVariantList& arguments,
                              const std::function<void(const SqlRowView&)>& visitor) = 0;
    // The new row id, or 0 when no row was inserted (an ignore rule skipped it).
    virtual qint64 rawInsert(const QString& sql, const QVariantList& arguments = {}) = 0;
    // The number of rows changed.
    virtual int rawUpdate(const QString& sql, const QVariantList& arguments = {}) = 0;
    int rawDelete(const QString& sql, const QVariantList& arguments = {}) {
        return rawUpdate(sql, arguments);
    }

    // The current mark, or nothing when this executor cannot give one (an open transaction
    // gives none: what it changed may still be rolled back). Another connection's commit
    // shows once this connection has begun a read after it.
    virtual std::optional<DataVersion> dataVersion() { return std::nullopt; }

    SqlRows query(const QString& table, const QueryOptions& options = {});
    qint64 insert(const QString& table, const QVariantMap& values,
                  ConflictAlgorithm conflict = ConflictAlgorithm::None);
    int update(const QString& table, const QVariantMap& values, const QString& where = {},
               const QVariantList& whereArgs = {});
    int remove(const QString& table, const QString& where = {}, const QVariantList& whereArgs = {});

    // The first column of the first row, or nothing when the query returns no row.
    std::optional<QVariant> scalar(const QString& sql, const QVariantList& arguments = {});
    // The first row, or nothing.
    std::optional<SqlRow> firstRow(const QString& sql, const QVariantList& arguments = {});
    // True when "PRAGMA table_info(" lists the column (the guard before every column addition).
    bool hasColumn(const QString& table, const QString& column);
    bool hasTable(const QString& table);
};

} // namespace zelvan
