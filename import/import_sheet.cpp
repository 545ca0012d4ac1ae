#include "import/import_sheet.h"

#include "import/import_batch.h"
#include "import/import_walk.h"

#include "data/user_dialog.h"


namespace importer {

namespace {

// Stores the new rows of the walk in batches, and counts them for the report.
class StoringSink : public ImportSink {
public:
    StoringSink(data::Query& qryID, data::Query& qryCheck, const ImportTarget& target, BatchLimits limits)
        : batch_(qryID, qryCheck, target, limits), limits_(limits)
    {
    }

    int added() const { return added_; }

    int batchRecords() const override { return limits_.rows; }

    std::optional<qint64> beginBatch(const QStringList& keys, qint64 counter, QSet<QString>& present,
                                     const std::function<bool()>& waiting) override
    {
        return batch_.begin(keys, counter, present, waiting);
    }

    void skipped(int, const QString&) override {}

    void beforeWrite(const std::vector<bool>& assigned) override { batch_.setAssigned(assigned); }

    void stored(int, const QString& key, qint64 number, std::vector<data::Value>&& row) override
    {
        ++added_;
        batch_.rowStored(key, number, std::move(row));
    }

    bool batchDue() const override { return batch_.due(); }

    void endBatch(qint64 counter) override { batch_.finish(counter); }

    std::exception_ptr failed() noexcept override { return batch_.recoverAfterError(); }

private:
    ImportBatch batch_;
    BatchLimits limits_;
    int added_ = 0;
};

} // namespace

void ImportSheet(data::Table& atTable, data::Query& qryID, data::Query& qryCheck, const ImportTarget& target,
                 data::UserDialog& dialog, data::Progress& progress, BatchLimits limits)
{
    StoringSink sink(qryID, qryCheck, target, limits);
    walkImport(atTable, qryID, qryCheck, target, progress, sink);

    if (sink.added() == 0) {
        dialog.report(target.subject + QStringLiteral("已经存在无需导入！"), QStringLiteral("提示"), data::ReportIcon::None);
        return;
    }
    dialog.report(QStringLiteral("本次成功导入 %1 条").arg(sink.added()) + target.subject + QStringLiteral("！"),
                  QStringLiteral("提示"), data::ReportIcon::None);
}

} // namespace importer
