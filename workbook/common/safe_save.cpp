#include "workbook/common/safe_save.h"

#include "base/pending_file.h"
#include "workbook/common/messages.h"

#include <QFile>
#include <openssl/evp.h>

#include <cstring>
#include <future>
#include <sys/stat.h>

namespace workbook {
namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool statFile(const QString& path, struct stat* st)
{
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

qint64 mtimeNs(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec; }

// SHA-256 through OpenSSL, which uses the processor's hashing instructions: on a 10 MB
// workbook it is several times faster than Qt's portable one, and it runs on every open and save.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new())
    {
        if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1)
            throw base::Error(QStringLiteral("无法计算文件校验值。"));
    }
    ~Sha256() { EVP_MD_CTX_free(context_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* bytes, qint64 size) { EVP_DigestUpdate(context_, bytes, size_t(size)); }
    QByteArray result()
    {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_, reinterpret_cast<unsigned char*>(digest.data()), &length);
        digest.truncate(length);
        return digest;
    }

private:
    EVP_MD_CTX* context_;
};

QByteArray sha256Of(const QByteArray& bytes)
{
    Sha256 hash;
    hash.add(bytes.constData(), bytes.size());
    return hash.result();
}

FileStamp stampOf(const QString& path, QByteArray sha256)
{
    FileStamp stamp;
    struct stat st {};
    if (statFile(path, &st)) {
        stamp.size = st.st_size;
        stamp.modifiedNs = mtimeNs(st);
    }
    stamp.sha256 = std::move(sha256);
    return stamp;
}

} // namespace

FileStamp FileStamp::ofBytes(const QString& path, const QByteArray& bytes)
{
    return stampOf(path, sha256Of(bytes));
}

FileStamp FileStamp::ofFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotOpen(path, file.errorString());
    Sha256 hash;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 n; (n = file.read(block.data(), block.size())) > 0;)
        hash.add(block.constData(), n);
    if (file.error() != QFileDevice::NoError)
        throw cannotOpen(path, file.errorString());
    return stampOf(path, hash.result());
}

void checkUnchanged(const QString& path, const FileStamp& stamp)
{
    struct stat st {};
    if (!statFile(path, &st))
        throw changedOnDisk(path);
    if (st.st_size == stamp.size && mtimeNs(st) == stamp.modifiedNs)
        return;
    // Touched but maybe not changed: the content decides.
    if (st.st_size != stamp.size || FileStamp::ofFile(path).sha256 != stamp.sha256)
        throw changedOnDisk(path);
}

QByteArray readWholeFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotOpen(path, file.exists() ? file.errorString() : QStringLiteral("文件不存在。"));
    if (file.size() > maxBytes)
        throw cannotOpen(path, QStringLiteral("文件太大（%1 字节）。").arg(file.size()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cannotOpen(path, file.errorString());
    return bytes;
}

FileStamp safeSave(const QString& path, const QByteArray& content)
{
    struct stat original {};
    const bool haveOriginal = statFile(path, &original);
    // The new content's hash is worked out on another core while the disk takes the bytes.
    std::future<QByteArray> hashed = std::async(std::launch::async, sha256Of, std::cref(content));

    base::PendingFile out(path);
    if (const int error = out.create())
        throw writeRefused(QStringLiteral("无法在文件夹中创建临时文件（%1）。").arg(systemError(error)));
    auto fail = [](const QString& what, int error) {
        return writeRefused(what + QStringLiteral("（") + systemError(error) + QStringLiteral("）"));
    };
    if (const int error = out.write(content.constData(), content.size()))
        throw fail(QStringLiteral("写入临时文件失败"), error);
    if (haveOriginal) {
        if (const int error = out.setMode(original.st_mode & 07777))
            throw fail(QStringLiteral("无法保留文件权限"), error);
    }
    if (const int error = out.sync())
        throw fail(QStringLiteral("写入磁盘失败"), error);
    out.close();
    if (const int error = out.replaceDestination())
        throw fail(QStringLiteral("无法替换原文件"), error);
    return stampOf(path, hashed.get());
}

} // namespace workbook
