// The record filter a user types into the filter box: parsing, and matching a few rows.
#include "base/error.h"
#include "data/filter_expression.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<data::FieldInfo> fields = {
        {QStringLiteral("GoodsNO"), data::FieldType::Text, 20},
        {QStringLiteral("Unit Price"), data::FieldType::Float, 0},
        {QStringLiteral("Qty"), data::FieldType::Integer, 0},
        {QStringLiteral("F4"), data::FieldType::Variant, 0},
        {QStringLiteral("名称"), data::FieldType::Text, 0},
    };
    static const std::vector<std::vector<data::Value>> rows = {
        {data::Value::text(QStringLiteral("G1")), data::Value::number(2.5), data::Value::integer(3),
         data::Value::dateTime(45000.5), data::Value::text(QStringLiteral("螺丝"))},
        {data::Value(), data::Value(), data::Value(), data::Value::boolean(true), data::Value::text(QString())},
        {data::Value::text(QStringLiteral("%_*'")), data::Value::number(-1e300), data::Value::integer(-1),
         data::Value::error(QStringLiteral("#N/A")), data::Value::text(QStringLiteral("a'b"))},
    };
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<data::FilterExpression> filter;
    try {
        filter = data::FilterExpression::parse(text, fields);
    } catch (const base::Error&) {
        return 0;
    }
    for (const auto& row : rows)
        filter->matches(row);
    filter->simpleEquality();
    return 0;
}
