/*
 * Checks the migration from Jet files into SQLite business databases end to end. `migrateJetFile`
 * turns a fixture .mdb, plain or encrypted, into a temporary .sdb. That file is read back through
 * the raw sqlite3 API and checked, table by table and cell by cell, against a JSON-lines
 * expectation file, which also fixes each column's declared type. Further tests require that
 * damaged input, a cancel or an existing target throw `base::Error` and leave the folder's files
 * as they were. Others check that the generated table, index and insert SQL accept awkward names
 * and a two-column key, and that Jet 3 text is read in a chosen code page.
 */
#include "tests/jet/jet_fixtures.h"
#include "tests/support/skip_or_fail.h"

#include "base/error.h"
#include "data/progress.h"
#include "data/sqlite_provider.h"
#include "data/value.h"
#include "jet/migration.h"
#include "jet/table_sql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using jettest::fixture;
using jettest::nearestDouble;
using jettest::storedDateText;

namespace {

// The kind the data layer reads each Jet type back as, from the declared column type.
const std::map<QString, data::FieldType> storedKinds = {
    {"boolean", data::FieldType::Boolean}, {"byte", data::FieldType::Integer},
    {"integer", data::FieldType::Integer}, {"long", data::FieldType::Integer},
    {"currency", data::FieldType::Float},  {"float", data::FieldType::Float},
    {"double", data::FieldType::Float},    {"datetime", data::FieldType::DateTime},
    {"text", data::FieldType::Text},       {"memo", data::FieldType::Text},
    {"repid", data::FieldType::Text},      {"numeric", data::FieldType::Float},
    {"binary", data::FieldType::Variant},  {"ole", data::FieldType::Variant},
};

// Holds a read-only connection to the migrated file for one test's scope and closes it on
// destruction; `db` is public so the tests hand it straight to the sqlite3 calls.
class Sqlite {
public:
    explicit Sqlite(const QString& path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Sqlite() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

// Takes the length from SQLite's byte count rather than from a terminating zero, so the text is
// read as exactly the stored UTF-8 bytes.
QString columnText(sqlite3_stmt* s, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
}

// Picks the check from the Jet type name. A JSON null must be SQL NULL whatever the type.
// Otherwise each type group must have the matching storage class and value. For example, a repid
// expected as "AB-12" must be stored as "{ab-12}" in any letter case. An ASSERT that fails here
// returns from this helper only, so the caller goes on with the next cell.
void expectStored(sqlite3_stmt* s, int i, const QJsonValue& expected, const QString& type)
{
    if (expected.isNull()) {
        EXPECT_EQ(sqlite3_column_type(s, i), SQLITE_NULL);
    } else if (type == "boolean") {
        // Booleans are compared by integer value alone; no storage class is required of them.
        EXPECT_EQ(sqlite3_column_int64(s, i), expected.toBool() ? 1 : 0);
    } else if (type == "byte" || type == "integer" || type == "long") {
        ASSERT_EQ(sqlite3_column_type(s, i), SQLITE_INTEGER);
        EXPECT_EQ(sqlite3_column_int64(s, i), expected.toInteger());
    } else if (type == "float" || type == "double") {
        ASSERT_EQ(sqlite3_column_type(s, i), SQLITE_FLOAT);
        // Exact equality: a float or double must come through with no rounding at all.
        EXPECT_EQ(sqlite3_column_double(s, i), expected.toDouble());
    } else if (type == "currency" || type == "numeric") {
        ASSERT_EQ(sqlite3_column_type(s, i), SQLITE_FLOAT);
        // Money and numeric values are expected as decimal text in the JSON, so the exact decimal
        // can be converted here rather than by the JSON parser.
        EXPECT_EQ(sqlite3_column_double(s, i), nearestDouble(expected.toString())); // the double nearest the exact value
    } else if (type == "datetime") {
        // A datetime's expectation is an object whose "date" member `storedDateText` turns into
        // the text the database must hold.
        EXPECT_EQ(columnText(s, i), storedDateText(expected[QStringLiteral("date")].toString()));
    } else if (type == "binary" || type == "ole") {
        ASSERT_EQ(sqlite3_column_type(s, i), SQLITE_BLOB);
        const QByteArray blob(static_cast<const char*>(sqlite3_column_blob(s, i)), sqlite3_column_bytes(s, i));
        // `QByteArray::toHex` yields lowercase digits and the expected text is not lowercased, so
        // the "hex" member must be written in lowercase.
        EXPECT_EQ(blob.toHex(), expected[QStringLiteral("hex")].toString().toLatin1());
    } else if (type == "repid") {
        EXPECT_EQ(columnText(s, i).toLower(), QLatin1Char('{') + expected.toString().toLower() + QLatin1Char('}'));
    } else {
        // Text, memo and any type name not matched above end up here.
        ASSERT_EQ(sqlite3_column_type(s, i), SQLITE_TEXT); // empty text is not NULL
        EXPECT_EQ(columnText(s, i), expected.toString());
    }
}

// Parameterised by the fixture's file name under business/, so the plain and the encrypted file
// must both match the one expectation file.
class MigratedClientFile : public ::testing::TestWithParam<const char*> {};

// The business-shaped files become SQLite business databases that hold every value as the rest
// of the program reads it: exact doubles, money as the double nearest its exact value, dates in
// the stored text (before 1899-12-30 too), empty text apart from NULL, whole memos and blobs.
TEST_P(MigratedClientFile, StoresEveryValueInTheBusinessDatabaseForm)
{
    const QString jetPath = fixture(QStringLiteral("business/") + GetParam());
    const QString expectedPath = fixture(QStringLiteral("business/client.expected.jsonl"));
    REQUIRE_SHARED_FILE(jetPath);
    REQUIRE_SHARED_FILE(expectedPath);
    QTemporaryDir dir;
    const QString sdb = dir.filePath(QStringLiteral("Client.sdb"));
    data::NoProgress quiet;
    // Migrates into a fresh temporary folder with a progress object that never cancels.
    jet::migrateJetFile(jetPath, sdb, quiet);

    Sqlite db(sdb);
    // Each expected table carries a definition (its name and its columns, each with name and Jet
    // type) and its rows, in stored order.
    for (const auto& table : jettest::expectedTables(expectedPath)) {
        const QString name = table.definition[QStringLiteral("table")].toString();
        SCOPED_TRACE(name.toStdString());
        const QJsonArray columns = table.definition[QStringLiteral("columns")].toArray();
        // Builds the quoted column list in the expectation's order, so result column i is always
        // `columns[i]`.
        QStringList names;
        for (const QJsonValue& c : columns)
            names.append(QLatin1Char('"') + c[QStringLiteral("name")].toString() + QLatin1Char('"'));

        for (const QJsonValue& c : columns) {
            sqlite3_stmt* info = nullptr;
            // Reads the declared SQL type of one column. `storedKinds.at` throws for a Jet type
            // missing from the map, which ends the test with an error rather than a silent pass.
            const QString sql = QStringLiteral("SELECT type FROM pragma_table_info('%1') WHERE name = '%2'")
                                    .arg(name, c[QStringLiteral("name")].toString());
            ASSERT_EQ(sqlite3_prepare_v2(db.db, sql.toUtf8().constData(), -1, &info, nullptr), SQLITE_OK);
            // No row means the column does not exist in the migrated table.
            ASSERT_EQ(sqlite3_step(info), SQLITE_ROW);
            const QString declared = columnText(info, 0);
            sqlite3_finalize(info);
            EXPECT_EQ(data::fieldFromDeclaredType(QString(), declared).type,
                      storedKinds.at(c[QStringLiteral("type")].toString()))
                << declared.toStdString();
        }

        sqlite3_stmt* s = nullptr;
        // Ordering by rowid compares rows in insertion order with the expected rows in file order.
        const QString select = QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(names.join(u','), name);
        ASSERT_EQ(sqlite3_prepare_v2(db.db, select.toUtf8().constData(), -1, &s, nullptr), SQLITE_OK);
        for (const QJsonObject& row : table.rows) {
            // Every expected row must have a stored row; the later check for SQLITE_DONE rules out
            // extra stored rows.
            ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
            for (int i = 0; i < columns.size(); ++i) {
                const QString column = columns[i][QStringLiteral("name")].toString();
                SCOPED_TRACE(column.toStdString());
                expectStored(s, i, row[column], columns[i][QStringLiteral("type")].toString());
            }
        }
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, MigratedClientFile, ::testing::Values("client.mdb", "client_encrypted.mdb"));

// Hidden files are listed as well, so a leftover hidden file from a failed run is counted too.
QStringList filesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Returning false from the first `advance` asks the migration to stop at once; the test expects it
// to throw.
class CancelAtOnce : public data::Progress {
public:
    bool advance(int, int, const QString&) override { return false; }
};

// A failed or cancelled migration leaves no file behind, and an existing file is kept as it was.
TEST(Migration, LeavesNothingBehindWhenItFails)
{
    const QString jetPath = fixture(QStringLiteral("business/client.mdb"));
    REQUIRE_SHARED_FILE(jetPath);
    QFile original(jetPath);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray whole = original.readAll();
    // Flips every 97th byte from offset 12288 onward, the first three 4096-byte blocks kept; XOR
    // with 0x5a always changes the byte.
    QByteArray scrambled = whole;
    for (qsizetype at = 4096 * 3; at < scrambled.size(); at += 97)
        scrambled[at] = char(scrambled[at] ^ 0x5a);

    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {{"truncated", whole.left(whole.size() / 2)}, {"bytes changed", scrambled}, {"no Jet file", "hello"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString damaged = dir.filePath(QStringLiteral("old.mdb"));
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        data::NoProgress quiet;
        EXPECT_THROW(jet::migrateJetFile(damaged, dir.filePath(QStringLiteral("new.sdb")), quiet), base::Error);
        // Only the input may remain: no new.sdb and no partial or side file.
        EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("old.mdb")});
    }

    QTemporaryDir dir;
    CancelAtOnce cancel;
    EXPECT_THROW(jet::migrateJetFile(jetPath, dir.filePath(QStringLiteral("new.sdb")), cancel), base::Error);
    EXPECT_TRUE(filesIn(dir).isEmpty());

    // The same folder, now empty after the cancel, receives a target that already exists.
    const QString existing = dir.filePath(QStringLiteral("Client.sdb"));
    QFile e(existing);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.write("keep me");
    e.close();
    data::NoProgress quiet;
    // An existing target is refused: the call throws, the file keeps its bytes, and nothing is
    // added beside it.
    EXPECT_THROW(jet::migrateJetFile(jetPath, existing, quiet), base::Error);
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    EXPECT_EQ(e.readAll(), QByteArray("keep me"));
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("Client.sdb")});
}

} // namespace

namespace {

// Names as the file has them: blanks, Chinese, quotes, reserved words, a key of two columns.
TEST(MigrationSchema, NamesAsTheFileHasThemWork)
{
    // The table name holds a blank and double quotes; the columns include reserved words and a
    // non-Latin name.
    jet::Table t;
    t.name = QStringLiteral("Order Details \"2024\"");
    t.columns = {{QStringLiteral("select"), jet::ColumnType::Long, 4, false, true},
                 {QStringLiteral("单价"), jet::ColumnType::Currency, 8, false, false},
                 {QStringLiteral("Group"), jet::ColumnType::Text, 20, false, false},
                 {QStringLiteral("on"), jet::ColumnType::Boolean, 0, false, false}};
    t.indexes = {{QStringLiteral("PrimaryKey"), {QStringLiteral("select"), QStringLiteral("Group")}, true, true},
                 {QStringLiteral("by price"), {QStringLiteral("单价")}, false, false}};
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Creates the table and the secondary index in memory; on failure the message shows the SQL
    // and SQLite's error.
    for (const QString& sql : {jet::createTableSql(t, data::SqlDialect::Sqlite), jet::createIndexSql(t, t.indexes[1], data::SqlDialect::Sqlite)})
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql.toStdString() << ": " << sqlite3_errmsg(db);
    EXPECT_TRUE(jet::createIndexSql(t, t.indexes[0], data::SqlDialect::Sqlite).isEmpty()); // the key is part of the table
    // The insert's parameters follow column order, so positions 1 to 4 bind `select`, the price,
    // `Group` and `on`.
    const QByteArray insert = jet::insertSql(t).toUtf8();
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, insert.constData(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (int round = 0; round < 2; ++round) {
        sqlite3_bind_int(s, 1, 7);
        sqlite3_bind_double(s, 2, 1.5);
        sqlite3_bind_text(s, 3, "x", -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 4, 1);
        // The second row repeats the two-column key: refused.
        EXPECT_EQ(sqlite3_step(s), round == 0 ? SQLITE_DONE : SQLITE_CONSTRAINT);
        // Reset lets the same prepared statement run again for the second round, with identical
        // values bound.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(Migration, Jet3TextsInTheChosenCodePage)
{
    const QString jetPath = fixture(QStringLiteral("ucanaccess/charsetGBK.mdb"));
    REQUIRE_SHARED_FILE(jetPath);
    QTemporaryDir dir;
    const QString sdb = dir.filePath(QStringLiteral("new.sdb"));
    jet::MigrationOptions options;
    // Code page 936 is the GBK code page, which the fixture's text is written in; Jet 3 files
    // carry no Unicode text, so the code page must be given.
    options.read.codePage = 936;
    data::NoProgress quiet;
    jet::migrateJetFile(jetPath, sdb, quiet, options);
    Sqlite db(sdb);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db, "SELECT ID, field1 FROM table1", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // The first row read back must be ID 2 with its text decoded from GBK.
    EXPECT_EQ(sqlite3_column_int(s, 0), 2);
    EXPECT_EQ(columnText(s, 1), QStringLiteral("GBK编码"));
    sqlite3_finalize(s);
}

} // namespace
