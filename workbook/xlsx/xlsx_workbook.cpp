#include "workbook/xlsx/xlsx_workbook.h"

#include "base/error.h"
#include "workbook/common/excel_dates.h"
#include "workbook/common/messages.h"
#include "workbook/xlsx/sheet_reader.h"
#include "workbook/xlsx/sheet_editor.h"
#include "workbook/xlsx/calc_chain.h"

#include <atomic>
#include <exception>

namespace workbook::xlsx {
namespace {

// Workbooks larger than this are not held in memory.
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;
// A sheet text up to this size is held after reading, for its first edit; a longer one is read
// as a stream and not kept.
constexpr qint64 kHeldSheetCeiling = 64LL * 1024 * 1024;
std::atomic<qint64> heldSheetCeiling{kHeldSheetCeiling};
// How much of a streamed sheet's text is inflated at a time.
constexpr qint64 kStreamPieceBytes = 1024 * 1024;

// The package that is to replace the workbook must read as a workbook, with every sheet in it:
// a save that would leave a file nobody can open is refused, and the file stays as it was.
void requireReadable(const QString& path, const QByteArray& content)
{
    try {
        const ZipPackage check(path, content);
        for (const SheetPart& sheet : readPackageInfo(path, check).sheets)
            if (!check.contains(sheet.part))
                throw base::Error(QStringLiteral("工作表“%1”不见了。").arg(sheet.name));
    } catch (const base::Error& e) {
        throw writeRefused(QStringLiteral("保存后的工作簿无法再读取：%1").arg(e.message()));
    }
}

// Takes the cells of a sheet read only to see that it reads.
class DiscardCells : public CellSink {
public:
    void cell(int, int, data::Value&&) override {}
};

} // namespace

void setHeldSheetCeiling(qint64 bytes) { heldSheetCeiling = bytes > 0 ? bytes : kHeldSheetCeiling; }

XlsxWorkbook::XlsxWorkbook(const QString& path) : path_(path)
{
    QByteArray bytes = readWholeFile(path, kMaxFileBytes);
    stamp_ = FileStamp::ofBytes(path, bytes);
    load(std::move(bytes));
}

XlsxWorkbook::~XlsxWorkbook() = default;

void XlsxWorkbook::load(QByteArray bytes)
{
    zip_.reset();
    bytes_ = std::move(bytes);
    zip_ = std::make_unique<ZipPackage>(path_, bytes_);
    info_ = readPackageInfo(path_, *zip_);
    sharedStrings_.clear();
    if (!info_.sharedStringsPart.isEmpty() && zip_->contains(info_.sharedStringsPart))
        sharedStrings_ = readSharedStrings(path_, zip_->read(info_.sharedStringsPart));
    else
        info_.sharedStringsPart.clear();
    styles_ = {};
    if (!info_.stylesPart.isEmpty() && zip_->contains(info_.stylesPart))
        styles_ = readStyles(path_, zip_->read(info_.stylesPart));
    if (!info_.calcChainPart.isEmpty() && !zip_->contains(info_.calcChainPart))
        info_.calcChainPart.clear();
    savedStringCount_ = sharedStrings_.size();
    sheets_.clear();
    streamed_.clear();
    stringIndex_.reset();
    droppedFormulas_.clear();
}

std::vector<Worksheet> XlsxWorkbook::worksheets() const
{
    std::vector<Worksheet> sheets;
    sheets.reserve(info_.sheets.size());
    for (const SheetPart& s : info_.sheets)
        sheets.push_back(Worksheet{s.name, s.visible});
    return sheets;
}

const SheetPart& XlsxWorkbook::sheetPart(int sheet) const
{
    if (sheet < 0 || sheet >= int(info_.sheets.size()))
        throw base::Error(QStringLiteral("工作表序号 %1 不存在。").arg(sheet));
    return info_.sheets[size_t(sheet)];
}

void XlsxWorkbook::readCells(int sheet, CellSink& sink)
{
    const SheetPart& part = sheetPart(sheet);
    const CellContext context{&sharedStrings_, &styles_, info_.date1904};
    auto held = sheets_.find(part.part);
    if (held == sheets_.end()) {
        const qint64 size = zip_->recordedSize(part.part);
        if (size < 0 || size > heldSheetCeiling.load()) {
            // Readied for its edits beside the reading, from the compressed part alone.
            if (sheetsReadiedForEdits() && !streamed_.contains(part.part))
                streamed_.emplace(part.part, std::make_unique<StreamedSheet>(bytes_, part.part));
            readStreamed(part, context, sink);
            return;
        }
        // A sheet text of moderate size stays held: a sheet is read to be shown, and its first
        // edit then need not inflate it again.
        held = sheets_.emplace(part.part, HeldSheet{SheetText{zip_->read(part.part), {}, {}, false}, false, {}, {}}).first;
        if (sheetsReadiedForEdits() && held->second.text.xml.size() >= kEditAheadFloor)
            held->second.ahead = std::make_unique<EditAhead<SheetTextLayout>>(held->second.text.xml, scanTextLayout);
    }
    const QByteArray xml = held->second.text.xml;
    try {
        readSheetCells(std::string_view(xml.constData(), size_t(xml.size())), context, sink);
    } catch (const base::Error& e) {
        throw contentError(part, e);
    }
}

void XlsxWorkbook::readStreamed(const SheetPart& part, const CellContext& context, CellSink& sink)
{
    // The text is inflated a piece at a time as the scanner needs it, and nothing of it is kept:
    // memory follows the cells the sink keeps, not the length of the sheet's text.
    ZipPackage::Stream stream(*zip_, part.part, kMaxStreamedPartBytes);
    std::exception_ptr inflateFailed;
    XmlScanner scan([&](std::string& buffer) {
        const size_t before = buffer.size();
        buffer.resize(before + kStreamPieceBytes);
        qint64 n = 0;
        try {
            n = stream.read(buffer.data() + before, kStreamPieceBytes);
        } catch (...) {
            inflateFailed = std::current_exception();
        }
        buffer.resize(before + size_t(n));
        return n > 0;
    });
    try {
        readSheetCells(scan, context, sink);
    } catch (const base::Error& e) {
        if (inflateFailed)
            std::rethrow_exception(inflateFailed);
        throw contentError(part, e);
    }
    if (inflateFailed)
        std::rethrow_exception(inflateFailed);
    // What follows the cells is inflated too, so that the part's CRC is checked as a whole.
    char rest[1 << 16];
    while (stream.read(rest, sizeof rest) > 0) {
    }
}

base::Error XlsxWorkbook::contentError(const SheetPart& part, const base::Error& e) const
{
    // A sheet too large for this machine is sound: it is not called damaged.
    if (e.kind() == base::ErrorKind::TooLarge)
        return e;
    return badContent(path_, QStringLiteral("工作表“%1”：%2").arg(part.name, e.message()));
}

QByteArray XlsxWorkbook::currentPart(const QString& part) const
{
    if (const auto held = sheets_.find(part); held != sheets_.end())
        return held->second.text.xml;
    if (const auto streamed = streamed_.find(part); streamed != streamed_.end() && streamed->second->edited())
        return streamed->second->wholeText();
    return zip_->read(part);
}

void XlsxWorkbook::takeReadiedAhead(HeldSheet& held)
{
    if (!held.ahead)
        return;
    auto ready = held.ahead->take();
    held.deflated = std::move(ready.pieces);
    held.text.layout = std::move(ready.layout);
    held.ahead.reset(); // lets go of its share of the text, which the edit then changes in place
}

SheetText& XlsxWorkbook::editableSheet(const QString& part)
{
    auto held = sheets_.find(part);
    if (held == sheets_.end()) {
        held = sheets_.emplace(part, HeldSheet{SheetText{currentPart(part), {}, {}, false}, false, {}, {}}).first;
        streamed_.erase(part); // its edits not yet saved are in the held text now
    }
    takeReadiedAhead(held->second);
    held->second.edited = true;
    return held->second.text;
}

bool XlsxWorkbook::isDateStyle(int style) const
{
    return style >= 0 && size_t(style) < styles_.dateFormat.size() && styles_.dateFormat[size_t(style)];
}

int XlsxWorkbook::dateStyleFor(int style) const
{
    if (isDateStyle(style))
        return style;
    for (size_t i = 0; i < styles_.dateFormat.size(); ++i)
        if (styles_.dateFormat[i] && !styles_.timeOnly[i])
            return int(i);
    return -1;
}

int XlsxWorkbook::sharedStringIndex(const QString& text)
{
    if (!stringIndex_) {
        stringIndex_.emplace();
        stringIndex_->reserve(qsizetype(sharedStrings_.size()));
        for (size_t i = sharedStrings_.size(); i-- > 0;)
            stringIndex_->insert(sharedStrings_[i], int(i));
    }
    const auto found = stringIndex_->constFind(text);
    if (found != stringIndex_->constEnd())
        return *found;
    const int index = int(sharedStrings_.size());
    sharedStrings_.push_back(text);
    stringIndex_->insert(text, index);
    return index;
}

void XlsxWorkbook::writeCells(int sheet, int row, std::span<const CellWrite> cells)
{
    const SheetPart& part = sheetPart(sheet);
    if (row < 0 || row >= kMaxRows)
        throw writeRefused(QStringLiteral("行号超出工作表范围。"));
    std::vector<CellText> texts;
    texts.reserve(cells.size());
    const bool useSharedStrings = !info_.sharedStringsPart.isEmpty();
    for (const CellWrite& w : cells) {
        if (w.column < 0 || w.column >= kMaxColumns)
            throw writeRefused(QStringLiteral("列号超出工作表范围。"));
        CellText t;
        t.column = w.column;
        const data::Value& v = w.value;
        switch (v.kind()) {
        case data::ValueKind::Null: t.kind = CellText::Empty; break;
        case data::ValueKind::Text:
            if (useSharedStrings) {
                t.kind = CellText::SharedString;
                t.value = QString::number(sharedStringIndex(v.textValue()));
            } else {
                t.kind = CellText::InlineString;
                t.value = v.textValue();
            }
            break;
        case data::ValueKind::Integer:
        case data::ValueKind::Float:
            t.kind = CellText::Number;
            t.value = formatXmlNumber(v.toFloat());
            break;
        case data::ValueKind::DateTime:
            t.kind = CellText::Date;
            t.value = formatXmlNumber(serialFromOleDate(v.toFloat(), info_.date1904));
            break;
        case data::ValueKind::Boolean:
            t.kind = CellText::Boolean;
            t.value = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case data::ValueKind::Error:
            t.kind = CellText::ErrorCode;
            t.value = v.textValue();
            break;
        case data::ValueKind::Binary: throw bytesRefused();
        }
        texts.push_back(std::move(t));
    }
    const StylePicker pickStyle = [this](int style, bool date) { return date ? dateStyleFor(style) : style; };
    std::vector<QString> dropped;
    const auto streamed = streamed_.find(part.part);
    if (streamed == streamed_.end() || !streamed->second->setCells(row, texts, pickStyle, dropped))
        dropped = SheetEditor(editableSheet(part.part)).setCells(row, texts, pickStyle);
    for (const QString& ref : dropped)
        droppedFormulas_.insert({part.sheetId, ref});
}

bool XlsxWorkbook::mentionsSheet(const QString& part, const QString& sheetName) const
{
    SheetMention mention(sheetName);
    const bool edited = sheets_.contains(part) || (streamed_.contains(part) && streamed_.at(part)->edited());
    if (edited) {
        const QByteArray text = currentPart(part);
        mention.feed(std::string_view(text.constData(), size_t(text.size())));
        return mention.found();
    }
    // A sheet as the file holds it is searched a piece at a time: another large sheet is not
    // inflated whole for the look.
    ZipPackage::Stream stream(*zip_, part, kMaxStreamedPartBytes);
    std::string piece(size_t(kStreamPieceBytes), '\0');
    for (qint64 n = stream.read(piece.data(), kStreamPieceBytes); n > 0 && !mention.found();
         n = stream.read(piece.data(), kStreamPieceBytes))
        mention.feed(std::string_view(piece.data(), size_t(n)));
    return mention.found();
}

void XlsxWorkbook::deleteRow(int sheet, int row)
{
    const SheetPart& part = sheetPart(sheet);
    // Formulas and names elsewhere that point into this sheet would point at the wrong rows.
    for (const NamedRange& n : info_.names)
        if (n.sheet == sheet && n.range.lastRow >= row)
            throw deleteRefused(QStringLiteral("名称“%1”引用了该行或其下方的单元格。").arg(n.name));
    for (const SheetPart& other : info_.sheets) {
        if (other.part == part.part)
            continue;
        if (mentionsSheet(other.part, part.name))
            throw deleteRefused(QStringLiteral("工作表“%1”中的公式引用了本工作表。").arg(other.name));
    }
    // Text the reader passed over inside the deleted row (a tag left open, say) can change how
    // what follows it reads: the sheet must still read as before, or the row stays.
    const CellContext context{&sharedStrings_, &styles_, info_.date1904};
    const auto reread = [&](XmlScanner& scan) {
        try {
            DiscardCells discard;
            readSheetCells(scan, context, discard);
        } catch (const base::Error& e) {
            throw deleteRefused(QStringLiteral("删除该行后工作表无法再读取：%1").arg(e.message()));
        }
    };
    if (const auto streamed = streamed_.find(part.part); streamed != streamed_.end() && streamed->second->deleteRow(row, reread))
        return;
    SheetText edited{currentPart(part.part), {}, {}, false};
    SheetEditor(edited).deleteRow(row); // raises, leaving the sheet as it was, where moving rows is unsafe
    XmlScanner scan(std::string_view(edited.xml.constData(), size_t(edited.xml.size())));
    reread(scan);
    HeldSheet& held = sheets_[part.part];
    takeReadiedAhead(held);
    held.text = std::move(edited);
    held.edited = true;
    streamed_.erase(part.part);
}

void XlsxWorkbook::save()
{
    checkUnchanged(path_, stamp_);
    QHash<QString, DeflatedPart> replaced;
    // The new pieces become those of the saved sheets only once the file holds them.
    std::map<QString, ChunkedDeflate> deflated;
    for (const auto& [part, held] : sheets_) {
        if (!held.edited)
            continue;
        const std::string_view text(held.text.xml.constData(), size_t(held.text.xml.size()));
        std::optional<ChunkedDeflate> pieces = held.text.rewritten ? std::nullopt : held.deflated;
        if (pieces)
            pieces->update(text, held.text.changes);
        else
            pieces.emplace(text);
        replaced.insert(part, DeflatedPart{pieces->stream(), pieces->crc(), quint32(pieces->size())});
        deflated.emplace(part, std::move(*pieces));
    }
    for (const auto& [part, streamed] : streamed_)
        if (streamed->edited())
            replaced.insert(part, streamed->deflated());
    QHash<QString, QByteArray> otherParts;
    if (sharedStrings_.size() > savedStringCount_) {
        QByteArray sst = zip_->read(info_.sharedStringsPart);
        appendSharedStrings(sst, sharedStrings_, savedStringCount_);
        otherParts.insert(info_.sharedStringsPart, sst);
    }
    QStringList removed;
    if (!droppedFormulas_.empty() && !info_.calcChainPart.isEmpty()) {
        QByteArray chain = zip_->read(info_.calcChainPart);
        if (removeCalcChainEntries(chain, droppedFormulas_)) {
            otherParts.insert(info_.calcChainPart, chain);
        } else {
            // Nothing left to calculate: the part goes, with its relationship and content type.
            removed << info_.calcChainPart;
            dropPartReferences(*zip_, info_.workbookPart, info_.calcChainPart, otherParts);
        }
    }
    for (auto it = otherParts.cbegin(); it != otherParts.cend(); ++it)
        replaced.insert(it.key(), deflatePart(it.value()));
    if (replaced.isEmpty() && removed.isEmpty())
        return;
    QByteArray content = zip_->rewrite(replaced, removed);
    replaced.clear();
    requireReadable(path_, content);
    stamp_ = safeSave(path_, content);
    // The file now holds every edit: it becomes the base of the next one. Strings and styles
    // in memory already match it.
    zip_.reset();
    bytes_ = std::move(content);
    zip_ = std::make_unique<ZipPackage>(path_, bytes_);
    for (auto& [part, streamed] : streamed_)
        streamed->saved(bytes_);
    if (!removed.isEmpty())
        info_.calcChainPart.clear();
    for (auto& [part, pieces] : deflated) {
        HeldSheet& held = sheets_[part];
        held.edited = false;
        held.deflated = std::move(pieces);
        held.text.changes.clear();
        held.text.rewritten = false;
    }
    savedStringCount_ = sharedStrings_.size();
    droppedFormulas_.clear();
}

void XlsxWorkbook::revert()
{
    std::erase_if(sheets_, [](const auto& held) { return held.second.edited; });
    for (auto& [part, streamed] : streamed_)
        streamed->revert();
    sharedStrings_.resize(savedStringCount_);
    stringIndex_.reset();
    droppedFormulas_.clear();
}

} // namespace workbook::xlsx

namespace workbook {

std::unique_ptr<Workbook> openXlsx(const QString& path)
{
    return std::make_unique<xlsx::XlsxWorkbook>(path);
}

} // namespace workbook
