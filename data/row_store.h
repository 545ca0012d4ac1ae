#pragma once

#include "data/provider.h"

#include <QChar>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace data {

// Blocks of characters that hold many texts one after another, so that a million texts are a
// few hundred allocations. A kept text stays where it is as long as the blocks live, also when
// the blocks move to another owner.
class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(TextBlocks&& other) noexcept : blocks_(std::move(other.blocks_)), free_(std::exchange(other.free_, 0)) {}
    TextBlocks& operator=(TextBlocks&& other) noexcept
    {
        blocks_ = std::move(other.blocks_);
        free_ = std::exchange(other.free_, 0);
        return *this;
    }

    // Copies the characters in and returns where they are kept; an empty text is never null.
    const QChar* keep(QStringView text);

private:
    static constexpr qsizetype CharsPerBlock = 32768;

    std::vector<std::unique_ptr<QChar[]>> blocks_;
    qsizetype free_ = 0; // characters left in the last block
};

// The stored rows of a dataset, packed for size: one 16-byte cell per value, in blocks of rows,
// with the texts copied into blocks of characters shared by all cells. A million-row table then
// costs little more than its cell data. Values are rebuilt when read.
class RowStore {
public:
    // One stored value. The characters of a Text, Error or Binary cell lie in the store's text blocks.
    struct Cell {
        ValueKind kind;
        std::uint32_t length; // of the text of a Text, Error or Binary cell
        union {
            qint64 integer;
            double number;
            bool boolean;
            const QChar* text;
        };
    };
    static_assert(sizeof(Cell) == 16);

    explicit RowStore(int fieldCount = 0);
    // A store whose cells will point into `texts`, which it keeps from now on: a table built cell
    // by cell becomes the dataset's rows without its texts copied again.
    RowStore(int fieldCount, TextBlocks texts);

    std::uint32_t size() const { return static_cast<std::uint32_t>(keys_.size()); }
    int fieldCount() const { return fieldCount_; }

    // Adds a row (missing trailing values are null); returns its index.
    std::uint32_t append(RowKey key, std::span<const Value> values);
    // Adds a row of nulls; returns its index.
    std::uint32_t appendNulls(RowKey key);
    // A row's fieldCount() cells, for a table filled cell by cell; a text set there must lie in
    // this store's text blocks.
    Cell* cells(std::uint32_t row) { return this->row(row); }
    const Cell* cells(std::uint32_t row) const { return this->row(row); }
    // The blocks those texts are kept in.
    TextBlocks& texts() { return texts_; }
    // Replaces a row's values; the texts it held stay in their block until the store goes.
    void replace(std::uint32_t row, std::span<const Value> values);

    RowKey key(std::uint32_t row) const { return keys_[row]; }
    ValueKind kind(std::uint32_t row, int field) const { return this->row(row)[field].kind; }
    Value value(std::uint32_t row, int field) const { return unpack(this->row(row)[field]); }
    // The characters of a Text cell where they are kept, without a copy; nothing for other kinds.
    std::optional<QStringView> text(std::uint32_t row, int field) const;
    std::vector<Value> values(std::uint32_t row) const;

    // A value packed with its text kept in `texts`, and the value a cell holds.
    static Cell pack(const Value& v, TextBlocks& texts);
    static Value unpack(const Cell& c);

private:
    Cell* row(std::uint32_t index) const
    {
        return rowBlocks_[index / RowsPerBlock].get()
            + static_cast<size_t>(index % RowsPerBlock) * static_cast<size_t>(fieldCount_);
    }
    void store(Cell* cells, std::span<const Value> values);

    static constexpr std::uint32_t RowsPerBlock = 1024;

    int fieldCount_;
    std::vector<RowKey> keys_;
    std::vector<std::unique_ptr<Cell[]>> rowBlocks_;
    TextBlocks texts_;
};

} // namespace data
