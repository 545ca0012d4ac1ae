// A database file locked by another program during a maintenance command: the command (and its
// backup) waits, then stops with a clear error; what it changed before the lock stays changed, nothing after
// it is touched, and the same command run again once the lock is gone finishes the work.
#include "base/error.h"
#include "maintenance/clear_commands.h"
#include "maintenance/delivery_orders.h"
#include "maintenance_fixture.h"
#include "tests/support/progress_hook.h"
#include "tests/support/qt_printers.h"

#include <QProcess>
#include <functional>

namespace {

using MaintenanceFaultsTest = MaintenanceTest;

// Another program holding the database for itself until it is released.
class LockHolder {
public:
    explicit LockHolder(const QString& file) : file_(file) {}
    ~LockHolder() { release(); }

    void take()
    {
        sqlite3_.start(QStringLiteral("sqlite3"), {file_});
        sqlite3_.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        sqlite3_.waitForReadyRead(10000);
        ASSERT_EQ(QString::fromUtf8(sqlite3_.readAllStandardOutput()).trimmed(), QStringLiteral("locked"));
    }
    void release()
    {
        if (sqlite3_.state() == QProcess::NotRunning)
            return;
        sqlite3_.write("COMMIT;\n.quit\n");
        sqlite3_.closeWriteChannel();
        sqlite3_.waitForFinished(10000);
    }

private:
    QString file_;
    QProcess sqlite3_;
};

using testsupport::HookAt;

// How a run ended: the error's text, empty when none, and its kind.
struct Ending {
    QString error;
    base::ErrorKind kind = base::ErrorKind::Other;
};

Ending runCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const base::Error& e) {
        return {e.message(), e.kind()};
    }
    return {};
}

TEST_P(MaintenanceFaultsTest, ALockTakenBetweenCommitsStopsTheRecalcWithTheEarlierOrdersDone)
{
    const int orders = 1200;
    QStringList rows;
    for (int id = 1; id <= orders; ++id)
        rows << QStringLiteral("(%1, 10, 7, 7, '')").arg(id);
    db->exec(QStringLiteral("INSERT INTO T_DeliveryOrder (ID1, CurrentMoney, AmountMoney, BalanceMoney, State) VALUES ")
             + rows.join(QLatin1Char(',')));

    // The recalc commits every 500 orders; the other program takes the file right after the first.
    LockHolder holder(db->sqlitePath());
    HookAt lockAt(500, [&] { holder.take(); });
    const auto [error, kind] = runCommand([&] {
        maintenance::RecalcDeliveryOrders(qryID, qryTable, dialog, lockAt, folderWithClientFile());
    });
    EXPECT_TRUE(error.contains(QStringLiteral("被锁定"))) << error.toStdString();
    EXPECT_EQ(kind, base::ErrorKind::Locked) << error.toStdString();
    EXPECT_EQ(dialog.shown, QStringList{QStringLiteral("ask 警告: 您是否确定数据分析？")});
    holder.release();

    // Recalculated orders hold -10 (no items, current money 10); the others are untouched.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_DeliveryOrder where AmountMoney = -10 and ID1 <= 500")), "500");
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_DeliveryOrder where AmountMoney = 7 and ID1 > 500")),
              QString::number(orders - 500));

    ScriptedDialog again;
    data::NoProgress progress;
    maintenance::RecalcDeliveryOrders(qryID, qryTable, again, progress, folderWithClientFile());
    EXPECT_EQ(again.shown.last(), QStringLiteral("report 提示: 处理完毕！"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_DeliveryOrder where AmountMoney = -10")), QString::number(orders));
}

TEST_P(MaintenanceFaultsTest, ALockedDatabaseStopsTheClearingWithNothingDeleted)
{
    db->exec(QStringLiteral("INSERT INTO T_Product (ID1, GoodsNO) VALUES (1, 'G1'), (2, 'G2')"));
    LockHolder holder(db->sqlitePath());
    holder.take();
    const auto [error, kind] = runCommand([&] {
        maintenance::ClearProducts(qryID, dialog, progress, folderWithClientFile());
    });
    EXPECT_TRUE(error.contains(QStringLiteral("被锁定"))) << error.toStdString();
    EXPECT_EQ(kind, base::ErrorKind::Locked) << error.toStdString();
    // The backup cannot read the locked file either: it gives up after the same wait.
    EXPECT_EQ(dialog.shown, (QStringList{QStringLiteral("ask 警告: 您是否确定清除所有产品资料信息？"), backupFailed}));
    holder.release();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_Product")), "2");

    ScriptedDialog again;
    maintenance::ClearProducts(qryID, again, progress, folderWithClientFile());
    EXPECT_EQ(again.shown.last(), QStringLiteral("report 提示: 产品资料表已经被清除！"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_Product")), "0");
}

// Locks by another program are a matter of the database file.
INSTANTIATE_TEST_SUITE_P(File, MaintenanceFaultsTest, ::testing::Values(QStringLiteral("sqlite")), backendName);

} // namespace
