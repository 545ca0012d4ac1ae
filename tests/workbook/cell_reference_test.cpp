// A1 references: the text of a cell's address and the two forms it is read in.
#include "workbook/common/cell_reference.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

using workbook::CellRange;

using Cell = std::optional<std::pair<int, int>>; // row, column; none when refused

Cell asAddress(const std::string& text)
{
    int row = -1, column = -1;
    if (!workbook::parseCellAddress(text, &row, &column))
        return std::nullopt;
    return std::pair(row, column);
}

Cell asReference(const QString& text)
{
    int row = -1, column = -1;
    if (!workbook::parseCellReference(text, &row, &column))
        return std::nullopt;
    return std::pair(row, column);
}

TEST(CellReference, AddressesAreUpperCaseAndPlainWhileNamesMayWriteLowerCaseAndDollars)
{
    struct Case {
        const char* text;
        Cell address;   // as a worksheet gives a cell's address
        Cell reference; // as a name or formula writes it
    };
    const Cell none;
    const Case cases[] = {
        {"A1", std::pair(0, 0), std::pair(0, 0)},
        {"B12", std::pair(11, 1), std::pair(11, 1)},
        {"XFD1048576", std::pair(1048575, 16383), std::pair(1048575, 16383)},
        {"A01", std::pair(0, 0), std::pair(0, 0)},
        {"A0000001", std::pair(0, 0), std::pair(0, 0)},
        {"b12", none, std::pair(11, 1)},
        {"xfd1", none, std::pair(0, 16383)},
        {"$B$12", none, std::pair(11, 1)},
        {"$B12", none, std::pair(11, 1)},
        {"B$12", none, std::pair(11, 1)},
        // Beyond the sheet, or not a reference at all.
        {"XFE1", none, none},
        {"AAAA1", none, none},
        {"A1048577", none, none},
        {"A00000001", none, none},
        {"A0", none, none},
        {"A", none, none},
        {"12", none, none},
        {"", none, none},
        {"$$A1", none, none},
        {"A$$1", none, none},
        {" A1", none, none},
        {"A1 ", none, none},
        {"A1B", none, none},
        {"A-1", none, none},
        {"A\331\243", none, none}, // an Arabic-Indic three is no row number
        {"\304\2611", none, none}, // nor is a dotless i a column, though it upper-cases to I
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(asAddress(c.text), c.address);
        EXPECT_EQ(asReference(QString::fromUtf8(c.text)), c.reference);
    }
}

TEST(CellReference, EveryAddressWrittenReadsBackAsItsCell)
{
    struct Case {
        int row;
        int column;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "A1"},       {0, 25, "Z1"},    {9, 26, "AA10"},
        {99, 701, "ZZ100"}, {0, 702, "AAA1"}, {1048575, 16383, "XFD1048576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(workbook::cellReference(c.row, c.column), QString::fromLatin1(c.text));
        EXPECT_EQ(asAddress(c.text), std::pair(c.row, c.column));
        EXPECT_EQ(asReference(QString::fromLatin1(c.text)), std::pair(c.row, c.column));
    }
}

TEST(CellReference, RangesAreOrderedCornersOrOneCell)
{
    struct Case {
        const char* text;
        std::optional<CellRange> range;
    };
    const Case cases[] = {
        {"A1:C10", CellRange{0, 0, 9, 2}},
        {"$A$1:$C$10", CellRange{0, 0, 9, 2}},
        {"C10:A1", CellRange{0, 0, 9, 2}},
        {"C1:A10", CellRange{0, 0, 9, 2}},
        {"B2", CellRange{1, 1, 1, 1}},
        {"A1:", std::nullopt},
        {":A1", std::nullopt},
        {"A1:B2:C3", std::nullopt},
        {"A:C", std::nullopt},
        {"1:3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CellRange range{-7, -7, -7, -7};
        const bool parsed = workbook::parseRangeReference(QString::fromLatin1(c.text), &range);
        ASSERT_EQ(parsed, c.range.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(range.firstRow, c.range->firstRow);
        EXPECT_EQ(range.firstColumn, c.range->firstColumn);
        EXPECT_EQ(range.lastRow, c.range->lastRow);
        EXPECT_EQ(range.lastColumn, c.range->lastColumn);
    }
}

} // namespace
