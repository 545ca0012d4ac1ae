#include "data/messages.h"

namespace data {

using base::Error;
using base::ErrorKind;

Error objectError(const QString& objectName, const Error& error)
{
    return Error(error.kind(),
                 objectName.isEmpty() ? error.message() : objectName + QStringLiteral(": ") + error.message());
}

Error noProviderNamed() { return Error(QStringLiteral("The connection string names no provider (Provider=...).")); }

Error providerNotFound(const QString& provider)
{
    return Error(QStringLiteral("Provider cannot be found. It may not be properly installed. (%1)").arg(provider));
}

Error workbookEngineMissing()
{
    return Error(QStringLiteral("the workbook engine for this file type is not available"));
}

Error noDatabaseFileNamed() { return Error(QStringLiteral("No database file is named (Data Source is empty).")); }

Error databaseFileMissing(const QString& path)
{
    return Error(ErrorKind::FileMissing, QStringLiteral("Could not find the database file '%1'.").arg(path));
}

Error databaseFileUnreadable(const QString& path, const QString& why)
{
    return Error(QStringLiteral("The database file '%1' cannot be read: %2").arg(path, why));
}

Error accessDatabase(const QString& path)
{
    return Error(
        ErrorKind::WrongFormat,
        QStringLiteral("'%1' is a Microsoft Access (Jet) database. This program reads SQLite business databases; "
                       "convert the file first, or create a new one with 'varnelo-excel-cli init-db'.")
            .arg(path));
}

Error notBusinessDatabase(const QString& path)
{
    return Error(ErrorKind::WrongFormat, QStringLiteral("'%1' is not a business database file (SQLite).").arg(path));
}

Error notBusinessDatabase(const QString& path, const QString& why, ErrorKind kind)
{
    return Error(kind, QStringLiteral("'%1' is not a business database file (SQLite): %2").arg(path, why));
}

Error databaseFileNotOpened(const QString& path, const QString& why)
{
    return Error(QStringLiteral("The database file '%1' cannot be opened: %2").arg(path, why));
}

Error serverUnreachable(const QString& server, const QString& catalog, const QString& why)
{
    return Error(
        QStringLiteral("Cannot connect to the database server '%1' (catalog '%2'): %3").arg(server, catalog, why));
}

Error databaseExists(const QString& path)
{
    return Error(QStringLiteral("'%1' already exists; it is left as it is.").arg(path));
}

Error cannotCreate(const QString& path, const QString& why)
{
    return Error(QStringLiteral("Cannot create '%1': %2").arg(path, why));
}

Error schemaFailed(const QString& why)
{
    return Error(QStringLiteral("Creating the business database failed: %1").arg(why));
}

Error missingConnection() { return Error(QStringLiteral("Missing Connection or ConnectionString")); }

Error datasetClosed() { return Error(QStringLiteral("Cannot perform this operation on a closed dataset")); }

Error datasetEmpty() { return Error(QStringLiteral("Cannot perform this operation on an empty dataset")); }

Error notEditing() { return Error(QStringLiteral("Dataset not in edit or insert mode")); }

Error fieldIndexOutOfRange() { return Error(QStringLiteral("Field index out of range")); }

Error fieldNotFound(const QString& name) { return Error(QStringLiteral("Field '%1' not found").arg(name)); }

Error sortFieldNotFound(const QString& field, const QString& sort)
{
    return Error(QStringLiteral("Field '%1' not found (sort '%2')").arg(field, sort));
}

Error invalidFilter(const QString& filter, const QString& why)
{
    return Error(QStringLiteral("Invalid filter '%1': %2").arg(filter, why));
}

Error parameterNotFound(const QString& name) { return Error(QStringLiteral("Parameter '%1' not found").arg(name)); }

Error noResultSet() { return Error(QStringLiteral("CommandText does not return a result set")); }

Error notValidValue(const QString& text, const char* what, const QString& field)
{
    return Error(QStringLiteral("'%1' is not a valid %2 for field '%3'").arg(text, QLatin1String(what), field));
}

Error statementFailed(ErrorKind kind, const QString& databaseText, const QString& statement)
{
    QString text = databaseText.isEmpty() ? QStringLiteral("The database refused the statement") : databaseText;
    if (kind == ErrorKind::ServerGone)
        text = QStringLiteral("The connection to the database server was lost: %1").arg(text);
    if (!statement.isEmpty())
        text += QStringLiteral(" [%1]").arg(statement.simplified().left(300));
    return Error(kind, text);
}

Error nulInText(const QString& text)
{
    return Error(QStringLiteral("The text \"%1\" holds a NUL character, which the database server cannot store.")
                     .arg(QString(text).replace(QChar(0), QStringLiteral("\\0")).left(100)));
}

Error tableMissing(const QString& name)
{
    return Error(QStringLiteral("The table '%1' does not exist in the database.").arg(name));
}

Error noRowsReturned(const QString& statement)
{
    return Error(QStringLiteral("The statement returns no rows [%1]").arg(statement.simplified()));
}

Error rowsNotOfOneTable()
{
    return Error(QStringLiteral("The rows of this query cannot be changed: it does not read one table."));
}

Error columnsNotOfTable(const QString& table)
{
    return Error(
        QStringLiteral("The rows of this query cannot be changed: it has columns that are not columns of %1.").arg(table));
}

Error rowNotFound(const QString& table)
{
    return Error(QStringLiteral("The row was not found in %1: another program changed or deleted it.").arg(table));
}

Error rowNotUnique(const QString& table, int rows)
{
    return Error(
        QStringLiteral("The row is not unique in %1: %2 rows hold the same values, none was changed.").arg(table).arg(rows));
}

} // namespace data
