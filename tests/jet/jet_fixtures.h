#pragma once

#include "jet/jet_reader.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace jettest {

// A file of ../shared/jet, by its path there ("business/client.mdb").
QString fixture(const QString& relativePath);

// Every table of a Jet file, read whole.
struct ReadTable {
    jet::Table table;
    QList<jet::Row> rows;
};
QList<ReadTable> readAll(const QString& path, const jet::ReadOptions& options = {});

// The tables of client.expected.jsonl: each definition line with its row lines.
struct ExpectedTable {
    QJsonObject definition;
    QList<QJsonObject> rows;
};
QList<ExpectedTable> expectedTables(const QString& jsonlPath);

// An expected value of client.expected.jsonl as the business database keeps it: a decimal as
// the double nearest it, a date ("2024-03-01T08:30:00") as its date text.
double nearestDouble(const QString& decimal);
QString storedDateText(const QString& iso);

} // namespace jettest
