#include "tests/jet/jet_fixtures.h"
#include "tests/support/business_database.h"
#include "tests/support/qt_printers.h"
#include "tests/support/skip_or_fail.h"

#include "data/connection.h"
#include "data/connection_string.h"
#include "data/dataset.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using jettest::fixture;
using jettest::nearestDouble;
using jettest::storedDateText;
using testsupport::BusinessDatabase;

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// A value as the data layer reads it back, against its line of client.expected.jsonl.
void expectRead(const data::Value& v, const QJsonValue& expected, const QString& type)
{
    if (expected.isNull()) {
        EXPECT_TRUE(v.isNull()) << v.toText().toStdString();
    } else if (type == "boolean") {
        ASSERT_EQ(v.kind(), data::ValueKind::Boolean);
        EXPECT_EQ(v.toBool(), expected.toBool());
    } else if (type == "byte" || type == "integer" || type == "long") {
        ASSERT_EQ(v.kind(), data::ValueKind::Integer);
        EXPECT_EQ(v.toInteger(), expected.toInteger());
    } else if (type == "float" || type == "double") {
        ASSERT_EQ(v.kind(), data::ValueKind::Float);
        EXPECT_EQ(v.toFloat(), expected.toDouble());
    } else if (type == "currency" || type == "numeric") {
        ASSERT_EQ(v.kind(), data::ValueKind::Float);
        EXPECT_EQ(v.toFloat(), nearestDouble(expected.toString())); // the double nearest the exact value
    } else if (type == "datetime") {
        ASSERT_EQ(v.kind(), data::ValueKind::DateTime);
        EXPECT_EQ(v.toText(), storedDateText(expected[QStringLiteral("date")].toString()));
    } else if (type == "binary" || type == "ole") {
        ASSERT_EQ(v.kind(), data::ValueKind::Binary);
        EXPECT_EQ(v.bytes().toHex(), expected[QStringLiteral("hex")].toString().toLatin1());
    } else if (type == "repid") {
        EXPECT_EQ(v.toText().toLower(), QLatin1Char('{') + expected.toString().toLower() + QLatin1Char('}'));
    } else {
        ASSERT_EQ(v.kind(), data::ValueKind::Text); // empty text is not NULL
        EXPECT_EQ(v.textValue(), expected.toString());
    }
}

// The companion and the reader in a program folder of their own, copying client.mdb into the
// business database a settings file names: a SQLite file, or the PostgreSQL server of the tests.
// The database holds the program's own empty tables, spelled as it spells them.
class MigrateIntoSettings : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        jetPath = fixture(QStringLiteral("business/client.mdb"));
        REQUIRE_SHARED_FILE(jetPath);
        program = folder.filePath(QStringLiteral("varnelo-excel-cli"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VARNELO_CLI), program));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(VARNELO_JET_READER), folder.filePath(QStringLiteral("varnelo-jet-reader"))));
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Data")));
        db = std::make_unique<BusinessDatabase>(GetParam());
        settings = folder.filePath(QStringLiteral("business.ini"));
        const data::ConnectionString cs = data::ConnectionString::parse(db->connectionString());
        const Outcome written = GetParam() == QLatin1String("sqlite")
            ? run({"settings", "write", "--path", db->sqlitePath(), settings})
            : run({"settings", "write", "--type", "SQL", "--source", cs.value("Data Source"), "--user",
                   cs.value("User ID"), "--password", cs.value("Password"), "--catalog", cs.value("Initial Catalog"),
                   settings});
        ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    }

    Outcome run(const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QString value(const QString& select)
    {
        const QStringList column = db->column(select);
        return column.isEmpty() ? QString() : column.first();
    }

    // The tables of the database, in lower case.
    QStringList tables()
    {
        data::Connection conn(QStringLiteral("check"));
        conn.setConnectionString(db->connectionString());
        QStringList names;
        conn.getTableNames(names);
        for (QString& n : names)
            n = n.toLower();
        return names;
    }

    QTemporaryDir folder;
    QString jetPath;
    QString program;
    QString settings;
    std::unique_ptr<BusinessDatabase> db;
};

std::string backendName(const ::testing::TestParamInfo<QString>& info)
{
    return info.param.toStdString();
}

// Every value of every table arrives as the rest of the program reads it back, in the tables the
// database had (T_DeliveryOrder_Item into T_Deliveryorder_Item) and in those it lacked; then an
// import numbers its rows after the copied ones: the counter and the serial item numbers go on.
TEST_P(MigrateIntoSettings, CopiesEveryValueAndTheImportCountsOn)
{
    const QString expectedPath = fixture(QStringLiteral("business/client.expected.jsonl"));
    REQUIRE_SHARED_FILE(expectedPath);
    // The program's own customer table keeps remarks of 255 characters, the file's are memos
    // longer than that, which a server refuses: here the file's definition makes the table.
    db->exec(QStringLiteral("DROP TABLE T_Customers"));
    const Outcome migrated = run({"migrate-jet", jetPath, "--settings", settings});
    ASSERT_EQ(migrated.exitCode, 0) << migrated.err.toStdString();
    EXPECT_TRUE(migrated.out.contains(QStringLiteral("7 tables, 25 rows"))) << migrated.out.toStdString();

    data::Connection conn(QStringLiteral("check"));
    conn.setConnectionString(db->connectionString());
    for (const auto& table : jettest::expectedTables(expectedPath)) {
        const QString name = table.definition[QStringLiteral("table")].toString();
        SCOPED_TRACE(name.toStdString());
        const QJsonArray columns = table.definition[QStringLiteral("columns")].toArray();
        data::Query q(QStringLiteral("qryCheck"), &conn);
        // Each table's first column numbers its rows in the file's order.
        q.setSql(QStringLiteral("select * from %1 order by %2").arg(name, columns[0][QStringLiteral("name")].toString()));
        q.open();
        for (const QJsonObject& row : table.rows) {
            ASSERT_FALSE(q.eof());
            for (const QJsonValue& c : columns) {
                const QString column = c[QStringLiteral("name")].toString();
                SCOPED_TRACE(column.toStdString());
                expectRead(q.fieldByName(column).value(), row[column], c[QStringLiteral("type")].toString());
            }
            q.next();
        }
        EXPECT_TRUE(q.eof());
    }
    EXPECT_EQ(tables().filter(QStringLiteral("t_deliveryorder_item")).size(), 1);

    const Outcome products = run({"import", QStringLiteral(VARNELO_EXAMPLES "/products.xlsx"), "--settings", settings, "--yes"});
    ASSERT_EQ(products.exitCode, 0) << products.err.toStdString();
    EXPECT_EQ(value("select min(ID1) from T_Product where ID1 > 5"), "1001");
    const Outcome items = run({"import", QStringLiteral(VARNELO_EXAMPLES "/delivery-items.xlsx"), "--settings", settings, "--yes"});
    ASSERT_EQ(items.exitCode, 0) << items.err.toStdString();
    EXPECT_EQ(value("select min(ItemID) from T_DeliveryOrder_Item where ItemID > 5"), "6");
}

// A table that already holds rows is refused, by name, before anything is written; a failure
// in the middle of the copy leaves nothing written either: not the rows of the tables before
// it, not the tables it created.
TEST_P(MigrateIntoSettings, WritesNothingWhenATableIsRefusedOrARowFails)
{
    const QStringList before = tables();
    db->exec(QStringLiteral("INSERT INTO T_Customers (ID1, State, CustomerID) VALUES (7, TRUE, 'kept')"));
    const Outcome refused = run({"migrate-jet", jetPath, "--settings", settings});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("T_Customers”已有数据"), Qt::CaseInsensitive)) << refused.err.toStdString();
    EXPECT_EQ(tables(), before);
    EXPECT_EQ(value("select count(*) from T_SysID") + value("select count(*) from T_Product"), "00");
    EXPECT_EQ(db->column("select CustomerID from T_Customers"), QStringList{"kept"});

    // T_Product is created anew, T_Product_Item fails at its second row (ID1 1 twice).
    db->exec(QStringLiteral("DELETE FROM T_Customers; DROP TABLE T_Product;"
                            "CREATE UNIQUE INDEX IX_Product_Item_Once ON T_Product_Item (ID1)"));
    const QStringList withoutProducts = tables();
    const Outcome failed = run({"migrate-jet", jetPath, "--settings", settings});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("表“T_Product_Item”第 2 行写入失败"))) << failed.err.toStdString();
    EXPECT_EQ(tables(), withoutProducts);
    EXPECT_EQ(value("select count(*) from T_SysID") + value("select count(*) from T_Product_Item"), "00");
}

INSTANTIATE_TEST_SUITE_P(Backends, MigrateIntoSettings, ::testing::ValuesIn(testsupport::backendNames().toVector()),
                         backendName);

} // namespace
