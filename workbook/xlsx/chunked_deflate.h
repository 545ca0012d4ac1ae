#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <atomic>
#include <string_view>
#include <vector>

namespace workbook::xlsx {

// One replacement made in a text: the bytes [at, at + oldLength) became newLength bytes, `at`
// counted in the text as it was just before this replacement.
struct TextChange {
    size_t at = 0;
    size_t oldLength = 0;
    size_t newLength = 0;
};

// The deflated form of a large part kept as pieces of about kPieceBytes, each compressed on its
// own and ending on a byte boundary, so that after an edit only the pieces holding a change are
// compressed again. Joined, the pieces and a closing empty block are one deflate stream.
class ChunkedDeflate {
public:
    static constexpr size_t kPieceBytes = 256 * 1024;

    explicit ChunkedDeflate(std::string_view text);

    // Brings the pieces up to `text`, which is the text these pieces were made from with
    // `changes` applied in order. Raises base::Error (a refused write) when out of memory.
    void update(std::string_view text, const std::vector<TextChange>& changes);

    QByteArrayList stream() const; // the whole deflate stream, in pieces to be joined
    quint32 crc() const;         // CRC-32 of the text
    size_t size() const;         // length of the text

private:
    friend class DeflateAhead;
    struct Piece {
        size_t length = 0;       // bytes of text
        quint32 crc = 0;
        QByteArray deflated;     // empty while it has to be compressed again
    };
    // A piece to compress and its text.
    struct Work {
        Piece* piece;
        std::string_view text;
    };
    struct LaidOut {};
    // The pieces of `text`, none compressed yet.
    ChunkedDeflate(std::string_view text, LaidOut);
    void compressPending(std::string_view text);
    std::vector<Work> pendingWork(std::string_view text);
    // Compresses the pieces of `work` that no other thread has claimed through `next`; gives up
    // between pieces once `stop` is set.
    static void compressClaimed(std::vector<Work>& work, std::atomic<size_t>& next, const std::atomic<bool>* stop);

    std::vector<Piece> pieces_;
};

} // namespace workbook::xlsx
