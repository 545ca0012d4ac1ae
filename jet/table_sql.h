#pragma once

#include "data/provider.h"
#include "jet/jet_table.h"

#include <QString>

namespace jet {

// A Jet table in the SQL of a business database, as the database keeps its own tables: column
// types that the data layer reads back as the same kinds, the primary key, required columns,
// autonumbers that go on counting after the highest number copied.

QString columnType(const Column& column, data::SqlDialect dialect);
QString createTableSql(const Table& table, data::SqlDialect dialect);
QString createIndexSql(const Table& table, const Index& index, data::SqlDialect dialect); // empty for the primary key
QString insertSql(const Table& table);

} // namespace jet
