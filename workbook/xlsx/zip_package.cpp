#include "workbook/xlsx/zip_package.h"

#include "workbook/common/messages.h"

#include <libdeflate.h>
#include <zip.h>

#include <QFileInfo>

#include <limits>
#include <memory>

namespace workbook::xlsx {
namespace {

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Deflated parts of this size and up are inflated in one call by libdeflate, some two to three
// times as fast as streaming through zlib: a large sheet's text is most of the time of opening.
constexpr qint64 kOneCallFloor = 1024 * 1024;

} // namespace

ZipPackage::ZipPackage(const QString& path, const QByteArray& bytes) : path_(path), bytes_(bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    source_ = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &error);
    if (!source_) {
        zip_error_fini(&error);
        throw badContent(path_, QStringLiteral("内存不足。"));
    }
    archive_ = zip_open_from_source(source_, ZIP_RDONLY, &error);
    if (!archive_) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        zip_source_free(source_);
        source_ = nullptr;
        throw badContent(path_, QStringLiteral("不是有效的 zip 压缩包（%1）。").arg(why));
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count > kMaxEntries) {
        zip_discard(archive_);
        archive_ = nullptr;
        throw badContent(path_, QStringLiteral("压缩包中的条目过多（%1 个）。").arg(count));
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString partName = QString::fromUtf8(name); // the archive owns `name`
        const QString key = partName.toLower();
        // Two parts of one name: which one a reader takes is anyone's guess.
        if (index_.contains(key)) {
            zip_discard(archive_);
            archive_ = nullptr;
            throw badContent(path_, QStringLiteral("部件“%1”在压缩包中出现了不止一次。").arg(partName));
        }
        index_.insert(key, i);
    }
}

ZipPackage::~ZipPackage()
{
    if (archive_)
        zip_discard(archive_); // also frees the source
}

qint64 ZipPackage::indexOf(const QString& part) const
{
    QString key = part.toLower();
    if (key.startsWith(u'/'))
        key.remove(0, 1);
    return index_.value(key, -1);
}

bool ZipPackage::contains(const QString& part) const { return indexOf(part) >= 0; }

qint64 ZipPackage::recordedSize(const QString& part) const
{
    const qint64 index = indexOf(part);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(archive_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return -1;
    return qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(kMaxStreamedPartBytes) + 1));
}

namespace {

bool tooCompressed(qint64 size, qint64 compressed)
{
    return size > kRatioFloor && size / std::max<qint64>(compressed, 1) > kMaxRatio;
}

base::Error bomb(const QString& path, const QString& part)
{
    return badContent(path, QStringLiteral("部件“%1”解压后过大，疑似压缩炸弹。").arg(part));
}

// A part longer than can be read: `size` as the archive records it, or -1 where it is known
// only to pass `most`.
base::Error partTooLarge(const QString& path, const QString& part, qint64 size, qint64 most)
{
    constexpr qint64 mb = 1024 * 1024;
    const QString length = size >= 0 ? QStringLiteral("有 %1 MB").arg((size + mb - 1) / mb) : QStringLiteral("超过 %1 MB").arg(most / mb);
    return base::Error(base::ErrorKind::TooLarge, QStringLiteral("工作簿“%1”的部件“%2”解压后%3，超过本程序能读取的 %4 MB，太大。")
                                                      .arg(QFileInfo(path).fileName(), part, length)
                                                      .arg(most / mb));
}

// Refuses a part the archive says inflates to `size` from `compressed` bytes.
void checkRecorded(const QString& path, const QString& part, zip_uint64_t size, qint64 compressed, qint64 most)
{
    const qint64 held = qint64(std::min<zip_uint64_t>(size, zip_uint64_t(most) + 1));
    if (tooCompressed(held, compressed))
        throw bomb(path, part);
    if (held > most)
        throw partTooLarge(path, part, size > zip_uint64_t(std::numeric_limits<qint64>::max()) ? -1 : qint64(size), most);
}

} // namespace

ZipPackage::Stream::Stream(const ZipPackage& zip, const QString& part, qint64 most) : zip_(zip), part_(part), most_(most)
{
    const qint64 index = zip_.indexOf(part);
    if (index < 0)
        throw badContent(zip_.path_, QStringLiteral("缺少部件“%1”。").arg(part));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.archive_, zip_uint64_t(index), 0, &st) != 0)
        throw badContent(zip_.path_, QStringLiteral("部件“%1”无法读取。").arg(part));
    compressed_ = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
    // The size the archive declares is checked before anything is inflated, and the part is
    // then held to it: a bomb that tells its size costs nothing, one that lies is stopped where
    // it passes its claim.
    if (st.valid & ZIP_STAT_SIZE) {
        checkRecorded(zip_.path_, part, st.size, compressed_, most_);
        recorded_ = qint64(st.size);
    }
    file_ = zip_fopen_index(zip_.archive_, zip_uint64_t(index), 0);
    if (!file_)
        throw badContent(zip_.path_, QStringLiteral("部件“%1”无法解压（%2）。")
                                         .arg(part, QString::fromUtf8(zip_strerror(zip_.archive_))));
}

ZipPackage::Stream::~Stream()
{
    if (file_)
        zip_fclose(file_);
}

qint64 ZipPackage::Stream::read(char* into, qint64 most)
{
    const zip_int64_t n = zip_fread(file_, into, zip_uint64_t(most));
    if (n < 0)
        throw badContent(zip_.path_, QStringLiteral("部件“%1”已损坏（%2）。")
                                         .arg(part_, QString::fromUtf8(zip_file_strerror(file_))));
    inflated_ += n;
    if (recorded_ >= 0 && inflated_ > recorded_)
        throw badContent(zip_.path_, QStringLiteral("部件“%1”已损坏（解压后比记录的长度长）。").arg(part_));
    if (n == 0 && most > 0 && recorded_ >= 0 && inflated_ < recorded_)
        throw badContent(zip_.path_, QStringLiteral("部件“%1”已损坏（解压后比记录的长度短）。").arg(part_));
    if (tooCompressed(inflated_, compressed_))
        throw bomb(zip_.path_, part_);
    if (inflated_ > most_)
        throw partTooLarge(zip_.path_, part_, -1, most_);
    return n;
}

QByteArray ZipPackage::read(const QString& part) const
{
    const qint64 index = indexOf(part);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index >= 0 && zip_stat_index(archive_, zip_uint64_t(index), 0, &st) == 0) {
        const bool oneCall = (st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_METHOD) &&
                             st.comp_method == ZIP_CM_DEFLATE && (st.valid & ZIP_STAT_CRC) &&
                             (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE &&
                             qint64(st.size) >= kOneCallFloor;
        if (oneCall) {
            checkRecorded(path_, part, st.size, (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0, kMaxPartBytes);
            return inflateWhole(part, index, st);
        }
    }
    Stream stream(*this, part);
    // The buffer never grows by copying when the archive tells the size.
    QByteArray out;
    if (stream.recordedSize() >= 0)
        out.reserve(qsizetype(stream.recordedSize()));
    char buffer[1 << 16];
    while (const qint64 n = stream.read(buffer, sizeof buffer))
        out.append(buffer, qsizetype(n));
    return out;
}

QByteArray ZipPackage::inflateWhole(const QString& part, qint64 index, const zip_stat_t& st) const
{
    const auto damaged = [&](const QString& why) {
        return badContent(path_, QStringLiteral("部件“%1”已损坏（%2）。").arg(part, why));
    };
    // The raw deflate bytes, then the text in a buffer of exactly the recorded length: a part
    // that inflates to more than that is refused where it passes it. The compressed bytes lie
    // inside the file, so a recorded compressed size beyond it is a lie, refused before any
    // buffer is taken for it.
    if (!(st.valid & ZIP_STAT_COMP_SIZE) || st.comp_size > zip_uint64_t(bytes_.size()))
        throw damaged(QStringLiteral("记录的压缩长度超出文件"));
    QByteArray compressed(qsizetype(st.comp_size), Qt::Uninitialized);
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, zip_uint64_t(index), ZIP_FL_COMPRESSED));
    if (!file || zip_fread(file.get(), compressed.data(), st.comp_size) != zip_int64_t(st.comp_size))
        throw damaged(QStringLiteral("无法读出压缩数据"));
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
    if (!inflater)
        throw badContent(path_, QStringLiteral("内存不足。"));
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const libdeflate_result result = libdeflate_deflate_decompress(inflater.get(), compressed.constData(), size_t(compressed.size()),
                                                                   out.data(), size_t(out.size()), nullptr);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        throw damaged(QStringLiteral("解压后比记录的长度长"));
    if (result != LIBDEFLATE_SUCCESS)
        throw damaged(QStringLiteral("压缩数据无效或不完整"));
    if (libdeflate_crc32(0, out.constData(), size_t(out.size())) != st.crc)
        throw damaged(QStringLiteral("CRC 校验失败"));
    return out;
}

QByteArray ZipPackage::rewrite(const QHash<QString, DeflatedPart>& replaced, const QStringList& removed) const
{
    std::vector<EntryStamp> read;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    read.reserve(size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name)
            break; // the writer then finds entries that were not read, and refuses the package
        read.push_back(EntryStamp{QByteArray(st.name), quint32(st.crc), quint64(st.comp_size)});
    }
    return rewriteZip(bytes_, read, replaced, removed);
}

} // namespace workbook::xlsx
