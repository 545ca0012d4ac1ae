/*
 * Converts between 0-based row and column numbers and A1-style cell references. Column letters are
 * written in bijective base 26, and the row follows 1-based. One parser serves two forms: the
 * strict one for a cell's own address in the sheet's XML (upper case, no '$') and the lenient one
 * for references written in names or formulas. Range parsing builds on the lenient form and orders
 * the corners top-left to bottom-right.
 */
#include "workbook/common/cell_reference.h"

#include <algorithm>

namespace workbook {

QString columnLetters(int column)
{
    QString letters;
    // c runs 1-based; column 27 gives c = 28: (28 - 1) % 26 = 1 is 'B', then c = 1 gives 'A', so
    // "AB". A negative column gives an empty string.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters;
}

QString cellReference(int row, int column)
{
    // Row 0, column 0 gives "A1".
    return columnLetters(column) + QString::number(row + 1);
}

namespace {

// Letters, then digits. A reference as a worksheet gives a cell's own address is upper case
// and plain; one written in a name or formula may also be lower case and carry '$' marks.
template <typename Char>
bool parseReference(const Char* text, qsizetype size, bool written, int* row, int* column)
{
    qsizetype i = 0;
    // A '$' is taken only in the written form, at most once before the letters and once before the
    // digits.
    if (written && i < size && text[i] == '$')
        ++i;
    int col = 0;
    int letters = 0;
    // Reading up to a fourth letter lets a four-letter run be refused below without overflowing
    // col; "AB" gives 1 * 26 + 2 = 28, column 27.
    for (; i < size && letters < 4; ++i, ++letters) {
        char16_t ch = char16_t(text[i]);
        if (written && ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - u'a' + u'A');
        if (ch < u'A' || ch > u'Z')
            break;
        col = col * 26 + (ch - u'A' + 1);
    }
    if (letters == 0 || letters > 3 || col > kMaxColumns)
        return false;
    if (written && i < size && text[i] == '$')
        ++i;
    int r = 0;
    const qsizetype digitsBegin = i;
    for (; i < size; ++i) {
        // Anything but digits after the letters refuses the whole text, and an eighth digit is
        // refused, which keeps r well within int.
        if (text[i] < '0' || text[i] > '9' || i - digitsBegin >= 7)
            return false;
        r = r * 10 + (text[i] - '0');
    }
    // No digits, or row "0" as in "A0", is refused; on any refusal the outputs are left untouched.
    if (i == digitsBegin || r < 1 || r > kMaxRows)
        return false;
    *row = r - 1;
    *column = col - 1;
    return true;
}

} // namespace

bool parseCellAddress(std::string_view text, int* row, int* column)
{
    return parseReference(text.data(), qsizetype(text.size()), false, row, column);
}

bool parseCellReference(QStringView text, int* row, int* column)
{
    // The written form: lower case and '$' marks are accepted.
    return parseReference(text.utf16(), text.size(), true, row, column);
}

bool parseRangeReference(QStringView text, CellRange* range)
{
    // "B2:A1" gives rows 0 to 1 and columns 0 to 1; a second colon fails in the row digits of the
    // right half.
    const qsizetype colon = text.indexOf(u':');
    int r1, c1, r2, c2;
    if (colon < 0) {
        if (!parseCellReference(text, &r1, &c1))
            return false;
        *range = CellRange{r1, c1, r1, c1};
        return true;
    }
    if (!parseCellReference(text.left(colon), &r1, &c1) || !parseCellReference(text.mid(colon + 1), &r2, &c2))
        return false;
    *range = CellRange{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    return true;
}

} // namespace workbook
