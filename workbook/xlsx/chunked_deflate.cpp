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

data::Error outOfMemory() { return writeRefused(QStringLiteral("内存不足，无法压缩工作表。")); }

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
        QByteArray out;
        out.resize(qsizetype(deflateBound(&z, uLong(text.size())) + 64));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = uInt(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const int status = deflate(&z, Z_FULL_FLUSH);
        if (status != Z_OK || z.avail_in != 0 || z.avail_out == 0)
            throw outOfMemory();
        out.resize(qsizetype(out.size() - z.avail_out));
        out.squeeze(); // a piece is kept for long: not with the room of the worst case
        return out;
    }
};

} // namespace

ChunkedDeflate::ChunkedDeflate(std::string_view text)
{
    for (size_t at = 0; at < text.size(); at += kPieceBytes)
        pieces_.push_back(Piece{std::min(kPieceBytes, text.size() - at), 0, {}});
    compressPending(text);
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

void ChunkedDeflate::compressPending(std::string_view text)
{
    std::vector<std::pair<Piece*, std::string_view>> work;
    size_t at = 0;
    for (Piece& p : pieces_) {
        if (p.deflated.isEmpty() && at + p.length <= text.size())
            work.emplace_back(&p, text.substr(at, p.length));
        at += p.length;
    }
    if (at != text.size())
        throw writeRefused(QStringLiteral("工作表的压缩分段与内容不符。"));
    const auto compress = [&](size_t first, size_t step) {
        Deflater deflater;
        for (size_t i = first; i < work.size(); i += step) {
            auto& [piece, bytes] = work[i];
            piece->crc = libdeflate_crc32(0, bytes.data(), bytes.size());
            piece->deflated = deflater.piece(bytes);
        }
    };
    // A whole sheet, on its first save, is compressed on two threads; an edit's few pieces on one.
    if (work.size() < 8) {
        compress(0, 1);
        return;
    }
    std::exception_ptr helperFailed;
    std::thread helper([&] {
        try {
            compress(1, 2);
        } catch (...) {
            helperFailed = std::current_exception();
        }
    });
    try {
        compress(0, 2);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (helperFailed)
        std::rethrow_exception(helperFailed);
}

QByteArray ChunkedDeflate::stream() const
{
    qsizetype total = sizeof kClosingBlock;
    for (const Piece& p : pieces_)
        total += p.deflated.size();
    QByteArray out;
    out.reserve(total);
    for (const Piece& p : pieces_)
        out.append(p.deflated);
    out.append(kClosingBlock, sizeof kClosingBlock);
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
