#include "cli/commands.h"
#include "cli/business_options.h"
#include "cli/terminal.h"
#include "cli/workbook_options.h"

#include "base/error.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/progress.h"
#include "data/user_dialog.h"
#include "import/import_plan.h"
#include "import/import_sheet.h"
#include "import/import_target.h"
#include "workbook/common/table_naming.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

namespace cli {
namespace {

struct ImportOptions {
    QString file;
    QString sheet;        // empty: the first table, which the window opens at once
    QString targetItem;   // the chosen item of the target list, or empty
    QString settingsFile; // empty: DataSet.ini beside the program
    bool yes = false;
    bool dryRun = false;
    workbook::OfficeFormat office = workbook::OfficeFormat::Office2007;
};

// The items of the target list by the names --target takes.
const std::pair<QLatin1StringView, const QString*> targetItems[] = {
    {QLatin1StringView("product"), &importer::productItem},
    {QLatin1StringView("customers"), &importer::customersItem},
    {QLatin1StringView("deliveryorder"), &importer::deliveryOrderItem},
};

bool readOptions(const QCommandLineParser& parser, const QStringList& files, ImportOptions& options, QString& error)
{
    const auto office = officeFormat(parser);
    if (!office) {
        error = QStringLiteral("--office takes 2003 or 2007");
        return false;
    }
    options.office = *office;
    options.yes = parser.isSet(yesOption());
    options.dryRun = parser.isSet(QStringLiteral("dry-run"));
    options.sheet = parser.value(QStringLiteral("sheet"));
    options.settingsFile = parser.value(settingsOption());
    for (const QString& t : parser.values(QStringLiteral("target"))) {
        const auto item = std::find_if(std::begin(targetItems), std::end(targetItems), [&](const auto& i) { return t == i.first; });
        if (item == std::end(targetItems)) {
            error = QStringLiteral("--target takes product, customers or deliveryorder");
            return false;
        }
        options.targetItem = *item->second;
    }
    if (files.size() != 1) {
        error = QStringLiteral("usage: import FILE [--sheet NAME] [--target product|customers|deliveryorder] "
                               "[--office 2003|2007] [--settings FILE] [--yes] [--dry-run]");
        return false;
    }
    options.file = files.first();
    return true;
}

// The table the sheet list would show selected: the named one, else the first. A sheet may be
// named as listed or by its plain name, which the list shows with a "$" and, where the name
// needs it, in quotes ('Customer-list$').
QString chooseSheet(data::Connection& ConnExcel, const QString& wanted)
{
    QStringList names;
    ConnExcel.getTableNames(names);
    if (names.isEmpty())
        throw base::Error(QStringLiteral("the workbook has no sheet"));
    QString name = names.first();
    if (!wanted.isEmpty()) {
        const QStringList forms{wanted, workbook::worksheetTableName(wanted)};
        const auto found = std::find_if(forms.begin(), forms.end(), [&](const QString& f) { return names.contains(f); });
        if (found == forms.end())
            throw base::Error(QStringLiteral("the workbook has no sheet '%1'; it has: %2").arg(wanted, names.join(QStringLiteral(", "))));
        name = *found;
    }
    if (name.contains(QLatin1String("$_")))
        throw base::Error(QStringLiteral("the table '%1' is not a sheet that can be opened").arg(name));
    return name;
}

void printPlan(const importer::ImportPlan& plan, const importer::ImportTarget& target, const QString& sheet,
               int sheetRecords)
{
    std::printf("dry run: %s into %s (key %s), T_SysID %lld; nothing is changed\n", sheet.toUtf8().constData(),
                target.table.toUtf8().constData(), target.keyColumn.toUtf8().constData(),
                static_cast<long long>(plan.counter));
    if (sheetRecords > 0)
        std::printf("record 1: left out (the first record is never imported)\n");
    for (const importer::PlannedRecord& r : plan.records) {
        if (r.number != 0)
            std::printf("record %d: %s=%s -> ID1 %lld\n", r.recNo, target.keyColumn.toUtf8().constData(),
                        r.key.toUtf8().constData(), static_cast<long long>(r.number));
        else
            std::printf("record %d: %s=%s already present, skipped\n", r.recNo, target.keyColumn.toUtf8().constData(),
                        r.key.toUtf8().constData());
    }
    const int added = plan.newRows();
    std::printf("would import %d, skip %d as already present", added, static_cast<int>(plan.records.size()) - added);
    if (added > 0)
        std::printf("; T_SysID would become %lld", static_cast<long long>(plan.counter + added));
    std::printf("\n");
}

// Imports a workbook sheet into the business database through the window's own import.
int runImport(const QCommandLineParser& parser, const QStringList& files)
{
    ImportOptions options;
    QString error;
    if (!readOptions(parser, files, options, error))
        return fail(error);
    try {
        data::Connection ConnExcel(QStringLiteral("ConnExcel"));
        connectWorkbook(ConnExcel, options.office, options.file);
        const QString sheet = chooseSheet(ConnExcel, options.sheet);
        data::Table atTable(QStringLiteral("atTable"), &ConnExcel);
        atTable.setTableName(u'[' + sheet + u']');
        atTable.open();

        data::Connection ConnADO(QStringLiteral("ConnADO"));
        TerminalProgress progress;
        if (options.dryRun) {
            const auto target = importer::findImportTarget(options.targetItem, sheet);
            if (!target)
                return fail(QStringLiteral("the sheet name '%1' names no target; choose one with --target").arg(sheet));
            connectBusinessDatabase(ConnADO, options.settingsFile);
            const importer::ImportPlan plan = importer::planImport(atTable, ConnADO, *target, progress);
            printPlan(plan, *target, sheet, atTable.recordCount());
            return 0;
        }
        TerminalDialog dialog(options.yes);
        if (!importer::findImportTarget(options.targetItem, sheet))
            return fail(QStringLiteral("the sheet name '%1' names no target; choose one with --target").arg(sheet));
        const auto target = importer::chooseImportTarget(options.targetItem, sheet, dialog);
        if (!target)
            return 0; // the question was answered Cancel: nothing happens, as in the window
        connectBusinessDatabase(ConnADO, options.settingsFile);
        data::Query qryCheck(QStringLiteral("qryCheck"), &ConnADO);
        data::Query qryID(QStringLiteral("qryID"), &ConnADO);
        importer::ImportSheet(atTable, qryID, qryCheck, *target, dialog, progress);
    } catch (const base::Error& e) {
        return fail(e.message());
    }
    return 0;
}

} // namespace

Command importCommand()
{
    return {QStringLiteral("import"),
            QStringLiteral("import a sheet into the business database (导入数据)"),
            QStringLiteral("Imports the sheet (default: the first) into the table its name or --target names, asking as\n"
                           "the window does (--yes answers OK), and prints the window's report."),
            {{QStringLiteral("FILE"), QStringLiteral("the workbook")}},
            {{QStringLiteral("sheet"), QStringLiteral("the sheet, as the sheet list names it or by its plain name"), QStringLiteral("NAME")},
             {QStringLiteral("target"), QStringLiteral("acts as the chosen item of the target list"),
              QStringLiteral("product|customers|deliveryorder")},
             officeOption(),
             settingsOption(),
             yesOption(),
             {QStringLiteral("dry-run"),
              QStringLiteral("lists the records that would go in, with their numbers, and those skipped; changes nothing")}},
            runImport};
}

} // namespace cli
