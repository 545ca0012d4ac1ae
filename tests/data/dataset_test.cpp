/*
 * Tests the Query dataset against each backend named by testsupport::backendNames. It covers
 * walking rows and reading fields, text conversion, append, edit, delete and post, and posting
 * without keeping. It also checks binary and mixed-type round trips, filters with a
 * case-insensitive equality index, sorting, parameters and table listing. Each test gets a fresh
 * BusinessDatabase seeded with three products and a Connection that starts closed and connects on
 * the first open. Changes reach the database at post or remove, and db->column reads them back
 * apart from the query's own rows.
 */
#include "base/error.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "tests/support/business_database.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using data::Connection;
using data::Query;
using testsupport::BusinessDatabase;

namespace {

// Parameterised by backend name, so each test runs once per backend.
class DatasetTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        // A fresh database for every test, so no test sees another's rows.
        db = std::make_unique<BusinessDatabase>(GetParam());
        // Three products: ID 1 plain; ID 2 with a quote in its GoodsNO and a NULL Price; ID 3
        // inactive with a NULL GoodsName. The counts the tests expect rest on these rows.
        db->exec(QStringLiteral(
            "INSERT INTO T_Product (ID1, State, GoodsNO, GoodsName, Price) VALUES (1, TRUE, 'A1', 'apple', 2.5);"
            "INSERT INTO T_Product (ID1, State, GoodsNO, GoodsName, Price) VALUES (2, TRUE, 'b''2', 'Banana', NULL);"
            "INSERT INTO T_Product (ID1, State, GoodsNO, GoodsName, Price) VALUES (3, FALSE, 'C3', NULL, 10)"));
        // Only the string is set here; connecting is left to the first open, as the first test
        // checks.
        conn.setConnectionString(db->connectionString());
    }

    void openProducts()
    {
        qry.setSql(QStringLiteral("select * from T_Product order by ID1"));
        qry.open();
    }

    // Reads GoodsNO in ID order straight from the database, with an optional where clause. A NULL
    // reads as empty text, as the GoodsName check further down shows.
    QStringList goods(const QString& where = QString())
    {
        return db->column(QStringLiteral("select GoodsNO from T_Product %1 order by ID1").arg(where));
    }

    std::unique_ptr<BusinessDatabase> db;
    // Declared before qry, which is built with a pointer to it, so conn is constructed first.
    Connection conn{QStringLiteral("ConnADO")};
    Query qry{QStringLiteral("qryCheck"), &conn};
};

// Names each instantiation after its backend, so a failure shows which backend it came from.
std::string backendName(const ::testing::TestParamInfo<QString>& info)
{
    return info.param.toStdString();
}

TEST_P(DatasetTest, WalksRowsAndReadsFields)
{
    EXPECT_FALSE(conn.connected());
    openProducts(); // connects first
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(qry.recordCount(), 3);
    QStringList seen;
    // recNo counts from 1, and field names match without regard to case, as "goodsno" shows.
    for (qry.first(); !qry.eof(); qry.next())
        seen << QStringLiteral("%1:%2:%3").arg(qry.recNo()).arg(qry.fieldByName(QStringLiteral("goodsno")).asText(),
                                                               qry.fieldByName(QStringLiteral("GoodsName")).asText());
    EXPECT_EQ(seen, (QStringList{"1:A1:apple", "2:b'2:Banana", "3:C3:"}));
    EXPECT_EQ(qry.recNo(), 3); // next on the last row stays there
    // Null reads as empty text, 0 and 0.
    qry.first();
    // Row 2 is the one with a NULL Price.
    qry.next();
    EXPECT_EQ(qry.fieldByName(QStringLiteral("Price")).asText(), QString());
    EXPECT_EQ(qry.fieldByName(QStringLiteral("Price")).asFloat(), 0.0);
    EXPECT_EQ(qry.fieldByName(QStringLiteral("Price")).asInteger(), 0);
    qry.first();
    EXPECT_EQ(qry.fieldByName(QStringLiteral("Price")).asText(), QStringLiteral("2.5"));
    // A boolean field reads as the text True.
    EXPECT_EQ(qry.fieldByName(QStringLiteral("State")).asText(), QStringLiteral("True"));
    try {
        qry.fieldByName(QStringLiteral("Nope"));
        FAIL() << "missing field";
    } catch (const base::Error& e) {
        // The message names the query first, then the missing field.
        EXPECT_EQ(e.message(), QStringLiteral("qryCheck: Field 'Nope' not found"));
    }
}

TEST_P(DatasetTest, PostsAppendsEditsAndDeletesAtOnce)
{
    openProducts();
    // A new row is written to the database at post, with Price converted from text to 7.25.
    qry.append();
    qry.fieldByName(QStringLiteral("ID1")).setAsInteger(4);
    qry.fieldByName(QStringLiteral("State")).setAsBoolean(true);
    qry.fieldByName(QStringLiteral("GoodsNO")).setAsText(QStringLiteral("D4"));
    qry.fieldByName(QStringLiteral("Price")).setAsText(QStringLiteral("7.25"));
    qry.post();
    EXPECT_EQ(goods(), (QStringList{"A1", "b'2", "C3", "D4"}));
    EXPECT_EQ(db->column(QStringLiteral("select Price from T_Product where ID1=4")), QStringList{"7.25"});

    // Edit changes exactly the row it was read from.
    qry.first();
    qry.next();
    // Editing row 2 must change only ID 2, which the read-back order checks.
    qry.edit();
    qry.fieldByName(QStringLiteral("GoodsName")).setAsText(QStringLiteral("香蕉"));
    qry.post();
    EXPECT_EQ(db->column(QStringLiteral("select GoodsName from T_Product order by ID1")),
              (QStringList{"apple", "香蕉", "", ""}));

    // Append posts a changed open row and drops an unchanged one.
    qry.edit();
    qry.fieldByName(QStringLiteral("GoodsNO")).setAsText(QStringLiteral("B2"));
    // Appending while the edit is open first posts the changed row 2.
    qry.append();
    EXPECT_EQ(goods(QStringLiteral("where ID1=2")), QStringList{"B2"});
    qry.append(); // the untouched new row is dropped
    // Discards the new row still open, leaving the four stored rows.
    qry.cancel();
    EXPECT_EQ(qry.recordCount(), 4);

    // Delete drops an unposted new row without writing, then deletes the current row.
    qry.append();
    qry.fieldByName(QStringLiteral("GoodsNO")).setAsText(QStringLiteral("X"));
    // Removing a new row that was never posted drops it without any write.
    qry.remove();
    EXPECT_EQ(goods().size(), 4);
    qry.first();
    // Deletes A1; the cursor then stands on the next row, B2.
    qry.remove();
    EXPECT_EQ(goods(), (QStringList{"B2", "C3", "D4"}));
    EXPECT_EQ(qry.recordCount(), 3);
    EXPECT_EQ(qry.fieldByName(QStringLiteral("GoodsNO")).asText(), QStringLiteral("B2"));
}

// A writer of many rows posts them without keeping them: stored as post() stores them, but the
// dataset's rows, filter and cursor stay as they were.
TEST_P(DatasetTest, ARowPostedWithoutKeepingIsStoredButNotAmongTheRows)
{
    openProducts();
    qry.next();
    qry.append();
    qry.fieldByName(QStringLiteral("ID1")).setAsInteger(4);
    qry.fieldByName(QStringLiteral("State")).setAsBoolean(true);
    qry.fieldByName(QStringLiteral("GoodsNO")).setAsText(QStringLiteral("D4"));
    qry.fieldByName(QStringLiteral("Price")).setAsText(QStringLiteral("7.25"));
    // Returns the posted row as values in field order, with unset fields null.
    const std::vector<data::Value> row = qry.postWithoutKeeping();
    EXPECT_EQ(goods(), (QStringList{"A1", "b'2", "C3", "D4"}));
    EXPECT_EQ(db->column(QStringLiteral("select Price from T_Product where ID1=4")), QStringList{"7.25"});
    ASSERT_EQ(row.size(), static_cast<size_t>(qry.fieldCount()));
    EXPECT_EQ(row[static_cast<size_t>(qry.fieldIndex(QStringLiteral("GoodsNO")))], data::Value::text(QStringLiteral("D4")));
    EXPECT_EQ(row[static_cast<size_t>(qry.fieldIndex(QStringLiteral("Price")))], data::Value::number(7.25));
    EXPECT_TRUE(row[static_cast<size_t>(qry.fieldIndex(QStringLiteral("GoodsName")))].isNull());

    EXPECT_EQ(qry.state(), data::DatasetState::Browse);
    EXPECT_EQ(qry.recordCount(), 3);
    // The cursor stays on row 2, where next() left it before the append.
    EXPECT_EQ(qry.recNo(), 2);
    EXPECT_EQ(qry.fieldByName(QStringLiteral("GoodsNO")).asText(), QStringLiteral("b'2"));
    qry.setFilter(QStringLiteral("GoodsNO='D4'"));
    qry.setFiltered(true);
    // D4 is in the database but not among the dataset's rows, so a filter on it finds none.
    EXPECT_EQ(qry.recordCount(), 0);

    // Only a new row goes this way; a failing insert leaves it to be cancelled, as post() does.
    EXPECT_THROW(qry.postWithoutKeeping(), base::Error);
    qry.append();
    qry.fieldByName(QStringLiteral("ID1")).setAsInteger(4);
    qry.fieldByName(QStringLiteral("GoodsNO")).setAsText(QStringLiteral("E5"));
    // This row reuses ID1 4, so the insert fails and the dataset stays in Insert state until
    // cancelled.
    EXPECT_THROW(qry.postWithoutKeeping(), base::Error);
    EXPECT_EQ(qry.state(), data::DatasetState::Insert);
    qry.cancel();
    EXPECT_EQ(goods(), (QStringList{"A1", "b'2", "C3", "D4"}));
}

// Bytes, as an Access file's binary columns bring them, stored as bytes and read back unchanged:
// every byte value, no bytes apart from NULL.
TEST_P(DatasetTest, BytesAreStoredAndReadBackUnchanged)
{
    // The column type depends on the backend: BLOB for sqlite, BYTEA otherwise.
    db->exec(QStringLiteral("CREATE TABLE T_Bytes (ID1 INTEGER PRIMARY KEY, Bytes %1)")
                 .arg(GetParam() == QLatin1String("sqlite") ? QStringLiteral("BLOB") : QStringLiteral("BYTEA")));
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every.append(char(b));
    // All 256 byte values, then empty bytes, then NULL. Empty bytes must come back distinct from
    // NULL.
    const data::Value stored[] = {data::Value::binary(every), data::Value::binary(QByteArray()), data::Value()};
    Query bytes(QStringLiteral("qryBytes"), &conn);
    bytes.setSql(QStringLiteral("select * from T_Bytes order by ID1"));
    bytes.open();
    int id = 0;
    for (const data::Value& v : stored) {
        bytes.append();
        bytes.fieldByName(QStringLiteral("ID1")).setAsInteger(++id);
        bytes.fieldByName(QStringLiteral("Bytes")).setValue(v);
        bytes.post();
    }
    // Closing and reopening makes the values come back from the database rather than from the rows
    // held in memory.
    bytes.close();
    bytes.open();
    for (const data::Value& v : stored) {
        ASSERT_FALSE(bytes.eof());
        const data::Value read = bytes.fieldByName(QStringLiteral("Bytes")).value();
        EXPECT_TRUE(read == v) << read.toText().toStdString();
        bytes.next();
    }
    EXPECT_TRUE(bytes.eof());
}

// New rows of each kind of value, several of one shape as an import posts them, read back after
// reopening: an empty text stays '' and an unset field NULL.
TEST_P(DatasetTest, AppendedRowsOfEveryKindReadBackAsPosted)
{
    Query orders(QStringLiteral("qryOrders"), &conn);
    orders.setSql(QStringLiteral("select * from T_DeliveryOrder order by ID1"));
    orders.open();
    struct Row {
        const char* orderNo; // nullptr: not set
        const char* orderDate;
        const char* money;
        const char* customer;
    } rows[] = {
        {"", "2025-12-09 12:00:00", "2.5", "含'引号"},
        {nullptr, "2025-12-09", "-0.125", ""},
        {"O-3", nullptr, nullptr, "a\"b"},
    };
    int id = 0;
    for (const Row& r : rows) {
        orders.append();
        orders.fieldByName(QStringLiteral("ID1")).setAsInteger(++id);
        if (r.orderNo)
            orders.fieldByName(QStringLiteral("OrderNO")).setAsText(QString::fromUtf8(r.orderNo));
        if (r.orderDate)
            orders.fieldByName(QStringLiteral("OrderDate")).setAsText(QString::fromUtf8(r.orderDate));
        if (r.money)
            orders.fieldByName(QStringLiteral("CurrentMoney")).setAsText(QString::fromUtf8(r.money));
        orders.fieldByName(QStringLiteral("CustomerName")).setAsText(QString::fromUtf8(r.customer));
        orders.post();
    }
    // A posted empty text stays '' and an unset field stays NULL; both are checked in the database
    // directly.
    EXPECT_EQ(db->column(QStringLiteral("select ID1 from T_DeliveryOrder where OrderNO = ''")), QStringList{"1"});
    EXPECT_EQ(db->column(QStringLiteral("select ID1 from T_DeliveryOrder where OrderNO IS NULL")), QStringList{"2"});
    EXPECT_EQ(db->column(QStringLiteral("select ID1 from T_DeliveryOrder where CustomerName = ''")), QStringList{"2"});
    orders.close();
    orders.open();
    id = 0;
    for (const Row& r : rows) {
        ASSERT_FALSE(orders.eof());
        EXPECT_EQ(orders.fieldByName(QStringLiteral("ID1")).asInteger(), ++id);
        EXPECT_EQ(orders.fieldByName(QStringLiteral("OrderNO")).isNull(), r.orderNo == nullptr) << id;
        EXPECT_EQ(orders.fieldByName(QStringLiteral("OrderNO")).asText(), QString::fromUtf8(r.orderNo ? r.orderNo : ""));
        // A date posted without a time reads back without one, and an unset date reads as empty
        // text.
        EXPECT_EQ(orders.fieldByName(QStringLiteral("OrderDate")).asText(), QString::fromUtf8(r.orderDate ? r.orderDate : ""));
        EXPECT_EQ(orders.fieldByName(QStringLiteral("CurrentMoney")).asText(), QString::fromUtf8(r.money ? r.money : ""));
        EXPECT_EQ(orders.fieldByName(QStringLiteral("CustomerName")).asText(), QString::fromUtf8(r.customer));
        orders.next();
    }
    // A boolean posted false reads back false.
    openProducts();
    qry.append();
    qry.fieldByName(QStringLiteral("ID1")).setAsInteger(9);
    qry.fieldByName(QStringLiteral("State")).setAsBoolean(false);
    qry.fieldByName(QStringLiteral("GoodsNO")).setAsText(QStringLiteral("Z9"));
    qry.post();
    // C3 was seeded false; Z9 is the one just posted.
    EXPECT_EQ(goods(QStringLiteral("where State = FALSE")), (QStringList{"C3", "Z9"}));
}

TEST_P(DatasetTest, EmptySetEditInsertsAndDeleteRaises)
{
    qry.setSql(QStringLiteral("select * from T_SysID "));
    qry.open();
    EXPECT_TRUE(qry.eof());
    EXPECT_THROW(qry.remove(), base::Error);
    // 41 is inserted, and the set now holds that one row.
    qry.edit(); // on an empty set this inserts
    qry.fieldByName(QStringLiteral("ID1")).setAsInteger(41);
    qry.post();
    EXPECT_EQ(db->column(QStringLiteral("select ID1 from T_SysID")), QStringList{"41"});
    // With one row in the set, edit now changes it instead of inserting.
    qry.edit();
    qry.fieldByName(QStringLiteral("ID1")).setAsInteger(44);
    qry.post();
    EXPECT_EQ(db->column(QStringLiteral("select ID1 from T_SysID")), QStringList{"44"});
}

TEST_P(DatasetTest, AnUpdateThatWouldTouchSeveralRowsIsRefused)
{
    // Two rows that cannot be told apart: an update of one would touch both, so the post is
    // refused and both rows stay 7.
    db->exec(QStringLiteral("INSERT INTO T_SysID (ID1) VALUES (7);INSERT INTO T_SysID (ID1) VALUES (7)"));
    qry.setSql(QStringLiteral("select ID1 from T_SysID "));
    qry.open();
    qry.edit();
    qry.fieldByName(QStringLiteral("ID1")).setAsInteger(8);
    EXPECT_THROW(qry.post(), base::Error);
    EXPECT_EQ(db->column(QStringLiteral("select ID1 from T_SysID")), (QStringList{"7", "7"}));
}

TEST_P(DatasetTest, TextIsConvertedToTheColumnType)
{
    openProducts();
    qry.append();
    // Cases are applied in turn to the same new row, so the last Price text accepted decides the
    // null check below.
    struct Case {
        const char* field;
        const char* text;
        const char* error; // nullptr: accepted
    } cases[] = {
        {"ID1", "12", nullptr},
        {"ID1", "12.0", nullptr},
        {"ID1", "12.5", "qryCheck: '12.5' is not a valid integer value for field 'ID1'"},
        {"Price", "abc", "qryCheck: 'abc' is not a valid floating point value for field 'Price'"},
        {"Price", "", nullptr},
        {"State", "maybe", "qryCheck: 'maybe' is not a valid boolean value for field 'State'"},
    };
    for (const Case& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        try {
            qry.fieldByName(field).setAsText(QString::fromUtf8(c.text));
            EXPECT_EQ(c.error, nullptr) << c.field << " " << c.text;
        } catch (const base::Error& e) {
            ASSERT_NE(c.error, nullptr) << c.field << " " << c.text;
            // Messages are compared ignoring case.
            EXPECT_EQ(e.message().toLower(), QString::fromUtf8(c.error).toLower());
        }
    }
    EXPECT_TRUE(qry.fieldByName(QStringLiteral("Price")).isNull()); // empty text stores null
    // A text column keeps at most its width.
    qry.fieldByName(QStringLiteral("GoodsNO")).setAsText(QString(60, QLatin1Char('x')));
    // GoodsNO holds 50 characters, so 60 are cut to 50.
    EXPECT_EQ(qry.fieldByName(QStringLiteral("GoodsNO")).asText().size(), 50);
}

TEST_P(DatasetTest, FiltersSeeAppendedRowsAndIgnoreCase)
{
    openProducts();
    struct Case {
        const char* filter;
        int count;
    } cases[] = {
        {"GoodsNO='a1'", 1},          {"GoodsNO='B''2'", 1},   {"GoodsNO='Z'", 0},
        {"Price>5", 1},               {"Price IS NULL", 1},    {"GoodsName LIKE 'ba%'", 1},
        {"GoodsName LIKE '*an*'", 1}, {"ID1>=2 AND (GoodsNO='C3' OR GoodsNO='b''2')", 2},
        {"NOT GoodsNO='A1'", 2},      {"[GoodsName]<>'apple'", 1},
    };
    for (const Case& c : cases) {
        // Filtering is turned off and the text cleared before each new text, as a fresh start.
        qry.setFiltered(false);
        qry.setFilter(QString());
        qry.setFilter(QString::fromUtf8(c.filter));
        qry.setFiltered(true);
        EXPECT_EQ(qry.recordCount(), c.count) << c.filter;
    }
    // The import's pattern: a key appended after the filter was first used is found next time.
    qry.setFiltered(false);
    qry.setFilter(QStringLiteral("GoodsNO='E5'"));
    qry.setFiltered(true);
    EXPECT_EQ(qry.recordCount(), 0);
    qry.append();
    qry.fieldByName(QStringLiteral("ID1")).setAsInteger(5);
    qry.fieldByName(QStringLiteral("GoodsNO")).setAsText(QStringLiteral("E5"));
    qry.post();
    qry.setFiltered(false);
    qry.setFilter(QString());
    qry.setFilter(QStringLiteral("GoodsNO='e5'"));
    qry.setFiltered(true);
    EXPECT_EQ(qry.recordCount(), 1);
    // A filter naming an unknown field raises as soon as it is set.
    EXPECT_THROW(qry.setFilter(QStringLiteral("Missing='x'")), base::Error);
}

// Replacing the text while filtering stays on, as the import's key test does: texts of the same
// shape with another quoted text, and texts of another shape or invalid ones, each in turn.
TEST_P(DatasetTest, FilterTextReplacedWhileFiltering)
{
    openProducts();
    qry.setFilter(QStringLiteral("GoodsNO='a1'"));
    qry.setFiltered(true);
    struct Case {
        const char* filter;
        int count; // -1: refused, the previous filter stays
    } cases[] = {
        {"GoodsNO='B''2'", 1},
        {"GoodsNO='b'", 0},
        {"GoodsNO=''''", 0},
        {"GoodsNO='c3' ", 1},
        {"GoodsNO='A1' OR GoodsNO='c3'", 2},
        {"GoodsNO='a1'", 1},
        {"GoodsNO='a1'x", -1},
        {"GoodsNO='a1", -1},
        {"GoodsNO='a1''", -1},
        {"GoodsNO='C3'", 1},
        {"GoodsNO=='C3'", -1},
        {"GoodsName='BANANA'", 1},
        {"GoodsName='apple' ", 1},
        {"GoodsNO>'a1'", 2},
        {"GoodsNO='%1'", 0},
    };
    // The count in force, which a refused text must leave unchanged.
    int previous = 1;
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.filter);
        if (c.count < 0) {
            EXPECT_THROW(qry.setFilter(text), base::Error) << c.filter;
            EXPECT_EQ(qry.recordCount(), previous) << c.filter;
            continue;
        }
        qry.setFilter(text);
        // filter() returns the text exactly as given, including a trailing space.
        EXPECT_EQ(qry.filter(), text);
        EXPECT_EQ(qry.recordCount(), c.count) << c.filter;
        previous = c.count;
    }
    // A case-sensitive filter keeps respecting case for the next quoted text.
    qry.setFilter(QStringLiteral("GoodsNO='A1'"));
    // Case sensitivity, once set, also governs the texts set after it: 'a1' then matches nothing.
    qry.setFilterCaseSensitive(true);
    EXPECT_EQ(qry.recordCount(), 1);
    qry.setFilter(QStringLiteral("GoodsNO='a1'"));
    EXPECT_EQ(qry.recordCount(), 0);
    qry.setFilter(QStringLiteral("GoodsNO='C3'"));
    EXPECT_EQ(qry.recordCount(), 1);
}

// The equality index finds keys without regard to case whatever their script or length, both for
// rows appended while it is in use and for rows it is built from when the set is opened again.
TEST_P(DatasetTest, EqualityFindsKeysOfAnyScriptAndLength)
{
    // 80 characters.
    const QString longName = QStringLiteral("N") + QString(79, QLatin1Char('x')); // longer than a short key
    const QStringList stored = {QStringLiteral("ÄRGER-ÖL"), QStringLiteral("Σίσυφος"), QStringLiteral("货号-A1")};
    struct Case {
        QString filter;
        int count;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("GoodsNO='ärger-öl'"), 1}, {QStringLiteral("GoodsNO='ΣΊΣΥΦΟΣ'"), 1},
        {QStringLiteral("GoodsName='%1'").arg(longName.toUpper()), 1}, {QStringLiteral("GoodsNO='货号-a1'"), 1},
        {QStringLiteral("GoodsNO='a1'"), 1}, {QStringLiteral("GoodsNO='ärger-ö'"), 0}, {QStringLiteral("GoodsNO='货号'"), 0},
    };
    openProducts();
    qry.setFilter(QStringLiteral("GoodsNO='none'"));
    qry.setFiltered(true);
    EXPECT_EQ(qry.recordCount(), 0); // the index is built here, before the appends
    int id = 10;
    for (const QString& key : stored) {
        qry.append();
        qry.fieldByName(QStringLiteral("ID1")).setAsInteger(++id);
        qry.fieldByName(QStringLiteral("GoodsNO")).setAsText(key);
        // The last key's product gets the long name, so the index must also handle a long
        // GoodsName.
        qry.fieldByName(QStringLiteral("GoodsName")).setAsText(key == stored.last() ? longName : key);
        qry.post();
    }
    // The second pass runs after reopening, on an index built from stored rows rather than from
    // rows appended while it was in use.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            qry.setFilter(c.filter);
            EXPECT_EQ(qry.recordCount(), c.count) << c.filter.toStdString() << " pass " << pass;
        }
        qry.close();
        openProducts();
        qry.setFilter(QStringLiteral("GoodsNO='none'"));
        qry.setFiltered(true);
    }
}

TEST_P(DatasetTest, SortTextReordersAndReadsBack)
{
    openProducts();
    EXPECT_EQ(qry.sort(), QString());
    qry.setSort(QStringLiteral("GoodsName DESC"));
    EXPECT_EQ(qry.sort(), QStringLiteral("GoodsName DESC"));
    QStringList order;
    for (qry.first(); !qry.eof(); qry.next())
        order << qry.fieldByName(QStringLiteral("ID1")).asText();
    EXPECT_EQ(order, (QStringList{"2", "1", "3"})); // texts ignore case, nulls sort first
    // false sorts before true, so ID 3 (State false) comes first.
    qry.setSort(QStringLiteral("State ASC, Price DESC"));
    qry.first();
    EXPECT_EQ(qry.fieldByName(QStringLiteral("ID1")).asText(), QStringLiteral("3"));
    // Sorting on an unknown field raises.
    EXPECT_THROW(qry.setSort(QStringLiteral("Nope ASC")), base::Error);
}

TEST_P(DatasetTest, ParametersBindAsTextAndDouble)
{
    Query upd(QStringLiteral("qryTable"), &conn);
    // Parameters are named with a leading colon, and the same names are used to set them.
    upd.setSql(QStringLiteral("update  T_Product set Price=:Price where GoodsNO=:GoodsNO "));
    upd.setParamText(QStringLiteral("GoodsNO"), QStringLiteral("b'2"));
    upd.setParamFloat(QStringLiteral("Price"), 120.5);
    // execSql returns the number of rows changed.
    EXPECT_EQ(upd.execSql(), 1);
    EXPECT_EQ(db->column(QStringLiteral("select Price from T_Product where ID1=2")), QStringList{"120.5"});
    // Setting a parameter the SQL does not hold raises.
    EXPECT_THROW(upd.setParamText(QStringLiteral("Other"), QString()), base::Error);
}

TEST_P(DatasetTest, ListsTablesWithoutSystemTables)
{
    QStringList names;
    // Names are lowercased and sorted before comparing, since backends differ in case and order.
    // Only the six business tables may appear.
    conn.getTableNames(names);
    QStringList lower;
    for (const QString& n : names)
        lower << n.toLower();
    lower.sort();
    EXPECT_EQ(lower, (QStringList{"t_customers", "t_deliveryorder", "t_deliveryorder_item", "t_product",
                                  "t_product_item", "t_sysid"}));
}

// Runs every DatasetTest once for each backend name.
INSTANTIATE_TEST_SUITE_P(Backends, DatasetTest, ::testing::ValuesIn(testsupport::backendNames().toVector()), backendName);

} // namespace
