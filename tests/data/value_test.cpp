#include "data/sql_values.h"
#include "data/value.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>

using data::Value;

TEST(ValueText, ReadsEachKindAsTheImportDoes)
{
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value::text(QStringLiteral("A'B")), "A'B"},
        {Value::number(42), "42"},
        {Value::number(-0.5), "-0.5"},
        {Value::number(0.1 + 0.2), "0.3"},
        {Value::number(123456789012345.0), "123456789012345"},
        {Value::number(1e15), "1E+15"},
        {Value::number(1e-5), "1E-05"},
        {Value::number(3.14159265358979), "3.14159265358979"},
        {Value::number(0.1), "0.1"},
        {Value::number(1e14), "100000000000000"},
        {Value::number(999999999999999.5), "1E+15"},
        {Value::number(123456.78901234567), "123456.789012346"},
        {Value::number(-1.2345678901234568e-07), "-1.23456789012346E-07"},
        {Value::number(1e100), "1E+100"},
        {Value::number(1.5e-300), "1.5E-300"},
        {Value::number(5e-324), "4.94065645841247E-324"},
        {Value::number(1.7976931348623157e308), "1.79769313486232E+308"},
        {Value::number(0.0001), "0.0001"},
        {Value::number(123456789012345678.0), "1.23456789012346E+17"},
        {Value::number(-1.5e-300), "-1.5E-300"},
        {Value::number(0), "0"},
        {Value::number(std::nan("")), "NaN"},
        {Value::number(-HUGE_VAL), "-INF"},
        {Value::integer(9007199254740993LL), "9007199254740993"},
        {Value::boolean(true), "True"},
        {Value::boolean(false), "False"},
        {Value::dateTime(46000), "2025-12-09"},
        {Value::dateTime(46000.5), "2025-12-09 12:00:00"},
        {Value::dateTime(46000 + 1.0 / 86400 * 0.4), "2025-12-09"},
        {Value::dateTime(1), "1899-12-31"},
        {Value::dateTime(-0.25), "1899-12-30 06:00:00"},
        {Value::dateTime(-1.75), "1899-12-29 18:00:00"},
        {Value::dateTime(46000 + 86399.6 / 86400), "2025-12-10"},
        {Value::dateTime(46000 + 3723.0 / 86400), "2025-12-09 01:02:03"},
        {Value::dateTime(-657434), "0100-01-01"},
        {Value::dateTime(2958465.5), "9999-12-31 12:00:00"},
        {Value::dateTime(2958466), "10000-01-01"},
        {Value::dateTime(4.0e6), "4000000"},
        {Value::dateTime(HUGE_VAL), "INF"},
        {Value::error(QStringLiteral("#N/A")), "#N/A"},
        {Value::binary(QByteArray("\x00\x1f\xff", 3)), "001FFF"},
        {Value::binary(QByteArray()), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.toText(), QString::fromUtf8(c.text)) << c.text;
}

TEST(ValueText, ParsesNumbersAndDatesStrictly)
{
    double d = 0;
    EXPECT_TRUE(data::parseNumber(QStringLiteral(" 12.5 "), &d));
    EXPECT_EQ(d, 12.5);
    for (const char* bad : {"", "12,5", "1.2.3", "abc", "12a", "0x10", "inf", "nan", ".", "+", "-", "1e", "1e+",
                            "e5", "+-1", "1 2", "1e400", "1e-400", "--1", "1.5e2.0"})
        EXPECT_FALSE(data::parseNumber(QString::fromLatin1(bad), &d)) << bad;
    EXPECT_FALSE(data::parseNumber(QStringLiteral("\uFF11"), &d)); // a full-width digit
    struct Number {
        const char* text;
        double value;
    } numbers[] = {
        {"+1", 1}, {"-.5", -0.5}, {"1.", 1}, {"1e5", 1e5}, {"1E+05", 1e5}, {"2.5e-3", 0.0025}, {"\t7\n", 7},
        {"0.1", 0.1}, {"123456789012345678", 123456789012345678.0}, {"-0", 0}, {"4e-320", 4e-320},
        {"1.7976931348623157e308", 1.7976931348623157e308}, {"0.30000000000000004", 0.30000000000000004},
    };
    for (const Number& n : numbers) {
        d = -1;
        EXPECT_TRUE(data::parseNumber(QString::fromLatin1(n.text), &d)) << n.text;
        EXPECT_EQ(d, n.value) << n.text;
    }
    EXPECT_TRUE(data::parseDateTime(QStringLiteral("2025-12-09 12:00:00"), &d));
    EXPECT_DOUBLE_EQ(d, 46000.5);
    EXPECT_TRUE(data::parseDateTime(QStringLiteral("2025/12/9"), &d));
    EXPECT_DOUBLE_EQ(d, 46000);
    for (const char* bad : {"2025-02-30", "2025-12-09 24:00", "09/12/2025", "2025-12", "2025-12-09 12:60",
                            "2025-12-09 12:00:60", "12025-01-01", "2025-12-09 12", "2025-12-09 12:00:00.1234",
                            "2025-123-09", "2025-12-09x", "2025-12-09 12:0", "2025-12-09 12:00:00.", "2025-0-1"})
        EXPECT_FALSE(data::parseDateTime(QString::fromLatin1(bad), &d)) << bad;
    struct Date {
        const char* text;
        double ole;
    } dates[] = {
        {" 2025.12.9T6:00 ", 46000.25},
        {"2025-12-09 12:00:00.5", 46000.5 + 0.5 / 86400},
        {"2025-12-09 12:00:00.05", 46000.5 + 0.05 / 86400},
        {"2025-12-09 00:00:01.250", 46000 + 1.25 / 86400},
        {"1899-12-30", 0},
        {"0100-01-01", -657434},
    };
    for (const Date& c : dates) {
        d = -1;
        EXPECT_TRUE(data::parseDateTime(QString::fromLatin1(c.text), &d)) << c.text;
        EXPECT_DOUBLE_EQ(d, c.ole) << c.text;
    }
}

// A value of bytes keeps every byte, and is no text even where its characters would match one.
TEST(ValueBytes, KeepsEveryByteAndStaysApartFromText)
{
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every.append(char(b));
    EXPECT_EQ(Value::binary(every).bytes(), every);
    EXPECT_TRUE(Value::binary(every) == Value::binary(every));
    EXPECT_FALSE(Value::binary("AB") == Value::text(QStringLiteral("AB")));
    EXPECT_FALSE(Value::binary("AB") == Value::binary("AC"));
    EXPECT_TRUE(Value::text(QStringLiteral("AB")).bytes().isEmpty());
}

// A server hands dates over as date/times, a SQLite file as the text they were written as; before
// 1899-12-30 the day counts back and the time of day still forwards, so that either reads back
// as the text the date was written from.
TEST(ValueDates, ReadFromADatabaseAsWritten)
{
    const struct Case {
        QVariant read;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2024, 1, 15), QTime(14, 30, 5)), "2024-01-15 14:30:05"},
        {QDateTime(QDate(1899, 12, 30), QTime(6, 0)), "1899-12-30 06:00:00"},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), "1899-12-29 06:00:00"},
        {QDateTime(QDate(1800, 3, 1), QTime(23, 59, 59)), "1800-03-01 23:59:59"},
        {QDate(1800, 3, 1), "1800-03-01"},
        {QStringLiteral("1899-12-29 06:00:00"), "1899-12-29 06:00:00"},
        {QStringLiteral("1800-03-01 23:59:59"), "1800-03-01 23:59:59"},
        {QStringLiteral("1899-12-30 06:00:00"), "1899-12-30 06:00:00"},
    };
    for (const Case& c : cases) {
        const Value v = data::fromVariant(c.read, data::FieldType::DateTime);
        EXPECT_EQ(v.kind(), data::ValueKind::DateTime) << c.text;
        EXPECT_EQ(v.toText(), QString::fromLatin1(c.text));
    }
}
