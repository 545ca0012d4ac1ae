#include "workbook/xlsx/chunked_deflate.h"

#include "workbook/common/messages.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

namespace workbook::xlsx {
namespace {

// Fast level: a whole large sheet must be compressed within a fraction of a second.
constexpr int kLevel = 1;
// A final stored block of no bytes: closes a stream whose pieces each end on a byte boundary.
constexpr char kClosingBlock[] = {0x01, 0x00, 0x00, char(0xff), char(0xff)};

base::Error outOfMemory() { return writeRefused(QStringLiteral("内存不足，无法压缩工作表。")); }

struct Deflater {
    z_stream z{};
    Deflater()
    {
        // Raw deflate (no zlib header): the pieces go straight into the zip entry.
        if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw outOfMemory();
    }
    ~Deflater() { deflateEnd(&z); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Compresses one piece with no reference to any other, ending on a byte boundary.
    QByteArray piece(std::string_view text)
    {
        if (deflateReset(&z) != Z_OK)
            throw outOfMemory();
        // Compressed into room kept from piece to piece, then copied at its size: pieces are
        // kept for long, and blocks of the worst case's size left behind would stay resident.
        scratch.resize(size_t(deflateBound(&z, uLong(text.size())) + 64));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = uInt(text.size());
        z.next_out = reinterpret_cast<Bytef*>(scratch.data());
        z.avail_out = uInt(scratch.size());
        const int status = deflate(&z, Z_FULL_FLUSH);
        if (status != Z_OK || z.avail_in != 0 || z.avail_out == 0)
            throw outOfMemory();
        return QByteArray(scratch.data(), qsizetype(scratch.size() - z.avail_out));
    }

    std::vector<char> scratch;
};

} // namespace

ChunkedDeflate::ChunkedDeflate(std::string_view text) : ChunkedDeflate(text, LaidOut{})
{
    compressPending(text);
}

ChunkedDeflate::ChunkedDeflate(std::string_view text, LaidOut)
{
    for (size_t at = 0; at < text.size(); at += kPieceBytes)
        pieces_.push_back(Piece{std::min(kPieceBytes, text.size() - at), 0, {}});
}

void ChunkedDeflate::update(std::string_view text, const std::vector<TextChange>& changes)
{
    size_t total = size();
    for (const TextChange& change : changes) {
        if (change.at + change.oldLength > total)
            throw writeRefused(QStringLiteral("工作表的压缩分段与内容不符。"));
        if (pieces_.empty())
            pieces_.push_back(Piece{});
        // The pieces the replaced bytes touch (an insertion touches the piece it falls in)
        // become one piece to compress again.
        size_t first = 0, begin = 0;
        while (first + 1 < pieces_.size() && begin + pieces_[first].length <= change.at)
            begin += pieces_[first++].length;
        size_t last = first, end = begin + pieces_[first].length;
        while (last + 1 < pieces_.size() && end < change.at + change.oldLength)
            end += pieces_[++last].length;
        Piece& merged = pieces_[first];
        merged.length = end - begin - change.oldLength + change.newLength;
        merged.deflated.clear();
        pieces_.erase(pieces_.begin() + qsizetype(first) + 1, pieces_.begin() + qsizetype(last) + 1);
        if (merged.length == 0)
            pieces_.erase(pieces_.begin() + qsizetype(first));
        total = total - change.oldLength + change.newLength;
    }
    // Pieces that grew large are split again, so that one edit never costs much.
    std::vector<Piece> split;
    split.reserve(pieces_.size());
    for (Piece& p : pieces_) {
        if (!p.deflated.isEmpty() || p.length <= 2 * kPieceBytes) {
            split.push_back(std::move(p));
            continue;
        }
        for (size_t left = p.length; left > 0;) {
            const size_t n = left > 2 * kPieceBytes ? kPieceBytes : left;
            split.push_back(Piece{n, 0, {}});
            left -= n;
        }
    }
    pieces_ = std::move(split);
    compressPending(text);
}

std::vector<ChunkedDeflate::Work> ChunkedDeflate::pendingWork(std::string_view text)
{
    std::vector<Work> work;
    size_t at = 0;
    for (Piece& p : pieces_) {
        if (p.deflated.isEmpty() && at + p.length <= text.size())
            work.push_back(Work{&p, text.substr(at, p.length)});
        at += p.length;
    }
    if (at != text.size())
        throw writeRefused(QStringLiteral("工作表的压缩分段与内容不符。"));
    return work;
}

void ChunkedDeflate::compressClaimed(std::vector<Work>& work, std::atomic<size_t>& next, const std::atomic<bool>* stop)
{
    if (next.load() >= work.size())
        return;
    Deflater deflater;
    for (size_t i = next++; i < work.size(); i = next++) {
        if (stop && stop->load(std::memory_order_relaxed))
            return;
        Work& w = work[i];
        w.piece->crc = libdeflate_crc32(0, w.text.data(), w.text.size());
        w.piece->deflated = deflater.piece(w.text);
    }
}

void ChunkedDeflate::compressPending(std::string_view text)
{
    std::vector<Work> work = pendingWork(text);
    std::atomic<size_t> next{0};
    // A whole sheet, on its first save, is compressed on two threads; an edit's few pieces on one.
    if (work.size() < 8) {
        compressClaimed(work, next, nullptr);
        return;
    }
    std::exception_ptr helperFailed;
    std::thread helper([&] {
        try {
            compressClaimed(work, next, nullptr);
        } catch (...) {
            helperFailed = std::current_exception();
        }
    });
    try {
        compressClaimed(work, next, nullptr);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (helperFailed)
        std::rethrow_exception(helperFailed);
}

QByteArrayList ChunkedDeflate::stream() const
{
    QByteArrayList out;
    out.reserve(qsizetype(pieces_.size()) + 1);
    for (const Piece& p : pieces_)
        out.append(p.deflated);
    out.append(QByteArray(kClosingBlock, sizeof kClosingBlock));
    return out;
}

quint32 ChunkedDeflate::crc() const
{
    uLong crc = crc32(0, nullptr, 0);
    for (const Piece& p : pieces_)
        crc = crc32_combine(crc, p.crc, z_off_t(p.length));
    return quint32(crc);
}

size_t ChunkedDeflate::size() const
{
    size_t total = 0;
    for (const Piece& p : pieces_)
        total += p.length;
    return total;
}

} // namespace workbook::xlsx
