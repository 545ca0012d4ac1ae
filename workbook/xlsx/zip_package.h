#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "workbook/xlsx/zip_writer.h"

struct zip;
struct zip_file;
struct zip_source;
struct zip_stat;

namespace workbook::xlsx {

// Limits on one inflated part: held whole, or read a piece at a time, where memory does not
// follow its length (a full-height sheet of a few dozen columns is longer than the first).
constexpr qint64 kMaxPartBytes = 1024LL * 1024 * 1024;
constexpr qint64 kMaxStreamedPartBytes = 16 * kMaxPartBytes;
constexpr qint64 kMaxRatio = 1000;        // inflated / compressed, for parts over kRatioFloor
constexpr qint64 kRatioFloor = 4 * 1024 * 1024;
// Limit on the entries of one package: real workbooks, images included, stay far below.
constexpr qint64 kMaxEntries = 20000;

// The parts of a zip package held in memory. Reading inflates one part at a time with limits
// on its size and on its compression ratio, so a zip bomb ends in an error, not in swapping.
class ZipPackage {
public:
    // `bytes` must outlive the package. Raises base::Error (naming `path`) for a bad zip.
    ZipPackage(const QString& path, const QByteArray& bytes);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    bool contains(const QString& part) const;
    // The inflated part; raises when it is missing, damaged or too large.
    QByteArray read(const QString& part) const;
    // The length the archive records for the inflated part, -1 when it records none.
    qint64 recordedSize(const QString& part) const;

    // One part inflated a piece at a time and held to the limits of read(), its length to `most`:
    // the pieces are checked as they come, the part's length and CRC once its end is read. A
    // part that is sound but longer than `most` is refused as too large, not as damaged.
    class Stream {
    public:
        Stream(const ZipPackage& zip, const QString& part, qint64 most = kMaxPartBytes); // raises as read() does
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        // Inflates up to `most` bytes into `into`; 0 at the end of the part. Raises when damaged
        // or too large.
        qint64 read(char* into, qint64 most);
        qint64 recordedSize() const { return recorded_; }

    private:
        const ZipPackage& zip_;
        QString part_;
        zip_file* file_ = nullptr;
        qint64 most_ = 0;
        qint64 compressed_ = 0;
        qint64 recorded_ = -1;
        qint64 inflated_ = 0;
    };

    // A new package: this one with `replaced` parts put in (other parts copied as they are,
    // compressed data untouched) and `removed` parts left out.
    QByteArray rewrite(const QHash<QString, DeflatedPart>& replaced, const QStringList& removed) const;

private:
    qint64 indexOf(const QString& part) const;
    // A large deflated part in one call; `st` is its entry as the archive states it.
    QByteArray inflateWhole(const QString& part, qint64 index, const struct zip_stat& st) const;

    QString path_;
    const QByteArray& bytes_;
    zip_source* source_ = nullptr;
    zip* archive_ = nullptr;
    QHash<QString, qint64> index_;  // part name (no leading '/') -> entry, case-insensitive key
};


} // namespace workbook::xlsx
