#include "workbook/common/cell_reference.h"

#include <algorithm>

namespace workbook {

QString columnLetters(int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters;
}

QString cellReference(int row, int column)
{
    return columnLetters(column) + QString::number(row + 1);
}

bool parseCellReference(QStringView text, int* row, int* column)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'$')
        ++i;
    qint64 col = 0;
    int letters = 0;
    for (; i < n && letters < 4; ++i, ++letters) {
        const char16_t ch = text[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            break;
        col = col * 26 + (ch - u'A' + 1);
    }
    if (letters == 0 || letters > 3)
        return false;
    if (i < n && text[i] == u'$')
        ++i;
    qint64 r = 0;
    int digits = 0;
    for (; i < n; ++i, ++digits) {
        if (!text[i].isDigit() || digits > 7)
            return false;
        r = r * 10 + (text[i].unicode() - u'0');
    }
    if (digits == 0 || r < 1 || r > kMaxRows || col > kMaxColumns)
        return false;
    *row = int(r - 1);
    *column = int(col - 1);
    return true;
}

bool parseRangeReference(QStringView text, CellRange* range)
{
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
