#include "import/import_sheet.h"

#include "import/import_batch.h"
#include "import/import_walk.h"

#include "data/user_dialog.h"

#include <optional>

namespace importer {

namespace {

// Stores the new rows of the walk in batches, and counts them for the report.
class StoringSink : public ImportSink {
public:
    StoringSink(data::Query& qryID, data::Query& qryCheck, const QString& table, BatchLimits limits)
        : qryID_(qryID), qryCheck_(qryCheck), table_(table), limits_(limits)
    {
    }

    int added() const { return added_; }

    void skipped(int, const QString&) override {}

    void beforeWrite(const std::vector<bool>& assigned) override
    {
        if (!batch_)
            batch_.emplace(qryID_, qryCheck_, table_, assigned, limits_);
        batch_->begin();
    }

    void stored(int, const QString&, qint64 number) override
    {
        ++added_;
        batch_->rowStored(number);
        batch_->commitWhenDue();
    }

    void finish() override
    {
        if (batch_)
            batch_->finish();
    }

    void failed() noexcept override
    {
        if (batch_)
            batch_->recoverAfterError();
    }

private:
    data::Query& qryID_;
    data::Query& qryCheck_;
    QString table_;
    BatchLimits limits_;
    std::optional<ImportBatch> batch_;
    int added_ = 0;
};

} // namespace

void ImportSheet(data::Table& atTable, data::Query& qryID, data::Query& qryCheck, const ImportTarget& target,
                 data::UserDialog& dialog, data::Progress& progress, BatchLimits limits)
{
    StoringSink sink(qryID, qryCheck, target.table, limits);
    walkImport(atTable, qryID, qryCheck, target, progress, sink);

    if (sink.added() == 0) {
        dialog.report(target.subject + QStringLiteral("已经存在无需导入！"), QStringLiteral("提示"), data::ReportIcon::None);
        return;
    }
    dialog.report(QStringLiteral("本次成功导入 %1 条").arg(sink.added()) + target.subject + QStringLiteral("！"),
                  QStringLiteral("提示"), data::ReportIcon::None);
}

} // namespace importer
