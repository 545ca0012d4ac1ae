#include "cli/commands.h"
#include "cli/workbook_options.h"

#include "base/error.h"
#include "data/connection.h"

#include <cstdio>

namespace cli {
namespace {

// Lists the workbook's tables as the sheet list shows them, one a line.
int runSheets(const QCommandLineParser& options, const QStringList& args)
{
    const auto office = officeFormat(options);
    if (!office)
        return fail(QStringLiteral("--office takes 2003 or 2007"));
    if (args.size() != 1)
        return fail(QStringLiteral("usage: sheets FILE [--office 2003|2007]"));
    try {
        data::Connection connection(QStringLiteral("ConnExcel"));
        connectWorkbook(connection, *office, args[0]);
        QStringList names;
        connection.getTableNames(names);
        for (const QString& name : names)
            std::printf("%s\n", name.toUtf8().constData());
    } catch (const base::Error& e) {
        return fail(e.message());
    }
    return 0;
}

} // namespace

Command sheetsCommand()
{
    return {QStringLiteral("sheets"),
            QStringLiteral("list a workbook's tables as the sheet list shows them"),
            QStringLiteral("One table name a line."),
            {{QStringLiteral("FILE"), QStringLiteral("the workbook")}},
            {officeOption()},
            runSheets};
}

} // namespace cli
