#include "workbook/xlsx/deflate_splice.h"

#include "workbook/common/messages.h"
#include "workbook/xlsx/deflate_index.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace workbook::xlsx {
namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

base::Error cannotCompress() { return writeRefused(QStringLiteral("无法压缩工作表。")); }

} // namespace

DeflateBits compressToBits(std::string_view text, bool final)
{
    // Fast level: an edit compresses a few MiB of the sheet again.
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(1));
    if (!compressor)
        throw cannotCompress();
    DeflateBits out;
    out.bytes.resize(qsizetype(libdeflate_deflate_compress_bound(compressor.get(), text.size())));
    const size_t written =
        libdeflate_deflate_compress(compressor.get(), text.data(), text.size(), out.bytes.data(), size_t(out.bytes.size()));
    if (written == 0)
        throw cannotCompress();
    out.bytes.resize(qsizetype(written));
    out.bytes.squeeze(); // the bound is far above what text compresses to, and many pieces may be kept
    const std::string_view raw(out.bytes.constData(), written);

    // The blocks are walked by inflating them again, which also proves that they give the text:
    // where each begins (none may be stored) and where the last one ends.
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        throw cannotCompress();
    std::vector<char> check(text.size() + 1);
    z.next_in = reinterpret_cast<Bytef*>(out.bytes.data());
    z.avail_in = uInt(written);
    z.next_out = reinterpret_cast<Bytef*>(check.data());
    z.avail_out = uInt(check.size());
    qint64 lastBlock = 0;
    qint64 end = -1;
    bool sound = !storedBlockAt(raw, 0);
    while (sound) {
        const int status = inflate(&z, Z_BLOCK);
        if (status != Z_OK) {
            sound = false;
            break;
        }
        if (!(z.data_type & 128))
            continue;
        const qint64 bit = qint64(z.next_in - reinterpret_cast<Bytef*>(out.bytes.data())) * 8 - (z.data_type & 7);
        if (z.data_type & 64) {
            end = bit;
            break;
        }
        if (storedBlockAt(raw, bit))
            sound = false;
        lastBlock = bit;
    }
    const size_t produced = check.size() - z.avail_out;
    inflateEnd(&z);
    if (!sound || end < 0 || produced != text.size() || std::memcmp(check.data(), text.data(), text.size()) != 0)
        throw cannotCompress();
    if (final) {
        out.bits = qint64(written) * 8;
    } else {
        out.bytes[qsizetype(lastBlock >> 3)] = char(uchar(out.bytes[qsizetype(lastBlock >> 3)]) & ~(1u << (lastBlock & 7)));
        out.bits = end;
    }
    return out;
}

void BitJoiner::putBit(unsigned bit)
{
    held_ |= bit << heldBits_;
    ++bits_;
    if (++heldBits_ == 8) {
        current_.append(char(held_));
        held_ = 0;
        heldBits_ = 0;
    }
}

void BitJoiner::flushCurrent()
{
    if (!current_.isEmpty())
        pieces_.append(std::move(current_));
    current_ = QByteArray();
}

void BitJoiner::append(const char* data, qint64 from, qint64 to)
{
    const auto* d = reinterpret_cast<const uchar*>(data);
    while (from < to && (from & 7)) {
        putBit((d[from >> 3] >> (from & 7)) & 1);
        ++from;
    }
    const qint64 whole = (to - from) / 8;
    if (whole > 0) {
        const uchar* source = d + (from >> 3);
        if (heldBits_ == 0) {
            flushCurrent();
            pieces_.append(QByteArray::fromRawData(reinterpret_cast<const char*>(source), qsizetype(whole)));
        } else {
            // Every byte moves by the bits already held.
            const qsizetype at = current_.size();
            current_.resize(at + qsizetype(whole));
            auto* target = reinterpret_cast<uchar*>(current_.data() + at);
            unsigned held = held_;
            for (qint64 i = 0; i < whole; ++i) {
                held |= unsigned(source[i]) << heldBits_;
                target[i] = uchar(held);
                held >>= 8;
            }
            held_ = held;
        }
        from += whole * 8;
        bits_ += whole * 8;
    }
    while (from < to) {
        putBit((d[from >> 3] >> (from & 7)) & 1);
        ++from;
    }
}

QByteArrayList BitJoiner::finish()
{
    if (heldBits_ > 0) {
        current_.append(char(held_));
        held_ = 0;
        heldBits_ = 0;
    }
    flushCurrent();
    return std::move(pieces_);
}

QByteArray inflateStream(const QByteArrayList& stream, qint64 size)
{
    QByteArray text(qsizetype(size), Qt::Uninitialized);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        throw cannotCompress();
    z.next_out = reinterpret_cast<Bytef*>(text.data());
    z.avail_out = uInt(text.size());
    int status = Z_OK;
    for (const QByteArray& piece : stream) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        z.avail_in = uInt(piece.size());
        while (status == Z_OK && z.avail_in > 0)
            status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK)
            break;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END || z.avail_out != 0)
        throw writeRefused(QStringLiteral("工作表的压缩数据与记录的分段不符。"));
    return text;
}

} // namespace workbook::xlsx
