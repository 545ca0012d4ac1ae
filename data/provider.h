#pragma once

#include "data/value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace data {

// How long a locked batch waits while other users' work holds the database.
inline constexpr qint64 lockedBatchPatienceMilliseconds = 30000;

// The SQL of a business database where the databases differ: the types of a new table's
// columns, its autonumbers.
enum class SqlDialect : std::uint8_t { None, Sqlite, PostgreSQL, SqlServer };

enum class FieldType : std::uint8_t { Text, Integer, Float, Boolean, DateTime, Variant };

struct FieldInfo {
    QString name;
    FieldType type = FieldType::Variant; // Variant: each value keeps its own kind (workbook cells)
    int width = 0;                        // Text: the column's width in characters, 0 = no limit
};

// A provider's handle for one stored row, handed back on update and delete.
using RowKey = qint64;

class RowStore;

class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void addRow(RowKey key, std::vector<Value>&& values) = 0;
    // Takes rows a source has already packed as the dataset keeps them, each with its key. A
    // sink that stores rows that way takes them whole; the default adds them one by one.
    virtual void addRows(RowStore&& rows);
};

// An opened table or query result: its fields, its rows, and the writing back of single rows.
// Every write is stored when the call returns.
class RowSource {
public:
    virtual ~RowSource() = default;

    virtual const std::vector<FieldInfo>& fields() const = 0;

    // Hands every row, in the source's order, to the sink, with the key that names it later.
    virtual void readRows(RowSink& sink) = 0;

    // The value a text written into the field becomes; raises a clear error naming field and
    // text when it does not convert. The default follows the field's declared type.
    virtual Value fromText(int field, const QString& text) const;

    // Stores a new row; `assigned` marks the fields that were set. Returns the row's key.
    virtual RowKey insertRow(std::span<const Value> values, const std::vector<bool>& assigned) = 0;
    // Replaces the stored row `key`, read as `original`, by `values`; `changed` marks the fields set.
    virtual void updateRow(RowKey key, std::span<const Value> original, std::span<const Value> values,
                           const std::vector<bool>& changed) = 0;
    virtual void deleteRow(RowKey key, std::span<const Value> original) = 0;
};

struct Parameter {
    QString name; // without the colon
    Value value;
};
using Parameters = QList<Parameter>;

// What became of the inserts a provider stored on a second thread (Provider::queueInserts).
struct QueuedInserts {
    qsizetype stored = 0;        // how many went in, the first ones handed over
    std::exception_ptr refusal;  // the error of the one the database refused, if any
};

// One connected source: a business database or a workbook.
class Provider {
public:
    virtual ~Provider() = default;

    // Which SQL the source takes; None for a workbook.
    virtual SqlDialect dialect() const { return SqlDialect::None; }

    // Tables and views, system tables excluded, in the order the source reports them.
    virtual QStringList tableNames() = 0;
    // Opens a table by the command text of a table object (a name, or "[name]").
    virtual std::unique_ptr<RowSource> openTable(const QString& commandText) = 0;
    virtual std::unique_ptr<RowSource> openQuery(const QString& statement, const Parameters& params) = 0;
    // Runs a statement that returns no rows; returns the number of rows it affected.
    virtual int execute(const QString& statement, const Parameters& params) = 0;

    // Told now and then how many rows an opening table has read, while openTable() reads them
    // (it may run the event loop); nullptr to stop. Sources that read their rows only when
    // handing them over ignore it.
    virtual void setOpenProgress(std::function<void(qint64 rows)>) {}

    // Groups the writes that follow into one commit. Sources without transactions ignore it.
    virtual void beginBatch() {}
    virtual void commitBatch() {}
    virtual void rollbackBatch() {}
    // Begins a batch that holds the write lock of `table` until it ends: no other connection's
    // batch on that table runs meanwhile, and nobody else writes the table. While another holds
    // it, `waiting` is asked about ten times a second whether to go on waiting; when it says no,
    // this returns false and no batch is open. Sources without transactions just begin a batch.
    // Callers give up after `lockedBatchPatienceMilliseconds`.
    virtual bool beginLockedBatch(const QString& /*table*/, const std::function<bool()>& /*waiting*/)
    {
        beginBatch();
        return true;
    }

    // Lets the inserts that follow be stored on a second thread while the caller makes the next
    // rows, until waitForInserts(); meanwhile the caller runs nothing else on this provider. A
    // refused insert raises at a later insert too, and the inserts after it are dropped. Sources
    // that store each insert when it is made ignore it.
    virtual void queueInserts() {}
    // Waits for the inserts made since queueInserts() and stops queueing them.
    virtual QueuedInserts waitForInserts() noexcept { return {}; }

    // The values among `keys` that `column` of `table` holds, as stored, with few queries. With
    // `ignoringCase`, a text column's values that differ from a key only in case come too (a
    // query that cannot use the column's index), and possibly a few more: the caller compares
    // what it gets. Sources that hold no business table hold none of them.
    virtual QStringList storedKeys(const QString& /*table*/, const QString& /*column*/, const QStringList& /*keys*/,
                                   bool /*ignoringCase*/)
    {
        return {};
    }
};

} // namespace data
