// The large sheet as .xlsb: the reference sheet of xlsx_large_bench (Products, 10 columns) saved
// again as .xlsb by SheetJS (bench/sheetjs_to_xlsb.js), against inflating its sheet part alone
// (`unzip -p`) in the same run. Measures, in this process, with the peak memory so far: the table
// opened up to its rows in the dataset's row store, one posted edit, then one posted new row and
// one posted delete.
//
// usage: xlsb_large_bench FILE.xlsb   (never changed: the benchmark works on a copy)
#include "base/error.h"
#include "bench/peak_memory.h"
#include "bench/sheet_rows.h"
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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: xlsb_large_bench FILE.xlsb\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xlsb"));
    QFile::copy(QString::fromLocal8Bit(argv[1]), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    std::printf("large sheet: %lld bytes\n", QFileInfo(path).size());

    QElapsedTimer clock;
    clock.start();
    QProcess unzip;
    unzip.setStandardOutputFile(QProcess::nullDevice());
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.bin")});
    unzip.waitForFinished(-1);
    const double unzipSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("%-34s %7.3f s\n", "unzip -p of the sheet part", unzipSeconds);

    resetPeak();
    clock.restart();
    try {
        auto book = workbook::openZipPackage(path);
        workbook::SheetSource source(*book, workbook::resolveTable(*book, QStringLiteral("[Products$]")));
        Rows rows;
        source.readRows(rows);
        const double open = clock.nsecsElapsed() / 1e9;
        std::printf("%-34s %7.3f s (%.2fx unzip), peak %4.0f MB, %u rows\n", "open to rows in the row store", open,
                    open / unzipSeconds, peakMb(), rows.store.size());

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
        std::printf("%-34s %7.3f s, peak of the process so far %4.0f MB\n", "then one posted new row",
                    clock.nsecsElapsed() / 1e9, peakMb());
        clock.restart();
        source.deleteRow(rows.store.key(at + 1), rows.store.values(at + 1));
        std::printf("%-34s %7.3f s, peak of the process so far %4.0f MB\n", "then one posted delete",
                    clock.nsecsElapsed() / 1e9, peakMb());
    } catch (const base::Error& e) {
        std::printf("refused after %.3f s, peak %.0f MB: %s\n", clock.nsecsElapsed() / 1e9, peakMb(),
                    e.message().toUtf8().constData());
    }
    return 0;
}
