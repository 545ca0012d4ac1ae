/*
 * Tests the CSV writer that puts fields and lines into a C stdio file. A text is quoted only when
 * it holds a comma, double quote, LF or CR, with inner quotes doubled, and it is written as UTF-8.
 * Values are written as their text form, lines end in CRLF, output much larger than the writer's
 * buffer arrives whole, and flush reports a write that fails. Each test builds a writer on a file,
 * calls text, value and endLine, then flushes and reads the bytes back.
 */
#include "cli/csv_output.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using cli::CsvOutput;
using data::Value;

namespace {

// What the output wrote to a file, read back.
QByteArray written(const std::function<void(CsvOutput&)>& write)
{
    // tmpfile gives an anonymous read-write file, so the same handle can be written by the writer
    // and read back after rewinding.
    std::FILE* file = std::tmpfile();
    {
        // The writer lives in its own scope, so it is gone before the file is rewound and read.
        // Its flush result is checked while it still exists.
        CsvOutput out(file);
        write(out);
        EXPECT_TRUE(out.flush());
    }
    QByteArray bytes;
    std::rewind(file);
    char chunk[4096];
    // Reads 4096-byte chunks until fread returns 0, so output of any length comes back whole.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, qsizetype(n));
    std::fclose(file);
    return bytes;
}

// Builds a QString from raw UTF-16 code units, so a case can hold unpaired surrogates that a
// string literal could not.
QString utf16(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar*>(units.begin()), qsizetype(units.size()));
}

TEST(CsvOutput, TextsAreQuotedAsRfc4180HasItAndWrittenAsUtf8)
{
    // Semicolon and tab do not cause quoting; only comma, double quote, LF and CR do, as the cases
    // show.
    const struct {
        QString text;
        QByteArray field;
    } cases[] = {
        {QStringLiteral("plain"), "plain"},
        {QString(), ""},
        {QStringLiteral("a,b"), "\"a,b\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("line\nbreak"), "\"line\nbreak\""},
        {QStringLiteral("cr\ronly"), "\"cr\ronly\""},
        {QStringLiteral("semi;colon\ttab"), "semi;colon\ttab"},
        {QStringLiteral("商品 é"), "\xE5\x95\x86\xE5\x93\x81 \xC3\xA9"},
        {QStringLiteral("\U0001F600,"), "\"\xF0\x9F\x98\x80,\""},
        // Half a surrogate pair is written as QString::toUtf8 writes it.
        {utf16({0xD800, u'a', 0xDC00, 0xD83D}), "?a??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(written([&](CsvOutput& out) { out.text(c.text); out.endLine(); }), c.field + "\r\n");
        // For every text that needs no quoting, the expected field must be exactly what
        // QString::toUtf8 gives. This ties the writer's encoding to Qt's own, unpaired surrogates
        // included.
        if (!c.text.contains(u',') && !c.text.contains(u'"') && !c.text.contains(u'\n') && !c.text.contains(u'\r')) {
            EXPECT_EQ(c.field, c.text.toUtf8());
        }
    }
}

TEST(CsvOutput, ValuesAreWrittenAsTheyReadAsText)
{
    // A date-time number whose text form the test does not fix; the expected line takes it from
    // toText instead.
    const Value farDate = Value::dateTime(-700000); // before the year 1
    const Value values[] = {
        Value::number(1.5),        Value::number(1e15),     Value::number(-2.5e-7), Value::integer(-9007199254740993LL),
        Value::dateTime(46000.5),  Value::dateTime(46000),  farDate,                Value::boolean(true),
        Value(),                   Value::error(QStringLiteral("#N/A")),          Value::text(QStringLiteral("x,y")),
        Value::number(std::nan("")),
    };
    const QByteArray line = written([&](CsvOutput& out) {
        for (const Value& v : values)
            out.value(v);
        out.endLine();
    });
    // Each value appears as toText gives it. Numbers use a short form with an exponent, as in
    // 1E+15. An integer beyond 2^53 is written exactly. A day count with a fraction gives date and
    // time, a whole one the date alone. True reads as True, null as an empty field and an error as
    // its text. A text is quoted by the CSV rules, and NaN reads as NaN.
    EXPECT_EQ(line, "1.5,1E+15,-2.5E-07,-9007199254740993,2025-12-09 12:00:00,2025-12-09," + farDate.toText().toUtf8() +
                        ",True,,#N/A,\"x,y\",NaN\r\n");
}

TEST(CsvOutput, OutputLongerThanItsBufferGoesOutWhole)
{
    // 100000 copies of one character that takes three UTF-8 bytes, so this single field is 300000
    // bytes.
    const QString longText(100000, QChar(0x5546)); // longer than the buffer on its own
    const QByteArray bytes = written([&](CsvOutput& out) {
        for (int row = 0; row < 20000; ++row) {
            out.value(Value::integer(row));
            out.value(Value::number(row + 0.25));
            out.endLine();
        }
        out.text(longText);
        out.endLine();
    });
    // Splitting on LF leaves each line's CR at its end and one empty piece after the final
    // terminator. The 20000 row lines, the long text's line and that empty piece make 20002.
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 20002);
    EXPECT_EQ(lines[0], "0,0.25\r");
    EXPECT_EQ(lines[12345], "12345,12345.25\r");
    EXPECT_EQ(lines[20000], longText.toUtf8() + '\r');
    EXPECT_EQ(lines[20001], "");
}

TEST(CsvOutput, AWriteThatFailsIsReported)
{
    // On Linux /dev/full can be opened, but every write to it fails with ENOSPC, so flush must
    // report false.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    {
        CsvOutput out(full);
        out.text(QStringLiteral("anything"));
        out.endLine();
        EXPECT_FALSE(out.flush());
    }
    std::fclose(full);
}

} // namespace
