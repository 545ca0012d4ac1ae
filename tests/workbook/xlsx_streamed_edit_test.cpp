// A sheet read as a stream is edited in stretches of its text, the rest of its compressed part
// taken over from the file as it is. Every session of edits must leave the sheet's text exactly
// as the same edits made on the whole text leave it, and every other part as it was. The sheets
// here are read as a stream from 1 MB of text on, so that they need not be 64 MB long.
#include "independent_readers.h"

#include "workbook/common/engine.h"
#include "workbook/common/sheet_source.h"
#include "workbook/common/table_naming.h"
#include "workbook/xlsx/sheet_editor.h"
#include "workbook/xlsx/xlsx_workbook.h"
#include "workbook/xlsx/zip_package.h"
#include "workbook/xlsx/zip_writer.h"

#include "base/error.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace workbook;

namespace {

constexpr int kRows = 60000; // about 5.5 MB of sheet text: several stretches
const char* const kSheetPart = "xl/worksheets/sheet1.xml";

const QString& tallWorkbook()
{
    static const QTemporaryDir dir;
    static const QString path = [] {
        const QString made = dir.filePath(QStringLiteral("tall.xlsx"));
        QProcess python;
        python.start(QStringLiteral(VARNELO_PYTHON),
                     {QStringLiteral(FIXTURES_DIR "/make_xlsx_tall.py"), made, QString::number(kRows)});
        python.waitForFinished(300000);
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return made;
    }();
    return path;
}

class StreamedFromOneMegabyte {
public:
    StreamedFromOneMegabyte() { xlsx::setHeldSheetCeiling(1024 * 1024); }
    ~StreamedFromOneMegabyte() { xlsx::setHeldSheetCeiling(0); }
};

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QString copyOfTall(const QTemporaryDir& dir, const QString& name, void (*prepare)(QByteArray&) = nullptr)
{
    const QString path = dir.filePath(name);
    if (prepare) {
        const QByteArray original = contentOf(tallWorkbook());
        const xlsx::ZipPackage zip(path, original);
        QByteArray text = zip.read(kSheetPart);
        prepare(text);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zip.rewrite({{QString::fromLatin1(kSheetPart), xlsx::deflatePart(text)}}, {}));
        return path;
    }
    EXPECT_TRUE(QFile::copy(tallWorkbook(), path));
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

struct Rows : data::RowSink {
    data::RowStore store{1};
    void addRow(data::RowKey key, std::vector<data::Value>&& values) override { store.append(key, values); }
    void addRows(data::RowStore&& rows) override { store = std::move(rows); }
};

struct Step {
    enum Kind { Update, Append, Delete, Reopen } kind;
    std::uint32_t record = 0; // under the header
    const char* value = "";
};

// The table Tall$ opened as the window opens it, its rows read.
struct Session {
    std::unique_ptr<Workbook> book;
    std::unique_ptr<SheetSource> source;
    Rows rows;

    explicit Session(const QString& path) : book(openXlsx(path))
    {
        source = std::make_unique<SheetSource>(*book, resolveTable(*book, QStringLiteral("[Tall$]")));
        source->readRows(rows);
    }
};

void play(const QString& path, const std::vector<Step>& steps)
{
    auto session = std::make_unique<Session>(path);
    for (const Step& step : steps) {
        SheetSource& source = *session->source;
        const data::RowStore& store = session->rows.store;
        const std::vector<data::Value> values{source.fromText(0, QString::fromLatin1(step.value))};
        switch (step.kind) {
        case Step::Update:
            source.updateRow(store.key(step.record), store.values(step.record), values, {true});
            break;
        case Step::Append:
            source.insertRow(values, {true});
            break;
        case Step::Delete:
            source.deleteRow(store.key(step.record), store.values(step.record));
            break;
        case Step::Reopen:
            session.reset();
            session = std::make_unique<Session>(path);
            break;
        }
    }
}

// Sheet texts the rows' search must not be misled by: a '/>' inside a row's attribute value, and
// a comment among the rows that holds a row's start tag (a sheet with that is edited whole).
void quotedGreaterThan(QByteArray& text)
{
    text.replace("<row r=\"20000\" ", "<row note=\"a/>b\" r=\"20000\" ");
}

void commentAmongRows(QByteArray& text)
{
    text.replace("<row r=\"20000\" ", "<!-- <row r=\"3\"> --><row r=\"20000\" ");
}

// Merged cells after the data area, the first below the rows a delete takes, the second above.
void mergedCells(QByteArray& text)
{
    text.replace("</sheetData>", "</sheetData><mergeCells count=\"2\"><mergeCell ref=\"A50000:B50002\"/>"
                                 "<mergeCell ref=\"A3:B4\"/></mergeCells>");
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    bool inStretches; // the part keeps the file's compressed bits where nothing was edited
    void (*prepare)(QByteArray& sheetText) = nullptr;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"a record in the middle", {{Step::Update, 30000, "42.5"}}, true},
        {"the first record, beside the head", {{Step::Update, 0, "-1"}}, true},
        {"the last record, beside the end", {{Step::Update, kRows - 2, "7"}}, true},
        {"a new record after the last, the dimension grown", {{Step::Append, 0, "60000"}}, true},
        {"a record deleted", {{Step::Delete, 30000}}, true},
        {"the first record deleted: every row after the header moves", {{Step::Delete, 0}}, false},
        {"the last record deleted", {{Step::Delete, kRows - 2}}, true},
        {"a delete with merged cells below and above", {{Step::Delete, 30000}}, true, mergedCells},
        {"a delete with a comment among the rows", {{Step::Delete, 30000}}, false, commentAmongRows},
        {"deletes among edits, then after reopening",
         {{Step::Update, 40000, "1"}, {Step::Delete, 30000}, {Step::Append, 0, "2"}, {Step::Delete, 45000},
          {Step::Update, 44999, "3"}, {Step::Reopen}, {Step::Delete, 40000}, {Step::Update, 50000, "4"}, {Step::Delete, 59000}},
         true},
        {"a row with a '/>' in a value", {{Step::Update, 19998, "8"}, {Step::Update, 19997, "9"}}, true, quotedGreaterThan},
        {"a comment among the rows", {{Step::Update, 19998, "8"}}, false, commentAmongRows},
        {"edits in one session, then after reopening",
         {{Step::Update, 40000, "1"}, {Step::Update, 40001, "2"}, {Step::Append, 0, "3"}, {Step::Update, 39990, "4"},
          {Step::Reopen}, {Step::Update, 50000, "5"}, {Step::Append, 0, "6"}, {Step::Update, 40000, "7"}},
         true},
    };
    return all;
}

std::string firstDifference(const QByteArray& a, const QByteArray& b)
{
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return "lengths " + std::to_string(a.size()) + " / " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(at) + ": " + a.mid(at - 40, 120).toStdString() + " / " + b.mid(at - 40, 120).toStdString();
}

// Whether `part` holds bits of `original` at one of its eighths, on whatever bit they now start:
// the compressed bytes of the unedited stretches are taken over, not compressed again.
bool holdsBitsOf(const QByteArray& part, const QByteArray& original)
{
    for (int eighth = 1; eighth < 8; eighth += 2) {
        const qsizetype at = original.size() * eighth / 8;
        for (int shift = 0; shift < 8; ++shift) {
            QByteArray sample(64, '\0');
            for (qsizetype i = 0; i < sample.size(); ++i)
                sample[i] = char((uchar(original[at + i]) >> shift) | (uchar(original[at + i + 1]) << (8 - shift)));
            if (part.contains(sample))
                return true;
        }
    }
    return false;
}

TEST(XlsxStreamedEdit, EditsInStretchesLeaveTheTextAnEditOfTheWholeTextLeaves)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString streamed = copyOfTall(dir, QStringLiteral("streamed.xlsx"), c.prepare);
        const QString whole = copyOfTall(dir, QStringLiteral("whole.xlsx"), c.prepare);
        const QByteArray original = contentOf(streamed);
        const xlsx::ZipPackage before(streamed, original);
        const std::optional<xlsx::StoredPart> stored = xlsx::findStoredPart(original, kSheetPart);
        ASSERT_TRUE(stored);
        {
            const StreamedFromOneMegabyte ceiling;
            play(streamed, c.steps);
        }
        play(whole, c.steps);

        const QByteArray content = contentOf(streamed), wholeContent = contentOf(whole);
        const xlsx::ZipPackage now(streamed, content), expected(whole, wholeContent);
        const QByteArray text = now.read(kSheetPart), expectedText = expected.read(kSheetPart);
        EXPECT_NE(text, before.read(kSheetPart));
        EXPECT_TRUE(text == expectedText) << firstDifference(text, expectedText);
        for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"})
            EXPECT_EQ(now.read(part), before.read(part)) << part;

        if (c.inStretches) {
            const std::optional<xlsx::StoredPart> saved = xlsx::findStoredPart(content, kSheetPart);
            ASSERT_TRUE(saved);
            EXPECT_TRUE(holdsBitsOf(content.mid(saved->offset, saved->compressedSize),
                                    original.mid(stored->offset, stored->compressedSize)));
        }
    }
}

// Texts on which a delete must be refused, with the reason, streamed as on the whole text.
void formulaBelow(QByteArray& text)
{
    text.replace("<c r=\"A50000\"><v>", "<c r=\"A50000\"><f>A2+1</f><v>");
}

void formulaAbovePointingBelow(QByteArray& text)
{
    text.replace("<c r=\"A100\"><v>", "<c r=\"A100\"><f>SUM(A200:A40000)</f><v>");
}

void hyperlinksAfterTheData(QByteArray& text)
{
    text.replace("</sheetData>", "</sheetData><hyperlinks><hyperlink ref=\"A7\" display=\"x\"/></hyperlinks>");
}

void mergeOverTheRow(QByteArray& text)
{
    text.replace("</sheetData>", "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A30001:A30003\"/></mergeCells>");
}

void cellSwallowedByTheDeletedRow(QByteArray& text)
{
    // The reader takes the next row's cells as part of the deleted row's last cell, left open;
    // once that row goes, they are read, and one refers to a string the workbook lacks.
    text.replace("<c r=\"A30002\"><v>30001</v></c></row>", "<c r=\"A30002\"><v>30001</v><x><y></c></row>");
    text.replace("<c r=\"A30003\"><v>30002</v></c></row>",
                 "<c r=\"A30003\"><v>30002</v></c><c r=\"B30003\" t=\"s\"><v>7</v></c></q></row>");
}

TEST(XlsxStreamedEdit, UnsafeDeletesAreRefusedAsOnTheWholeTextAndChangeNothing)
{
    const struct {
        const char* name;
        void (*prepare)(QByteArray&);
        const char* why;
    } refused[] = {
        {"a formula below the row", formulaBelow, "公式"},
        {"a formula above that points below", formulaAbovePointingBelow, "公式"},
        {"hyperlinks after the data area", hyperlinksAfterTheData, "超链接"},
        {"merged cells over the row", mergeOverTheRow, "合并单元格"},
        {"a cell that only the deleted row hid", cellSwallowedByTheDeletedRow, "无法再读取"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString messages[2];
        for (int streamedRun = 0; streamedRun < 2; ++streamedRun) {
            const QString path = copyOfTall(dir, streamedRun ? QStringLiteral("streamed.xlsx") : QStringLiteral("whole.xlsx"), c.prepare);
            const QByteArray before = contentOf(path);
            try {
                std::optional<StreamedFromOneMegabyte> ceiling;
                if (streamedRun)
                    ceiling.emplace();
                play(path, {{Step::Delete, 30000}});
                ADD_FAILURE() << "delete accepted";
            } catch (const base::Error& e) {
                messages[streamedRun] = e.message();
                EXPECT_EQ(e.kind(), base::ErrorKind::Refused);
            }
            EXPECT_TRUE(contentOf(path) == before);
        }
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.why))) << messages[0].toStdString();
        EXPECT_EQ(messages[1], messages[0]);
    }
}

// Steps made on the workbook without a save between them: an edit and a second delete after a
// delete take the text as that delete left it.
TEST(XlsxStreamedEdit, StepsAfterAnUnsavedDeleteKeepIt)
{
    QTemporaryDir dir;
    QByteArray texts[2];
    for (int streamedRun = 0; streamedRun < 2; ++streamedRun) {
        const QString path = copyOfTall(dir, streamedRun ? QStringLiteral("streamed.xlsx") : QStringLiteral("whole.xlsx"));
        {
            std::optional<StreamedFromOneMegabyte> ceiling;
            if (streamedRun)
                ceiling.emplace();
            Session session(path);
            Workbook& book = *session.book;
            book.deleteRow(0, 30001);
            const CellWrite cell{0, data::Value::integer(-5)};
            book.writeCells(0, 45000, {&cell, 1});
            book.deleteRow(0, 50001);
            book.save();
        }
        texts[streamedRun] = xlsx::ZipPackage(path, contentOf(path)).read(kSheetPart);
    }
    EXPECT_TRUE(texts[1] == texts[0]) << firstDifference(texts[1], texts[0]);
    EXPECT_TRUE(texts[0].contains("<row r=\"45001\" ht=\"15\" customHeight=\"1\"><c r=\"A45001\"><v>-5</v></c></row>"));
}

// Another sheet is searched for mentions of the deleted row's sheet a piece at a time: a mention
// cut by the end of a piece counts as one held whole.
TEST(XlsxStreamedEdit, AMentionOfTheSheetIsFoundWherePiecesCutIt)
{
    const struct {
        const char* sheet;
        const char* text;
        bool mentioned;
    } cases[] = {
        {"Tall", "<c><f>Tall!A1+1</f></c>", true},
        {"My Sheet", "<c><f>'My Sheet'!A1</f></c>", true},
        {"It's", "<c><f>&apos;It&apos;&apos;s&apos;!A1</f></c>", true},
        {"Tall", "<c><f>Tallx!A1+Tall+'Tall'</f></c>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string_view text(c.text);
        EXPECT_EQ(xlsx::sheetReferredToBy(QByteArray(c.text), QString::fromUtf8(c.sheet)), c.mentioned);
        for (size_t i = 0; i <= text.size(); ++i)
            for (size_t j = i; j <= text.size(); ++j) {
                xlsx::SheetMention mention(QString::fromUtf8(c.sheet));
                mention.feed(text.substr(0, i));
                mention.feed(text.substr(i, j - i));
                mention.feed(text.substr(j));
                EXPECT_EQ(mention.found(), c.mentioned) << "cut at " << i << " and " << j;
            }
    }
}

TEST(XlsxStreamedEdit, AnotherReaderReadsTheEditedSheet)
{
    QTemporaryDir dir;
    const QString path = copyOfTall(dir, QStringLiteral("streamed.xlsx"));
    {
        const StreamedFromOneMegabyte ceiling;
        play(path, cases().back().steps);
    }
    const readers::CellTexts cells = readers::sheetTexts(readers::readWorkbook(readers::Reader::Openpyxl, path));
    EXPECT_EQ(cells.size(), size_t(kRows + 2));
    // Record r is on the sheet's row r + 1 (0-based); the new records follow the last one.
    const std::pair<int, const char*> expected[] = {{40001, "7"}, {40002, "2"}, {39991, "4"}, {50001, "5"},
                                                    {kRows, "3"}, {kRows + 1, "6"}, {40003, "40003"}};
    for (const auto& [row, value] : expected)
        EXPECT_EQ(cells.count({row, 0}) ? cells.at({row, 0}) : QStringLiteral("(none)"), QString::fromLatin1(value))
            << "row " << row;
}

} // namespace
