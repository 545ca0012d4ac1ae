#include "data/value.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace data {

Value Value::text(QString s)
{
    Value v;
    v.kind_ = ValueKind::Text;
    v.text_ = std::move(s);
    return v;
}

Value Value::integer(qint64 i)
{
    Value v;
    v.kind_ = ValueKind::Integer;
    v.i_ = i;
    return v;
}

Value Value::number(double d)
{
    Value v;
    v.kind_ = ValueKind::Float;
    v.d_ = d;
    return v;
}

Value Value::boolean(bool b)
{
    Value v;
    v.kind_ = ValueKind::Boolean;
    v.b_ = b;
    return v;
}

Value Value::dateTime(double oleDate)
{
    Value v;
    v.kind_ = ValueKind::DateTime;
    v.d_ = oleDate;
    return v;
}

Value Value::error(QString code)
{
    Value v;
    v.kind_ = ValueKind::Error;
    v.text_ = std::move(code);
    return v;
}

Value Value::binary(const QByteArray& bytes)
{
    Value v;
    v.kind_ = ValueKind::Binary;
    v.text_ = QString::fromLatin1(bytes);
    return v;
}

QString Value::toText() const
{
    switch (kind_) {
    case ValueKind::Null: return {};
    case ValueKind::Text:
    case ValueKind::Error: return text_;
    case ValueKind::Integer: return QString::number(i_);
    case ValueKind::Float: return formatNumber(d_);
    case ValueKind::Boolean: return b_ ? QStringLiteral("True") : QStringLiteral("False");
    case ValueKind::DateTime: return formatOleDate(d_);
    case ValueKind::Binary: return QString::fromLatin1(bytes().toHex().toUpper());
    }
    return {};
}

qint64 Value::toInteger() const
{
    switch (kind_) {
    case ValueKind::Integer: return i_;
    case ValueKind::Float:
    case ValueKind::DateTime: return std::isfinite(d_) ? static_cast<qint64>(std::llround(d_)) : 0;
    case ValueKind::Boolean: return b_ ? 1 : 0;
    case ValueKind::Text: {
        bool ok = false;
        const qint64 i = text_.trimmed().toLongLong(&ok);
        if (ok)
            return i;
        double d = 0;
        return parseNumber(text_, &d) ? static_cast<qint64>(std::llround(d)) : 0;
    }
    default: return 0;
    }
}

double Value::toFloat() const
{
    switch (kind_) {
    case ValueKind::Integer: return static_cast<double>(i_);
    case ValueKind::Float:
    case ValueKind::DateTime: return d_;
    case ValueKind::Boolean: return b_ ? 1.0 : 0.0;
    case ValueKind::Text: {
        double d = 0;
        return parseNumber(text_, &d) ? d : 0.0;
    }
    default: return 0.0;
    }
}

bool Value::toBool() const
{
    switch (kind_) {
    case ValueKind::Boolean: return b_;
    case ValueKind::Integer: return i_ != 0;
    case ValueKind::Float:
    case ValueKind::DateTime: return d_ != 0;
    case ValueKind::Text: return text_.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    default: return false;
    }
}

bool Value::operator==(const Value& other) const
{
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case ValueKind::Null: return true;
    case ValueKind::Text:
    case ValueKind::Error:
    case ValueKind::Binary: return text_ == other.text_;
    case ValueKind::Integer: return i_ == other.i_;
    case ValueKind::Boolean: return b_ == other.b_;
    default: return d_ == other.d_ || (std::isnan(d_) && std::isnan(other.d_));
    }
}

char* writeNumber(double d, char* out)
{
    const auto put = [&out](const char* text) {
        for (; *text; ++text)
            *out++ = *text;
        return out;
    };
    if (std::isnan(d))
        return put("NaN");
    if (std::isinf(d))
        return put(d > 0 ? "INF" : "-INF");
    if (d == 0)
        return put("0");
    // Fifteen significant digits in general notation, as printf's "%.15G" writes them: the
    // exponent with its sign and two digits at least ("1E+15", "1E-05"), as the general format
    // shows it.
    char* const begin = out;
    out = std::to_chars(out, out + kNumberTextRoom, d, std::chars_format::general, 15).ptr;
    std::replace(begin, out, 'e', 'E');
    return out;
}

QString formatNumber(double d)
{
    char text[kNumberTextRoom];
    return QString::fromLatin1(text, writeNumber(d, text) - text);
}

namespace {

constexpr qint64 msPerDay = 86400000;

// The day of an OLE date and the second of that day that its text shows.
struct DayAndSecond {
    QDate date;
    qint64 second;
};

DayAndSecond dayAndSecond(double oleDate)
{
    // Round to the millisecond, then to the second as the text shows seconds.
    const qint64 totalMs = static_cast<qint64>(std::llround(oleDate * msPerDay));
    qint64 days = totalMs / msPerDay;
    qint64 ms = totalMs % msPerDay;
    if (ms < 0) { // before 1899-12-30 the fraction still counts forwards within the day
        ms = -ms;
    }
    qint64 secs = (ms + 500) / 1000;
    if (secs >= 86400) {
        secs -= 86400;
        days += totalMs >= 0 ? 1 : -1;
    }
    return {oleEpoch.addDays(days), secs};
}

bool spelledAsNumber(double oleDate)
{
    return !std::isfinite(oleDate) || std::fabs(oleDate) > 3.0e6;
}

} // namespace

char* writeOleDate(double oleDate, char* out)
{
    if (spelledAsNumber(oleDate))
        return writeNumber(oleDate, out);
    const auto [date, secs] = dayAndSecond(oleDate);
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        return nullptr;
    // Written digit by digit: every date cell of an import is read as this text.
    const auto put = [&out](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[i] = static_cast<char>('0' + value % 10);
        out += digits;
    };
    put(year, 4);
    *out++ = '-';
    put(month, 2);
    *out++ = '-';
    put(day, 2);
    if (secs != 0) {
        *out++ = ' ';
        put(static_cast<int>(secs / 3600), 2);
        *out++ = ':';
        put(static_cast<int>(secs / 60 % 60), 2);
        *out++ = ':';
        put(static_cast<int>(secs % 60), 2);
    }
    return out;
}

QString formatOleDate(double oleDate)
{
    char ascii[kNumberTextRoom];
    if (const char* end = writeOleDate(oleDate, ascii))
        return QString::fromLatin1(ascii, end - ascii);
    const auto [date, secs] = dayAndSecond(oleDate);
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (secs != 0) {
        text += QStringLiteral(" %1:%2:%3")
                    .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                    .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
                    .arg(secs % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

namespace {

// Reads ASCII digits at `at`, at least `least` and at most `most` of them; -1 when fewer.
int readDigits(QStringView text, qsizetype& at, int least, int most)
{
    int value = 0, count = 0;
    while (count < most && at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9')) {
        value = value * 10 + (text[at].unicode() - '0');
        ++at;
        ++count;
    }
    return count >= least ? value : -1;
}

int countDigits(QStringView text, qsizetype& at)
{
    const qsizetype start = at;
    while (at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'))
        ++at;
    return static_cast<int>(at - start);
}

bool at(QStringView text, qsizetype i, char c)
{
    return i < text.size() && text[i] == QLatin1Char(c);
}

} // namespace

bool parseNumber(const QString& text, double* out)
{
    // [+-]digits[.digits] or [+-].digits, then an optional e[+-]digits, around blanks.
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (at(t, i, '+') || at(t, i, '-'))
        ++i;
    int digits = countDigits(t, i);
    if (at(t, i, '.')) {
        ++i;
        digits += countDigits(t, i);
    }
    if (digits == 0)
        return false;
    if (at(t, i, 'e') || at(t, i, 'E')) {
        ++i;
        if (at(t, i, '+') || at(t, i, '-'))
            ++i;
        if (countDigits(t, i) == 0)
            return false;
    }
    if (i != t.size())
        return false;
    // The checked text is ASCII: converted from bytes, which is several times quicker. Texts it
    // refuses (out of range) get the general conversion and its verdict.
    char bytes[64];
    if (t.size() < qsizetype(sizeof bytes)) {
        const qsizetype plus = at(t, 0, '+') ? 1 : 0;
        for (qsizetype k = plus; k < t.size(); ++k)
            bytes[k - plus] = static_cast<char>(t[k].unicode());
        double d = 0;
        const auto [end, error] = std::from_chars(bytes, bytes + (t.size() - plus), d);
        if (error == std::errc() && end == bytes + (t.size() - plus) && std::isfinite(d)) {
            *out = d;
            return true;
        }
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

bool parseDateTime(const QString& text, double* oleDate)
{
    // yyyy-M-d, with '-', '/' or '.' between, then optionally ' ' or 'T' and H:mm[:ss[.fff]].
    const QString t = text.trimmed();
    qsizetype i = 0;
    const auto separator = [&] {
        if (at(t, i, '-') || at(t, i, '/') || at(t, i, '.')) {
            ++i;
            return true;
        }
        return false;
    };
    const int year = readDigits(t, i, 4, 4);
    if (year < 0 || !separator())
        return false;
    const int month = readDigits(t, i, 1, 2);
    if (month < 0 || !separator())
        return false;
    const int day = readDigits(t, i, 1, 2);
    if (day < 0)
        return false;
    int h = 0, mi = 0, s = 0, ms = 0;
    if (at(t, i, ' ') || at(t, i, 'T')) {
        ++i;
        h = readDigits(t, i, 1, 2);
        if (h < 0 || !at(t, i, ':'))
            return false;
        ++i;
        mi = readDigits(t, i, 2, 2);
        if (mi < 0)
            return false;
        if (at(t, i, ':')) {
            ++i;
            s = readDigits(t, i, 2, 2);
            if (s < 0)
                return false;
            if (at(t, i, '.')) {
                ++i;
                const qsizetype start = i;
                ms = readDigits(t, i, 1, 3);
                if (ms < 0)
                    return false;
                for (qsizetype n = i - start; n < 3; ++n) // ".5" is 500 ms
                    ms *= 10;
            }
        }
    }
    if (i != t.size())
        return false;
    const QDate date(year, month, day);
    if (!date.isValid() || h > 23 || mi > 59 || s > 59)
        return false;
    const double days = static_cast<double>(oleEpoch.daysTo(date));
    const double fraction = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / msPerDay;
    // Before 1899-12-30 the days count back and the time of day still forwards.
    *oleDate = days < 0 ? days - fraction : days + fraction;
    return true;
}

} // namespace data
