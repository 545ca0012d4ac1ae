// A sheet's text read piece by piece gives the same cells as the text read whole, wherever the
// pieces end: inside a tag, an attribute, a value, a comment, CDATA or an inline string. Errors
// in the text are found the same way too.
#include "base/error.h"
#include "workbook/xlsx/sheet_reader.h"
#include "workbook/xlsx/xml_scan.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace workbook;
using namespace workbook::xlsx;

namespace {

// Cells records each cell the reader hands over as one string "row,column,kind:text", with row and
// column 0-based as passed, so two reads compare as plain string lists.
struct Cells : CellSink {
    QStringList seen;
    void cell(int row, int column, data::Value&& value) override
    {
        // The kind is written as its integer, so a cell read as another kind with the same text
        // still differs; B1 of the first sheet reads "0,1,1:rich runs & 中".
        seen << QStringLiteral("%1,%2,%3:%4").arg(row).arg(column).arg(int(value.kind())).arg(value.toText());
    }
};

// A1 of the first sheet has t="s" and v 1, so it reads the second entry; sheets[1] asks for index
// 7, past both entries.
const std::vector<QString> kStrings{QStringLiteral("shared zero"), QStringLiteral("共享一")};
// A2 of the first sheet carries s="1" and so takes the second of these two entries; no other cell
// names a style.
const StyleInfo kStyles{{false, true}, {false, false}};

// The cells, or the error's text.
QStringList read(const std::string& xml, size_t piece)
{
    Cells cells;
    // The same context serves both paths, so only the way the text arrives differs between them.
    const CellContext context{&kStrings, &kStyles, false};
    // A base::Error becomes the last line instead of ending the test, so a faulty text compares by
    // the cells read before the error and by the message.
    try {
        // Piece 0 means the whole string in one call, the reference the pieces are held to.
        if (piece == 0) {
            readSheetCells(xml, context, cells);
        } else {
            size_t at = 0;
            // The scanner pulls text through this callback: each call appends up to piece bytes
            // from at (append clamps at the end) and false ends the input; for 100 bytes in pieces
            // of 64 the calls add 64, then 36, then return false.
            XmlScanner scan([&](std::string& buffer) {
                if (at >= xml.size())
                    return false;
                buffer.append(xml, at, piece);
                at += piece;
                return true;
            });
            readSheetCells(scan, context, cells);
        }
    } catch (const base::Error& e) {
        // The prefix keeps an error line from matching any cell line.
        cells.seen << QStringLiteral("error: ") + e.message();
    }
    return cells.seen;
}

TEST(XlsxSheetStream, PiecesEndingAnywhereReadAsTheWholeText)
{
    const std::string sheets[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<x:worksheet xmlns:x=\"main\"><x:dimension ref=\"A1:C4\"/><!-- a comment with <row> inside -->"
        "<x:sheetData><x:row r=\"1\" spans=\"1:3\"><x:c r=\"A1\" t=\"s\"><x:v>1</x:v></x:c>"
        "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:r><x:t>rich </x:t></x:r><x:r><x:t xml:space=\"preserve\">runs &amp; &#x4E2D;</x:t></x:r>"
        "<x:rPh><x:t>phonetic</x:t></x:rPh></x:is></x:c><x:c r=\"C1\" t=\"str\"><x:f>A1&amp;\"&gt;\"</x:f><x:v>text &lt;b&gt;</x:v></x:c></x:row>"
        "<x:row r=\"2\"><x:c r=\"A2\" s=\"1\"><x:v>45000.25</x:v></x:c><x:c r=\"B2\" t=\"b\"><x:v>1</x:v></x:c>"
        "<x:c r=\"C2\" t=\"e\"><x:v>#N/A</x:v></x:c></x:row>"
        "<?pi some processing?><x:row r=\"4\"><x:c><x:v>  12e3 </x:v></x:c><x:c t=\"str\"><x:v><![CDATA[a <cdata> text]]></x:v></x:c>"
        "<x:c r=\"C4\" t=\"d\"><x:v>2024-02-03T04:05:06</x:v></x:c></x:row></x:sheetData>"
        "<x:mergeCells count=\"1\"><x:mergeCell ref=\"A1:B1\"/></x:mergeCells></x:worksheet>",
        // Errors: found at the same cell whichever way the text comes.
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>7</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>abc</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><!-- never closed </sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"str\"><v>cut</v>",
    };
    // Each sheet must give at least one line read whole, so an empty result cannot let the pieced
    // reads match trivially.
    for (const std::string& xml : sheets) {
        const QStringList whole = read(xml, 0);
        ASSERT_FALSE(whole.isEmpty());
        // Sizes from one byte up make the piece ends fall in every kind of construct; 4096 is
        // longer than each text, so it arrives in a single call through the scanner.
        for (const size_t piece : {1, 2, 3, 5, 8, 13, 64, 4096}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(read(xml, piece), whole) << xml;
        }
    }
    const QStringList first = read(sheets[0], 0);
    // Rows 1, 2 and 4 hold three cells each, 3 + 3 + 3 = 9; row 3 has none.
    EXPECT_EQ(first.size(), 9) << first.join(u'\n').toStdString();
    // The runs join as "rich " and "runs & 中": the rPh text is left out, and &amp; and &#x4E2D;
    // are decoded.
    EXPECT_TRUE(first.contains(QStringLiteral("0,1,1:rich runs & 中"))) << first.join(u'\n').toStdString();
    // This cell has no r attribute yet reads as row 3, column 1, following A4; its CDATA is taken
    // as text, '<' and all.
    EXPECT_TRUE(first.contains(QStringLiteral("3,1,1:a <cdata> text"))) << first.join(u'\n').toStdString();
    // The last line for sheets[1] cannot be a cell line holding "B1", so it is the error, and its
    // message must name the cell.
    EXPECT_TRUE(read(sheets[1], 0).last().contains(QStringLiteral("B1"))) << read(sheets[1], 0).last().toStdString();
}

} // namespace

namespace {

TEST(XlsxXmlText, ReferencesDecodeAndMalformedOnesAreRefused)
{
    const struct {
        const char* raw;
        QString text;
    } decoded[] = {
        {"a&lt;b&gt;&amp;&quot;&apos;", QStringLiteral("a<b>&\"'")},
        {"&#20013;&#x6587;-&#X41;", QStringLiteral("中文-A")},
        {"商品&#21697;0", QStringLiteral("商品品0")},
        {"&#x1F600;!", QStringLiteral("\U0001F600!")},
        {"line\r\nend\rx&#13;", QStringLiteral("line\nend\nx\r")},
        {"", QString()},
    };
    for (const auto& c : decoded) {
        SCOPED_TRACE(c.raw);
        QString out;
        EXPECT_TRUE(appendXmlText(c.raw, out));
        EXPECT_EQ(out, c.text);
    }
    // Refused: code point zero, one past U+10FFFF, no digits, a space or sign, a missing ';', bad
    // hex, an entity other than the five, and a bare '&'.
    for (const char* raw : {"&#0;", "&#x110000;", "&#;", "&#x;", "&# 65;", "&#+65;", "&#65", "&#xZZ;", "&nbsp;", "a & b"}) {
        SCOPED_TRACE(raw);
        QString out;
        EXPECT_FALSE(appendXmlText(raw, out));
    }
}

TEST(XlsxXmlText, AttributesAreFoundByLocalNameAndNamespaceDeclarationsAreNoAttributes)
{
    // Matching is by local name, so a:r answers for "r" and the xmlns:r declaration does not;
    // single quotes and spaces around '=' are accepted.
    XmlScanner scan(std::string_view("<x:c xmlns:r=\"urn:r\" a:r=\"B2\" t='s' s = \"3\" empty=\"\"/>"));
    ASSERT_EQ(scan.next(), XmlScanner::Token::StartTag);
    EXPECT_EQ(scan.name(), "c");
    EXPECT_TRUE(scan.selfClosing());
    EXPECT_EQ(scan.attribute("r"), "B2");
    EXPECT_EQ(scan.attribute("t"), "s");
    EXPECT_EQ(scan.attribute("s"), "3");
    // A missing attribute reads as empty, the same as empty="".
    EXPECT_EQ(scan.attribute("missing"), "");
    std::vector<std::string> seen;
    size_t at = 0;
    std::string_view name;
    std::string_view value;
    // nextAttribute walks a cursor through the tag in document order and passes over the namespace
    // declaration.
    while (scan.nextAttribute(at, name, value))
        seen.push_back(std::string(name) + "=" + std::string(value));
    EXPECT_EQ(seen, (std::vector<std::string>{"r=B2", "t=s", "s=3", "empty="}));
}

} // namespace
