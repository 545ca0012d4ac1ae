#include "cli/commands.h"
#include "cli/csv_output.h"
#include "cli/workbook_options.h"

#include "base/error.h"
#include "data/connection.h"
#include "data/dataset.h"

#include <cstdio>

namespace cli {
namespace {

// Prints a table as an import reads it: field names, then every record as read-as-text CSV.
int runShow(const QCommandLineParser& options, const QStringList& args)
{
    const auto office = officeFormat(options);
    if (!office)
        return fail(QStringLiteral("--office takes 2003 or 2007"));
    if (args.size() != 2)
        return fail(QStringLiteral("usage: show FILE TABLE [--office 2003|2007]"));
    try {
        data::Connection connection(QStringLiteral("ConnExcel"));
        connectWorkbook(connection, *office, args[0]);
        data::Table table(QStringLiteral("atTable"), &connection);
        table.setTableName(u'[' + args[1] + u']');
        table.open();
        CsvOutput out(stdout);
        for (int f = 0; f < table.fieldCount(); ++f)
            out.text(table.fields(f).fieldName());
        out.endLine();
        for (table.first(); !table.eof(); table.next()) {
            for (int f = 0; f < table.fieldCount(); ++f)
                out.value(table.fields(f).value());
            out.endLine();
        }
        if (!out.flush())
            return fail(QStringLiteral("the table could not be written out in full"));
        table.close();
    } catch (const base::Error& e) {
        return fail(e.message());
    }
    return 0;
}

} // namespace

Command showCommand()
{
    return {QStringLiteral("show"),
            QStringLiteral("print a workbook table as CSV, as an import reads it"),
            QStringLiteral("Field names, then every record, each value read as text (RFC 4180, UTF-8)."),
            {{QStringLiteral("FILE"), QStringLiteral("the workbook")},
             {QStringLiteral("TABLE"), QStringLiteral("the table as the sheet list names it")}},
            {officeOption()},
            runShow};
}

} // namespace cli
