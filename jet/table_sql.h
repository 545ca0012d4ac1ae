#pragma once

#include "jet/jet_table.h"

#include <QString>

namespace jet {

// The SQLite form of a Jet table, as the business database keeps its own tables: the column
// types that the data layer reads back as the same kinds, the primary key, required columns.

QString quotedName(const QString& name); // "name", quotes doubled: blanks and reserved words stay
QString sqliteType(const Column& column);
QString createTableSql(const Table& table);
QString createIndexSql(const Table& table, const Index& index); // empty for the primary key
QString insertSql(const Table& table);

} // namespace jet
