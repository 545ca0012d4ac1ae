#include "import/import_walk.h"

#include "import/sheet_walk.h"

#include "data/business_tables.h"

#include <optional>

namespace importer {

namespace {

// Where each sheet column goes in the target rows, resolved at the first new row: a column the
// target lacks fails there, as its first append would.
struct ColumnMap {
    int id1 = -1;
    int state = -1;
    std::vector<int> targetOf; // per sheet column
    std::vector<bool> assigned;

    ColumnMap(data::Table& sheet, data::Query& target)
    {
        id1 = target.fieldByName(data::business::ID1).index();
        state = target.fieldByName(data::business::State).index();
        for (int c = 0; c < sheet.fieldCount(); ++c)
            targetOf.push_back(target.fieldByName(sheet.fields(c).fieldName()).index());
        assigned.assign(static_cast<size_t>(target.fieldCount()), false);
        assigned[static_cast<size_t>(id1)] = assigned[static_cast<size_t>(state)] = true;
        for (int f : targetOf)
            assigned[static_cast<size_t>(f)] = true;
    }
};

} // namespace

qint64 walkImport(data::Table& atTable, data::Query& qryID, data::Query& qryCheck, const ImportTarget& target,
                  data::Progress& progress, ImportSink& sink)
{
    const qint64 before = openCounter(qryID);
    qint64 counter = before;
    openTargetRows(qryCheck, target.table);

    std::optional<ColumnMap> columns;
    try {
        walkSheet(atTable, target, progress, [&](const QString& key) {
            if (keyPresent(qryCheck, keyFilter(target.keyColumn, key))) {
                sink.skipped(atTable.recNo(), key);
                return;
            }
            ++counter;
            qryCheck.append();
            if (!columns)
                columns.emplace(atTable, qryCheck);
            sink.beforeWrite(columns->assigned);
            qryCheck.fields(columns->id1).setAsInteger(counter);
            qryCheck.fields(columns->state).setAsBoolean(true);
            for (int c = 0; c < atTable.fieldCount(); ++c)
                qryCheck.fields(columns->targetOf[static_cast<size_t>(c)]).setAsText(atTable.fields(c).asText());
            qryCheck.post();
            sink.stored(atTable.recNo(), key, counter);
        });
        sink.finish();
    } catch (...) {
        qryCheck.cancel();
        sink.failed();
        throw;
    }
    return before;
}

} // namespace importer
