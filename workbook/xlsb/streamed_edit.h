#pragma once

#include "workbook/xlsb/records.h"
#include "workbook/xlsb/sheet_editor.h"
#include "workbook/xlsx/zip_package.h"
#include "workbook/xlsx/zip_writer.h"

namespace workbook::xlsb {

// The text of a worksheet part a piece at a time: the file's, or, when `edited` is given, that of
// the part an edit made and the file does not hold yet.
RecordStream::Fill partText(const xlsx::ZipPackage& zip, const QString& part, const xlsx::DeflatedPart* edited);

struct StreamedEdit {
    xlsx::DeflatedPart part;
    bool droppedFormula = false;
};

// As SheetEditor::setCells on the whole part, for a part too long to be held: one pass over its
// records takes over those before the edited row as they are, edits the row and the one above it
// as a short sheet (with the styles of the cells further up), and takes over the rest; the new
// part is compressed as it is made. Memory follows a row, not the part. Raises base::Error (a
// refused write) as the editor does.
StreamedEdit setCellsStreamed(RecordStream& records, int row, std::vector<CellValue> cells, const StylePicker& pickStyle,
                              bool date1904);

// As SheetEditor::deleteRow on the whole part, in one pass over its records. Raises base::Error
// (a refused delete) as the editor does; the pass is then given up.
xlsx::DeflatedPart deleteRowStreamed(RecordStream& records, int row);

} // namespace workbook::xlsb
