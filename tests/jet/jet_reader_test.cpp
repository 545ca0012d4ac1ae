#include "tests/jet/jet_fixtures.h"
#include "tests/support/skip_or_fail.h"

#include "base/error.h"
#include "data/value.h"
#include "jet/jet_reader.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using jet::Cell;
using jet::CellKind;
using jettest::fixture;
using jettest::storedDateText;
using jettest::readAll;

namespace {

const std::map<QString, jet::ColumnType> jetTypeNames = {
    {"boolean", jet::ColumnType::Boolean},   {"byte", jet::ColumnType::Byte},
    {"integer", jet::ColumnType::Integer},   {"long", jet::ColumnType::Long},
    {"currency", jet::ColumnType::Currency}, {"float", jet::ColumnType::Single},
    {"double", jet::ColumnType::Double},     {"datetime", jet::ColumnType::DateTime},
    {"binary", jet::ColumnType::Binary},     {"text", jet::ColumnType::Text},
    {"ole", jet::ColumnType::Ole},           {"memo", jet::ColumnType::Memo},
    {"repid", jet::ColumnType::Guid},        {"numeric", jet::ColumnType::Decimal},
};

// "12.5000" and "12.5" are one value.
QString withoutTrailingZeros(QString decimal)
{
    if (decimal.contains(QLatin1Char('.'))) {
        while (decimal.endsWith(QLatin1Char('0')))
            decimal.chop(1);
        if (decimal.endsWith(QLatin1Char('.')))
            decimal.chop(1);
    }
    return decimal;
}

QString normalGuid(QString text) { return text.remove(QLatin1Char('{')).remove(QLatin1Char('}')).toLower(); }

void expectCell(const Cell& cell, const QJsonValue& expected, jet::ColumnType type, const QString& where)
{
    SCOPED_TRACE(where.toStdString());
    if (expected.isNull()) {
        EXPECT_EQ(cell.kind, CellKind::Null);
        return;
    }
    switch (type) {
    case jet::ColumnType::Boolean:
        ASSERT_EQ(cell.kind, CellKind::Boolean);
        EXPECT_EQ(cell.integer != 0, expected.toBool());
        break;
    case jet::ColumnType::Byte:
    case jet::ColumnType::Integer:
    case jet::ColumnType::Long:
        ASSERT_EQ(cell.kind, CellKind::Integer);
        EXPECT_EQ(cell.integer, expected.toInteger());
        break;
    case jet::ColumnType::Single:
    case jet::ColumnType::Double:
        ASSERT_EQ(cell.kind, CellKind::Double);
        EXPECT_EQ(cell.number, expected.toDouble()); // bit for bit: 0.1 + 0.2 stays 0.30000000000000004
        break;
    case jet::ColumnType::Currency:
        ASSERT_EQ(cell.kind, CellKind::Currency);
        EXPECT_EQ(jet::currencyText(cell.integer), withoutTrailingZeros(expected.toString()));
        break;
    case jet::ColumnType::Decimal:
        ASSERT_EQ(cell.kind, CellKind::Decimal);
        EXPECT_EQ(withoutTrailingZeros(cell.text), withoutTrailingZeros(expected.toString()));
        break;
    case jet::ColumnType::DateTime:
        ASSERT_EQ(cell.kind, CellKind::DateTime);
        EXPECT_EQ(data::formatOleDate(cell.number), storedDateText(expected[QStringLiteral("date")].toString()));
        break;
    case jet::ColumnType::Binary:
    case jet::ColumnType::Ole:
        ASSERT_EQ(cell.kind, CellKind::Binary);
        EXPECT_EQ(cell.bytes.toHex(), expected[QStringLiteral("hex")].toString().toLatin1());
        break;
    case jet::ColumnType::Guid:
        ASSERT_EQ(cell.kind, CellKind::Guid);
        EXPECT_EQ(normalGuid(cell.text), normalGuid(expected.toString()));
        break;
    case jet::ColumnType::Text:
    case jet::ColumnType::Memo:
        ASSERT_EQ(cell.kind, CellKind::Text);
        EXPECT_EQ(cell.text, expected.toString()); // empty text stays apart from NULL
        break;
    }
}

class ClientFile : public ::testing::TestWithParam<const char*> {};

// Every table, column and value of the business-shaped files, against the values written out
// beside them: NULL and empty text, exact doubles, currency extremes, dates before 1899-12-30,
// long memos, an emoji, a deleted autonumber row.
TEST_P(ClientFile, EveryValueAsWrittenOut)
{
    const QString path = fixture(QStringLiteral("business/") + GetParam());
    const QString expectedPath = fixture(QStringLiteral("business/client.expected.jsonl"));
    REQUIRE_SHARED_FILE(path);
    REQUIRE_SHARED_FILE(expectedPath);

    const auto read = readAll(path);
    const auto expected = jettest::expectedTables(expectedPath);
    ASSERT_EQ(read.size(), expected.size());
    for (qsizetype t = 0; t < read.size(); ++t) {
        const jet::Table& table = read[t].table;
        const QJsonObject& definition = expected[t].definition;
        ASSERT_EQ(table.name, definition[QStringLiteral("table")].toString());
        const QJsonArray columns = definition[QStringLiteral("columns")].toArray();
        ASSERT_EQ(table.columns.size(), columns.size()) << table.name.toStdString();
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QJsonObject column = columns[c].toObject();
            EXPECT_EQ(table.columns[c].name, column[QStringLiteral("name")].toString());
            EXPECT_EQ(table.columns[c].type, jetTypeNames.at(column[QStringLiteral("type")].toString()))
                << table.columns[c].name.toStdString();
            EXPECT_EQ(table.columns[c].autonumber, column[QStringLiteral("autoLong")].toBool());
        }
        ASSERT_EQ(read[t].rows.size(), expected[t].rows.size()) << table.name.toStdString();
        EXPECT_EQ(table.rowCount, read[t].rows.size());
        for (qsizetype r = 0; r < read[t].rows.size(); ++r) {
            for (qsizetype c = 0; c < table.columns.size(); ++c) {
                const jet::Column& column = table.columns[c];
                expectCell(read[t].rows[r][c], expected[t].rows[r][column.name], column.type,
                           QStringLiteral("%1 row %2 %3").arg(table.name).arg(r + 1).arg(column.name));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, ClientFile, ::testing::Values("client.mdb", "client_encrypted.mdb"));

QStringList texts(const jettest::ReadTable& table, int column)
{
    QStringList out;
    for (const jet::Row& row : table.rows)
        out.append(row[column].kind == CellKind::Null ? QStringLiteral("<null>") : row[column].text);
    return out;
}

const jettest::ReadTable* tableNamed(const QList<jettest::ReadTable>& tables, const QString& name)
{
    for (const auto& t : tables)
        if (t.table.name == name)
            return &t;
    return nullptr;
}

// The rows their own projects' tests assert, for each public file: Jet 3 and 4, compressed
// text, overflow rows, RC4 page encryption, a database password.
TEST(JetPublicFiles, RowsTheirProjectsAssert)
{
    struct Case {
        const char* file;
        const char* table;
        int column;
        QStringList texts;
    } cases[] = {
        {"jackcess/testV1997.mdb", "Table1", 0, {"a", "abcdefg"}}, // the file keeps them in this order
        {"jackcess/testV1997.mdb", "Table1", 1, {"b", "hijklmnop"}},
        {"jackcess-encrypt/db-enc.mdb", "Table1", 1, {"hello", "world"}},
        {"jackcess-encrypt/db97-enc.mdb", "Table1", 1, {"hello", "world"}},
        {"mdb-reader/V2000_with-password.mdb", "Table1", 1, {"One", "Two", "Three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fixture(QString::fromLatin1(c.file));
        REQUIRE_SHARED_FILE(path);
        const auto tables = readAll(path);
        const auto* table = tableNamed(tables, QString::fromLatin1(c.table));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(texts(*table, c.column), c.texts);
    }
}

TEST(JetPublicFiles, Jet3NumbersDatesAndMoney)
{
    const QString path = fixture(QStringLiteral("jackcess/testV1997.mdb"));
    REQUIRE_SHARED_FILE(path);
    const auto tables = readAll(path);
    const auto* t = tableNamed(tables, QStringLiteral("Table1"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows.size(), 2);
    const jet::Row& first = t->rows[1];
    EXPECT_EQ(first[2].integer, 2);
    EXPECT_EQ(first[3].integer, 222);
    EXPECT_EQ(first[4].integer, 333333333);
    EXPECT_EQ(first[5].number, 444.555);
    EXPECT_EQ(data::formatOleDate(first[6].number), QStringLiteral("1974-09-21"));
    EXPECT_EQ(jet::currencyText(first[7].integer), QStringLiteral("3.5"));
    EXPECT_EQ(first[8].integer, 1);
    const jet::Row& second = t->rows[0];
    EXPECT_EQ(data::formatOleDate(second[6].number), QStringLiteral("1981-12-12"));
    EXPECT_EQ(second[8].integer, 0);
    const auto* wide = tableNamed(tables, QStringLiteral("Table2"));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->table.columns.size(), 89);
}

TEST(JetPublicFiles, CompressedAndUncompressedUnicode)
{
    const QString path = fixture(QStringLiteral("jackcess/testUnicodeCompV2003.mdb"));
    REQUIRE_SHARED_FILE(path);
    const auto tables = readAll(path);
    const auto* t = tableNamed(tables, QStringLiteral("Table"));
    ASSERT_NE(t, nullptr);
    const QStringList all = texts(*t, 1);
    ASSERT_EQ(all.size(), 8);
    EXPECT_TRUE(all.contains(QStringLiteral("漢字仮名交じり文")));
    QString latin1;
    for (char16_t u = 1; u <= 0xff; ++u)
        latin1.append(QChar(u));
    EXPECT_TRUE(all.contains(latin1));
}

TEST(JetPublicFiles, RowsKeptOnAnotherPage)
{
    const QString path = fixture(QStringLiteral("jackcess/overflowTestV2003.mdb"));
    REQUIRE_SHARED_FILE(path);
    const auto tables = readAll(path);
    const auto* t = tableNamed(tables, QStringLiteral("Table1"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows.size(), 7);
    auto rowWith = [&](const QString& text) -> const jet::Row* {
        for (const jet::Row& r : t->rows)
            for (const Cell& c : r)
                if (c.text == text)
                    return &r;
        return nullptr;
    };
    const jet::Row* row3 = rowWith(QStringLiteral("row3col3"));
    ASSERT_NE(row3, nullptr);
    EXPECT_EQ((*row3)[7].text, QStringLiteral("row3col9"));
    EXPECT_EQ((*row3)[0].kind, CellKind::Null);
    ASSERT_NE(rowWith(QStringLiteral("row5col2")), nullptr);
}

// A Jet 3 file keeps no Unicode: its texts are in the code page of the Windows that wrote it,
// which its header may not say.
TEST(JetPublicFiles, Jet3TextsInTheChosenCodePage)
{
    const QString path = fixture(QStringLiteral("ucanaccess/charsetGBK.mdb"));
    REQUIRE_SHARED_FILE(path);
    jet::ReadOptions chinese;
    chinese.codePage = 936;
    const auto tables = readAll(path, chinese);
    const auto* t = tableNamed(tables, QStringLiteral("table1"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows.size(), 1);
    EXPECT_EQ(t->rows[0][0].integer, 2);
    EXPECT_EQ(t->rows[0][1].text, QStringLiteral("GBK编码"));
    EXPECT_NE(readAll(path)[0].rows[0][1].text, QStringLiteral("GBK编码"));
}

class NothingVisitor : public jet::TableVisitor {
public:
    void table(const jet::Table&) override {}
    void row(const jet::Row&) override {}
    void tableEnd() override {}
};

base::ErrorKind failureKindOf(const QString& path, const jet::ReadOptions& options = {})
{
    NothingVisitor nothing;
    try {
        jet::readJetFile(path, nothing, options);
    } catch (const base::Error& e) {
        EXPECT_FALSE(e.message().isEmpty());
        return e.kind();
    }
    ADD_FAILURE() << "read without an error: " << path.toStdString();
    return base::ErrorKind::Other;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
}

TEST(JetReaderFaults, FilesThatAreNoJetDatabase)
{
    QTemporaryDir dir;
    EXPECT_EQ(failureKindOf(dir.filePath(QStringLiteral("missing.mdb"))), base::ErrorKind::FileMissing);
    EXPECT_EQ(failureKindOf(writeFile(dir, QStringLiteral("text.mdb"), "just some text")), base::ErrorKind::WrongFormat);
    EXPECT_EQ(failureKindOf(writeFile(dir, QStringLiteral("head.mdb"), QByteArray("\0\1\0\0Standard Jet DB\0", 20))),
              base::ErrorKind::Damaged);
}

TEST(JetReaderFaults, TruncatedFile)
{
    const QString path = fixture(QStringLiteral("business/client.mdb"));
    REQUIRE_SHARED_FILE(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    QTemporaryDir dir;
    for (const qsizetype size : {qsizetype(4096), whole.size() / 2, whole.size() - 4096}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(failureKindOf(writeFile(dir, QStringLiteral("cut.mdb"), whole.left(size))), base::ErrorKind::Damaged);
    }
}

// The reader runs apart: its crash or its stall ends the read with an error, never our program.
TEST(JetReaderFaults, ReaderThatCrashesOrStalls)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("any.mdb"), "x");
    jet::ReadOptions crashing;
    crashing.program = writeFile(dir, QStringLiteral("crashing"), "#!/bin/sh\nkill -SEGV $$\n");
    EXPECT_EQ(failureKindOf(file, crashing), base::ErrorKind::Damaged);

    jet::ReadOptions stalling;
    stalling.program = writeFile(dir, QStringLiteral("stalling"), "#!/bin/sh\nexec sleep 30\n");
    stalling.stallSeconds = 1;
    EXPECT_EQ(failureKindOf(file, stalling), base::ErrorKind::Damaged);

    jet::ReadOptions babbling;
    babbling.program = writeFile(dir, QStringLiteral("babbling"), "#!/bin/sh\necho 'warning: page 7'\n");
    EXPECT_EQ(failureKindOf(file, babbling), base::ErrorKind::Damaged);
}

} // namespace
