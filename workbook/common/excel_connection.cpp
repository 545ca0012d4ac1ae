#include "workbook/common/excel_connection.h"

#include "data/connection_string.h"

namespace workbook {

const QString office2003Template = QStringLiteral(
    "Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=excel 8.0;Password=%s;User ID=%s;"
    "Data Source=%s;Jet OLEDB:Database Password=%s;Jet OLEDB:New Database Password=%s;");

const QString office2007Template = QStringLiteral(
    "Provider=Microsoft.ACE.OLEDB.12.0;Password=\"\";Data Source=%s;Extended Properties=%s;"
    "Excel 12.0;IMEX=1;HDR=YES%sPersist Security Info=True;");

const QString office2003UserId = QStringLiteral("Admin");
const QString office2003DbPassword = QStringLiteral("pkm314782");

QString fillTemplate(const QString& templ, const QStringList& args)
{
    QString result;
    qsizetype next = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = templ.indexOf(QLatin1String("%s"), from);
        if (at < 0 || next >= args.size())
            break;
        result += QStringView(templ).mid(from, at - from);
        result += args.at(next++);
        from = at + 2;
    }
    result += QStringView(templ).mid(from);
    return result;
}

QString dataSource(const QString& fileName)
{
    const bool splits = fileName.contains(QLatin1Char(';')) || fileName.contains(QLatin1Char('"'))
                        || fileName.contains(QLatin1Char('\''));
    const bool losesBlanks = !fileName.isEmpty()
                              && (fileName.front() == QLatin1Char(' ') || fileName.back() == QLatin1Char(' '));
    return splits || losesBlanks ? data::ConnectionString::quoteValue(fileName) : fileName;
}

QString office2003ConnectionString(const QString& password, const QString& userId, const QString& fileName,
                                   const QString& dbPassword, const QString& newDbPassword)
{
    return fillTemplate(office2003Template, {password, userId, dataSource(fileName), dbPassword, newDbPassword});
}

QString office2007ConnectionString(const QString& fileName)
{
    const QString apostrophes = QStringLiteral("''");
    return fillTemplate(office2007Template, {dataSource(fileName), apostrophes, apostrophes});
}

QString excelConnectionString(OfficeFormat office, const QString& path)
{
    if (office == OfficeFormat::Office2003)
        return office2003ConnectionString(QString(), office2003UserId, path, office2003DbPassword, QString());
    return office2007ConnectionString(path);
}

} // namespace workbook
