#pragma once

#include "workbook/common/cell_reference.h"
#include "workbook/xlsx/chunked_deflate.h"
#include "workbook/xlsx/xml_scan.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace workbook::xlsx {

// The new content of one cell, already in its XML form.
struct CellText {
    enum Kind { Empty, SharedString, InlineString, Number, Date, Boolean, ErrorCode };
    int column = 0;
    Kind kind = Empty;
    QString value; // the <v> text (string index, number...), or the inline text
};

// Picks the style of a written cell from the style it would have (-1 for none); for a date
// it returns a style that shows a date, or -1 when the workbook has none.
using StylePicker = std::function<int(int style, bool date)>;

struct RowSpan {
    size_t begin = 0;       // '<' of the start tag
    size_t tagEnd = 0;      // just after the start tag
    size_t end = 0;         // just after the element
    int row = 0;
    bool selfClosing = false;
};

// Where the data area and the rows of a worksheet's text lie.
struct SheetTextLayout {
    QByteArray prefix;            // namespace prefix of the elements, "x:" or empty
    size_t dataBegin = 0;         // start tag of sheetData
    size_t dataTagEnd = 0;
    size_t dataEnd = 0;           // '<' of </sheetData>, or of the self-closed tag
    bool dataSelfClosing = false;
    std::vector<RowSpan> rows;
};

// The layout of a worksheet's text. Raises base::Error (a refused write) when it has no data
// area or the data area does not end.
SheetTextLayout scanTextLayout(const QByteArray& xml);

// A worksheet's text held for editing, with its layout kept between edits (finding the rows of
// a large sheet again for every edit would cost more than the edit) and the replacements made
// since it was last saved, so that only the changed pieces need compressing again.
struct SheetText {
    QByteArray xml;
    std::optional<SheetTextLayout> layout;  // true for xml as it is; made on the first edit
    std::vector<TextChange> changes;    // since the text was last saved
    bool rewritten = false;             // changed beyond what `changes` records
};

// Edits the XML of one worksheet as text: the parts it does not touch keep their bytes.
class SheetEditor {
public:
    explicit SheetEditor(SheetText& sheet) : sheet_(sheet) {}

    // Sets cells of a row (0-based), creating the row when needed. Returns the references of
    // cells whose formula was replaced. Raises base::Error, changing nothing, for a cell that
    // anchors a shared or array formula over other cells.
    std::vector<QString> setCells(int row, const std::vector<CellText>& cells, const StylePicker& pickStyle);

    // Removes a row and moves the rows below up one, with their cell references, the merged
    // cells and the dimension. Raises base::Error, changing nothing, when the sheet holds
    // anything that would then point at the wrong cells.
    void deleteRow(int row);

private:
    // Replaces bytes of the text, recording the change and moving the layout's offsets after it.
    void replace(size_t at, size_t length, const QByteArray& with);

    SheetText& sheet_;
};

// What a row's delete must make sure of, token by token through a worksheet's text: nothing on
// the sheet may end up pointing at the wrong cells. Raises base::Error (a refused delete) at the
// first token that would.
class RowDeleteCheck {
public:
    explicit RowDeleteCheck(int row) : row_(row) {}
    void take(XmlScanner::Token token, const XmlScanner& scan);
    // The range of the merged cells whose tag was just taken; it lies above or below the row.
    const std::optional<CellRange>& merge() const { return merge_; }

private:
    int row_;
    int currentRow_ = -1;
    bool inRow_ = false;
    bool formulaText_ = false; // the formula's text comes next, and decides
    std::optional<CellRange> merge_;
};

// The tags of a deleted row's sheet as they read once the rows below it moved up one.
QByteArray rowTagMovedUp(std::string_view tag, std::string_view ref, int row);
std::optional<QByteArray> cellTagMovedUp(std::string_view tag, std::string_view ref);
QByteArray mergeTagMovedUp(std::string_view tag, const CellRange& range);
// The dimension tag, when its range loses a row by the delete of `row`.
std::optional<QByteArray> dimensionTagShrunk(std::string_view tag, std::string_view ref, int row);

// Whether a worksheet's text mentions another sheet by name followed by '!', the text given
// whole or a piece at a time.
class SheetMention {
public:
    explicit SheetMention(const QString& sheetName);
    void feed(std::string_view piece);
    bool found() const { return found_; }

private:
    std::vector<QByteArray> forms_;
    std::string carry_; // the end of the last piece, where a mention may begin
    bool found_ = false;
};
bool sheetReferredToBy(const QByteArray& xml, const QString& sheetName);

// Shortest text that reads back as the same double.
QString formatXmlNumber(double d);

// Appends strings[from...] to the shared string part and updates its counts.
void appendSharedStrings(QByteArray& sst, const std::vector<QString>& strings, size_t from);

} // namespace workbook::xlsx
