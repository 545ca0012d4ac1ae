/*
 * Runs the command-line companion as a separate process against each backend's test database. The
 * fixture copies the built program into a temporary folder of its own, so no Client.sdb is beside
 * it unless a test creates one. It then writes a settings file naming the current database, using
 * the program's own "settings write" command. Each case seeds the same rows, runs a command with
 * --settings and optional standard input, and checks the exit status, the exact standard output,
 * part of standard error and one column of the database. Tests that need no database run the built
 * program in place to check help text and the refusal of misuse.
 */
#include "data/connection_string.h"
#include "maintenance_fixture.h"
#include "tests/support/qt_printers.h"

#include <QFile>
#include <QProcess>

namespace {

struct Outcome {
    // -1 stays only if the process result is never filled in; every run below returns the
    // process's own status.
    int exitCode = -1;
    QString out;
    QString err;
};

// The companion program, copied into a folder of its own: Client.sdb and Data/ are looked for
// beside it, as for the installed program.
class CompanionTest : public MaintenanceTest {
protected:
    void SetUp() override
    {
        // The base setup runs first because `writeSettings` reads the connection of the database
        // it makes.
        MaintenanceTest::SetUp();
        program = programFolder.filePath(QStringLiteral("varnelo-excel-cli"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VARNELO_CLI), program));
        writeSettings();
    }

    // Settings that name the current database.
    void writeSettings()
    {
        settingsFile = programFolder.filePath(QStringLiteral("business.ini"));
        // The settings file is removed before each write, so it only ever names the current
        // database.
        QFile::remove(settingsFile);
        const data::ConnectionString cs = data::ConnectionString::parse(db->connectionString());
        // The SQLite backend is named by its file path; the others are named by server, user,
        // password and catalog taken from the connection string.
        if (GetParam() == QLatin1String("sqlite"))
            ASSERT_EQ(run({"settings", "write", "--path", db->sqlitePath(), settingsFile}).exitCode, 0);
        else
            ASSERT_EQ(run({"settings", "write", "--type", "SQL", "--source", cs.value("Data Source"), "--user",
                           cs.value("User ID"), "--password", cs.value("Password"), "--catalog",
                           cs.value("Initial Catalog"), settingsFile})
                          .exitCode,
                      0);
    }

    // Writes the given input, then closes standard input, so a prompt that reads a line sees end
    // of input after it. It waits up to 60 seconds and then collects the status and both outputs
    // as UTF-8.
    Outcome run(const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        p.start(program, args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir programFolder;
    QString program;
    QString settingsFile;
};

TEST_P(CompanionTest, RunsTheWindowsCommandsWithTheSameQuestionsAndMessages)
{
    struct Case {
        const char* name;
        QStringList args;
        QByteArray input;
        int exitCode;
        QString out;
        QString errContains;
        QString check;    // a select whose first column is compared afterwards
        QStringList rows;
    };
    // Expected in every case that backs up, because the copied program has no Client.sdb beside
    // it.
    const QString noBackup = QStringLiteral("提示: 数据备份失败！\n"); // no Client.sdb beside the program
    // Worked example for recalc: items 100 + 50.5 = 150.5, less current money 30, gives 120.5.
    // Answering "n" exits with status 1 and reports "cancelled" on standard error, and the
    // customer row is kept. clear-products fails on the T_Product table dropped by the seed, so
    // its output stops after the backup line, and the item row stays.
    const Case cases[] = {
        {"recalc-orders --yes", {"recalc-orders", "--yes"}, {}, 0,
         "警告: 您是否确定数据分析？ (y/N) y\n" + noBackup + "提示: 处理完毕！\n", {},
         "select AmountMoney from T_DeliveryOrder order by ID1", {"120.5"}},
        {"clear-customers answered on standard input", {"clear-customers"}, "n\n", 1,
         "警告: 您是否确定清除所有客户信息吗？ (y/N) n\n", "cancelled",
         "select count(*) from T_Customers", {"1"}},
        {"clear-customers answered y", {"clear-customers"}, "y\n", 0,
         "警告: 您是否确定清除所有客户信息吗？ (y/N) y\n" + noBackup + "提示: 客户信息表已经被清除！\n", {},
         "select count(*) from T_Customers", {"0"}},
        {"sync-customer-names", {"sync-customer-names"}, {}, 0, "提示: 客户编码同步处理完毕！\n", {},
         "select CustomerName from T_DeliveryOrder order by ID1", {"张三"}},
        {"clear-products failing on a missing table", {"clear-products", "--yes"}, {}, 1,
         "警告: 您是否确定清除所有产品资料信息？ (y/N) y\n" + noBackup, "clear-products: ",
         "select count(*) from T_Product_Item", {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshDatabase();
        // `freshDatabase` may replace the database, so the settings are written again to name the
        // new one.
        writeSettings();
        // The same seed serves every case; dropping T_Product matters only to the clear-products
        // case.
        db->exec(QStringLiteral(
            "INSERT INTO T_Customers (ID1, CustomerID, CustomerName) VALUES (1, 'C1', '张三');"
            "INSERT INTO T_DeliveryOrder (ID1, CustomerID, CustomerName, CurrentMoney) VALUES (1, 'C1', 'old', 30);"
            "INSERT INTO T_Deliveryorder_Item (ItemID, ID1, GoodsNO, SumMoney) VALUES (1, 1, 'G', 100);"
            "INSERT INTO T_Deliveryorder_Item (ItemID, ID1, GoodsNO, SumMoney) VALUES (2, 1, 'G', 50.5);"
            "INSERT INTO T_Product_Item (ItemID, ID1, GoodsNO) VALUES (1, 1, 'G');"
            "DROP TABLE T_Product"));
        QStringList args = c.args;
        // The settings option goes after each command's own arguments.
        args << "--settings" << settingsFile;

        const Outcome r = run(args, c.input);

        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        if (!c.errContains.isEmpty()) {
            EXPECT_TRUE(r.err.contains(c.errContains)) << r.err.toStdString();
        }
        EXPECT_EQ(db->column(c.check), c.rows);
    }
}

TEST_P(CompanionTest, BacksUpClientSdbBesideTheProgramAndRefusesAMissingSettingsFile)
{
    // A Client.sdb beside the program gives backup something to copy without any settings file.
    data::createBusinessDatabase(programFolder.filePath(QStringLiteral("Client.sdb")), true);
    const Outcome first = run({"backup"});
    EXPECT_EQ(first.exitCode, 0) << first.out.toStdString();
    // Backup prints the path of the file it made, which must exist under Data/ beside the program.
    EXPECT_TRUE(QFile::exists(first.out.trimmed())) << first.out.toStdString();
    EXPECT_TRUE(first.out.trimmed().startsWith(programFolder.filePath(QStringLiteral("Data/"))));

    // A settings file that does not exist is refused with status 1, and the message names the
    // file.
    const Outcome missing = run({"sync-customer-names", "--settings", programFolder.filePath("none.ini")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("none.ini")) << missing.err.toStdString();
}

// Runs the built program where it lies, with standard input closed at once; used only where no
// database or client file matters.
Outcome runCompanion(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VARNELO_CLI), args);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Each command's --help names its options; the overview names every command.
TEST(CompanionCommandLine, HelpDescribesEachCommandAndItsOptions)
{
    const struct {
        QString command;
        QStringList options;
    } commands[] = {
        {"init-db", {"--demo"}},
        {"settings", {"--type", "--source", "--user", "--password", "--catalog", "--path"}},
        {"sheets", {"--office"}},
        {"show", {"--office"}},
        {"backup", {"--settings", "--yes"}},
        {"clear-products", {"--settings", "--yes"}},
        {"clear-customers", {"--settings", "--yes"}},
        {"recalc-orders", {"--settings", "--yes"}},
        {"sync-customer-names", {"--settings"}},
        {"import", {"--sheet", "--target", "--office", "--settings", "--yes", "--dry-run"}},
    };
    const Outcome overview = runCompanion({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    // No arguments at all gives status 2, unlike the status 1 of the misuse cases below.
    EXPECT_EQ(runCompanion({}).exitCode, 2);
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command.toStdString());
        // The overview must list each command indented by two blanks and followed by a blank.
        EXPECT_TRUE(overview.out.contains("  " + c.command + " ")) << overview.out.toStdString();
        // Both help spellings must succeed silently on standard error and mention the command and
        // every option it takes.
        for (const char* help : {"--help", "-h"}) {
            const Outcome r = runCompanion({c.command, help});
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.err, QString());
            EXPECT_TRUE(r.out.contains(" " + c.command + " ")) << r.out.toStdString();
            for (const QString& option : c.options)
                EXPECT_TRUE(r.out.contains(option)) << option.toStdString() << " in " << r.out.toStdString();
        }
    }
}

// What is refused before any file or database is opened: status 1 and the reason.
TEST(CompanionCommandLine, MisuseIsRefusedWithItsReason)
{
    const struct {
        QStringList args;
        QString err;
    } cases[] = {
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"init-db"}, "init-db: name exactly one database file"},
        {{"init-db", "a.sdb", "b.sdb"}, "init-db: name exactly one database file"},
        {{"init-db", "a.sdb", "--colour"}, "init-db: unknown option '--colour'"},
        {{"sheets"}, "usage: sheets FILE [--office 2003|2007]"},
        {{"sheets", "none.xlsx", "--office", "95"}, "--office takes 2003 or 2007"},
        {{"show", "none.xlsx"}, "usage: show FILE TABLE [--office 2003|2007]"},
        {{"import"}, "usage: import FILE [--sheet NAME]"},
        {{"import", "none.xlsx", "--target", "orders"}, "--target takes product, customers or deliveryorder"},
        {{"import", "none.xlsx", "--office", "2010"}, "--office takes 2003 or 2007"},
        {{"import", "none.xlsx", "--colour"}, "import: unknown option '--colour'"},
        {{"import", "none.xlsx", "--sheet"}, "import: --sheet needs a value"},
        {{"backup", "extra"}, "backup: unexpected argument 'extra'"},
        {{"recalc-orders", "--colour"}, "recalc-orders: unknown option '--colour'"},
        {{"sync-customer-names", "--settings"}, "sync-customer-names: --settings needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = runCompanion(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }
}

// Every backend instance runs the command cases; the command-line tests above are plain tests and
// run once.
INSTANTIATE_TEST_SUITE_P(Backends, CompanionTest, ::testing::ValuesIn(testsupport::backendNames().toVector()), backendName);

} // namespace
