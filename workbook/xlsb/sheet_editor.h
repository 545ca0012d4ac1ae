#pragma once

#include "data/value.h"
#include "workbook/common/cell_reference.h"
#include "workbook/xlsb/records.h"
#include "workbook/xlsx/chunked_deflate.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace workbook::xlsb {

// Where a row's records lie in a worksheet part: from its row header to the record before the
// next row header (or the end of the sheet data).
struct RowSpan {
    int row = 0;
    size_t begin = 0;
    size_t end = 0;
    size_t numberAt = 0; // offset of the row number inside the row header
};

struct SheetLayout {
    size_t dataBegin = 0;          // just after the record that opens the sheet data
    size_t dataEnd = 0;            // the record that closes it
    size_t dimensionAt = std::string::npos; // the used-range body (4 numbers), if any
    std::vector<RowSpan> rows;
    // For a sheet held only in part: the style of the last cell in each column of the rows
    // before those held, which a new cell takes where no held row above it has one.
    std::map<int, std::uint32_t> stylesAbove;
};

// A worksheet part held for editing, with its row layout kept between edits (finding the rows
// of a large sheet for every edit would cost more than the edit) and the replacements made
// since it was last saved, so that only the changed deflate pieces are compressed again.
struct SheetBytes {
    QByteArray bytes;
    std::optional<SheetLayout> layout;
    std::vector<xlsx::TextChange> changes;
};

// Where the rows of a worksheet part lie. Raises base::Error (a refused write) when it has no
// sheet data or its rows are out of order.
SheetLayout scanLayout(std::string_view part);

// Refuses (a refused delete) deleting `row` where `rec` would then point at the wrong cells;
// `inRows` for a record inside the sheet data. The range of a merged area, which moves up when it
// lies below the row.
std::optional<CellRange> checkForDelete(const Record& rec, bool inRows, int row);
// The first 8 bytes of a merged area's body once it has moved up a row.
std::string movedUp(const CellRange& merged);

// A cell record's column (a cell without a column of its own follows the one before it in its
// row, `previous`) and style.
std::pair<int, std::uint32_t> cellColumnAndStyle(int type, std::string_view body, int previous);

// A value to write into one cell, by column.
struct CellValue {
    int column = 0;
    data::Value value;
};

// Picks the style of a written cell from the style it would have; for a date, one that shows
// a date (the workbook's first date style when the cell's own does not).
using StylePicker = std::function<std::uint32_t(std::uint32_t style, bool date)>;

// Edits the records of one worksheet part: the records it does not touch keep their bytes.
class SheetEditor {
public:
    // Raises base::Error (a refused write) when the part has no sheet data to edit.
    SheetEditor(SheetBytes& sheet, bool date1904);

    // Sets cells of a row (0-based), creating the row when needed; a cell written is no formula
    // any more, and keeps its style (a new cell takes the style of the nearest cell above it).
    // Returns whether a formula was replaced. Raises base::Error (a refused write), changing
    // nothing, for a cell that anchors a formula shared with other cells.
    bool setCells(int row, std::vector<CellValue> cells, const StylePicker& pickStyle);

    // Removes a row; the rows below move up one, with the merged cells and the used range.
    // Raises base::Error (a refused delete), changing nothing, when the sheet holds formulas or
    // anything else that would then point at the wrong cells.
    void deleteRow(int row);

private:
    // Replaces bytes of the part, recording the change and moving the layout's offsets after it.
    void replace(size_t at, size_t length, const std::string& with);
    void widenDimension(int row, const std::vector<CellValue>& cells);

    std::string_view partView() const { return {sheet_.bytes.constData(), size_t(sheet_.bytes.size())}; }

    SheetBytes& sheet_;
    SheetLayout& layout_;
    bool date1904_;
};

} // namespace workbook::xlsb
