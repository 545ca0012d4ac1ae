#pragma once

#include "data/value.h"
#include "import/import_target.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace data {
class Progress;
class Query;
class Table;
}

namespace importer {

// Where the decisions of an import go: the import stores the new rows, the dry run lists them.
// The walk hands the records over in batches; a batch is what one commit of the import holds.
class ImportSink {
public:
    virtual ~ImportSink() = default;

    // How many records a batch takes at most.
    virtual int batchRecords() const = 0;
    // Before the records of a batch are walked, `keys` being theirs in walk order. Returns the last
    // number handed out as it stands now (`counter`, the walk's own, where nothing is stored), or
    // nothing when the user gave up while another user's work held the database. Adds to
    // `present` the case-folded keys among `keys` that the target table holds now. `waiting` is
    // told while the batch waits for another user's work; it returns false on a cancel.
    virtual std::optional<qint64> beginBatch(const QStringList& keys, qint64 counter, QSet<QString>& present,
                                             const std::function<bool()>& waiting) = 0;
    // The record's key is in the target rows already, loaded or added by this walk.
    virtual void skipped(int recNo, const QString& key) = 0;
    // Before a new row is filled; `assigned` marks the fields of qryCheck that every new row sets.
    virtual void beforeWrite(const std::vector<bool>& assigned) = 0;
    // The new row numbered `number` was posted through qryCheck; `row` holds its values by field
    // of qryCheck, those not assigned null.
    virtual void stored(int recNo, const QString& key, qint64 number, std::vector<data::Value>&& row) = 0;
    // True when the open batch should end after the record at hand, before it is full.
    virtual bool batchDue() const = 0;
    // After the batch's last record; `counter` is the last number handed out.
    virtual void endBatch(qint64 counter) = 0;
    // After an error, before it passes on; the unposted row of qryCheck is already dropped.
    // Returns the error of a row handed to the database before this error that the database
    // refused meanwhile: that one passes on instead, as it came first.
    virtual std::exception_ptr failed() noexcept = 0;
};

// The walk of "导入数据": every sheet record after the first, as the grid shows it, whose key
// neither the target rows loaded in qryCheck, nor the rows this walk added, nor the batch's look
// at the target table hold yet is appended through qryCheck, numbered on from T_SysID, with the
// sheet's columns; a sheet column the target lacks raises at the first new row. The new rows
// are written, not kept in qryCheck. Returns T_SysID as it was before the walk.
qint64 walkImport(data::Table& atTable, data::Query& qryID, data::Query& qryCheck, const ImportTarget& target,
                  data::Progress& progress, ImportSink& sink);

} // namespace importer
