#include "cli/workbook_options.h"

#include "workbook/common/workbook_provider.h"

namespace cli {

QCommandLineOption officeOption()
{
    return {QStringLiteral("office"), QStringLiteral("the connection string of Office 2003 or 2007 (default 2007)"),
            QStringLiteral("2003|2007")};
}

std::optional<workbook::OfficeFormat> officeFormat(const QCommandLineParser& options)
{
    const QStringList values = options.values(QStringLiteral("office"));
    workbook::OfficeFormat office = workbook::OfficeFormat::Office2007;
    for (const QString& value : values) {
        if (value == QLatin1String("2003"))
            office = workbook::OfficeFormat::Office2003;
        else if (value != QLatin1String("2007"))
            return std::nullopt;
    }
    return office;
}

void connectWorkbook(data::Connection& ConnExcel, workbook::OfficeFormat office, const QString& file)
{
    workbook::registerProviders();
    ConnExcel.setConnectionString(workbook::excelConnectionString(office, file));
    ConnExcel.connect();
}

} // namespace cli
