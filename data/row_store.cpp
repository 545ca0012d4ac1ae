#include "data/row_store.h"

#include <cstring>

namespace data {

namespace {
// The characters of every empty text: a text cell never reads back as a null string.
const QChar emptyText[1] = {};
} // namespace

const QChar* TextBlocks::keep(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return emptyText;
    if (n > free_) {
        // A long text gets a block of its own; the current block stays open for short ones.
        if (n > CharsPerBlock / 4) {
            auto own = std::make_unique_for_overwrite<QChar[]>(static_cast<size_t>(n));
            std::memcpy(own.get(), text.data(), static_cast<size_t>(n) * sizeof(QChar));
            const QChar* kept = own.get();
            blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(own));
            return kept;
        }
        blocks_.push_back(std::make_unique_for_overwrite<QChar[]>(static_cast<size_t>(CharsPerBlock)));
        free_ = CharsPerBlock;
    }
    QChar* at = blocks_.back().get() + (CharsPerBlock - free_);
    std::memcpy(at, text.data(), static_cast<size_t>(n) * sizeof(QChar));
    free_ -= n;
    return at;
}

RowStore::RowStore(int fieldCount) : fieldCount_(fieldCount) {}

RowStore::RowStore(int fieldCount, TextBlocks texts) : fieldCount_(fieldCount), texts_(std::move(texts)) {}

std::uint32_t RowStore::append(RowKey key, std::span<const Value> values)
{
    const std::uint32_t index = appendNulls(key);
    store(row(index), values);
    return index;
}

std::uint32_t RowStore::appendNulls(RowKey key)
{
    const std::uint32_t index = size();
    if (index % RowsPerBlock == 0)
        rowBlocks_.push_back(std::make_unique<Cell[]>(static_cast<size_t>(RowsPerBlock) * static_cast<size_t>(fieldCount_)));
    keys_.push_back(key);
    return index;
}

void RowStore::replace(std::uint32_t index, std::span<const Value> values)
{
    store(row(index), values);
}

void RowStore::store(Cell* cells, std::span<const Value> values)
{
    for (int f = 0; f < fieldCount_; ++f)
        cells[f] = static_cast<size_t>(f) < values.size() ? pack(values[static_cast<size_t>(f)], texts_) : Cell{};
}

RowStore::Cell RowStore::pack(const Value& v, TextBlocks& texts)
{
    Cell c{};
    c.kind = v.kind();
    switch (v.kind()) {
    case ValueKind::Null: break;
    case ValueKind::Integer: c.integer = v.toInteger(); break;
    case ValueKind::Float:
    case ValueKind::DateTime: c.number = v.toFloat(); break;
    case ValueKind::Boolean: c.boolean = v.toBool(); break;
    case ValueKind::Text:
    case ValueKind::Error:
    case ValueKind::Binary: // its bytes are kept as characters, as the value holds them
        c.length = static_cast<std::uint32_t>(v.textValue().size());
        c.text = texts.keep(v.textValue());
        break;
    }
    return c;
}

Value RowStore::unpack(const Cell& c)
{
    switch (c.kind) {
    case ValueKind::Null: return Value();
    case ValueKind::Integer: return Value::integer(c.integer);
    case ValueKind::Float: return Value::number(c.number);
    case ValueKind::DateTime: return Value::dateTime(c.number);
    case ValueKind::Boolean: return Value::boolean(c.boolean);
    case ValueKind::Text: return Value::text(QString(c.text, static_cast<qsizetype>(c.length)));
    case ValueKind::Error: return Value::error(QString(c.text, static_cast<qsizetype>(c.length)));
    case ValueKind::Binary: return Value::binary(QString(c.text, static_cast<qsizetype>(c.length)).toLatin1());
    }
    return Value();
}

std::optional<QStringView> RowStore::text(std::uint32_t index, int field) const
{
    const Cell& c = row(index)[field];
    if (c.kind != ValueKind::Text)
        return std::nullopt;
    return QStringView(c.text, static_cast<qsizetype>(c.length));
}

std::vector<Value> RowStore::values(std::uint32_t index) const
{
    std::vector<Value> all;
    all.reserve(static_cast<size_t>(fieldCount_));
    for (int f = 0; f < fieldCount_; ++f)
        all.push_back(value(index, f));
    return all;
}

} // namespace data
