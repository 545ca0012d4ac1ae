// The order of a sort: texts are folded once and then compared, and must come out as QString's
// own case-insensitive comparison orders them.
#include "data/sort_text.h"

#include <gtest/gtest.h>

using data::Value;

namespace {

int sign(int c)
{
    return (c > 0) - (c < 0);
}

int sortOrder(const Value& a, const Value& b)
{
    return sign(data::compareSortable(data::sortableValue(a), data::sortableValue(b)));
}

TEST(SortOrder, TextsComeInTheOrderOfTheCaseInsensitiveComparison)
{
    const char16_t* texts[] = {
        u"", u"a", u"A", u"ab", u"AB", u"b", u"Z", u"_", u"apple", u"APPLE", u"Straße", u"STRASSE",
        u"Σ", u"σ", u"ς", u"İ", u"i", u"ı", u"商品2", u"商品10", u"（", u"ｚ", u"Ｚ",
        u"\U00020000", u"\U0001F600", u"\uE000", u"\uFFFD", u"\U00010400", u"\U00010428", // beyond U+FFFF
    };
    for (const char16_t* x : texts)
        for (const char16_t* y : texts) {
            const QString a = QString::fromUtf16(x), b = QString::fromUtf16(y);
            EXPECT_EQ(sortOrder(Value::text(a), Value::text(b)), sign(a.compare(b, Qt::CaseInsensitive)))
                << a.toStdString() << " vs " << b.toStdString();
        }
}

TEST(SortOrder, NullsThenNumbersThenTexts)
{
    const Value ordered[] = {Value(), Value::integer(-3), Value::boolean(false), Value::number(0.5),
                             Value::dateTime(46000), Value::error(QStringLiteral("#N/A")), Value::text(QStringLiteral("10")),
                             Value::text(QStringLiteral("b"))};
    const size_t n = std::size(ordered);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            EXPECT_EQ(sortOrder(ordered[i], ordered[j]), sign(int(i) - int(j))) << i << " vs " << j;
}

} // namespace
