#pragma once

#include <QByteArray>

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

namespace workbook::xlsx {

// Places in a part's deflate stream where inflating can start without what lies before them:
// block boundaries about every kSpacing bytes of text, each with the last 32 KiB of text before
// it. With them a large worksheet's text is inflated only around the rows an edit touches.
struct DeflateIndex {
    static constexpr qint64 kSpacing = 1024 * 1024;
    static constexpr qint64 kWindow = 32 * 1024; // the distance deflate refers back at most

    struct Point {
        qint64 bit = 0;  // where a block begins, counted from the first byte's lowest bit
        qint64 text = 0; // the text before it
        QByteArray window;
    };
    // The text from one point to the next (from the last point to the end).
    struct Chunk {
        qint64 length = 0;
        quint32 crc = 0;
        int firstRow = -1; // 0-based number of the first row whose start tag begins in it
    };

    std::vector<Point> points; // the first at the start of the stream
    std::vector<Chunk> chunks; // one per point
    qint64 dataTagEnd = -1;    // the worksheet's data area: just after <sheetData>
    qint64 dataEnd = -1;       // and '<' of </sheetData>

    // Walks the whole stream of a worksheet part. nullopt when stopped, when the stream is damaged,
    // and where a sheet cannot be edited in stretches: a block stored uncompressed (its length
    // depends on where it starts), or a data area whose rows the plain search cannot trust.
    static std::optional<DeflateIndex> build(std::string_view raw, const std::atomic<bool>& stop);

    // The text of chunks [first, end). Raises base::Error (a refused write) when the stream does
    // not give the text the chunks were found to hold.
    QByteArray inflate(std::string_view raw, size_t first, size_t end) const;

    qint64 size() const;  // of the whole text
    quint32 crc() const;  // of the whole text
    qint64 textOf(size_t first, size_t end) const; // length of chunks [first, end)
};

// Whether the block that begins at `bit` of a deflate stream stores its bytes uncompressed.
bool storedBlockAt(std::string_view raw, qint64 bit);

} // namespace workbook::xlsx
