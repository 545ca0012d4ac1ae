#include "workbook/xlsx/deflate_index.h"

#include "workbook/common/messages.h"
#include "workbook/xlsx/row_marks.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

namespace workbook::xlsx {
namespace {

// Text inflated at a time while the stream is walked.
constexpr size_t kOutPiece = 256 * 1024;

struct Inflater {
    z_stream z{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&z, -15) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&z);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

base::Error mismatch() { return writeRefused(QStringLiteral("工作表的压缩数据与记录的分段不符。")); }

} // namespace

bool storedBlockAt(std::string_view raw, qint64 bit)
{
    const auto bitAt = [&](qint64 b) { return (uchar(raw[size_t(b >> 3)]) >> (b & 7)) & 1; };
    if (bit < 0 || (bit + 2) >> 3 >= qint64(raw.size()))
        return true; // no header there: taken as the case that cannot be moved
    return bitAt(bit + 1) == 0 && bitAt(bit + 2) == 0;
}

std::optional<DeflateIndex> DeflateIndex::build(std::string_view raw, const std::atomic<bool>& stop)
{
    Inflater inflater;
    if (!inflater.ready || raw.empty() || storedBlockAt(raw, 0))
        return std::nullopt;
    z_stream& z = inflater.z;
    const auto* in = reinterpret_cast<const Bytef*>(raw.data());
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(raw.size());
    // The last window of text stays at the front of the buffer when it is emptied.
    std::vector<char> out(size_t(kWindow) + kOutPiece);
    size_t have = 0;
    qint64 total = 0;
    quint32 crc = 0;
    RowMarks marks;
    DeflateIndex index;
    index.points.push_back(Point{});
    index.chunks.push_back(Chunk{});
    for (;;) {
        if (stop.load(std::memory_order_relaxed))
            return std::nullopt;
        if (have == out.size()) {
            std::memmove(out.data(), out.data() + have - size_t(kWindow), size_t(kWindow));
            have = size_t(kWindow);
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        z.avail_out = uInt(out.size() - have);
        const int status = ::inflate(&z, Z_BLOCK);
        if (status != Z_OK && status != Z_STREAM_END)
            return std::nullopt;
        const size_t produced = out.size() - have - z.avail_out;
        if (produced > 0) {
            const std::string_view text(out.data() + have, produced);
            crc = quint32(libdeflate_crc32(crc, text.data(), text.size()));
            marks.feed(text);
            for (const RowMarks::Row& r : marks.takeRows()) {
                // A start tag cut by the end of the last piece began in the chunk before.
                Chunk& owner = r.begin >= index.points.back().text || index.chunks.size() < 2
                                   ? index.chunks.back()
                                   : index.chunks[index.chunks.size() - 2];
                if (owner.firstRow < 0)
                    owner.firstRow = r.row;
            }
            have += produced;
            total += qint64(produced);
        }
        if (status == Z_STREAM_END)
            break;
        if (produced == 0 && z.avail_in == 0)
            return std::nullopt; // the stream ends before its last block does
        if (!(z.data_type & 128) || (z.data_type & 64))
            continue;
        // Between two blocks, the last not yet begun.
        const qint64 bit = qint64(z.next_in - in) * 8 - (z.data_type & 7);
        if (storedBlockAt(raw, bit))
            return std::nullopt;
        if (total - index.points.back().text < kSpacing)
            continue;
        index.chunks.back().length = total - index.points.back().text;
        index.chunks.back().crc = crc;
        crc = 0;
        const size_t window = size_t(std::min<qint64>(kWindow, total));
        index.points.push_back(Point{bit, total, QByteArray(out.data() + have - window, qsizetype(window))});
        index.chunks.push_back(Chunk{});
    }
    index.chunks.back().length = total - index.points.back().text;
    index.chunks.back().crc = crc;
    index.dataTagEnd = marks.dataTagEnd();
    index.dataEnd = marks.dataEnd();
    if (!marks.plain() || index.dataTagEnd < 0 || index.dataEnd < 0)
        return std::nullopt;
    return index;
}

QByteArray DeflateIndex::inflate(std::string_view raw, size_t first, size_t end) const
{
    if (first >= end || end > chunks.size())
        throw mismatch();
    const Point& from = points[first];
    QByteArray out(qsizetype(textOf(first, end)), Qt::Uninitialized);
    Inflater inflater;
    if (!inflater.ready)
        throw writeRefused(QStringLiteral("内存不足。"));
    z_stream& z = inflater.z;
    size_t byte = size_t(from.bit >> 3);
    const int used = int(from.bit & 7);
    if (byte >= raw.size())
        throw mismatch();
    if (used > 0) {
        // The point falls inside a byte: its remaining bits go in first.
        inflatePrime(&z, 8 - used, uchar(raw[byte]) >> used);
        ++byte;
    }
    if (!from.window.isEmpty())
        inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(from.window.constData()), uInt(from.window.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data() + byte));
    z.avail_in = uInt(raw.size() - byte);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    while (z.avail_out > 0) {
        const int status = ::inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK)
            throw mismatch();
    }
    uLong expected = crc32(0, nullptr, 0);
    for (size_t i = first; i < end; ++i)
        expected = crc32_combine(expected, chunks[i].crc, z_off_t(chunks[i].length));
    if (z.avail_out != 0 || libdeflate_crc32(0, out.constData(), size_t(out.size())) != quint32(expected))
        throw mismatch();
    return out;
}

qint64 DeflateIndex::textOf(size_t first, size_t end) const
{
    qint64 total = 0;
    for (size_t i = first; i < end; ++i)
        total += chunks[i].length;
    return total;
}

qint64 DeflateIndex::size() const { return textOf(0, chunks.size()); }

quint32 DeflateIndex::crc() const
{
    uLong crc = crc32(0, nullptr, 0);
    for (const Chunk& c : chunks)
        crc = crc32_combine(crc, c.crc, z_off_t(c.length));
    return quint32(crc);
}

} // namespace workbook::xlsx
