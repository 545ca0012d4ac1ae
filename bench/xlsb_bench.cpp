// Opening the reference sheet as .xlsb to a table ready for the grid, next to the same sheet as
// .xlsx in the same run, and posted edits of the .xlsb.
//
// usage: xlsb_bench [RUNS] [SHOWN_MS] [FOLDER]   (makes the .xlsx reference file with openpyxl
// in a temporary folder, installs SheetJS there with npm and saves the file again as .xlsb with
// it; SHOWN_MS is how long the sheet is shown before its first edit, 0 unless given; a FOLDER
// given keeps the reference files, made only when missing, for the next run)
#include "bench/median.h"
#include "bench/sheet_rows.h"
#include "data/provider.h"
#include "data/row_store.h"
#include "workbook/common/engine.h"
#include "workbook/common/sheet_source.h"
#include "workbook/common/table_naming.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

void run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
}

// Opens the file as the connection does and reads its sheet into the row store; seconds.
double openToTable(const QString& path, std::unique_ptr<workbook::Workbook>& book,
                   std::unique_ptr<workbook::SheetSource>& source, Rows& rows)
{
    QElapsedTimer t;
    t.start();
    book = workbook::openZipPackage(path);
    source = std::make_unique<workbook::SheetSource>(*book, workbook::resolveTable(*book, QStringLiteral("[Sheet1$]")));
    source->readRows(rows);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (rows.store.size() != 100000)
        std::fprintf(stderr, "read %u rows of %s\n", rows.store.size(), qPrintable(path));
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int shownMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
    QTemporaryDir temporary;
    const QDir dir(argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path());
    const QString xlsx = dir.filePath(QStringLiteral("reference.xlsx"));
    const QString xlsb = dir.filePath(QStringLiteral("reference.xlsb"));
    if (!QFile::exists(xlsx))
        run(QStringLiteral(VARNELO_PYTHON), {QStringLiteral(BENCH_DIR "/make_xlsx_reference.py"), xlsx});
    if (!QFile::exists(xlsb)) {
        run(QStringLiteral("npm"), {"install", "--silent", "--no-audit", "--no-fund", "--prefix", dir.path(), "xlsx"});
        run(QStringLiteral("node"), {QStringLiteral(BENCH_DIR "/sheetjs_to_xlsb.js"), dir.filePath("node_modules/xlsx"), xlsx, xlsb});
    }
    if (!QFile::exists(xlsb)) {
        std::fprintf(stderr, "no .xlsb reference: SheetJS could not be installed or run\n");
        return 1;
    }
    std::printf("reference sheet: %lld bytes as .xlsx, %lld bytes as .xlsb\n", QFile(xlsx).size(), QFile(xlsb).size());

    std::vector<double> openXlsx, openXlsb, edit, nextEdit;
    for (int i = 0; i < runs; ++i) {
        {
            std::unique_ptr<workbook::Workbook> book;
            std::unique_ptr<workbook::SheetSource> source;
            Rows rows;
            openXlsx.push_back(openToTable(xlsx, book, source, rows));
        }
        std::unique_ptr<workbook::Workbook> book;
        std::unique_ptr<workbook::SheetSource> source;
        Rows rows;
        openXlsb.push_back(openToTable(xlsb, book, source, rows));

        std::this_thread::sleep_for(std::chrono::milliseconds(shownMs));
        const data::RowKey key = rows.store.key(50000);
        const std::vector<data::Value> original = rows.store.values(50000);
        std::vector<data::Value> edited = original;
        edited[1] = source->fromText(1, QStringLiteral("改过 %1").arg(i));
        edited[4] = source->fromText(4, QStringLiteral("%1.5").arg(i));
        std::vector<bool> changed(edited.size(), false);
        changed[1] = changed[4] = true;
        QElapsedTimer t;
        t.start();
        source->updateRow(key, original, edited, changed);
        edit.push_back(t.nsecsElapsed() / 1e9);

        std::vector<data::Value> again = edited;
        again[1] = source->fromText(1, QStringLiteral("再改 %1").arg(i));
        t.restart();
        source->updateRow(key, edited, again, changed);
        nextEdit.push_back(t.nsecsElapsed() / 1e9);
    }
    std::printf(".xlsx open to table ready: %.3f s (median of %d)\n", median(openXlsx), runs);
    std::printf(".xlsb open to table ready: %.3f s, ratio to .xlsx %.2f\n", median(openXlsb), median(openXlsb) / median(openXlsx));
    std::printf(".xlsb one posted edit:     %.3f s (first of the session, %d ms after the open)\n", median(edit), shownMs);
    std::printf(".xlsb next posted edit:    %.3f s\n", median(nextEdit));
    return 0;
}
