/*
 * Reads and writes the records of binary workbook parts, where each record is a variable-length
 * type and size followed by its body. RecordCursor walks a part that is wholly in memory.
 * RecordStream walks the same records through a buffer refilled by its fill callback, keeping the
 * record being read at the buffer's front. BodyReader then reads a record's little-endian fields,
 * and appendRecordHeader writes the header form that readHeader decodes. Every read that runs
 * short raises the error made by truncated().
 */
#include "workbook/xlsb/records.h"

#include "base/error.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace workbook::xlsb {
namespace {

base::Error truncated() { return base::Error(QStringLiteral("记录不完整。")); }

// A record's header: its type and body size, each a variable-length number.
struct Header {
    int type = 0;
    size_t size = 0;
    size_t length = 0; // bytes of the header itself
};

// The header at `at`, or nothing when the bytes end inside it.
std::optional<Header> readHeader(std::string_view bytes, size_t at)
{
    const size_t begin = at;
    auto byte = [&](unsigned& b) {
        if (at >= bytes.size())
            return false;
        b = static_cast<unsigned char>(bytes[at++]);
        return true;
    };
    // The type takes at most two bytes, the size at most four.
    unsigned type = 0, b = 0;
    if (!byte(type))
        return std::nullopt;
    // Only the first type byte's high bit is tested; for example, bytes 0x91 0x03 give 17 | (3 <<
    // 7) = 401.
    if (type & 0x80) {
        if (!byte(b))
            return std::nullopt;
        type = (type & 0x7F) | ((b & 0x7F) << 7);
    }
    size_t size = 0;
    // Four bytes at most, 28 bits; a fourth byte with its high bit set still ends the size.
    for (int shift = 0; shift < 28; shift += 7) {
        if (!byte(b))
            return std::nullopt;
        size |= size_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return Header{int(type), size, at - begin};
}

} // namespace

bool RecordCursor::next(Record& record)
{
    if (at_ >= part_.size())
        return false;
    const std::optional<Header> header = readHeader(part_, at_);
    // readHeader succeeding means at_ + length fits in the part, so this subtraction cannot wrap.
    if (!header || header->size > part_.size() - at_ - header->length)
        throw truncated();
    record.type = header->type;
    record.begin = at_;
    at_ += header->length;
    record.body = part_.substr(at_, header->size);
    at_ += header->size;
    record.end = at_;
    record.bytes = part_.substr(record.begin, record.end - record.begin);
    return true;
}

bool RecordStream::more(size_t atLeast)
{
    if (ended_)
        return false;
    // What was looked at goes; the record begun stays at the front.
    buffer_.erase(0, at_);
    base_ += at_;
    at_ = 0;
    // Fills at least a whole piece even when fewer bytes are asked for, so that small records do
    // not each cost a fill.
    const size_t want = std::max<size_t>(atLeast, size_t(kPieceBytes));
    while (buffer_.size() < want) {
        const size_t before = buffer_.size();
        buffer_.resize(before + size_t(kPieceBytes));
        const qint64 n = fill_(buffer_.data() + before, kPieceBytes);
        // Shrinks back to what fill_ gave; a result of zero or below marks the part's end.
        buffer_.resize(before + size_t(std::max<qint64>(n, 0)));
        if (n <= 0) {
            ended_ = true;
            break;
        }
    }
    return buffer_.size() >= atLeast;
}

bool RecordStream::next(Record& record)
{
    std::string_view bytes(buffer_);
    std::optional<Header> header = readHeader(bytes, at_);
    // A header needs at most six bytes.
    if (!header && !more(6) && buffer_.size() == at_)
        return false;
    // more() erased the front of the buffer and reset at_, so the header is read again from fresh
    // views.
    bytes = buffer_;
    header = readHeader(bytes, at_);
    if (!header)
        throw truncated();
    const size_t whole = header->length + header->size;
    if (whole > bytes.size() - at_) {
        if (!more(whole))
            throw truncated();
        bytes = buffer_;
    }
    record.type = header->type;
    record.begin = base_ + at_;
    // These views point into buffer_, so they last only until the next call.
    record.body = bytes.substr(at_ + header->length, header->size);
    record.bytes = bytes.substr(at_, whole);
    at_ += whole;
    record.end = base_ + at_;
    return true;
}

const char* BodyReader::take(size_t bytes)
{
    if (bytes > body_.size() - at_)
        throw truncated();
    const char* p = body_.data() + at_;
    at_ += bytes;
    return p;
}

std::uint8_t BodyReader::u8() { return static_cast<std::uint8_t>(*take(1)); }

std::uint16_t BodyReader::u16()
{
    const auto* p = reinterpret_cast<const unsigned char*>(take(2));
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t BodyReader::u32()
{
    const auto* p = reinterpret_cast<const unsigned char*>(take(4));
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

double BodyReader::f64()
{
    const char* p = take(8);
    std::uint64_t bits = 0;
    // Built from p[7] down, so p[0] becomes the lowest byte.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(p[i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

QString BodyReader::wideString()
{
    const std::uint32_t count = u32();
    // Checked against half of what remains before multiplying, so a huge count cannot overflow.
    if (count > remaining() / 2)
        throw truncated();
    const char* p = take(size_t(count) * 2);
    QString s(qsizetype(count), Qt::Uninitialized);
    for (std::uint32_t i = 0; i < count; ++i)
        s[i] = QChar(char16_t(static_cast<unsigned char>(p[2 * i]) | (static_cast<unsigned char>(p[2 * i + 1]) << 8)));
    return s;
}

QString BodyReader::nullableWideString()
{
    if (remaining() >= 4 && std::memcmp(body_.data() + at_, "\xFF\xFF\xFF\xFF", 4) == 0) {
        at_ += 4;
        return QString();
    }
    return wideString();
}

void BodyReader::skip(size_t bytes) { take(bytes); }

void appendRecordHeader(std::string& out, int type, size_t bodySize)
{
    // For example, type 401 becomes 0x91 0x03 and size 300 becomes 0xAC 0x02; the do-while writes
    // a size of 0 as a single 0x00.
    if (type < 0x80) {
        out += char(type);
    } else {
        out += char((type & 0x7F) | 0x80);
        out += char((type >> 7) & 0x7F);
    }
    do {
        unsigned char b = bodySize & 0x7F;
        bodySize >>= 7;
        if (bodySize)
            b |= 0x80;
        out += char(b);
    } while (bodySize);
}

} // namespace workbook::xlsb
