#pragma once

#include "data/provider.h"

#include <memory>
#include <optional>

namespace data {

class RowStore;

// A record filter: comparisons (= <> < > <= >=, LIKE with '%' and '*', IS [NOT] NULL) of a field
// with a 'quoted' text ('' inside for a quote), a number or NULL, joined by AND, OR, NOT and
// parentheses. A field is a name or [a bracketed name]. Texts compare without regard to case
// unless the filter is made case-sensitive.
class FilterExpression {
public:
    struct Node;

    // Raises a clear error for a text that is not a filter or names an unknown field.
    static std::unique_ptr<FilterExpression> parse(const QString& text, const std::vector<FieldInfo>& fields,
                                                   Qt::CaseSensitivity textCase = Qt::CaseInsensitive);
    ~FilterExpression();

    bool matches(const std::vector<Value>& row) const;
    // The same test on a stored row of a dataset; only the fields the filter names are read.
    bool matches(const RowStore& rows, std::uint32_t row) const;

    // The one field and text when the whole filter is "Field='text'" without regard to case: the
    // case an index serves.
    struct Equality {
        int field;
        QString text;
    };
    std::optional<Equality> simpleEquality() const;

    // The filter of `text` when this filter was parsed from `ownText`, is "Field='text'" and
    // `text` differs from it only in the quoted text: taken without parsing `text` again, as an
    // import sets such a filter for every row. Null when the shapes differ.
    std::unique_ptr<FilterExpression> withOtherQuotedText(const QString& ownText, const QString& text) const;

    // The key under which a value is found by an equality with a quoted text.
    static QString equalityKey(const Value& v);

private:
    explicit FilterExpression(std::unique_ptr<Node> root);
    std::unique_ptr<Node> root_;
    qsizetype quoteAt_ = -1; // where the quoted text of "Field='text'" starts in its filter text
};

} // namespace data
