// The pieces a large part is deflated in: after any sequence of replacements the joined stream
// must inflate to the text and carry its CRC, whatever piece boundaries the changes touch.
#include "base/error.h"
#include "workbook/xlsx/chunked_deflate.h"
#include "workbook/xlsx/edit_ahead.h"
#include "workbook/xlsx/sheet_editor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <thread>

using workbook::xlsx::ChunkedDeflate;
using workbook::xlsx::EditAhead;
using workbook::xlsx::TextChange;

namespace {

constexpr size_t kPiece = ChunkedDeflate::kPieceBytes;

std::string inflateRaw(const QByteArray& stream, size_t expected)
{
    std::string out(expected + 1, '\0');
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END) << "the stream must end with its final block";
    EXPECT_EQ(z.avail_in, 0u) << "nothing may follow the final block";
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

// Text that deflates to something, but not to nothing: a row-like pattern with numbers.
std::string sheetLikeText(size_t bytes)
{
    std::string s;
    for (int i = 0; s.size() < bytes; ++i)
        s += "<row r=\"" + std::to_string(i) + "\"><c t=\"inlineStr\"><is><t>G" + std::to_string(i * 7919 % 100003) +
             "</t></is></c></row>";
    s.resize(bytes);
    return s;
}

struct Edit {
    size_t at;
    size_t oldLength;
    std::string with;
};

void expectMatches(const ChunkedDeflate& pieces, const std::string& text)
{
    EXPECT_EQ(pieces.size(), text.size());
    EXPECT_EQ(pieces.crc(), quint32(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size())));
    EXPECT_TRUE(inflateRaw(pieces.stream().join(), text.size()) == text) << "inflated text differs";
}

} // namespace

TEST(ChunkedDeflate, StreamFollowsEveryKindOfReplacement)
{
    const struct {
        const char* what;
        size_t textBytes;
        std::vector<Edit> edits;
    } cases[] = {
        {"empty text", 0, {}},
        {"one short piece", 1000, {}},
        {"exact piece multiple", 3 * kPiece, {}},
        {"replace inside a piece", 3 * kPiece + 17, {{kPiece + 100, 20, std::string(35, 'x')}}},
        {"insert at a piece boundary", 3 * kPiece, {{kPiece, 0, "<row r=\"9\"/>"}}},
        {"insert at the very end", 2 * kPiece + 5, {{2 * kPiece + 5, 0, "</sheetData>"}}},
        {"insert at the very start", 2 * kPiece, {{0, 0, "<?xml?>"}}},
        {"replace across two boundaries", 4 * kPiece, {{kPiece - 10, kPiece + 20, "short"}}},
        {"delete a whole piece exactly", 3 * kPiece, {{kPiece, kPiece, ""}}},
        {"delete everything", 2 * kPiece + 3, {{0, 2 * kPiece + 3, ""}}},
        {"grow into text into an empty one", 0, {{0, 0, std::string(5 * kPiece + 11, 'y')}}},
        {"grow one piece far past its size", 3 * kPiece, {{kPiece + 1, 2, sheetLikeText(5 * kPiece)}}},
        {"several edits, later ones in shifted positions",
         4 * kPiece,
         {{10, 5, "dimension grown"}, {2 * kPiece, 300, std::string(10, 'z')}, {2 * kPiece + 5, 0, "in"},
          {4 * kPiece - 400, 100, ""}, {0, 0, "!"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = sheetLikeText(c.textBytes);
        ChunkedDeflate pieces(text);
        expectMatches(pieces, text);
        std::vector<TextChange> changes;
        for (const Edit& e : c.edits) {
            text.replace(e.at, e.oldLength, e.with);
            changes.push_back(TextChange{e.at, e.oldLength, e.with.size()});
        }
        pieces.update(text, changes);
        expectMatches(pieces, text);
        // A second round on top of the first, as the next save of the same sheet does.
        text.insert(text.size() / 2, "again");
        pieces.update(text, {TextChange{(text.size() - 5) / 2, 0, 5}});
        expectMatches(pieces, text);
    }
}

TEST(ChunkedDeflate, ChangesBeyondTheTextAreRefused)
{
    const std::string text = sheetLikeText(kPiece + 10);
    ChunkedDeflate pieces(text);
    EXPECT_THROW(pieces.update(text, {TextChange{kPiece, 11, 11}}), base::Error);
    EXPECT_THROW(pieces.update(text.substr(1), {}), base::Error) << "text that does not match the pieces";
}

// What is readied on the second thread while the sheet is read serves the first edit like what
// the edit would make itself, whether the thread is done, half done or not started; a workbook
// closed at once does not wait for the whole sheet.
TEST(EditAhead, ReadiedPiecesAndLayoutServeAnEditAndStopWhenNotNeeded)
{
    std::string text = "<worksheet><sheetData>";
    for (int i = 1; text.size() < 40 * kPiece; ++i)
        text += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7919 % 100003) +
                "</v></c></row>";
    text += "</sheetData></worksheet>";
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    const workbook::xlsx::SheetTextLayout layout = workbook::xlsx::scanTextLayout(bytes);
    for (int wait : {0, 1, 1000}) {
        SCOPED_TRACE(wait);
        EditAhead ahead(bytes, workbook::xlsx::scanTextLayout);
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        auto ready = ahead.take();
        expectMatches(ready.pieces, text);
        ASSERT_TRUE(ready.layout);
        EXPECT_EQ(ready.layout->rows.size(), layout.rows.size());
        EXPECT_EQ(ready.layout->rows.back().end, layout.rows.back().end);
        EXPECT_EQ(ready.layout->dataEnd, layout.dataEnd);
        std::string edited = text;
        edited.replace(20 * kPiece + 7, 3, "edited");
        ready.pieces.update(edited, {TextChange{20 * kPiece + 7, 3, 6}});
        expectMatches(ready.pieces, edited);
    }
    EXPECT_FALSE(EditAhead(QByteArray("<worksheet/>"), workbook::xlsx::scanTextLayout).take().layout) << "no data area: the edit reports it";
    for (int i = 0; i < 20; ++i)
        EditAhead dropped(bytes, workbook::xlsx::scanTextLayout);
}
