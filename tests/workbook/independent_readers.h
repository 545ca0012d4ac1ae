#pragma once

// What other programs read from a workbook, for our engines to be compared with: openpyxl for
// .xlsx, xlrd for .xls, run through fixtures/openpyxl_cells.py and fixtures/xlrd_cells.py, and
// LibreOffice for .xlsb (the file converted to .xlsx, then read by openpyxl; LibreOffice
// calculates the formulas again as it reads them, so their cells give no reading). A
// reading is {"error": text} when the reader refuses the file, else {"sheets": [{"name": ...,
// "cells": [[row, column, kind, value], ...]}]}, rows and columns 0-based.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "workbook/common/table_builder.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace readers {

enum class Reader { Openpyxl, Xlrd, LibreOffice };

// Each file's reading, in the order of `files`. A reader that dies, or gives no reading for a
// file, fails the calling test: a comparison that compared nothing proves nothing.
std::vector<QJsonObject> readWorkbooks(Reader reader, const QStringList& files);

// The entries of two zip packages whose inflated content differs, by name, space-separated
// (python's zipfile reads them).
QString changedEntries(const QString& before, const QString& after);
QJsonObject readWorkbook(Reader reader, const QString& file);

// A cell of a reading in our read-as-text form: numbers in general notation, booleans as
// True/False, dates without a midnight time. None where the reader gives no comparable value.
std::optional<QString> cellText(const QJsonArray& cell);

// The cells of one sheet of a reading (the first sheet when `sheet` is empty) by (row, column),
// as cellText, or "kind:text" with `withKind`. A cell without a comparable value reads as "".
using CellTexts = std::map<std::pair<int, int>, QString>;
CellTexts sheetTexts(const QJsonObject& reading, const QString& sheet = {}, bool withKind = false);

// How far a run over many workbooks agreed with a reader: the worksheets read without one
// disagreement, and the cells compared or left out for want of a comparable reading.
struct Agreement {
    int sheets = 0;
    int agreeingSheets = 0;
    long cells = 0;
    long uncomparableCells = 0;
    QString summary() const;
};

// Compares one worksheet as our table holds it with a reader's cells of that sheet; returns the
// first few disagreements as "file / table / row / column: ours vs theirs". The cells compared
// and those without a comparable reading are counted into `agreement` when given.
QStringList compareSheet(const QString& file, const QString& table, const workbook::TableContent& ours,
                         const QJsonArray& cells, const QString& readerName, Agreement* agreement = nullptr);

} // namespace readers
