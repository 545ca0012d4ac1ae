#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

namespace workbook::xlsx {

// The rows of a worksheet's text found from its tags alone, without reading any cell, in a text
// given whole or a piece at a time. In well-formed XML every '<' outside a comment, CDATA section
// or processing instruction opens a tag and no attribute value holds one, so the search may also
// start anywhere inside the data area. Offsets count from the start of the text fed.
class RowMarks {
public:
    struct Row {
        qint64 begin = 0; // '<' of the start tag
        qint64 end = -1;  // just after the element; -1 while it has not ended in the text fed
        int row = 0;      // 0-based
    };

    // `inData` for a text that starts inside the data area (sheetData), after its start tag.
    explicit RowMarks(bool inData = false) : inData_(inData) {}

    // Takes the next piece of the text.
    void feed(std::string_view piece);

    // The rows found so far; takeRows() hands them over and forgets them.
    const std::vector<Row>& rows() const { return rows_; }
    std::vector<Row> takeRows();

    qint64 dataTagEnd() const { return dataTagEnd_; } // just after <sheetData>, -1 when not met
    qint64 dataEnd() const { return dataEnd_; }       // '<' of </sheetData>, -1 when not met
    // False when the search cannot be trusted: a comment, CDATA or processing instruction in the
    // data area (they may hold a '<'), a self-closed data area, a document type, or rows whose
    // numbers do not rise.
    bool plain() const { return plain_; }

private:
    void startTag(std::string_view name, std::string_view attributes, bool selfClosing, qint64 begin, qint64 end);
    void endTag(std::string_view name, qint64 begin, qint64 end);

    std::string carry_; // markup that the last piece cut short
    qint64 carryAt_ = 0;
    bool inData_ = false;
    bool plain_ = true;
    bool rowOpen_ = false;
    int lastRow_ = -1;
    qint64 dataTagEnd_ = -1;
    qint64 dataEnd_ = -1;
    std::vector<Row> rows_;
};

} // namespace workbook::xlsx
