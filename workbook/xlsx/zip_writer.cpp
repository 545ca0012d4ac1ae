/*
 * Builds a new zip package from one held in memory, in three steps: it reads the old central
 * directory, merges the requested changes, then writes the new archive. readCentralDirectory
 * parses the old directory into Entry values through the bounds-checked u16/u32 readers.
 * rewriteZip checks those entries against what ZipPackage read, drops removed parts, swaps in or
 * appends DeflatedPart content, and writes local headers with data, then the directory, then the
 * end record. Untouched entries keep their compressed bytes, copied straight from `original`.
 * deflatePart produces the replacement content, and findStoredPart reuses the same directory parse
 * to locate one part's bytes.
 */
#include "workbook/xlsx/zip_writer.h"

#include "workbook/common/messages.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QSet>
#include <libdeflate.h>

#include <memory>
#include <vector>

namespace workbook::xlsx {
namespace {

constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kEndOfCentral = 0x06054b50;
constexpr quint16 kDeflated = 8;
constexpr quint16 kDataDescriptorFlag = 1 << 3;
// Set only on parts added here, whose names come from QString::toUtf8.
constexpr quint16 kUtf8NameFlag = 1 << 11;
// Deflate level for rewritten parts: a large sheet must be stored within a fraction of a second.
constexpr int kDeflateLevel = 1;

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Every malformed-directory case is reported as a refused write, not as bad content.
base::Error damaged() { return writeRefused(QStringLiteral("工作簿的 zip 目录已损坏，无法写回。")); }

// The package is read through a view taken once: each bound is checked against the pointer and
// size the bytes are read from (an empty array's constData() is another, one-byte object).
quint16 u16(QByteArrayView b, qsizetype at)
{
    // Example: for a 10-byte view, offset 8 reads the last two bytes, while offset 9 throws. Bytes
    // are little-endian, as zip stores them.
    if (at < 0 || at + 2 > b.size())
        throw damaged();
    const auto* p = reinterpret_cast<const uchar*>(b.data() + at);
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(QByteArrayView b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        throw damaged();
    const auto* p = reinterpret_cast<const uchar*>(b.data() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Little-endian, the inverse of u16; put32 likewise mirrors u32.
void put16(QByteArray& out, quint16 v)
{
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    out.append(b, 4);
}

// One entry of the package as the central directory describes it.
struct Entry {
    QByteArray name;
    quint16 versionMadeBy = 20;
    quint16 versionNeeded = 20;
    quint16 flags = 0;
    quint16 method = kDeflated;
    quint16 time = 0;
    quint16 date = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint16 internalAttributes = 0;
    quint32 externalAttributes = 0;
    qsizetype dataOffset = -1; // compressed bytes in the original, or -1 for new content
    QByteArrayList content;    // compressed bytes of new content
};

// Matches ZipPackage's index key, so "/XL/Workbook.xml" and "xl/workbook.xml" name the same part.
QString partKey(QString name)
{
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    return name.toLower();
}

std::vector<Entry> readCentralDirectory(QByteArrayView zip)
{
    // The end record sits in the last 64 KiB + 22 bytes (its comment is at most 64 KiB).
    qsizetype end = -1;
    // Scans backwards over at most 0xffff + 1 positions. A file shorter than 22 bytes starts at a
    // negative offset, skips the loop and is refused as damaged.
    for (qsizetype at = zip.size() - 22; at >= 0 && at >= zip.size() - 22 - 0xffff; --at)
        if (u32(zip, at) == kEndOfCentral) {
            end = at;
            break;
        }
    if (end < 0)
        throw damaged();
    const quint16 count = u16(zip, end + 10);
    const quint32 directorySize = u32(zip, end + 12);
    const quint32 directoryOffset = u32(zip, end + 16);
    // These all-ones values mark zip64 fields, which this writer cannot copy.
    if (count == 0xffff || directoryOffset == 0xffffffff)
        throw writeRefused(QStringLiteral("不支持写回 zip64 格式的工作簿。"));
    // The directory must end at or before the end record.
    if (qint64(directoryOffset) + directorySize > end)
        throw damaged();
    std::vector<Entry> entries;
    entries.reserve(count);
    qsizetype at = directoryOffset;
    // Each record is 46 fixed bytes followed by its name, extra field and comment; `at` steps over
    // all four.
    for (quint16 i = 0; i < count; ++i) {
        if (u32(zip, at) != kCentralHeader)
            throw damaged();
        Entry e;
        e.versionMadeBy = u16(zip, at + 4);
        e.versionNeeded = u16(zip, at + 6);
        e.flags = u16(zip, at + 8);
        e.method = u16(zip, at + 10);
        e.time = u16(zip, at + 12);
        e.date = u16(zip, at + 14);
        e.crc = u32(zip, at + 16);
        e.compressedSize = u32(zip, at + 20);
        e.size = u32(zip, at + 24);
        const quint16 nameLength = u16(zip, at + 28);
        const quint16 extraLength = u16(zip, at + 30);
        const quint16 commentLength = u16(zip, at + 32);
        e.internalAttributes = u16(zip, at + 36);
        e.externalAttributes = u32(zip, at + 38);
        const quint32 localOffset = u32(zip, at + 42);
        if (e.compressedSize == 0xffffffff || e.size == 0xffffffff || localOffset == 0xffffffff)
            throw writeRefused(QStringLiteral("不支持写回 zip64 格式的工作簿。"));
        if (e.flags & 1)
            throw writeRefused(QStringLiteral("工作簿已加密，无法写回。"));
        // The explicit check is needed because sliced() does not bounds-check.
        if (at + 46 + nameLength > zip.size())
            throw damaged();
        e.name = zip.sliced(at + 46, nameLength).toByteArray();
        if (u32(zip, localOffset) != kLocalHeader)
            throw damaged();
        // The local header's own name and extra lengths are used, since they may differ from the
        // central ones. Example: a local header at 0 with a 14-byte name and no extra puts the
        // data at 44.
        e.dataOffset = qsizetype(localOffset) + 30 + u16(zip, localOffset + 26) + u16(zip, localOffset + 28);
        // Compressed bytes must end before the directory begins, so copying them later stays
        // inside `original`.
        if (qint64(e.dataOffset) + e.compressedSize > directoryOffset)
            throw damaged();
        // Sizes and CRC now live in the headers themselves.
        e.flags &= quint16(~kDataDescriptorFlag);
        entries.push_back(std::move(e));
        at += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

// Points the entry at new content. Clearing dataOffset makes the writer emit `content` instead of
// copying from the original.
void takeContent(Entry& e, const DeflatedPart& part)
{
    e.size = part.size;
    e.crc = part.crc;
    qint64 compressed = 0;
    for (const QByteArray& piece : part.data)
        compressed += piece.size();
    // Keeps the total below the all-ones value that would mean zip64.
    if (compressed > qint64(0xfffffffeLL))
        throw writeRefused(QStringLiteral("工作簿部件过大，无法写回。"));
    e.content = part.data;
    e.compressedSize = quint32(compressed);
    e.method = kDeflated;
    e.versionNeeded = std::max<quint16>(e.versionNeeded, 20);
    e.dataOffset = -1;
}

// Packs local time into DOS fields. Seconds are halved, so 13:45:30 becomes (13<<11)|(45<<5)|15 =
// 28079.
void nowInDos(Entry& e)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    e.date = quint16(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    e.time = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

} // namespace

// The CRC and length describe the uncompressed text, as zip headers need. The buffer is sized by
// libdeflate's bound, so a return of 0 is treated as failure. The result has one piece.
DeflatedPart deflatePart(const QByteArray& text)
{
    if (text.size() > qsizetype(0xfffffffeLL))
        throw writeRefused(QStringLiteral("工作簿部件过大，无法写回。"));
    DeflatedPart part;
    part.size = quint32(text.size());
    part.crc = libdeflate_crc32(0, text.constData(), size_t(text.size()));
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(kDeflateLevel));
    if (!compressor)
        throw writeRefused(QStringLiteral("内存不足。"));
    QByteArray deflated(qsizetype(libdeflate_deflate_compress_bound(compressor.get(), size_t(text.size()))), Qt::Uninitialized);
    const size_t written = libdeflate_deflate_compress(compressor.get(), text.constData(), size_t(text.size()),
                                                       deflated.data(), size_t(deflated.size()));
    if (written == 0)
        throw writeRefused(QStringLiteral("无法压缩工作簿部件。"));
    deflated.resize(qsizetype(written));
    part.data.append(deflated);
    return part;
}

// Parses the whole directory on each call and returns the first match. `offset` is where the
// compressed data starts, past the local header.
std::optional<StoredPart> findStoredPart(const QByteArray& package, const QString& part)
{
    const QString key = partKey(part);
    for (const Entry& e : readCentralDirectory(package))
        if (partKey(QString::fromUtf8(e.name)) == key)
            return StoredPart{e.dataOffset, qsizetype(e.compressedSize), e.crc, e.size, e.method == kDeflated};
    return std::nullopt;
}

QByteArray rewriteZip(const QByteArray& original, const std::vector<EntryStamp>& read,
                      const QHash<QString, DeflatedPart>& replaced, const QStringList& removed)
{
    std::vector<Entry> entries = readCentralDirectory(original);
    // A damaged package can hold more than one directory; copying from another one than the
    // workbook was read from would drop or swap parts.
    if (entries.size() != read.size())
        throw damaged();
    // Entries are compared by position, so the two readings must list them in the same order.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name != read[i].name || entries[i].crc != read[i].crc
            || entries[i].compressedSize != read[i].compressedSize)
            throw damaged();
    // Pointers into `replaced`, which outlives this function. Matched keys are erased, so the keys
    // left afterwards are new parts.
    QHash<QString, const DeflatedPart*> pending;
    for (auto it = replaced.begin(); it != replaced.end(); ++it)
        pending.insert(partKey(it.key()), &it.value());
    QSet<QString> gone;
    for (const QString& part : removed)
        gone.insert(partKey(part));

    std::vector<Entry> kept;
    kept.reserve(entries.size() + size_t(pending.size()));
    for (Entry& e : entries) {
        const QString key = partKey(QString::fromUtf8(e.name));
        // A part both removed and replaced is dropped, and its replacement is not appended either,
        // since its key stays pending but the second loop only appends…
        if (gone.contains(key))
            continue;
        if (const auto found = pending.constFind(key); found != pending.constEnd()) {
            takeContent(e, **found);
            nowInDos(e);
            pending.erase(found);
        }
        kept.push_back(std::move(e));
    }
    // Walks `replaced` rather than `pending` to keep the caller's spelling of each name. Added
    // parts follow QHash iteration order.
    for (auto it = replaced.begin(); it != replaced.end(); ++it) {
        if (!pending.contains(partKey(it.key())))
            continue;
        Entry e;
        QString name = it.key();
        if (name.startsWith(u'/'))
            name.remove(0, 1);
        e.name = name.toUtf8();
        e.flags = kUtf8NameFlag;
        takeContent(e, it.value());
        nowInDos(e);
        kept.push_back(std::move(e));
    }
    // The count must fit the 16-bit fields and stay below 0xffff, which a reader would take for
    // zip64.
    if (kept.size() > 0xfffe)
        throw writeRefused(QStringLiteral("工作簿部件过多。"));

    // Exact size, because no extra fields or comments are written. Example: one entry with a
    // 10-byte name and 100 compressed bytes gives 22 + 30 + 46 + 20 + 100 = 218. Offsets are
    // 32-bit, hence the limit.
    qint64 total = 22;
    for (const Entry& e : kept)
        total += 30 + 46 + 2 * e.name.size() + e.compressedSize;
    if (total >= 0xffffffffLL)
        throw writeRefused(QStringLiteral("工作簿过大，无法写回。"));
    QByteArray out;
    out.reserve(qsizetype(total));
    std::vector<quint32> offsets;
    offsets.reserve(kept.size());
    // Local headers are written without an extra field, so each entry's data follows its name
    // directly.
    for (const Entry& e : kept) {
        offsets.push_back(quint32(out.size()));
        put32(out, kLocalHeader);
        put16(out, e.versionNeeded);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, e.time);
        put16(out, e.date);
        put32(out, e.crc);
        put32(out, e.compressedSize);
        put32(out, e.size);
        put16(out, quint16(e.name.size()));
        put16(out, 0);
        out.append(e.name);
        // dataOffset and compressedSize were checked against the directory offset in
        // readCentralDirectory.
        if (e.dataOffset >= 0)
            out.append(original.constData() + e.dataOffset, e.compressedSize);
        else
            for (const QByteArray& piece : e.content)
                out.append(piece);
    }
    const quint32 directoryOffset = quint32(out.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const Entry& e = kept[i];
        put32(out, kCentralHeader);
        put16(out, e.versionMadeBy);
        put16(out, e.versionNeeded);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, e.time);
        put16(out, e.date);
        put32(out, e.crc);
        put32(out, e.compressedSize);
        put32(out, e.size);
        put16(out, quint16(e.name.size()));
        put16(out, 0); // extra
        put16(out, 0); // comment
        put16(out, 0); // disk
        put16(out, e.internalAttributes);
        put32(out, e.externalAttributes);
        put32(out, offsets[i]);
        out.append(e.name);
    }
    // The end record gives disk numbers 0, the same count for this disk and in total, and no
    // comment.
    const quint32 directorySize = quint32(out.size()) - directoryOffset;
    put32(out, kEndOfCentral);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(kept.size()));
    put16(out, quint16(kept.size()));
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace workbook::xlsx
