#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace workbook::xlsx {

// The new content of a part, already deflated (raw deflate), with the CRC-32 and length of its text.
// The deflated bytes may come in pieces, written one after the other: a large sheet's pieces
// are not joined into one more copy.
struct DeflatedPart {
    QByteArrayList data;
    quint32 crc = 0;
    quint32 size = 0;
};

// Deflates a part's text at a fast level. Raises base::Error (a refused write) when it cannot.
DeflatedPart deflatePart(const QByteArray& text);

// An entry as the reader of the package found it: the writer must find the same ones.
struct EntryStamp {
    QByteArray name; // as stored, undecoded
    quint32 crc = 0;
    quint64 compressedSize = 0;
};

// Where a part's compressed bytes lie in a package, as its central directory tells.
struct StoredPart {
    qsizetype offset = 0;
    qsizetype compressedSize = 0;
    quint32 crc = 0;
    quint32 size = 0;
    bool deflated = false;
};
// nullopt when the package has no such part. Raises base::Error (a refused write) for a
// directory it cannot read.
std::optional<StoredPart> findStoredPart(const QByteArray& package, const QString& part);

// Builds a new zip package from `original`, whose entries the reader found to be `read`:
// untouched entries are copied with their compressed bytes unchanged, `replaced` parts (keys match entry names without case, a leading '/' ignored;
// unknown names are added at the end) take their new deflated bytes, `removed` parts are left out.
// Raises base::Error (a refused write) for a package it cannot copy safely, such as one whose
// directory it reads otherwise than the reader did.
QByteArray rewriteZip(const QByteArray& original, const std::vector<EntryStamp>& read,
                      const QHash<QString, DeflatedPart>& replaced, const QStringList& removed);

} // namespace workbook::xlsx
