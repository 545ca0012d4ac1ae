// The database server stopped in the middle of an import and started again: the import ends in a
// clear error, the stored rows and the counter T_SysID agree, and the next import over the same
// window objects reconnects and goes on with the next numbers. The test runs its own private
// server (scripts/postgres-test-server) so that stopping it disturbs no other test.
#include "import/import_sheet.h"
#include "import/import_target.h"
#include "tests/import/import_fixture.h"
#include "tests/support/business_database.h"
#include "tests/support/progress_hook.h"
#include "tests/support/qt_printers.h"

#include "base/error.h"
#include "data/progress.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <utility>

namespace {

using importtest::ImportObjects;
using importtest::ScriptedDialog;

using testsupport::HookAt;

// A PostgreSQL server of its own, in a data folder that lives as long as the object.
class PrivateServer {
public:
    PrivateServer()
    {
        QFile::setPermissions(folder_.path(), QFile::permissions(folder_.path()) | QFile::ReadOther | QFile::ExeOther);
        const QString output = run(QStringLiteral("start"));
        const auto match = QRegularExpression(QStringLiteral("VARNELO_TEST_PG='([^']*)'")).match(output);
        connectionString_ = match.captured(1);
    }
    ~PrivateServer() { run(QStringLiteral("stop")); }

    const QString& connectionString() const { return connectionString_; }
    void stop() { run(QStringLiteral("stop")); }
    void start() { run(QStringLiteral("start")); }

private:
    QString run(const QString& action)
    {
        QProcess p;
        p.start(QStringLiteral(POSTGRES_TEST_SERVER), {action, folder_.filePath(QStringLiteral("data"))});
        p.waitForFinished(120000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir folder_;
    QString connectionString_;
};

// Points the test databases at another server while it lives.
class ServerForTestDatabases {
public:
    explicit ServerForTestDatabases(const QString& connectionString) : saved_(qgetenv("VARNELO_TEST_PG"))
    {
        qputenv("VARNELO_TEST_PG", connectionString.toUtf8());
    }
    ~ServerForTestDatabases() { qputenv("VARNELO_TEST_PG", saved_); }

private:
    QByteArray saved_;
};

QString writeProducts(const QString& path, int n)
{
    QJsonArray rows{QJsonArray{"GoodsNO"}, QJsonArray{"first"}};
    for (int i = 1; i <= n; ++i)
        rows.append(QJsonArray{QStringLiteral("G%1").arg(i)});
    return importtest::writeWorkbook(path, {{QStringLiteral("Products"), rows}});
}

// How a run ended: the error's text, empty when none, and its kind.
struct Ending {
    QString error;
    base::ErrorKind kind = base::ErrorKind::Other;
};

Ending importProducts(ImportObjects& w, data::Progress& progress, ScriptedDialog& dialog)
{
    try {
        w.openSheet(QStringLiteral("Products$"));
        if (const auto target = importer::chooseImportTarget(importer::productItem, {}, dialog))
            importer::ImportSheet(w.atTable, w.qryID, w.qryCheck, *target, dialog, progress, {100, 60000});
    } catch (const base::Error& e) {
        return {e.message(), e.kind()};
    }
    return {};
}

// The stored products are exactly G1..Gk numbered 1..k, and the counter is k; returns k.
int expectStoredAndCounterAgree(testsupport::BusinessDatabase& db)
{
    const int stored = db.column(QStringLiteral("select count(*) from T_Product")).value(0).toInt();
    EXPECT_EQ(db.column(QStringLiteral("select coalesce(max(ID1), 0) from T_Product")).value(0).toInt(), stored);
    EXPECT_EQ(db.column(QStringLiteral("select count(*) from T_Product where GoodsNO = 'G' || ID1")).value(0).toInt(), stored);
    EXPECT_EQ(db.column(QStringLiteral("select coalesce(max(ID1), 0) from T_SysID")).value(0).toInt(), stored);
    return stored;
}

TEST(ServerRestart, AnImportCutByAStoppedServerKeepsRowsAndCounterInStepAndTheNextOneGoesOn)
{
    if (qEnvironmentVariable("VARNELO_TEST_PG").isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "CI=true but no PostgreSQL test server was started";
        GTEST_SKIP() << "needs PostgreSQL (scripts/test starts it)";
    }
    PrivateServer server;
    ASSERT_FALSE(server.connectionString().isEmpty());
    ServerForTestDatabases pointed(server.connectionString());
    testsupport::BusinessDatabase db(QStringLiteral("postgresql"));
    QTemporaryDir dir;
    const int products = 1000;
    ImportObjects w(writeProducts(dir.filePath(QStringLiteral("products.xlsx")), products), db.connectionString());

    // The server goes down after the third commit (a hundred rows each), in the middle of the
    // fourth batch.
    HookAt stopAt(351, [&] { server.stop(); });
    ScriptedDialog dialog;
    const auto [error, kind] = importProducts(w, stopAt, dialog);
    EXPECT_TRUE(error.startsWith(QStringLiteral("与数据库服务器的连接已断开"))) << error.toStdString();
    EXPECT_EQ(kind, base::ErrorKind::ServerGone) << error.toStdString();
    EXPECT_TRUE(dialog.reports.isEmpty());

    server.start();
    const int stored = expectStoredAndCounterAgree(db);
    EXPECT_EQ(stored, 300);

    data::NoProgress progress;
    ScriptedDialog next;
    EXPECT_EQ(importProducts(w, progress, next).error, QString());
    EXPECT_EQ(next.reports, QStringList{QStringLiteral("提示|本次成功导入 %1 条产品资料！").arg(products - stored)});
    EXPECT_EQ(expectStoredAndCounterAgree(db), products);
}

} // namespace
