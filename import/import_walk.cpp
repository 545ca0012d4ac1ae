#include "import/import_walk.h"

#include "data/business_tables.h"
#include "data/dataset.h"
#include "data/equality_index.h"
#include "data/messages.h"
#include "data/progress.h"

#include <optional>

namespace importer {

namespace {

// Opens the counter row of T_SysID and returns the last number handed out (0 without a row).
qint64 openCounter(data::Query& qryID)
{
    qryID.close();
    qryID.setSql(QStringLiteral("select ID1 from T_SysID "));
    qryID.open();
    if (qryID.isEmpty())
        return 0;
    return qryID.fieldByName(data::business::ID1).asInteger();
}

// Loads the whole target table, ordered by its numbers, for the duplicate test.
void openTargetRows(data::Query& qryCheck, const QString& table)
{
    qryCheck.close();
    qryCheck.setSql(QStringLiteral("select * from ") + table + QStringLiteral(" order by ID1"));
    qryCheck.open();
}

// The record filter that finds a key: Key='value', quotes inside the value doubled.
QString keyFilter(const QString& keyColumn, const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return keyColumn + QStringLiteral("='") + quoted + QLatin1Char('\'');
}

// True when the loaded target rows, with those this walk added, hold a row passing the filter.
bool keyPresent(data::Query& qryCheck, const QString& filterText)
{
    // Replacing the text while filtering stays on re-filters through the equality index;
    // switching filtering off first would rebuild the view of every loaded row for each key.
    qryCheck.setFilter(filterText);
    qryCheck.setFiltered(true);
    return qryCheck.recordCount() != 0;
}

// The keys of the rows this walk added, tested as qryCheck's key filter tests a key. The new rows
// are not kept in qryCheck, whose memory would otherwise grow with every row of the sheet.
class AddedKeys {
public:
    void add(const data::Value& key)
    {
        const std::uint32_t row = keys_.append(0, std::span(&key, 1));
        deleted_.push_back(false);
        index_.addRow(keys_, row, 0);
    }

    // `folded` is the sheet's key text case-folded, as the filter compares it.
    bool contains(const QString& folded)
    {
        return keys_.size() != 0 && !index_.matches(keys_, deleted_, 0, folded).empty();
    }

private:
    data::RowStore keys_{1};
    std::vector<bool> deleted_;
    data::EqualityIndex index_;
};

// Where each sheet column goes in the target rows, resolved at the first new row: a column the
// target lacks fails there, as its first append would.
struct ColumnMap {
    int id1 = -1;
    int state = -1;
    int key = -1;
    std::vector<int> targetOf; // per sheet column
    std::vector<bool> assigned;

    ColumnMap(data::Table& sheet, data::Query& target, const QString& keyColumn)
    {
        id1 = target.fieldByName(data::business::ID1).index();
        state = target.fieldByName(data::business::State).index();
        key = target.fieldByName(keyColumn).index();
        for (int c = 0; c < sheet.fieldCount(); ++c)
            targetOf.push_back(target.fieldByName(sheet.fields(c).fieldName()).index());
        assigned.assign(static_cast<size_t>(target.fieldCount()), false);
        assigned[static_cast<size_t>(id1)] = assigned[static_cast<size_t>(state)] = true;
        for (int f : targetOf)
            assigned[static_cast<size_t>(f)] = true;
    }
};

// The keys of the current record and the records after it, up to `count`; the current record
// stays current.
QStringList keysAhead(data::Table& atTable, int field, int count)
{
    const int start = atTable.recNo();
    QStringList keys;
    for (;;) {
        keys << atTable.fields(field).asText();
        if (keys.size() == count)
            break;
        atTable.next();
        if (atTable.eof())
            break;
    }
    atTable.setRecNo(start);
    return keys;
}

} // namespace

qint64 walkImport(data::Table& atTable, data::Query& qryID, data::Query& qryCheck, const ImportTarget& target,
                  data::Progress& progress, ImportSink& sink)
{
    const qint64 before = openCounter(qryID);
    qint64 counter = before;
    openTargetRows(qryCheck, target.table);
    QSet<QString> present; // keys the batches found in the target table, stored by others since
    AddedKeys added;

    std::optional<ColumnMap> columns;
    const auto append = [&](const QString& key) {
        ++counter;
        qryCheck.append();
        if (!columns)
            columns.emplace(atTable, qryCheck, target.keyColumn);
        sink.beforeWrite(columns->assigned);
        qryCheck.fields(columns->id1).setAsInteger(counter);
        qryCheck.fields(columns->state).setAsBoolean(true);
        for (int c = 0; c < atTable.fieldCount(); ++c)
            qryCheck.fields(columns->targetOf[static_cast<size_t>(c)]).setAsText(atTable.fields(c).asText());
        std::vector<data::Value> row = qryCheck.postWithoutKeeping();
        added.add(row[static_cast<size_t>(columns->key)]);
        sink.stored(atTable.recNo(), key, counter, std::move(row));
    };

    // The sheet as the grid shows it (current order and filter); its first record is never
    // imported. A cancel stops after the record at hand.
    try {
        const int total = atTable.recordCount();
        int done = 0;
        const auto waiting = [&] { return progress.advance(done, total, data::waitingForOtherUsers()); };
        qsizetype left = 0; // records of the open batch still to walk
        int sheetKey = -1;  // the key column of the sheet, looked up at the first record imported
        for (atTable.first(); !atTable.eof(); atTable.next()) {
            if (atTable.recNo() > 1) {
                if (left == 0) {
                    if (sheetKey < 0)
                        sheetKey = atTable.fieldByName(target.keyColumn).index();
                    const QStringList keys = keysAhead(atTable, sheetKey, sink.batchRecords());
                    qryCheck.fieldByName(target.keyColumn); // a target without it fails as its first filter would
                    const std::optional<qint64> now = sink.beginBatch(keys, counter, present, waiting);
                    if (!now)
                        break;
                    counter = *now;
                    left = keys.size();
                }
                const QString key = atTable.fields(sheetKey).asText();
                const QString folded = key.toCaseFolded();
                if (present.contains(folded) || keyPresent(qryCheck, keyFilter(target.keyColumn, key)) || added.contains(folded))
                    sink.skipped(atTable.recNo(), key);
                else
                    append(key);
                if (--left == 0 || sink.batchDue()) {
                    left = 0;
                    sink.endBatch(counter);
                }
            }
            if (!progress.advance(++done, total, target.subject))
                break;
        }
        if (left > 0)
            sink.endBatch(counter);
    } catch (...) {
        qryCheck.cancel();
        if (const std::exception_ptr first = sink.failed())
            std::rethrow_exception(first);
        throw;
    }
    return before;
}

} // namespace importer
