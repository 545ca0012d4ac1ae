#pragma once

#include "workbook/xlsx/chunked_deflate.h"

#include <QByteArray>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace workbook::xlsx {

// Deflates a large sheet's pieces on a second thread, at low priority, from the moment its text
// is read: while the sheet is taken apart for the grid, and while the user looks at it. The
// first edit then finds its pieces made instead of compressing the whole sheet.
class DeflateAhead {
public:
    explicit DeflateAhead(QByteArray text);
    // Stops at the next piece boundary and waits for the thread.
    ~DeflateAhead();
    DeflateAhead(const DeflateAhead&) = delete;
    DeflateAhead& operator=(const DeflateAhead&) = delete;

    // The pieces of the text, all compressed: the calling thread compresses those not yet done
    // alongside the second one. Raises data::Error (a refused write) when out of memory.
    ChunkedDeflate take();

private:
    QByteArray text_; // shares the held sheet's bytes, which nobody changes while this runs
    ChunkedDeflate pieces_;
    std::vector<ChunkedDeflate::Work> work_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace workbook::xlsx
