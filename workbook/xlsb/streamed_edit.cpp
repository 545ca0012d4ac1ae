#include "workbook/xlsb/streamed_edit.h"

#include "workbook/common/cell_reference.h"
#include "workbook/common/messages.h"
#include "workbook/xlsb/record_types.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace workbook::xlsb {
namespace {

base::Error cannotCompress() { return writeRefused(QStringLiteral("内存不足，无法压缩工作表。")); }

// Raw deflate at the fast level, as the editor's other pieces are written.
class Deflater {
public:
    Deflater()
    {
        if (deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw cannotCompress();
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Compresses `text` onto `out`; Z_FULL_FLUSH ends on a byte boundary, with a block still to
    // follow, Z_FINISH ends the stream.
    void put(std::string_view text, int flush, QByteArrayList& out)
    {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z_.avail_in = uInt(text.size());
        char buffer[1 << 16];
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(buffer);
            z_.avail_out = sizeof buffer;
            const int status = deflate(&z_, flush);
            if (status == Z_STREAM_ERROR)
                throw cannotCompress();
            if (z_.avail_out < sizeof buffer)
                append(out, buffer, sizeof buffer - z_.avail_out);
            if (z_.avail_in == 0 && z_.avail_out > 0 && (flush != Z_FINISH || status == Z_STREAM_END))
                return;
        }
    }

private:
    static void append(QByteArrayList& out, const char* data, size_t n)
    {
        // Blocks of about a megabyte: a long part is not copied again as it grows.
        if (out.isEmpty() || out.last().size() >= (1 << 20))
            out.append(QByteArray());
        out.last().append(data, qsizetype(n));
    }

    z_stream z_{};
};

// The new part as it is made: its head (up to the sheet data), known only once the edit is done,
// is compressed on its own and put before the rest.
class PartWriter {
public:
    void add(std::string_view text)
    {
        buffer_.append(text);
        if (buffer_.size() >= kBufferBytes)
            flush(Z_NO_FLUSH);
    }

    xlsx::DeflatedPart finish(std::string_view head)
    {
        flush(Z_FINISH);
        QByteArrayList stream;
        Deflater headDeflater;
        headDeflater.put(head, Z_FULL_FLUSH, stream);
        stream += rest_;
        const uLong crc = crc32_combine(libdeflate_crc32(0, head.data(), head.size()), crc_, z_off_t(size_));
        return xlsx::DeflatedPart{stream, quint32(crc), quint32(head.size() + size_)};
    }

private:
    static constexpr size_t kBufferBytes = 1 << 20;

    void flush(int mode)
    {
        crc_ = libdeflate_crc32(crc_, buffer_.data(), buffer_.size());
        size_ += buffer_.size();
        deflater_.put(buffer_, mode, rest_);
        buffer_.clear();
    }

    Deflater deflater_;
    std::string buffer_;
    QByteArrayList rest_;
    quint32 crc_ = 0;
    size_t size_ = 0;
};

base::Error disorderedRows() { return writeRefused(QStringLiteral("工作表的行记录顺序异常。")); }
base::Error incompleteData() { return writeRefused(QStringLiteral("工作表没有完整的数据区。")); }

// Inflates an edit's part not yet saved.
class EditedText {
public:
    explicit EditedText(const xlsx::DeflatedPart& part) : part_(part)
    {
        if (inflateInit2(&z_, -15) != Z_OK)
            throw cannotCompress();
    }
    ~EditedText() { inflateEnd(&z_); }
    EditedText(const EditedText&) = delete;
    EditedText& operator=(const EditedText&) = delete;

    qint64 read(char* into, qint64 most)
    {
        z_.next_out = reinterpret_cast<Bytef*>(into);
        z_.avail_out = uInt(most);
        while (z_.avail_out > 0 && !ended_) {
            if (z_.avail_in == 0 && piece_ < part_.data.size()) {
                const QByteArray& p = part_.data[piece_++];
                z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.constData()));
                z_.avail_in = uInt(p.size());
            }
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (status == Z_STREAM_END)
                ended_ = true;
            else if (status != Z_OK)
                throw writeRefused(QStringLiteral("编辑后的工作表无法解压。"));
        }
        return most - qint64(z_.avail_out);
    }

private:
    const xlsx::DeflatedPart& part_;
    z_stream z_{};
    qsizetype piece_ = 0;
    bool ended_ = false;
};

} // namespace

RecordStream::Fill partText(const xlsx::ZipPackage& zip, const QString& part, const xlsx::DeflatedPart* edited)
{
    if (edited) {
        auto text = std::make_shared<EditedText>(*edited);
        return [text](char* into, qint64 most) { return text->read(into, most); };
    }
    // Nothing of the part is held: its length is limited as that of a streamed part.
    auto stream = std::make_shared<xlsx::ZipPackage::Stream>(zip, part, xlsx::kMaxStreamedPartBytes);
    return [stream](char* into, qint64 most) { return stream->read(into, most); };
}

StreamedEdit setCellsStreamed(RecordStream& records, int row, std::vector<CellValue> cells, const StylePicker& pickStyle,
                              bool date1904)
{
    // The short sheet: the head, the records of the data area not yet taken over (those before
    // the first row, or the row above the edited one), and the edited row if it is there.
    std::string head;
    std::string held;
    std::string edited;
    Record rec;
    bool inData = false;
    while (!inData && records.next(rec)) {
        head.append(rec.bytes);
        inData = rec.type == rt::BeginSheetData;
    }
    if (!inData)
        throw incompleteData();

    PartWriter writer;
    // By column; -1 where no row above has a cell in it.
    std::vector<std::int64_t> stylesAbove(size_t(kMaxColumns) + 1, -1);
    int lastRow = -1;
    int column = -1;
    bool more = records.next(rec);
    // The rows above the edited one.
    for (; more && rec.type != rt::EndSheetData; more = records.next(rec)) {
        if (rec.type == rt::RowHdr) {
            const int number = int(BodyReader(rec.body).u32());
            if (number >= kMaxRows || number <= lastRow)
                throw disorderedRows();
            if (number >= row)
                break;
            writer.add(held);
            held.clear();
            lastRow = number;
            column = -1;
        } else if (rt::isCell(rec.type)) {
            if (lastRow < 0)
                throw writeRefused(QStringLiteral("工作表中有不属于任何行的单元格。"));
            const auto [c, style] = cellColumnAndStyle(rec.type, rec.body, column);
            stylesAbove[size_t(std::clamp(column = c, 0, kMaxColumns))] = style;
        }
        held.append(rec.bytes);
    }
    if (!more)
        throw incompleteData();
    // The edited row, when it is there.
    if (rec.type == rt::RowHdr && int(BodyReader(rec.body).u32()) == row) {
        lastRow = row;
        do {
            edited.append(rec.bytes);
            more = records.next(rec);
        } while (more && rec.type != rt::RowHdr && rec.type != rt::EndSheetData);
        if (!more)
            throw incompleteData();
    }

    SheetBytes sheet;
    std::string endData;
    appendRecordHeader(endData, rt::EndSheetData, 0);
    const std::string shortSheet = head + held + edited + endData;
    sheet.bytes = QByteArray(shortSheet.data(), qsizetype(shortSheet.size()));
    SheetLayout& layout = sheet.layout.emplace(scanLayout(shortSheet));
    for (size_t c = 0; c < stylesAbove.size(); ++c)
        if (stylesAbove[c] >= 0)
            layout.stylesAbove.emplace(int(c), std::uint32_t(stylesAbove[c]));
    const bool dropped = SheetEditor(sheet, date1904).setCells(row, std::move(cells), pickStyle);
    const std::string_view result(sheet.bytes.constData(), size_t(sheet.bytes.size()));
    writer.add(result.substr(layout.dataBegin, layout.dataEnd - layout.dataBegin));

    // The rest as it is; the rows must still rise, as the editor requires of the whole part.
    bool ended = false;
    for (; more; more = records.next(rec)) {
        if (rec.type == rt::EndSheetData)
            ended = true;
        if (!ended && rec.type == rt::RowHdr) {
            const int number = int(BodyReader(rec.body).u32());
            if (number >= kMaxRows || number <= lastRow)
                throw disorderedRows();
            lastRow = number;
        }
        writer.add(rec.bytes);
    }
    return StreamedEdit{writer.finish(result.substr(0, layout.dataBegin)), dropped};
}

xlsx::DeflatedPart deleteRowStreamed(RecordStream& records, int row)
{
    std::string head;
    Record rec;
    bool inData = false;
    while (!inData && records.next(rec)) {
        checkForDelete(rec, false, row);
        head.append(rec.bytes);
        inData = rec.type == rt::BeginSheetData;
    }
    if (!inData)
        throw incompleteData();

    PartWriter writer;
    int lastRow = -1;
    bool dropping = false; // inside the deleted row
    bool ended = false;    // past the sheet data
    std::string moved;
    while (records.next(rec)) {
        ended = ended || rec.type == rt::EndSheetData;
        const std::optional<CellRange> merged = checkForDelete(rec, !ended, row);
        std::string_view bytes = rec.bytes;
        const size_t bodyAt = rec.bytes.size() - rec.body.size();
        if (!ended && rec.type == rt::RowHdr) {
            const int number = int(BodyReader(rec.body).u32());
            if (number >= kMaxRows || number <= lastRow)
                throw disorderedRows();
            lastRow = number;
            dropping = number == row;
            if (number > row) {
                // Every row below takes the number above its own.
                moved.assign(rec.bytes);
                const std::uint32_t up = std::uint32_t(number - 1);
                for (int i = 0; i < 4; ++i)
                    moved[bodyAt + size_t(i)] = char((up >> (8 * i)) & 0xFF);
                bytes = moved;
            }
        } else if (!ended && rt::isCell(rec.type) && lastRow < 0) {
            throw writeRefused(QStringLiteral("工作表中有不属于任何行的单元格。"));
        } else if (merged && merged->firstRow >= row) {
            moved.assign(rec.bytes);
            moved.replace(bodyAt, 8, movedUp(*merged));
            bytes = moved;
        }
        dropping = dropping && !ended;
        if (!dropping)
            writer.add(bytes);
    }
    if (!ended)
        throw incompleteData();

    // The used range (the last one given before the data, as the editor takes it) loses a row
    // where it reaches the deleted one.
    size_t dimension = std::string::npos;
    RecordCursor cursor(head);
    while (cursor.next(rec))
        if (rec.type == rt::WsDim && rec.body.size() >= 16)
            dimension = rec.end - rec.body.size();
    if (dimension != std::string::npos) {
        BodyReader r(std::string_view(head).substr(dimension, 8));
        const std::uint32_t firstRow = r.u32(), lastUsed = r.u32();
        if (lastUsed >= std::uint32_t(row) && lastUsed > firstRow)
            for (int i = 0; i < 4; ++i)
                head[dimension + 4 + size_t(i)] = char(((lastUsed - 1) >> (8 * i)) & 0xFF);
    }
    return writer.finish(head);
}

} // namespace workbook::xlsb
