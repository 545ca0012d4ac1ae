#include "jet/table_sql.h"

#include "data/statement_text.h"

namespace jet {

using data::quoteIdentifier;
using data::SqlDialect;

namespace {

// A name of the file in a statement. PostgreSQL keeps a quoted name's case, and then the
// program's own statements, which name tables and columns unquoted, would not find it: there
// names are created in lower case, as PostgreSQL folds unquoted ones.
QString sqlName(const QString& name, SqlDialect dialect)
{
    return quoteIdentifier(dialect == SqlDialect::PostgreSQL ? name.toLower() : name);
}

const Index* primaryKeyOf(const Table& table)
{
    for (const Index& index : table.indexes)
        if (index.primaryKey)
            return &index;
    return nullptr;
}

bool isWholeNumber(ColumnType type)
{
    return type == ColumnType::Byte || type == ColumnType::Integer || type == ColumnType::Long;
}

// The column that becomes SQLite's row number: the one whole-number column of the key, as in
// the tables the program creates itself.
const Column* rowNumberColumn(const Table& table)
{
    const Index* key = primaryKeyOf(table);
    if (!key || key->columns.size() != 1)
        return nullptr;
    for (const Column& c : table.columns)
        if (c.name == key->columns.first() && isWholeNumber(c.type))
            return &c;
    return nullptr;
}

// What follows the type: the key, the autonumber, whether a value is required.
QString constraintsOf(const Column& c, const Column* rowNumber, SqlDialect dialect)
{
    if (dialect == SqlDialect::Sqlite && &c == rowNumber) // an autonumber one counts on from the highest number used
        return c.autonumber ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
    if (c.type == ColumnType::Boolean) // a yes/no column is never null in Jet
        return dialect == SqlDialect::PostgreSQL ? QStringLiteral(" NOT NULL DEFAULT FALSE") : QStringLiteral(" NOT NULL DEFAULT 0");
    return c.required ? QStringLiteral(" NOT NULL") : QString();
}

} // namespace

QString columnType(const Column& c, SqlDialect dialect)
{
    const bool pg = dialect == SqlDialect::PostgreSQL;
    const bool mssql = dialect == SqlDialect::SqlServer;
    switch (c.type) {
    case ColumnType::Text: return (mssql ? QStringLiteral("NVARCHAR(%1)") : QStringLiteral("VARCHAR(%1)")).arg(c.size);
    case ColumnType::Memo: return mssql ? QStringLiteral("NVARCHAR(MAX)") : QStringLiteral("TEXT");
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
        if (c.autonumber && pg)
            return QStringLiteral("SERIAL");
        if (c.autonumber && mssql)
            return QStringLiteral("INTEGER IDENTITY(1,1)");
        return QStringLiteral("INTEGER");
    // Money is read as floating point throughout the program: the double nearest its value.
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::Currency:
    case ColumnType::Decimal: return pg ? QStringLiteral("DOUBLE PRECISION") : mssql ? QStringLiteral("FLOAT") : QStringLiteral("REAL");
    case ColumnType::Boolean: return mssql ? QStringLiteral("BIT") : QStringLiteral("BOOLEAN");
    case ColumnType::DateTime: return pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
    case ColumnType::Guid: return mssql ? QStringLiteral("NVARCHAR(38)") : QStringLiteral("VARCHAR(38)");
    case ColumnType::Binary:
    case ColumnType::Ole: break;
    }
    return pg ? QStringLiteral("BYTEA") : mssql ? QStringLiteral("VARBINARY(MAX)") : QStringLiteral("BLOB");
}

QString createTableSql(const Table& table, SqlDialect dialect)
{
    const Column* rowNumber = rowNumberColumn(table);
    QStringList parts;
    for (const Column& c : table.columns)
        parts.append(sqlName(c.name, dialect) + QLatin1Char(' ') + columnType(c, dialect) + constraintsOf(c, rowNumber, dialect));
    const Index* key = primaryKeyOf(table);
    if (key && !(dialect == SqlDialect::Sqlite && rowNumber)) {
        QStringList names;
        for (const QString& n : key->columns)
            names.append(sqlName(n, dialect));
        parts.append(QStringLiteral("PRIMARY KEY (%1)").arg(names.join(QStringLiteral(", "))));
    }
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(sqlName(table.name, dialect), parts.join(QStringLiteral(",\n  ")));
}

QString createIndexSql(const Table& table, const Index& index, SqlDialect dialect)
{
    if (index.primaryKey)
        return {};
    QStringList names;
    for (const QString& n : index.columns)
        names.append(sqlName(n, dialect));
    // Index names are the file's own per table; in SQLite and PostgreSQL they share one name space.
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), sqlName(table.name + QLatin1Char('_') + index.name, dialect),
             sqlName(table.name, dialect), names.join(QStringLiteral(", ")));
}

QString insertSql(const Table& table)
{
    QStringList names, marks;
    for (const Column& c : table.columns) {
        names.append(quoteIdentifier(c.name));
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoteIdentifier(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

} // namespace jet
