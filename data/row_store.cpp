#include "data/row_store.h"

#include <algorithm>

namespace data {

namespace {
// The characters of every empty text: a text cell never reads back as a null string.
const QChar emptyText[1] = {};
} // namespace

RowStore::RowStore(int fieldCount) : fieldCount_(fieldCount) {}

RowStore::Cell* RowStore::row(std::uint32_t index) const
{
    return rowBlocks_[index / RowsPerBlock].get() + static_cast<size_t>(index % RowsPerBlock) * static_cast<size_t>(fieldCount_);
}

std::uint32_t RowStore::append(RowKey key, std::span<const Value> values)
{
    const std::uint32_t index = size();
    if (index % RowsPerBlock == 0)
        rowBlocks_.push_back(std::make_unique<Cell[]>(static_cast<size_t>(RowsPerBlock) * static_cast<size_t>(fieldCount_)));
    keys_.push_back(key);
    store(row(index), values);
    return index;
}

void RowStore::replace(std::uint32_t index, std::span<const Value> values)
{
    store(row(index), values);
}

void RowStore::store(Cell* cells, std::span<const Value> values)
{
    for (int f = 0; f < fieldCount_; ++f)
        cells[f] = static_cast<size_t>(f) < values.size() ? pack(values[static_cast<size_t>(f)]) : pack(Value());
}

RowStore::Cell RowStore::pack(const Value& v)
{
    Cell c;
    c.kind = v.kind();
    c.length = 0;
    c.integer = 0;
    switch (v.kind()) {
    case ValueKind::Null: break;
    case ValueKind::Integer: c.integer = v.toInteger(); break;
    case ValueKind::Float:
    case ValueKind::DateTime: c.number = v.toFloat(); break;
    case ValueKind::Boolean: c.boolean = v.toBool(); break;
    case ValueKind::Text:
    case ValueKind::Error:
        c.length = static_cast<std::uint32_t>(v.textValue().size());
        c.text = keepText(v.textValue());
        break;
    }
    return c;
}

const QChar* RowStore::keepText(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return emptyText;
    if (n > textBlockFree_) {
        // A long text gets a block of its own; the current block stays open for short ones.
        if (n > CharsPerBlock / 4) {
            auto own = std::make_unique<QChar[]>(static_cast<size_t>(n));
            std::copy_n(text.constData(), n, own.get());
            const QChar* kept = own.get();
            textBlocks_.insert(textBlocks_.end() - (textBlocks_.empty() ? 0 : 1), std::move(own));
            return kept;
        }
        textBlocks_.push_back(std::make_unique<QChar[]>(static_cast<size_t>(CharsPerBlock)));
        textBlockFree_ = CharsPerBlock;
    }
    QChar* at = textBlocks_.back().get() + (CharsPerBlock - textBlockFree_);
    std::copy_n(text.constData(), n, at);
    textBlockFree_ -= n;
    return at;
}

Value RowStore::value(std::uint32_t index, int field) const
{
    const Cell& c = row(index)[field];
    switch (c.kind) {
    case ValueKind::Null: return Value();
    case ValueKind::Integer: return Value::integer(c.integer);
    case ValueKind::Float: return Value::number(c.number);
    case ValueKind::DateTime: return Value::dateTime(c.number);
    case ValueKind::Boolean: return Value::boolean(c.boolean);
    case ValueKind::Text: return Value::text(QString(c.text, static_cast<qsizetype>(c.length)));
    case ValueKind::Error: return Value::error(QString(c.text, static_cast<qsizetype>(c.length)));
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
