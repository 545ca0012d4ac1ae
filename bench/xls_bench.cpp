// Opening the .xls reference sheet to a table ready for the grid (rows in the dataset's row
// store), the first posted edit after opening and the edits that follow it, and peak memory, next
// to xlrd opening and reading the same file in the same run.
//
// usage: xls_bench [RUNS]   (makes the reference file with xlwt in a temporary folder)
#include "bench/median.h"
#include "bench/sheet_rows.h"
#include "data/provider.h"
#include "data/row_store.h"
#include "workbook/common/engine.h"
#include "workbook/common/sheet_source.h"
#include "workbook/common/table_naming.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Resident memory now, from /proc/self/statm.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

QString python(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VARNELO_PYTHON), args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The rows as the dataset keeps them: packed into its row store, taken whole when the source
// hands them over packed.
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reference.xls"));
    python({QStringLiteral(BENCH_DIR "/make_xls_reference.py"), path});
    std::printf("reference sheet: %s, %lld bytes\n", qPrintable(path), QFile(path).size());

    constexpr int kLaterEdits = 4;
    std::vector<double> open, openBook, firstEdit, laterEdit, xlrd;
    qint64 cells = 0;
    double residentBefore = residentMb();
    double residentOpen = 0;
    double residentEdited = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        auto book = workbook::openXls(path);
        openBook.push_back(t.nsecsElapsed() / 1e9);
        workbook::SheetSource source(*book, workbook::resolveTable(*book, QStringLiteral("[Sheet1$]")));
        Rows rows;
        source.readRows(rows);
        open.push_back(t.nsecsElapsed() / 1e9);
        cells = qint64(rows.store.size()) * qint64(source.fields().size());
        if (i == 0)
            residentOpen = residentMb();

        for (int e = 0; e <= kLaterEdits; ++e) {
            t.restart();
            const workbook::CellWrite write[] = {
                {1, data::Value::text(QStringLiteral("改 %1 %2").arg(i).arg(e))},
                {4, data::Value::number(1.5 + i + e)}};
            book->writeCells(0, 30000 + 97 * e, write);
            book->save();
            (e == 0 ? firstEdit : laterEdit).push_back(t.nsecsElapsed() / 1e9);
        }

        if (i == 0)
            residentEdited = residentMb();
        xlrd.push_back(python({QStringLiteral(BENCH_DIR "/xlrd_read.py"), path}).toDouble());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("records x fields: %lld cells\n", cells);
    std::printf("open to table ready: median %.3f s over %d runs (of it opening the workbook: %.3f s, the rest"
                " reading the sheet into the row store)\n",
                median(open), runs, median(openBook));
    std::printf("first posted edit after opening (write + save): median %.3f s\n", median(firstEdit));
    std::printf("later posted edits (write + save): median %.3f s over %zu\n", median(laterEdit), laterEdit.size());
    std::printf("xlrd open and read: median %.3f s  -> ratio %.1fx\n", median(xlrd), median(xlrd) / median(open));
    std::printf("peak RSS: %.1f MB\n", usage.ru_maxrss / 1024.0);
    std::printf("resident in the first run: %.1f MB at start, %.1f MB with the table ready, %.1f MB after the edits"
                "\n",
                residentBefore, residentOpen, residentEdited);
    return 0;
}
