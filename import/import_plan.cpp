#include "import/import_plan.h"

#include "import/import_walk.h"

#include "data/dataset.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace importer {

namespace {

// The target rows as qryCheck loads them, where a posted row is not written: the walk finds the
// keys it would have added among those it keeps, just as the import does.
class UnwrittenRows : public data::RowSource {
public:
    explicit UnwrittenRows(std::unique_ptr<data::RowSource> stored) : stored_(std::move(stored)) {}

    const std::vector<data::FieldInfo>& fields() const override { return stored_->fields(); }
    void readRows(data::RowSink& sink) override { stored_->readRows(sink); }
    data::Value fromText(int field, const QString& text) const override { return stored_->fromText(field, text); }

    data::RowKey insertRow(std::span<const data::Value>, const std::vector<bool>&) override { return --lastKey_; }
    // The walk appends only; nothing it could change is written either.
    void updateRow(data::RowKey, std::span<const data::Value>, std::span<const data::Value>,
                   const std::vector<bool>&) override
    {
    }
    void deleteRow(data::RowKey, std::span<const data::Value>) override {}

private:
    std::unique_ptr<data::RowSource> stored_;
    data::RowKey lastKey_ = 0; // below every key the database hands out
};

class UnwrittenQuery : public data::Query {
public:
    using Query::Query;

protected:
    std::unique_ptr<data::RowSource> openSource() override
    {
        return std::make_unique<UnwrittenRows>(Query::openSource());
    }
};

class PlanningSink : public ImportSink {
public:
    explicit PlanningSink(ImportPlan& plan) : plan_(plan) {}

    // The dry run takes the target rows as loaded: it needs neither batches nor other users' keys.
    int batchRecords() const override { return std::numeric_limits<int>::max(); }
    std::optional<qint64> beginBatch(const QStringList&, qint64 counter, QSet<QString>&,
                                     const std::function<bool()>&) override
    {
        return counter;
    }
    void skipped(int recNo, const QString& key) override { plan_.records.push_back({recNo, key, 0}); }
    void beforeWrite(const std::vector<bool>&) override {}
    void stored(int recNo, const QString& key, qint64 number, std::vector<data::Value>&&) override
    {
        plan_.records.push_back({recNo, key, number});
    }
    bool batchDue() const override { return false; }
    void endBatch(qint64) override {}
    std::exception_ptr failed() noexcept override { return nullptr; }

private:
    ImportPlan& plan_;
};

} // namespace

int ImportPlan::newRows() const
{
    return static_cast<int>(std::count_if(records.begin(), records.end(), [](const PlannedRecord& r) { return r.number != 0; }));
}

ImportPlan planImport(data::Table& atTable, data::Connection& ConnADO, const ImportTarget& target,
                      data::Progress& progress)
{
    data::Query qryID(QStringLiteral("qryID"), &ConnADO);
    UnwrittenQuery qryCheck(QStringLiteral("qryCheck"), &ConnADO);
    ImportPlan plan;
    PlanningSink sink(plan);
    plan.counter = walkImport(atTable, qryID, qryCheck, target, progress, sink);
    return plan;
}

} // namespace importer
