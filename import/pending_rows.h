#pragma once

#include "data/row_store.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace importer {

// The new rows of an open batch, kept for its replay after an error, packed as the dataset keeps
// its rows: a batch's thousands of rows are then a few allocations, freed at once at its commit.
class PendingRows {
public:
    // A row whose key is `key`, numbered `number`, with its values by field of qryCheck.
    void add(const QString& key, qint64 number, std::span<const data::Value> values);
    std::uint32_t size() const { return values_.size(); }
    bool empty() const { return size() == 0; }
    QString key(std::uint32_t row) const { return keys_.value(row, 0).textValue(); }
    qint64 number(std::uint32_t row) const { return values_.key(row); }
    std::vector<data::Value> values(std::uint32_t row) const { return values_.values(row); }
    // Keeps only the first `count` rows.
    void keepFirst(std::uint32_t count);
    void clear();

private:
    data::RowStore values_; // each row under its number
    data::RowStore keys_{1};
};

} // namespace importer
