// The same number cells read as the same dates, or the same numbers, through every engine: which
// number formats show dates, and what serials of both date systems read as.
#include "workbook/common/engine.h"
#include "workbook/common/excel_dates.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace workbook;

namespace {

struct Engine {
    const char* extension;
    std::unique_ptr<Workbook> (*open)(const QString&);
    // Its workbooks are written by make_date_cells.py, or else kept as fixtures that
    // make_xlsb_date_cells.js made from the tables below with SheetJS.
    bool written;
};
const Engine kEngines[] = {{".xlsx", openXlsx, true}, {".xls", openXls, true}, {".xlsb", openXlsb, false}};

// A cell: its number format ("id:N" for a built-in one, else a code), its number, and what
// it reads as.
struct DateCell {
    const char* format;
    const char* serial;
    const char* text;
};

const DateCell k1900[] = {
    {"id:14", "45000", "2023-03-15"},
    {"id:22", "45000.75", "2023-03-15 18:00:00"},
    // Excel's 29 February 1900 (serial 60) never was: the days before it are one day later
    // than the plain count, and the phantom day reads as 28 February.
    {"id:14", "61", "1900-03-01"},
    {"id:14", "60", "1900-02-28"},
    {"id:14", "59", "1900-02-28"},
    {"id:14", "1", "1900-01-01"},
    {"id:22", "1.25", "1900-01-01 06:00:00"},
    // Below 1: a time with no date, on the day zero of OLE dates.
    {"id:14", "0", "1899-12-30"},
    {"id:20", "0.5", "1899-12-30 12:00:00"},
    {"id:45", "0.000694444444444444", "1899-12-30 00:01:00"},
    // East Asian and Thai built-in formats.
    {"id:31", "45000", "2023-03-15"},
    {"id:32", "0.75", "1899-12-30 18:00:00"},
    {"id:57", "45000", "2023-03-15"},
    {"id:58", "45000", "2023-03-15"},
    {"id:71", "45000", "2023-03-15"},
    {"id:81", "45000", "2023-03-15"},
    {"id:2", "45000.5", "45000.5"},
    {"id:44", "45000", "45000"},
    // Codes: elapsed times, colours, literals, locales, sections.
    {"[h]:mm:ss", "1.5", "1900-01-01 12:00:00"},
    {"[ss]", "0.5", "1899-12-30 12:00:00"},
    {"[HH]", "1", "1900-01-01"},
    {"[Red]0.00", "45000", "45000"},
    {"\"day \"0", "45000", "45000"},
    {"0\\d", "45000", "45000"},
    {"yyyy\"年\"m\"月\"d\"日\"", "45000", "2023-03-15"},
    {"[$-804]yyyy年m月d日", "45000", "2023-03-15"},
    {"[DBNum1][$-804]General", "45000", "45000"},
    {"0.00;[Red]yyyy", "45000", "45000"},
    {"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", "45000", "45000"},
    {"mmm-yy", "45000", "2023-03-15"},
    {"h:mm AM/PM", "0.25", "1899-12-30 06:00:00"},
    {"上午/下午h\"时\"mm\"分\"", "0.75", "1899-12-30 18:00:00"},
    {"@", "45000", "45000"},
    {"General", "45000", "45000"},
};

const DateCell k1904[] = {
    {"id:14", "0", "1899-12-30"},
    {"id:22", "0.75", "1899-12-30 18:00:00"},
    {"id:14", "1", "1904-01-02"},
    {"id:22", "1.5", "1904-01-02 12:00:00"},
    {"id:14", "59", "1904-02-29"},
    {"id:14", "60", "1904-03-01"},
    {"id:14", "45000", "2027-03-16"},
    {"id:31", "45000", "2027-03-16"},
    {"[h]:mm", "1.5", "1904-01-02 12:00:00"},
    {"id:2", "45000", "45000"},
};

class CellTexts : public CellSink {
public:
    void cell(int row, int column, data::Value&& value) override { texts[{row, column}] = value.toText(); }
    std::map<std::pair<int, int>, QString> texts;
};

void writeWorkbook(const QString& path, const char* system, std::span<const DateCell> cells)
{
    QStringList args{QStringLiteral(FIXTURES_DIR "/make_date_cells.py"), path, QString::fromLatin1(system)};
    for (const DateCell& c : cells)
        args << QString::fromUtf8(c.format) << QString::fromLatin1(c.serial);
    QProcess python;
    python.start(QStringLiteral(VARNELO_PYTHON), args);
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// A workbook of the engine's kind holding `cells` under the "Value" heading (the fixture holds
// all of the system's table).
void makeWorkbook(const Engine& engine, const QString& path, const char* system, std::span<const DateCell> cells)
{
    if (engine.written) {
        writeWorkbook(path, system, cells);
        return;
    }
    const QString fixture = QStringLiteral(FIXTURES_DIR "/xlsb/dates%1%2").arg(QString::fromLatin1(system), engine.extension);
    ASSERT_TRUE(QFile::copy(fixture, path)) << fixture.toStdString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

std::map<std::pair<int, int>, QString> readSheet(const Engine& engine, const QString& path)
{
    CellTexts cells;
    engine.open(path)->readCells(0, cells);
    return cells.texts;
}

struct DateSystem {
    const char* name;
    std::span<const DateCell> cells;
};
const DateSystem kSystems[] = {{"1900", k1900}, {"1904", k1904}};

TEST(DateCells, EveryEngineReadsTheSameCellsAsTheSameDates)
{
    QTemporaryDir dir;
    for (const DateSystem& system : kSystems) {
        for (const Engine& engine : kEngines) {
            const QString path = dir.filePath(QStringLiteral("dates%1%2").arg(system.name, engine.extension));
            makeWorkbook(engine, path, system.name, system.cells);
            const auto texts = readSheet(engine, path);
            for (std::size_t i = 0; i < system.cells.size(); ++i) {
                const DateCell& c = system.cells[i];
                const auto it = texts.find({int(i) + 1, 0});
                EXPECT_EQ(it == texts.end() ? std::string() : it->second.toStdString(), c.text)
                    << engine.extension << " " << system.name << " format " << c.format << " serial " << c.serial
                    << (engine.written ? "" : " (is the fixture made from this table?)");
            }
        }
    }
}

// Dates written into a cell read back as themselves, times of day included, in both systems.
TEST(DateCells, EveryEngineReadsBackTheDatesItWrote)
{
    const double written[] = {0.5, 2.25, 61, 45000.75, 1463.5};
    const char* expected[] = {"1899-12-30 12:00:00", "1900-01-01 06:00:00", "1900-03-01", "2023-03-15 18:00:00",
                              "1904-01-02 12:00:00"};
    constexpr int kFirstRow = 100; // below every cell of the tables
    QTemporaryDir dir;
    for (const DateSystem& system : kSystems) {
        for (const Engine& engine : kEngines) {
            const QString path = dir.filePath(QStringLiteral("written%1%2").arg(system.name, engine.extension));
            makeWorkbook(engine, path, system.name, std::span<const DateCell>(system.cells.data(), 1));
            {
                auto book = engine.open(path);
                for (int i = 0; i < int(std::size(written)); ++i) {
                    const CellWrite w{0, data::Value::dateTime(written[i])};
                    book->writeCells(0, kFirstRow + i, std::span<const CellWrite>(&w, 1));
                }
                book->save();
            }
            const auto texts = readSheet(engine, path);
            for (int i = 0; i < int(std::size(written)); ++i) {
                const auto it = texts.find({kFirstRow + i, 0});
                EXPECT_EQ(it == texts.end() ? std::string() : it->second.toStdString(), expected[i])
                    << engine.extension << " " << system.name << " wrote " << written[i];
            }
        }
    }
}

// Which formats show a time and no date decides the style a date written into an unstyled
// cell takes: it must show the date.
TEST(DateFormats, TimesAreToldFromDates)
{
    const std::pair<const char*, FormatKind> codes[] = {
        {"h:mm AM/PM", FormatKind::Time},
        {"[h]:mm:ss", FormatKind::Time},
        {"mm:ss.0", FormatKind::Time},
        {"上午/下午h\"时\"mm\"分\"", FormatKind::Time},
        {"yyyy/m/d h:mm", FormatKind::Date},
        {"mmm", FormatKind::Date},
        {"d", FormatKind::Date},
        {"\"h\"0", FormatKind::Number},
    };
    for (const auto& [code, kind] : codes)
        EXPECT_EQ(formatCodeKind(QString::fromUtf8(code)), kind) << code;
    EXPECT_EQ(builtInFormatKind(21), FormatKind::Time);
    EXPECT_EQ(builtInFormatKind(22), FormatKind::Date);
    EXPECT_EQ(builtInFormatKind(33), FormatKind::Time);
    EXPECT_EQ(builtInFormatKind(31), FormatKind::Date);
    EXPECT_EQ(builtInFormatKind(79), FormatKind::Time);
    EXPECT_EQ(builtInFormatKind(49), FormatKind::Number);
}

} // namespace
