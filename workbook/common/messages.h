#pragma once

#include "base/error.h"

#include <QString>

namespace workbook {

// Texts both engines raise, so a user reads the same words whatever the format.
base::Error cannotOpen(const QString& path, const QString& why);      // "无法打开工作簿 ..."
base::Error badContent(const QString& path, const QString& why);      // damaged or unreadable content
base::Error notExpectedFormat();                                      // "外部表不是预期的格式。"
base::Error passwordProtected(const QString& path);
base::Error deleteRefused(const QString& why);                        // the row stays
base::Error writeRefused(const QString& why);                         // the edit is not stored
base::Error bytesRefused();                                           // a database's bytes have no cell kind
base::Error changedOnDisk(const QString& path);
// A sound table larger than this machine can hold: its size, what it needs and what there is.
base::Error tableTooLarge(int rows, int columns, qint64 neededBytes, qint64 limitBytes);
base::Error tooManyCells(qint64 cells, qint64 boxCells);              // a sheet that repeats its cells
// One of the two above, naming the workbook and the table.
base::Error tooLargeIn(const QString& path, const QString& table, const base::Error& tooLarge);

} // namespace workbook
