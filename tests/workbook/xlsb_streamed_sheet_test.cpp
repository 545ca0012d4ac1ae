// A large .xlsb sheet is read as a stream of records, inflated a piece at a time: a record cut by
// the end of a piece is completed from the next, and the cells read are those of the whole part.
#include "independent_readers.h"

#include "base/error.h"
#include "workbook/common/cell_reference.h"
#include "workbook/common/engine.h"
#include "workbook/xlsb/records.h"
#include "workbook/xlsb/xlsb_workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <span>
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

constexpr int kRows = 20000; // about 2 MB of sheet records
constexpr int kGap = 12345;  // a row left out

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The fixture of every cell kind grown to kRows rows of four columns, row kGap left out, and a
// fifth column of dates in its first rows only.
const QString& largeWorkbook()
{
    static const QTemporaryDir dir;
    static const QString path = [] {
        const QString made = dir.filePath(QStringLiteral("large.xlsb"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(FIXTURES_DIR "/xlsb/kinds.xlsb"), made));
        QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner);
        auto book = openXlsb(made);
        for (int r = 3; r < kRows; ++r) {
            if (r == kGap)
                continue;
            const CellWrite row[] = {{0, data::Value::number(r)},
                                     {1, data::Value::text(QStringLiteral("第%1行").arg(r))},
                                     {2, data::Value::boolean(r % 2)},
                                     {3, data::Value::dateTime(40000 + r)},
                                     {4, data::Value::dateTime(30000 + r)}};
            book->writeCells(0, r, std::span(row, r < 10 ? 5 : 4));
        }
        book->save();
        return made;
    }();
    return path;
}

QString copyOfLarge(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(largeWorkbook(), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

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
    const QString path = copyOfLarge(dir, QStringLiteral("large.xlsb"));
    const auto held = cellsOf(*openXlsb(path), 0);
    ASSERT_GT(held.size(), size_t(4 * (kRows - 4)));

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

// Edits of a sheet too long to be held are made in passes over its records. Every session must
// leave the file as the same edits made on the held part leave it, part for part.
TEST(XlsbStreamedSheet, EditsInPassesLeaveTheFileAWholePartEditLeaves)
{
    const CellWrite updated[] = {{1, data::Value::text(QStringLiteral("改过"))}, {2, data::Value()}};
    const CellWrite inserted[] = {{3, data::Value::dateTime(45000)}, {0, data::Value::number(7)}};
    // Column 4 has cells in the first rows only: the new one takes their style from far above.
    const CellWrite appended[] = {{4, data::Value::number(1.5)}, {9, data::Value::boolean(true)}};
    const CellWrite first[] = {{0, data::Value::text(QStringLiteral("头"))}};
    struct Edit {
        int row;
        std::span<const CellWrite> cells; // none: the row is deleted
    };
    // Each session a list of saves, each save a list of edits.
    const std::vector<std::vector<std::vector<Edit>>> sessions = {
        {{{15000, updated}}},
        {{{kGap, inserted}, {kRows + 5, appended}}, {{15000, updated}, {5000, {}}, {kRows + 5, first}}},
        {{{0, first}, {kRows - 1, updated}, {kGap, inserted}}},
        {{{kGap, {}}, {kRows - 1, {}}}, {{3, {}}, {kRows + 5, appended}, {7000, {}}, {kRows + 3, {}}}},
    };
    QTemporaryDir dir;
    for (size_t i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(i);
        const QString held = copyOfLarge(dir, QStringLiteral("held%1.xlsb").arg(i));
        const QString streamed = copyOfLarge(dir, QStringLiteral("streamed%1.xlsb").arg(i));
        for (const auto& saves : sessions[i]) {
            for (const QString& path : {held, streamed}) {
                const std::optional<StreamedFromOneMegabyte> longSheets =
                    path == streamed ? std::make_optional<StreamedFromOneMegabyte>() : std::nullopt;
                auto book = openXlsb(path);
                for (const Edit& e : saves) {
                    if (e.cells.empty())
                        book->deleteRow(0, e.row);
                    else
                        book->writeCells(0, e.row, e.cells);
                }
                book->save();
            }
            EXPECT_EQ(readers::changedEntries(held, streamed).toStdString(), "");
        }
        EXPECT_NE(readers::changedEntries(largeWorkbook(), streamed), QString());
    }
}

TEST(XlsbStreamedSheet, AFailedOrUnsavableEditInPassesChangesNothing)
{
    QTemporaryDir dir;
    const QString path = copyOfLarge(dir, QStringLiteral("large.xlsb"));
    const QByteArray before = fileBytes(path);
    const StreamedFromOneMegabyte streamed;
    auto book = openXlsb(path);
    const CellWrite outside[] = {{0, data::Value::number(1)}, {kMaxColumns, data::Value::number(2)}};
    EXPECT_THROW(book->writeCells(0, 100, outside), base::Error);
    book->save();
    EXPECT_EQ(fileBytes(path), before);

    const CellWrite edit[] = {{0, data::Value::number(1)}};
    book->writeCells(0, 100, edit);
    book->revert();
    book->save();
    EXPECT_EQ(fileBytes(path), before);

    book->writeCells(0, 100, edit);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    }
    const QByteArray theirs = fileBytes(path);
    try {
        book->save();
        ADD_FAILURE() << "saved over a file changed by another program";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.kind(), base::ErrorKind::ChangedOnDisk);
    }
    EXPECT_EQ(fileBytes(path), theirs);
}
