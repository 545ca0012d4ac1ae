#include "workbook/xlsb/xlsb_workbook.h"

#include "base/error.h"
#include "workbook/common/messages.h"
#include "workbook/xlsb/sheet_reader.h"
#include "workbook/xlsb/streamed_edit.h"
#include "workbook/xlsb/string_and_style_parts.h"
#include "workbook/xlsb/workbook_part.h"
#include "workbook/xlsx/calc_chain.h"
#include "workbook/xlsx/zip_writer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>

namespace workbook::xlsb {

// Workbooks larger than this are not held in memory.
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;
// A sheet part up to this size stays held after reading, for its first edit; a longer one is read
// as a stream and not kept.
constexpr qint64 kHeldSheetCeiling = 64LL * 1024 * 1024;
std::atomic<qint64> heldSheetCeiling{kHeldSheetCeiling};

namespace {

std::string_view view(const QByteArray& bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); }

// Runs a reading step, turning its plain error into one that names the file and the part.
template <typename F>
auto readingPart(const QString& path, const QString& part, F read)
{
    try {
        return read();
    } catch (const base::Error& e) {
        if (e.kind() != base::ErrorKind::Other)
            throw;
        throw badContent(path, QStringLiteral("部件“%1”：%2").arg(part, e.message()));
    }
}

} // namespace

void setHeldSheetCeiling(qint64 bytes) { heldSheetCeiling = bytes > 0 ? bytes : kHeldSheetCeiling; }

QString mainDocumentPart(const QString& path, const xlsx::ZipPackage& zip)
{
    for (const xlsx::Relationship& r : xlsx::readRelationships(path, zip, QString()))
        if (r.type == QLatin1String("officeDocument") && !r.external)
            return xlsx::resolvePartName(QString(), r.target);
    return QString();
}

XlsbWorkbook::XlsbWorkbook(const QString& path, QByteArray bytes) : path_(path), bytes_(std::move(bytes))
{
    // The change-check hash is worked out on another core while the workbook is taken apart.
    std::future<FileStamp> stamp = std::async(std::launch::async, &FileStamp::ofBytes, std::cref(path_), std::cref(bytes_));
    load();
    stamp_ = stamp.get();
}

XlsbWorkbook::~XlsbWorkbook() = default;

void XlsbWorkbook::load()
{
    zip_ = std::make_unique<xlsx::ZipPackage>(path_, bytes_);
    workbookPart_ = mainDocumentPart(path_, *zip_);
    if (workbookPart_.isEmpty() || !zip_->contains(workbookPart_))
        throw badContent(path_, QStringLiteral("找不到工作簿部件，这不是 Excel 工作簿。"));
    const WorkbookPart book = readingPart(path_, workbookPart_, [&] { return readWorkbookPart(view(zip_->read(workbookPart_))); });
    date1904_ = book.date1904;

    QString stylesPart;
    const QHash<QString, xlsx::Relationship> rels = xlsx::readRelationships(path_, *zip_, workbookPart_);
    for (const xlsx::Relationship& r : rels) {
        if (r.external)
            continue;
        if (r.type == QLatin1String("sharedStrings"))
            sharedStringsPart_ = xlsx::resolvePartName(workbookPart_, r.target);
        else if (r.type == QLatin1String("styles"))
            stylesPart = xlsx::resolvePartName(workbookPart_, r.target);
        else if (r.type == QLatin1String("calcChain"))
            calcChainPart_ = xlsx::resolvePartName(workbookPart_, r.target);
    }
    if (!calcChainPart_.isEmpty() && !zip_->contains(calcChainPart_))
        calcChainPart_.clear();
    if (!sharedStringsPart_.isEmpty() && zip_->contains(sharedStringsPart_))
        sharedStrings_ = readingPart(path_, sharedStringsPart_, [&] { return readSharedStrings(view(zip_->read(sharedStringsPart_))); });
    else
        sharedStringsPart_.clear();
    if (!stylesPart.isEmpty() && zip_->contains(stylesPart))
        styles_ = readingPart(path_, stylesPart, [&] { return readStyles(view(zip_->read(stylesPart))); });

    // Sheet positions as the workbook part counts them, worksheet or not.
    std::vector<int> worksheetOfPosition;
    for (const SheetEntry& entry : book.sheets) {
        const xlsx::Relationship r = rels.value(entry.relationshipId);
        if (r.type != QLatin1String("worksheet") || r.external) {
            worksheetOfPosition.push_back(-1);
            continue;
        }
        worksheetOfPosition.push_back(int(sheets_.size()));
        sheets_.push_back(SheetPart{entry.name, xlsx::resolvePartName(workbookPart_, r.target), entry.visible});
    }
    for (const int position : book.referencedPositions)
        if (worksheetOfPosition[size_t(position)] >= 0)
            referencedSheets_.push_back(worksheetOfPosition[size_t(position)]);
    for (const NameEntry& name : book.names) {
        const int sheet = worksheetOfPosition[size_t(name.sheetPosition)];
        const int local = name.localPosition < 0 ? -1 : worksheetOfPosition[size_t(name.localPosition)];
        if (sheet < 0 || (name.localPosition >= 0 && local < 0))
            continue;
        names_.push_back(NamedRange{name.name, local, sheet, name.range});
    }
}

std::vector<Worksheet> XlsbWorkbook::worksheets() const
{
    std::vector<Worksheet> list;
    list.reserve(sheets_.size());
    for (const SheetPart& s : sheets_)
        list.push_back(Worksheet{s.name, s.visible});
    return list;
}

const XlsbWorkbook::SheetPart& XlsbWorkbook::sheetPart(int sheet) const
{
    if (sheet < 0 || sheet >= int(sheets_.size()))
        throw base::Error(QStringLiteral("工作表序号 %1 不存在。").arg(sheet));
    return sheets_[size_t(sheet)];
}

bool XlsbWorkbook::tooLongToHold(const QString& part) const
{
    const qint64 size = zip_->recordedSize(part);
    return !held_.contains(part) && (size < 0 || size > heldSheetCeiling.load());
}

bool XlsbWorkbook::readAsStream(const QString& part) const
{
    return tooLongToHold(part) || (!held_.contains(part) && zip_->recordedSize(part) < xlsx::kEditAheadFloor);
}

void XlsbWorkbook::readCells(int sheet, CellSink& sink)
{
    const SheetPart& part = sheetPart(sheet);
    const CellContext context{&sharedStrings_, &styles_, date1904_};
    if (readAsStream(part.part)) {
        const auto edit = streamedEdits_.find(part.part);
        readStreamed(part, partText(*zip_, part.part, edit == streamedEdits_.end() ? nullptr : &edit->second), context, sink);
        return;
    }
    auto held = held_.find(part.part);
    if (held == held_.end()) {
        // A sheet is read to be shown, and may well be edited next: a large one of moderate size
        // stays held, and its first edit is readied while it is shown.
        held = held_.emplace(part.part, HeldSheet{SheetBytes{zip_->read(part.part), {}, {}}, false, {}, {}}).first;
        if (xlsx::sheetsReadiedForEdits())
            held->second.ahead = std::make_unique<xlsx::EditAhead<SheetLayout>>(
                held->second.sheet.bytes, [](const QByteArray& part) { return scanLayout(view(part)); });
    }
    const QByteArray bytes = held->second.sheet.bytes;
    try {
        readSheetCells(view(bytes), context, sink);
    } catch (const base::Error& e) {
        throw contentError(part, e);
    }
}

void XlsbWorkbook::readStreamed(const SheetPart& part, const RecordStream::Fill& text, const CellContext& context,
                                CellSink& sink)
{
    // The part is inflated a piece at a time as its records are read, and nothing of it is kept:
    // memory follows the cells the sink keeps, not the part's length.
    std::exception_ptr inflateFailed;
    RecordStream records([&](char* into, qint64 most) -> qint64 {
        try {
            return text(into, most);
        } catch (...) {
            inflateFailed = std::current_exception();
            return 0;
        }
    });
    try {
        readSheetCells(records, context, sink);
    } catch (const base::Error& e) {
        if (inflateFailed)
            std::rethrow_exception(inflateFailed);
        throw contentError(part, e);
    }
    if (inflateFailed)
        std::rethrow_exception(inflateFailed);
    // What follows the cells is inflated too, so that the part's CRC is checked as a whole.
    char rest[1 << 16];
    while (text(rest, sizeof rest) > 0) {
    }
}

base::Error XlsbWorkbook::contentError(const SheetPart& part, const base::Error& e) const
{
    if (e.kind() != base::ErrorKind::Other)
        return e;
    return badContent(path_, QStringLiteral("工作表“%1”：%2").arg(part.name, e.message()));
}

SheetBytes& XlsbWorkbook::editableSheet(const QString& part)
{
    auto held = held_.find(part);
    if (held == held_.end()) {
        QByteArray bytes;
        const auto edit = streamedEdits_.find(part);
        if (edit != streamedEdits_.end()) {
            // The edits made in passes over the part go on in the held bytes.
            const RecordStream::Fill text = partText(*zip_, part, &edit->second);
            bytes.resize(qsizetype(edit->second.size));
            if (text(bytes.data(), bytes.size()) != bytes.size())
                throw writeRefused(QStringLiteral("编辑后的工作表无法解压。"));
        } else {
            bytes = zip_->read(part);
        }
        held = held_.emplace(part, HeldSheet{SheetBytes{bytes, {}, {}}, edit != streamedEdits_.end(), {}, {}}).first;
        if (edit != streamedEdits_.end())
            streamedEdits_.erase(edit);
    }
    if (HeldSheet& sheet = held->second; sheet.ahead) {
        auto ready = sheet.ahead->take();
        sheet.deflated = std::move(ready.pieces);
        sheet.sheet.layout = std::move(ready.layout);
        sheet.ahead.reset(); // lets go of its share of the bytes, which the edit then changes in place
    }
    return held->second.sheet;
}

std::uint32_t XlsbWorkbook::styleFor(std::uint32_t style, bool date) const
{
    const std::vector<bool>& dates = styles_.dateFormat;
    if (!date || (style < dates.size() && dates[style]))
        return style;
    for (size_t i = 0; i < dates.size(); ++i)
        if (dates[i] && !styles_.timeOnly[i])
            return std::uint32_t(i);
    return style; // no date format in the workbook: the serial number shows
}

void XlsbWorkbook::writeCells(int sheet, int row, std::span<const CellWrite> cells)
{
    const SheetPart& part = sheetPart(sheet);
    if (row < 0 || row >= kMaxRows)
        throw writeRefused(QStringLiteral("行号超出工作表范围。"));
    std::vector<CellValue> values;
    values.reserve(cells.size());
    for (const CellWrite& w : cells)
        values.push_back(CellValue{w.column, w.value});
    const StylePicker pickStyle = [this](std::uint32_t style, bool date) { return styleFor(style, date); };
    if (tooLongToHold(part.part)) {
        // Too long to be held: edited in one pass over its records.
        const auto edit = streamedEdits_.find(part.part);
        RecordStream records(partText(*zip_, part.part, edit == streamedEdits_.end() ? nullptr : &edit->second));
        StreamedEdit done = setCellsStreamed(records, row, std::move(values), pickStyle, date1904_);
        streamedEdits_[part.part] = std::move(done.part);
        formulaDropped_ = formulaDropped_ || done.droppedFormula;
        return;
    }
    SheetBytes& bytes = editableSheet(part.part);
    SheetEditor editor(bytes, date1904_);
    if (editor.setCells(row, std::move(values), pickStyle))
        formulaDropped_ = true;
    held_[part.part].edited = true;
}

void XlsbWorkbook::deleteRow(int sheet, int row)
{
    const SheetPart& part = sheetPart(sheet);
    for (const NamedRange& n : names_)
        if (n.sheet == sheet && n.range.lastRow >= row)
            throw deleteRefused(QStringLiteral("名称“%1”引用了该行或其下方的单元格。").arg(n.name));
    if (std::find(referencedSheets_.begin(), referencedSheets_.end(), sheet) != referencedSheets_.end())
        throw deleteRefused(QStringLiteral("工作簿中的公式或名称引用了本工作表。"));
    // Comments, drawings, tables and the like point at cells from parts of their own.
    for (const xlsx::Relationship& r : xlsx::readRelationships(path_, *zip_, part.part))
        if (r.type != QLatin1String("xlBinaryIndex") && r.type != QLatin1String("printerSettings"))
            throw deleteRefused(QStringLiteral("工作表带有批注、图形或表格等引用单元格的内容（%1）。").arg(r.type));
    if (tooLongToHold(part.part)) {
        const auto edit = streamedEdits_.find(part.part);
        RecordStream records(partText(*zip_, part.part, edit == streamedEdits_.end() ? nullptr : &edit->second));
        streamedEdits_[part.part] = deleteRowStreamed(records, row);
        return;
    }
    SheetEditor(editableSheet(part.part), date1904_).deleteRow(row);
    held_[part.part].edited = true;
}

void XlsbWorkbook::save()
{
    checkUnchanged(path_, stamp_);
    QHash<QString, xlsx::DeflatedPart> replaced;
    QHash<QString, QByteArray> otherParts;
    // The new pieces become those of the saved sheets only once the file holds them.
    std::map<QString, xlsx::ChunkedDeflate> deflated;
    const auto replaceSheet = [&](const QString& part, xlsx::DeflatedPart content) {
        replaced.insert(part, std::move(content));
        // The sheet's index of where its rows lie no longer matches it: the sheet stops naming it.
        for (const xlsx::Relationship& r : xlsx::readRelationships(path_, *zip_, part)) {
            if (r.type != QLatin1String("xlBinaryIndex"))
                continue;
            QHash<QString, QByteArray> changed;
            xlsx::dropPartReferences(*zip_, part, xlsx::resolvePartName(part, r.target), changed);
            for (auto it = changed.cbegin(); it != changed.cend(); ++it)
                if (it.key() != QLatin1String("[Content_Types].xml"))
                    otherParts.insert(it.key(), it.value());
        }
    };
    for (auto& [part, held] : held_) {
        if (!held.edited)
            continue;
        const std::string_view bytes = view(held.sheet.bytes);
        std::optional<xlsx::ChunkedDeflate> pieces = held.deflated;
        if (pieces)
            pieces->update(bytes, held.sheet.changes);
        else
            pieces.emplace(bytes);
        replaceSheet(part, xlsx::DeflatedPart{pieces->stream(), pieces->crc(), quint32(pieces->size())});
        deflated.emplace(part, std::move(*pieces));
    }
    for (const auto& [part, edit] : streamedEdits_)
        replaceSheet(part, edit);
    QStringList removed;
    if (formulaDropped_ && !calcChainPart_.isEmpty()) {
        // The calculation chain lists a cell that is no formula any more; Excel builds it anew.
        removed << calcChainPart_;
        xlsx::dropPartReferences(*zip_, workbookPart_, calcChainPart_, otherParts);
    }
    for (auto it = otherParts.cbegin(); it != otherParts.cend(); ++it)
        replaced.insert(it.key(), xlsx::deflatePart(it.value()));
    if (replaced.isEmpty() && removed.isEmpty())
        return;
    QByteArray content = zip_->rewrite(replaced, removed);
    replaced.clear();
    requireReadable(content);
    stamp_ = safeSave(path_, content);
    // The file now holds every edit: it becomes the base of the next one.
    zip_.reset();
    bytes_ = std::move(content);
    zip_ = std::make_unique<xlsx::ZipPackage>(path_, bytes_);
    if (!removed.isEmpty())
        calcChainPart_.clear();
    streamedEdits_.clear();
    for (auto& [part, pieces] : deflated) {
        HeldSheet& held = held_[part];
        held.edited = false;
        held.deflated = std::move(pieces);
        held.sheet.changes.clear();
    }
    formulaDropped_ = false;
}

void XlsbWorkbook::requireReadable(const QByteArray& content) const
{
    // A save that would leave a file nobody can open is refused, and the file stays as it was.
    try {
        const xlsx::ZipPackage check(path_, content);
        const QString workbookPart = mainDocumentPart(path_, check);
        readWorkbookPart(view(check.read(workbookPart)));
        for (const SheetPart& sheet : sheets_)
            if (!check.contains(sheet.part))
                throw base::Error(QStringLiteral("工作表“%1”不见了。").arg(sheet.name));
    } catch (const base::Error& e) {
        throw writeRefused(QStringLiteral("保存后的工作簿无法再读取：%1").arg(e.message()));
    }
}

void XlsbWorkbook::revert()
{
    std::erase_if(held_, [](const auto& held) { return held.second.edited; });
    streamedEdits_.clear();
    formulaDropped_ = false;
}

} // namespace workbook::xlsb

namespace workbook {

std::unique_ptr<Workbook> openXlsb(const QString& path)
{
    return std::make_unique<xlsb::XlsbWorkbook>(path, readWholeFile(path, xlsb::kMaxFileBytes));
}

std::unique_ptr<Workbook> openZipPackage(const QString& path)
{
    QByteArray bytes = readWholeFile(path, xlsb::kMaxFileBytes);
    bool binary = false;
    {
        const xlsx::ZipPackage zip(path, bytes);
        binary = xlsb::mainDocumentPart(path, zip).endsWith(QLatin1String(".bin"), Qt::CaseInsensitive);
    }
    if (binary)
        return std::make_unique<xlsb::XlsbWorkbook>(path, std::move(bytes));
    return openXlsx(path);
}

} // namespace workbook
