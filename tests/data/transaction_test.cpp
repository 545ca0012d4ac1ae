#include "base/error.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/transaction.h"
#include "tests/support/business_database.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using testsupport::BusinessDatabase;

class TransactionTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        db = std::make_unique<BusinessDatabase>(GetParam());
        db->exec(QStringLiteral("INSERT INTO T_SysID (ID1) VALUES (1)"));
        conn.setConnectionString(db->connectionString());
    }

    QStringList counters() { return db->column(QStringLiteral("select ID1 from T_SysID order by ID1")); }

    std::unique_ptr<BusinessDatabase> db;
    data::Connection conn{QStringLiteral("ConnADO")};
};

std::string backendName(const ::testing::TestParamInfo<QString>& info)
{
    return info.param.toStdString();
}

TEST_P(TransactionTest, WritesAreStoredOnlyWhenCommitted)
{
    enum class End { Commit, LeaveScope, Raise };
    const struct Case {
        const char* name;
        End end;
        QStringList stored;
    } cases[] = {
        {"committed", End::Commit, {"1", "2", "3"}},
        {"scope left without commit", End::LeaveScope, {"1"}},
        {"an error raised inside", End::Raise, {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->exec(QStringLiteral("DELETE FROM T_SysID WHERE ID1 > 1"));
        data::Query insert(QStringLiteral("qryInsert"), &conn);
        insert.setSql(QStringLiteral("INSERT INTO T_SysID (ID1) VALUES (:n)"));
        try {
            data::Transaction transaction(conn.provider());
            for (double n : {2.0, 3.0}) {
                insert.setParamFloat(QStringLiteral("n"), n);
                insert.execSql();
            }
            if (c.end == End::Raise)
                throw base::Error(QStringLiteral("refused"));
            if (c.end == End::Commit)
                transaction.commit();
        } catch (const base::Error&) {
        }
        EXPECT_EQ(counters(), c.stored);
    }
}

TEST_P(TransactionTest, AnEditedRowIsStoredAtOnceOrWithTheOpenBatch)
{
    data::Query qry(QStringLiteral("qryID"), &conn);
    qry.setSql(QStringLiteral("select ID1 from T_SysID"));
    qry.open();
    {
        data::Transaction transaction(conn.provider());
        qry.edit();
        qry.fields(0).setAsInteger(5);
        qry.post();
    }
    EXPECT_EQ(counters(), QStringList{"1"});

    qry.close();
    qry.open();
    qry.edit();
    qry.fields(0).setAsInteger(6);
    qry.post();
    EXPECT_EQ(counters(), QStringList{"6"});
}

INSTANTIATE_TEST_SUITE_P(Backends, TransactionTest, ::testing::ValuesIn(testsupport::backendNames().toVector()),
                         backendName);

} // namespace
