// The delete of a row of a sheet too long to be held as text: one pass over its text, a piece at
// a time, that checks the sheet as the editor checks a whole text, moves the rows below up as the
// text flows, and compresses the new text from the stretch the row is in to the end.
#include "workbook/xlsx/streamed_sheet.h"

#include "base/error.h"
#include "workbook/xlsx/sheet_editor.h"

#include <libdeflate.h>
#include <zlib.h>

#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace workbook::xlsx {
namespace {

using Token = XmlScanner::Token;
constexpr qint64 kWindow = DeflateIndex::kWindow;
// Text inflated at a time, and the spacing of the places where inflating the new text can start.
constexpr size_t kPiece = size_t(DeflateIndex::kSpacing);

// The pass cannot rewrite this sheet: the whole text is edited instead.
struct CannotStream {};

// A whole deflate stream inflated a piece at a time, its text checked against the part's CRC.
class TextInflater {
public:
    TextInflater(std::string_view raw, quint32 crc) : crc_(crc)
    {
        if (inflateInit2(&z_, -15) != Z_OK)
            throw CannotStream{};
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
        z_.avail_in = uInt(raw.size());
    }
    ~TextInflater() { inflateEnd(&z_); }
    TextInflater(const TextInflater&) = delete;
    TextInflater& operator=(const TextInflater&) = delete;

    // Appends the next piece of the text; false once it has ended.
    bool read(std::string& into)
    {
        if (ended_)
            return false;
        const size_t before = into.size();
        into.resize(before + kPiece);
        z_.next_out = reinterpret_cast<Bytef*>(into.data() + before);
        z_.avail_out = uInt(kPiece);
        const int status = ::inflate(&z_, Z_NO_FLUSH);
        const size_t produced = kPiece - z_.avail_out;
        into.resize(before + produced);
        seen_ = quint32(libdeflate_crc32(seen_, into.data() + before, produced));
        if (status == Z_STREAM_END) {
            ended_ = true;
            if (seen_ != crc_)
                throw CannotStream{};
        } else if (status != Z_OK) {
            throw CannotStream{};
        }
        return produced > 0 || !ended_;
    }

private:
    z_stream z_{};
    quint32 crc_;
    quint32 seen_ = 0;
    bool ended_ = false;
};

// Text handed from the pass to a thread that reads it back or compresses it, a few pieces at
// most at a time. Once that thread stops taking, what is given is dropped.
class TextQueue {
public:
    void give(std::string piece)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pieces_.size() < 4 || !taking_; });
        if (taking_)
            pieces_.push_back(std::move(piece));
        changed_.notify_all();
    }
    void close()
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    void stopTaking()
    {
        const std::lock_guard lock(mutex_);
        taking_ = false;
        pieces_.clear();
        changed_.notify_all();
    }
    // Appends the next piece; false once the text has ended.
    bool take(std::string& into)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !pieces_.empty() || closed_; });
        if (pieces_.empty())
            return false;
        into.append(pieces_.front());
        pieces_.pop_front();
        changed_.notify_all();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    bool closed_ = false;
    bool taking_ = true;
};

// The sheet's new text made from the old one and the replacements of the delete, given in the
// order of the old text, and the part compressed from it. The head (up to the chunk `headEnd`,
// where the dimension is) is compressed anew when it changed, the blocks from there up to the
// chunk `first` are taken over from the file, and from `first` on the new text is compressed a
// piece at a time, each piece on its own: each is a place where inflating can start.
class PartRewriter {
public:
    PartRewriter(const DeflateIndex& index, std::string_view raw, size_t headEnd, size_t first)
        : old_(index), raw_(raw), headEnd_(first > 0 ? headEnd : 0), first_(first),
          headText_(first > 0 ? index.points[headEnd].text : 0), tailText_(index.points[first].text),
          window_(index.points[first].window)
    {
        // The tail's pieces are compressed and joined on to the part on a second thread while the
        // pass goes on; the joiner is the thread's from the first piece on, the head being in.
        compressor_ = std::thread([this] {
            std::string piece;
            while (toCompress_.take(piece)) {
                try {
                    const DeflateBits bits = compressToBits(piece, false);
                    tailBitAt_.push_back(joiner_.bits());
                    // The joiner takes a piece's bytes where they lie only when it starts on a
                    // whole byte; else it copies them shifted, and the piece goes at once.
                    if (joiner_.bits() % 8 == 0)
                        compressed_.append(bits.bytes);
                    joiner_.append(bits.bytes.constData(), 0, bits.bits);
                } catch (...) {
                    compressFailed_ = true;
                    toCompress_.stopTaking();
                    return;
                }
                piece.clear();
            }
        });
    }
    ~PartRewriter()
    {
        toCompress_.stopTaking();
        toCompress_.close();
        if (compressor_.joinable())
            compressor_.join();
    }
    PartRewriter(const PartRewriter&) = delete;
    PartRewriter& operator=(const PartRewriter&) = delete;

    void input(std::string_view piece) { in_.append(piece); }

    // The bytes [at, at + length) of the old text become `with`; `at` past every earlier one.
    void replace(qint64 at, qint64 length, const QByteArray& with)
    {
        const bool inHead = at + length <= headText_ - kWindow; // the blocks after the head refer back into its last window
        if (!inHead && at < tailText_)
            throw CannotStream{};
        copyTo(at);
        emit(std::string_view(with.constData(), size_t(with.size())), inHead);
        headChanged_ = headChanged_ || inHead;
        copied_ = at + length;
        shift_ += with.size() - length;
    }

    // The old text up to `at` stays as it is.
    void copyTo(qint64 at)
    {
        while (copied_ < at) {
            const qint64 until = copied_ < headText_ ? std::min(at, headText_) : copied_ < tailText_ ? std::min(at, tailText_) : at;
            emit(std::string_view(in_).substr(size_t(copied_ - inBase_), size_t(until - copied_)), copied_ < headText_);
            copied_ = until;
        }
        if (copied_ - inBase_ > qint64(4 * kPiece)) {
            in_.erase(0, size_t(copied_ - inBase_));
            inBase_ = copied_;
        }
    }

    // A row of the new text begins at `at` of the old one, before the replacement made there.
    void rowAt(qint64 at, int row)
    {
        if (at >= tailText_)
            rowStarts_.emplace_back(at + shift_, row);
    }
    void dataTagEnd(qint64 at) { next_.dataTagEnd = at + shift_; }
    void dataEnd(qint64 at) { next_.dataEnd = at + shift_; }

    // The new text made since the last call.
    std::string takeText() { return std::exchange(made_, std::string()); }
    size_t madeLength() const { return made_.size(); }

    void copyToEnd() { copyTo(inBase_ + qint64(in_.size())); }

    // The new part, its index and the compressed pieces it takes bytes from, once the whole old
    // text was given and copied.
    std::tuple<QByteArrayList, DeflateIndex, QByteArrayList> finish()
    {
        finishHead();
        flushTail(tail_.size());
        toCompress_.close();
        compressor_.join();
        if (compressFailed_ || tailBitAt_.size() != tailPoints_.size() || next_.size() != out_)
            throw CannotStream{};
        for (size_t i = 0; i < tailPoints_.size(); ++i)
            next_.points[tailPoints_[i]].bit = tailBitAt_[i];
        // The stream ends with an empty final block (fixed codes: the final mark, the type, the
        // end-of-block code), so that no piece need know it is the last.
        static const char kFinalEmptyBlock[] = {0x03, 0x00};
        joiner_.append(kFinalEmptyBlock, 0, 10);
        return {joiner_.finish(), std::move(next_), std::move(compressed_)};
    }

private:
    void emit(std::string_view text, bool head)
    {
        made_.append(text);
        out_ += qint64(text.size());
        if (head) {
            newHead_.append(text);
            return;
        }
        finishHead();
        if (copied_ < tailText_)
            return; // the stretch taken over as it is compressed
        tail_.append(text);
        if (tail_.size() > kPiece)
            flushTail(kPiece);
    }

    void finishHead()
    {
        if (headDone_)
            return;
        headDone_ = true;
        qint64 bitShift = 0;
        size_t from = 0;
        if (headChanged_) {
            const DeflateBits bits = compressed(newHead_, false);
            compressed_.append(bits.bytes);
            joiner_.append(bits.bytes.constData(), 0, bits.bits);
            int firstRow = -1;
            for (size_t i = 0; i < headEnd_ && firstRow < 0; ++i)
                firstRow = old_.chunks[i].firstRow;
            next_.points.push_back(DeflateIndex::Point{0, 0, {}});
            next_.chunks.push_back(DeflateIndex::Chunk{qint64(newHead_.size()), crcOf(newHead_), firstRow});
            bitShift = bits.bits - old_.points[headEnd_].bit;
            from = headEnd_;
        }
        const qint64 textShift = qint64(newHead_.size()) - headText_;
        joiner_.append(raw_.data(), old_.points[from].bit, old_.points[first_].bit);
        for (size_t i = from; i < first_; ++i) {
            DeflateIndex::Point p = old_.points[i];
            p.bit += bitShift;
            p.text += textShift;
            next_.points.push_back(std::move(p));
            next_.chunks.push_back(old_.chunks[i]);
        }
        newHead_ = std::string();
        tailOut_ = tailText_ + textShift;
    }

    // Hands the first `length` bytes of the tail to the compressor, as a place to start inflating.
    void flushTail(size_t length)
    {
        const std::string_view text = std::string_view(tail_).substr(0, length);
        int firstRow = -1;
        while (!rowStarts_.empty() && rowStarts_.front().first < tailOut_ + qint64(length)) {
            if (firstRow < 0)
                firstRow = rowStarts_.front().second;
            rowStarts_.pop_front();
        }
        tailPoints_.push_back(next_.points.size());
        next_.points.push_back(DeflateIndex::Point{0, tailOut_, window_}); // its bit is known once compressed
        next_.chunks.push_back(DeflateIndex::Chunk{qint64(length), crcOf(text), firstRow});
        tailOut_ += qint64(length);
        const size_t kept = std::min(length, size_t(kWindow));
        window_ = QByteArray(text.data() + length - kept, qsizetype(kept));
        toCompress_.give(std::string(text));
        tail_.erase(0, length);
    }

    static DeflateBits compressed(std::string_view text, bool final)
    {
        try {
            return compressToBits(text, final);
        } catch (const base::Error&) {
            throw CannotStream{};
        }
    }
    static quint32 crcOf(std::string_view text) { return quint32(libdeflate_crc32(0, text.data(), text.size())); }

    const DeflateIndex& old_;
    std::string_view raw_;
    size_t headEnd_, first_;
    qint64 headText_, tailText_; // where the head ends and the compressed-anew tail begins, in the old text
    std::string in_;             // the old text from inBase_ on
    qint64 inBase_ = 0;
    qint64 copied_ = 0; // of the old text
    qint64 shift_ = 0;  // of the new text against the old, after what is copied
    qint64 out_ = 0;    // of the new text made
    std::string newHead_;
    bool headChanged_ = false, headDone_ = false;
    std::string tail_; // of the new text not yet compressed
    qint64 tailOut_ = 0;
    QByteArray window_; // the text before the tail's next piece
    std::deque<std::pair<qint64, int>> rowStarts_;
    std::string made_;
    BitJoiner joiner_;
    QByteArrayList compressed_; // the joiner takes their whole bytes where they lie
    DeflateIndex next_;
    TextQueue toCompress_;
    std::vector<qint64> tailBitAt_;  // where each of the tail's pieces begins in the part
    std::vector<size_t> tailPoints_; // of next_, one for each of them
    bool compressFailed_ = false;
    std::thread compressor_;
};

int rowNumberOf(std::string_view ref, int previous)
{
    int number = previous + 2;
    std::from_chars(ref.data(), ref.data() + ref.size(), number);
    return number - 1;
}

} // namespace

bool StreamedSheet::deleteRow(int row, const std::function<void(XmlScanner&)>& reread)
{
    const DeflateIndex* index = this->index();
    if (!index || !pending_.empty() || rewritten_)
        return false;
    const size_t chunks = index->chunks.size();
    // The new text is compressed from the last place before the row where a row begins; the head
    // reaches a window past the data area's start tag, as an edit's does.
    size_t first = 0;
    for (size_t i = 0; i < chunks; ++i)
        if (index->chunks[i].firstRow >= 0 && index->chunks[i].firstRow < row)
            first = i;
    size_t headEnd = 0;
    while (headEnd + 1 < chunks && index->points[headEnd + 1].text <= index->dataTagEnd + kWindow)
        ++headEnd;
    ++headEnd;
    if (first <= headEnd)
        first = 0;

    try {
        TextInflater inflater(raw(), stored_->crc);
        PartRewriter rewriter(*index, raw(), headEnd, first);
        XmlScanner scan([&](std::string& buffer) {
            const size_t before = buffer.size();
            if (!inflater.read(buffer))
                return false;
            rewriter.input(std::string_view(buffer).substr(before));
            return true;
        });
        RowDeleteCheck check(row);
        bool dataSeen = false, inData = false, inRow = false, deleting = false, dimensionSeen = false;
        int rowNumber = -1;
        qint64 deleteBegin = 0;
        // Takes the old text's next token; false at its end.
        const auto step = [&]() {
            const Token t = scan.next();
            if (t == Token::End)
                return false;
            const qint64 begin = qint64(scan.heldFrom() + scan.tokenBegin());
            const qint64 end = qint64(scan.heldFrom() + scan.tokenEnd());
            check.take(t, scan);
            if (t == Token::EndTag) {
                if (inRow && scan.name() == "row") {
                    inRow = false;
                    if (deleting)
                        rewriter.replace(deleteBegin, end - deleteBegin, {});
                    deleting = false;
                } else if (inData && !inRow && scan.name() == "sheetData") {
                    inData = false;
                    rewriter.dataEnd(begin);
                }
                return true;
            }
            if (t != Token::StartTag)
                return true;
            const std::string_view name = scan.name();
            if (inRow && (name == "row" || name == "mergeCell"))
                throw CannotStream{};
            if (!dataSeen && !dimensionSeen && name == "dimension") {
                dimensionSeen = true;
                if (const std::optional<QByteArray> shrunk = dimensionTagShrunk(scan.token(), scan.attribute("ref"), row))
                    rewriter.replace(begin, end - begin, *shrunk);
            } else if (!dataSeen && name == "sheetData") {
                dataSeen = inData = true;
                if (scan.selfClosing())
                    throw CannotStream{};
                rewriter.dataTagEnd(end);
            } else if (inData && !inRow) {
                // Only rows in the data area: the editor's layout of anything else is not followed here.
                if (name != "row")
                    throw CannotStream{};
                const std::string_view ref = scan.attribute("r");
                rowNumber = rowNumberOf(ref, rowNumber);
                rewriter.copyTo(begin);
                inRow = !scan.selfClosing();
                if (rowNumber == row) {
                    deleting = inRow;
                    deleteBegin = begin;
                    if (!deleting)
                        rewriter.replace(begin, end - begin, {});
                } else {
                    rewriter.rowAt(begin, rowNumber > row ? rowNumber - 1 : rowNumber);
                    if (rowNumber > row && !ref.empty())
                        rewriter.replace(begin, end - begin, rowTagMovedUp(scan.token(), ref, rowNumber));
                }
            } else if (inRow && !deleting && rowNumber > row && name == "c") {
                if (const std::string_view ref = scan.attribute("r"); !ref.empty())
                    if (const std::optional<QByteArray> moved = cellTagMovedUp(scan.token(), ref))
                        rewriter.replace(begin, end - begin, *moved);
            }
            if (check.merge() && check.merge()->firstRow > row)
                rewriter.replace(begin, end - begin, mergeTagMovedUp(scan.token(), *check.merge()));
            return true;
        };

        // The new text is read back as the editor's is, on a second thread as the pass makes it.
        // As the editor checks the whole sheet before the reading, a refusal of the pass comes
        // before one of the reading.
        TextQueue made;
        std::exception_ptr unread;
        std::thread reading([&] {
            XmlScanner reader([&](std::string& buffer) { return made.take(buffer); });
            try {
                reread(reader);
            } catch (...) {
                unread = std::current_exception();
            }
            made.stopTaking();
        });
        try {
            while (step())
                if (rewriter.madeLength() >= kPiece)
                    made.give(rewriter.takeText());
            rewriter.copyToEnd();
            made.give(rewriter.takeText());
        } catch (...) {
            made.close();
            reading.join();
            throw;
        }
        made.close();
        reading.join();
        if (unread)
            std::rethrow_exception(unread);
        auto [stream, next, pieces] = rewriter.finish();
        rewritten_ = Rewritten{std::move(stream), std::move(next), std::move(pieces)};
    } catch (const CannotStream&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::system_error&) {
        return false; // no thread to read it back with
    }
    return true;
}

} // namespace workbook::xlsx
