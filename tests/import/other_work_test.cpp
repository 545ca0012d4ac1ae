// An import meeting other work on the same business database: another clerk's import from the
// companion, a clear of the product tables, and its own process killed halfway. Whatever the
// timing, what is stored is what some order of whole batches and whole commands gives.
#include "import/import_sheet.h"
#include "import/import_target.h"
#include "tests/import/companion_run.h"
#include "tests/import/import_fixture.h"
#include "tests/support/business_database.h"
#include "tests/support/progress_hook.h"
#include "tests/support/qt_printers.h"

#include "base/error.h"
#include "data/progress.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using importtest::ImportObjects;
using importtest::ScriptedDialog;
using importtest::duplicates;
using testsupport::BusinessDatabase;

// A products sheet: a first record that is never imported, then `prefix`1..`prefix`n.
QString writeProducts(const QString& path, const QString& prefix, int n)
{
    QJsonArray rows{QJsonArray{"GoodsNO", "GoodsName"}, QJsonArray{"first", "never"}};
    for (int i = 1; i <= n; ++i)
        rows.append(QJsonArray{prefix + QString::number(i), prefix});
    return importtest::writeWorkbook(path, {{"Products", rows}});
}

// The product import of the window; the error's text, empty when none.
QString importInWindow(const QString& book, const BusinessDatabase& db, ScriptedDialog& dialog, data::Progress& progress,
                       importer::BatchLimits limits)
{
    try {
        ImportObjects w(book, db.connectionString());
        w.openSheet(QStringLiteral("Products$"));
        if (const auto target = importer::chooseImportTarget(importer::productItem, {}, dialog))
            importer::ImportSheet(w.atTable, w.qryID, w.qryCheck, *target, dialog, progress, limits);
    } catch (const base::Error& e) {
        return e.message();
    }
    return {};
}

int reportedRows(const QString& report)
{
    static const QRegularExpression added(QStringLiteral("本次成功导入 (\\d+) 条产品资料！"));
    return added.match(report).captured(1).toInt();
}

class OtherWorkTest : public ::testing::TestWithParam<QString> {};

TEST_P(OtherWorkTest, AWindowAndACompanionImportAtOnce)
{
    QTemporaryDir dir;
    BusinessDatabase db(GetParam());
    db.exec(QStringLiteral("INSERT INTO T_SysID (ID1) VALUES (41)"));
    const QString ini = importtest::writeSettings(db, dir.path());
    const int n = 2000;
    const QString windowBook = writeProducts(dir.filePath(QStringLiteral("window.xlsx")), QStringLiteral("W"), n);
    // The companion's sheet holds the window's keys too: whoever stores one first keeps it.
    QJsonArray rows{QJsonArray{"GoodsNO", "GoodsName"}, QJsonArray{"first", "never"}};
    for (int i = 1; i <= n; ++i)
        rows.append(QJsonArray{QStringLiteral("%1%2").arg(i % 2 ? "W" : "C").arg(i), "C"});
    const QString companionBook = importtest::writeWorkbook(dir.filePath(QStringLiteral("companion.xlsx")), {{"Products", rows}});

    QProcess companion;
    companion.start(QStringLiteral(VARNELO_CLI), {QStringLiteral("import"), companionBook, QStringLiteral("--settings"), ini,
                                                  QStringLiteral("--yes")});
    ASSERT_TRUE(companion.waitForStarted());
    ScriptedDialog dialog;
    data::NoProgress progress;
    EXPECT_EQ(importInWindow(windowBook, db, dialog, progress, {100, 60000, 30000}), QString());
    ASSERT_TRUE(companion.waitForFinished(120000));
    const QString out = QString::fromUtf8(companion.readAllStandardOutput());
    EXPECT_EQ(companion.exitCode(), 0) << companion.readAllStandardError().toStdString();

    const QStringList keys = db.column(QStringLiteral("select GoodsNO from T_Product"));
    EXPECT_EQ(duplicates(keys), QStringList());
    EXPECT_EQ(duplicates(db.column(QStringLiteral("select ID1 from T_Product"))), QStringList());
    EXPECT_EQ(keys.size(), n + n / 2);
    ASSERT_EQ(dialog.reports.size(), 1);
    EXPECT_EQ(reportedRows(dialog.reports.first()) + reportedRows(out), keys.size()) << out.toStdString();
    EXPECT_EQ(db.column(QStringLiteral("select ID1 from T_SysID")), QStringList{QString::number(41 + keys.size())});
    EXPECT_EQ(db.column(QStringLiteral("select min(ID1) from T_Product")), QStringList{"42"});
}

// Between two batches another clerk stores keys of the sheet's second batch, one in another case:
// the import's duplicate test takes keys that differ only in case as one, for the rows loaded at
// its start as for those stored since.
TEST_P(OtherWorkTest, KeysAnotherClerkStoredMeanwhileAreDuplicatesWhateverTheirCase)
{
    QTemporaryDir dir;
    BusinessDatabase db(GetParam());
    db.exec(QStringLiteral("INSERT INTO T_SysID (ID1) VALUES (0);INSERT INTO T_Product (ID1, GoodsNO) VALUES (0, 'g3')"));
    const QString book = writeProducts(dir.filePath(QStringLiteral("products.xlsx")), QStringLiteral("G"), 20);
    // Records 2..11 make the first batch; the hook runs once it is committed.
    testsupport::HookAt otherClerk(11, [&] {
        db.exec(QStringLiteral("INSERT INTO T_Product (ID1, GoodsNO) VALUES (10, 'g15');"
                               "INSERT INTO T_Product (ID1, GoodsNO) VALUES (11, 'G17');"
                               "UPDATE T_SysID SET ID1 = 11"));
    });
    ScriptedDialog dialog;
    EXPECT_EQ(importInWindow(book, db, dialog, otherClerk, {10, 600000, 30000}), QString());
    EXPECT_EQ(dialog.reports, QStringList{QStringLiteral("提示|本次成功导入 17 条产品资料！")});
    EXPECT_EQ(db.column(QStringLiteral("select ID1 || ':' || GoodsNO from T_Product order by ID1")),
              (QStringList{"0:g3", "1:G1", "2:G2", "3:G4", "4:G5", "5:G6", "6:G7", "7:G8", "8:G9", "9:G10", "10:g15",
                           "11:G17", "12:G11", "13:G12", "14:G13", "15:G14", "16:G16", "17:G18", "18:G19", "19:G20"}));
    EXPECT_EQ(db.column(QStringLiteral("select ID1 from T_SysID")), QStringList{"19"});
}

// The clear waits for the import's batch and runs between two of its batches (or after the
// last): the rows of the batches before it are gone, those after it are whole.
TEST_P(OtherWorkTest, AClearWhileAnImportRunsComesBetweenTwoBatches)
{
    QTemporaryDir dir;
    BusinessDatabase db(GetParam());
    db.exec(QStringLiteral("INSERT INTO T_Product_Item (ItemID, ID1, GoodsNO) VALUES (1, 1, 'A1')"));
    const QString ini = importtest::writeSettings(db, dir.path());
    const int n = 3000;
    const int batch = 200;
    const QString book = writeProducts(dir.filePath(QStringLiteral("products.xlsx")), QStringLiteral("G"), n);

    // In the middle of the fifth batch, the clear starts and waits for it.
    QProcess clear;
    QString clearOutput;
    testsupport::HookAt clearAt(900, [&] {
        importtest::startOnTerminal(clear, {QStringLiteral("clear-products"), QStringLiteral("--settings"), ini, QStringLiteral("--yes")});
        clearOutput = importtest::readUntil(clear, QStringLiteral("正在等待其他用户…"));
    });
    ScriptedDialog dialog;
    EXPECT_EQ(importInWindow(book, db, dialog, clearAt, {batch, 600000, 30000}), QString());
    EXPECT_EQ(dialog.reports, QStringList{QStringLiteral("提示|本次成功导入 %1 条产品资料！").arg(n)});
    ASSERT_TRUE(clear.waitForFinished(60000));
    clearOutput += QString::fromUtf8(clear.readAllStandardOutput());
    EXPECT_TRUE(clearOutput.contains(QStringLiteral("正在等待其他用户…"))) << clearOutput.toStdString();
    EXPECT_TRUE(clearOutput.contains(QStringLiteral("产品资料表已经被清除！"))) << clearOutput.toStdString();

    const int stored = db.column(QStringLiteral("select count(*) from T_Product")).first().toInt();
    const int cleared = n - stored; // rows of the batches before the clear
    EXPECT_EQ(cleared % batch, 0) << cleared;
    EXPECT_GE(cleared, 1000);
    EXPECT_EQ(db.column(QStringLiteral("select count(*) from T_Product where GoodsNO = 'G' || ID1 and ID1 > %1").arg(cleared)),
              QStringList{QString::number(stored)});
    EXPECT_EQ(db.column(QStringLiteral("select count(*) from T_Product_Item")), QStringList{"0"});
    EXPECT_EQ(db.column(QStringLiteral("select ID1 from T_SysID")), QStringList{QString::number(n)});
}

// Killed while it writes, the import leaves whole batches, numbered 1..k with the counter at k;
// the same import run again stores the rest.
TEST_P(OtherWorkTest, AnImportKilledHalfwayLeavesWholeBatchesAndTheCounterCoveringThem)
{
    QTemporaryDir dir;
    BusinessDatabase db(GetParam());
    const QString ini = importtest::writeSettings(db, dir.path());
    const int n = 20000;
    const QString book = writeProducts(dir.filePath(QStringLiteral("products.xlsx")), QStringLiteral("G"), n);
    const QStringList import{QStringLiteral("import"), book, QStringLiteral("--settings"), ini, QStringLiteral("--yes")};

    QProcess clerk;
    clerk.start(QStringLiteral(VARNELO_CLI), import);
    ASSERT_TRUE(clerk.waitForStarted());
    while (clerk.state() == QProcess::Running && db.column(QStringLiteral("select count(*) from T_Product")).first() == "0")
        QThread::msleep(5);
    clerk.kill();
    clerk.waitForFinished(10000);
    ASSERT_EQ(clerk.exitStatus(), QProcess::CrashExit) << "the import ended before it could be killed";

    const int stored = db.column(QStringLiteral("select count(*) from T_Product")).first().toInt();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, n);
    EXPECT_EQ(db.column(QStringLiteral("select count(*) from T_Product where GoodsNO = 'G' || ID1 and ID1 <= %1").arg(stored)),
              QStringList{QString::number(stored)});
    EXPECT_EQ(db.column(QStringLiteral("select ID1 from T_SysID")), QStringList{QString::number(stored)});

    const importtest::CliRun again = importtest::runCli(import);
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("本次成功导入 %1 条产品资料！").arg(n - stored))) << again.out.toStdString();
    EXPECT_EQ(db.column(QStringLiteral("select count(*) from T_Product where GoodsNO = 'G' || ID1")), QStringList{QString::number(n)});
    EXPECT_EQ(db.column(QStringLiteral("select ID1 from T_SysID")), QStringList{QString::number(n)});
}

INSTANTIATE_TEST_SUITE_P(Backends, OtherWorkTest, ::testing::ValuesIn(testsupport::backendNames()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
