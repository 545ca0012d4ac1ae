#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

namespace base {

// A new file written under a temporary name beside its destination (".name.XXXXXX" in the same
// folder, so that taking the destination's name is one step): a reader sees the file as it was
// or the new one whole, never a part. The temporary file is removed when this goes out of scope,
// unless it took the destination's name. Each call returns 0, or the errno value of the failure.
class PendingFile {
public:
    explicit PendingFile(const QString& destination);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int create();
    const QByteArray& path() const { return path_; } // of the temporary file
    int setMode(mode_t mode);
    int write(const char* bytes, qint64 size); // all of them
    int sync();
    int close();

    // Takes the destination's name, replacing the file that had it.
    int replaceDestination();
    // Takes the destination's name only if no file has it; EEXIST when one has.
    int takeFreeName();

private:
    void syncFolder() const;

    QByteArray destination_;
    QByteArray folder_;
    QByteArray path_;
    int fd_ = -1;
    bool created_ = false; // the temporary name exists
};

} // namespace base
