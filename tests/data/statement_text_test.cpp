#include "data/statement_text.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(StatementText, ParametersAreFoundOutsideQuotesAndCasts)
{
    const struct Case {
        QString statement;
        QString positional;
        QStringList inOrder;  // each use, as positionalStatement binds them
        QStringList distinct; // as a query lists its parameters
    } cases[] = {
        {"select * from T where a=:a and b=:Name_2", "select * from T where a=? and b=?", {"a", "Name_2"}, {"a", "Name_2"}},
        {"update T set x=:v where y=:V or z=:v", "update T set x=? where y=? or z=?", {"v", "V", "v"}, {"v"}},
        {"select ':a', \":b\" from T where c=:c", "select ':a', \":b\" from T where c=?", {"c"}, {"c"}},
        {"select x::int from T where y = :编号", "select x::int from T where y = ?", {"编号"}, {"编号"}},
        {"select a, : , b: from T", "select a, : , b: from T", {}, {}},
        {"where a=:a:b", "where a=??", {"a", "b"}, {"a", "b"}},
        {"where a=:a::int", "where a=?::int", {"a"}, {"a"}},
        {"where a=':open :b", "where a=':open :b", {}, {}},
        {"", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        QStringList names;
        EXPECT_EQ(data::positionalStatement(c.statement, &names), c.positional);
        EXPECT_EQ(names, c.inOrder);
        EXPECT_EQ(data::parameterNames(c.statement), c.distinct);
    }
}

} // namespace
