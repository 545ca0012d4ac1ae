#include "maintenance/database_copy.h"

#include "base/pending_file.h"

#include <QByteArray>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maintenance {

namespace {

constexpr int lockWaitMs = 5000;
constexpr int sqliteRefused = -1;

// A file descriptor closed when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int close()
    {
        const int rc = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

bool isSqliteFile(int fd)
{
    static const char header[] = "SQLite format 3"; // followed by a NUL in the file
    char head[sizeof header] = {};
    return ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head)
           && std::memcmp(head, header, sizeof header) == 0;
}

int copyBytes(int from, base::PendingFile& to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (const int error = to.write(buffer, n))
            return error;
    }
    return to.sync();
}

SqliteHandle openSqlite(const QByteArray& path, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    SqliteHandle handle(db);
    if (rc != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(db, lockWaitMs);
    return handle;
}

// SQLite's online backup of the whole database into the (empty) file at `to`.
int copySqlite(const QByteArray& from, const QByteArray& to)
{
    SqliteHandle source = openSqlite(from, SQLITE_OPEN_READWRITE);
    SqliteHandle target = openSqlite(to, SQLITE_OPEN_READWRITE);
    if (!source || !target)
        return sqliteRefused;
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup)
        return sqliteRefused;
    // Each step waits out a lock through the busy handler; a database another program keeps
    // locked past the wait is refused instead of waited for without end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs);
    int rc = sqlite3_backup_step(backup, -1);
    while (rc == SQLITE_OK
           || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline)) {
        if (rc != SQLITE_OK)
            sqlite3_sleep(20);
        rc = sqlite3_backup_step(backup, -1);
    }
    if (sqlite3_backup_finish(backup) != SQLITE_OK || rc != SQLITE_DONE)
        return sqliteRefused;
    // A copy of a write-ahead-log database would want a log beside it; the backup is one file.
    if (sqlite3_exec(target.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqliteRefused;
    return 0;
}

} // namespace

int copyDatabaseFile(const QString& source, const QString& destination)
{
    const QFileInfo target(destination);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray sourcePath = QFile::encodeName(source);

    FileHandle from(::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC));
    if (!from.valid())
        return errno;
    struct stat info {};
    if (::fstat(from.fd(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
        return errno;

    base::PendingFile copy(destination);
    if (const int error = copy.create())
        return error;
    if (const int error = copy.setMode(info.st_mode & 0777))
        return error;

    int rc = 0;
    if (isSqliteFile(from.fd())) {
        copy.close();
        rc = copySqlite(sourcePath, copy.path());
    } else {
        rc = copyBytes(from.fd(), copy);
        if (rc == 0)
            rc = copy.close();
    }
    if (rc != 0)
        return rc;
    // The copy takes its name only if no file has it yet.
    return copy.takeFreeName();
}

} // namespace maintenance
