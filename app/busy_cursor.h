#pragma once

#include <QApplication>

// The wait cursor over the program while a command re-reads the whole sheet table (a sort, a
// filter): on a sheet of a million rows that takes seconds, and the window must not look frozen.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
