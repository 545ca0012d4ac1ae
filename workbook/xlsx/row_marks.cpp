#include "workbook/xlsx/row_marks.h"

#include "workbook/xlsx/xml_scan.h"

#include <charconv>

namespace workbook::xlsx {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The raw value of the attribute of that local name in the text of a start tag after its name.
std::string_view attributeValue(std::string_view attributes, std::string_view wanted)
{
    size_t i = 0;
    while (i < attributes.size()) {
        while (i < attributes.size() && (isSpace(attributes[i]) || attributes[i] == '/'))
            ++i;
        const size_t nameBegin = i;
        while (i < attributes.size() && attributes[i] != '=' && !isSpace(attributes[i]))
            ++i;
        const std::string_view name = attributes.substr(nameBegin, i - nameBegin);
        while (i < attributes.size() && (isSpace(attributes[i]) || attributes[i] == '='))
            ++i;
        if (i >= attributes.size() || (attributes[i] != '"' && attributes[i] != '\''))
            return {};
        const size_t close = attributes.find(attributes[i], i + 1);
        if (close == std::string_view::npos)
            return {};
        if (localName(name) == wanted)
            return attributes.substr(i + 1, close - i - 1);
        i = close + 1;
    }
    return {};
}

} // namespace

std::vector<RowMarks::Row> RowMarks::takeRows()
{
    std::vector<Row> rows = std::move(rows_);
    rows_.clear();
    return rows;
}

void RowMarks::startTag(std::string_view name, std::string_view attributes, bool selfClosing, qint64 begin, qint64 end)
{
    const std::string_view local = localName(name);
    if (!inData_) {
        if (local == "sheetData" && dataTagEnd_ < 0 && dataEnd_ < 0) {
            dataTagEnd_ = end;
            inData_ = !selfClosing;
            if (selfClosing)
                plain_ = false;
        }
        return;
    }
    if (local != "row")
        return;
    // The same number as the sheet reader and the editor take: the r attribute, else the next.
    const std::string_view r = attributeValue(attributes, "r");
    int number = lastRow_ + 2;
    std::from_chars(r.data(), r.data() + r.size(), number);
    const int row = number - 1;
    if (row <= lastRow_)
        plain_ = false;
    lastRow_ = row;
    rows_.push_back(Row{begin, selfClosing ? end : -1, row});
    rowOpen_ = !selfClosing;
}

void RowMarks::endTag(std::string_view name, qint64 begin, qint64 end)
{
    if (!inData_)
        return;
    const std::string_view local = localName(name);
    if (local == "row" && rowOpen_) {
        if (!rows_.empty())
            rows_.back().end = end;
        rowOpen_ = false;
    } else if (local == "sheetData") {
        dataEnd_ = begin;
        inData_ = false;
    }
}

void RowMarks::feed(std::string_view piece)
{
    std::string joined;
    std::string_view text = piece;
    const qint64 base = carryAt_;
    if (!carry_.empty()) {
        joined = carry_ + std::string(piece);
        text = joined;
    }
    carry_.clear();
    size_t i = 0;
    const auto keep = [&](size_t from) {
        carry_.assign(text.substr(from));
        carryAt_ = base + qint64(from);
    };
    for (;;) {
        const size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            carryAt_ = base + qint64(text.size());
            return;
        }
        if (lt + 1 >= text.size())
            return keep(lt);
        const char next = text[lt + 1];
        if (next == '!' || next == '?') {
            // Comments, CDATA and processing instructions are passed over whole; inside the
            // data area they make the plain search untrustworthy.
            std::string_view close = "?>";
            size_t from = lt + 2;
            if (next == '!') {
                const std::string_view rest = text.substr(lt);
                if ((rest.size() < 4 && std::string_view("<!--").starts_with(rest)) ||
                    (rest.size() < 9 && std::string_view("<![CDATA[").starts_with(rest)))
                    return keep(lt);
                if (rest.starts_with("<!--")) {
                    close = "-->";
                    from = lt + 4;
                } else if (rest.starts_with("<![CDATA[")) {
                    close = "]]>";
                    from = lt + 9;
                } else {
                    plain_ = false; // a document type: the reader refuses it anyway
                    close = ">";
                }
            }
            const size_t end = text.find(close, from);
            if (end == std::string_view::npos)
                return keep(lt);
            if (inData_)
                plain_ = false;
            i = end + close.size();
            continue;
        }
        const bool isEnd = next == '/';
        size_t p = lt + (isEnd ? 2 : 1);
        const size_t nameBegin = p;
        while (p < text.size() && !isSpace(text[p]) && text[p] != '>' && text[p] != '/')
            ++p;
        if (p >= text.size())
            return keep(lt);
        // The tag ends at the first '>' outside a quoted value.
        size_t q = p;
        char quote = 0;
        for (; q < text.size(); ++q) {
            const char c = text[q];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (q >= text.size())
            return keep(lt);
        const std::string_view name = text.substr(nameBegin, p - nameBegin);
        const qint64 begin = base + qint64(lt), end = base + qint64(q + 1);
        if (isEnd)
            endTag(name, begin, end);
        else
            startTag(name, text.substr(p, q - p), text[q - 1] == '/', begin, end);
        i = q + 1;
    }
}

} // namespace workbook::xlsx
