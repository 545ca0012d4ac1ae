// Editing .xlsb workbooks in place: cells written, rows appended and deleted land in the file,
// every part the edit does not touch keeps its bytes, a file changed by another program is not
// overwritten, and what cannot be done safely is refused before anything is written.
#include "independent_readers.h"

#include "base/error.h"
#include "tests/support/skip_or_fail.h"
#include "workbook/common/engine.h"
#include "workbook/common/table_builder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace workbook;

namespace {

QString copyOf(const QTemporaryDir& dir, const QString& source)
{
    const QString path = dir.filePath(QStringLiteral("book.xlsb"));
    EXPECT_TRUE(QFile::copy(source, path)) << source.toStdString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

TableContent table(Workbook& book, int sheet)
{
    TableBuilder builder;
    book.readCells(sheet, builder);
    return builder.finish();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

const QString kinds = QStringLiteral(FIXTURES_DIR "/xlsb/kinds.xlsb");

TEST(XlsbEdit, WrittenAppendedAndDeletedRowsReadBackWithTheirTypes)
{
    QTemporaryDir dir;
    const QString path = copyOf(dir, kinds);
    {
        auto book = openXlsb(path);
        const CellWrite edit[] = {{0, data::Value::text(QStringLiteral("六角螺母"))}, {1, data::Value::number(7.5)},
                                  {3, data::Value::dateTime(45000.25)}, {6, data::Value()}};
        book->writeCells(0, 1, edit);
        book->save();
        const CellWrite append[] = {{0, data::Value::text(QStringLiteral("弹簧"))}, {5, data::Value::boolean(false)},
                                    {6, data::Value::error(QStringLiteral("#N/A"))}, {9, data::Value::number(-1)}};
        book->writeCells(0, 3, append);
        book->save();
        book->deleteRow(0, 2); // 垫圈
        book->save();
    }
    auto book = openXlsb(path);
    const TableContent data = table(*book, 0);
    ASSERT_EQ(data.records.size(), 2u);
    ASSERT_EQ(data.fieldNames.size(), 10u); // widened to the new tenth column
    EXPECT_EQ(data.records.value(0, 0).toText(), QStringLiteral("六角螺母"));
    EXPECT_EQ(data.records.value(0, 1).toText(), QStringLiteral("7.5"));
    EXPECT_EQ(data.records.value(0, 2).toText(), QStringLiteral("0.25")); // the cell not named keeps its value
    EXPECT_EQ(data.records.value(0, 3).kind(), data::ValueKind::DateTime);
    EXPECT_DOUBLE_EQ(data.records.value(0, 3).toFloat(), 45000.25);
    EXPECT_TRUE(data.records.value(0, 6).isNull());
    EXPECT_EQ(data.records.value(1, 0).toText(), QStringLiteral("弹簧")); // the appended row moved up
    EXPECT_EQ(data.records.value(1, 5).kind(), data::ValueKind::Boolean);
    EXPECT_EQ(data.records.value(1, 6).toText(), QStringLiteral("#N/A"));
    EXPECT_EQ(data.records.value(1, 9).toText(), QStringLiteral("-1"));
    // The other sheets are as they were.
    EXPECT_EQ(table(*book, 1).records.value(0, 0).toText(), QStringLiteral("1"));
    EXPECT_EQ(table(*book, 2).records.value(0, 0).toText(), QStringLiteral("2"));
}

TEST(XlsbEdit, OnlyTheEditedSheetChangesInThePackage)
{
    QTemporaryDir dir;
    const QString path = copyOf(dir, kinds);
    auto book = openXlsb(path);
    const CellWrite edit[] = {{2, data::Value::number(3)}};
    book->writeCells(0, 2, edit);
    book->save();
    EXPECT_EQ(readers::changedEntries(kinds, path), QStringLiteral("xl/worksheets/sheet1.bin"));
}

// A large sheet is readied for its first edit while it is read (a second thread compresses it
// and finds its rows). Whether that work is done, half done or barely begun when the edit comes,
// the edit lands as on any other sheet; a file changed meanwhile is still refused, and a workbook
// closed at once lets go of the thread.
TEST(XlsbEdit, ALargeSheetReadiedWhileReadTakesItsFirstEditLikeAnyOther)
{
    QTemporaryDir dir;
    const QString path = copyOf(dir, kinds);
    constexpr int kRows = 20000; // about 1.8 MB of sheet records: large enough to be readied
    {
        auto book = openXlsb(path);
        for (int r = 3; r < kRows; ++r) {
            const CellWrite row[] = {{0, data::Value::number(r)}, {1, data::Value::number(r * 0.5)},
                                     {2, data::Value::number(-r)}, {3, data::Value::dateTime(40000 + r)}};
            book->writeCells(0, r, row);
        }
        book->save();
    }
    const QByteArray large = fileBytes(path);
    for (const int waitMs : {0, 20, 1000}) {
        SCOPED_TRACE(waitMs);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(large);
        }
        {
            auto book = openXlsb(path);
            ASSERT_EQ(table(*book, 0).records.size(), size_t(kRows - 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            const CellWrite edit[] = {{1, data::Value::text(QStringLiteral("改过"))}};
            book->writeCells(0, 10000, edit);
            const CellWrite append[] = {{0, data::Value::number(kRows)}};
            book->writeCells(0, kRows, append);
            book->save();
        }
        auto book = openXlsb(path);
        const TableContent data = table(*book, 0);
        ASSERT_EQ(data.records.size(), size_t(kRows));
        for (int r = 3; r <= kRows; ++r)
            ASSERT_EQ(data.records.value(std::uint32_t(r - 1), 0).toText(), QString::number(r)) << r;
        EXPECT_EQ(data.records.value(9999, 1).toText(), QStringLiteral("改过"));
        EXPECT_EQ(data.records.value(9998, 1).toText(), QStringLiteral("4999.5"));
        EXPECT_EQ(data.records.value(9999, 2).toText(), QStringLiteral("-10000"));
        EXPECT_DOUBLE_EQ(data.records.value(kRows - 2, 3).toFloat(), 40000 + kRows - 1);
    }

    for (int i = 0; i < 5; ++i)
        table(*openXlsb(path), 0);

    auto book = openXlsb(path);
    table(*book, 0);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    }
    const QByteArray theirs = fileBytes(path);
    const CellWrite edit[] = {{0, data::Value::number(1)}};
    book->writeCells(0, 5, edit);
    try {
        book->save();
        ADD_FAILURE() << "saved over a file changed by another program";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.kind(), base::ErrorKind::ChangedOnDisk);
    }
    EXPECT_EQ(fileBytes(path), theirs);
}

TEST(XlsbEdit, AFileChangedByAnotherProgramIsNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = copyOf(dir, kinds);
    auto book = openXlsb(path);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x"); // another program saved the workbook meanwhile
    }
    const QByteArray theirs = fileBytes(path);
    const CellWrite edit[] = {{0, data::Value::text(QStringLiteral("ours"))}};
    book->writeCells(0, 1, edit);
    try {
        book->save();
        FAIL() << "saved over a file changed by another program";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.kind(), base::ErrorKind::ChangedOnDisk);
    }
    book->revert();
    EXPECT_EQ(fileBytes(path), theirs);
}

// Cells that anchor a formula shared with other cells, and deletes on sheets whose formulas,
// comments or merged cells would point at the wrong cells, are refused; the file stays.
TEST(XlsbEdit, UnsafeEditsAreRefusedAndChangeNothing)
{
    REQUIRE_SHARED_FILE(QStringLiteral(VARNELO_CORPUS));
    const struct {
        const char* file;
        std::function<void(Workbook&)> edit;
        const char* reason;
    } cases[] = {
        {"ErrorTypes.xlsb", [](Workbook& b) {
             const CellWrite w[] = {{8, data::Value::number(1)}}; // I2 anchors the formula of I2:I13
             b.writeCells(0, 1, w);
         }, "共用公式"},
        {"ErrorTypes.xlsb", [](Workbook& b) { b.deleteRow(0, 20); }, "公式"},
        {"merge_cells.xlsb", [](Workbook& b) { b.deleteRow(0, 1); }, ""},
        {"comments_stress_test.xlsb", [](Workbook& b) { b.deleteRow(0, 1); }, "批注"},
        {"named_ranges_2011.xlsb", [](Workbook& b) { b.deleteRow(0, 2); }, "名称"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral(VARNELO_CORPUS "/sheetjs/") + QString::fromUtf8(c.file));
        const QByteArray before = fileBytes(path);
        auto book = openXlsb(path);
        try {
            c.edit(*book);
            book->save();
            ADD_FAILURE() << c.file << ": the edit went through";
        } catch (const base::Error& e) {
            EXPECT_EQ(e.kind(), base::ErrorKind::Refused) << c.file << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << c.file << ": " << e.message().toStdString();
        }
        book.reset();
        EXPECT_EQ(fileBytes(path), before) << c.file;
    }
}

// A member of a shared formula may be written: it becomes a plain value, the others keep theirs.
TEST(XlsbEdit, AFormulaCellWrittenBecomesAValue)
{
    REQUIRE_SHARED_FILE(QStringLiteral(VARNELO_CORPUS));
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral(VARNELO_CORPUS "/sheetjs/ErrorTypes.xlsb"));
    auto book = openXlsb(path);
    const TableContent before = table(*book, 0);
    const CellWrite w[] = {{8, data::Value::number(42)}};
    book->writeCells(0, 2, w); // I3
    book->save();
    book.reset();
    book = openXlsb(path);
    const TableContent after = table(*book, 0);
    ASSERT_EQ(after.records.size(), before.records.size());
    for (std::uint32_t r = 0; r < after.records.size(); ++r)
        for (int c = 0; c < int(after.fieldNames.size()); ++c)
            if (!(r == 1 && c == 8 - before.box.firstColumn)) {
                EXPECT_EQ(after.records.value(r, c).toText(), before.records.value(r, c).toText()) << r << "," << c;
            }
    EXPECT_EQ(after.records.value(1, 8 - before.box.firstColumn).toText(), QStringLiteral("42"));
}

} // namespace
