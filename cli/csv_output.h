#pragma once

#include "data/value.h"

#include <QStringView>
#include <cstdio>
#include <vector>

namespace cli {

// CSV as RFC 4180 has it, in UTF-8 with CR LF line ends, written to a file through a buffer of
// its own: a table of millions of values goes out without a string made for each of them.
class CsvOutput {
public:
    explicit CsvOutput(std::FILE* file);
    ~CsvOutput() { flush(); } // what was written before an error still goes out
    CsvOutput(const CsvOutput&) = delete;
    CsvOutput& operator=(const CsvOutput&) = delete;

    // A field of text: quoted when it holds a comma, a quote or a line break, its quotes doubled.
    void text(QStringView text);
    // A field of a value read as text, as data::Value::toText spells it.
    void value(const data::Value& value);
    void endLine();
    // Hands what is buffered to the file; false when the file took less than all of it.
    bool flush();

private:
    // Room for `bytes` more at the end of the buffer.
    char* room(size_t bytes);
    void separate();

    std::FILE* file_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    bool lineStarted_ = false;
    bool failed_ = false;
};

} // namespace cli
