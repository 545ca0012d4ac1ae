#pragma once

#include "data/sql_provider.h"

#include <QSqlQuery>
#include <map>
#include <optional>

namespace data {

// The rows of one table or select read through Qt SQL, and the single-row writes back to the
// table they were read from.
class SqlRowSource : public RowSource {
public:
    // `table` is the one table the select reads, when known: its rows can then be changed.
    SqlRowSource(SqlProvider& provider, QSqlQuery query, std::optional<TableSchema> table);

    const std::vector<FieldInfo>& fields() const override { return fields_; }
    void readRows(RowSink& sink) override;
    RowKey insertRow(std::span<const Value> values, const std::vector<bool>& assigned) override;
    void updateRow(RowKey, std::span<const Value> original, std::span<const Value> values,
                   const std::vector<bool>& changed) override;
    void deleteRow(RowKey, std::span<const Value> original) override;

private:
    void requireTable() const;
    QString columnName(size_t field) const { return table_->columns[static_cast<size_t>(columnOf_[field])].name; }
    // The condition that names the stored row: its key, or else all the values it was read with.
    QString whereRow(std::span<const Value> original, QVariantList& binds) const;
    // Statements are prepared once per text: an import posts thousands of rows of one shape.
    QSqlQuery& prepared(const QString& sql);
    int exec(QSqlQuery& q, const QString& sql, const QVariantList& binds);
    int run(const QString& sql, const QVariantList& binds) { return exec(prepared(sql), sql, binds); }
    // An update or delete must touch exactly the row it was read from; anything else is undone.
    void runOnOneRow(const QString& sql, const QVariantList& binds);

    SqlProvider& provider_;
    QSqlQuery query_;
    std::optional<TableSchema> table_;
    std::vector<FieldInfo> fields_;
    std::vector<int> columnOf_; // table column of each field, -1 for computed ones
    std::vector<int> keyFields_;
    std::map<QString, QSqlQuery> prepared_;
    std::vector<bool> insertAssigned_; // the fields set by the rows of insertQuery_
    QString insertSql_;
    QSqlQuery* insertQuery_ = nullptr; // into prepared_
    std::vector<const Value*> insertValues_;
    QVariantList insertBinds_;
};

} // namespace data
