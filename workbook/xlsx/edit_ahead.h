#pragma once

#include "workbook/xlsx/chunked_deflate.h"
#include "workbook/xlsx/sheet_editor.h"

#include <QByteArray>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace workbook::xlsx {

// Readies a large sheet for its first edit on a second thread, at low priority, from the moment
// its text is read (while the sheet is taken apart for the grid, and while the user looks at
// it): its deflate pieces and its row layout. The first edit then need neither compress the
// whole sheet nor scan it for its rows.
class EditAhead {
public:
    explicit EditAhead(QByteArray text);
    // Stops at the next piece boundary and waits for the thread.
    ~EditAhead();
    EditAhead(const EditAhead&) = delete;
    EditAhead& operator=(const EditAhead&) = delete;

    struct Ready {
        ChunkedDeflate pieces;             // all compressed
        std::optional<SheetTextLayout> layout; // none when the text has none: the edit finds out why
    };
    // What was readied; the calling thread does the part not yet done alongside the second one.
    // Raises base::Error (a refused write) when out of memory. Called once.
    Ready take();

private:
    void run();

    QByteArray text_; // shares the held sheet's bytes, which nobody changes while this runs
    ChunkedDeflate pieces_;
    std::vector<ChunkedDeflate::Work> work_;
    std::optional<SheetTextLayout> layout_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace workbook::xlsx
