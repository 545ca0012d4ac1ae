#pragma once

#include "jet/jet_reader.h"
#include "jet/jet_table.h"

#include <QList>
#include <QString>

namespace data {
class Progress;
class Provider;
}

namespace jet {

struct MigrationOptions {
    ReadOptions read;
    bool replaceDestination = false; // the window puts the new file in the Jet file's own place
};

// Copies every table of the Jet file into a new SQLite business database at `destination`:
// columns with their types mapped, primary keys, indexes, required columns, every row. The
// file appears only when complete and its row counts match the Jet file's; on any failure
// nothing is left behind. An existing file is never replaced unless the options say so.
// Tells `progress` the rows of each table as they are copied; a cancel there ends it all.
QList<Table> migrateJetFile(const QString& jetPath, const QString& destination, data::Progress& progress,
                            const MigrationOptions& options = {});

// Copies every table of the Jet file into the business database `database` is connected to (a
// file or a server): a table it lacks is created as migrateJetFile creates it; one it has, its
// name matched without regard to case, is filled when it holds no rows and has a column for each
// of the Jet table's. A table that holds rows is refused before anything is written; the rest is
// written in one transaction and checked by its row counts, so that a failure leaves nothing.
// Tells `progress` the rows of each table as the file is read and as they are copied.
QList<Table> copyJetFile(const QString& jetPath, data::Provider& database, data::Progress& progress,
                         const ReadOptions& options = {});

// Reads the file whole, as a migration would, and returns its tables; writes nothing.
QList<Table> surveyJetFile(const QString& jetPath, data::Progress& progress, const ReadOptions& options = {});

} // namespace jet
