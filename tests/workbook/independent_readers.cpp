#include "independent_readers.h"

#include "data/value.h"

#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace readers {

std::vector<QJsonObject> readWorkbooks(Reader reader, const QStringList& files)
{
    const QString script = reader == Reader::Openpyxl ? QStringLiteral(FIXTURES_DIR "/openpyxl_cells.py")
                                                      : QStringLiteral(FIXTURES_DIR "/xlrd_cells.py");
    QProcess python;
    python.start(QStringLiteral(VARNELO_PYTHON), QStringList{script} + files);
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

} // namespace readers
