#pragma once

#include "base/error.h"
#include "workbook/common/engine.h"
#include "workbook/common/safe_save.h"
#include "workbook/xlsx/chunked_deflate.h"
#include "workbook/xlsx/edit_ahead.h"
#include "workbook/xlsx/package_info.h"
#include "workbook/xlsx/sheet_editor.h"
#include "workbook/xlsx/sheet_reader.h"
#include "workbook/xlsx/streamed_sheet.h"
#include "workbook/xlsx/zip_package.h"

#include <QHash>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace workbook::xlsx {

// An .xlsx / .xlsm package opened for reading and editing in place. The file's bytes stay in
// memory; edits change copies of the touched parts, and save() writes a new package in which
// every other part is carried over as it was.
class XlsxWorkbook : public Workbook {
public:
    explicit XlsxWorkbook(const QString& path);
    ~XlsxWorkbook() override;

    const QString& path() const override { return path_; }
    std::vector<Worksheet> worksheets() const override;
    std::vector<NamedRange> namedRanges() const override { return info_.names; }
    void readCells(int sheet, CellSink& sink) override;

    void writeCells(int sheet, int row, std::span<const CellWrite> cells) override;
    void deleteRow(int sheet, int row) override;
    void save() override;
    void revert() override;

private:
    void load(QByteArray bytes);
    const SheetPart& sheetPart(int sheet) const;
    void readStreamed(const SheetPart& part, const CellContext& context, CellSink& sink);
    base::Error contentError(const SheetPart& part, const base::Error& e) const;
    QByteArray currentPart(const QString& part) const;
    // Whether the sheet part's text mentions the sheet of that name in a reference.
    bool mentionsSheet(const QString& part, const QString& sheetName) const;
    SheetText& editableSheet(const QString& part);
    int sharedStringIndex(const QString& text);
    int dateStyleFor(int style) const;
    bool isDateStyle(int style) const;

    QString path_;
    QByteArray bytes_;
    FileStamp stamp_;
    std::unique_ptr<ZipPackage> zip_;
    PackageInfo info_;
    std::vector<QString> sharedStrings_;
    StyleInfo styles_;

    // Worksheet texts held in memory by part name: those edited since the last save, and those
    // kept from the last save with their deflated pieces, so that the next edit of a large
    // sheet need neither inflate it again nor compress all of it.
    struct HeldSheet {
        SheetText text;
        bool edited = false;
        std::optional<ChunkedDeflate> deflated; // of the text as the file holds it
        std::unique_ptr<EditAhead<SheetTextLayout>> ahead; // readying `deflated` and the layout while nothing is edited yet
    };
    // What was readied ahead, once needed: before the held text changes.
    static void takeReadiedAhead(HeldSheet& held);
    std::map<QString, HeldSheet> sheets_;
    // Sheets read as a stream, by part name: edited in stretches while they are not held.
    std::map<QString, std::unique_ptr<StreamedSheet>> streamed_;
    size_t savedStringCount_ = 0;
    std::optional<QHash<QString, int>> stringIndex_;
    // Cells whose formula an edit removed, as (sheetId, "B7"): their calculation-chain entries go.
    std::set<std::pair<int, QString>> droppedFormulas_;
};

// Sheets whose text is longer than this are read as a stream and edited in stretches; 0 puts the
// usual length back. Tests set it low, so that their sheets need not be that long.
void setHeldSheetCeiling(qint64 bytes);

} // namespace workbook::xlsx
