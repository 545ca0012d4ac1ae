#pragma once

#include "import/import_target.h"

#include <QString>
#include <vector>

namespace data {
class Connection;
class Progress;
class Table;
}

namespace importer {

// What an import would do: its own walk, with the new rows kept in memory instead of stored.
struct PlannedRecord {
    int recNo = 0;      // position in the sheet as the grid shows it
    QString key;
    qint64 number = 0;  // the ID1 it would get; 0 when its key is already present
};

struct ImportPlan {
    qint64 counter = 0;                 // T_SysID before the import
    std::vector<PlannedRecord> records; // every record but the first, in walk order
    int newRows() const;
};

// Raises what the import would raise before it stores a row: a missing key column, a sheet
// column the target lacks, a value the target does not take. Reads through ConnADO as the
// window's qryID and qryCheck; changes nothing in the database.
ImportPlan planImport(data::Table& atTable, data::Connection& ConnADO, const ImportTarget& target,
                      data::Progress& progress);

} // namespace importer
