#pragma once

#include "workbook/xlsx/chunked_deflate.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace workbook::xlsx {

// A sheet part from this size on is readied for editing ahead, in case it is edited: compressing
// and scanning it whole would make the first edit slow.
constexpr qsizetype kEditAheadFloor = 4 * ChunkedDeflate::kPieceBytes;

// Whether sheets read are readied for their edits (so by default): a held sheet's compressed
// pieces and layout, a streamed sheet's places to start inflating. A program that never edits a
// workbook turns it off: that work would cost it time and memory for nothing.
void setSheetsReadiedForEdits(bool readied);
bool sheetsReadiedForEdits();

// Compresses the deflate pieces of a sheet part on a second thread, at low priority, and then
// runs `then` on the part there, unless stopped first.
class DeflateAhead {
public:
    DeflateAhead(QByteArray part, std::function<void(const QByteArray&)> then);
    // Stops at the next piece boundary and waits for the thread.
    ~DeflateAhead();
    DeflateAhead(const DeflateAhead&) = delete;
    DeflateAhead& operator=(const DeflateAhead&) = delete;

    // All the pieces: the calling thread compresses the ones not yet done alongside the second
    // one, and waits for `then`. Raises base::Error (a refused write) when out of memory. Called once.
    ChunkedDeflate take();

private:
    void run();

    QByteArray part_; // shares the held sheet's bytes, which nobody changes while this runs
    std::function<void(const QByteArray&)> then_;
    ChunkedDeflate pieces_;
    std::vector<ChunkedDeflate::Work> work_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Readies a large sheet for its first edit on a second thread, from the moment its part is read
// (while the sheet is taken apart for the grid, and while the user looks at it): its deflate
// pieces and its row layout. The first edit then need neither compress the whole sheet nor scan
// it for its rows.
template <typename Layout>
class EditAhead {
public:
    EditAhead(QByteArray part, Layout (*findLayout)(const QByteArray&))
        : ahead_(std::move(part), [this, findLayout](const QByteArray& p) { layout_ = findLayout(p); })
    {
    }

    struct Ready {
        ChunkedDeflate pieces;          // all compressed
        std::optional<Layout> layout;   // none when the part has none: the edit finds out why
    };
    // What was readied. Raises base::Error (a refused write) when out of memory. Called once.
    Ready take()
    {
        ChunkedDeflate pieces = ahead_.take();
        return Ready{std::move(pieces), std::move(layout_)};
    }

private:
    std::optional<Layout> layout_; // set on the second thread, which ahead_ ends before this goes
    DeflateAhead ahead_;
};

} // namespace workbook::xlsx
