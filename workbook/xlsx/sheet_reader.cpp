#include "workbook/xlsx/sheet_reader.h"

#include "base/error.h"
#include "data/value.h"
#include "workbook/common/excel_dates.h"
#include "workbook/xlsx/string_escapes.h"
#include "workbook/xlsx/xml_scan.h"

#include <QDateTime>
#include <charconv>

namespace workbook::xlsx {
namespace {

using Token = XmlScanner::Token;

base::Error bad(const QString& why) { return base::Error(why); }

bool parseInt(std::string_view s, int* out)
{
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return false;
    *out = v;
    return true;
}

bool parseDouble(std::string_view s, double* out)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && p == s.data() + s.size();
}

// ISO 8601 date, date-time or time as written in cells of type "d".
bool parseIsoDate(const QString& text, double* oleDate)
{
    static const QDateTime epoch(data::oleEpoch, QTime(0, 0), Qt::UTC);
    QString t = text.trimmed();
    if (t.endsWith(u'Z'))
        t.chop(1);
    QDateTime dt;
    if (t.contains(u'-')) {
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
    } else {
        dt = QDateTime(data::oleEpoch, QTime::fromString(t, Qt::ISODateWithMs));
    }
    if (!dt.isValid())
        return false;
    dt.setTimeSpec(Qt::UTC);
    *oleDate = double(epoch.msecsTo(dt)) / 86400000.0;
    return true;
}

// The text of an inline string, into `s`: its <t> children and rich runs, without phonetic runs.
void readInlineString(XmlScanner& scan, QString& s)
{
    int depth = 1;
    bool inText = false;
    int phonetic = 0;
    while (depth > 0) {
        switch (scan.next()) {
        case Token::StartTag:
            if (scan.name() == "rPh")
                ++phonetic;
            if (scan.name() == "t" && !scan.selfClosing())
                inText = phonetic == 0;
            if (!scan.selfClosing())
                ++depth;
            break;
        case Token::EndTag:
            if (scan.name() == "rPh")
                --phonetic;
            inText = false;
            --depth;
            break;
        case Token::Text:
            if (inText && !appendXmlText(scan.rawText(), s))
                throw bad(QStringLiteral("字符串中有无效的字符引用。"));
            break;
        case Token::End: throw bad(QStringLiteral("内联字符串没有结束。"));
        }
    }
    decodeStringEscapes(s);
}

} // namespace

void readSheetCells(std::string_view xml, const CellContext& context, CellSink& sink)
{
    XmlScanner scan(xml);
    readSheetCells(scan, context, sink);
}

// A scanner that reads its text piece by piece lets go of a name, attribute or text at its next
// token: what a cell needs after that is copied out first. A text held whole is read in place.
void readSheetCells(XmlScanner& scan, const CellContext& context, CellSink& sink)
{
    const std::vector<QString>& strings = *context.sharedStrings;
    const std::vector<bool>& dateXf = context.styles->dateFormat;
    const bool streamed = !scan.holdsWholeText();
    const auto keep = [streamed](std::string_view raw, std::string& room) -> std::string_view {
        if (!streamed)
            return raw;
        room.assign(raw);
        return room;
    };
    bool inSheetData = false;
    int row = -1;
    int column = -1;
    QString text; // of the cell being read, kept from cell to cell for its room
    std::string typeRoom;
    std::string valueRoom;
    for (;;) {
        const Token token = scan.next();
        if (token == Token::End)
            break;
        if (token == Token::EndTag && scan.name() == "sheetData")
            break;
        if (token != Token::StartTag)
            continue;
        const std::string_view name = scan.name();
        if (!inSheetData) {
            if (name == "sheetData") {
                if (scan.selfClosing())
                    break;
                inSheetData = true;
            }
            continue;
        }
        if (name == "row") {
            const std::string_view r = scan.attribute("r");
            int n = row + 2;
            if (!r.empty() && (!parseInt(r, &n) || n < 1 || n > kMaxRows))
                throw bad(QStringLiteral("行号“%1”无效。").arg(QString::fromUtf8(r.data(), r.size())));
            row = n - 1;
            column = -1;
            continue;
        }
        if (name != "c") {
            scan.skipElement();
            continue;
        }
        // The three attributes a cell may have, in one pass over its tag.
        std::string_view ref;
        std::string_view type;
        std::string_view s;
        size_t at = 0;
        std::string_view attributeName;
        std::string_view attributeValue;
        while (scan.nextAttribute(at, attributeName, attributeValue)) {
            if (attributeName == "r")
                ref = attributeValue;
            else if (attributeName == "t")
                type = attributeValue;
            else if (attributeName == "s")
                s = attributeValue;
        }
        const bool placed = !ref.empty();
        if (placed) {
            int refRow;
            if (!parseCellAddress(ref, &refRow, &column))
                throw bad(QStringLiteral("单元格引用“%1”无效。").arg(QString::fromUtf8(ref.data(), ref.size())));
            row = refRow;
        } else {
            if (row < 0)
                row = 0;
            if (++column >= kMaxColumns)
                throw bad(QStringLiteral("一行中的单元格过多。"));
        }
        int style = 0;
        if (!s.empty() && !parseInt(s, &style))
            style = 0;
        if (scan.selfClosing())
            continue;
        type = keep(type, typeRoom);

        std::string_view rawValue;
        bool haveValue = false;
        bool haveInline = false;
        int depth = 1;
        while (depth > 0) {
            const Token t = scan.next();
            if (t == Token::End)
                throw bad(QStringLiteral("单元格没有结束。"));
            if (t == Token::EndTag) {
                --depth;
                continue;
            }
            if (t != Token::StartTag)
                continue;
            if (scan.name() == "v" && !scan.selfClosing()) {
                if (scan.next() == Token::Text) {
                    rawValue = keep(scan.rawText(), valueRoom);
                    haveValue = true;
                    scan.next(); // </v>
                } else {
                    rawValue = {};
                    haveValue = true; // <v></v>
                }
            } else if (scan.name() == "is" && !scan.selfClosing()) {
                text.resize(0);
                readInlineString(scan, text);
                haveInline = true;
            } else {
                scan.skipElement();
            }
        }

        // Texts go to the sink as views of `text` or of the shared strings: no string per cell.
        if (type == "inlineStr") {
            if (haveInline)
                sink.text(row, column, text);
            continue;
        }
        if (!haveValue || rawValue.empty())
            continue; // a formula never calculated, or a cell with formatting only
        if (type == "s") {
            int index = -1;
            if (!parseInt(rawValue, &index) || index < 0 || size_t(index) >= strings.size())
                throw bad(QStringLiteral("单元格 %1 引用了不存在的共享字符串。").arg(placed ? cellReference(row, column) : QString()));
            sink.text(row, column, strings[size_t(index)]);
            continue;
        }
        data::Value value;
        if (type == "str" || type == "e") {
            text.resize(0);
            if (!appendXmlText(rawValue, text))
                throw bad(QStringLiteral("字符串中有无效的字符引用。"));
            if (type == "e") {
                value = data::Value::error(text);
            } else {
                decodeStringEscapes(text);
                sink.text(row, column, text);
                continue;
            }
        } else if (type == "b") {
            value = data::Value::boolean(rawValue == "1" || rawValue == "true");
        } else if (type == "d") {
            double ole = 0;
            if (!parseIsoDate(xmlText(rawValue), &ole))
                continue;
            value = data::Value::dateTime(ole);
        } else {
            double d = 0;
            if (!parseDouble(rawValue, &d))
                throw bad(QStringLiteral("单元格 %1 的数值无效。").arg(placed ? cellReference(row, column) : QString()));
            if (size_t(style) < dateXf.size() && dateXf[size_t(style)])
                value = data::Value::dateTime(oleDateFromSerial(d, context.date1904));
            else
                value = data::Value::number(d);
        }
        sink.cell(row, column, std::move(value));
    }
}

} // namespace workbook::xlsx
