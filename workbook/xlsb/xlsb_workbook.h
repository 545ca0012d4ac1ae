#pragma once

#include "workbook/common/engine.h"
#include "workbook/common/safe_save.h"
#include "base/error.h"
#include "workbook/xlsb/sheet_editor.h"
#include "workbook/xlsb/sheet_reader.h"
#include "workbook/xlsx/chunked_deflate.h"
#include "workbook/xlsx/edit_ahead.h"
#include "workbook/xlsx/package_info.h"
#include "workbook/xlsx/zip_package.h"

#include <map>
#include <memory>
#include <optional>

namespace workbook::xlsb {

// A binary (.xlsb) package: the same zip container and relationships as an .xlsx, with
// binary record parts for the workbook, sheets, shared strings and styles. The file's bytes
// stay in memory; edits change copies of the touched sheet parts, and save() writes a new
// package in which every other part is carried over as it was.
class XlsbWorkbook : public Workbook {
public:
    // `bytes` are the file's whole content, read from `path`.
    XlsbWorkbook(const QString& path, QByteArray bytes);
    ~XlsbWorkbook() override;

    const QString& path() const override { return path_; }
    std::vector<Worksheet> worksheets() const override;
    std::vector<NamedRange> namedRanges() const override { return names_; }
    void readCells(int sheet, CellSink& sink) override;

    void writeCells(int sheet, int row, std::span<const CellWrite> cells) override;
    void deleteRow(int sheet, int row) override;
    void save() override;
    void revert() override;

private:
    struct SheetPart {
        QString name;
        QString part;
        bool visible = true;
    };

    void load();
    // Whether a sheet not held is too long to be: it is read as a stream and edited in passes.
    bool tooLongToHold(const QString& part) const;
    // Whether a sheet is read as a stream of records rather than held: one too long to be held,
    // and a short one, read at once.
    bool readAsStream(const QString& part) const;
    void readStreamed(const SheetPart& part, const RecordStream::Fill& text, const CellContext& context, CellSink& sink);
    base::Error contentError(const SheetPart& part, const base::Error& e) const;
    const SheetPart& sheetPart(int sheet) const;
    SheetBytes& editableSheet(const QString& part);
    std::uint32_t styleFor(std::uint32_t style, bool date) const;
    void requireReadable(const QByteArray& content) const;

    QString path_;
    QByteArray bytes_;
    FileStamp stamp_;
    std::unique_ptr<xlsx::ZipPackage> zip_;
    QString workbookPart_;
    std::vector<SheetPart> sheets_;
    std::vector<NamedRange> names_;
    bool date1904_ = false;
    QString sharedStringsPart_; // empty when there is none
    std::vector<QString> sharedStrings_;
    xlsx::StyleInfo styles_;
    QString calcChainPart_;        // empty when there is none
    std::vector<int> referencedSheets_; // worksheets that 3-D references may point into

    // Sheet parts held in memory by part name: those edited since the last save, those saved
    // since, with their deflated pieces, so that the next edit compresses only what it changed,
    // and those of moderate size read, readied for their first edit.
    struct HeldSheet {
        SheetBytes sheet;
        bool edited = false;
        std::optional<xlsx::ChunkedDeflate> deflated; // of the part as the file holds it
        std::unique_ptr<xlsx::EditAhead<SheetLayout>> ahead; // readying `deflated` and the layout while nothing is edited yet
    };
    std::map<QString, HeldSheet> held_;
    // Sheets too long to be held, as their edits not yet saved left them.
    std::map<QString, xlsx::DeflatedPart> streamedEdits_;
    bool formulaDropped_ = false; // since the last save: the calculation chain goes
};

// Sheet parts longer than this are read as a stream; 0 puts the usual length back. Tests set it
// low, so that their sheets need not be that long.
void setHeldSheetCeiling(qint64 bytes);

// The part the package's relationships name as its workbook (its main document), or empty.
QString mainDocumentPart(const QString& path, const xlsx::ZipPackage& zip);

} // namespace workbook::xlsb
