// A new file beside its destination: it takes the destination's name whole or not at all, and
// no temporary file is left behind either way.
#include "base/pending_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace {

enum class Naming { Replace, TakeFree, None };

// Reads the whole file, or returns "(none)" if it cannot be opened. No case expects that text, so
// a missing destination is never taken for one with other content.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

TEST(PendingFile, TakesTheNameWholeOrLeavesTheDestinationAsItWas)
{
    // One case: the destination's content beforehand (if any), how the name is taken, the error
    // number expected back (0 or an errno value such as EEXIST), and the destination's content
    // afterwards.
    struct Case {
        const char* name;
        std::optional<QByteArray> before; // the destination's content, if it exists
        Naming naming;
        int result;
        QByteArray after;
    };
    const Case cases[] = {
        {"replaces an existing file", QByteArray("old"), Naming::Replace, 0, "new"},
        {"replaces nothing", std::nullopt, Naming::Replace, 0, "new"},
        {"takes a free name", std::nullopt, Naming::TakeFree, 0, "new"},
        {"never takes a name in use", QByteArray("old"), Naming::TakeFree, EEXIST, "old"},
        {"dropped unnamed", QByteArray("old"), Naming::None, 0, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, so the final listing sees only what this case left
        // there.
        QTemporaryDir dir;
        const QString destination = dir.filePath(QStringLiteral("Client.sdb"));
        if (c.before) {
            QFile file(destination);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.before);
        }
        {
            // The pending file lives only in this scope. The checks after it see the directory as
            // the object leaves it once destroyed, including the cases that never take the name.
            base::PendingFile pending(destination);
            ASSERT_EQ(pending.create(), 0);
            ASSERT_EQ(pending.write("new", 3), 0);
            ASSERT_EQ(pending.sync(), 0);
            ASSERT_EQ(pending.close(), 0);
            // Before any naming, the written bytes are at the pending file's own path, not at the
            // destination.
            EXPECT_EQ(contentOf(QString::fromLocal8Bit(pending.path())), "new");
            int result = 0;
            if (c.naming == Naming::Replace)
                result = pending.replaceDestination();
            else if (c.naming == Naming::TakeFree)
                result = pending.takeFreeName();
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(contentOf(destination), c.after);
        // Hidden files are listed too, so a dot-named temporary left behind would show. The
        // listing must be the destination alone.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QStringList{QStringLiteral("Client.sdb")}) << left.join(u' ').toStdString();
    }
}

} // namespace
