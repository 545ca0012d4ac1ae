// The packed rows of a dataset read back exactly what was stored, across row and text blocks.
#include "data/row_store.h"

#include <gtest/gtest.h>

namespace {

using data::Value;

// Row r of a deterministic mix of every kind, with texts short, empty, Chinese and longer than
// a text block's share, and bytes.
std::vector<Value> sampleRow(std::uint32_t r)
{
    const QString longText = QString(9000 + static_cast<int>(r % 3), QChar(u'长'));
    return {Value::integer(static_cast<qint64>(r) * 1000003),
            Value::text(QStringLiteral("商品%1").arg(r)),
            Value::number(r + 0.25),
            r % 7 == 0 ? Value::text(QString()) : Value(),
            Value::dateTime(45000.5 + r),
            Value::boolean(r % 2 == 0),
            Value::error(QStringLiteral("#N/A")),
            r % 50 == 0 ? Value::text(longText) : Value::text(QStringLiteral("x")),
            Value::binary(r % 3 == 0 ? QByteArray() : QByteArray("\x00\xfe", 2) + QByteArray::number(r))};
}

TEST(RowStore, ReadsBackEveryRowAcrossBlocksAndAfterReplacing)
{
    data::RowStore store(9);
    const std::uint32_t rows = 5000; // several row blocks and dozens of text blocks
    for (std::uint32_t r = 0; r < rows; ++r)
        ASSERT_EQ(store.append(static_cast<data::RowKey>(r) + 100, sampleRow(r)), r);
    ASSERT_EQ(store.size(), rows);

    // Replacing rows leaves every other row as it was.
    for (std::uint32_t r = 0; r < rows; r += 997)
        store.replace(r, sampleRow(r + 1));

    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::vector<Value> expected = r % 997 == 0 ? sampleRow(r + 1) : sampleRow(r);
        ASSERT_EQ(store.key(r), static_cast<data::RowKey>(r) + 100);
        const std::vector<Value> got = store.values(r);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t f = 0; f < expected.size(); ++f)
            ASSERT_TRUE(got[f] == expected[f]) << "row " << r << " field " << f << ": "
                                               << got[f].toText().left(20).toStdString();
    }
}

TEST(RowStore, ShortRowsAreNullFilledAndEmptyTextsStayTexts)
{
    data::RowStore store(3);
    store.append(1, std::vector<Value>{Value::text(QString())});
    const Value empty = store.value(0, 0);
    EXPECT_EQ(empty.kind(), data::ValueKind::Text);
    EXPECT_FALSE(empty.textValue().isNull()); // an empty cell text is written as '', never as NULL
    EXPECT_TRUE(store.value(0, 1).isNull());
    EXPECT_TRUE(store.value(0, 2).isNull());
}

} // namespace
