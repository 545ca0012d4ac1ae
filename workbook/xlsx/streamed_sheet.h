#pragma once

#include "workbook/xlsx/deflate_index.h"
#include "workbook/xlsx/deflate_splice.h"
#include "workbook/xlsx/sheet_editor.h"
#include "workbook/xlsx/zip_writer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace workbook::xlsx {

// A worksheet too long to be held as text, edited where its rows are. From the moment it is read
// a second thread, at the reading's own priority, finds the places in its deflate stream where
// inflating can start and the rows that follow each. An edit then inflates only the stretches
// around its row, the sheet's head (the dimension) and its end, edits them as one short
// worksheet, and compresses anew only the stretches it changed; the saved part takes every other
// bit from the file as it was. Memory follows those stretches, not the sheet's text.
class StreamedSheet {
public:
    // `package` is the file's content (shared, not copied), `part` the sheet's part name.
    StreamedSheet(QByteArray package, QString part);
    // Stops the thread at its next step and waits for it.
    ~StreamedSheet();
    StreamedSheet(const StreamedSheet&) = delete;
    StreamedSheet& operator=(const StreamedSheet&) = delete;

    // As SheetEditor::setCells on the whole text, the cells whose formula went added to
    // `dropped`. False, changing nothing, where the sheet cannot be edited in stretches: the
    // caller then edits its whole text. Raises as SheetEditor does, changing nothing.
    bool setCells(int row, const std::vector<CellText>& cells, const StylePicker& pickStyle, std::vector<QString>& dropped);

    // As SheetEditor::deleteRow on the whole text, then `reread` of the text it leaves, made in
    // one pass over the text a piece at a time: the rows below move up as the text flows, the
    // blocks before the stretch the row is in are taken over, the rest is compressed anew. False,
    // changing nothing, where the sheet cannot be so rewritten (edits not yet saved, a data area
    // holding more than rows); the caller then deletes on the whole text. Raises as the editor and
    // `reread` do, changing nothing.
    bool deleteRow(int row, const std::function<void(XmlScanner&)>& reread);

    bool edited() const { return !pending_.empty() || rewritten_; }
    // The whole text, with the edits not yet saved.
    QByteArray wholeText();
    // The part as it is to be saved, its edits put in.
    DeflatedPart deflated();
    // The file now holds `package`; when a save put this part's edits into it, they become the
    // text the next edit starts from.
    void saved(QByteArray package);
    void revert();

private:
    // A stretch of chunks [first, end) with its edited text.
    struct Region {
        size_t end = 0;
        QByteArray text;
        DeflateBits bits;
        quint32 crc = 0;
    };
    struct Working;

    const DeflateIndex* index(); // null where the sheet cannot be edited in stretches
    std::string_view raw() const;
    QByteArray load(size_t first, size_t end) const;
    std::optional<std::vector<Working>> working(const std::vector<std::pair<size_t, size_t>>& wanted) const;

    QByteArray package_;
    QString part_;
    std::optional<StoredPart> stored_;
    std::optional<DeflateIndex> index_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::map<size_t, Region> pending_;    // by first chunk
    std::optional<DeflateIndex> planned_; // the index once deflated() is in the file
    // The whole part as a delete left it, with its index: the edit the next save puts in.
    struct Rewritten {
        QByteArrayList stream;
        DeflateIndex index;
        QByteArrayList compressed; // the new pieces that `stream` takes bytes from in place
    };
    std::optional<Rewritten> rewritten_;
};

} // namespace workbook::xlsx
