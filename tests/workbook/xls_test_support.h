#pragma once

// Helpers of the .xls tests: fixtures made by xlwt, file bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace xlstest {

// The folder the xlwt fixtures were written to (made once per test run).
QString fixtureDir();
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace xlstest
