#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>

namespace data {

enum class ValueKind : std::uint8_t { Null, Text, Integer, Float, Boolean, DateTime, Error, Binary };

// One cell of a row: a database column value or a workbook cell, each keeping its own type.
// Date/times are held as OLE automation dates: days since 1899-12-30, the time as the fraction.
class Value {
public:
    Value() = default;

    static Value text(QString s);
    static Value integer(qint64 i);
    static Value number(double d);
    static Value boolean(bool b);
    static Value dateTime(double oleDate);
    static Value error(QString code); // a workbook error cell such as "#N/A"
    static Value binary(const QByteArray& bytes); // a database column of bytes (blob)

    ValueKind kind() const { return kind_; }
    bool isNull() const { return kind_ == ValueKind::Null; }
    bool isNumeric() const
    {
        return kind_ == ValueKind::Integer || kind_ == ValueKind::Float || kind_ == ValueKind::DateTime;
    }

    // Read-as-text: text unchanged; numbers in general notation (15 significant digits, '.');
    // dates "yyyy-MM-dd" plus " HH:mm:ss" unless midnight; booleans "True"/"False"; null "";
    // bytes in hexadecimal.
    QString toText() const;
    qint64 toInteger() const;   // null and text that is no number read as 0
    double toFloat() const;     // likewise
    bool toBool() const;

    // The stored text of a Text or Error value; a Binary value's are its bytes().
    const QString& textValue() const { return text_; }
    // The bytes of a Binary value (empty for the other kinds).
    QByteArray bytes() const { return kind_ == ValueKind::Binary ? text_.toLatin1() : QByteArray(); }

    bool operator==(const Value& other) const;

private:
    ValueKind kind_ = ValueKind::Null;
    union {
        qint64 i_;
        double d_ = 0;
        bool b_;
    };
    // Text and Error: the text. Binary: the bytes, one character each, which Latin-1 maps to
    // themselves: a value of bytes costs the other kinds no room.
    QString text_;
};

// Day 0 of an OLE automation date.
inline const QDate oleEpoch(1899, 12, 30);

// Number and date texts shared by every reader and writer.
QString formatNumber(double d);                  // general notation, 15 significant digits
QString formatOleDate(double oleDate);           // "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"
// The same texts as ASCII at `out`, which has room for kNumberTextRoom characters, for writers
// of many values that need no string for each; they return the end of what they wrote.
// writeOleDate writes nothing and returns nullptr for a date of a year before 1 or after 9999,
// which only formatOleDate spells.
constexpr int kNumberTextRoom = 32;
char* writeNumber(double d, char* out);
char* writeOleDate(double oleDate, char* out);
bool parseNumber(const QString& text, double* out);        // plain decimal notation, '.' separator
bool parseDateTime(const QString& text, double* oleDate);  // the forms formatOleDate writes, and a few common ones

} // namespace data
