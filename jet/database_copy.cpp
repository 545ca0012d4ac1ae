#include "jet/migration.h"

#include "data/provider.h"
#include "data/statement_text.h"
#include "data/transaction.h"
#include "data/value.h"
#include "jet/messages.h"
#include "jet/table_counter.h"
#include "jet/table_sql.h"

#include <QHash>
#include <algorithm>

namespace jet {

using data::quoteIdentifier;
using data::SqlDialect;

namespace {

data::Value valueOf(const Cell& c)
{
    switch (c.kind) {
    case CellKind::Null: break;
    case CellKind::Text:
    case CellKind::Guid: return data::Value::text(c.text);
    case CellKind::Integer: return data::Value::integer(c.integer);
    case CellKind::Boolean: return data::Value::boolean(c.integer != 0);
    case CellKind::Double: return data::Value::number(c.number);
    case CellKind::Currency:
    case CellKind::Decimal: return data::Value::number(nearestDouble(c));
    // Bound in the text every date of the business database is kept in; before 1899-12-30 the
    // day counts back and the time of day still forwards, as Jet has it.
    case CellKind::DateTime: return data::Value::dateTime(c.number);
    case CellKind::Binary: return data::Value::binary(c.bytes);
    }
    return {};
}

class RowCollector : public data::RowSink {
public:
    void addRow(data::RowKey, std::vector<data::Value>&& values) override { rows.push_back(std::move(values)); }
    std::vector<std::vector<data::Value>> rows;
};

qint64 rowCount(data::Provider& database, const QString& table)
{
    RowCollector count;
    database.openQuery(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(table)), {})->readRows(count);
    return count.rows.empty() || count.rows.front().empty() ? -1 : count.rows.front().front().toInteger();
}

// The index of each of the Jet table's columns among the fields, by name without regard to case; -1 where none.
QList<int> fieldsOf(const Table& t, const std::vector<data::FieldInfo>& fields)
{
    QList<int> at;
    for (const Column& c : t.columns) {
        const auto found = std::find_if(fields.begin(), fields.end(), [&](const data::FieldInfo& f) {
            return f.name.compare(c.name, Qt::CaseInsensitive) == 0;
        });
        at.append(found == fields.end() ? -1 : int(found - fields.begin()));
    }
    return at;
}

// The table of the business database of that name without regard to case; empty when none.
QString tableNamed(data::Provider& database, const QString& name)
{
    const QStringList present = database.tableNames();
    const auto found = std::find_if(present.begin(), present.end(),
                                    [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    return found == present.end() ? QString() : *found;
}

// The tables of the business database that the Jet file's tables go into, by the Jet file's
// names: those it has, names matched without regard to case. Refuses, before anything is
// written, a table that holds rows or lacks a column of the Jet table's.
QHash<QString, QString> existingTargets(data::Provider& database, const QList<Table>& tables)
{
    QHash<QString, QString> targets;
    for (const Table& t : tables) {
        const QString name = tableNamed(database, t.name);
        if (name.isEmpty())
            continue;
        if (rowCount(database, name) != 0)
            throw tableHoldsRows(name);
        const QList<int> at = fieldsOf(t, database.openTable(name)->fields());
        for (int i = 0; i < at.size(); ++i)
            if (at[i] < 0)
                throw columnNotInTable(name, t.columns[i].name);
        targets.insert(t.name, name);
    }
    return targets;
}

// Writes each table as it arrives into the business database: created unless it is there,
// filled row by row, indexed when new, its autonumbers counting on after the copied ones.
class DatabaseCopy : public TableCounter {
public:
    DatabaseCopy(data::Provider& database, QHash<QString, QString> targets, data::Progress& progress)
        : TableCounter(progress), database_(database), dialect_(database.dialect()), targets_(std::move(targets))
    {
    }

    void table(const Table& t) override
    {
        TableCounter::table(t);
        name_ = targets_.value(t.name);
        if (name_.isEmpty()) {
            run(createTableSql(t, dialect_), [&](const QString& why) { return tableNotCreated(t.name, why); });
            name_ = tableNamed(database_, t.name); // as the database spells it
        }
        rows_ = database_.openTable(name_);
        // The table holds no rows; reading them ends its select, which a server connection
        // would otherwise hold open beside the inserts.
        RowCollector none;
        rows_->readRows(none);
        const std::vector<data::FieldInfo>& fields = rows_->fields();
        fieldAt_ = fieldsOf(t, fields);
        values_.assign(fields.size(), data::Value());
        assigned_.assign(fields.size(), false);
        for (int f : std::as_const(fieldAt_))
            assigned_[size_t(f)] = true;
        explicitNumbers(true);
    }

    void row(const Row& r) override
    {
        for (int i = 0; i < r.size(); ++i)
            values_[size_t(fieldAt_[i])] = valueOf(r[i]);
        try {
            rows_->insertRow(values_, assigned_);
        } catch (const base::Error& e) {
            throw rowNotWritten(tables.last().name, rows() + 1, e.message());
        }
        TableCounter::row(r);
    }

    void tableEnd() override
    {
        const Table& t = tables.last();
        explicitNumbers(false);
        if (!targets_.contains(t.name))
            for (const Index& index : t.indexes)
                if (const QString sql = createIndexSql(t, index, dialect_); !sql.isEmpty())
                    run(sql, [&](const QString& why) { return indexNotCreated(t.name, index.name, why); });
        continueCounting();
        rows_.reset();
        storedNames.append(name_);
        TableCounter::tableEnd();
    }

    // The name each table has in the business database, in the order of `tables`.
    QStringList storedNames;

private:
    template <typename Failure>
    void run(const QString& sql, Failure failure, const data::Parameters& params = {})
    {
        try {
            database_.execute(sql, params);
        } catch (const base::Error& e) {
            throw failure(e.message());
        }
    }

    // SQL Server stores the copied numbers of an identity column only when told to, for one
    // table at a time.
    void explicitNumbers(bool on)
    {
        if (dialect_ != SqlDialect::SqlServer)
            return;
        RowCollector identity;
        QString bracketed = name_;
        bracketed.replace(QLatin1Char(']'), QStringLiteral("]]"));
        database_
            .openQuery(QStringLiteral("SELECT OBJECTPROPERTY(OBJECT_ID(:t), 'TableHasIdentity')"),
                       {{QStringLiteral("t"), data::Value::text(QLatin1Char('[') + bracketed + QLatin1Char(']'))}})
            ->readRows(identity);
        if (identity.rows.empty() || identity.rows.front().empty() || identity.rows.front().front().toInteger() != 1)
            return;
        run(QStringLiteral("SET IDENTITY_INSERT %1 %2").arg(quoteIdentifier(name_), on ? QStringLiteral("ON") : QStringLiteral("OFF")),
            [&](const QString& why) { return tableNotFilled(tables.last().name, why); });
    }

    // A PostgreSQL serial column's sequence knows nothing of the numbers copied: it is set to
    // the highest, so that the next new row takes the number after it.
    void continueCounting()
    {
        if (dialect_ != SqlDialect::PostgreSQL)
            return;
        const std::vector<data::FieldInfo>& fields = rows_->fields();
        for (int f : std::as_const(fieldAt_)) {
            if (fields[size_t(f)].type != data::FieldType::Integer)
                continue;
            const QString column = quoteIdentifier(fields[size_t(f)].name);
            run(QStringLiteral("SELECT setval(pg_get_serial_sequence(:t, :c), MAX(%1)) FROM %2 HAVING MAX(%1) IS NOT NULL")
                    .arg(column, quoteIdentifier(name_)),
                [&](const QString& why) { return tableNotFilled(tables.last().name, why); },
                {{QStringLiteral("t"), data::Value::text(quoteIdentifier(name_))},
                 {QStringLiteral("c"), data::Value::text(fields[size_t(f)].name)}});
        }
    }

    data::Provider& database_;
    SqlDialect dialect_;
    QHash<QString, QString> targets_;
    QString name_;
    std::unique_ptr<data::RowSource> rows_;
    QList<int> fieldAt_;
    std::vector<data::Value> values_;
    std::vector<bool> assigned_;
};

} // namespace

QList<Table> copyJetFile(const QString& jetPath, data::Provider& database, data::Progress& progress, const ReadOptions& options)
{
    // The whole file is read once before the database is touched: a damaged one is refused, and
    // so is a table of the database that holds rows, before anything is written.
    const QList<Table> tables = surveyJetFile(jetPath, progress, options);
    QHash<QString, QString> targets = existingTargets(database, tables);
    data::Transaction transaction(database);
    DatabaseCopy copy(database, std::move(targets), progress);
    readJetFile(jetPath, copy, options);
    for (int i = 0; i < copy.tables.size(); ++i)
        if (const qint64 stored = rowCount(database, copy.storedNames[i]); stored != copy.tables[i].rowCount)
            throw rowsNotStored(copy.tables[i].name, stored, copy.tables[i].rowCount);
    transaction.commit();
    return copy.tables;
}

} // namespace jet
