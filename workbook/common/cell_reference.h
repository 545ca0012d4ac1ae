#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

namespace workbook {

// A rectangle of cells, 0-based and inclusive on both ends.
struct CellRange {
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = -1;
    int lastColumn = -1;

    bool isEmpty() const { return lastRow < firstRow || lastColumn < firstColumn; }
    int rowCount() const { return isEmpty() ? 0 : lastRow - firstRow + 1; }
    int columnCount() const { return isEmpty() ? 0 : lastColumn - firstColumn + 1; }
    bool contains(int row, int column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
};

// Largest sheet either format can hold; engines refuse coordinates beyond it.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// "A1"-style references, 0-based coordinates.
QString columnLetters(int column);
QString cellReference(int row, int column);
// Parses a cell's own address as a worksheet gives it, "B12" (upper case, no '$'); false for
// anything else or coordinates beyond the sheet.
bool parseCellAddress(std::string_view text, int* row, int* column);
// Parses "B12", "b12" or "$B$12" as a name or formula writes it; false as above.
bool parseCellReference(QStringView text, int* row, int* column);
// Parses "A1:C10", "$A$1:$C$10" or a single cell; false otherwise.
bool parseRangeReference(QStringView text, CellRange* range);

} // namespace workbook
