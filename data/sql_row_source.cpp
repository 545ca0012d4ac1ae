/*
 * Reads a Qt SQL query's rows into a sink and writes single-row inserts, updates and deletes back
 * to the one table the query was read from. The constructor matches each result field to a table
 * column by name, ignoring case, takes that column's declared type and width, and finds which
 * fields hold the key. Writes refuse to run unless every field maps to a column. Updates and
 * deletes name the row by its key values, or else by every value it was read with, and must affect
 * exactly one row. Prepared statements are cached by text, and insertRow also keeps the last
 * insert text and its field set for reuse.
 */
#include "data/sql_row_source.h"

#include "data/messages.h"
#include "data/sql_values.h"
#include "data/statement_text.h"
#include "data/transaction.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace data {

SqlRowSource::SqlRowSource(SqlProvider& provider, QSqlQuery query, std::optional<TableSchema> table)
    : provider_(provider), query_(std::move(query)), table_(std::move(table))
{
    const QSqlRecord record = query_.record();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        FieldInfo info;
        info.name = f.name();
        info.type = fieldTypeOfMeta(f.metaType().id());
        // The driver's width is kept only for text fields that report a positive length; every
        // other field gets 0.
        info.width = info.type == FieldType::Text && f.length() > 0 ? f.length() : 0;
        int column = -1;
        if (table_) {
            // The `column < 0` test stops at the first match, so of two columns differing only in
            // case the earlier one wins.
            for (size_t c = 0; c < table_->columns.size() && column < 0; ++c)
                if (table_->columns[c].name.compare(f.name(), Qt::CaseInsensitive) == 0)
                    column = static_cast<int>(c);
            // A field with no matching column keeps the driver's type and stays -1 in columnOf_,
            // which makes requireTable refuse every write.
            if (column >= 0) {
                const FieldInfo& declared = table_->columns[static_cast<size_t>(column)];
                info.type = declared.type;
                info.width = declared.width;
            }
        }
        fields_.push_back(info);
        columnOf_.push_back(column);
    }
    // Rows are named by their key columns when the result holds them all.
    if (table_ && !table_->primaryKey.empty()) {
        for (int pk : table_->primaryKey) {
            const auto at = std::find(columnOf_.begin(), columnOf_.end(), pk);
            // For a key of table column 2 and columnOf_ {1, 2}, keyFields_ becomes {1}; if any key
            // column is absent, the partial list is dropped so whereRow falls back to all values.
            if (at == columnOf_.end()) {
                keyFields_.clear();
                break;
            }
            keyFields_.push_back(static_cast<int>(at - columnOf_.begin()));
        }
    }
}

void SqlRowSource::readRows(RowSink& sink)
{
    const int n = static_cast<int>(fields_.size());
    // Each call numbers its rows from 0 in read order.
    RowKey key = 0;
    while (query_.next()) {
        std::vector<Value> values;
        values.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            values.push_back(fromVariant(query_.value(i), fields_[static_cast<size_t>(i)].type));
        sink.addRow(key++, std::move(values));
    }
    // An error that ends next() early is reported only after the rows already read have reached
    // the sink.
    if (query_.lastError().isValid())
        provider_.raise(query_.lastError(), query_.lastQuery());
    // finish() releases the active result so the connection can run other statements.
    query_.finish();
}

RowKey SqlRowSource::insertRow(std::span<const Value> values, const std::vector<bool>& assigned)
{
    requireTable();
    // An import inserts thousands of rows with the same fields set: their statement is
    // written and looked up once for that set.
    if (!insertQuery_ || assigned != insertAssigned_) {
        QStringList columns, marks;
        for (size_t i = 0; i < fields_.size(); ++i) {
            // assigned needs one entry per field; fields not assigned are left to the column's
            // default.
            if (!assigned[i])
                continue;
            columns << quoteIdentifier(columnName(i));
            marks << QStringLiteral("?");
        }
        // With no field assigned, DEFAULT VALUES inserts a row made only of defaults.
        insertSql_ = columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(table_->name))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoteIdentifier(table_->name), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        // insertQuery_ points into prepared_, a std::map, whose elements stay in place as others
        // are added.
        insertQuery_ = &prepared(insertSql_);
        insertAssigned_ = assigned;
    }
    insertValues_.clear();
    for (size_t i = 0; i < fields_.size(); ++i)
        if (assigned[i])
            insertValues_.push_back(&values[i]);
    // The provider may store the row itself from the value pointers; otherwise the values are
    // converted and bound on the cached prepared query.
    if (provider_.insertDirectly(insertSql_, insertValues_))
        return 0;
    insertBinds_.clear();
    for (const Value* v : insertValues_)
        insertBinds_ << toVariant(*v);
    exec(*insertQuery_, insertSql_, insertBinds_);
    return 0;
}

// The row key is unused: the row is found by whereRow from the values it was read with.
void SqlRowSource::updateRow(RowKey, std::span<const Value> original, std::span<const Value> values,
                             const std::vector<bool>& changed)
{
    requireTable();
    QStringList sets;
    QVariantList binds;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (!changed[i])
            continue;
        sets << quoteIdentifier(columnName(i)) + QStringLiteral("=?");
        binds << toVariant(values[i]);
    }
    // With no field changed no statement runs, so the row is not checked against the table.
    if (sets.isEmpty())
        return;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(quoteIdentifier(table_->name), sets.join(QLatin1Char(',')), whereRow(original, binds));
    runOnOneRow(sql, binds);
}

void SqlRowSource::deleteRow(RowKey, std::span<const Value> original)
{
    requireTable();
    QVariantList binds;
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoteIdentifier(table_->name), whereRow(original, binds));
    runOnOneRow(sql, binds);
}

void SqlRowSource::requireTable() const
{
    // Writes need a known table and every field mapped to one of its columns, so a computed field
    // forbids any write.
    if (!table_)
        throw rowsNotOfOneTable();
    for (int c : columnOf_)
        if (c < 0)
            throw columnsNotOfTable(table_->name);
}

QString SqlRowSource::whereRow(std::span<const Value> original, QVariantList& binds) const
{
    QStringList terms;
    std::vector<int> which = keyFields_;
    if (which.empty())
        for (size_t i = 0; i < fields_.size(); ++i)
            which.push_back(static_cast<int>(i));
    for (int f : which) {
        const Value& v = original[static_cast<size_t>(f)];
        const QString column = quoteIdentifier(columnName(static_cast<size_t>(f)));
        // A null is matched with IS NULL, since `column = NULL` matches no row; it adds no bind.
        if (v.isNull()) {
            terms << column + QStringLiteral(" IS NULL");
        } else {
            terms << column + QStringLiteral("=?");
            binds << toVariant(v);
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

QSqlQuery& SqlRowSource::prepared(const QString& sql)
{
    // Cached by full text: each distinct update shape adds an entry that lives as long as this
    // source.
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        QSqlQuery fresh(provider_.database());
        if (!fresh.prepare(sql))
            provider_.raise(fresh.lastError(), sql);
        found = prepared_.emplace(sql, std::move(fresh)).first;
    }
    return found->second;
}

int SqlRowSource::exec(QSqlQuery& q, const QString& sql, const QVariantList& binds)
{
    for (int i = 0; i < binds.size(); ++i) {
        // Each value is checked by the provider before it is bound by position.
        provider_.requireStorable(binds[i]);
        q.bindValue(i, binds[i]);
    }
    if (!q.exec())
        provider_.raise(q.lastError(), sql);
    return q.numRowsAffected();
}

void SqlRowSource::runOnOneRow(const QString& sql, const QVariantList& binds)
{
    // Inside an open batch the row goes with it; alone it is a batch of its own.
    std::optional<Transaction> own;
    if (!provider_.inBatch())
        own.emplace(provider_);
    const int affected = run(sql, binds);
    // Zero rows means the row changed or went away since it was read; more than one means the
    // condition matched duplicates. Either throws before commit, so a transaction of its own is
    // not committed.
    if (affected != 1)
        throw affected == 0 ? rowNotFound(table_->name) : rowNotUnique(table_->name, affected);
    if (own)
        own->commit();
}

} // namespace data
