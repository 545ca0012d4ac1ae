#pragma once

#include <QString>
#include <QStringList>

// The workbook connection strings of the two Office choices, built from their fixed templates;
// the window and the companion open workbooks with the same strings.
namespace workbook {

enum class OfficeFormat { Office2003, Office2007 };

extern const QString office2003Template;
extern const QString office2007Template;

// The user and database password that every "Office 2003" string of the program carries.
extern const QString office2003UserId;
extern const QString office2003DbPassword;

// Replaces each "%s" of the template, in order, by the next argument's text verbatim.
QString fillTemplate(const QString& templ, const QStringList& args);

// The file name as it goes into "Data Source=": verbatim, unless it contains ';' or a quote or
// begins or ends with a blank. Such a name would split the string, or lose its blanks, and could
// open another file, so it alone is quoted by the connection-string rules.
QString dataSource(const QString& fileName);

QString office2003ConnectionString(const QString& password, const QString& userId, const QString& fileName,
                                   const QString& dbPassword, const QString& newDbPassword);
QString office2007ConnectionString(const QString& fileName);

// The string the open command builds for a file, with its fixed "Office 2003" values.
QString excelConnectionString(OfficeFormat office, const QString& path);

} // namespace workbook
