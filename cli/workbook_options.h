#pragma once

#include "data/connection.h"
#include "workbook/common/excel_connection.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>

namespace cli {

// --office 2003|2007: the connection string the window's Office choice builds.
QCommandLineOption officeOption();

// The format --office names (default 2007); empty when its value is neither.
std::optional<workbook::OfficeFormat> officeFormat(const QCommandLineParser& options);

// Connects ConnExcel to the workbook with the connection string of the chosen Office format.
void connectWorkbook(data::Connection& ConnExcel, workbook::OfficeFormat office, const QString& file);

} // namespace cli
