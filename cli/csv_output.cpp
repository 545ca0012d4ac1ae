#include "cli/csv_output.h"

#include <QChar>
#include <charconv>
#include <cstring>

namespace cli {
namespace {

constexpr size_t kBufferBytes = 1 << 16;

bool needsQuotes(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\n' || u == u'\r')
            return true;
    }
    return false;
}

// UTF-16 to UTF-8 as QString::toUtf8 writes it, half a surrogate pair as '?'; at most three
// bytes a unit. The quotes of a quoted field are doubled on the way.
char* putUtf8(char* out, QStringView text, bool doubleQuotes)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            *out++ = char(c);
            if (c == u'"' && doubleQuotes)
                *out++ = '"';
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else {
            *out++ = '?';
        }
    }
    return out;
}

} // namespace

CsvOutput::CsvOutput(std::FILE* file) : file_(file), buffer_(kBufferBytes) {}

char* CsvOutput::room(size_t bytes)
{
    if (buffer_.size() - used_ < bytes) {
        flush();
        if (buffer_.size() < bytes)
            buffer_.resize(bytes);
    }
    return buffer_.data() + used_;
}

void CsvOutput::separate()
{
    if (lineStarted_) {
        *room(1) = ',';
        ++used_;
    }
    lineStarted_ = true;
}

void CsvOutput::text(QStringView text)
{
    separate();
    const bool quoted = needsQuotes(text);
    // Six bytes a unit at most: three of UTF-8, doubled when it is a quote.
    char* const begin = room(size_t(text.size()) * 6 + 2);
    char* out = begin;
    if (quoted)
        *out++ = '"';
    out = putUtf8(out, text, quoted);
    if (quoted)
        *out++ = '"';
    used_ += size_t(out - begin);
}

void CsvOutput::value(const data::Value& value)
{
    char ascii[data::kNumberTextRoom];
    const char* end = nullptr;
    switch (value.kind()) {
    case data::ValueKind::Text:
    case data::ValueKind::Error: text(value.textValue()); return;
    case data::ValueKind::Integer: end = std::to_chars(ascii, ascii + sizeof ascii, value.toInteger()).ptr; break;
    case data::ValueKind::Float: end = data::writeNumber(value.toFloat(), ascii); break;
    case data::ValueKind::DateTime: end = data::writeOleDate(value.toFloat(), ascii); break;
    default: break;
    }
    if (!end) { // nulls, booleans and the dates of far years: their text is short or rare
        text(value.toText());
        return;
    }
    separate();
    const size_t n = size_t(end - ascii);
    std::memcpy(room(n), ascii, n);
    used_ += n;
}

void CsvOutput::endLine()
{
    char* out = room(2);
    out[0] = '\r';
    out[1] = '\n';
    used_ += 2;
    lineStarted_ = false;
}

bool CsvOutput::flush()
{
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_)
        failed_ = true;
    used_ = 0;
    return !failed_ && std::fflush(file_) == 0;
}

} // namespace cli
