#pragma once

#include "data/value.h"

#include <QStringView>

namespace workbook {

// Receives the non-empty cells of one sheet. Engines send them in file order, which is
// usually row by row, but the receiver does not rely on it.
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual void cell(int row, int column, data::Value&& value) = 0;
    // A text cell whose characters stay the engine's: a sink that keeps the text copies them,
    // so that an engine holding the text already need not make a string for every cell.
    virtual void text(int row, int column, QStringView text)
    {
        cell(row, column, data::Value::text(text.toString()));
    }
    // The texts of the cells that follow may lie in `texts`, which stays as it is until they are
    // all sent (a workbook's shared strings): a sink that keeps texts may keep one copy of it
    // and refer into that copy, instead of copying each cell's text.
    virtual void sharedTexts(QStringView texts) { (void)texts; }
};

} // namespace workbook
