#include "import/pending_rows.h"

namespace importer {

void PendingRows::add(const QString& key, qint64 number, std::span<const data::Value> values)
{
    if (empty() && values_.fieldCount() != static_cast<int>(values.size()))
        values_ = data::RowStore(static_cast<int>(values.size()));
    values_.append(number, values);
    const data::Value keyValue = data::Value::text(key);
    keys_.append(0, std::span(&keyValue, 1));
}

void PendingRows::keepFirst(std::uint32_t count)
{
    if (count >= size())
        return;
    PendingRows kept;
    for (std::uint32_t row = 0; row < count; ++row)
        kept.add(key(row), number(row), values(row));
    *this = std::move(kept);
}

void PendingRows::clear()
{
    values_ = data::RowStore(values_.fieldCount());
    keys_ = data::RowStore(1);
}

} // namespace importer
