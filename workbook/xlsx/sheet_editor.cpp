#include "workbook/xlsx/sheet_editor.h"

#include "workbook/common/messages.h"
#include "workbook/common/cell_reference.h"
#include "workbook/xlsx/sheet_reader.h"
#include "workbook/xlsx/string_escapes.h"
#include "workbook/xlsx/xml_scan.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace workbook::xlsx {
namespace {

using Token = XmlScanner::Token;

struct CellSpan {
    size_t begin = 0;
    size_t end = 0;
    int column = 0;
    int style = -1;
    bool formula = false;
    bool anchorsOthers = false; // master of a shared formula, or an array formula over several cells
};

std::string_view view(const QByteArray& b) { return {b.constData(), size_t(b.size())}; }

int toInt(std::string_view s, int fallback)
{
    int v = fallback;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() ? v : fallback;
}

// Just after the end tag of the row whose start tag ends at `from`. Rows hold no rows and
// text holds no '<', so the first end tag named "row" closes it; a comment, CDATA or processing
// instruction could hide one, and then the caller takes the full scanner (npos).
size_t plainRowEnd(std::string_view text, size_t from)
{
    for (size_t lt = text.find('<', from); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
        const char next = lt + 1 < text.size() ? text[lt + 1] : '\0';
        if (next == '!' || next == '?' || next == '\0')
            return std::string_view::npos;
        if (next != '/')
            continue;
        const size_t gt = text.find('>', lt);
        if (gt == std::string_view::npos)
            return std::string_view::npos;
        std::string_view name = text.substr(lt + 2, gt - lt - 2);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' || name.back() == '\n'))
            name.remove_suffix(1);
        if (localName(name) == "row")
            return gt + 1;
        lt = gt;
    }
    return std::string_view::npos;
}

} // namespace

SheetTextLayout scanTextLayout(const QByteArray& xml)
{
    SheetTextLayout layout;
    XmlScanner scan(view(xml));
    bool found = false;
    for (Token t = scan.next(); t != Token::End; t = scan.next()) {
        if (t == Token::StartTag && scan.name() == "sheetData") {
            found = true;
            layout.dataBegin = scan.tokenBegin();
            layout.dataTagEnd = scan.tokenEnd();
            const std::string_view raw = view(xml).substr(scan.tokenBegin() + 1);
            const size_t colon = raw.find(':');
            const size_t nameEnd = raw.find_first_of(" \t\r\n/>");
            if (colon != std::string_view::npos && colon < nameEnd)
                layout.prefix = QByteArray(raw.data(), qsizetype(colon + 1));
            layout.dataSelfClosing = scan.selfClosing();
            if (layout.dataSelfClosing)
                layout.dataEnd = scan.tokenBegin();
            break;
        }
    }
    if (!found)
        throw writeRefused(QStringLiteral("工作表没有数据区（sheetData）。"));
    if (layout.dataSelfClosing)
        return layout;
    int previous = -1;
    for (Token t = scan.next(); t != Token::End; t = scan.next()) {
        if (t == Token::EndTag && scan.name() == "sheetData") {
            layout.dataEnd = scan.tokenBegin();
            return layout;
        }
        if (t != Token::StartTag)
            continue;
        if (scan.name() != "row") {
            scan.skipElement();
            continue;
        }
        RowSpan r;
        r.begin = scan.tokenBegin();
        r.tagEnd = scan.tokenEnd();
        r.selfClosing = scan.selfClosing();
        r.row = toInt(scan.attribute("r"), previous + 2) - 1;
        previous = r.row;
        // The cells of each row need not be taken apart to find where the row ends.
        const size_t plainEnd = r.selfClosing ? std::string_view::npos : plainRowEnd(view(xml), r.tagEnd);
        if (plainEnd != std::string_view::npos) {
            scan.seek(plainEnd);
            r.end = plainEnd;
        } else {
            scan.skipElement();
            r.end = scan.tokenEnd();
        }
        layout.rows.push_back(r);
    }
    throw writeRefused(QStringLiteral("工作表的数据区没有结束。"));
}

namespace {

std::vector<CellSpan> scanCells(const QByteArray& xml, const RowSpan& row)
{
    std::vector<CellSpan> cells;
    if (row.selfClosing)
        return cells;
    XmlScanner scan(view(xml).substr(0, row.end));
    scan.seek(row.tagEnd);
    int column = -1;
    for (Token t = scan.next(); t != Token::End; t = scan.next()) {
        if (t != Token::StartTag)
            continue;
        if (scan.name() != "c") {
            scan.skipElement();
            continue;
        }
        CellSpan c;
        c.begin = scan.tokenBegin();
        int r = 0;
        if (!parseCellAddress(scan.attribute("r"), &r, &c.column))
            c.column = column + 1;
        column = c.column;
        c.style = toInt(scan.attribute("s"), -1);
        if (!scan.selfClosing()) {
            int depth = 1;
            while (depth > 0) {
                const Token u = scan.next();
                if (u == Token::End)
                    break;
                if (u == Token::EndTag) {
                    --depth;
                } else if (u == Token::StartTag) {
                    if (scan.name() == "f") {
                        c.formula = true;
                        const std::string_view type = scan.attribute("t");
                        const std::string_view ref = scan.attribute("ref");
                        if ((type == "shared" && !ref.empty()) ||
                            (type == "array" && !ref.empty() && ref.find(':') != std::string_view::npos))
                            c.anchorsOthers = true;
                    }
                    if (!scan.selfClosing())
                        ++depth;
                }
            }
        }
        c.end = scan.tokenEnd();
        cells.push_back(c);
    }
    return cells;
}

QByteArray cellXml(const QByteArray& prefix, int row, const CellText& cell, int style)
{
    QByteArray out = '<' + prefix + "c r=\"" + cellReference(row, cell.column).toLatin1() + '"';
    if (style >= 0)
        out += " s=\"" + QByteArray::number(style) + '"';
    switch (cell.kind) {
    case CellText::Empty: return out + "/>";
    case CellText::SharedString: out += " t=\"s\""; break;
    case CellText::InlineString:
        return out + " t=\"inlineStr\"><" + prefix + "is><" + prefix + "t xml:space=\"preserve\">" +
               escapeXmlString(cell.value).toUtf8() + "</" + prefix + "t></" + prefix + "is></" + prefix + "c>";
    case CellText::Number:
    case CellText::Date: break;
    case CellText::Boolean: out += " t=\"b\""; break;
    case CellText::ErrorCode: out += " t=\"e\""; break;
    }
    return out + "><" + prefix + "v>" + escapeXml(cell.value).toUtf8() + "</" + prefix + "v></" + prefix + "c>";
}

// Where withAttribute() finds the value of the attribute in a start tag: just after its opening
// quote; npos when it finds none.
size_t attributeValueAt(std::string_view tag, std::string_view name)
{
    for (size_t p = tag.find(name); p != std::string_view::npos; p = tag.find(name, p + 1)) {
        if (p == 0 || p + name.size() + 1 >= tag.size() || tag[p + name.size()] != '=')
            continue;
        const char before = tag[p - 1];
        if (before == ' ' || before == '\t' || before == '\n' || before == '\r')
            return p + name.size() + 2;
    }
    return std::string_view::npos;
}

// A start tag with the attribute set to a new value (added when missing), or removed when
// value is empty.
QByteArray withAttribute(QByteArray tag, const QByteArray& name, const QByteArray& value)
{
    const bool selfClosing = tag.endsWith("/>");
    qsizetype pos = -1;
    for (qsizetype p = tag.indexOf(name + '='); p >= 0; p = tag.indexOf(name + '=', p + 1)) {
        const char before = tag.at(p - 1);
        if (before == ' ' || before == '\t' || before == '\n' || before == '\r') {
            pos = p;
            break;
        }
    }
    if (pos >= 0) {
        const qsizetype quoteAt = pos + name.size() + 1;
        const char quote = tag.at(quoteAt);
        const qsizetype close = tag.indexOf(quote, quoteAt + 1);
        if (value.isEmpty())
            tag.remove(pos - 1, close + 1 - (pos - 1));
        else
            tag.replace(quoteAt + 1, close - quoteAt - 1, value);
        return tag;
    }
    if (value.isEmpty())
        return tag;
    tag.insert(tag.size() - (selfClosing ? 2 : 1), ' ' + name + "=\"" + value + '"');
    return tag;
}

std::optional<CellRange> dimensionOf(const QByteArray& xml, size_t* begin, size_t* end)
{
    XmlScanner scan(view(xml));
    for (Token t = scan.next(); t != Token::End; t = scan.next()) {
        if (t != Token::StartTag)
            continue;
        if (scan.name() == "sheetData")
            return std::nullopt;
        if (scan.name() == "dimension") {
            *begin = scan.tokenBegin();
            *end = scan.tokenEnd();
            const std::string_view ref = scan.attribute("ref");
            CellRange range;
            if (parseRangeReference(QString::fromLatin1(ref.data(), qsizetype(ref.size())), &range))
                return range;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QByteArray rangeText(const CellRange& r)
{
    const QString a = cellReference(r.firstRow, r.firstColumn);
    if (r.firstRow == r.lastRow && r.firstColumn == r.lastColumn)
        return a.toLatin1();
    return (a + u':' + cellReference(r.lastRow, r.lastColumn)).toLatin1();
}

// Rows referred to by the formula text: every A1-style reference, and whole columns as "all".
bool formulaReachesRow(std::string_view f, int row)
{
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"') { // string literal
            const size_t close = f.find('"', i + 1);
            if (close == std::string_view::npos)
                return true;
            i = close;
            continue;
        }
        const bool startsWord = i == 0 || !(std::isalnum(static_cast<unsigned char>(f[i - 1])) || f[i - 1] == '_' || f[i - 1] == '.');
        if (!startsWord)
            continue;
        size_t p = i;
        if (p < f.size() && f[p] == '$')
            ++p;
        const size_t lettersBegin = p;
        while (p < f.size() && std::isalpha(static_cast<unsigned char>(f[p])))
            ++p;
        const size_t letters = p - lettersBegin;
        if (letters == 0 && p < f.size() && std::isdigit(static_cast<unsigned char>(f[p]))) {
            // whole rows "3:5"
            size_t q = p;
            while (q < f.size() && std::isdigit(static_cast<unsigned char>(f[q])))
                ++q;
            if (q < f.size() && f[q] == ':')
                return true;
            i = q;
            continue;
        }
        if (letters == 0 || letters > 3)
            continue;
        if (p < f.size() && f[p] == ':' && letters > 0)
            return true; // whole columns "A:C"
        if (p < f.size() && f[p] == '$')
            ++p;
        const size_t digitsBegin = p;
        while (p < f.size() && std::isdigit(static_cast<unsigned char>(f[p])))
            ++p;
        if (p == digitsBegin || (p < f.size() && (std::isalpha(static_cast<unsigned char>(f[p])) || f[p] == '(')))
            continue;
        if (toInt(f.substr(digitsBegin, p - digitsBegin), 0) - 1 >= row)
            return true;
        i = p - 1;
    }
    return false;
}

} // namespace

std::vector<QString> SheetEditor::setCells(int row, const std::vector<CellText>& cells, const StylePicker& pickStyle)
{
    const QByteArray& xml = sheet_.xml;
    if (!sheet_.layout)
        sheet_.layout = scanTextLayout(xml);
    SheetTextLayout& layout = *sheet_.layout;
    const auto found = std::find_if(layout.rows.begin(), layout.rows.end(), [&](const RowSpan& r) { return r.row >= row; });
    const bool exists = found != layout.rows.end() && found->row == row;
    const RowSpan* above = found != layout.rows.begin() && !layout.rows.empty() ? &*(found - 1) : nullptr;

    std::vector<CellSpan> existing = exists ? scanCells(xml, *found) : std::vector<CellSpan>();
    std::vector<CellSpan> cellsAbove = above ? scanCells(xml, *above) : std::vector<CellSpan>();
    std::vector<QString> dropped;

    std::vector<CellText> sorted = cells;
    std::sort(sorted.begin(), sorted.end(), [](const CellText& a, const CellText& b) { return a.column < b.column; });

    // Merge the existing cells with the written ones, in column order.
    QByteArray content;
    size_t e = 0;
    auto copyExisting = [&](const CellSpan& c) { content += QByteArray(xml.constData() + c.begin, qsizetype(c.end - c.begin)); };
    for (const CellText& w : sorted) {
        while (e < existing.size() && existing[e].column < w.column)
            copyExisting(existing[e++]);
        int style = -1;
        if (e < existing.size() && existing[e].column == w.column) {
            const CellSpan& old = existing[e++];
            if (old.anchorsOthers)
                throw writeRefused(QStringLiteral("单元格 %1 是其他单元格共用公式的起点，不能修改。")
                                       .arg(cellReference(row, w.column)));
            if (old.formula)
                dropped.push_back(cellReference(row, w.column));
            style = old.style;
        } else {
            for (const CellSpan& c : cellsAbove)
                if (c.column == w.column)
                    style = c.style;
        }
        if (w.kind == CellText::Date)
            style = pickStyle(style, true);
        if (w.kind == CellText::Empty && style < 0)
            continue;
        content += cellXml(layout.prefix, row, w, style);
    }
    while (e < existing.size())
        copyExisting(existing[e++]);

    // The new row replaces a span of the text in place: a large sheet is not copied whole.
    QByteArray replacement;
    size_t at = 0, length = 0, tagLength = 0;
    const QByteArray rowNumber = QByteArray::number(row + 1);
    if (exists) {
        // The start tag keeps its attributes, less the span hint that may no longer hold.
        QByteArray tag(xml.constData() + found->begin, qsizetype(found->tagEnd - found->begin));
        tag = withAttribute(tag, "spans", QByteArray());
        if (tag.endsWith("/>"))
            tag = tag.left(tag.size() - 2) + '>';
        replacement = tag + content + "</" + layout.prefix + "row>";
        tagLength = size_t(tag.size());
        at = found->begin;
        length = found->end - found->begin;
    } else if (layout.dataSelfClosing) {
        QByteArray tag(xml.constData() + layout.dataBegin, qsizetype(layout.dataTagEnd - layout.dataBegin));
        tag = tag.left(tag.size() - 2) + '>';
        replacement = tag + '<' + layout.prefix + "row r=\"" + rowNumber + "\">" + content + "</" + layout.prefix +
                      "row></" + layout.prefix + "sheetData>";
        at = layout.dataBegin;
        length = layout.dataTagEnd - layout.dataBegin;
    } else {
        at = found != layout.rows.end() ? found->begin : layout.dataEnd;
        replacement = '<' + layout.prefix + "row r=\"" + rowNumber + "\">" + content + "</" + layout.prefix + "row>";
        tagLength = size_t(replacement.indexOf('>') + 1);
    }
    const size_t foundIndex = size_t(found - layout.rows.begin());
    const bool wasSelfClosing = layout.dataSelfClosing;
    replace(at, length, replacement);
    if (wasSelfClosing) {
        sheet_.layout.reset(); // the data area itself was rewritten: found again on the next edit
    } else if (exists) {
        RowSpan& span = layout.rows[foundIndex];
        span.tagEnd = at + tagLength;
        span.end = at + size_t(replacement.size());
        span.selfClosing = false;
    } else {
        layout.rows.insert(layout.rows.begin() + qsizetype(foundIndex),
                           RowSpan{at, at + tagLength, at + size_t(replacement.size()), row, false});
    }

    // The dimension grows to take the row in.
    const QByteArray& out = sheet_.xml;
    size_t dimBegin = 0, dimEnd = 0;
    if (std::optional<CellRange> dim = dimensionOf(out, &dimBegin, &dimEnd); dim && !sorted.empty()) {
        CellRange grown = *dim;
        grown.firstRow = std::min(grown.firstRow, row);
        grown.lastRow = std::max(grown.lastRow, row);
        grown.firstColumn = std::min(grown.firstColumn, sorted.front().column);
        grown.lastColumn = std::max(grown.lastColumn, sorted.back().column);
        if (grown.firstRow != dim->firstRow || grown.lastRow != dim->lastRow || grown.firstColumn != dim->firstColumn ||
            grown.lastColumn != dim->lastColumn) {
            QByteArray tag = out.mid(qsizetype(dimBegin), qsizetype(dimEnd - dimBegin));
            replace(dimBegin, dimEnd - dimBegin, withAttribute(tag, "ref", rangeText(grown)));
        }
    }
    return dropped;
}

void SheetEditor::replace(size_t at, size_t length, const QByteArray& with)
{
    // A text that has to grow for the replacement is copied whole into a new block, which for a
    // large sheet doubles its memory for a moment; room made ahead is added to the block in place.
    const qsizetype growth = with.size() - qsizetype(length);
    QByteArray& xml = sheet_.xml;
    if (growth > 0 && xml.size() + growth > xml.capacity())
        xml.reserve(xml.size() + std::max(growth, xml.size() / 64 + 4096));
    xml.replace(qsizetype(at), qsizetype(length), with);
    const size_t newLength = size_t(with.size());
    sheet_.changes.push_back(TextChange{at, length, newLength});
    if (!sheet_.layout)
        return;
    // Offsets past the replaced bytes move; a start at its end is that of what follows it, an
    // end there (the element replaced, or the one before an insertion) stays.
    const size_t from = at + length;
    const auto moveStart = [&](size_t& offset) { if (offset >= from) offset = offset - length + newLength; };
    const auto moveEnd = [&](size_t& offset) { if (offset > from) offset = offset - length + newLength; };
    SheetTextLayout& layout = *sheet_.layout;
    moveStart(layout.dataBegin);
    moveEnd(layout.dataTagEnd);
    moveStart(layout.dataEnd);
    for (RowSpan& r : layout.rows) {
        moveStart(r.begin);
        moveEnd(r.tagEnd);
        moveEnd(r.end);
    }
}

void RowDeleteCheck::take(XmlScanner::Token token, const XmlScanner& scan)
{
    merge_.reset();
    if (formulaText_) {
        formulaText_ = false;
        if (token == Token::Text && formulaReachesRow(xmlText(scan.rawText()).toStdString(), row_))
            throw deleteRefused(QStringLiteral("工作表中有公式引用了该行或其下方的单元格。"));
    }
    if (token == Token::EndTag && scan.name() == "row")
        inRow_ = false;
    if (token != Token::StartTag)
        return;
    const std::string_view name = scan.name();
    if (name == "row") {
        currentRow_ = toInt(scan.attribute("r"), currentRow_ + 2) - 1;
        inRow_ = !scan.selfClosing();
    } else if (name == "c") {
        // Cells move with the number of their row; one outside a row, or one that names
        // another row, would be moved to a place no reader accepts.
        const std::string_view ref = scan.attribute("r");
        if (!inRow_)
            throw deleteRefused(QStringLiteral("工作表中有不在任何行中的单元格。"));
        int cr = 0, cc = 0;
        if (!ref.empty() && (!parseCellAddress(ref, &cr, &cc) || cr != currentRow_))
            throw deleteRefused(QStringLiteral("单元格 %1 不在它所在的行中。").arg(QString::fromLatin1(ref.data(), qsizetype(ref.size()))));
    } else if (name == "f") {
        const std::string_view ref = scan.attribute("ref");
        bool reaches = currentRow_ >= row_;
        CellRange r;
        if (!ref.empty() && parseRangeReference(QString::fromLatin1(ref.data(), qsizetype(ref.size())), &r))
            reaches = reaches || r.lastRow >= row_;
        if (reaches)
            throw deleteRefused(QStringLiteral("工作表中有公式引用了该行或其下方的单元格。"));
        formulaText_ = !scan.selfClosing();
    } else if (name == "mergeCell") {
        const std::string_view ref = scan.attribute("ref");
        CellRange r;
        if (!parseRangeReference(QString::fromLatin1(ref.data(), qsizetype(ref.size())), &r))
            throw deleteRefused(QStringLiteral("合并单元格的范围无效。"));
        if (r.firstRow <= row_ && r.lastRow >= row_)
            throw deleteRefused(QStringLiteral("该行含有合并单元格 %1。").arg(QString::fromLatin1(ref.data(), qsizetype(ref.size()))));
        merge_ = r;
    } else if (name.size() >= 7) { // the shortest name below: the many <v>, <is> and <t> are passed over at once
        static constexpr std::pair<std::string_view, const char*> unsafe[] = {
            {"tableParts", "表格（列表）"}, {"conditionalFormatting", "条件格式"},
            {"dataValidations", "数据有效性"}, {"hyperlinks", "超链接"},
            {"autoFilter", "自动筛选"}, {"legacyDrawing", "批注"},
            {"drawing", "图片或图表"}, {"sortState", "排序设置"},
            {"protectedRanges", "受保护区域"}, {"oleObjects", "嵌入对象"},
            {"controls", "控件"}, {"scenarios", "方案"},
        };
        for (const auto& [unsafeName, what] : unsafe)
            if (name == unsafeName)
                throw deleteRefused(QStringLiteral("工作表含有%1，删除行后它们会指向错误的单元格。").arg(QString::fromUtf8(what)));
    }
}

QByteArray rowTagMovedUp(std::string_view tag, std::string_view ref, int row)
{
    return withAttribute(QByteArray(tag.data(), qsizetype(tag.size())), "r", QByteArray::number(toInt(ref, row + 1) - 1));
}

std::optional<QByteArray> cellTagMovedUp(std::string_view tag, std::string_view ref)
{
    int cr = 0, cc = 0;
    if (!parseCellAddress(ref, &cr, &cc))
        return std::nullopt;
    // The rows below a delete hold most of a sheet's cells: a plain reference (no leading zero)
    // that stands where the attribute is changed has its number put in place.
    const size_t digits = ref.find_first_of("0123456789");
    const bool inTag = ref.data() >= tag.data() && ref.data() + ref.size() <= tag.data() + tag.size();
    if (inTag && digits != std::string_view::npos && ref[digits] != '0' &&
        attributeValueAt(tag, "r") == size_t(ref.data() - tag.data())) {
        const size_t at = size_t(ref.data() - tag.data());
        char number[16];
        const auto [numberEnd, ec] = std::to_chars(number, number + sizeof number, cr); // the row above, counted from 1
        QByteArray out;
        out.reserve(qsizetype(tag.size()));
        out.append(tag.data(), qsizetype(at)).append(ref.data(), qsizetype(digits)).append(number, numberEnd - number);
        out.append(tag.data() + at + ref.size(), qsizetype(tag.size() - at - ref.size()));
        return out;
    }
    return withAttribute(QByteArray(tag.data(), qsizetype(tag.size())), "r", cellReference(cr - 1, cc).toLatin1());
}

QByteArray mergeTagMovedUp(std::string_view tag, const CellRange& range)
{
    CellRange moved = range;
    --moved.firstRow;
    --moved.lastRow;
    return withAttribute(QByteArray(tag.data(), qsizetype(tag.size())), "ref", rangeText(moved));
}

std::optional<QByteArray> dimensionTagShrunk(std::string_view tag, std::string_view ref, int row)
{
    CellRange dim;
    if (!parseRangeReference(QString::fromLatin1(ref.data(), qsizetype(ref.size())), &dim) || dim.lastRow < row ||
        dim.lastRow <= dim.firstRow)
        return std::nullopt;
    --dim.lastRow;
    return withAttribute(QByteArray(tag.data(), qsizetype(tag.size())), "ref", rangeText(dim));
}

void SheetEditor::deleteRow(int row)
{
    const QByteArray& xml = sheet_.xml;
    const std::string_view text = view(xml);

    // First make sure nothing on the sheet would end up pointing at the wrong cells.
    std::vector<std::pair<CellRange, std::pair<size_t, size_t>>> merges; // range, tag span
    {
        XmlScanner scan(text);
        RowDeleteCheck check(row);
        for (Token t = scan.next(); t != Token::End; t = scan.next()) {
            check.take(t, scan);
            if (check.merge())
                merges.push_back({*check.merge(), {scan.tokenBegin(), scan.tokenEnd()}});
        }
    }

    const SheetTextLayout layout = scanTextLayout(xml);
    QByteArray out;
    out.reserve(xml.size());
    size_t copied = 0;
    auto copyTo = [&](size_t offset) {
        out.append(xml.constData() + copied, qsizetype(offset - copied));
        copied = offset;
    };
    for (const RowSpan& r : layout.rows) {
        if (r.row < row)
            continue;
        if (r.row == row) {
            copyTo(r.begin);
            copied = r.end;
            continue;
        }
        // A row below: its number and its cells' references move up by one.
        XmlScanner scan(text.substr(0, r.end));
        scan.seek(r.begin);
        for (Token t = scan.next(); t != Token::End; t = scan.next()) {
            if (t != Token::StartTag)
                continue;
            const std::string_view name = scan.name();
            if (name != "row" && name != "c")
                continue;
            const std::string_view ref = scan.attribute("r");
            if (ref.empty())
                continue;
            const std::optional<QByteArray> moved =
                name == "row" ? rowTagMovedUp(scan.token(), ref, r.row) : cellTagMovedUp(scan.token(), ref);
            if (!moved)
                continue;
            copyTo(scan.tokenBegin());
            out += *moved;
            copied = scan.tokenEnd();
        }
    }
    // Merged cells below move up too.
    for (const auto& [range, span] : merges) {
        if (range.firstRow <= row)
            continue;
        copyTo(span.first);
        out += mergeTagMovedUp(text.substr(span.first, span.second - span.first), range);
        copied = span.second;
    }
    copyTo(size_t(xml.size()));

    size_t dimBegin = 0, dimEnd = 0;
    if (dimensionOf(out, &dimBegin, &dimEnd)) {
        const std::string_view tag = view(out).substr(dimBegin, dimEnd - dimBegin);
        XmlScanner scan(tag);
        scan.next();
        if (const std::optional<QByteArray> shrunk = dimensionTagShrunk(tag, scan.attribute("ref"), row))
            out.replace(qsizetype(dimBegin), qsizetype(dimEnd - dimBegin), *shrunk);
    }
    sheet_.xml = std::move(out);
    sheet_.layout.reset();
    sheet_.rewritten = true;
}

SheetMention::SheetMention(const QString& sheetName)
{
    const QByteArray plain = escapeXml(sheetName).toUtf8() + '!';
    QString q = sheetName;
    q.replace(u'\'', QStringLiteral("''"));
    const QByteArray quoted = escapeXml(u'\'' + q + QStringLiteral("'!")).toUtf8();
    forms_ = {plain, quoted, QByteArray(quoted).replace("'", "&apos;")};
}

void SheetMention::feed(std::string_view piece)
{
    if (found_)
        return;
    size_t longest = 0;
    for (const QByteArray& form : forms_)
        longest = std::max(longest, size_t(form.size()));
    // A mention cut by the end of the last piece is found in its carried end.
    std::string joined = carry_;
    joined.append(piece.substr(0, std::min(piece.size(), longest)));
    const auto holds = [&](std::string_view text) {
        return std::any_of(forms_.begin(), forms_.end(),
                           [&](const QByteArray& f) { return text.find(std::string_view(f.constData(), size_t(f.size()))) != std::string_view::npos; });
    };
    found_ = holds(joined) || holds(piece);
    const std::string_view tail = piece.size() >= longest ? piece.substr(piece.size() - longest) : std::string_view(joined);
    carry_.assign(tail.substr(tail.size() - std::min(tail.size(), longest)));
}

bool sheetReferredToBy(const QByteArray& xml, const QString& sheetName)
{
    SheetMention mention(sheetName);
    mention.feed(view(xml));
    return mention.found();
}

QString formatXmlNumber(double d)
{
    char buffer[32];
    auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return QString::fromLatin1(buffer, p - buffer);
}

void appendSharedStrings(QByteArray& sst, const std::vector<QString>& strings, size_t from)
{
    XmlScanner scan(view(sst));
    size_t tagBegin = 0, tagEnd = 0, closeAt = 0;
    bool selfClosing = false;
    QByteArray prefix;
    for (Token t = scan.next(); t != Token::End; t = scan.next()) {
        if (t == Token::StartTag && scan.name() == "sst") {
            tagBegin = scan.tokenBegin();
            tagEnd = scan.tokenEnd();
            selfClosing = scan.selfClosing();
            const std::string_view raw = view(sst).substr(tagBegin + 1, 8);
            const size_t colon = raw.find(':');
            if (colon != std::string_view::npos && colon < raw.find_first_of(" />"))
                prefix = QByteArray(raw.data(), qsizetype(colon + 1));
            if (selfClosing)
                break;
        } else if (t == Token::EndTag && scan.name() == "sst") {
            closeAt = scan.tokenBegin();
        } else if (t == Token::StartTag && !selfClosing && scan.name() == "si") {
            scan.skipElement();
        }
    }
    QByteArray items;
    for (size_t i = from; i < strings.size(); ++i)
        items += '<' + prefix + "si><" + prefix + "t xml:space=\"preserve\">" + escapeXmlString(strings[i]).toUtf8() + "</" +
                 prefix + "t></" + prefix + "si>";
    QByteArray tag = sst.mid(qsizetype(tagBegin), qsizetype(tagEnd - tagBegin));
    const QByteArray unique = QByteArray::number(qulonglong(strings.size()));
    tag = withAttribute(tag, "uniqueCount", unique);
    XmlScanner tagScan(view(tag));
    tagScan.next();
    const int count = toInt(tagScan.attribute("count"), 0);
    tag = withAttribute(tag, "count", QByteArray::number(std::max<qulonglong>(count + (strings.size() - from), strings.size())));
    if (selfClosing) {
        tag = tag.left(tag.size() - 2) + '>';
        sst.replace(qsizetype(tagBegin), qsizetype(tagEnd - tagBegin), tag + items + "</" + prefix + "sst>");
    } else {
        sst.insert(qsizetype(closeAt), items);
        sst.replace(qsizetype(tagBegin), qsizetype(tagEnd - tagBegin), tag);
    }
}

} // namespace workbook::xlsx
