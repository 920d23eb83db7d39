#pragma once

#include "core/schema_catalogue.h"

#include <QList>

// The tables of the schema catalogue, one list per subsystem that owns their rows. Each
// list keeps its tables in creation-step order; SchemaCatalogue joins them in step order.
// They live in core, beside the catalogue, because the creation steps make every table of
// the schema, those of subsystems built later included.
namespace zelvan::schema {

QList<TableSchema> coreTables();
QList<TableSchema> securityTables();
QList<TableSchema> catalogueTables();
QList<TableSchema> stockTables();
QList<TableSchema> salesTables();
QList<TableSchema> cashTables();
QList<TableSchema> customersTables();
QList<TableSchema> paymentsTables();
QList<TableSchema> purchasingTables();
QList<TableSchema> purchaseDocumentsTables();
QList<TableSchema> supplierAccountsTables();
QList<TableSchema> inventoryTables();
QList<TableSchema> syncTables();

} // namespace zelvan::schema
