#include "workbook/common/typed_text.h"

namespace workbook {

namespace {

struct KindTally {
    int numbers = 0;
    int dates = 0;
    int others = 0;
};

ColumnKind columnKindOf(const KindTally& t)
{
    if (t.numbers + t.dates + t.others == 0)
        return ColumnKind::Empty;
    // A column mostly of numbers (or dates) keeps taking them, even with a few texts in it.
    if (t.others >= t.numbers + t.dates)
        return ColumnKind::Text;
    return t.dates > t.numbers ? ColumnKind::Date : ColumnKind::Number;
}

} // namespace

std::vector<ColumnKind> columnKindsOf(const data::RowStore& rows)
{
    std::vector<KindTally> tallies(static_cast<size_t>(rows.fieldCount()));
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        const data::RowStore::Cell* cells = rows.cells(r);
        for (int f = 0; f < rows.fieldCount(); ++f) {
            KindTally& t = tallies[static_cast<size_t>(f)];
            switch (cells[f].kind) {
            case data::ValueKind::Null: break;
            case data::ValueKind::Integer:
            case data::ValueKind::Float: ++t.numbers; break;
            case data::ValueKind::DateTime: ++t.dates; break;
            default: ++t.others; break;
            }
        }
    }
    std::vector<ColumnKind> kinds;
    kinds.reserve(tallies.size());
    for (const KindTally& t : tallies)
        kinds.push_back(columnKindOf(t));
    return kinds;
}

data::Value valueFromTypedText(ColumnKind column, const QString& text)
{
    if (text.isEmpty())
        return {};
    double d = 0;
    switch (column) {
    case ColumnKind::Number:
        if (data::parseNumber(text, &d))
            return data::Value::number(d);
        break;
    case ColumnKind::Date:
        if (data::parseDateTime(text, &d))
            return data::Value::dateTime(d);
        break;
    default:
        break;
    }
    return data::Value::text(text);
}

} // namespace workbook
