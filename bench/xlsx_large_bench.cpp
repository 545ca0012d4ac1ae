// The large sheet: 1,000,000 rows x 10 columns on the sheet Products (bench/make_xlsx_reference.py
// with openpyxl's write-only mode), against inflating its sheet part alone (`unzip -p`) in the
// same run. Measures, each with its time and peak memory: the companion's `show` of the whole
// table; the table opened in this process up to its rows in the dataset's row store; one posted
// edit, one posted new row, then a posted delete of a row in the middle and one near the top;
// the companion's `import` of its rows into an empty SQLite business file.
//
// usage: xlsx_large_bench [FILE]   (FILE is made when it does not exist yet, and never changed:
// the benchmark works on a copy; the default lives in a temporary folder and is made on every
// run, which takes openpyxl a few minutes)
#include "base/error.h"
#include "bench/peak_memory.h"
#include "bench/sheet_rows.h"
#include "data/business_schema.h"
#include "data/provider.h"
#include "data/row_store.h"
#include "workbook/common/engine.h"
#include "workbook/common/sheet_source.h"
#include "workbook/common/table_naming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* extraColumns[] = {"Name VARCHAR(100)", "Qty INTEGER", "Amount REAL", "Made DATETIME", "Checked DATETIME",
                              "Note VARCHAR(255)"};

struct Measured {
    double seconds = 0;
    double peakMb = 0;
    int status = -1;
};

// Runs a program with its output thrown away (or kept in `output`), timing it and taking its
// peak resident memory from /usr/bin/time: a child started from this process directly would
// report this process's peak, which the kernel carries over into the program it runs.
Measured measure(const QStringList& command, QByteArray* output = nullptr)
{
    const QString peakPath = QStringLiteral("/tmp/xlsx_large_bench.%1.peak").arg(getpid());
    std::vector<QByteArray> args{"/usr/bin/time", "-f", "%M", "-o", peakPath.toLocal8Bit()};
    for (const QString& a : command)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QString outPath = output ? QStringLiteral("/tmp/xlsx_large_bench.%1.out").arg(getpid()) : QString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output ? outPath.toLocal8Bit().constData() : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    Measured m;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return m;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    m.seconds = clock.nsecsElapsed() / 1e9;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile peak(peakPath);
    if (peak.open(QIODevice::ReadOnly))
        m.peakMb = peak.readAll().trimmed().split('\n').last().toDouble() / 1024;
    QFile::remove(peakPath);
    if (output) {
        QFile f(outPath);
        if (f.open(QIODevice::ReadOnly))
            *output = f.readAll();
        QFile::remove(outPath);
    }
    return m;
}

// CPU time of this process so far, all its threads.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void report(const char* what, const Measured& m, double unzip)
{
    std::printf("%-34s %7.3f s (%.2fx unzip), peak %4.0f MB%s\n", what, m.seconds, m.seconds / unzip, m.peakMb,
                m.status == 0 ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString made = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("made.xlsx"));
    if (!QFileInfo::exists(made))
        measure({QStringLiteral(VARNELO_PYTHON), QStringLiteral(BENCH_DIR "/make_xlsx_reference.py"), made,
                 QStringLiteral("1000000"), QStringLiteral("Products")});
    const QString path = dir.filePath(QStringLiteral("ref1m.xlsx"));
    QFile::copy(made, path);
    std::printf("large sheet: %lld bytes\n", QFileInfo(path).size());
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/varnelo-excel-cli");

    const Measured unzip = measure({QStringLiteral("unzip"), QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    std::printf("%-34s %7.3f s, peak %4.0f MB\n", "unzip -p of the sheet part", unzip.seconds, unzip.peakMb);

    QByteArray shown;
    const Measured show = measure({cli, QStringLiteral("show"), path, QStringLiteral("Products$")}, &shown);
    report("companion show, whole table", show, unzip.seconds);
    if (show.status != 0)
        std::printf("  (%d lines of output)\n", int(shown.count('\n')));

    // In this process: the table up to its rows in the row store, then one posted edit.
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    try {
        auto book = workbook::openXlsx(path);
        workbook::SheetSource source(*book, workbook::resolveTable(*book, QStringLiteral("[Products$]")));
        Rows rows;
        source.readRows(rows);
        const Measured open{clock.nsecsElapsed() / 1e9, peakMb(), rows.store.size() == 1000000 ? 0 : 1};
        report("open to rows in the row store", open, unzip.seconds);

        const std::uint32_t at = rows.store.size() / 2;
        const std::vector<data::Value> original = rows.store.values(at);
        std::vector<data::Value> edited = original;
        edited[1] = source.fromText(1, QStringLiteral("改过"));
        edited[4] = source.fromText(4, QStringLiteral("1.5"));
        std::vector<bool> changed(edited.size(), false);
        changed[1] = changed[4] = true;
        clock.restart();
        source.updateRow(rows.store.key(at), original, edited, changed);
        std::printf("%-34s %7.3f s, peak of the process so far %4.0f MB\n", "one posted edit", clock.nsecsElapsed() / 1e9,
                    peakMb());
        clock.restart();
        source.insertRow(edited, changed);
        std::printf("%-34s %7.3f s, peak of the process so far %4.0f MB\n", "then one posted new row", clock.nsecsElapsed() / 1e9,
                    peakMb());
        // A delete moves every row below up: one in the middle rewrites half the sheet, one near
        // the top nearly all of it. Its own memory is what it adds to the process as it stood.
        for (const auto& [what, record] : {std::pair{"then one posted delete, middle", at + 1},
                                           std::pair{"then one posted delete, near the top", std::uint32_t(1)}}) {
            const double before = residentMb();
            const double cpuBefore = cpuSeconds();
            resetPeak();
            clock.restart();
            source.deleteRow(rows.store.key(record), rows.store.values(record));
            std::printf("%-34s %7.3f s (CPU %.3f s), peak of the process %4.0f MB (+%.0f MB)\n", what,
                        clock.nsecsElapsed() / 1e9, cpuSeconds() - cpuBefore, peakMb(), peakMb() - before);
        }
    } catch (const base::Error& e) {
        std::printf("open refused after %.3f s, peak %.0f MB: %s\n", clock.nsecsElapsed() / 1e9, peakMb(),
                    e.message().toUtf8().constData());
    }

    // The import into an empty business file with the sheet's other columns on T_Product.
    const QString business = dir.filePath(QStringLiteral("Client.sdb"));
    data::createBusinessDatabase(business, false);
    QString sql;
    for (const char* c : extraColumns)
        sql += QStringLiteral("ALTER TABLE T_Product ADD COLUMN %1;").arg(QLatin1String(c));
    measure({QStringLiteral("sqlite3"), business, sql});
    const QString settings = dir.filePath(QStringLiteral("DataSet.ini"));
    measure({cli, QStringLiteral("settings"), QStringLiteral("write"), QStringLiteral("--path"), business, settings});
    QByteArray said;
    // The sheet as made, its 999,999 records, not the copy the edits above changed.
    const Measured import = measure({cli, QStringLiteral("import"), made, QStringLiteral("--target"), QStringLiteral("product"),
                                     QStringLiteral("--yes"), QStringLiteral("--settings"), settings},
                                    &said);
    report("companion import into SQLite", import, unzip.seconds);
    std::printf("  %s\n", said.trimmed().constData());
    return 0;
}
