#include "tests/jet/jet_fixtures.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <charconv>

namespace jettest {

namespace {

class Collector : public jet::TableVisitor {
public:
    void table(const jet::Table& t) override { tables.append({t, {}}); }
    void row(const jet::Row& r) override { tables.last().rows.append(r); }
    void tableEnd() override {}
    QList<ReadTable> tables;
};

} // namespace

QString fixture(const QString& relativePath) { return QStringLiteral(VARNELO_JET_FIXTURES "/") + relativePath; }

QList<ReadTable> readAll(const QString& path, const jet::ReadOptions& options)
{
    Collector collector;
    jet::readJetFile(path, collector, options);
    return collector.tables;
}

QList<ExpectedTable> expectedTables(const QString& jsonlPath)
{
    QFile file(jsonlPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<ExpectedTable> tables;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains(QStringLiteral("table")))
            tables.append({o, {}});
        else if (!tables.isEmpty())
            tables.last().rows.append(o.value(QStringLiteral("row")).toObject());
    }
    return tables;
}

double nearestDouble(const QString& decimal)
{
    const QByteArray latin = decimal.toLatin1();
    double d = 0;
    std::from_chars(latin.constData(), latin.constData() + latin.size(), d);
    return d;
}

QString storedDateText(const QString& iso)
{
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return t.time() == QTime(0, 0) ? t.toString(QStringLiteral("yyyy-MM-dd"))
                                   : t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace jettest
