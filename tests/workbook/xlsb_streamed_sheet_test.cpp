// A large .xlsb sheet is read as a stream of records, inflated a piece at a time: a record cut by
// the end of a piece is completed from the next, and the cells read are those of the whole part.
#include "base/error.h"
#include "workbook/common/engine.h"
#include "workbook/xlsb/records.h"
#include "workbook/xlsb/xlsb_workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

using namespace workbook;

namespace {

struct CellList : CellSink {
    std::vector<std::tuple<int, int, QString>> cells;
    void cell(int row, int column, data::Value&& value) override { cells.emplace_back(row, column, value.toText()); }
};

std::vector<std::tuple<int, int, QString>> cellsOf(Workbook& book, int sheet)
{
    CellList list;
    book.readCells(sheet, list);
    return list.cells;
}

// Records of every header length: one- and two-byte types, bodies of 0 to 200 bytes.
std::string sampleRecords()
{
    std::string part;
    for (const int type : {0, 7, 127, 128, 145, 1024}) {
        for (const size_t size : {0, 1, 5, 127, 128, 200}) {
            xlsb::appendRecordHeader(part, type, size);
            for (size_t i = 0; i < size; ++i)
                part += char(type + i);
        }
    }
    return part;
}

std::vector<std::tuple<int, std::string, size_t, size_t>> recordsOf(xlsb::RecordStream& stream)
{
    std::vector<std::tuple<int, std::string, size_t, size_t>> out;
    xlsb::Record r;
    while (stream.next(r))
        out.emplace_back(r.type, std::string(r.body), r.begin, r.end);
    return out;
}

// Gives `part` out `step` bytes at a time.
xlsb::RecordStream::Fill piecesOf(const std::string& part, size_t step)
{
    return [&part, step, at = size_t(0)](char* into, qint64 most) mutable -> qint64 {
        const size_t n = std::min({step, size_t(most), part.size() - at});
        part.copy(into, n, at);
        at += n;
        return qint64(n);
    };
}

class StreamedFromOneMegabyte {
public:
    StreamedFromOneMegabyte() { xlsb::setHeldSheetCeiling(1024 * 1024); }
    ~StreamedFromOneMegabyte() { xlsb::setHeldSheetCeiling(0); }
};

} // namespace

TEST(XlsbStreamedSheet, RecordsCutAnywhereReadAsFromTheWholePart)
{
    const std::string part = sampleRecords();
    std::vector<std::tuple<int, std::string, size_t, size_t>> whole;
    xlsb::RecordCursor cursor(part);
    for (xlsb::Record r; cursor.next(r);)
        whole.emplace_back(r.type, std::string(r.body), r.begin, r.end);
    ASSERT_EQ(whole.size(), 36u);
    for (const size_t step : {1, 2, 3, 7, 129, 100000}) {
        SCOPED_TRACE(step);
        xlsb::RecordStream stream(piecesOf(part, step));
        EXPECT_EQ(recordsOf(stream), whole);
    }
}

TEST(XlsbStreamedSheet, APartEndingInsideARecordIsRefused)
{
    const std::string part = sampleRecords();
    std::string twoByteType;
    xlsb::appendRecordHeader(twoByteType, 1024, 3);
    // Cut inside the last body, inside a size, inside a two-byte type.
    for (const std::string& cut : {part.substr(0, part.size() - 1), part + twoByteType.substr(0, 2), part + twoByteType.substr(0, 1)}) {
        for (const size_t step : {1, 5, 100000}) {
            xlsb::RecordStream stream(piecesOf(cut, step));
            EXPECT_THROW(recordsOf(stream), base::Error) << cut.size() << " by " << step;
        }
    }
    const std::string empty;
    xlsb::RecordStream stream(piecesOf(empty, 1));
    EXPECT_TRUE(recordsOf(stream).empty());
}

// A sheet of 1.8 MB of records read as a stream from 1 MB on: its records cross the ends of the
// pieces inflated. It must give the cells it gives when held whole, before and after an edit.
TEST(XlsbStreamedSheet, ALargeSheetReadAsAStreamGivesTheCellsOfTheWholePart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xlsb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FIXTURES_DIR "/xlsb/kinds.xlsb"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    constexpr int kRows = 20000;
    {
        auto book = openXlsb(path);
        for (int r = 3; r < kRows; ++r) {
            const CellWrite row[] = {{0, data::Value::number(r)},
                                     {1, data::Value::text(QStringLiteral("第%1行").arg(r))},
                                     {2, data::Value::boolean(r % 2)},
                                     {3, data::Value::dateTime(40000 + r)}};
            book->writeCells(0, r, row);
        }
        book->save();
    }
    const auto held = cellsOf(*openXlsb(path), 0);
    ASSERT_GT(held.size(), size_t(4 * (kRows - 3)));

    const StreamedFromOneMegabyte streamed;
    auto book = openXlsb(path);
    EXPECT_EQ(cellsOf(*book, 0), held);
    const CellWrite edit[] = {{1, data::Value::text(QStringLiteral("改过"))}};
    book->writeCells(0, 15000, edit);
    auto edited = held;
    for (auto& [row, column, text] : edited)
        if (row == 15000 && column == 1)
            text = QStringLiteral("改过");
    EXPECT_EQ(cellsOf(*book, 0), edited);
    book->save();
    EXPECT_EQ(cellsOf(*openXlsb(path), 0), edited);
}
