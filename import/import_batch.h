#pragma once

#include "data/dataset.h"
#include "data/transaction.h"

#include "import/import_target.h"
#include "import/pending_rows.h"

#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace importer {

// How much one commit holds at most: records, and the time since it began; and how long a batch
// waits while another user's work holds the database.
struct BatchLimits {
    int rows = 5000;
    qint64 milliseconds = 250;
    qint64 waitMilliseconds = data::lockedBatchPatienceMilliseconds;
};

// Commits the new rows of an import in bounded transactions, so that one commit per row is not
// paid. Each transaction holds the write lock of T_SysID from its start: its numbers are taken
// from the counter as it stands then and written back before it commits, and its keys are tested
// against the target table as it stands then, so that several users importing at once never hand
// out a number or store a key twice. After an error every row posted before it is stored, the
// failing row is not, and T_SysID covers every stored row.
class ImportBatch {
public:
    ImportBatch(data::Query& qryID, data::Query& qryCheck, const ImportTarget& target, BatchLimits limits);
    ImportBatch(const ImportBatch&) = delete;
    ImportBatch& operator=(const ImportBatch&) = delete;

    // Waits for the write lock, telling `waiting` meanwhile, and begins the batch of the records
    // with `keys`. Returns the counter as it stands, or nothing when `waiting` returned false;
    // adds the case-folded keys among `keys` stored in the target table to `present`. Raises a
    // clear error when the database stayed busy too long. `counter` is the last number this
    // import knows of: when others have handed out numbers since, they may have stored keys that
    // differ from the sheet's only in case, which the import's duplicate test takes as equal.
    std::optional<qint64> begin(const QStringList& keys, qint64 counter, QSet<QString>& present,
                                const std::function<bool()>& waiting);
    // Before the first write of a new row: the fields of qryCheck that every new row sets.
    void setAssigned(const std::vector<bool>& assigned);
    // After a new row numbered `number` was posted; `row` holds its values by field of qryCheck.
    void rowStored(const QString& key, qint64 number, std::vector<data::Value>&& row);
    // Whether the batch is old enough to commit before it is full.
    bool due() const;
    // Writes the counter (when rows were stored) and commits.
    void finish(qint64 counter);
    // After an error: the transaction may be spoilt (a server aborts it on a failed statement),
    // so it is rolled back and the rows posted before the error are written again, numbered on
    // from the counter as it stands then, leaving out those whose keys others stored meanwhile.
    // Returns the error of a row the database refused before that error, which is then the
    // error to report.
    std::exception_ptr recoverAfterError() noexcept;

private:
    void lock(const std::function<bool()>& waiting);
    void settleInserts() noexcept;
    qint64 readCounter();
    void writeCounter(qint64 counter);
    void commit();
    void replay();

    data::Query& qryID_;
    data::Query& qryCheck_;
    ImportTarget target_;
    BatchLimits limits_;
    data::Provider& provider_;
    std::vector<bool> assigned_;
    int id1_ = -1; // the field of qryCheck that takes the number
    std::unique_ptr<data::Transaction> transaction_; // the open batch; an unfinished one is rolled back
    PendingRows pending_; // rows of the open batch
    std::exception_ptr refusal_;      // the database refused the row after the pending ones
    QElapsedTimer age_;
};

} // namespace importer
