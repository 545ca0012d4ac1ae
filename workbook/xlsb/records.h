#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace workbook::xlsb {

// One record of a binary part: its type, its body, and where the whole record lies in the part.
struct Record {
    int type = 0;
    std::string_view body;
    std::string_view bytes; // the whole record, header and body
    size_t begin = 0;
    size_t end = 0;
};

// Walks the records of a binary part. A record's type and size are variable-length numbers
// (seven bits a byte, the high bit saying another byte follows).
class RecordCursor {
public:
    explicit RecordCursor(std::string_view part, size_t from = 0) : part_(part), at_(from) {}

    // The next record, or false at the end of the part. Raises base::Error for a record that
    // runs past the end.
    bool next(Record& record);
    size_t offset() const { return at_; }

private:
    std::string_view part_;
    size_t at_;
};

// The records of a binary part given a piece at a time, as it is inflated: a record cut by the
// end of a piece is completed from the next. Only the record being looked at and the rest of its
// piece are held, so memory does not follow the part's length.
class RecordStream {
public:
    // Puts up to `most` further bytes of the part into `into`; 0 at its end.
    using Fill = std::function<qint64(char* into, qint64 most)>;
    static constexpr qint64 kPieceBytes = 1024 * 1024;

    explicit RecordStream(Fill fill) : fill_(std::move(fill)) {}

    // As RecordCursor::next; the body stays valid until the next call, and the offsets count
    // from the part's start.
    bool next(Record& record);

private:
    // Whether `atLeast` bytes from the record begun could be had.
    bool more(size_t atLeast);

    Fill fill_;
    std::string buffer_;
    size_t at_ = 0;     // in buffer_
    size_t base_ = 0;   // where buffer_ begins in the part
    bool ended_ = false;
};

// Reads the little-endian fields of a record body in order. Raises base::Error for a field
// that runs past the body's end.
class BodyReader {
public:
    explicit BodyReader(std::string_view body) : body_(body) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int32_t i32() { return std::int32_t(u32()); }
    double f64();
    // A character count (4 bytes) and that many UTF-16 code units.
    QString wideString();
    // As wideString(), with 0xFFFFFFFF for no string at all (read as empty).
    QString nullableWideString();
    void skip(size_t bytes);
    size_t remaining() const { return body_.size() - at_; }
    size_t offset() const { return at_; }

private:
    const char* take(size_t bytes);

    std::string_view body_;
    size_t at_ = 0;
};

// Appends a record header (type and body size) in the part's variable-length form.
void appendRecordHeader(std::string& out, int type, size_t bodySize);

} // namespace workbook::xlsb
