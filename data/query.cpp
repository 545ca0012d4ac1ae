#include "data/dataset.h"

#include "data/connection.h"
#include "data/messages.h"
#include "data/statement_text.h"

namespace data {

void Query::clearSql()
{
    close();
    lines_.clear();
    params_.clear();
}

void Query::addSql(const QString& line)
{
    close();
    lines_.append(line);
    const QStringList names = parameterNames(sql());
    Parameters params;
    for (const QString& n : names) {
        Value v;
        for (const Parameter& p : params_)
            if (p.name.compare(n, Qt::CaseInsensitive) == 0)
                v = p.value;
        params.append({n, v});
    }
    params_ = params;
}

void Query::setSql(const QString& text)
{
    clearSql();
    addSql(text);
}

QString Query::sql() const
{
    return lines_.join(QLatin1Char('\n'));
}

void Query::setParam(const QString& name, Value v)
{
    for (Parameter& p : params_) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = std::move(v);
            return;
        }
    }
    throw objectError(objectName(), parameterNotFound(name));
}

void Query::setParamText(const QString& name, const QString& value)
{
    setParam(name, Value::text(value));
}

void Query::setParamFloat(const QString& name, double value)
{
    setParam(name, Value::number(value));
}

int Query::execSql()
{
    if (!connection())
        throw objectError(objectName(), missingConnection());
    return connection()->provider().execute(sql(), params_);
}

std::unique_ptr<RowSource> Query::openSource()
{
    if (sql().trimmed().isEmpty())
        throw objectError(objectName(), noResultSet());
    return connection()->provider().openQuery(sql(), params_);
}

std::unique_ptr<RowSource> Table::openSource()
{
    return connection()->provider().openTable(tableName_);
}

} // namespace data
