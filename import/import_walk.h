#pragma once

#include "import/import_target.h"

#include <QString>
#include <vector>

namespace data {
class Progress;
class Query;
class Table;
}

namespace importer {

// Where the decisions of an import go: the import stores the new rows, the dry run lists them.
class ImportSink {
public:
    virtual ~ImportSink() = default;

    // The record's key is in the target rows already, loaded or added by this walk.
    virtual void skipped(int recNo, const QString& key) = 0;
    // Before a new row is filled; `assigned` marks the fields of qryCheck that every new row sets.
    virtual void beforeWrite(const std::vector<bool>& assigned) = 0;
    // The new row numbered `number` was posted to qryCheck and is current there.
    virtual void stored(int recNo, const QString& key, qint64 number) = 0;
    // After the last record, or after the record at hand when the user cancelled.
    virtual void finish() = 0;
    // After an error, before it passes on; the unposted row of qryCheck is already dropped.
    virtual void failed() noexcept = 0;
};

// The walk of "导入数据": every sheet record after the first, as the grid shows it, whose key
// the target rows in qryCheck do not hold yet is appended there, numbered on from T_SysID, with
// the sheet's columns; a sheet column the target lacks raises at the first new row. Returns
// T_SysID as it was before the walk.
qint64 walkImport(data::Table& atTable, data::Query& qryID, data::Query& qryCheck, const ImportTarget& target,
                  data::Progress& progress, ImportSink& sink);

} // namespace importer
