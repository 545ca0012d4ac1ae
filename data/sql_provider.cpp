#include "data/sql_provider.h"

#include "data/messages.h"
#include "data/sql_row_source.h"
#include "data/sql_values.h"
#include "data/statement_text.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace data {

SqlProvider::SqlProvider(QSqlDatabase db) : db_(std::move(db)), connectionName_(db_.connectionName()) {}

SqlProvider::~SqlProvider()
{
    if (inBatch_)
        db_.rollback();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

QString SqlProvider::errorText(const QSqlError& error) const
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

void SqlProvider::raise(const QSqlError& error, const QString& statement)
{
    raise(error, statement, errorKind(error));
}

void SqlProvider::raise(const QSqlError& error, const QString& statement, base::ErrorKind kind)
{
    if (linkLost()) {
        // The next statement outside a transaction opens the link again: a server that is back
        // needs no restart of the program.
        lost_ = true;
        kind = base::ErrorKind::ServerGone;
    }
    throw statementFailed(kind, errorText(error), statement);
}

void SqlProvider::requireStorable(const QVariant& value) const
{
    if (!keepsNulInText() && value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
        throw nulInText(value.toString());
}

void SqlProvider::reconnectIfLost()
{
    // Inside a transaction the server has dropped it already; the caller rolls it back first.
    if (!lost_ || inBatch_)
        return;
    db_.close();
    if (!db_.open())
        raise(db_.lastError(), {});
    lost_ = false;
    tableCache_.clear();
    schemaCache_.clear();
}

QStringList SqlProvider::tableNames()
{
    return listTables();
}

std::optional<TableSchema> SqlProvider::findTable(const QString& name)
{
    if (tableCache_.isEmpty())
        tableCache_ = listTables();
    const QString key = name.toCaseFolded();
    const auto cached = schemaCache_.constFind(key);
    if (cached != schemaCache_.cend())
        return *cached;
    for (const QString& t : std::as_const(tableCache_)) {
        if (t.compare(name, Qt::CaseInsensitive) == 0) {
            TableSchema schema = describeTable(t);
            schemaCache_.insert(key, schema);
            return schema;
        }
    }
    return std::nullopt;
}

std::unique_ptr<RowSource> SqlProvider::openTable(const QString& commandText)
{
    reconnectIfLost();
    QString name = commandText.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    std::optional<TableSchema> schema = findTable(name);
    if (!schema)
        throw tableMissing(name);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(schema->name));
    if (!q.exec(sql))
        raise(q.lastError(), sql);
    return std::make_unique<SqlRowSource>(*this, std::move(q), std::move(schema));
}

namespace {

void bindAll(const SqlProvider& provider, QSqlQuery& q, const QStringList& names, const Parameters& params)
{
    for (int i = 0; i < names.size(); ++i) {
        Value v;
        for (const Parameter& p : params)
            if (p.name.compare(names[i], Qt::CaseInsensitive) == 0)
                v = p.value;
        const QVariant bound = toVariant(v);
        provider.requireStorable(bound);
        q.bindValue(i, bound);
    }
}

} // namespace

std::unique_ptr<RowSource> SqlProvider::openQuery(const QString& statement, const Parameters& params)
{
    reconnectIfLost();
    QStringList names;
    const QString sql = positionalStatement(statement, &names);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        raise(q.lastError(), statement);
    bindAll(*this, q, names, params);
    if (!q.exec())
        raise(q.lastError(), statement);
    if (!q.isSelect())
        throw noRowsReturned(statement);
    const QString table = selectedTable(statement);
    std::optional<TableSchema> schema;
    if (!table.isEmpty())
        schema = findTable(table);
    return std::make_unique<SqlRowSource>(*this, std::move(q), std::move(schema));
}

int SqlProvider::execute(const QString& statement, const Parameters& params)
{
    reconnectIfLost();
    QStringList names;
    const QString sql = positionalStatement(statement, &names);
    QSqlQuery q(db_);
    if (!q.prepare(sql))
        raise(q.lastError(), statement);
    bindAll(*this, q, names, params);
    if (!q.exec())
        raise(q.lastError(), statement);
    static const QRegularExpression ddl(QStringLiteral("^\\s*(create|drop|alter)\\b"), QRegularExpression::CaseInsensitiveOption);
    if (ddl.match(statement).hasMatch()) { // the statement may have made, dropped or changed a table
        tableCache_.clear();
        schemaCache_.clear();
    }
    return q.numRowsAffected();
}

void SqlProvider::beginBatch()
{
    if (inBatch_)
        return;
    reconnectIfLost();
    if (!db_.transaction())
        raise(db_.lastError(), QStringLiteral("BEGIN"));
    inBatch_ = true;
}

void SqlProvider::commitBatch()
{
    if (!inBatch_)
        return;
    inBatch_ = false;
    if (!db_.commit()) {
        const QSqlError e = db_.lastError();
        const base::ErrorKind kind = errorKind(e); // before the rollback clears what the link knows of it
        db_.rollback();
        raise(e, QStringLiteral("COMMIT"), kind);
    }
}

void SqlProvider::rollbackBatch()
{
    if (!inBatch_)
        return;
    inBatch_ = false;
    db_.rollback();
}

} // namespace data
