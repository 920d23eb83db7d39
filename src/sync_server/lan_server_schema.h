#pragma once

#include "core/schema_catalogue.h"

#include <QList>

namespace zelvan {

// The tables of the principal device's server database, one column a line: the
// synchronisation server's state first, then the security tables of the pairing. The store and
// the security service take every table and column name from here.
class LanServerSchema {
public:
    static constexpr int version = 5;

    static const QList<TableSchema>& syncTables();
    static const QList<TableSchema>& securityTables();
    // Every table, in creation order.
    static QList<TableSchema> tables();
    // The four indexes, in creation order.
    static QList<IndexSchema> indexes();
    // The creation statement of a table, its foreign keys of two columns included.
    static QString createStatement(const TableSchema& table);
};

} // namespace zelvan
