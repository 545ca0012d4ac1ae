/*
 * Keeps for one field a map from folded-key hashes to chains of row numbers, each chain linked
 * through next_ in the order its rows were filed. storedKeyHash hashes a stored value, text or
 * not, by its folded form. matches builds the whole index on first use or after invalidate. It
 * then walks the chain filed under qHash(key) and keeps the rows whose equality key equals key
 * exactly, so hash collisions and deleted rows drop out. addRow extends an index that is already
 * built.
 */
#include "data/equality_index.h"

#include "data/filter_expression.h"

#include <iterator>
#include <optional>

namespace data {

namespace {

// The hash of a key as the equality index files it: that of its case-folded text. Plain ASCII
// texts, nearly every key, are folded on the stack instead of into a new string.
size_t foldedKeyHash(QStringView text)
{
    char16_t folded[64];
    // The stack buffer holds 64 characters; longer texts, and texts with any non-ASCII character,
    // are folded through toCaseFolded.
    if (text.size() <= qsizetype(std::size(folded))) {
        bool ascii = true;
        for (qsizetype i = 0; i < text.size() && ascii; ++i) {
            const char16_t c = text[i].unicode();
            ascii = c < 128;
            // Only A to Z are folded here, so "ABC" hashes as "abc". The loop stops at the first
            // non-ASCII character.
            folded[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        }
        if (ascii)
            return qHash(QStringView(folded, text.size()));
    }
    return qHash(text.toString().toCaseFolded());
}

size_t storedKeyHash(const RowStore& rows, std::uint32_t row, int field)
{
    // Values stored as text are hashed from their text; others from their equality key.
    if (const std::optional<QStringView> text = rows.text(row, field))
        return foldedKeyHash(*text);
    return qHash(FilterExpression::equalityKey(rows.value(row, field)));
}

} // namespace

void EqualityIndex::file(std::uint32_t row, size_t hash)
{
    if (next_.size() <= row)
        next_.resize(static_cast<size_t>(row) + 1, UINT32_MAX);
    const auto found = chains_.find(hash);
    if (found == chains_.end()) {
        chains_.insert(hash, Chain{row, row});
        return;
    }
    // Linking to the chain's last row keeps each append constant-time and the chain oldest first.
    next_[found->last] = row;
    found->last = row;
}

void EqualityIndex::addRow(const RowStore& rows, std::uint32_t row, int field)
{
    // An unbuilt index ignores the row; the full build in matches will file it.
    if (valid_)
        file(row, storedKeyHash(rows, row, field));
}

std::vector<std::uint32_t> EqualityIndex::matches(const RowStore& rows, const std::vector<bool>& deleted, int field,
                                                  const QString& key)
{
    if (!valid_) {
        *this = EqualityIndex();
        next_.reserve(rows.size());
        for (std::uint32_t r = 0; r < rows.size(); ++r)
            if (!deleted[r] && (rows.text(r, field) || !rows.value(r, field).isNull()))
                file(r, storedKeyHash(rows, r, field));
        valid_ = true;
    }
    std::vector<std::uint32_t> found;
    const auto chain = chains_.constFind(qHash(key));
    if (chain == chains_.cend())
        return found;
    // A row beyond next_ ends the chain as UINT32_MAX does.
    for (std::uint32_t r = chain->first; r != UINT32_MAX; r = r < next_.size() ? next_[r] : UINT32_MAX) {
        if (deleted[r])
            continue;
        const Value v = rows.value(r, field);
        // Rows filed under the same hash but with a different key are dropped here.
        if (!v.isNull() && FilterExpression::equalityKey(v) == key)
            found.push_back(r);
    }
    return found;
}

} // namespace data
