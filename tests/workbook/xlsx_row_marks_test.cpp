// The rows of a worksheet found from its tags alone: the edits of a sheet read as a stream cut its
// text where these rows begin and end, so each must be exact, in a text given whole or in pieces,
// and a text where the plain search could be misled must say so.
#include "workbook/xlsx/row_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using workbook::xlsx::RowMarks;

namespace {

struct Found {
    std::vector<std::string> rows; // "row:begin-end"
    qint64 dataTagEnd = -1;
    qint64 dataEnd = -1;
    bool plain = true;
    bool operator==(const Found&) const = default;
};

Found marksOf(std::string_view text, size_t piece)
{
    RowMarks marks;
    for (size_t at = 0; at < text.size(); at += piece)
        marks.feed(text.substr(at, piece));
    Found found{{}, marks.dataTagEnd(), marks.dataEnd(), marks.plain()};
    for (const RowMarks::Row& r : marks.rows())
        found.rows.push_back(std::to_string(r.row) + ":" + std::to_string(r.begin) + "-" + std::to_string(r.end));
    return found;
}

TEST(XlsxRowMarks, FindsEachRowAsTheTextHasIt)
{
    const std::string head = "<?xml version=\"1.0\"?><!-- <sheetData> --><worksheet><sheetData>"; // 63 bytes
    const struct {
        const char* name;
        std::string rows;
        std::vector<std::string> expected;
        bool plain;
    } cases[] = {
        {"numbered rows", "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"5\"/>", {"1:63-102", "4:102-114"}, true},
        {"rows without numbers follow the one before", "<row r=\"3\"></row><row></row>", {"2:63-80", "3:80-91"}, true},
        {"a '/>' inside a quoted value", "<row a=\"x/>\" r='7'></row><row r=\"8\"/>", {"6:63-88", "7:88-100"}, true},
        {"a prefix on the names", "<x:row r=\"1\"><x:c/></x:row>", {"0:63-90"}, true},
        {"a comment among the rows", "<row r=\"1\"/><!-- <row r=\"2\"/> --><row r=\"3\"/>", {"0:63-75", "2:96-108"}, false},
        {"CDATA in a cell", "<row r=\"1\"><c><v><![CDATA[<row r=\"9\">]]></v></c></row>", {"0:63-117"}, false},
        {"rows out of order", "<row r=\"4\"/><row r=\"2\"/>", {"3:63-75", "1:75-87"}, false},
    };
    for (const auto& c : cases) {
        const std::string text = head + c.rows + "</sheetData><mergeCells/></worksheet>";
        const Found whole = marksOf(text, text.size());
        EXPECT_EQ(whole.rows, c.expected) << c.name;
        EXPECT_EQ(whole.dataTagEnd, 63) << c.name;
        EXPECT_EQ(whole.dataEnd, qint64(63 + c.rows.size())) << c.name;
        EXPECT_EQ(whole.plain, c.plain) << c.name;
        // Cut anywhere, the text gives the same.
        for (size_t piece = 1; piece < 40; ++piece)
            EXPECT_TRUE(marksOf(text, piece) == whole) << c.name << ", pieces of " << piece;
    }
}

TEST(XlsxRowMarks, ASearchStartedInsideTheDataAreaFindsTheRowsThatBeginThere)
{
    // From the middle of a row's start tag: its cells and end tag are passed over.
    RowMarks marks(true);
    marks.feed("\"4\" s=\"1\"><c r=\"A4\"/></row><row r=\"5\"><c/></row><row r=\"6\"><c");
    ASSERT_EQ(marks.rows().size(), 2u);
    EXPECT_EQ(marks.rows()[0].row, 4);
    EXPECT_EQ(marks.rows()[0].begin, 27);
    EXPECT_EQ(marks.rows()[0].end, 48);
    EXPECT_EQ(marks.rows()[1].row, 5);
    EXPECT_EQ(marks.rows()[1].end, -1);
    EXPECT_TRUE(marks.plain());
}

} // namespace
