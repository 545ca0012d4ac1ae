#pragma once

// The record types the engine reads or writes, by the numbers of the binary workbook format.
namespace workbook::xlsb::rt {

// Worksheet part
constexpr int RowHdr = 0;
constexpr int CellBlank = 1;
constexpr int CellRk = 2;
constexpr int CellError = 3;
constexpr int CellBool = 4;
constexpr int CellReal = 5;
constexpr int CellSt = 6;
constexpr int CellIsst = 7;
constexpr int FmlaString = 8;
constexpr int FmlaNum = 9;
constexpr int FmlaBool = 10;
constexpr int FmlaError = 11;
// Cells without a column of their own: they follow the row's previous cell.
constexpr int ShortBlank = 12;
constexpr int ShortRk = 13;
constexpr int ShortError = 14;
constexpr int ShortBool = 15;
constexpr int ShortReal = 16;
constexpr int ShortSt = 17;
constexpr int ShortIsst = 18;
constexpr int CellRString = 62;
constexpr int BeginSheetData = 145;
constexpr int EndSheetData = 146;
constexpr int WsDim = 148;
constexpr int MergeCell = 176;
constexpr int ArrFmla = 426;
constexpr int ShrFmla = 427;

// Whether a record is a cell, with a value or formatting only.
constexpr bool isCell(int type) { return (type >= CellBlank && type <= ShortIsst) || type == CellRString; }

// Workbook part
constexpr int Name = 39;
constexpr int WbProp = 153;
constexpr int BundleSh = 156;
constexpr int SupBookSrc = 355;
constexpr int SupSelf = 357;
constexpr int SupSame = 358;
constexpr int ExternSheet = 362;

// Shared strings part
constexpr int SstItem = 19;
constexpr int BeginSst = 159;

// Styles part
constexpr int Fmt = 44;
constexpr int Xf = 47;
constexpr int BeginCellXfs = 617;
constexpr int EndCellXfs = 618;

} // namespace workbook::xlsb::rt
