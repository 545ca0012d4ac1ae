#include "cli/commands.h"
#include "cli/business_options.h"
#include "cli/terminal.h"

#include "base/error.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/progress.h"
#include "data/user_dialog.h"
#include "maintenance/backup.h"
#include "maintenance/clear_commands.h"
#include "maintenance/delivery_orders.h"

#include <cstdio>
#include <functional>

namespace cli {
namespace {

// The maintenance commands take no argument besides their options.
int unexpectedArgument(const char* command, const QString& arg)
{
    return fail(QStringLiteral("%1: unexpected argument '%2' (see --help)").arg(QLatin1String(command), arg));
}

// The business queries of the window, and a command run over them.
struct BusinessQueries {
    data::Connection ConnADO{QStringLiteral("ConnADO")};
    data::Query qryTable{QStringLiteral("qryTable"), &ConnADO};
    data::Query qryID{QStringLiteral("qryID"), &ConnADO};
};
using MaintenanceCommand = std::function<void(BusinessQueries&, data::UserDialog&, data::Progress&)>;

int runOverBusinessDatabase(const char* name, const QCommandLineParser& options, const QStringList& args,
                            const MaintenanceCommand& command)
{
    if (!args.isEmpty())
        return unexpectedArgument(name, args.first());
    TerminalDialog dialog(options.isSet(yesOption()));
    try {
        BusinessQueries queries;
        connectBusinessDatabase(queries.ConnADO, options.value(settingsOption()));
        TerminalProgress progress;
        command(queries, dialog, progress);
    } catch (const base::Error& e) {
        return fail(QStringLiteral("%1: %2").arg(QLatin1String(name), e.message()));
    }
    if (dialog.declined())
        return fail(QStringLiteral("%1: cancelled, nothing was changed").arg(QLatin1String(name)));
    return 0;
}

int runBackup(const QCommandLineParser& options, const QStringList& args)
{
    if (!args.isEmpty())
        return unexpectedArgument("backup", args.first());
    TerminalDialog dialog(options.isSet(yesOption()));
    const QDateTime moment = QDateTime::currentDateTime();
    if (!maintenance::BackupDatabase(programFolder(), dialog, moment))
        return 1;
    std::printf("%s\n", maintenance::backupPath(programFolder(), moment).toUtf8().constData());
    return 0;
}

int runClearProducts(const QCommandLineParser& options, const QStringList& args)
{
    return runOverBusinessDatabase("clear-products", options, args, [](BusinessQueries& q, data::UserDialog& d, data::Progress& p) {
        maintenance::ClearProducts(q.qryID, d, p, programFolder());
    });
}

int runClearCustomers(const QCommandLineParser& options, const QStringList& args)
{
    return runOverBusinessDatabase("clear-customers", options, args, [](BusinessQueries& q, data::UserDialog& d, data::Progress& p) {
        maintenance::ClearCustomers(q.qryID, d, p, programFolder());
    });
}

int runRecalcOrders(const QCommandLineParser& options, const QStringList& args)
{
    return runOverBusinessDatabase("recalc-orders", options, args, [](BusinessQueries& q, data::UserDialog& d, data::Progress& p) {
        maintenance::RecalcDeliveryOrders(q.qryID, q.qryTable, d, p, programFolder());
    });
}

int runSyncCustomerNames(const QCommandLineParser& options, const QStringList& args)
{
    return runOverBusinessDatabase("sync-customer-names", options, args, [](BusinessQueries& q, data::UserDialog& d, data::Progress& p) {
        maintenance::SyncCustomerNames(q.qryID, q.qryTable, d, p);
    });
}

// The prose of a maintenance command's --help: what it does after its question.
QString asksThenDoes(const char* what)
{
    return QStringLiteral("Asks as the window does (--yes answers OK), backs up Client.sdb, %1.").arg(QLatin1String(what));
}

} // namespace

Command backupCommand()
{
    return {QStringLiteral("backup"),
            QStringLiteral("copy Client.sdb beside the program into Data/"),
            QStringLiteral("Copies Client.sdb beside the program to Data/<yyyyMMddhhmm>.sdb, whatever the settings name;\n"
                           "a backup of the same minute is never replaced. Prints the backup's path; exits 1 when no copy\n"
                           "was made. --settings and --yes are accepted like the other commands' and change nothing."),
            {},
            {settingsOption(), yesOption()},
            runBackup};
}

Command clearProductsCommand()
{
    return {QStringLiteral("clear-products"), QStringLiteral("empty T_Product and T_Product_Item after a backup"),
            asksThenDoes("empties the product tables"), {}, {settingsOption(), yesOption()}, runClearProducts};
}

Command clearCustomersCommand()
{
    return {QStringLiteral("clear-customers"), QStringLiteral("empty T_Customers after a backup"),
            asksThenDoes("empties the customer table"), {}, {settingsOption(), yesOption()}, runClearCustomers};
}

Command recalcOrdersCommand()
{
    return {QStringLiteral("recalc-orders"), QStringLiteral("recompute every delivery order's amount and balance (数据分析)"),
            asksThenDoes("recomputes the orders"), {}, {settingsOption(), yesOption()}, runRecalcOrders};
}

Command syncCustomerNamesCommand()
{
    QCommandLineOption yes = yesOption(); // accepted like the other commands', though nothing is asked
    yes.setFlags(QCommandLineOption::HiddenFromHelp);
    return {QStringLiteral("sync-customer-names"), QStringLiteral("copy customer names into the delivery orders (客户编码同步)"),
            QStringLiteral("Writes each customer's name into the delivery orders of its code; asks nothing."),
            {},
            {settingsOption(), yes},
            runSyncCustomerNames};
}

} // namespace cli
