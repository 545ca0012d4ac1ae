#include "jet/sqlite_schema.h"

namespace jet {

namespace {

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

} // namespace

QString quotedName(const QString& name)
{
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString sqliteType(const Column& c)
{
    switch (c.type) {
    case ColumnType::Text: return QStringLiteral("VARCHAR(%1)").arg(c.size);
    case ColumnType::Memo: return QStringLiteral("TEXT");
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: return QStringLiteral("INTEGER");
    // Money is read as floating point throughout the program: the double nearest its value.
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::Currency:
    case ColumnType::Decimal: return QStringLiteral("REAL");
    case ColumnType::Boolean: return QStringLiteral("BOOLEAN");
    case ColumnType::DateTime: return QStringLiteral("DATETIME");
    case ColumnType::Guid: return QStringLiteral("VARCHAR(38)");
    case ColumnType::Binary:
    case ColumnType::Ole: return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

QString createTableSql(const Table& table)
{
    // A key of one whole-number column becomes SQLite's row number, as in the tables the
    // program creates itself; an autonumber one keeps counting from the highest number used.
    const Index* key = primaryKeyOf(table);
    const Column* rowNumber = nullptr;
    if (key && key->columns.size() == 1)
        for (const Column& c : table.columns)
            if (c.name == key->columns.first() && isWholeNumber(c.type))
                rowNumber = &c;
    QStringList parts;
    for (const Column& c : table.columns) {
        QString part = quotedName(c.name) + QLatin1Char(' ') + sqliteType(c);
        if (&c == rowNumber)
            part += c.autonumber ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
        else if (c.type == ColumnType::Boolean) // a yes/no column is never null in Jet
            part += QStringLiteral(" NOT NULL DEFAULT 0");
        else if (c.required)
            part += QStringLiteral(" NOT NULL");
        parts.append(part);
    }
    if (key && !rowNumber) {
        QStringList names;
        for (const QString& n : key->columns)
            names.append(quotedName(n));
        parts.append(QStringLiteral("PRIMARY KEY (%1)").arg(names.join(QStringLiteral(", "))));
    }
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(quotedName(table.name), parts.join(QStringLiteral(",\n  ")));
}

QString createIndexSql(const Table& table, const Index& index)
{
    if (index.primaryKey)
        return {};
    QStringList names;
    for (const QString& n : index.columns)
        names.append(quotedName(n));
    // Index names are the file's own per table; in SQLite they share one name space.
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quotedName(table.name + QLatin1Char('_') + index.name),
             quotedName(table.name), names.join(QStringLiteral(", ")));
}

QString insertSql(const Table& table)
{
    QStringList names, marks;
    for (const Column& c : table.columns) {
        names.append(quotedName(c.name));
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quotedName(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

} // namespace jet
