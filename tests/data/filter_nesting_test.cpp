// Filters typed or pasted by a user: deep nesting ends in a clear error instead of exhausting
// the stack, and long but flat filters still work.
#include "base/error.h"
#include "data/filter_expression.h"

#include <gtest/gtest.h>

namespace {

QString repeated(const char* part, int times) { return QString::fromLatin1(part).repeated(times); }

TEST(FilterNesting, DeepTextsAreRefusedAndLongFlatOnesMatch)
{
    const std::vector<data::FieldInfo> fields = {{QStringLiteral("Qty"), data::FieldType::Integer, 0}};
    const std::vector<data::Value> row = {data::Value::integer(3)};
    struct Case {
        const char* what;
        QString text;
        bool matches; // when it parses
        bool refused;
    } cases[] = {
        {"200 parentheses", repeated("(", 199) + QStringLiteral("Qty=3") + repeated(")", 199), true, false},
        {"100,000 parentheses", repeated("(", 100000) + QStringLiteral("Qty=3") + repeated(")", 100000), false, true},
        {"100,000 unclosed parentheses", repeated("(", 100000), false, true},
        {"100,000 NOTs", repeated("NOT ", 100000) + QStringLiteral("Qty=3"), false, true},
        {"NOT and parentheses in turn", repeated("NOT (", 5000) + QStringLiteral("Qty=3"), false, true},
        {"2,000 comparisons joined by AND", repeated("Qty=3 AND ", 2000) + QStringLiteral("Qty=3"), true, false},
        {"2,000 comparisons joined by OR", repeated("Qty=1 OR ", 2000) + QStringLiteral("Qty=3"), true, false},
    };
    for (const Case& c : cases) {
        try {
            const auto filter = data::FilterExpression::parse(c.text, fields);
            EXPECT_FALSE(c.refused) << c.what;
            EXPECT_EQ(filter->matches(row), c.matches) << c.what;
        } catch (const base::Error& e) {
            EXPECT_TRUE(c.refused) << c.what << ": " << e.message().toStdString();
        }
    }
}

} // namespace
