// Sheets whose texts are full of SQL and filter metacharacters import exactly as text and never
// change the statements that run; hostile headers end in a clear error with nothing stored.
#include "import/import_sheet.h"
#include "import/import_target.h"
#include "tests/import/import_fixture.h"
#include "tests/support/business_database.h"
#include "tests/support/qt_printers.h"

#include "base/error.h"
#include "data/progress.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using importtest::ImportObjects;
using importtest::ScriptedDialog;
using testsupport::BusinessDatabase;

// Each text is a key (GoodsNO) and, reversed in role, a name; the second column shows that values
// survive as well as keys.
const QStringList hostileTexts = {
    QStringLiteral("'; DROP TABLE T_Product; --"),
    QStringLiteral("Robert'); DELETE FROM T_SysID; --"),
    QStringLiteral("' OR ''='"),
    QStringLiteral("a''b"),
    QStringLiteral("\"quoted\""),
    QStringLiteral("%"),
    QStringLiteral("Q1%"),
    QStringLiteral("*"),
    QStringLiteral("_"),
    QStringLiteral("[GoodsNO]"),
    QStringLiteral("x] OR [y"),
    QStringLiteral(":ID1"),
    QStringLiteral("?"),
    QStringLiteral("a;b;c"),
    QStringLiteral("\\'\\"),
    QStringLiteral("مرحبا بالعالم"),
    QStringLiteral("📦😀 emoji"),
    QStringLiteral("丂丄丅 GBK"),
    QStringLiteral(" leading and trailing "),
    QString(50, QChar(u'长')),
};

class HostileDataTest : public ::testing::TestWithParam<QString> {
protected:
    QString writeSheet(const QString& name, const QJsonArray& rows)
    {
        return importtest::writeWorkbook(dir_.filePath(name + QStringLiteral(".xlsx")), {{name, rows}});
    }

    QString import(const QString& workbook, const QString& sheet, BusinessDatabase& db, ScriptedDialog& dialog)
    {
        ImportObjects w(workbook, db.connectionString());
        w.openSheet(sheet + QLatin1Char('$'));
        data::NoProgress progress;
        try {
            if (const auto target = importer::chooseImportTarget(importer::productItem, {}, dialog))
                importer::ImportSheet(w.atTable, w.qryID, w.qryCheck, *target, dialog, progress);
        } catch (const base::Error& e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir dir_;
};

TEST_P(HostileDataTest, MetacharactersImportExactlyAsTextAndAreFoundAgain)
{
    BusinessDatabase db(GetParam());
    // "Q1ABC" is present: a key "Q1%" must not match it as a pattern would.
    db.exec(QStringLiteral("INSERT INTO T_SysID (ID1) VALUES (10);"
                           "INSERT INTO T_Product (ID1, State, GoodsNO, GoodsName) VALUES (1, TRUE, 'Q1ABC', 'present')"));
    QJsonArray rows{QJsonArray{"GoodsNO", "GoodsName", "Remark"}, QJsonArray{"first record", "never imported", ""}};
    for (qsizetype i = 0; i < hostileTexts.size(); ++i)
        rows.append(QJsonArray{hostileTexts[i], hostileTexts[hostileTexts.size() - 1 - i], QString(255, QChar(char16_t(u'a' + i % 26)))});
    const QString workbook = writeSheet(QStringLiteral("Products"), rows);

    ScriptedDialog dialog;
    EXPECT_EQ(import(workbook, QStringLiteral("Products"), db, dialog), QString());
    EXPECT_EQ(dialog.reports, QStringList{QStringLiteral("提示|本次成功导入 %1 条产品资料！").arg(hostileTexts.size())});

    const QStringList keys = db.column(QStringLiteral("select GoodsNO from T_Product where ID1 > 10 order by ID1"));
    const QStringList names = db.column(QStringLiteral("select GoodsName from T_Product where ID1 > 10 order by ID1"));
    const QStringList remarks = db.column(QStringLiteral("select Remark from T_Product where ID1 > 10 order by ID1"));
    ASSERT_EQ(keys.size(), hostileTexts.size());
    for (qsizetype i = 0; i < hostileTexts.size(); ++i) {
        EXPECT_EQ(keys[i], hostileTexts[i]);
        EXPECT_EQ(names[i], hostileTexts[hostileTexts.size() - 1 - i]);
        EXPECT_EQ(remarks[i], QString(255, QChar(char16_t(u'a' + i % 26))));
    }
    // Nothing else ran: the other rows and the counter are as the import left them.
    EXPECT_EQ(db.column(QStringLiteral("select GoodsName from T_Product where ID1 = 1")), QStringList{"present"});
    EXPECT_EQ(db.column(QStringLiteral("select ID1 from T_SysID")), QStringList{QString::number(10 + hostileTexts.size())});

    // The same sheet again: every key is found by its exact text, so nothing is new.
    ScriptedDialog again;
    EXPECT_EQ(import(workbook, QStringLiteral("Products"), db, again), QString());
    EXPECT_EQ(again.reports, QStringList{QStringLiteral("提示|产品资料已经存在无需导入！")});
    EXPECT_EQ(db.column(QStringLiteral("select count(*) from T_Product")), QStringList{QString::number(1 + hostileTexts.size())});
}

TEST_P(HostileDataTest, HostileHeadersEndInAClearErrorWithNothingStored)
{
    struct Case {
        const char* name;
        QJsonArray header;
        const char* errorPart; // the field the error names
    };
    const Case cases[] = {
        {"a column named twice", QJsonArray{"GoodsNO", "GoodsName", "GoodsName"}, "GoodsName1"},
        {"a bracket in a name", QJsonArray{"GoodsNO", "Goods]Name"}, "Goods]Name"},
        {"SQL in a name", QJsonArray{"GoodsNO", "GoodsName) VALUES (1); DROP TABLE T_SysID; --"}, "DROP TABLE"},
        {"a quote in a name", QJsonArray{"GoodsNO", "Goods'Name"}, "Goods'Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusinessDatabase db(GetParam());
        db.exec(QStringLiteral("INSERT INTO T_SysID (ID1) VALUES (5)"));
        QJsonArray first, record;
        for (qsizetype i = 0; i < c.header.size(); ++i) {
            first.append(QStringLiteral("first"));
            record.append(QStringLiteral("N%1").arg(i));
        }
        const QJsonArray rows{c.header, first, record};
        const QString workbook = writeSheet(QStringLiteral("Products"), rows);
        ScriptedDialog dialog;
        const QString error = import(workbook, QStringLiteral("Products"), db, dialog);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error.toStdString();
        EXPECT_TRUE(dialog.reports.isEmpty());
        EXPECT_EQ(db.column(QStringLiteral("select count(*) from T_Product")), QStringList{"0"});
        EXPECT_EQ(db.column(QStringLiteral("select ID1 from T_SysID")), QStringList{"5"});
    }
}

// A text of 32,767 characters, the most a cell holds, goes in cut to the width of its column.
// NUL characters (which an .xls file can hold in its texts) go into the database file exactly;
// the server's ODBC driver would end the text at the NUL, so there the record is refused with a
// clear error instead, the records before it stored and counted.
TEST_P(HostileDataTest, TheLongestCellTextIsCutToItsColumnAndNulCharactersAreNeverLost)
{
    const QString workbook = dir_.filePath(QStringLiteral("nul.xls"));
    const char* const script = R"(
import sys, xlwt
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Products")
rows = [["GoodsNO", "GoodsName", "Remark"], ["first", "", ""], ["LONG", "n", "r" * 32767],
        ["A\x00B", "x\x00y", "\x00"]]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        if value:
            sheet.write(r, c, value)
book.save(sys.argv[1])
)";
    ASSERT_EQ(QProcess::execute(QStringLiteral(VARNELO_PYTHON), {QStringLiteral("-c"), QString::fromUtf8(script), workbook}), 0);
    BusinessDatabase db(GetParam());
    ScriptedDialog dialog;
    const QString error = import(workbook, QStringLiteral("Products"), db, dialog);

    QStringList keys{QStringLiteral("LONG")}, names{QStringLiteral("n")}, remarks{QString(255, QChar(u'r'))};
    if (GetParam() == QLatin1String("sqlite")) {
        EXPECT_EQ(error, QString());
        keys << QStringLiteral("A\u0000B");
        names << QStringLiteral("x\u0000y");
        remarks << QString(QChar(0));
    } else {
        EXPECT_TRUE(error.contains(QStringLiteral("“A\\0B”含有 NUL 字符"))) << error.toStdString();
    }
    EXPECT_EQ(db.column(QStringLiteral("select GoodsNO from T_Product order by ID1")), keys);
    EXPECT_EQ(db.column(QStringLiteral("select GoodsName from T_Product order by ID1")), names);
    EXPECT_EQ(db.column(QStringLiteral("select Remark from T_Product order by ID1")), remarks);
    EXPECT_EQ(db.column(QStringLiteral("select ID1 from T_SysID")), QStringList{QString::number(keys.size())});
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileDataTest, ::testing::ValuesIn(testsupport::backendNames()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
