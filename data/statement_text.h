#pragma once

#include <QString>
#include <QStringList>

namespace data {

// A name quoted for use as an identifier in a statement.
QString quoteIdentifier(const QString& name);

// The names of the ":name" parameters of a statement, each once (without regard to case), in
// order of first use.
QStringList parameterNames(const QString& statement);

// Rewrites ":name" parameters to positional '?' and returns the names in order of use.
QString positionalStatement(const QString& statement, QStringList* namesInOrder);

// The table a plain single-table select reads from, or empty.
QString selectedTable(const QString& statement);

} // namespace data
