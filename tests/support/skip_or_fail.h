#pragma once

// Some tests need what a plain clone lacks: the real-world workbooks kept beside the checkout in
// ../shared (never copied into the project) or LibreOffice. They skip where it is missing, so that
// a clone passes on its own; `.ci/run` sets VARNELO_NO_SKIPS=1, and then a missing part fails the
// test instead of letting it pass unseen.
#include <QFileInfo>
#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace testsupport {

inline bool skipsAreFailures()
{
    return qEnvironmentVariable("VARNELO_NO_SKIPS") == QLatin1String("1");
}

} // namespace testsupport

// Ends the test: skipped with `why`, or failed with it where no test may skip.
#define SKIP_OR_FAIL(why)                                                                                    \
    do {                                                                                                     \
        if (testsupport::skipsAreFailures())                                                                 \
            FAIL() << why << " (VARNELO_NO_SKIPS=1)";                                                        \
        GTEST_SKIP() << why;                                                                                 \
    } while (0)

// The file or folder `path` (a QString) from ../shared, or the test ends as SKIP_OR_FAIL says.
#define REQUIRE_SHARED_FILE(path)                                                                            \
    do {                                                                                                     \
        if (!QFileInfo::exists(path))                                                                        \
            SKIP_OR_FAIL((path).toStdString() << " is missing: the shared workbooks lie beside the checkout, " \
                                                 "not in it");                                               \
    } while (0)
