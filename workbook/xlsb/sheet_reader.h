#pragma once

#include "workbook/common/cell_sink.h"
#include "workbook/xlsb/records.h"
#include "workbook/xlsx/package_info.h"

#include <QString>
#include <string_view>
#include <vector>

namespace workbook::xlsb {

// What cell values need besides the sheet: shared strings, which formats are dates, and the
// date system.
struct CellContext {
    const std::vector<QString>* sharedStrings = nullptr;
    const xlsx::StyleInfo* styles = nullptr;
    bool date1904 = false;
};

// Sends every cell with a value of a worksheet part to the sink, with its own type: the cached
// value of a formula, shared, inline and rich strings as plain text, numbers (RK or full) as
// dates where their format shows one. Raises base::Error (plain reason) on bad records.
void readSheetCells(std::string_view part, const CellContext& context, CellSink& sink);
// The same from records given a piece at a time.
void readSheetCells(RecordStream& records, const CellContext& context, CellSink& sink);

} // namespace workbook::xlsb
