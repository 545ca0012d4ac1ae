// The sort text of a dataset ("Field DESC, [Other Field]"), and the ordering of values it sorts by.
#include "base/error.h"
#include "data/sort_text.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<data::FieldInfo> fields = {
        {QStringLiteral("GoodsNO"), data::FieldType::Text, 20},
        {QStringLiteral("Unit Price"), data::FieldType::Float, 0},
        {QStringLiteral("Unit"), data::FieldType::Text, 0},
        {QStringLiteral("ASC"), data::FieldType::Variant, 0},
        {QStringLiteral("名称"), data::FieldType::Text, 0},
    };
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        for (const data::SortKey& key : data::parseSortText(text, fields))
            if (key.field < 0 || key.field >= int(fields.size()))
                abort(); // a key must name one of the fields
    } catch (const base::Error&) {
    }

    // The order must be antisymmetric for the sort to be sound, and texts must come in the order
    // of the case-insensitive comparison they are folded for.
    const data::Value values[] = {data::Value(), data::Value::text(text), data::Value::number(size * 0.5),
                                  data::Value::integer(qint64(size) - 3), data::Value::text(QStringLiteral("A")),
                                  data::Value::text(text.left(text.size() / 2).toUpper() + text.mid(text.size() / 2))};
    for (const data::Value& a : values)
        for (const data::Value& b : values) {
            const int ab = data::compareSortable(data::sortableValue(a), data::sortableValue(b));
            const int ba = data::compareSortable(data::sortableValue(b), data::sortableValue(a));
            if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0))
                abort();
            if (a.kind() == data::ValueKind::Text && b.kind() == data::ValueKind::Text) {
                const int qt = a.textValue().compare(b.textValue(), Qt::CaseInsensitive);
                if ((ab < 0) != (qt < 0) || (ab == 0) != (qt == 0))
                    abort();
            }
        }
    return 0;
}
