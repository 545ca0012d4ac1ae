#include "import/import_batch.h"

#include "base/error.h"
#include "data/business_tables.h"
#include "data/connection.h"

#include <algorithm>
#include <utility>

namespace importer {

namespace {

const QString busyText = QStringLiteral(
    "其他用户正在使用业务数据库，已等待 %1 秒仍未结束，导入已停止；此前导入的数据均已保存，请稍后再试。（%2）");

} // namespace

ImportBatch::ImportBatch(data::Query& qryID, data::Query& qryCheck, const ImportTarget& target, BatchLimits limits)
    : qryID_(qryID), qryCheck_(qryCheck), target_(target), limits_(limits), provider_(qryCheck.connection()->provider())
{
}

std::optional<qint64> ImportBatch::begin(const QStringList& keys, qint64 counter, QSet<QString>& present,
                                         const std::function<bool()>& waiting)
{
    bool cancelled = false;
    try {
        lock([&] { return waiting() || !(cancelled = true); });
    } catch (const base::Error&) {
        if (cancelled)
            return std::nullopt;
        throw;
    }
    const qint64 now = readCounter();
    // Comparing without regard to case cannot use the key's index: it is left to the batches
    // that follow other users' work.
    for (const QString& key : provider_.storedKeys(target_.table, target_.keyColumn, keys, now != counter))
        present.insert(key.toCaseFolded());
    // The batch's rows are stored while the walk makes the next ones; the batch's other reads
    // and writes come after they are all in.
    provider_.queueInserts();
    return now;
}

void ImportBatch::lock(const std::function<bool()>& waiting)
{
    QElapsedTimer waited;
    waited.start();
    bool tooLong = false;
    try {
        transaction_ = std::make_unique<data::Transaction>(provider_, data::business::T_SysID, [&] {
            tooLong = waited.elapsed() >= limits_.waitMilliseconds;
            return !tooLong && waiting();
        });
    } catch (const base::Error& e) {
        if (tooLong)
            throw base::Error(base::ErrorKind::Locked, busyText.arg(limits_.waitMilliseconds / 1000).arg(e.message()));
        throw;
    }
    age_.start();
}

qint64 ImportBatch::readCounter()
{
    // Read again under the lock: other users may have handed out numbers since the last batch.
    qryID_.close();
    qryID_.open();
    return qryID_.isEmpty() ? 0 : qryID_.fieldByName(data::business::ID1).asInteger();
}

void ImportBatch::setAssigned(const std::vector<bool>& assigned)
{
    if (!assigned_.empty())
        return;
    assigned_ = assigned;
    id1_ = qryCheck_.fieldByName(data::business::ID1).index();
}

void ImportBatch::rowStored(const QString& key, qint64 number, std::vector<data::Value>&& row)
{
    pending_.add(key, number, row);
}

bool ImportBatch::due() const
{
    return transaction_ && age_.elapsed() >= limits_.milliseconds;
}

void ImportBatch::finish(qint64 counter)
{
    if (!transaction_)
        return;
    settleInserts();
    if (refusal_)
        std::rethrow_exception(refusal_);
    if (!pending_.empty())
        writeCounter(counter);
    commit();
}

void ImportBatch::settleInserts() noexcept
{
    const data::QueuedInserts done = provider_.waitForInserts();
    if (done.refusal && !refusal_) {
        refusal_ = done.refusal;
        pending_.keepFirst(static_cast<std::uint32_t>(std::min<qsizetype>(done.stored, pending_.size())));
    }
}

void ImportBatch::writeCounter(qint64 counter)
{
    qryID_.edit(); // on an empty T_SysID this inserts its row
    qryID_.fieldByName(data::business::ID1).setAsInteger(counter);
    qryID_.post();
}

void ImportBatch::commit()
{
    pending_.clear();
    std::exchange(transaction_, nullptr)->commit();
}

std::exception_ptr ImportBatch::recoverAfterError() noexcept
{
    settleInserts();
    qryCheck_.cancel();
    qryID_.cancel();
    if (!transaction_)
        return refusal_;
    transaction_.reset();
    try {
        if (!pending_.empty()) {
            lock([] { return true; });
            replay();
        }
    } catch (const std::exception&) {
        // The database refuses even the rows it took before: leave it as the last commit left
        // it, rows and counter in step. The caller reports the first error.
        transaction_.reset();
    }
    pending_.clear();
    return refusal_;
}

void ImportBatch::replay()
{
    QSet<QString> present;
    QStringList keys;
    for (std::uint32_t row = 0; row < pending_.size(); ++row)
        keys << pending_.key(row);
    for (const QString& key : provider_.storedKeys(target_.table, target_.keyColumn, keys, true))
        present.insert(key.toCaseFolded());
    qint64 counter = readCounter();

    data::Query rows(qryCheck_.objectName(), qryCheck_.connection());
    rows.setSql(QStringLiteral("select * from ") + target_.table + QStringLiteral(" where 1=0"));
    rows.open();
    std::vector<int> fieldOf(assigned_.size(), -1);
    for (size_t f = 0; f < assigned_.size(); ++f)
        if (assigned_[f])
            fieldOf[f] = rows.fieldByName(qryCheck_.fields(static_cast<int>(f)).fieldName()).index();
    bool added = false;
    for (std::uint32_t row = 0; row < pending_.size(); ++row) {
        const QString folded = pending_.key(row).toCaseFolded();
        if (present.contains(folded))
            continue; // another user stored it since the batch was undone
        present.insert(folded);
        ++counter;
        // A sheet column ID1 set the row's own number; otherwise it takes the next one.
        std::vector<data::Value> values = pending_.values(row);
        data::Value& id1 = values[static_cast<size_t>(id1_)];
        if (id1.kind() == data::ValueKind::Integer && id1.toInteger() == pending_.number(row))
            id1 = data::Value::integer(counter);
        rows.append();
        for (size_t f = 0; f < values.size(); ++f)
            if (fieldOf[f] >= 0)
                rows.fields(fieldOf[f]).setValue(values[f]);
        rows.post();
        added = true;
    }
    if (added)
        writeCounter(counter);
    commit();
}

} // namespace importer
