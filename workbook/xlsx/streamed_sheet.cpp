#include "workbook/xlsx/streamed_sheet.h"

#include "base/error.h"
#include "workbook/xlsx/row_marks.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <system_error>

namespace workbook::xlsx {
namespace {

constexpr qint64 kWindow = DeflateIndex::kWindow;
// An edit whose stretches grow past this is made on the whole text instead.
constexpr qint64 kMostWorkingText = 64LL * 1024 * 1024;

} // namespace

// A stretch loaded for an edit: its text, and the part of it that holds whole rows (or the
// sheet's start or end), which goes into the short worksheet the editor works on.
struct StreamedSheet::Working {
    size_t first = 0;
    size_t end = 0;
    QByteArray text;
    qsizetype segmentBegin = 0;
    qsizetype segmentEnd = 0;
    std::vector<RowMarks::Row> rows; // whole rows inside the segment
};

StreamedSheet::StreamedSheet(QByteArray package, QString part) : package_(std::move(package)), part_(std::move(part))
{
    try {
        thread_ = std::thread([this] {
            // At the reading's own priority: the walk costs a sixth of the reading's time, and a
            // busy machine would otherwise leave it undone when the first edit comes, which then
            // waits for it.
            try {
                stored_ = findStoredPart(package_, part_);
                if (!stored_ || !stored_->deflated)
                    return;
                std::optional<DeflateIndex> found = DeflateIndex::build(raw(), stop_);
                if (found && found->size() == qint64(stored_->size) && found->crc() == stored_->crc)
                    index_ = std::move(found);
            } catch (const base::Error&) {
                // A package not to be written back: the edit finds out and says why.
            } catch (const std::bad_alloc&) {
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: edits work on the whole text, as they would without this.
    }
}

StreamedSheet::~StreamedSheet()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

const DeflateIndex* StreamedSheet::index()
{
    if (thread_.joinable())
        thread_.join();
    return index_ && stored_ ? &*index_ : nullptr;
}

std::string_view StreamedSheet::raw() const
{
    return {package_.constData() + stored_->offset, size_t(stored_->compressedSize)};
}

QByteArray StreamedSheet::load(size_t first, size_t end) const
{
    // Stretches edited since the last save come from memory, the rest from the file.
    QByteArray text;
    for (size_t at = first; at < end;) {
        if (const auto edited = pending_.find(at); edited != pending_.end()) {
            text += edited->second.text;
            at = edited->second.end;
            continue;
        }
        const auto next = pending_.upper_bound(at);
        const size_t until = std::min(end, next == pending_.end() ? end : next->first);
        text += index_->inflate(raw(), at, until);
        at = until;
    }
    return text;
}

std::optional<std::vector<StreamedSheet::Working>>
StreamedSheet::working(const std::vector<std::pair<size_t, size_t>>& wanted) const
{
    // The wanted stretches and the edited ones they meet, joined where they meet or touch.
    std::vector<std::pair<size_t, size_t>> spans = wanted;
    for (const auto& [first, region] : pending_)
        spans.emplace_back(first, region.end);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<size_t, size_t>> joined;
    for (const auto& span : spans) {
        if (!joined.empty() && span.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, span.second);
        else
            joined.push_back(span);
    }
    // Edited stretches that no wanted one meets stay as they are.
    std::erase_if(joined, [&](const auto& span) {
        return std::none_of(wanted.begin(), wanted.end(),
                            [&](const auto& w) { return w.first < span.second && span.first < w.second; });
    });
    qint64 total = 0;
    for (const auto& [first, end] : joined)
        total += index_->textOf(first, end);
    if (total > kMostWorkingText)
        return std::nullopt;

    const size_t chunks = index_->chunks.size();
    std::vector<Working> work;
    for (const auto& [first, end] : joined) {
        Working w{first, end, load(first, end), 0, 0, {}};
        // Every stretch but the head starts inside the data area.
        RowMarks marks(first != 0);
        marks.feed(std::string_view(w.text.constData(), size_t(w.text.size())));
        if (!marks.plain())
            return std::nullopt;
        const std::vector<RowMarks::Row>& rows = marks.rows();
        if (first == 0)
            w.segmentBegin = 0;
        else if (!rows.empty())
            w.segmentBegin = qsizetype(rows.front().begin);
        else if (marks.dataEnd() >= 0)
            w.segmentBegin = qsizetype(marks.dataEnd());
        else
            return std::nullopt;
        w.segmentEnd = -1;
        if (end == chunks) {
            w.segmentEnd = w.text.size();
        } else {
            for (auto r = rows.rbegin(); r != rows.rend() && w.segmentEnd < 0; ++r)
                if (r->end >= 0)
                    w.segmentEnd = qsizetype(r->end);
            if (w.segmentEnd < 0 && first == 0)
                w.segmentEnd = qsizetype(marks.dataTagEnd());
        }
        if (w.segmentEnd < w.segmentBegin)
            return std::nullopt;
        for (const RowMarks::Row& r : rows)
            if (r.begin >= w.segmentBegin && r.end >= 0 && r.end <= w.segmentEnd)
                w.rows.push_back(r);
        work.push_back(std::move(w));
    }
    return work;
}

bool StreamedSheet::setCells(int row, const std::vector<CellText>& cells, const StylePicker& pickStyle,
                             std::vector<QString>& dropped)
{
    const DeflateIndex* index = this->index();
    if (!index || rewritten_)
        return false;
    const size_t chunks = index->chunks.size();
    const auto chunkOf = [&](qint64 text) {
        size_t i = 0;
        while (i + 1 < chunks && index->points[i + 1].text <= text)
            ++i;
        return i;
    };
    // The head reaches a window past the data area's start tag, so that the dimension is in it
    // and every other stretch starts inside the data area; the end holds </sheetData> and all
    // after it. The rows' stretch starts at the last chunk where a row above the edited one
    // begins: the rows are in rising order.
    size_t headEnd = std::min(chunks, chunkOf(index->dataTagEnd + kWindow) + 1);
    const size_t tailFirst = chunkOf(index->dataEnd);
    size_t first = 0;
    for (size_t i = 0; i < chunks; ++i)
        if (index->chunks[i].firstRow >= 0 && index->chunks[i].firstRow < row)
            first = i;
    size_t end = first + 1;
    for (;;) {
        // Out of memory, or a stretch that does not inflate or compress as it must: the whole
        // text is edited instead.
        std::optional<std::vector<Working>> work;
        try {
            work = working({{0, headEnd}, {first, end}, {tailFirst, chunks}});
        } catch (const base::Error&) {
            return false;
        }
        if (!work)
            return false;
        const auto rowsAt = std::find_if(work->begin(), work->end(), [&](const Working& w) { return w.first <= first && first < w.end; });
        // The editor must see the row above the edited one and the first row from it on as they
        // follow each other in the file: none may hide outside the stretch.
        const bool above = rowsAt->first == 0 ||
                           std::any_of(rowsAt->rows.begin(), rowsAt->rows.end(), [&](const auto& r) { return r.row < row; });
        const bool below = rowsAt->end == chunks ||
                           std::any_of(rowsAt->rows.begin(), rowsAt->rows.end(), [&](const auto& r) { return r.row >= row; });
        if (!above || !below) {
            first = above ? first : rowsAt->first - 1;
            end = below ? end : rowsAt->end + 1;
            continue;
        }

        // The short worksheet: the segments one after the other.
        SheetText sheet{{}, std::nullopt, {}, false};
        std::vector<qsizetype> start, length;
        for (const Working& w : *work) {
            start.push_back(sheet.xml.size());
            length.push_back(w.segmentEnd - w.segmentBegin);
            sheet.xml.append(w.text.constData() + w.segmentBegin, w.segmentEnd - w.segmentBegin);
        }
        const std::vector<QString> formulas = SheetEditor(sheet).setCells(row, cells, pickStyle);

        // Each replacement falls in one segment; an insertion where one segment ends and the
        // next begins is one before the next segment's first row.
        std::vector<bool> changed(work->size(), false);
        for (const TextChange& c : sheet.changes) {
            size_t s = 0;
            for (size_t j = 0; j < start.size(); ++j)
                if (start[j] <= qsizetype(c.at))
                    s = j;
            if (qsizetype(c.at + c.oldLength) > start[s] + length[s])
                return false;
            const qsizetype growth = qsizetype(c.newLength) - qsizetype(c.oldLength);
            length[s] += growth;
            for (size_t j = s + 1; j < start.size(); ++j)
                start[j] += growth;
            changed[s] = true;
        }
        std::vector<QByteArray> texts(work->size());
        bool widen = false;
        for (size_t i = 0; i < work->size(); ++i) {
            if (!changed[i])
                continue;
            const Working& w = (*work)[i];
            texts[i] = w.text.left(w.segmentBegin) + sheet.xml.mid(start[i], length[i]) + w.text.mid(w.segmentEnd);
            // The blocks after a stretch refer back into its last window of text, which must stay
            // as it was.
            if (w.end != chunks &&
                (texts[i].size() < kWindow || w.text.size() < kWindow || texts[i].right(kWindow) != w.text.right(kWindow))) {
                widen = true;
                if (w.first <= first && first < w.end)
                    end = w.end + 1;
                else if (w.first == 0)
                    headEnd = w.end + 1;
                else
                    return false;
            }
        }
        if (widen)
            continue;

        std::map<size_t, Region> edited;
        try {
            for (size_t i = 0; i < work->size(); ++i) {
                if (!changed[i])
                    continue;
                const Working& w = (*work)[i];
                const std::string_view text(texts[i].constData(), size_t(texts[i].size()));
                edited[w.first] = Region{w.end, texts[i], compressToBits(text, w.end == chunks),
                                         quint32(libdeflate_crc32(0, text.data(), text.size()))};
            }
        } catch (const base::Error&) {
            return false;
        }
        for (auto& [at, region] : edited) {
            const auto from = at;
            const auto to = region.end;
            std::erase_if(pending_, [from, to](const auto& p) { return p.first >= from && p.first < to; });
            pending_[at] = std::move(region);
        }
        planned_.reset();
        dropped.insert(dropped.end(), formulas.begin(), formulas.end());
        return true;
    }
}

QByteArray StreamedSheet::wholeText()
{
    if (rewritten_)
        return inflateStream(rewritten_->stream, rewritten_->index.size());
    const DeflateIndex* index = this->index();
    return index ? load(0, index->chunks.size()) : QByteArray();
}

DeflatedPart StreamedSheet::deflated()
{
    if (rewritten_) {
        planned_ = rewritten_->index;
        return DeflatedPart{rewritten_->stream, rewritten_->index.crc(), quint32(rewritten_->index.size())};
    }
    const DeflateIndex& index = *this->index();
    const std::string_view raw = this->raw();
    const qint64 rawBits = qint64(raw.size()) * 8;
    const size_t chunks = index.chunks.size();
    BitJoiner out;
    DeflateIndex next;
    qint64 shift = 0; // of the text after the stretches put in so far
    qint64 from = 0;  // the next bit of the file's stream to take over
    size_t chunk = 0;
    const auto takeOver = [&](size_t until, qint64 toBit) {
        const qint64 at = out.bits();
        for (; chunk < until; ++chunk) {
            DeflateIndex::Point p = index.points[chunk];
            p.bit = p.bit - from + at;
            p.text += shift;
            next.points.push_back(std::move(p));
            next.chunks.push_back(index.chunks[chunk]);
        }
        out.append(raw.data(), from, toBit);
    };
    next.dataTagEnd = index.dataTagEnd;
    next.dataEnd = index.dataEnd;
    for (const auto& [first, region] : pending_) {
        takeOver(first, index.points[first].bit);
        DeflateIndex::Point p = index.points[first];
        p.bit = out.bits();
        p.text += shift;
        RowMarks marks(first != 0);
        marks.feed(std::string_view(region.text.constData(), size_t(region.text.size())));
        next.chunks.push_back({region.text.size(), region.crc, marks.rows().empty() ? -1 : marks.rows().front().row});
        if (first == 0)
            next.dataTagEnd = marks.dataTagEnd();
        if (marks.dataEnd() >= 0)
            next.dataEnd = p.text + marks.dataEnd();
        next.points.push_back(std::move(p));
        out.append(region.bits.bytes.constData(), 0, region.bits.bits);
        shift += region.text.size() - index.textOf(first, region.end);
        chunk = region.end;
        from = region.end < chunks ? index.points[region.end].bit : rawBits;
    }
    if (pending_.empty() || pending_.rbegin()->second.end < chunks)
        next.dataEnd = index.dataEnd + shift;
    takeOver(chunks, rawBits);
    DeflatedPart part{out.finish(), next.crc(), quint32(next.size())};
    planned_ = std::move(next);
    return part;
}

void StreamedSheet::saved(QByteArray package)
{
    if (thread_.joinable())
        thread_.join();
    if (edited()) {
        index_ = std::move(planned_);
        pending_.clear();
    }
    rewritten_.reset(); // before the package it takes bits from goes
    package_ = std::move(package);
    planned_.reset();
    try {
        stored_ = findStoredPart(package_, part_);
    } catch (const base::Error&) {
        stored_.reset();
    }
    // The part must be the one the index describes; else the next edit takes the whole text.
    if (!stored_ || !stored_->deflated || !index_ || index_->size() != qint64(stored_->size) || index_->crc() != stored_->crc)
        index_.reset();
}

void StreamedSheet::revert()
{
    pending_.clear();
    rewritten_.reset();
    planned_.reset();
}

} // namespace workbook::xlsx
