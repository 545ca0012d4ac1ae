// Hostile and broken .xlsx files: each ends in a clear error (or, where the file is legal, a
// plain read), quickly, with the file on disk left as it was.
#include "base/error.h"
#include "workbook/common/engine.h"
#include "workbook/common/table_builder.h"
#include "workbook/common/table_naming.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>

using namespace workbook;

namespace {

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Opens the workbook and reads every table it lists, as the sheet list and an import would.
void openAndReadEverything(const QString& path)
{
    auto book = openXlsx(path);
    for (const QString& name : listTables(*book)) {
        const TableRef ref = resolveTable(*book, u'[' + name + u']');
        TableBuilder builder(ref.range);
        book->readCells(ref.sheet, builder);
        builder.finish();
    }
}

struct BadFile {
    const char* file;
    const char* messagePart; // nullptr: the file is legal and reads
    base::ErrorKind kind = base::ErrorKind::Damaged;
};

// The hostile workbooks, made once for the tests of this file.
const QTemporaryDir& hostileFiles()
{
    static const QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir();
        QProcess python;
        python.start(QStringLiteral(VARNELO_PYTHON), {QStringLiteral(FIXTURES_DIR "/make_xlsx_hostile.py"), made->path()});
        python.waitForFinished(120000);
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return made;
    }();
    return *dir;
}

TEST(XlsxBadInput, EachClassEndsInAClearErrorQuicklyAndLeavesTheFileAlone)
{
    const QTemporaryDir& dir = hostileFiles();

    const BadFile cases[] = {
        {"good.xlsx", nullptr},
        {"not_a_zip.xlsx", "不是有效的 zip"},
        {"truncated.xlsx", "不是有效的 zip"},
        {"leading_bytes.xlsx", "不是有效的 zip"},
        {"missing_workbook.xlsx", "找不到工作簿部件"},
        {"missing_sheet.xlsx", "缺少部件“xl/worksheets/sheet1.xml”"},
        {"bomb_ratio.xlsx", "压缩炸弹"},
        {"too_many_entries.xlsx", "条目过多"},
        {"duplicate_names.xlsx", "出现了不止一次"},
        {"entity_expansion.xlsx", "文档类型声明"},
        {"external_entity.xlsx", "document type"},
        {"shared_string_index.xlsx", "不存在的共享字符串"},
        {"negative_string_index.xlsx", "不存在的共享字符串"},
        {"absurd_row.xlsx", "行号“99999999”无效"},
        {"absurd_column.xlsx", "ZZZZZ2"},
        // A merge over the whole sheet is legal; it must not make the read walk every cell.
        {"whole_sheet_merge.xlsx", nullptr},
        // Counts and dimensions are hints: nothing is reserved by them.
        {"shared_string_count.xlsx", nullptr},
        {"absurd_dimension.xlsx", nullptr},
        // Sound but too large for any machine: called too large, with its size, not damaged.
        {"last_cell.xlsx", "表格太大，无法打开：1048576 行 × 16384 列", base::ErrorKind::TooLarge},
        // Sizes in the zip headers are checked before inflating and then held to. A part held
        // whole may not pass 1 GiB; a sheet read a piece at a time may, but not pass its claim.
        {"bomb_size_strings.xlsx", "解压后有 1100 MB，超过本程序能读取的 1024 MB", base::ErrorKind::TooLarge},
        {"bomb_size.xlsx", "比记录的长度短"},
        {"declared_size.xlsx", "压缩炸弹"},
        {"longer_than_declared.xlsx", "比记录的长度长"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        const QByteArray before = hashOf(path);
        const std::clock_t start = std::clock();
        QString message;
        base::ErrorKind kind = base::ErrorKind::Other;
        try {
            openAndReadEverything(path);
        } catch (const base::Error& e) {
            message = e.message();
            kind = e.kind();
        }
        const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
        if (c.messagePart) {
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << message.toStdString();
            EXPECT_EQ(kind, c.kind) << message.toStdString();
        } else {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        }
        EXPECT_LT(seconds, 1.0) << "processor time spent on the file";
        EXPECT_EQ(hashOf(path), before);
    }
}

// A second, empty directory end after the package may be the one the reader takes or not; the
// writer must copy from the directory the workbook was read from (found by fuzzing: the save
// kept no workbook part). Either the edit lands whole or the save is refused and the file stays.
TEST(XlsxBadInput, ASecondDirectoryEndIsNeverCopiedFromInstead)
{
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("second_directory.xlsx"));
    ASSERT_TRUE(QFile::copy(hostileFiles().filePath(QStringLiteral("second_directory.xlsx")), path));
    const QByteArray before = hashOf(path);
    try {
        auto book = openXlsx(path);
        book->writeCells(0, 1, std::vector<CellWrite>{{1, data::Value::number(42)}});
        book->save();
    } catch (const base::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("zip 目录已损坏"))) << e.message().toStdString();
        EXPECT_EQ(e.kind(), base::ErrorKind::Refused);
        EXPECT_EQ(hashOf(path), before);
        return;
    }
    auto book = openXlsx(path);
    TableBuilder builder;
    book->readCells(0, builder);
    const TableContent table = builder.finish();
    ASSERT_GE(table.records.size(), 1u);
    ASSERT_GE(table.records.fieldCount(), 2);
    EXPECT_EQ(table.records.value(0, 1).toText(), "42");
}

// Cells that stand where deleting a row would move them to a place no reader accepts (all
// found by fuzzing): one whose reference names another row than the one it sits in was moved to
// row 0, one outside any row was left before the rows, and a tag left open in the deleted row had
// hidden a broken cell after it. The deletion is refused instead, and the file stays as it was
// and opens.
TEST(XlsxBadInput, ADeletedRowDoesNotMoveCellsThatStandOutsideTheirRow)
{
    struct Case {
        const char* what;
        const char* sheetData;
        int row;
        const char* messagePart;
    } cases[] = {
        {"a cell naming another row",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row><row r="3"><c r="C1"><v>3</v></c></row>)",
         0, "C1"},
        {"a cell outside any row",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row><c><v>3</v></c>)",
         0, "不在任何行中"},
        {"a tag left open in the deleted row", R"(<row r="2"><c><i></row><row r="3"><c r="A3"><v>1/></v></c></row>)", 1,
         "无法再读取"},
    };
    const char* const script = R"(
import sys, zipfile
parts = {
    "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="xml" ContentType="application/xml"/></Types>',
    "xl/workbook.xml": '<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": '<Relationships><Relationship Id="rId1" Type="worksheet" '
        'Target="worksheets/sheet1.xml"/></Relationships>',
    "xl/worksheets/sheet1.xml": '<worksheet><sheetData>' + sys.argv[2] + '</sheetData></worksheet>',
}
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, text in parts.items():
        z.writestr(name, text)
)";
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString::fromUtf8(c.what) + QStringLiteral(".xlsx"));
        ASSERT_EQ(QProcess::execute(QStringLiteral(VARNELO_PYTHON),
                                    {QStringLiteral("-c"), QString::fromUtf8(script), path, QString::fromUtf8(c.sheetData)}),
                  0);
        const QByteArray before = hashOf(path);

        auto book = openXlsx(path);
        try {
            book->deleteRow(0, c.row);
            ADD_FAILURE() << "the row was deleted";
        } catch (const base::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
            EXPECT_EQ(e.kind(), base::ErrorKind::Refused);
        }
        book->save();
        EXPECT_EQ(hashOf(path), before);
        EXPECT_NO_THROW(openAndReadEverything(path));
    }
}

} // namespace
