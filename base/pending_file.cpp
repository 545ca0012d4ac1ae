#include "base/pending_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

PendingFile::PendingFile(const QString& destination)
{
    const QFileInfo info(destination);
    destination_ = QFile::encodeName(info.absoluteFilePath());
    folder_ = QFile::encodeName(info.absolutePath());
    path_ = folder_ + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
}

PendingFile::~PendingFile()
{
    close();
    // Also after link(), which leaves the file under both names.
    if (created_)
        ::unlink(path_.constData());
}

int PendingFile::create()
{
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0)
        return errno;
    created_ = true;
    return 0;
}

int PendingFile::setMode(mode_t mode) { return ::fchmod(fd_, mode) == 0 ? 0 : errno; }

int PendingFile::write(const char* bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += n;
        size -= n;
    }
    return 0;
}

int PendingFile::sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

int PendingFile::close()
{
    if (fd_ < 0)
        return 0;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
}

int PendingFile::replaceDestination()
{
    if (::rename(path_.constData(), destination_.constData()) != 0)
        return errno;
    created_ = false; // the temporary name is gone with the rename
    syncFolder();
    return 0;
}

int PendingFile::takeFreeName()
{
    if (::link(path_.constData(), destination_.constData()) != 0)
        return errno;
    syncFolder();
    return 0;
}

// Makes the new name durable; the file has it either way, so a failure here is not one.
void PendingFile::syncFolder() const
{
    const int dir = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace base
