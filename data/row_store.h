#pragma once

#include "data/provider.h"

#include <QChar>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace data {

// The stored rows of a dataset, packed for size: one 16-byte cell per value, in blocks of rows,
// with the texts copied into blocks of characters shared by all cells. A million-row table then
// costs little more than its cell data. Values are rebuilt when read.
class RowStore {
public:
    explicit RowStore(int fieldCount = 0);

    std::uint32_t size() const { return static_cast<std::uint32_t>(keys_.size()); }
    int fieldCount() const { return fieldCount_; }

    // Adds a row (missing trailing values are null); returns its index.
    std::uint32_t append(RowKey key, std::span<const Value> values);
    // Replaces a row's values; the texts it held stay in their block until the store goes.
    void replace(std::uint32_t row, std::span<const Value> values);

    RowKey key(std::uint32_t row) const { return keys_[row]; }
    Value value(std::uint32_t row, int field) const;
    // The characters of a Text cell where they are kept, without a copy; nothing for other kinds.
    std::optional<QStringView> text(std::uint32_t row, int field) const;
    std::vector<Value> values(std::uint32_t row) const;

private:
    struct Cell {
        ValueKind kind;
        std::uint32_t length; // of the text of a Text or Error cell
        union {
            qint64 integer;
            double number;
            bool boolean;
            const QChar* text;
        };
    };
    static_assert(sizeof(Cell) == 16);

    Cell* row(std::uint32_t index) const;
    void store(Cell* cells, std::span<const Value> values);
    Cell pack(const Value& v);
    const QChar* keepText(const QString& text);

    static constexpr std::uint32_t RowsPerBlock = 1024;
    static constexpr qsizetype CharsPerBlock = 32768;

    int fieldCount_;
    std::vector<RowKey> keys_;
    std::vector<std::unique_ptr<Cell[]>> rowBlocks_;
    std::vector<std::unique_ptr<QChar[]>> textBlocks_;
    qsizetype textBlockFree_ = 0; // characters left in the last text block
};

} // namespace data
