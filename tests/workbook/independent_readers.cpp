#include "independent_readers.h"

#include "data/value.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace readers {

namespace {

// Each file converted to .xlsx by LibreOffice, in a folder of `work`, in the order of `files`;
// a file LibreOffice cannot read has no conversion, and openpyxl then reports it missing.
QStringList convertedByLibreOffice(const QTemporaryDir& work, const QStringList& files)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        ADD_FAILURE() << "LibreOffice (soffice) is not installed";
    const QString out = work.filePath(QStringLiteral("converted"));
    QProcess office;
    // A profile of its own, so that a LibreOffice running elsewhere does not take the job.
    office.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                                      QStringLiteral("--outdir"), out} + files);
    if (!office.waitForFinished(600000))
        office.kill();
    QStringList converted;
    for (const QString& file : files)
        converted << out + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".xlsx");
    return converted;
}

} // namespace

QString changedEntries(const QString& before, const QString& after)
{
    QProcess python;
    python.start(QStringLiteral(VARNELO_PYTHON),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])\n"
                                 "names = sorted(set(a.namelist()) | set(b.namelist()))\n"
                                 "print(' '.join(n for n in names if n not in a.namelist() or n not in b.namelist()"
                                 " or a.read(n) != b.read(n)))\n"),
                  before, after});
    python.waitForFinished(60000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

std::vector<QJsonObject> readWorkbooks(Reader reader, const QStringList& files)
{
    const QString script = reader == Reader::Xlrd ? QStringLiteral(FIXTURES_DIR "/xlrd_cells.py")
                                                  : QStringLiteral(FIXTURES_DIR "/openpyxl_cells.py");
    QStringList arguments{script};
    const QTemporaryDir work;
    if (reader == Reader::LibreOffice)
        arguments << QStringLiteral("--recalculated") << convertedByLibreOffice(work, files);
    else
        arguments << files;
    QProcess python;
    python.start(QStringLiteral(VARNELO_PYTHON), arguments);
    const bool finished = python.waitForFinished(300000);
    if (!finished)
        python.kill();
    // The script prints one line per file, in order, also for a file it refuses.
    std::vector<QJsonObject> readings;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty())
            readings.push_back(o);
    }
    if (!finished || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0 ||
        readings.size() != size_t(files.size()))
        ADD_FAILURE() << script.toStdString() << " failed (" << readings.size() << " readings of " << files.size()
                      << " files): " << python.readAllStandardError().toStdString();
    readings.resize(size_t(files.size()));
    return readings;
}

QJsonObject readWorkbook(Reader reader, const QString& file)
{
    return readWorkbooks(reader, {file}).front();
}

std::optional<QString> cellText(const QJsonArray& cell)
{
    const QString kind = cell[2].toString();
    const QJsonValue v = cell[3];
    if (kind == u"s" || kind == u"e")
        return v.toString();
    if (kind == u"n")
        return data::formatNumber(v.toDouble());
    if (kind == u"b")
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (kind == u"d") {
        QString s = v.toString();
        if (s.endsWith(QLatin1String(" 00:00:00")))
            s.chop(9);
        return s;
    }
    return std::nullopt;
}

CellTexts sheetTexts(const QJsonObject& reading, const QString& sheet, bool withKind)
{
    CellTexts texts;
    const QJsonArray sheets = reading[QStringLiteral("sheets")].toArray();
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        if (sheet.isEmpty() ? i > 0 : sheets[i][QStringLiteral("name")].toString() != sheet)
            continue;
        for (const QJsonValue& c : sheets[i][QStringLiteral("cells")].toArray()) {
            const QJsonArray a = c.toArray();
            const QString text = cellText(a).value_or(QString());
            texts[{a[0].toInt(), a[1].toInt()}] = withKind ? a[2].toString() + u':' + text : text;
        }
        break;
    }
    return texts;
}

QStringList compareSheet(const QString& file, const QString& table, const workbook::TableContent& ours,
                         const QJsonArray& cells, const QString& readerName, Agreement* agreement)
{
    QStringList faults;
    auto fault = [&](int row, int column, const QString& what) {
        if (faults.size() < 5)
            faults << QStringLiteral("%1 / %2 / row %3 / column %4: %5").arg(file, table).arg(row + 1).arg(column + 1).arg(what);
    };
    // Their box: every cell with a value, compared including the ones we cannot compare.
    workbook::CellRange box{INT_MAX, INT_MAX, -1, -1};
    for (const QJsonValue& c : cells) {
        const QJsonArray a = c.toArray();
        box.firstRow = std::min(box.firstRow, a[0].toInt());
        box.firstColumn = std::min(box.firstColumn, a[1].toInt());
        box.lastRow = std::max(box.lastRow, a[0].toInt());
        box.lastColumn = std::max(box.lastColumn, a[1].toInt());
    }
    if (box.lastRow < 0) {
        if (!ours.box.isEmpty())
            fault(ours.box.firstRow, ours.box.firstColumn, QStringLiteral("we read cells, %1 none").arg(readerName));
        return faults;
    }
    if (ours.box.firstRow != box.firstRow || ours.box.firstColumn != box.firstColumn ||
        ours.box.lastRow != box.lastRow || ours.box.lastColumn != box.lastColumn) {
        fault(box.firstRow, box.firstColumn,
              QStringLiteral("table box %1,%2-%3,%4 but %9 %5,%6-%7,%8")
                  .arg(ours.box.firstRow).arg(ours.box.firstColumn).arg(ours.box.lastRow).arg(ours.box.lastColumn)
                  .arg(box.firstRow).arg(box.firstColumn).arg(box.lastRow).arg(box.lastColumn).arg(readerName));
        return faults;
    }
    std::map<std::pair<int, int>, QJsonArray> theirs;
    for (const QJsonValue& c : cells)
        theirs[{c.toArray()[0].toInt(), c.toArray()[1].toInt()}] = c.toArray();
    for (int r = box.firstRow; r <= box.lastRow; ++r) {
        for (int col = box.firstColumn; col <= box.lastColumn; ++col) {
            const auto it = theirs.find({r, col});
            std::optional<QString> expected = it == theirs.end() ? std::optional<QString>(QString()) : cellText(it->second);
            if (agreement)
                ++(expected ? agreement->cells : agreement->uncomparableCells);
            if (!expected)
                continue;
            const int field = col - box.firstColumn;
            if (r == box.firstRow) {
                // Field names: a non-blank header reads as itself unless it had to be made unique.
                const QString name = ours.fieldNames[size_t(field)];
                if (!expected->trimmed().isEmpty() && name != expected->trimmed() && !name.startsWith(expected->trimmed()))
                    fault(r, col, QStringLiteral("field name '%1' but %3 '%2'").arg(name, *expected, readerName));
                continue;
            }
            const QString got = ours.records.value(std::uint32_t(r - box.firstRow - 1), field).toText();
            if (got != *expected)
                fault(r, col, QStringLiteral("'%1' but %3 '%2'").arg(got, *expected, readerName));
        }
    }
    return faults;
}

QString Agreement::summary() const
{
    return QStringLiteral("%1 of %2 worksheets agree (%3%), %4 cells compared, %5 without a comparable reading")
        .arg(agreeingSheets)
        .arg(sheets)
        .arg(sheets ? 100.0 * agreeingSheets / sheets : 0.0, 0, 'f', 1)
        .arg(cells)
        .arg(uncomparableCells);
}

} // namespace readers
