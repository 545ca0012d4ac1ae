#pragma once

#include "data/row_store.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace data {

// The stored rows of one field by the hash of their folded key, oldest first, chained through
// `next_`: what a filter "Field='text'" finds without reading every row. Hashes rather than
// keys keep it small for a million rows; a lookup checks each row of the chain against the key.
// Built on first use, kept up to date on append, and built again after an edit or a delete.
class EqualityIndex {
public:
    void invalidate() { valid_ = false; }
    // Files a row appended to the store; an index not built yet files it when built.
    void addRow(const RowStore& rows, std::uint32_t row, int field);
    // The rows not deleted whose value in `field` has the equality key `key`, oldest first.
    std::vector<std::uint32_t> matches(const RowStore& rows, const std::vector<bool>& deleted, int field,
                                       const QString& key);

private:
    struct Chain {
        std::uint32_t first;
        std::uint32_t last;
    };
    void file(std::uint32_t row, size_t keyHash);

    QHash<size_t, Chain> chains_;
    std::vector<std::uint32_t> next_;
    bool valid_ = false;
};

} // namespace data
