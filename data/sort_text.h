#pragma once

#include "data/provider.h"

#include <vector>

namespace data {

struct SortKey {
    int field;
    bool descending;
};

// Reads a sort text: "Field", "Field ASC", "Field DESC", comma lists. A field name with blanks
// is taken whole ("Unit Price ASC"); brackets around a name are allowed. Raises a clear error
// for an unknown field.
std::vector<SortKey> parseSortText(const QString& text, const std::vector<FieldInfo>& fields);

// A value made ready for ordering: a text is case-folded here, once, so that comparing it later
// costs no folding (a sort of a million rows compares each value some twenty times).
Value sortableValue(const Value& value);

// Orders two values made by sortableValue: nulls first, numbers as numbers, then texts without
// regard to case (by the UTF-16 units of their folded forms, as QString's case-insensitive
// comparison orders them).
int compareSortable(const Value& a, const Value& b);

} // namespace data
