#include "workbook/xlsb/sheet_editor.h"

#include "workbook/common/cell_reference.h"
#include "workbook/common/excel_dates.h"
#include "workbook/common/messages.h"
#include "workbook/xls/sheet_reader.h"
#include "workbook/xlsb/record_types.h"
#include "workbook/xlsb/records.h"

#include <algorithm>
#include <cstring>

namespace workbook::xlsb {
namespace {

void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

std::string record(int type, const std::string& body)
{
    std::string r;
    appendRecordHeader(r, type, body.size());
    return r + body;
}

bool isShortCell(int type) { return type >= rt::ShortBlank && type <= rt::ShortIsst; }
bool isFormula(int type) { return type >= rt::FmlaString && type <= rt::FmlaError; }

// A cell of a row in its full form (column written out), with the records that belong to it.
struct CellRecord {
    int column = 0;
    std::uint32_t style = 0;
    bool formula = false;
    std::string bytes;                        // the cell record and its attached records
    std::vector<Record> attached;             // views into the part, for the checks
};

struct DecodedRow {
    std::string header;                       // the row header and the records before the first cell
    std::vector<CellRecord> cells;
};

DecodedRow decodeRow(std::string_view part, const RowSpan& span)
{
    DecodedRow row;
    RecordCursor cursor(part, span.begin);
    Record rec;
    int column = -1;
    while (cursor.offset() < span.end && cursor.next(rec)) {
        const std::string_view whole = part.substr(rec.begin, rec.end - rec.begin);
        if (!rt::isCell(rec.type)) {
            if (row.cells.empty()) {
                row.header.append(whole);
            } else {
                row.cells.back().bytes.append(whole);
                row.cells.back().attached.push_back(rec);
            }
            continue;
        }
        BodyReader r(rec.body);
        CellRecord cell;
        if (isShortCell(rec.type)) {
            cell.column = column + 1;
            cell.style = r.u32() & 0xFFFFFF;
            std::string body;
            putU32(body, std::uint32_t(cell.column));
            body.append(rec.body);
            cell.bytes = record(rec.type - (rt::ShortBlank - rt::CellBlank), body);
        } else {
            cell.column = int(std::min<std::uint32_t>(r.u32(), kMaxColumns));
            cell.style = r.u32() & 0xFFFFFF;
            cell.bytes.assign(whole);
        }
        cell.formula = isFormula(rec.type);
        column = cell.column;
        row.cells.push_back(std::move(cell));
    }
    return row;
}

std::uint8_t errorCode(const QString& text)
{
    for (const std::uint8_t code : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B})
        if (xls::errorText(code) == text)
            return code;
    return 0x2A;
}

// The cell record for a value, or nothing for an empty cell without a style of its own.
std::string cellRecord(int column, std::uint32_t style, const data::Value& v, bool date1904)
{
    std::string body;
    putU32(body, std::uint32_t(column));
    putU32(body, style);
    auto f64 = [&](double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i)
            body += char((bits >> (8 * i)) & 0xFF);
    };
    switch (v.kind()) {
    case data::ValueKind::Null: return style ? record(rt::CellBlank, body) : std::string();
    case data::ValueKind::Text: {
        const QString text = v.textValue();
        putU32(body, std::uint32_t(text.size()));
        for (const QChar c : text) {
            body += char(c.unicode() & 0xFF);
            body += char(c.unicode() >> 8);
        }
        return record(rt::CellSt, body);
    }
    case data::ValueKind::Integer:
    case data::ValueKind::Float: f64(v.toFloat()); return record(rt::CellReal, body);
    case data::ValueKind::DateTime: f64(serialFromOleDate(v.toFloat(), date1904)); return record(rt::CellReal, body);
    case data::ValueKind::Boolean: body += char(v.toBool() ? 1 : 0); return record(rt::CellBool, body);
    case data::ValueKind::Error: body += char(errorCode(v.textValue())); return record(rt::CellError, body);
    case data::ValueKind::Binary: throw bytesRefused();
    }
    return std::string();
}

// A shared or array formula's range, from its record.
CellRange formulaRange(const Record& rec)
{
    BodyReader r(rec.body);
    CellRange range;
    range.firstRow = int(std::min<std::uint32_t>(r.u32(), kMaxRows));
    range.lastRow = int(std::min<std::uint32_t>(r.u32(), kMaxRows));
    range.firstColumn = int(std::min<std::uint32_t>(r.u32(), kMaxColumns));
    range.lastColumn = int(std::min<std::uint32_t>(r.u32(), kMaxColumns));
    return range;
}

// Records outside the rows that deleting a row leaves true: the sheet's frame, views, column
// widths, page setup, and records that refer to no cell. Anything else may point at a row.
bool keepsTrueOnDelete(int type)
{
    static const int kinds[] = {
        35, 36, 37, 38,         // future-record and alternate-content wrappers
        60, 390, 391,           // column widths
        129, 130, 133, 134, 137, 138, 145, 146, 147, 148, 151, 152, // sheet, views, panes, selection
        176, 177, 178,          // merged cells: moved below
        476, 477, 478, 479, 480, 485, // margins, print options, page setup, header and footer, format info
        535,                    // sheet-wide flags
        648, 649, 650,          // error indicators left off over ranges: only marks, if a row off
        1024, 1045, 3072,       // row descent, format info, identifiers
    };
    return std::find(std::begin(kinds), std::end(kinds), type) != std::end(kinds);
}

} // namespace

std::optional<CellRange> checkForDelete(const Record& rec, bool inRows, int row)
{
    if (isFormula(rec.type) || rec.type == rt::ShrFmla || rec.type == rt::ArrFmla)
        throw deleteRefused(QStringLiteral("工作表中有公式，删除行后公式可能引用错误的单元格。"));
    if (rec.type == rt::MergeCell) {
        const CellRange range = formulaRange(rec);
        if (range.firstRow <= row && row <= range.lastRow)
            throw deleteRefused(QStringLiteral("该行属于合并单元格。"));
        return range;
    }
    if (!inRows && !keepsTrueOnDelete(rec.type) && rec.type != rt::BeginSheetData && rec.type != rt::EndSheetData)
        throw deleteRefused(QStringLiteral("工作表中有引用单元格的内容（记录类型 %1），删除行后会指向错误的单元格。").arg(rec.type));
    return std::nullopt;
}

std::string movedUp(const CellRange& merged)
{
    std::string body;
    putU32(body, std::uint32_t(merged.firstRow - 1));
    putU32(body, std::uint32_t(merged.lastRow - 1));
    return body;
}

std::pair<int, std::uint32_t> cellColumnAndStyle(int type, std::string_view body, int previous)
{
    BodyReader r(body);
    const int column = isShortCell(type) ? previous + 1 : int(std::min<std::uint32_t>(r.u32(), kMaxColumns));
    return {column, r.u32() & 0xFFFFFF};
}

SheetLayout scanLayout(std::string_view part)
{
    SheetLayout layout;
    RecordCursor cursor(part);
    Record rec;
    bool inData = false, seenData = false;
    while (cursor.next(rec)) {
        const size_t bodyAt = rec.end - rec.body.size();
        if (!inData) {
            if (rec.type == rt::WsDim && rec.body.size() >= 16)
                layout.dimensionAt = bodyAt;
            if (rec.type == rt::BeginSheetData && !seenData) {
                inData = seenData = true;
                layout.dataBegin = rec.end;
            }
            continue;
        }
        if (rec.type == rt::EndSheetData) {
            layout.dataEnd = rec.begin;
            if (!layout.rows.empty())
                layout.rows.back().end = rec.begin;
            inData = false;
            continue;
        }
        if (rec.type == rt::RowHdr) {
            BodyReader r(rec.body);
            const std::uint32_t n = r.u32();
            if (n >= std::uint32_t(kMaxRows) || (!layout.rows.empty() && int(n) <= layout.rows.back().row))
                throw writeRefused(QStringLiteral("工作表的行记录顺序异常。"));
            if (!layout.rows.empty())
                layout.rows.back().end = rec.begin;
            layout.rows.push_back(RowSpan{int(n), rec.begin, rec.end, bodyAt});
        } else if (layout.rows.empty() && rt::isCell(rec.type)) {
            throw writeRefused(QStringLiteral("工作表中有不属于任何行的单元格。"));
        }
    }
    if (!seenData || inData)
        throw writeRefused(QStringLiteral("工作表没有完整的数据区。"));
    return layout;
}

SheetEditor::SheetEditor(SheetBytes& sheet, bool date1904)
    : sheet_(sheet), layout_(sheet.layout ? *sheet.layout : sheet.layout.emplace(scanLayout(partView()))), date1904_(date1904)
{
}

void SheetEditor::replace(size_t at, size_t length, const std::string& with)
{
    // A part that has to grow for the replacement is copied whole into a new block, which for a
    // large sheet doubles its memory for a moment; room made ahead is added to the block in place.
    QByteArray& bytes = sheet_.bytes;
    const qsizetype growth = qsizetype(with.size()) - qsizetype(length);
    if (growth > 0 && bytes.size() + growth > bytes.capacity())
        bytes.reserve(bytes.size() + std::max(growth, bytes.size() / 64 + 4096));
    bytes.replace(qsizetype(at), qsizetype(length), QByteArrayView(with.data(), qsizetype(with.size())));
    sheet_.changes.push_back(xlsx::TextChange{at, length, with.size()});
    const std::ptrdiff_t delta = std::ptrdiff_t(with.size()) - std::ptrdiff_t(length);
    auto shift = [&](size_t& offset) {
        if (offset >= at + length)
            offset = size_t(std::ptrdiff_t(offset) + delta);
    };
    for (RowSpan& r : layout_.rows) {
        shift(r.begin);
        shift(r.end);
        shift(r.numberAt);
    }
    shift(layout_.dataEnd);
    if (layout_.dimensionAt != std::string::npos)
        shift(layout_.dimensionAt);
}

bool SheetEditor::setCells(int row, std::vector<CellValue> cells, const StylePicker& pickStyle)
{
    std::stable_sort(cells.begin(), cells.end(), [](const CellValue& a, const CellValue& b) { return a.column < b.column; });
    const auto found = std::lower_bound(layout_.rows.begin(), layout_.rows.end(), row,
                                        [](const RowSpan& s, int r) { return s.row < r; });
    const bool exists = found != layout_.rows.end() && found->row == row;
    const size_t index = size_t(found - layout_.rows.begin());
    const std::string_view part = partView();

    DecodedRow current;
    if (exists) {
        current = decodeRow(part, *found);
    } else {
        // A new row takes the header of the row above it (height, format), without its column hints.
        std::string body;
        putU32(body, std::uint32_t(row));
        if (index > 0)
            body.append(part.substr(layout_.rows[index - 1].numberAt + 4, 9));
        body.resize(13, '\0');
        current.header = record(rt::RowHdr, body);
    }
    // The style a new cell takes: that of the nearest cell above it in its column.
    auto styleAbove = [&](int column) -> std::uint32_t {
        for (size_t i = index; i-- > 0;)
            for (const CellRecord& c : decodeRow(part, layout_.rows[i]).cells)
                if (c.column == column)
                    return c.style;
        const auto beyond = layout_.stylesAbove.find(column);
        return beyond == layout_.stylesAbove.end() ? 0 : beyond->second;
    };

    bool droppedFormula = false;
    std::vector<std::string> written(cells.size());
    for (size_t k = 0; k < cells.size(); ++k) {
        const CellValue& w = cells[k];
        if (w.column < 0 || w.column >= kMaxColumns)
            throw writeRefused(QStringLiteral("列号超出工作表范围。"));
        const auto old = std::find_if(current.cells.begin(), current.cells.end(), [&](const CellRecord& c) { return c.column == w.column; });
        std::uint32_t style = 0;
        if (old != current.cells.end()) {
            for (const Record& a : old->attached) {
                const bool sharedOrArray = a.type == rt::ShrFmla || a.type == rt::ArrFmla;
                const CellRange range = sharedOrArray ? formulaRange(a) : CellRange{};
                if (!sharedOrArray || range.firstRow != range.lastRow || range.firstColumn != range.lastColumn)
                    throw writeRefused(QStringLiteral("单元格 %1 是其他单元格共用公式的起点，不能修改。").arg(cellReference(row, w.column)));
            }
            droppedFormula = droppedFormula || old->formula;
            style = old->style;
        } else {
            style = styleAbove(w.column);
        }
        style = pickStyle(style, w.value.kind() == data::ValueKind::DateTime);
        written[k] = cellRecord(w.column, style, w.value, date1904_);
    }

    // The row again, cells in column order, the written ones in place of the old.
    std::string content = current.header;
    size_t k = 0;
    for (const CellRecord& c : current.cells) {
        while (k < cells.size() && cells[k].column < c.column)
            content += written[k++];
        if (k < cells.size() && cells[k].column == c.column) {
            while (k < cells.size() && cells[k].column == c.column)
                ++k;
            content += written[k - 1]; // the last value given for a column wins
        } else {
            content += c.bytes;
        }
    }
    while (k < cells.size())
        content += written[k++];

    // The row header loses its column hints, which would no longer be true; the records
    // between it and the first cell stay.
    Record header;
    RecordCursor(std::string_view(current.header)).next(header);
    std::string headerBody(header.body.substr(0, 13));
    headerBody.resize(13, '\0');
    putU32(headerBody, 0);
    const std::string rowHeader = record(rt::RowHdr, headerBody);
    const std::string newRow = rowHeader + current.header.substr(header.end) + content.substr(current.header.size());
    const size_t at = exists ? found->begin : index < layout_.rows.size() ? layout_.rows[index].begin : layout_.dataEnd;
    replace(at, exists ? found->end - found->begin : 0, newRow);
    const RowSpan span{row, at, at + newRow.size(), at + (rowHeader.size() - headerBody.size())};
    if (exists) {
        layout_.rows[index] = span;
    } else {
        // The row before ended where the new one was put: replace() moved its end past it.
        if (index > 0)
            layout_.rows[index - 1].end = at;
        layout_.rows.insert(layout_.rows.begin() + std::ptrdiff_t(index), span);
    }
    widenDimension(row, cells);
    return droppedFormula;
}

void SheetEditor::deleteRow(int row)
{
    const std::string_view part = partView();
    // Everything must still point at the right cells once the rows below have moved up.
    RecordCursor cursor(part);
    Record rec;
    std::vector<std::pair<size_t, CellRange>> merges; // body offset and range
    while (cursor.next(rec)) {
        const bool inRows = rec.begin >= layout_.dataBegin && rec.begin < layout_.dataEnd;
        if (const std::optional<CellRange> merged = checkForDelete(rec, inRows, row))
            merges.emplace_back(rec.end - rec.body.size(), *merged);
    }

    const auto found = std::lower_bound(layout_.rows.begin(), layout_.rows.end(), row,
                                        [](const RowSpan& s, int r) { return s.row < r; });
    // One replacement from the deleted row to the end of the data: the row goes, and every row
    // below takes the number above its own.
    const size_t from = found == layout_.rows.end() ? layout_.dataEnd : found->begin;
    const bool exists = found != layout_.rows.end() && found->row == row;
    const size_t keepFrom = exists ? found->end : from;
    std::string moved(part.substr(keepFrom, layout_.dataEnd - keepFrom));
    std::vector<RowSpan> below(found + (exists ? 1 : 0), layout_.rows.end());
    for (RowSpan& r : below) {
        std::string number;
        putU32(number, std::uint32_t(r.row - 1));
        moved.replace(r.numberAt - keepFrom, 4, number);
    }
    const size_t dataEnd = layout_.dataEnd;
    replace(from, dataEnd - from, moved);
    // replace() moved the offsets of what follows; the rows below moved by the deleted row.
    layout_.rows.erase(found, layout_.rows.end());
    const size_t removed = keepFrom - from;
    for (RowSpan r : below) {
        r.row -= 1;
        r.begin -= removed;
        r.end -= removed;
        r.numberAt -= removed;
        layout_.rows.push_back(r);
    }

    for (auto [at, range] : merges) {
        if (range.firstRow < row)
            continue;
        at = at >= dataEnd ? at - removed : at;
        replace(at, 8, movedUp(range));
    }
    if (layout_.dimensionAt != std::string::npos) {
        BodyReader r(partView().substr(layout_.dimensionAt, 8));
        const std::uint32_t firstRow = r.u32(), lastRow = r.u32();
        if (lastRow >= std::uint32_t(row) && lastRow > firstRow) {
            std::string body;
            putU32(body, lastRow - 1);
            replace(layout_.dimensionAt + 4, 4, body);
        }
    }
}

void SheetEditor::widenDimension(int row, const std::vector<CellValue>& cells)
{
    if (layout_.dimensionAt == std::string::npos || cells.empty())
        return;
    BodyReader r(partView().substr(layout_.dimensionAt, 16));
    std::uint32_t firstRow = r.u32(), lastRow = r.u32(), firstColumn = r.u32(), lastColumn = r.u32();
    const std::uint32_t before[] = {firstRow, lastRow, firstColumn, lastColumn};
    firstRow = std::min(firstRow, std::uint32_t(row));
    lastRow = std::max(lastRow, std::uint32_t(row));
    firstColumn = std::min(firstColumn, std::uint32_t(cells.front().column));
    lastColumn = std::max(lastColumn, std::uint32_t(cells.back().column));
    const std::uint32_t after[] = {firstRow, lastRow, firstColumn, lastColumn};
    if (std::equal(std::begin(before), std::end(before), std::begin(after)))
        return;
    std::string body;
    for (const std::uint32_t v : after)
        putU32(body, v);
    replace(layout_.dimensionAt, 16, body);
}

} // namespace workbook::xlsb
